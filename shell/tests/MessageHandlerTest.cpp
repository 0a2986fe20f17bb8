#include "platform/ipc/SingleInstance.h"
#include "shell/KestdmCommandLine.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/ZazivCommandPort.h"
#include "shell/tests/FakePages.h"

#include <QWidget>
#include <gtest/gtest.h>

using velm::test::FakePageHost;
using velm::test::ScopedTabList;

namespace {

class MessageHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velm::SetFirstIdleDone(false);
    velm::SetMainForm(nullptr);
    velm::CreateMessageHandler();
  }
  void TearDown() override {
    velm::DestroyMessageHandler();
    velm::SetMainForm(nullptr);
    velm::SetFirstIdleDone(false);
  }
  QStringList OpenUrls() const {
    QStringList urls;
    for (TjuTab* page : list.Items) urls << page->URL;
    return urls;
  }
  static QByteArray HandOver(const QString& line) { return line.toUtf8() + '\0'; }

  ScopedTabList scoped;
  TjuTabList& list = scoped.list();
  FakePageHost host{&list};
  QWidget mainForm;
};

TEST_F(MessageHandlerTest, CommandsArrivingDuringStartUpRunAtTheFirstIdleInOrder) {
  TfrmJUMessageHandler001* form = frmJUMessageHandler001;
  form->Dispatch(velm::ipc::CD_COMMANDLINE, HandOver("\"/opt/Velmorant\" http://one/"));
  form->Dispatch(velm::ipc::WWW_OPENURL, "  www.two.com \n");
  form->Dispatch(velm::ipc::WWW_OPENURL, "   ");  // blank: nothing
  form->Dispatch(velm::ipc::WWW_OPENURL, "http://opts/ -new -id=7");  // options keep the URL
  velm::SetMainForm(&mainForm);  // the main window exists, its first idle has not run
  form->Dispatch(velm::ipc::CD_COMMANDLINE, HandOver("\"/opt/Velmorant\" http://three/"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(form->PendingDdeUrls.size(), 4);

  const QStringList found = velm::RunStartCommands("\"/opt/Velmorant\" http://own/", true);
  const QStringList opened{"http://own/", "http://one/", "www.two.com", "http://opts/", "http://three/"};
  EXPECT_EQ(found, opened);
  EXPECT_EQ(OpenUrls(), opened);
  EXPECT_EQ(list.PageIdByExternalId(7), list.Items[3]->Id);
  EXPECT_TRUE(form->PendingDdeUrls.isEmpty());

  // Now they run at once.
  form->Dispatch(velm::ipc::CD_COMMANDLINE, HandOver("\"/opt/Velmorant\" http://four/"));
  form->Dispatch(velm::ipc::WWW_OPENURL, "http://five/");
  EXPECT_EQ(OpenUrls().mid(5), (QStringList{"http://four/", "http://five/"}));
}

// A long address opens whole, with the options after it: a cut one would be
// another page.
TEST_F(MessageHandlerTest, ALongHandOverOpensTheWholeAddressWithItsOptions) {
  velm::SetMainForm(&mainForm);
  velm::SetFirstIdleDone(true);
  const QString url = "http://long.example/long?" + QString(120000, 'a');
  frmJUMessageHandler001->CopyDataReceived(HandOver("\"/opt/Velmorant\" " + url + " -lock"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.PageByIndex(0)->URL, url);
  EXPECT_TRUE(list.PageByIndex(0)->Locked);
}

TEST_F(MessageHandlerTest, OwnMessagesNeedTheMainFormAndAreNotTakenFromOutside) {
  TfrmJUMessageHandler001* form = frmJUMessageHandler001;
  form->OpenCommandLine("\"/opt/Velmorant\" http://x/");  // no main form: nothing
  form->ShowMain();
  EXPECT_EQ(list.Count(), 0);
  velm::SetMainForm(&mainForm);
  velm::SetFirstIdleDone(true);
  form->Dispatch(velm::ipc::WM_OPENCMDLINE, "\"/opt/Velmorant\" http://x/");
  EXPECT_EQ(list.Count(), 0);
  form->OpenCommandLine("\"/opt/Velmorant\" http://x/");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(mainForm.isVisible());
}

// A command given on the command line runs, at the start or handed over, and
// leaves no page behind: it has no document to show.
TEST_F(MessageHandlerTest, ACommandOnTheCommandLineRunsAndOpensNoPage) {
  struct Runner : velm::ZazivCommandPort {
    QStringList commands;
    void RunZazivCommand(const QString& command) override { commands << command; }
  } runner;
  velm::zazivCommandPort.Install(&runner);
  velm::SetMainForm(&mainForm);
  EXPECT_EQ(velm::RunStartCommands("\"/opt/Velmorant\" zaziv://app/tools/settings/", true),
            QStringList{"zaziv://app/tools/settings/"});
  velm::SetFirstIdleDone(true);
  frmJUMessageHandler001->CopyDataReceived(HandOver("\"/opt/Velmorant\" -new \"ZAZIV://app/tools/quick_keys/\""));
  frmJUMessageHandler001->CopyDataReceived(HandOver("\"/opt/Velmorant\" velmorant:about"));
  // It runs as the engine would read it: a control character before it is no part of it.
  frmJUMessageHandler001->CopyDataReceived(HandOver("\"/opt/Velmorant\" \"\x01zaziv://app/tools/keywords/\""));
  EXPECT_EQ(runner.commands, (QStringList{"//app/tools/settings/", "//app/tools/quick_keys/", "//app/tools/keywords/"}));
  EXPECT_EQ(list.Count(), 0);
  velm::zazivCommandPort.Uninstall(&runner);
}

}  // namespace
