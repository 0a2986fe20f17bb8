// The action module with the main window: the bars built from the inventory,
// navigation commands on locked and error pages, closing a page, and the
// close commands over a tree of pages with a locked page and a spider page.
#include "pagetools/Install.h"
#include "pagetools/Maindm.h"
#include "shell/Install.h"
#include "shell/KestdmBrowser.h"
#include "components/Tabtree.h"
#include "components/TabtreeNode.h"
#include "shell/MainfrmPageManager.h"
#include <QCheckBox>
#include <QTreeWidget>
#include "platform/web/BrowserServices.h"
#include "platform/web/WebBrowser.h"

#include "components/Qenpagecontrol.h"
#include "platform/registry/Registry.h"
#include "platform/web/WebSetup.h"
#include "shell/BarInventory.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/tests/FakePages.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "platform/core/Port.h"
#include "platform/core/ProgramFolder.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QTest>
#include <QUrl>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>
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
  bool answer = true;     // "&Yes"
  bool tickBox = false;   // "Don't prompt me for this again"
  void ShowMessage(QWidget*, const QString& text) override { messages << "message: " + text; }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    messages << "question: " + text;
    return answer;
  }
  bool ConfirmWithCheck(QWidget*, const QString& caption, const QString& text, bool* dontAsk) override {
    messages << caption + ": " + text;
    if (dontAsk) *dontAsk = tickBox;
    return answer;
  }
};

class Spider : public velm::SpiderPort {
 public:
  QList<int> loading;
  void StopSpider() override {}
  void SaveResultTabs() override {}
  void UpdateResultTotal() override {}
  void FillFilterLists() override {}
  bool LoadingForSpider(int pageId) override { return loading.contains(pageId); }
  void ForgetSpiderPage(int pageId) override { loading.removeAll(pageId); }
};

QByteArray Page(const char* title) {
  return QByteArray("<html><head><title>") + title + "</title></head><body><p>" + title + "</p></body></html>";
}

const QString kLocked = "This page is locked! You can unlock it via context menu on the page.";

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    NSGetData = ProvidePage;
    for (const char* name : {"a", "b", "c"}) server.setPage(QByteArray("/") + name, Page(name));
    velm::pagetools::Create();
    velm::pagetools::Connect();
    velm::shell::Create();
    velm::shell::Connect();
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    dm->closeall_reminder = true;
    dm->def_images = true;
    dm->def_script_error_dialogs = true;
    velm::pagetools::CreateModule(nullptr);
    dmMain->Modifiers = [this] { return modifiers; };
    window = std::make_unique<TfrmMain>(&tabs.list());
    window->Dialogs = &dialogs;
    window->resize(1000, 700);
    window->show();
  }
  void TearDown() override {
    window.reset();
    delete dmMain;
    dmMain = nullptr;
    dm.reset();
  }
  TjuTabList& list() { return tabs.list(); }
  QAction* Act(const char* name) { return dmMain->Action(name); }
  void Load(int id, const QString& address, const QString& title) {
    NavigatePage(address, id, 0, velm::kPageOrdinary, -1, false, 0);
    ASSERT_TRUE(WaitUntil([&] { return list().PageById(id)->Title == title; })) << address.toStdString();
  }

  // A tree of empty pages, each with a name: p (active) with children m
  // (marked) and l (locked); m has the child s, which the spider loads;
  // q is a second root, marked.
  void MakeTree() {
    const int first = list().Items[0]->Id;
    names.clear();
    names[first] = "p";
    const auto add = [&](const char* name, int parent) {
      const int id = window->NewPage(false, false, 0, parent, false);
      names[id] = name;
      return id;
    };
    const int m = add("m", first), l = add("l", first);
    const int s = add("s", m);
    const int q = add("q", 0);
    list().SetMarked(m, true);
    list().SetMarked(q, true);
    list().SetLocked(l, true);
    spider.loading = {s};
    list().SetActivePage(first);
  }
  // The page tree, a page a line, indented under its parent.
  QString Picture() {
    QString out;
    std::function<void(int, int)> draw = [&](int parent, int depth) {
      for (TjuTab* page : list().Items) {
        const bool root = !list().PageById(page->ParentId) || page->ParentId == page->Id;
        if (parent == 0 ? !root : page->ParentId != parent) continue;
        out += QString(depth * 2, ' ') + names.value(page->Id, "new") + "\n";
        draw(page->Id, depth + 1);
      }
    };
    draw(0, 0);
    return out;
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::test::ScopedTabList tabs;
  RecordingDialogs dialogs;
  Spider spider;
  velm::PortInstallation<velm::SpiderPort> spiderInstalled{velm::spiderPort, &spider};
  std::unique_ptr<TdmKestrova> dm;
  std::unique_ptr<TfrmMain> window;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QHash<int, QString> names;
};

// ---- The bars --------------------------------------------------------------------------

struct BuiltEntry {
  int bar;
  QString menu, name, caption;
  bool group, visible;
};

void WalkMenu(int bar, const QString& path, const QList<QAction*>& actions, QList<BuiltEntry>& out) {
  bool group = false;
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      group = true;
      continue;
    }
    if (QMenu* sub = a->menu()) {
      out << BuiltEntry{bar, path, sub->objectName(), sub->title(), group, a->isVisible()};
      const QString subPath = path.isEmpty() ? sub->title() : path + "|" + sub->title();
      if (sub->objectName() != "miSkinsMenu") WalkMenu(bar, subPath, sub->actions(), out);
      else out << BuiltEntry{bar, subPath, "miSkins", "Skins", false, true};  // the list fills the submenu
    } else {
      out << BuiltEntry{bar, path, a->objectName(), a->text(), group, a->isVisible()};
    }
    group = false;
  }
}

QList<BuiltEntry> BuiltBars(TfrmMain& window) {
  QList<BuiltEntry> out;
  auto* menuBar = window.bmMain->Bars(0)->findChild<QMenuBar*>();
  WalkMenu(0, "", menuBar->actions(), out);
  for (int bar = 1; bar < window.bmMain->BarCount(); ++bar) {
    bool group = false;
    for (QAction* a : window.bmMain->Bars(bar)->actions()) {
      if (a->isSeparator()) {
        group = true;
        continue;
      }
      QString caption = a->text();
      bool visible = a->isVisible();
      if (qobject_cast<QWidgetAction*>(a)) {
        QWidget* w = window.bmMain->Bars(bar)->widgetForAction(a);
        if (auto* button = qobject_cast<QToolButton*>(w)) caption = button->text();
        if (w == static_cast<QWidget*>(window.dxmiStatus)) caption = "Status";
        if (qobject_cast<QComboBox*>(w) || w == static_cast<QWidget*>(window.dxmiStatusProgress)) caption = "";
        visible = true;
      }
      out << BuiltEntry{bar, "", a->objectName(), caption, group, visible};
      group = false;
    }
  }
  return out;
}

TEST_F(ActionsTest, BuiltBarsEqualTheInventory) {
  const QList<BuiltEntry> built = BuiltBars(*window);
  const QList<velm::BarEntry>& table = velm::BarInventory();
  ASSERT_EQ(built.size(), table.size());
  for (int i = 0; i < table.size(); ++i) {
    const velm::BarEntry& want = table[i];
    const BuiltEntry& got = built[i];
    const std::string where = QString("row %1 %2").arg(i).arg(want.name).toStdString();
    EXPECT_EQ(got.bar, want.bar) << where;
    EXPECT_EQ(got.menu, want.menu) << where;
    EXPECT_EQ(got.name, want.name) << where;
    // The home page's caption names the product at run time.
    const QString caption = want.name == "aHelpHomepage" ? "Velmorant Homepage" : want.caption;
    EXPECT_EQ(got.caption, caption) << where;
    EXPECT_EQ(got.group, want.group) << where;
    EXPECT_EQ(got.visible, !want.hidden) << where;
  }
  // The captions with their trailing blanks, and a hidden action shows nowhere.
  auto* menuBar = window->bmMain->Bars(0)->findChild<QMenuBar*>();
  QStringList titles;
  for (QAction* a : menuBar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File   ", "&Edit   ", "&View   ", "&Favorites   ", "F&avorites", "&Tools   ",
                                 "&Settings", "&Pages", "&Help   ", "top features"}));
  EXPECT_FALSE(window->FindAction("aFavoritesDelete", velm::ActionOwner::Kestrova)->isVisible());

  // Real commands come from their modules; missing features keep their place, disabled, with a hint.
  EXPECT_EQ(window->FindAction("aWebBack"), dmMain->aWebBack);
  EXPECT_EQ(window->FindAction("sSettings", velm::ActionOwner::Kestrova), dm->sSettings);
  QAction* run = window->FindAction("aRun", velm::ActionOwner::Spider);
  EXPECT_FALSE(run->isEnabled());
  EXPECT_FALSE(run->statusTip().isEmpty());
  EXPECT_FALSE(dmMain->aServiceInetProperties->isEnabled());
  EXPECT_TRUE(dmMain->aServiceInetProperties->statusTip().contains("this system"));

  // The main small and large bars carry the same commands; one shows at a time.
  QStringList small, large;
  for (const BuiltEntry& e : built) (e.bar == 1 ? small : e.bar == 2 ? large : titles) << e.name;
  EXPECT_EQ(small, large);
  EXPECT_FALSE(window->BarVisible(1));
  EXPECT_TRUE(window->BarVisible(2));

  // The settings reach the bars: the pop-ups button's picture follows the
  // mode, a command's picture follows its number, menus animate as set.
  dm->SetPopups(0);
  EXPECT_EQ(window->dxmiPopups->property("LargeImageIndex").toInt(), 85);
  const QIcon before = dm->aSettingsPopups->icon();
  dm->SetPopups(2);
  EXPECT_EQ(window->dxmiPopups->property("LargeImageIndex").toInt(), 116);
  EXPECT_NE(dm->aSettingsPopups->icon().cacheKey(), before.cacheKey());
  dm->SetMenuAnimation(2);
  EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
  dm->SetMenuAnimation(0);
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
  EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));

  // "Reset toolbars" puts a bar back to its designed items.
  window->bmMain->Bars(5)->addAction(dmMain->aWebBack);
  window->ResetBar(5);
  EXPECT_FALSE(window->bmMain->Bars(5)->actions().contains(dmMain->aWebBack));
}

// ---- Navigation on locked and error pages ----------------------------------------------------

TEST_F(ActionsTest, ErrorPageRetryUrl) {
  const QString failed = "http://example.test/" + QString(1200, 'x');
  const struct {
    QString location, retry;
  } cases[] = {
      {"http://velmorant/error/dns?http://a.test/b?c=1", "http://a.test/b?c=1"},
      {"http://velmorant/error/404?" + failed, failed.left(1000)},
      {"http://velmorant/error/404", "http://velmorant/error/404"},
      {"http://a.test/error/404?x", ""},
      {"about:blank", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(velm::ErrorPageRetryUrl(c.location), c.retry) << c.location.toStdString();
}

TEST_F(ActionsTest, RefreshOnAnErrorPageGoesToTheFailedAddress) {
  const int id = list().Items[0]->Id;
  const QString target = server.url("/b");
  Load(id, "http://velmorant/error/404?" + target, list().PageById(id)->Title);
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(id)->Browser->LocationURL().startsWith("http://velmorant/error/"); }));
  dmMain->aWebRefresh->trigger();
  EXPECT_TRUE(WaitUntil([&] { return list().PageById(id)->Title == "b"; }));
  EXPECT_EQ(list().PageById(id)->Browser->LocationURL(), target);
}

// "Launch link in new page" opens the focused link in a background page
// under the active one, sending the active page's address as the referrer.
TEST_F(ActionsTest, LinkInANewPageCarriesTheReferrer) {
  server.setPage("/links", "<html><head><title>links</title></head><body><a id='x' href='/c'>c</a></body></html>");
  const int id = list().Items[0]->Id;
  list().SetActivePage(id);
  Load(id, server.url("/links"), "links");
  velm::web::WebBrowser* browser = list().PageById(id)->Browser;
  ASSERT_TRUE(browser->refreshDocument().getElementById("x").focus());
  const int before = list().Count();
  dmMain->aContextLinkOpenInNewTab->trigger();
  ASSERT_EQ(list().Count(), before + 1);
  TjuTab* opened = list().Items.last();
  EXPECT_EQ(opened->ParentId, id);
  EXPECT_EQ(list().ActiveId, id);
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/c") == 1; }));
  for (const auto& r : server.requests())
    if (r.path == "/c") EXPECT_EQ(r.headers.value("referer"), server.url("/links").toUtf8());
}

// The menu opens a web page's web links only: its file:, data: and command
// links stay where they are, and the refusal is logged.
TEST_F(ActionsTest, LinkInANewPageOpensOnlyAWebPagesWebLinks) {
  server.setPage("/local", "<html><head><title>local</title></head><body>"
                           "<a id='file' href='file:///etc/passwd'>f</a>"
                           "<a id='data' href='data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;'>d</a>"
                           "<a id='cmd' href='zaziv://app/tools/settings/'>z</a>"
                           "<a id='own' href='http://velmorant/about'>o</a></body></html>");
  const int id = list().Items[0]->Id;
  list().SetActivePage(id);
  Load(id, server.url("/local"), "local");
  velm::web::WebBrowser* browser = list().PageById(id)->Browser;
  const int before = list().Count();
  for (const char* link : {"file", "data", "cmd", "own"}) {
    ASSERT_TRUE(browser->refreshDocument().getElementById(link).focus()) << link;
    dmMain->aContextLinkOpenInNewTab->trigger();
    EXPECT_EQ(list().Count(), before) << link;
  }
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  for (const char* refused : {"file:///etc/passwd", "data:text/html,", "zaziv://app/tools/settings/", "http://velmorant/about"})
    EXPECT_TRUE(text.contains(QString("A link of a web page was not opened from the page's menu: ") + refused))
        << refused;
}

TEST_F(ActionsTest, LockedPageRefusesEveryMoveWithTheLockMessage) {
  const int id = list().Items[0]->Id;
  Load(id, server.url("/a"), "a");
  Load(id, server.url("/b"), "b");
  list().SetLocked(id, true);
  window->cbAddress->setEditText(server.url("/c"));
  for (QAction* a : {dmMain->aWebBack, dmMain->aWebForward, dmMain->aWebRefresh, dmMain->aWebGo, dmMain->aWebHome}) {
    a->setEnabled(true);
    a->trigger();
  }
  EXPECT_EQ(dialogs.messages, QStringList(5, "message: " + kLocked));
  QTest::qWait(300);
  EXPECT_EQ(list().PageById(id)->Title, "b");

  // "Go - new page" opens its page although the current one is locked.
  const int before = list().Count();
  dmMain->aWebGoNew->trigger();
  EXPECT_EQ(list().Count(), before + 1);
  EXPECT_EQ(dialogs.messages.size(), 5);

  // "Refresh all pages" speaks once for each locked page and refreshes the others.
  const int second = window->NewPage(false, false, 0, 0, false);
  list().SetLocked(second, true);
  dialogs.messages.clear();
  dmMain->aWebRefreshAll->trigger();
  EXPECT_EQ(dialogs.messages, QStringList(2, "message: " + kLocked));
}

TEST_F(ActionsTest, NewWindowGetsTheAddressAsOneArgumentAndTextSizeChecksOne) {
  const int id = list().Items[0]->Id;
  // A page address with blanks and option-like text stays one argument.
  const QString hostile = "http://a.test/?q= -terminate --x";
  list().PageById(id)->SetPageURL(hostile);
  QStringList started;
  dmMain->StartProgram = [&](const QString& program, const QStringList& arguments) {
    started = QStringList{program} + arguments;
    return true;
  };
  dmMain->aFileNewWinfow->trigger();
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0], QCoreApplication::applicationFilePath());
  EXPECT_EQ(started[1], hostile);

  // Exactly one text size is checked: the level the browser reports.
  const QList<QAction*> sizes = {dmMain->aFontSmallest, dmMain->aFontSmaller, dmMain->aFontMedium,
                                 dmMain->aFontLarger, dmMain->aFontLargest};
  for (int level : {3, 0, 4}) {
    sizes[level]->trigger();
    EXPECT_EQ(list().PageById(id)->Browser->Zoom(), level);
    for (int i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i]->isChecked(), i == level) << level << " " << i;
  }
}

// ---- Closing ---------------------------------------------------------------------------------

TEST_F(ActionsTest, CtrlF4ClosesThePageAndCtrlClickClosesAll) {
  dm->closeall_reminder = false;
  MakeTree();
  const int q = names.key("q");
  list().SetActivePage(q);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  modifiers = Qt::ControlModifier;  // held during the shortcut
  QTest::keyClick(window.get(), Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(list().PageById(q), nullptr);
  EXPECT_EQ(Picture(), "p\n  m\n    s\n  l\n");

  // Ctrl with a click on the command: every closable page goes.
  dmMain->aFileCloseTab->trigger();
  EXPECT_EQ(Picture(), "l\ns\n");

  // A locked page refuses Close Page with the lock message.
  list().SetActivePage(names.key("l"));
  modifiers = Qt::NoModifier;
  dmMain->aFileCloseTab->trigger();
  EXPECT_EQ(dialogs.messages, QStringList{"message: " + kLocked});
  EXPECT_EQ(Picture(), "l\ns\n");
}

TEST_F(ActionsTest, CloseCommandsSpareLockedAndSpiderPages) {
  dm->closeall_reminder = false;
  const struct {
    const char* action;
    const char* picture;
  } cases[] = {
      {"aFileCloseAllTabs", "l\ns\n"},
      {"aFileCloseAllUnmarkedTabs", "m\n  s\nl\nq\n"},
      {"aFileCloseAllMarkedTabs", "p\n  l\n  s\n"},
      {"aFileCloseAllButCurrent", "p\n  l\n  s\n"},
      {"aFileCloseWithChildren", "l\ns\nq\n"},
      {"aFileCloseChildren", "p\n  l\n  s\nq\n"},
  };
  for (const auto& c : cases) {
    MakeTree();
    ASSERT_EQ(Picture(), "p\n  m\n    s\n  l\nq\n");
    dialogs.messages.clear();
    Act(c.action)->trigger();
    EXPECT_EQ(Picture(), c.picture) << c.action;
    // Only the subtree commands speak, once for the locked page they meet.
    const bool subtree = QString(c.action).contains("Children");
    EXPECT_EQ(dialogs.messages, subtree ? QStringList{"message: " + kLocked} : QStringList()) << c.action;
    // Back to one fresh page for the next row.
    spider.loading.clear();
    for (TjuTab* page : QList<TjuTab*>(list().Items)) page->SetLocked(false);
    dmMain->CloseUnusedPages();
    ASSERT_EQ(list().Count(), 1);
  }
}

TEST_F(ActionsTest, CloseAllFromHostClosesExactlyThoseOfTheHost) {
  dm->closeall_reminder = false;
  velm::test::LoopbackHttpServer other;
  other.setPage("/x", Page("x"));
  const int p1 = list().Items[0]->Id;
  Load(p1, server.url("/a"), "a");
  const int same = NavigatePage(server.url("/b"), -1, p1, velm::kPageOrdinary, -1, false, 0);
  const int lockedSame = NavigatePage(server.url("/c"), -1, p1, velm::kPageOrdinary, -1, false, 0);
  const int elsewhere = NavigatePage(other.url("/x"), -1, p1, velm::kPageOrdinary, -1, false, 0);
  ASSERT_TRUE(WaitUntil([&] {
    return list().PageById(same)->Title == "b" && list().PageById(lockedSame)->Title == "c" &&
           list().PageById(elsewhere)->Title == "x";
  }));
  list().SetLocked(lockedSame, true);

  // Before the menu ever opened, the hint is empty: only pages with no host would go.
  dmMain->aFileCloseAllFromDomain->trigger();
  EXPECT_EQ(list().Count(), 4);

  window->pmiCloseAllClick();
  const QString host = QString("127.0.0.1:%1").arg(server.port());
  EXPECT_EQ(dmMain->aFileCloseAllFromDomain->text(), "Close all pages from " + host);
  EXPECT_TRUE(dmMain->aFileCloseAllFromDomain->isVisible());
  dmMain->aFileCloseAllFromDomain->trigger();
  QList<int> left;
  for (TjuTab* page : list().Items) left << page->Id;
  EXPECT_EQ(left, (QList<int>{lockedSame, elsewhere}));

  // A file page gives its drive as the host; about:blank hides the entry.
  list().SetActivePage(elsewhere);
  list().PageById(elsewhere)->SetPageURL("file:///C:/docs/a.html");
  window->pmiCloseAllClick();
  EXPECT_EQ(dmMain->aFileCloseAllFromDomain->text(), "Close all pages from C:");
  list().PageById(elsewhere)->SetPageURL("about:blank");
  window->pmiCloseAllClick();
  EXPECT_FALSE(dmMain->aFileCloseAllFromDomain->isVisible());
}

TEST_F(ActionsTest, ConfirmationClosesOnlyOnYesAndTheBoxSwitchesItOff) {
  MakeTree();
  const QString question = "Confirmation: Are you sure you want to close all pages except current?";
  // "&No" closes nothing and keeps asking.
  dialogs.answer = false;
  dmMain->aFileCloseAllButCurrent->trigger();
  EXPECT_EQ(dialogs.messages, QStringList{question});
  EXPECT_EQ(list().Count(), 5);
  EXPECT_TRUE(dm->closeall_reminder);

  // "&No" with the box ticked: nothing closes now, the question is off for good.
  dialogs.tickBox = true;
  dmMain->aFileCloseAllTabs->trigger();
  EXPECT_EQ(list().Count(), 5);
  EXPECT_FALSE(dm->closeall_reminder);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\" + velm::SettingsBaseKey(), false));
  EXPECT_EQ(reg.ReadString("closeall_reminder"), "0");

  // Without the question the three broad commands close at once.
  dialogs.messages.clear();
  dmMain->aFileCloseAllButCurrent->trigger();
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(Picture(), "p\n  l\n  s\n");
}

}  // namespace

// ---- Per-page options and the cookie mode ------------------------------------------------

TEST_F(ActionsTest, ToggleSetsTheShownPageOnlyAndReachesTheEngine) {
  server.setPage("/img", "<html><head><title>img</title></head><body><img src='/pic.png'></body></html>");
  server.setPage("/script", "<html><head><title>before</title><script>document.title='ran'</script></head></html>");
  const int id = list().Items[0]->Id;
  velm::web::WebBrowser* b = list().PageById(id)->Browser;
  ASSERT_TRUE(b->DownloadOptions() & velm::web::DLCTL_DLIMAGES);
  ASSERT_TRUE(b->UserInterfaceOptions() & velm::web::DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE);

  // Images off: the picture is not fetched; a page opened afterwards loads images again.
  dmMain->aFileGraphics->trigger();
  EXPECT_FALSE(dmMain->aFileGraphics->isChecked());
  EXPECT_EQ(dmMain->aFileGraphics->toolTip(), "Display Graphics OFF");
  Load(id, server.url("/img"), "img");
  ASSERT_TRUE(WaitUntil([&] { return b->ReadyState() == velm::web::READYSTATE_COMPLETE; }));
  EXPECT_EQ(server.requestCount("/pic.png"), 0);
  const int other = window->NewPage(false, false, 0, 0, false);
  EXPECT_TRUE(list().PageById(other)->Browser->DownloadOptions() & velm::web::DLCTL_DLIMAGES);

  // Scripts off: the page's script does not run.
  dmMain->aFileSecurityScript->trigger();
  EXPECT_FALSE(dmMain->aFileSecurityScript->isChecked());
  Load(id, server.url("/script"), "before");
  ASSERT_TRUE(WaitUntil([&] { return b->ReadyState() == velm::web::READYSTATE_COMPLETE; }));
  EXPECT_EQ(list().PageById(id)->Title, "before");

  // Fresh pages: the request carries the no-cache header.
  dmMain->aFileSecurityNoCache->trigger();
  EXPECT_TRUE(dmMain->aFileSecurityNoCache->isChecked());
  Load(id, server.url("/a?fresh"), "a");
  bool fresh = false;
  for (const auto& r : server.requests())
    if (r.path == "/a?fresh") fresh = r.headers.value("pragma") == "no-cache";
  EXPECT_TRUE(fresh);

  // The script-error flag is the page's.
  const bool dialogsBefore = list().PageById(id)->ScriptErrorDialog;
  dmMain->aFileSecurityScriptErrorDialog->trigger();
  EXPECT_EQ(list().PageById(id)->ScriptErrorDialog, !dialogsBefore);
}

TEST_F(ActionsTest, MultimediaCyclesThroughItsFourStates) {
  QStringList hints;
  for (int i = 0; i < 4; ++i) {
    dmMain->aFileMultimedia->trigger();
    hints << dmMain->aFileMultimedia->toolTip();
  }
  // Pages start with both on: the cycle goes round to both again.
  EXPECT_EQ(hints, (QStringList{"Video OFF, Audio OFF", "Video OFF, Audio ON", "Video ON, Audio OFF",
                                "Video ON, Audio ON"}));
}

TEST_F(ActionsTest, CookieModeFollowsTheStoredPolicyAndOffKeepsNoCookie) {
  server.setRoute("/cookie", [] {
    velm::test::LoopbackHttpServer::Response r;
    r.body = "<html><head><title>cookie</title></head></html>";
    r.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("kept=1; Max-Age=600"));
    return r;
  }());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3", true));
    reg.WriteInteger("1A02", 3);
  }
  dm->cookies_prompt = false;
  dmMain->CookieMode = -1;
  dmMain->ReadCookieMode();
  EXPECT_EQ(dmMain->CookieMode, 2);
  EXPECT_EQ(dmMain->aFileCookies->toolTip(), "Cookies OFF");
  velm::web::BrowserCache::clear(velm::web::BrowserCache::Cookies);
  Load(list().Items[0]->Id, server.url("/cookie"), "cookie");
  // The program's own cookie, stored after the page's answer came: once it
  // is listed, a cookie of that answer would have been listed before it.
  const auto cookieNames = [] {
    QStringList names;
    for (const auto& e : velm::web::BrowserCache::walk(velm::web::BrowserCache::Cookies)) names << e.name;
    return names;
  };
  QNetworkCookie marker("marker", "1");
  marker.setDomain("127.0.0.1");
  marker.setPath("/");
  velm::web::CurrentProfile()->cookieStore()->setCookie(marker, QUrl(server.url("/")));
  ASSERT_TRUE(WaitUntil([&] { return cookieNames().contains("marker"); }, 60000));
  EXPECT_EQ(cookieNames(), QStringList{"marker"});
  velm::web::BrowserCache::clear(velm::web::BrowserCache::Cookies);
  ASSERT_TRUE(WaitUntil([&] { return cookieNames().isEmpty(); }, 60000));

  // One use: cookies on, stored as 0; the cookie is kept now, and "Clear cookies" removes it.
  dmMain->aFileCookies->trigger();
  EXPECT_EQ(dmMain->aFileCookies->toolTip(), "Cookies ON");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3", false));
    EXPECT_EQ(reg.ReadInteger("1A02"), 0);
  }
  Load(list().Items[0]->Id, server.url("/cookie?again"), "cookie");
  EXPECT_TRUE(WaitUntil([] { return !velm::web::BrowserCache::walk(velm::web::BrowserCache::Cookies).isEmpty(); }, 60000));
  QAction* clear = window->FindAction("aToolsCookiesDelete", velm::ActionOwner::Kestrova);
  ASSERT_NE(clear, nullptr);
  clear->trigger();
  EXPECT_TRUE(WaitUntil([] { return velm::web::BrowserCache::walk(velm::web::BrowserCache::Cookies).isEmpty(); }, 60000));
}

// ActiveX and Java, which the engine here has not: the security menu's
// commands and the page manager's boxes keep their place, disabled, with the
// reason as their hint, and show what pages do (not checked) while the page
// keeps its options as they were; a click on them changes nothing.
TEST_F(ActionsTest, OptionsTheEngineLacksAreDisabledWithTheirReason) {
  using namespace velm::web;
  velm::shell::PageManagerSheet* pm = window->pageManager;
  const int id = list().Items[0]->Id;
  ASSERT_FALSE(list().PageById(id)->Browser->DownloadOptions() &
               (DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_JAVA));  // allowed, as stored
  window->UpdateSecurityActions();
  window->treePages->setCurrentItem(pm->FindPageNode(id));
  const QString activeX = "ActiveX controls are a Windows feature: the pages shown here never run them";
  const QString java = "The page engine here has no Java applets";
  const struct {
    QAction* action;
    QCheckBox* box;
    QString hint;
  } lacking[] = {{dmMain->aFileSecurityAXRun, pm->chbPageStatusRunActiveX, activeX},
                 {dmMain->aFileSecurityAXDownload, pm->chbPageStatusDownloadActiveX, activeX},
                 {dmMain->aFileSecurityJava, pm->chbPageStatusAllowJava, java}};
  WebBrowser* b = list().PageById(id)->Browser;
  const int before = b->DownloadOptions();
  for (const auto& l : lacking) {
    EXPECT_FALSE(l.action->isEnabled()) << l.action->objectName().toStdString();
    EXPECT_FALSE(l.action->isChecked()) << l.action->objectName().toStdString();
    EXPECT_FALSE(l.box->isChecked()) << l.box->objectName().toStdString();
    EXPECT_EQ(l.action->toolTip(), l.hint);
    EXPECT_EQ(l.action->statusTip(), l.hint);
    EXPECT_FALSE(l.box->isEnabled()) << l.box->objectName().toStdString();
    EXPECT_EQ(l.box->toolTip(), l.hint);
    const bool checked = l.box->isChecked();
    QTest::mouseClick(l.box, Qt::LeftButton);
    EXPECT_EQ(l.box->isChecked(), checked);
  }
  EXPECT_EQ(b->DownloadOptions(), before);
  // The options the engine has stay in use.
  EXPECT_TRUE(dmMain->aFileSecurityScript->isEnabled());
  EXPECT_TRUE(pm->chbPageStatusAllowScripts->isEnabled());
}

// A stored "no ActiveX" goes to new pages as it is and switches nothing: the
// engine's own plug-ins (its PDF viewer) stay on.
TEST_F(ActionsTest, TheStoredActiveXValueSwitchesNoPlugIns) {
  server.setPage("/plugins", "<html><head><title>before</title><script>"
                             "document.title = 'pdf=' + navigator.pdfViewerEnabled;</script></head></html>");
  dm->def_no_runactivexctls = true;
  const int id = window->NewPage(false, false, 0, 0, false);
  velm::web::WebBrowser* b = list().PageById(id)->Browser;
  EXPECT_TRUE(b->DownloadOptions() & velm::web::DLCTL_NO_RUNACTIVEXCTLS);
  Load(id, server.url("/plugins"), "pdf=true");
}

// The menu bar's Settings > Security entries the engine lacks say why they
// are disabled where the pointer rests: as a tip beside the entry and in the
// status bar; an entry in use shows its own hint there.
TEST_F(ActionsTest, TheMenuBarsSecurityEntriesTheEngineLacksShowTheirReasonOnHover) {
  auto* menuBar = window->bmMain->Bars(0)->findChild<QMenuBar*>();
  auto* settings = window->findChild<QMenu*>("miSettings");
  auto* security = window->findChild<QMenu*>("miSecurity");
  ASSERT_TRUE(menuBar && settings && security);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));
  QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(settings->menuAction()).center());
  ASSERT_TRUE(WaitUntil([&] { return settings->isVisible(); }));
  QTest::mouseMove(settings, settings->actionGeometry(security->menuAction()).center());
  ASSERT_TRUE(WaitUntil([&] { return security->isVisible(); }));

  const QString activeX = "ActiveX controls are a Windows feature: the pages shown here never run them";
  const struct {
    QAction* action;
    QString hint;
    bool tip;  // shown beside the entry too (a disabled entry's reason)
  } entries[] = {{dmMain->aFileSecurityAXRun, activeX, true},
                 {dmMain->aFileSecurityNoCache, "Always get fresh pages on current page", false},
                 {dmMain->aFileSecurityJava, "The page engine here has no Java applets", true}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.action->objectName().toStdString());
    const QPoint at = security->actionGeometry(e.action).center();
    QTest::mouseMove(security, at - QPoint(3, 0));
    QTest::mouseMove(security, at);
    EXPECT_TRUE(WaitUntil([&] { return window->aStatusText->text() == e.hint; }))
        << window->aStatusText->text().toStdString();
    EXPECT_EQ(window->dxmiStatus->text(), e.hint);
    if (e.tip)
      EXPECT_TRUE(WaitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == e.hint; }))
          << QToolTip::text().toStdString();
  }
  security->close();
  settings->close();
}

// ---- The page manager ---------------------------------------------------------------------

TEST_F(ActionsTest, PageManagerBoxesFollowTheSelectedPageAndSetItsOptions) {
  using namespace velm::web;
  velm::shell::PageManagerSheet* pm = window->pageManager;
  const int first = list().Items[0]->Id;
  const int child = window->NewPage(false, false, 0, first, false);
  ASSERT_NE(pm->FindPageNode(child), nullptr);
  EXPECT_EQ(pm->FindPageNode(child)->parent(), pm->FindPageNode(first));
  EXPECT_EQ(pm->FindPageNode(4711), nullptr);

  WebBrowser* b = list().PageById(child)->Browser;
  b->setDownloadOptions(b->DownloadOptions() & ~DLCTL_DLIMAGES);
  const int before = b->DownloadOptions();
  window->treePages->setCurrentItem(pm->FindPageNode(first));
  EXPECT_TRUE(pm->chbPageStatusGraphics->isChecked());
  window->treePages->setCurrentItem(pm->FindPageNode(child));
  EXPECT_FALSE(pm->chbPageStatusGraphics->isChecked());
  EXPECT_TRUE(pm->chbPageStatusAllowScripts->isChecked());
  EXPECT_EQ(b->DownloadOptions(), before);  // filling writes nothing back

  pm->chbPageStatusAllowScripts->setChecked(false);
  pm->chbPageStatusBlockCache->setChecked(true);
  EXPECT_TRUE(b->DownloadOptions() & DLCTL_NO_SCRIPTS);
  EXPECT_TRUE(b->DownloadOptions() & DLCTL_PRAGMA_NO_CACHE);
  pm->chbPageStatusScriptError->setChecked(!list().PageById(child)->ScriptErrorDialog);
  EXPECT_EQ(list().PageById(child)->ScriptErrorDialog, pm->chbPageStatusScriptError->isChecked());
  EXPECT_TRUE(list().PageById(first)->Browser->DownloadOptions() & DLCTL_DLIMAGES);  // the other page is untouched

  // On the shown page the Graphics action follows the box.
  list().SetActivePage(first);
  window->treePages->setCurrentItem(pm->FindPageNode(first));
  pm->chbPageStatusGraphics->setChecked(false);
  EXPECT_FALSE(dmMain->aFileGraphics->isChecked());
  pm->chbPageStatusGraphics->setChecked(true);
  EXPECT_TRUE(dmMain->aFileGraphics->isChecked());

  // Close from the tree: a spider's page and a locked page stay; the title follows.
  spider.loading = {child};
  window->treePages->setCurrentItem(pm->FindPageNode(child));
  dmKestrovaBrowser->aPagesTreeClose->trigger();
  EXPECT_NE(list().PageById(child), nullptr);
  spider.loading.clear();
  list().SetLocked(child, true);
  dialogs.messages.clear();
  dmKestrovaBrowser->aPagesTreeClose->trigger();
  EXPECT_EQ(dialogs.messages, QStringList("message: " + kLocked));
  list().SetLocked(child, false);
  dmKestrovaBrowser->aPagesTreeActivate->trigger();
  EXPECT_EQ(list().ActiveId, child);
  dmKestrovaBrowser->aPagesTreeClose->trigger();
  EXPECT_EQ(list().PageById(child), nullptr);
  EXPECT_EQ(pm->FindPageNode(child), nullptr);
  EXPECT_EQ(list().ActiveId, first);
}

// ---- The side panel ---------------------------------------------------------------------------

TEST_F(ActionsTest, SidePanelNodesSheetsAndFlags) {
  QStringList keys;
  for (int i = 0; i < window->TabControlPanels->Tree()->Count(); ++i)
    keys << window->TabControlPanels->Tree()->GetChild(i)->Key();
  EXPECT_EQ(keys, (QStringList{"favorites", "pages", "spider", "keensight", "phonedisc"}));
  EXPECT_EQ(window->lPanelsLabel->text(), "Favorites");

  // The "Pages" node shows the page manager and leaves the flags.
  window->ShowSpiderPanel(true);
  ASSERT_TRUE(window->SpiderPanelShown);
  EXPECT_TRUE(dmMain->aKestrovaSearchPanel->isChecked());
  window->TabControlPanels->SetActiveNode(window->TabControlPanels->Tree()->FindChild("pages"));
  EXPECT_EQ(window->pcPanels->ActivePage(), window->tshPages);
  EXPECT_EQ(window->lPanelsLabel->text(), "Page manager");
  EXPECT_TRUE(window->SpiderPanelShown);
  EXPECT_FALSE(window->FavoritesShown);

  // Hidden and shown again with the spider page active: its action is checked again.
  window->ShowSpiderPanel(false);
  window->ShowSpiderPanel(true);
  dmMain->aViewOutlook->trigger();
  EXPECT_FALSE(window->AdvancedPanelShown());
  EXPECT_FALSE(window->SpiderPanelShown);
  EXPECT_FALSE(dmMain->aKestrovaSearchPanel->isChecked());
  EXPECT_EQ(dmMain->aViewOutlook->toolTip(), "Advanced Panel Hidden");
  dmMain->aViewOutlook->trigger();
  EXPECT_EQ(dmMain->aViewOutlook->toolTip(), "Displaying Advanced Panel");
  EXPECT_TRUE(dmMain->aKestrovaSearchPanel->isChecked());
  // With favourites active instead, its action stays unchecked.
  window->ShowFavoritesPanel(true);
  window->ShowAdvancedPanel(false);
  window->ShowAdvancedPanel(true);
  EXPECT_FALSE(window->FavoritesShown);

  // The menu offers the other place of the tabs.
  dm->adv_tab_pos = 0;
  emit window->pmAdvPanels->aboutToShow();
  EXPECT_FALSE(window->miAdvTabPos0->isVisible());
  EXPECT_TRUE(window->miAdvTabPos1->isVisible());
  dm->adv_tab_pos = 1;
  emit window->pmAdvPanels->aboutToShow();
  EXPECT_TRUE(window->miAdvTabPos0->isVisible());
  EXPECT_FALSE(window->miAdvTabPos1->isVisible());
}

TEST_F(ActionsTest, SpiderResultOpensItsPageWithTheMarkAndDeleteRemovesTheRow) {
  QTreeWidget* results = window->treeSpider;
  auto* mail = new QTreeWidgetItem(results, QStringList{"ann@example.test", "a", server.url("/a")});
  mail->setData(0, Qt::UserRole, 1);
  auto* bare = new QTreeWidgetItem(results, QStringList{"no address", "", ""});
  const int before = list().Count();
  results->setCurrentItem(bare);
  window->treeSpiderDblClick(results);
  EXPECT_EQ(list().Count(), before);
  results->setCurrentItem(mail);
  window->treeSpiderDblClick(results);
  ASSERT_EQ(list().Count(), before + 1);
  EXPECT_TRUE(list().GetSpiderEmailMark(list().ActiveId));
  EXPECT_FALSE(list().GetSpiderUrlMark(list().ActiveId));
  window->lSpiderUrls->setText("2");
  QTest::keyClick(results, Qt::Key_Delete);
  EXPECT_EQ(results->topLevelItemCount(), 1);
  EXPECT_EQ(window->lSpiderUrls->text(), "2");
}
