// The end of a user's permitted hours while the program runs: the program's
// modules as it starts them, the permitted hours taken away in the table as
// the console writes them, the access timer's refusal answered, the program
// ending with its main window, and the next start of the built program on
// the same folder.
#include "app/Composition.h"
#include "app/SessionEnd.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "pagetools/Maindm.h"
#include "platform/ads/PreparedTables.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

constexpr const char* kLastTabsKey = "\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1";

class HoursEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"/old", "/new1", "/new2"})
      server.setPage(name, QByteArray("<html><head><title>") + name + "</title></head><body>x</body></html>");
    user = PrepareLoggedInHome(home.dataFolder());  // his saved session is taken up at each start
    ASSERT_GT(user, 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
  }
  void TearDown() override {
    if (next.state() != QProcess::NotRunning) {
      next.kill();
      next.waitForFinished(15000);
    }
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
    EXPECT_TRUE(WaitUntil([] { return !web::startload::Active(); }));
  }

  // The permitted hours as the console stores them: one character per hour
  // of the week from Sunday 0:00, 'A' permitting the hour, 'P' refusing each
  // of its quarters.
  void SetHours(const QString& mask) {
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    EditTable(conn, "user_policy", false, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(user);
      t.FieldByName("DAY")->SetAsString(mask);
    });
  }
  // File › New Page, the address typed into the address box, Enter.
  void OpenInNewPage(const char* path) {
    dmMain->aFileNewTab->trigger();
    window->cbAddress->setEditText(server.url(path));
    QTest::keyClick(window->cbAddress->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return OpenUrls().contains(server.url(path)); })) << path;
  }
  // The addresses of the loaded pages, in their order.
  static QStringList OpenUrls() {
    QStringList urls;
    if (TabList)
      for (TjuTab* page : TabList->Items)
        if (page->Browser && page->Browser->ReadyState() == web::READYSTATE_COMPLETE)
          urls << page->Browser->LocationURL();
    return urls;
  }
  QStringList SavedUrls(int userId) const {
    TRegistry reg;
    QStringList urls;
    if (!reg.OpenKey(QString::fromLatin1(kLastTabsKey).arg(userId), false)) return urls;
    for (const QString& name : reg.GetValueNames()) {
      const QString entry = reg.ReadString(name);
      const qsizetype from = entry.indexOf("<url>") + 5, to = entry.indexOf("</url>");
      urls << entry.mid(from, to - from);
    }
    return urls;
  }

  TempHome home;
  QTemporaryDir dir;
  LoopbackHttpServer server;
  RecordingDialogs dialogs;
  TfrmMain* window = nullptr;
  QProcess next;
  int user = 0;
};

// The pages open when his hours end are his: the next start, his saved
// session taken up, opens them, not the older list of the run before.
TEST_F(HoursEndTest, ThePagesOpenWhenTheHoursEndComeBackAtTheNextStart) {
  {
    TRegistry reg;  // the pages his previous run left
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kLastTabsKey).arg(user), true));
    reg.WriteString("0", QStringLiteral("<url>%1</url><id>1</id><parentid>0</parentid><type>0</type>")
                             .arg(server.url("/old")));
  }
  // The program's start, up to its first idle (the last pages reopened).
  StartEngineAndTables();
  ASSERT_TRUE(WaitUntil([] { return ads::PreparedHandlesInProgress() == 0; }, kWaitLimitMs, 1));
  ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
  ASSERT_TRUE(dmKestrova->LoggedIn);
  ASSERT_EQ(dmKestrova->UserId, user);
  dmKestrova->Dialogs = &dialogs;
  window->StartFirstIdle(QString(), false);
  ASSERT_TRUE(WaitUntil([&] { return window->FirstIdleDone && window->isVisible(); }));
  ASSERT_TRUE(WaitUntil([&] { return OpenUrls().contains(server.url("/old")); }));
  ASSERT_NO_FATAL_FAILURE(OpenInNewPage("/new1"));
  ASSERT_NO_FATAL_FAILURE(OpenInNewPage("/new2"));
  const QStringList open = OpenUrls();
  ASSERT_EQ(open.size(), 3) << open.join(' ').toStdString();

  // Monday 9:05 by the program's clock; the administrator takes Monday's
  // 9 o'clock hour away. The access timer (its minute shortened) refuses,
  // the message is answered, and the program ends with its main window.
  const QDateTime monday(QDate(2024, 1, 8), QTime(9, 5));
  dmKestrova->Now = [monday] { return monday; };
  QString mask(168, QLatin1Char('A'));
  mask[24 * 1 + 9] = QLatin1Char('P');
  SetHours(mask);
  dmKestrova->timerOk->setInterval(100);
  ASSERT_TRUE(WaitUntil([&] { return app::ProgramEnding() && !window->isVisible(); }))
      << "the program did not end";
  EXPECT_FALSE(dmKestrova->LoggedIn);
  EXPECT_EQ(dialogs.messages,
            QStringList{"You are not authorized to use program during this time period.\n"
                        "Contact your system administrator if you have any questions."});
  delete window;
  window = nullptr;
  delete dmKestrova;
  EXPECT_EQ(SavedUrls(user), open);

  // The next start of the program, within his hours again.
  SetHours(QString(168, QLatin1Char('A')));
  QMap<QByteArray, int> before;
  for (const QByteArray path : {"/old", "/new1", "/new2"}) before[path] = server.requestCount(path);
  next.setProcessEnvironment(ProgramEnvironment(home, dir));
  next.setProcessChannelMode(QProcess::ForwardedChannels);
  next.start(ProgramPath(), {});
  ASSERT_TRUE(next.waitForStarted(30000)) << next.errorString().toStdString();
  const auto opened = [&](const QByteArray& path) { return server.requestCount(path) > before.value(path); };
  WaitUntil([&] { return opened("/old") && opened("/new1") && opened("/new2"); }, 120000, 20);
  for (const QByteArray& path : before.keys()) EXPECT_TRUE(opened(path)) << path.constData() << " was not opened";
  next.terminate();
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_EQ(next.exitCode(), 0);
  EXPECT_EQ(SavedUrls(user), open);
}

}  // namespace
}  // namespace velm::test
