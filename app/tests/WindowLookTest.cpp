// The started program's window as a user sees it: every command's picture in
// its menus and bars against what the numbered picture list draws for that
// number, the spider page at the first start's window size, and the title.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "components/Qenpagecontrol.h"
#include "pagetools/Maindm.h"
#include "research/Superspiderdm.h"
#include "resources/CommandPictureList.h"
#include "shell/FirstIdlePorts.h"
#include "shell/Bars.h"
#include "shell/Mainfrm.h"
#include "store/DataModulePorts.h"
#include "store/Kestsettings.h"
#include "shell/Tabu.h"
#include "testsupport/DesktopTitle.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace velm::test {
namespace {

using G = PictureGlyph;
using B = PictureBadge;

std::string Describe(const CommandPicture& p) {
  return std::string(PictureGlyphName(p.glyph)) + "+" + std::to_string(static_cast<int>(p.badge));
}

class WindowLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(PrepareLoggedInHome(home.dataFolder()), 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    dmKestrova->Dialogs = &dialogs;
    window->StartFirstIdle(QString(), false);
    ASSERT_TRUE(WaitUntil([&] { return window->FirstIdleDone; }, 60000));
    // The start's count of blocked pop-ups blinks the counter's picture.
    ASSERT_TRUE(WaitUntil([&] { return !dmKestrova->PopupsBlinking(); }, 60000));
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
  }

  // The commands a user meets: the items of the window's menus and bars,
  // and the actions of the modules behind the context menus.
  QHash<QString, QAction*> Commands() const {
    QHash<QString, QAction*> found;
    auto add = [&](QAction* a) {
      if (a && !a->objectName().isEmpty()) found.insert(a->objectName(), a);
    };
    for (QMenu* menu : window->findChildren<QMenu*>())
      for (QAction* a : menu->actions()) add(a);
    for (QToolButton* button : window->findChildren<QToolButton*>()) add(button->defaultAction());
    for (QWidget* w : window->findChildren<QWidget*>())
      for (QAction* a : w->actions()) add(a);
    for (QObject* module : {static_cast<QObject*>(dmMain), static_cast<QObject*>(dmSpider),
                            static_cast<QObject*>(dmKestrova)})
      if (module)
        for (QAction* a : module->findChildren<QAction*>()) add(a);
    return found;
  }

  TempHome home;
  RecordingDialogs dialogs;
  TfrmMain* window = nullptr;
};

TEST_F(WindowLookTest, EachCommandShowsWhatItDoes) {
  struct Case {
    const char* action;
    G glyph;
    std::optional<B> badge;  // none: the badge follows a state
  };
  const Case cases[] = {
      {"aWebGo", G::Go, B::None},
      {"aWebBack", G::ArrowLeft, B::None},
      {"aWebForward", G::ArrowRight, B::None},
      {"aWebHome", G::Home, B::None},
      {"aWebRefresh", G::Refresh, B::None},
      {"aWebStop", G::Stop, B::None},
      {"aWebGoNew", G::Go, B::Add},
      {"aFilePrint", G::Printer, B::None},
      {"aFileNewTab", G::Page, B::None},
      {"aFileCloseTab", G::Page, B::Off},
      {"aEditCut", G::Scissors, B::None},
      {"aEditCopy", G::Copy, B::None},
      {"aEditPaste", G::Clipboard, B::None},
      {"aViewOutlook", G::Panel, std::nullopt},
      {"aViewTray", G::Tray, B::None},
      {"aHelpHomepage", G::Globe, B::None},
      {"aServiceInetProperties", G::Gear, B::None},
      {"aKestrovaFavorites", G::Star, B::None},
      {"aKestrovaSearchPanel", G::Search, B::None},
      {"aKestrovaSpider", G::Spider, B::None},
      {"aKestrovaPages", G::Page, B::None},
      {"aKestrovaKeensight", G::SearchText, B::None},
      {"aKestrovaPhoneDisc", G::Phone, B::None},
      {"aFileGraphics", G::Picture, std::nullopt},
      {"aFileCookies", G::Cookie, std::nullopt},
      // Tools › Links
      {"aAutolaunch", G::Windows, B::Go},
      {"aAutolaunchBuffer", G::Windows, B::Go},
      {"aAutoLaunchExclusions", G::Windows, B::Go},
      {"aLaunchSelected", G::Link, B::Go},
      {"aLaunchLinksLike", G::Link, B::Like},
      {"aLaunchTableRow", G::TableRow, B::None},
      {"aLaunchTableColumn", G::TableColumn, B::None},
      {"aExcludeAddSelected", G::Link, B::Block},
      {"aExcludeEditList", G::List, B::Block},
      {"aExcludeExclusion", G::Funnel, B::None},
      // the page's context menu
      {"aContextLinkLike", G::Link, B::Like},
      {"aContextLinksTableColumn", G::TableColumn, B::None},
      {"aContextLinksTableRow", G::TableRow, B::None},
      {"aContextPeel", G::PeelPage, B::None},
      {"aContextPeelAll", G::PeelPages, B::None},
      {"aContextPeelIterate", G::Refresh, B::Go},
      {"aContextLinkExclude", G::Link, B::Block},
      // settings and the status bar
      {"aSettingsImages", G::Picture, std::nullopt},
      {"aSettingsImagesSearch", G::Spider, std::nullopt},
      {"aStatusPopupsBlocked", G::Windows, B::Block},
      {"aStatusAdsBlocked", G::Advert, B::Block},
      // the spider page
      {"aRun", G::Spider, B::Go},
      {"aRunCurrent", G::Page, B::Go},
      {"aStop", G::Stop, B::None},
      {"aTabNew", G::Page, B::Add},
      {"aTabDelete", G::Page, B::Off},
      {"aTabRename", G::Pencil, B::None},
      {"aTabClear", G::Eraser, B::None},
      {"aPopupMemoAll", G::List, B::Go},
      {"aEmailExclusions", G::Mail, B::Block},
      {"aCaptureSessionStart", G::Record, B::None},
      {"aCaptureSessionStop", G::Record, B::Off},
  };
  const QHash<QString, QAction*> commands = Commands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QAction* a = commands.value(QLatin1String(c.action));
    ASSERT_NE(a, nullptr) << "no such command in the menus and bars";
    const CommandPicture shown = CommandPictureAt(ActionImageIndex(a));
    EXPECT_EQ(shown.glyph, c.glyph) << "picture " << ActionImageIndex(a) << " shows " << Describe(shown);
    if (c.badge) EXPECT_EQ(shown.badge, *c.badge) << "picture " << ActionImageIndex(a) << " shows " << Describe(shown);
  }

  // No command names a number the list leaves empty.
  for (QAction* a : commands) {
    const int index = ActionImageIndex(a);
    if (index < 0) continue;
    EXPECT_NE(CommandPictureAt(index).glyph, G::None) << a->objectName().toStdString() << " names empty picture " << index;
  }
}

// The spider page at the size of a first start on a 1280 x 1024 screen: its
// bars show every command, the Boolean list says what is chosen, and with the
// e-mail exclusions shown the results still have room for many rows.
// The caption names the program before the page's title, and the desktop
// adds nothing to it.
TEST_F(WindowLookTest, TheTitleNamesTheProgramOnce) {
  LoopbackHttpServer server;
  server.setPage("/logged", "<html><head><title>Logged page</title></head><body>in</body></html>");
  ASSERT_GT(::NavigatePage(server.url("/logged"), -1, 0, kPageOrdinary, -1, true, 0), 0);
  ASSERT_TRUE(WaitUntil([&] { return window->windowTitle().endsWith("Logged page"); }, 60000))
      << window->windowTitle().toStdString();
  EXPECT_EQ(DesktopTitle(window->windowTitle()), "Velmorant - Logged page");
}

TEST_F(WindowLookTest, SpiderPageShowsItsCommandsAndRoomForResults) {
  window->setGeometry(QRect(128, 102, 1024, 819));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  ASSERT_NE(dmMain, nullptr);
  dmMain->aKestrovaSpider->trigger();
  ASSERT_TRUE(WaitUntil([&] { return window->tshSpider->isVisible(); }));
  QApplication::processEvents();

  EXPECT_EQ(window->cbSpiderBoolean->currentText(), "- disabled -");
  for (int bar : {6, 7}) {
    QToolBar* b = window->bmMain->Bars(bar);
    for (QAction* a : b->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      QWidget* button = b->widgetForAction(a);
      EXPECT_TRUE(button && button->isVisible()) << a->objectName().toStdString() << " is hidden behind the bar's end";
    }
  }
  auto* exclusions = window->tshSpider->findChild<QWidget*>("pEmailExclusions");
  ASSERT_NE(exclusions, nullptr);
  EXPECT_TRUE(exclusions->isVisible());
  QTreeWidget* results = dmSpider->ActiveResultList();
  ASSERT_NE(results, nullptr);
  auto* row = new QTreeWidgetItem(results, {"someone@example.com", "http://example.com/"});
  const int rowHeight = results->visualItemRect(row).height();
  delete row;
  ASSERT_GT(rowHeight, 0);
  EXPECT_GE(results->viewport()->height() / rowHeight, 7) << "room for " << results->viewport()->height() << " px";
}

}  // namespace
}  // namespace velm::test
