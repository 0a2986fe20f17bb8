// The main window with real page browsers on fixture pages served over loopback.
#include "testsupport/WaitUntil.h"
#include "shell/Mainfrm.h"

#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/SiteIconPort.h"
#include "components/TabImageList.h"
#include "shell/TabuNode.h"
#include "shell/Tipfrm.h"
#include "shell/tests/FakeFavorites.h"
#include "shell/tests/FakePages.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu").toLocal8Bit());
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
});

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = velm::test::kWaitLimitMs) {
  return velm::test::WaitUntil(done, timeoutMs);
}

class RecordingDialogs : public velm::MainWindowDialogs {
 public:
  QStringList messages;
  bool answer = true;
  void ShowMessage(QWidget*, const QString& text) override { messages << "message: " + text; }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    messages << "question: " + text;
    return answer;
  }
  bool ConfirmWithCheck(QWidget*, const QString&, const QString& text, bool* dontAsk) override {
    messages << "confirm: " + text;
    if (dontAsk) *dontAsk = false;
    return answer;
  }
};

QByteArray Page(const char* title) {
  return QByteArray("<html><head><title>") + title + "</title></head><body><p>" + title + "</p></body></html>";
}

// The tab tree and the page model, each drawn as page ids indented by parent.
QString TabPicture(TTabTreeController* tabs) {
  QString out;
  std::function<void(TCustomTabTreeNode*, int)> draw = [&](TCustomTabTreeNode* node, int depth) {
    for (; node; node = node->NextSibling()) {
      auto* page = dynamic_cast<TjuNode*>(node);
      out += QString(depth * 2, ' ') + QString::number(page ? page->PageId : -1) + "\n";
      draw(node->FirstChild(), depth + 1);
    }
  };
  draw(tabs->Tree()->FirstChild(), 0);
  return out;
}

QString ModelPicture(const TjuTabList& list) {
  QString out;
  std::function<void(int, int)> draw = [&](int parent, int depth) {
    for (TjuTab* page : list.Items) {
      if (page->InPopupWindow) continue;
      const bool root = !list.PageById(page->ParentId) || page->ParentId == page->Id;
      if (parent == 0 ? !root : page->ParentId != parent) continue;
      out += QString(depth * 2, ' ') + QString::number(page->Id) + "\n";
      draw(page->Id, depth + 1);
    }
  };
  draw(0, 0);
  return out;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    NSGetData = ProvidePage;
    for (const char* name : {"a", "b", "c", "d", "e"}) server.setPage(QByteArray("/") + name, Page(name));
    window = std::make_unique<TfrmMain>(&tabs.list());
    window->Dialogs = &dialogs;
    window->resize(1000, 700);
    window->show();
  }
  void TearDown() override {
    window.reset();
  }
  TjuTabList& list() { return tabs.list(); }
  QString url(const char* path) const { return server.url(path); }
  // Opens a URL in a new page under a parent and waits for its title.
  int Open(const char* path, int parent, bool activate = false) {
    const int id = NavigatePage(url(path), -1, parent, velm::kPageOrdinary, -1, activate, 0);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(WaitUntil([&] { return list().PageById(id) && list().PageById(id)->Title == QString(path).mid(1); }))
        << path;
    return id;
  }
  void Load(int id, const char* path) {
    NavigatePage(url(path), id, 0, velm::kPageOrdinary, -1, false, 0);
    ASSERT_TRUE(WaitUntil([&] { return list().PageById(id)->Title == QString(path).mid(1); })) << path;
  }
  QList<int> SheetOrder() const {
    QList<int> ids;
    for (int i = 0; i < window->PageControl->PageCount(); ++i) ids << window->SheetPageId(i);
    return ids;
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::test::ScopedTabList tabs;
  RecordingDialogs dialogs;
  std::unique_ptr<TfrmMain> window;
};

}  // namespace

TEST_F(MainWindowTest, ChildPagesFormATreeInTabsAndModel) {
  // Creation leaves one empty, active page.
  ASSERT_EQ(list().Count(), 1);
  const int first = list().Items[0]->Id;
  EXPECT_EQ(list().ActiveId, first);
  EXPECT_EQ(window->windowTitle(), "Velmorant");
  Load(first, "/a");

  // A background child shows "loading..." until its title arrives.
  const int c1 = NavigatePage(url("/b"), -1, first, velm::kPageOrdinary, -1, false, 0);
  EXPECT_EQ(list().PageById(c1)->Title, "loading...");
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(c1)->Title == "b"; }));
  const int c2 = Open("/c", c1);
  const int c3 = Open("/d", c2);
  EXPECT_EQ(list().ActiveId, first);  // background pages stay in the background
  EXPECT_EQ(TabPicture(window->TabControl),
            QString("%1\n  %2\n    %3\n      %4\n").arg(first).arg(c1).arg(c2).arg(c3));
  EXPECT_EQ(TabPicture(window->TabControl), ModelPicture(list()));
  EXPECT_EQ(window->PageControl->PageCount(), 4);
  EXPECT_EQ(window->TabControl->ActiveNode(), list().PageById(first)->Node);

  // Activating through the tab tree activates the page in the model.
  window->TabControl->SetActiveNode(list().PageById(c2)->Node);
  EXPECT_EQ(list().ActiveId, c2);
  EXPECT_EQ(window->PageControl->ActivePage(), list().PageById(c2)->Sheet);
  EXPECT_EQ(window->windowTitle(), "Velmorant - c");
  EXPECT_EQ(window->ActivePageBrowser(), list().PageById(c2)->Browser);

  // Closing a folded middle page moves its children up, shown.
  list().PageById(c1)->Node->SetChildrenState(true);
  ASSERT_TRUE(list().PageById(c2)->Node->Minimized());
  window->ClosePage(c1);
  EXPECT_EQ(list().PageById(c1), nullptr);
  EXPECT_EQ(TabPicture(window->TabControl), QString("%1\n  %2\n    %3\n").arg(first).arg(c2).arg(c3));
  EXPECT_EQ(TabPicture(window->TabControl), ModelPicture(list()));
  EXPECT_EQ(window->PageControl->PageCount(), 3);
  EXPECT_FALSE(list().PageById(c2)->Node->Minimized());
  EXPECT_TRUE(list().PageById(c2)->Node->Visible());

  // A new parent moves the page's own node (nothing is rebuilt), and back.
  TjuNode* node3 = list().PageById(c3)->Node;
  list().PageById(c3)->SetParentPage(first);
  EXPECT_EQ(list().PageById(c3)->Node, node3);
  EXPECT_EQ(TabPicture(window->TabControl), QString("%1\n  %2\n  %3\n").arg(first).arg(c2).arg(c3));
  list().PageById(c3)->SetParentPage(c2);
  EXPECT_EQ(list().PageById(c3)->Node, node3);
  EXPECT_EQ(TabPicture(window->TabControl), ModelPicture(list()));

  // Closing the active page: the model and the tabs agree on the next one.
  window->ClosePage(c2);
  ASSERT_GT(list().ActiveId, 0);
  EXPECT_EQ(window->TabControl->ActiveNode(), list().ActivePage()->Node);
  EXPECT_EQ(window->PageControl->ActivePage(), list().ActivePage()->Sheet);
  EXPECT_EQ(TabPicture(window->TabControl), ModelPicture(list()));
}

TEST_F(MainWindowTest, ClosingTheLastPageOpensTheAboutPage) {
  const int first = list().Items[0]->Id;
  // ClosePage(0) with a sheet present changes nothing.
  window->ClosePage(0);
  EXPECT_EQ(list().Count(), 1);
  EXPECT_EQ(list().Items[0]->Id, first);

  window->FirstIdleDone = true;
  window->ClosePage(first);
  ASSERT_EQ(list().Count(), 1);
  TjuTab* fresh = list().Items[0];
  EXPECT_NE(fresh->Id, first);
  EXPECT_EQ(list().ActiveId, fresh->Id);
  EXPECT_EQ(window->PageControl->PageCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return fresh->URL.startsWith(velm::kAboutUrl); })) << fresh->URL.toStdString();
}

TEST_F(MainWindowTest, SortsSheetsByTitleUrlAndOpening) {
  const int p1 = list().Items[0]->Id;
  Load(p1, "/d");  // title "d", URL .../d
  const int p2 = Open("/b", p1);
  const int p3 = Open("/c", p1);
  list().PageById(p2)->Browser->Navigate(url("/e"));
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(p2)->Title == "e"; }));
  // Titles: d, e, c; URLs end in d, e, c.
  window->SortTabs(0);
  EXPECT_EQ(SheetOrder(), (QList<int>{p3, p1, p2}));
  window->SortTabs(2);
  EXPECT_EQ(SheetOrder(), (QList<int>{p1, p2, p3}));
  window->SortTabs(1);
  EXPECT_EQ(SheetOrder(), (QList<int>{p3, p1, p2}));
  // Only the sheets move: the tab tree keeps its order.
  EXPECT_EQ(TabPicture(window->TabControl), QString("%1\n  %2\n  %3\n").arg(p1).arg(p2).arg(p3));
  // The "&Pages" list follows the sheet order and shows full titles.
  window->dxmiPagesGetData();
  QStringList entries;
  for (QAction* a : window->dxmiPages->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{"c", "d", "e"}));
}

TEST_F(MainWindowTest, TabMenuShowsTheRefreshIntervalAndPageStates) {
  const int p1 = list().Items[0]->Id;
  ASSERT_EQ(window->AutorefreshActions.size(), 19);
  window->AutorefreshActions[12]->trigger();  // "autorefresh every 45 min"
  EXPECT_EQ(list().GetAutorefresh(p1), 2700);
  window->pmWebPopup();
  EXPECT_EQ(window->miTabAutorefresh->title(), "Autorefresh every 2700 sec");
  for (int i = 0; i < window->AutorefreshActions.size(); ++i)
    EXPECT_EQ(window->AutorefreshActions[i]->isChecked(), i == 12) << i;
  EXPECT_TRUE(window->aWebLock->isVisible());
  EXPECT_FALSE(window->aWebUnlock->isVisible());

  // Lock and mark are the data module's commands (not made in this test).
  list().SetLocked(p1, true);
  list().SetMarked(p1, true);
  window->AutorefreshActions[0]->trigger();
  window->pmWebPopup();
  EXPECT_EQ(window->miTabAutorefresh->title(), "No Autorefresh");
  EXPECT_TRUE(window->AutorefreshActions[0]->isChecked());
  EXPECT_TRUE(window->aWebUnlock->isVisible());
  EXPECT_FALSE(window->aWebLock->isVisible());
  EXPECT_TRUE(window->aWebUnmark->isVisible());
  EXPECT_FALSE(window->aWebMark->isVisible());
}

TEST_F(MainWindowTest, LockedPageRefusesCloseAndKeepsTheWindowUsable) {
  struct Spider : velm::SpiderPort {
    int stops = 0;
    void StopSpider() override { ++stops; }
    void SaveResultTabs() override {}
    void UpdateResultTotal() override {}
    void FillFilterLists() override {}
    bool LoadingForSpider(int) override { return false; }
    void ForgetSpiderPage(int) override {}
  } spider;
  velm::PortInstallation installed(velm::spiderPort, &spider);
  const int& spiderStops = spider.stops;
  const int p1 = list().Items[0]->Id;
  const int p2 = Open("/b", p1);
  list().SetLocked(p1, true);
  list().SetLocked(p2, true);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(dialogs.messages, QStringList{"message: You currently have 2 locked pages open. You must unlock these "
                                          "pages before closing this program"});
  EXPECT_FALSE(window->Closing);  // page waits keep working after a refused close
  EXPECT_EQ(spiderStops, 1);      // a refused close still stops the spider

  // With running downloads too, both texts appear and closing stays refused whatever the answer.
  dialogs.messages.clear();
  list().SetLocked(p2, false);
  window->IEDownloadMgr.Override = [] { return 2; };
  dialogs.answer = true;
  EXPECT_FALSE(window->FormCloseQuery());
  EXPECT_EQ(dialogs.messages,
            (QStringList{"message: You currently have a locked page open. You must unlock the page before closing "
                         "this program",
                         "question: You have 2 files currenly downloading. Are you sure you want to cancel them?"}));

  // Closing a locked page shows the lock message and keeps it, its sheet and its node.
  dialogs.messages.clear();
  window->ClosePage(p1);
  EXPECT_NE(list().PageById(p1), nullptr);
  EXPECT_NE(list().PageById(p1)->Node, nullptr);
  EXPECT_EQ(dialogs.messages, QStringList{"message: This page is locked! You can unlock it via context menu on the page."});

  // The window still works: a new page opens and loads.
  const int p3 = Open("/c", p2);
  EXPECT_GT(p3, 0);

  // Unlocked and with no downloads, the window closes and turns to closing.
  window->IEDownloadMgr.Override = [] { return 0; };
  list().SetLocked(p1, false);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(window->Closing);
}

TEST_F(MainWindowTest, PagesMenuActivatesThePageInTheModel) {
  const int p1 = list().Items[0]->Id;
  Load(p1, "/a");
  const int p2 = Open("/b", p1);
  window->dxmiPagesGetData();
  ASSERT_EQ(window->dxmiPages->actions().size(), 2);
  EXPECT_TRUE(window->dxmiPages->actions()[0]->isChecked());
  window->dxmiPages->actions()[1]->trigger();
  EXPECT_EQ(window->PageControl->ActivePage(), list().PageById(p2)->Sheet);
  EXPECT_EQ(list().ActiveId, p2);
  EXPECT_EQ(window->TabControl->ActiveNode(), list().PageById(p2)->Node);
  EXPECT_EQ(window->windowTitle(), "Velmorant - b");
}

TEST_F(MainWindowTest, PopupWindowPageMovesIntoATab) {
  const int p1 = list().Items[0]->Id;
  auto* opener = static_cast<TEmbeddedWB*>(list().PageById(p1)->Browser);
  const int popup = window->NewPopupWindowPage(opener);
  ASSERT_GT(popup, 0);
  TjuTab* page = list().PageById(popup);
  EXPECT_EQ(page->Kind, velm::kPagePopupWindow);
  EXPECT_TRUE(page->InPopupWindow);
  EXPECT_EQ(page->Node, nullptr);
  EXPECT_EQ(page->Sheet, nullptr);
  EXPECT_EQ(page->ParentId, p1);
  EXPECT_EQ(window->PopupWindows.size(), 1);
  EXPECT_EQ(window->PageControl->PageCount(), 1);
  page->Browser->Navigate(url("/e"));
  ASSERT_TRUE(WaitUntil([&] { return page->Title == "e"; }));

  const int moved = window->NewPage(true, true, popup, p1, false);
  EXPECT_EQ(moved, popup);
  EXPECT_EQ(page->Kind, velm::kPagePopupTab);
  EXPECT_FALSE(page->InPopupWindow);
  ASSERT_NE(page->Node, nullptr);
  EXPECT_EQ(page->Node->ParentNode(), list().PageById(p1)->Node);
  EXPECT_EQ(page->Browser->parentWidget(), page->Sheet);
  EXPECT_EQ(list().ActiveId, popup);
  EXPECT_EQ(window->PageControl->PageCount(), 2);
  EXPECT_EQ(TabPicture(window->TabControl), ModelPicture(list()));
  EXPECT_TRUE(window->PopupWindows.isEmpty());
  EXPECT_NE(list().PageById(popup), nullptr);  // the window went, the page stayed
  EXPECT_EQ(page->Title, "e");                   // as the page named itself
}

// With pop-ups normal, a tip's link that opens a window gets a pop-up
// window of its own, with no page behind it.
TEST_F(MainWindowTest, TipLinkToANewWindowOpensAPopupWindow) {
  auto* tipBrowser = new velm::web::HeadlessBrowser;
  TfrmTip tip(window.get(), tipBrowser);
  ASSERT_TRUE(WaitUntil([&] { return tipBrowser->HasDocument(); }, 60000));
  tip.WriteTipHtml({"<html><body><a id='l' target='_blank' href='" + url("/d") + "'>more</a></body></html>"});
  const int pages = list().Count();
  ASSERT_TRUE(tipBrowser->document().getElementById("l").click());
  ASSERT_EQ(window->PopupWindows.size(), 1);
  velm::shell::TfrmPopupWindow* popup = window->PopupWindows[0];
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(list().Count(), pages) << "no page for the tip's window";
  EXPECT_TRUE(WaitUntil([&] { return server.requestCount("/d") > 0; }));
  popup->close();
}

TEST_F(MainWindowTest, BarsExcludeEachOtherAndDockByTheRules) {
  window->SetBarVisible(velm::kBarMainSmall, true);
  EXPECT_TRUE(window->BarVisible(velm::kBarMainSmall));
  EXPECT_FALSE(window->BarVisible(velm::kBarMainLarge));
  window->SetBarVisible(velm::kBarMainLarge, true);
  EXPECT_FALSE(window->BarVisible(velm::kBarMainSmall));
  window->SetBarVisible(velm::kBarMainLarge, false);  // hiding changes nothing else
  EXPECT_FALSE(window->BarVisible(velm::kBarMainSmall));
  EXPECT_TRUE(window->BarVisible(velm::kBarAddress));

  velm::BarManager* bars = window->bmMain;
  EXPECT_FALSE(bars->DockBar(bars->Bars(velm::kBarStatus), window->dockMain, velm::DockingStyle::Top));
  EXPECT_EQ(bars->Bars(velm::kBarStatus)->DockControl(), window->dockStatus);
  EXPECT_FALSE(bars->DockBar(bars->Bars(velm::kBarFavorites), window->dockMain, velm::DockingStyle::Top));
  EXPECT_TRUE(bars->DockBar(bars->Bars(velm::kBarMainLarge), window->dockSpiderRun, velm::DockingStyle::Top));
  EXPECT_EQ(bars->Bars(velm::kBarMainLarge)->DockControl(), window->dockSpiderRun);

  // "Status bar" follows the status bar.
  window->SetBarVisible(velm::kBarStatus, false);
  EXPECT_FALSE(window->aViewStatusBar->isChecked());
  window->SetBarVisible(velm::kBarStatus, true);
  EXPECT_TRUE(window->aViewStatusBar->isChecked());
}

TEST_F(MainWindowTest, FavoritesDroppedOnTheTabStripOpenInBackgroundPages) {
  QObject tree, other;
  velm::test::FakeFavorites favorites({&tree}, {"4", "9"});
  const auto& launches = favorites.launches;
  const int active = list().ActiveId;

  bool accept = true;
  window->TabControl->OnDragOver(window->TabControl, &other, 0, 0, accept);
  EXPECT_FALSE(accept);
  window->TabControl->OnDragDrop(window->TabControl, &other, 0, 0);
  EXPECT_EQ(list().Count(), 1);

  window->TabControl->OnDragOver(window->TabControl, &tree, 0, 0, accept);
  EXPECT_TRUE(accept);
  window->TabControl->OnDragDrop(window->TabControl, &tree, 0, 0);
  ASSERT_EQ(list().Count(), 3);
  const int a = list().Items[1]->Id, b = list().Items[2]->Id;
  EXPECT_EQ(launches, (QList<QList<int>>{{-4, a, 0, 0}, {-9, b, 0, 0}}));
  EXPECT_EQ(list().ActiveId, active);  // background pages
}

TEST_F(MainWindowTest, AddressBoxOpensItsTextOnEnter) {
  const int p1 = list().Items[0]->Id;
  // Keys go where a user's keys go: to the widget that has the focus.
  window->activateWindow();
  window->cbAddress->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
  window->cbAddress->setEditText(url("/c"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(p1)->Title == "c"; }));
  EXPECT_EQ(list().Count(), 1);
  // With Ctrl the address opens in a new, active page.
  window->cbAddress->setEditText(url("/d"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(list().Count(), 2);
  EXPECT_NE(list().ActiveId, p1);
  EXPECT_TRUE(WaitUntil([&] { return list().ActivePage()->Title == "d"; }));
}

// An icon store of twelve images that knows one icon: the loopback site's.
class SiteIcons : public velm::SiteIconPort {
 public:
  SiteIcons() {
    for (int i = 0; i < 12; ++i) {
      QPixmap p(16, 16);
      p.fill(i == 11 ? Qt::red : Qt::white);
      images.Add(p);
    }
  }
  int DomainIconIndex(const QString& url, bool) override { return url.contains("127.0.0.1") ? 11 : -1; }
  int QueueDomainIcon(const QString& pageUrl, const QString& iconHref) override {
    named << pageUrl + " " + iconHref;
    return -1;
  }
  int IconCount() const override { return images.Count(); }
  velm::TabImageList* Images() override { return &images; }
  velm::TabImageList images{16, 16};
  QStringList named;
};

TEST_F(MainWindowTest, SiteIconsShowOnTheTabAndInTheAddressBoxAndNamedIconsAreQueued) {
  SiteIcons icons;
  velm::siteIconPort.Install(&icons);
  server.setPage("/named", "<html><head><title>named</title><link rel=\"Shortcut Icon\" href=\"i.ico\"></head></html>");
  const int id = Open("/a", 0, true);
  TjuTab* page = list().PageById(id);
  EXPECT_EQ(page->IconIndex, 11);
  ASSERT_TRUE(page->Node);
  ASSERT_EQ(page->Node->FrontIcons()->Count(), 1);
  EXPECT_EQ(page->Node->FrontIcons()->GetIconIndex(0), 11);
  EXPECT_EQ(window->TabControl->IconImages(), &icons.images);
  auto* addressIcon = window->findChild<QAction*>("addressIcon");
  ASSERT_TRUE(addressIcon);
  EXPECT_TRUE(window->cbAddress->lineEdit()->actions().contains(addressIcon));
  // The first page is complete before the next load starts.
  ASSERT_TRUE(WaitUntil([&] { return !page->Browser->Busy(); }));
  Load(id, "/named");
  EXPECT_TRUE(WaitUntil([&] { return !icons.named.isEmpty(); }));
  EXPECT_EQ(icons.named.value(0), url("/named") + " " + url("/i.ico"));
  velm::siteIconPort.Uninstall(&icons);
}

// Five pages in two levels, left on disk as a picture of the window (the
// screen's content when a real display is there, so the pages show too).
TEST_F(MainWindowTest, FivePagesInTwoLevelsPicture) {
  server.setPage("/news", "<html><head><title>Market news</title></head><body style='font:14px sans-serif'>"
                          "<h2>Market news</h2><p>Quarterly results and outlook.</p><a href='/a'>a</a></body></html>");
  const int p1 = list().Items[0]->Id;
  Load(p1, "/a");
  const int c1 = Open("/b", p1);
  const int c2 = Open("/c", p1);
  const int p2 = NavigatePage(url("/news"), -1, 0, velm::kPageOrdinary, -1, true, 0);
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(p2)->Title == "Market news"; }));
  const int c3 = Open("/d", p2);
  list().SetMarked(c1, true);
  list().SetLocked(c3, true);
  list().SetAutorefresh(c3, 60);
  EXPECT_EQ(TabPicture(window->TabControl),
            QString("%1\n  %2\n  %3\n%4\n  %5\n").arg(p1).arg(c1).arg(c2).arg(p2).arg(c3));
  window->resize(1024, 700);
  ASSERT_TRUE(WaitUntil([&] {
    for (TjuTab* page : list().Items)
      if (page->LoadState != velm::web::READYSTATE_COMPLETE) return false;
    return true;
  }, 60000));
  window->repaint();  // the window reaches the screen
  WaitUntil([] { return false; }, 300);
  const QString folder = velm::test::OutputFolder();
  QDir().mkpath(folder);
  QPixmap picture = window->grab();
  if (QGuiApplication::platformName() == "xcb")
    if (QScreen* screen = window->screen()) picture = screen->grabWindow(0).copy(window->frameGeometry());
  EXPECT_TRUE(picture.save(folder + "/mainwindow-five-pages.png"));
  for (TjuTab* page : list().Items) {
    EXPECT_EQ(page->Progress, 0) << page->Id;  // no load band once the pages are complete
    EXPECT_EQ(page->LoadState, velm::web::READYSTATE_COMPLETE) << page->Id;
  }
  list().SetLocked(c3, false);
}

// The load band of a page follows its steps on the shown strip: only that
// page's node is painted again, and the window shows each step.
TEST_F(MainWindowTest, APagesLoadBandStepsOnTheShownStrip) {
  const int first = list().Items[0]->Id;
  Load(first, "/a");
  const int second = Open("/b", first);
  TjuTab* page = list().PageById(second);
  ASSERT_TRUE(page && page->Node);
  // The steps below are the model's, once the engine has nothing more to report.
  ASSERT_TRUE(WaitUntil([&] { return page->LoadState == 4 && page->Progress == 0; }));
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  // What the window shows at the band's middle, read from the screen rather
  // than painted afresh.
  const auto shownAtBand = [&] {
    const QRect client = page->Node->BoundsRect();
    const bool tabsDown = page->Node->TabStyle() == ttnsTabsDown;
    const int y = tabsDown ? client.bottom() + 1 - 6 + 1 : client.top() + 3 + 1;
    const QPoint at = window->TabControl->mapTo(window.get(), QPoint(client.left() + 6, y));
    return QColor(screen->grabWindow(window->winId()).toImage().pixel(at));
  };
  ASSERT_TRUE(WaitUntil([&] { return shownAtBand() != QColor(Qt::red); }));
  const struct {
    int loadState, progress;
    QColor shown;
  } steps[] = {{1, 40, Qt::red}, {2, 60, Qt::yellow}, {3, 90, Qt::green}};
  for (const auto& step : steps) {
    page->SetLoadState(step.loadState);
    page->SetProgress(step.progress);
    EXPECT_TRUE(WaitUntil([&] { return shownAtBand() == step.shown; })) << step.loadState;
  }
  page->SetProgress(0);
  EXPECT_TRUE(WaitUntil([&] { return shownAtBand() != QColor(Qt::green); }));
}
