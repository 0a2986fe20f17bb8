// The page event handlers of the main window on both engines, with fixture
// pages served over loopback and internal pages served by the internal host.
#include "shell/Mainfrm.h"

#include "pagetools/Maindm.h"

#include "platform/shell/SchemeProgram.h"
#include "platform/shell/tests/FakeMail.h"
#include "platform/web/CommandGate.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"
#include "shell/BrowsingEventPort.h"
#include "shell/MainfrmNavigationRules.h"
#include "shell/PopupBlockedNoticePort.h"
#include "shell/PopupCheckPort.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/Scripterrorfrm.h"
#include "shell/ZazivCommandPort.h"
#include "shell/tests/FakePages.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/OnScreen.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include "platform/core/ProgramFolder.h"
#include <QProgressBar>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

#include "store/tests/DataModuleSupport.h"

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

enum class Engine { WebEngine, Headless };

class RecordingRunner : public velm::ZazivCommandPort {
 public:
  QStringList commands;
  void RunZazivCommand(const QString& command) override { commands << command; }
};

class ScriptedEvents : public velm::BrowsingEventPort {
 public:
  QStringList asked, eventUrls;
  bool answer = true;
  QString failure;  // thrown by the question when set
  int added = 0;
  bool PromptBrowserEvent(const QString& url, const QString& eventUrl) override {
    asked << url;
    eventUrls << eventUrl;
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
    return answer;
  }
  void ScheduleEventAdded() override { ++added; }
};

// Rejects every pop-up; `refused` says whether the user refused it at the prompt.
class RejectingRules : public velm::PopupCheckPort, public velm::PopupBlockedNoticePort {
 public:
  bool refused = false;
  QStringList checked, notices;
  bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString&) override {
    checked << url + " from " + openerUrl;
    notice = !refused;
    return true;
  }
  void ShowPopupBlockedNotice(const QString& url) override { notices << url; }
};

class Dialogs : public velm::MainWindowDialogs {
 public:
  int scriptErrors = 0;
  QStringList messages, questions;
  bool answer = true;
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    questions << text;
    return answer;
  }
  // The notice stays open (not modal) so that later errors find it shown.
  void ShowScriptError(TfrmScriptError* notice) override {
    ++scriptErrors;
    notice->show();
  }
};

// The desktop's programs for other schemes, as the test sets them: nothing is started.
class FakeSchemePrograms : public velm::desktop::SchemeProgram {
 public:
  FakeSchemePrograms() { Replace(this); }
  ~FakeSchemePrograms() override { Replace(nullptr); }
  NameQuery ProgramNameQuery(const QString& scheme) const override {
    return [scheme] { return scheme == "velmtestext" ? QStringLiteral("Test Viewer") : QString(); };
  }
  bool Open(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

// Catches what the engine would hand to the desktop behind the program's back.
class DesktopTrap : public QObject {
  Q_OBJECT
 public:
  explicit DesktopTrap(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& s : schemes_) QDesktopServices::setUrlHandler(s, this, "open");
  }
  ~DesktopTrap() override {
    for (const QString& s : schemes_) QDesktopServices::unsetUrlHandler(s);
  }
  Q_INVOKABLE void open(const QUrl& url) { opened << url.toString(); }
  QStringList opened;

 private:
  QStringList schemes_;
};

// Internal pages of the tests: "http://velmorant/test/<name>".
QMap<QString, QByteArray>& InternalPages() {
  static QMap<QString, QByteArray> pages;
  return pages;
}

class NavigationEventsTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    // The table clicks faster than a page may open windows in one second.
    velm::web::SetWindowsPerSecond(1000);
    NSGetData = [](const QString& path, bool& full, QByteArray& content, QString& text) {
      if (path.startsWith("test/")) {
        content += InternalPages().value(path.mid(5));
        full = true;
        return;
      }
      ProvidePage(path, full, content, text);
    };
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    dm->popups = 1;
    dm->script_error_dialog = true;
    dm->be_prompt = 1;
    window = std::make_unique<TfrmMain>(&tabs.list());
    window->Dialogs = &dialogs;
    window->resize(1000, 700);
    window->show();
    velm::zazivCommandPort.Install(&runner);
    velm::browsingEventPort.Install(&events);
    server.setPage("/e", "<html><head><title>e</title></head><body>e</body></html>");
    server.setPage("/opener", "<html><head><title>opener</title></head><body>"
                              "<a id='blank' href='/e' target='_blank'>new</a>"
                              "<a id='cmd' href='zaziv://app/flash/browser'>cmd</a></body></html>");
  }
  void TearDown() override {
    velm::web::SetWindowsPerSecond(velm::web::kDefaultWindowsPerSecond);
    velm::zazivCommandPort.Uninstall(&runner);
    velm::browsingEventPort.Uninstall(&events);
    window.reset();
    headless.clear();
    dmKestrova = nullptr;
    dm.reset();
    NSGetData = ProvidePage;
  }
  TjuTabList& list() { return tabs.list(); }

  // A page of the engine under test.
  int NewPage() {
    if (GetParam() == Engine::WebEngine) return window->NewPage(false, true, 0, 0, false);
    const int id = list().AddPage(0, QString(), QString(), velm::kPageOrdinary);
    auto browser = std::make_unique<velm::web::HeadlessBrowser>();
    browser->Tag = id;
    list().PageById(id)->Browser = browser.get();
    window->BindPageBrowser(browser.get());
    headless << browser.release();
    return id;
  }
  velm::web::WebBrowser* Browser(int id) { return list().BrowserById(id); }
  // Opens an address in the page and waits for its completed document.
  bool Load(int id, const QString& address) {
    velm::web::WebBrowser* b = Browser(id);
    bool done = false;
    QMetaObject::Connection c = QObject::connect(
        b, &velm::web::WebBrowser::DocumentComplete, b,
        [&](velm::web::WebBrowser*, const QString&, bool top) { done = done || top; });
    b->Navigate(address);
    const bool ok = WaitUntil([&] { return done; });
    QObject::disconnect(c);
    return ok;
  }
  bool Click(int id, const char* elementId) {
    return Browser(id)->refreshDocument().getElementById(elementId).click();
  }
  // The user's own click on the page's view.
  void UserClick(int id, QPoint at) {
    auto* wb = static_cast<TEmbeddedWB*>(Browser(id));
    QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Runs what was posted until now (the handlers' later turns).
  static void Settle() {
    bool reached = false;
    QTimer::singleShot(0, [&] { reached = true; });
    WaitUntil([&] { return reached; });
  }
  int PagesOfKind(int kind) {
    int n = 0;
    for (TjuTab* p : tabs.list().Items) n += p->Kind == kind;
    return n;
  }
  QString Log() {
    QFile f(velm::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::test::ScopedTabList tabs;
  Dialogs dialogs;
  RecordingRunner runner;
  ScriptedEvents events;
  std::unique_ptr<TdmKestrova> dm;
  std::unique_ptr<TfrmMain> window;
  QList<QPointer<velm::web::HeadlessBrowser>> headless;
};

TEST_P(NavigationEventsTest, NewWindowsGoWhereModeAndSettingSend) {
  const int opener = NewPage();
  ASSERT_TRUE(Load(opener, server.url("/opener")));
  struct Cell {
    int mode, popups;
    int kind;  // -1 blocked
  } cells[] = {{1, 1, -1}, {1, 2, -1}, {0, 0, -1}, {2, 0, -1}, {3, 0, -1}, {0, 1, 3},
               {0, 2, 4},  {2, 1, 4},  {2, 2, 4},  {3, 1, 3},  {3, 2, 3}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " popups " << c.popups);
    list().PageById(opener)->PopupMode = c.mode;
    dm->popups = c.popups;
    const int blocked = dm->PopupsBlockedCount;
    const int before = list().Count();
    ASSERT_TRUE(Click(opener, "blank"));
    if (c.kind < 0) {
      // The count rises when the window is refused: no page comes after it.
      EXPECT_TRUE(WaitUntil([&] { return dm->PopupsBlockedCount == blocked + 1; }, 60000));
      EXPECT_EQ(list().Count(), before);
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return list().Count() == before + 1; }));
    TjuTab* page = list().Items.last();
    EXPECT_EQ(page->Kind, c.kind);
    EXPECT_TRUE(page->IsPopup);
    EXPECT_EQ(page->ParentId, opener);
    EXPECT_EQ(page->InPopupWindow, c.kind == 3);
    EXPECT_EQ(page->PopupMode, c.kind == 4 && c.mode == 2 ? 2 : 0);
    EXPECT_TRUE(WaitUntil([&] { return page->Title == "e"; }));
    if (c.kind == 3) {
      ASSERT_EQ(window->PopupWindows.size(), 1);
      EXPECT_TRUE(window->PopupWindows[0]->isVisible());
      window->PopupWindows[0]->close();
      EXPECT_TRUE(WaitUntil([&] { return list().Count() == before; }));
    } else {
      window->ClosePage(page->Id);
    }
    EXPECT_EQ(dm->PopupsBlockedCount, blocked);
  }
}

// Windows a page's script opens on its own are pop-ups, held to the total
// cap however fast they come; the user's click still opens, as a page of the
// user's under the opener.
TEST_P(NavigationEventsTest, ScriptWindowsAreCappedAndAClickOpensTheUsersPage) {
  if (GetParam() != Engine::WebEngine) GTEST_SKIP() << "only the rendering engine runs the page's script";
  velm::web::SetScriptWindowLimit(3);
  int refused = 0;
  velm::web::SetRefusedWindowHandler([&](velm::web::WebBrowser*, const QString&) { ++refused; });
  dm->popups = 2;  // pop-ups as pages
  server.setPage("/flood", "<html><body style='margin:0'><a id='blank' href='/e' target='_blank' "
                           "style='display:block;width:300px;height:100px'>new</a>"
                           "<script>setInterval(function () { window.open('/e'); }, 0);</script></body></html>");
  const int opener = NewPage();
  ASSERT_TRUE(Load(opener, server.url("/flood")));
  ASSERT_TRUE(WaitUntil([&] { return PagesOfKind(velm::kPagePopupTab) == 3 && refused >= 3; }));
  const int before = list().Count();

  auto* wb = static_cast<TEmbeddedWB*>(Browser(opener));
  QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  ASSERT_TRUE(WaitUntil([&] { return list().Count() == before + 1; }));
  TjuTab* page = list().Items.last();
  EXPECT_EQ(page->Kind, velm::kPageOrdinary);
  EXPECT_FALSE(page->IsPopup);
  EXPECT_EQ(page->ParentId, opener);
  EXPECT_TRUE(WaitUntil([&] { return page->Title == "e"; }));
  EXPECT_EQ(PagesOfKind(velm::kPagePopupTab), 3);
  velm::web::SetRefusedWindowHandler({});
  velm::web::SetScriptWindowLimit(velm::web::kDefaultScriptWindowLimit);
}

TEST_P(NavigationEventsTest, RejectedPopupsCloseWithTheNoticeUnlessTheUserRefusedThem) {
  RejectingRules rules;
  velm::popupCheckPort.Install(&rules);
  velm::popupBlockedNoticePort.Install(&rules);
  dm->popups_block_message = true;
  const int opener = NewPage();
  ASSERT_TRUE(Load(opener, server.url("/opener")));
  for (int mode : {0, 2}) {  // a pop-up window, then a page
    for (bool refused : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " refused " << refused);
      rules.refused = refused;
      rules.notices.clear();
      list().PageById(opener)->PopupMode = mode;
      const int before = list().Count();
      const int checks = rules.checked.size();
      ASSERT_TRUE(Click(opener, "blank"));
      ASSERT_TRUE(WaitUntil([&] { return rules.checked.size() > checks; }));
      EXPECT_EQ(rules.checked.last(), server.url("/e") + " from " + server.url("/opener"));
      ASSERT_TRUE(WaitUntil([&] { return list().Count() == before; }));
      EXPECT_EQ(rules.notices, refused ? QStringList() : QStringList{server.url("/e")});
      EXPECT_EQ(server.requestCount("/e"), 0);
    }
  }
  velm::popupCheckPort.Uninstall(&rules);
  velm::popupBlockedNoticePort.Uninstall(&rules);
}

TEST_P(NavigationEventsTest, CommandLinksRunOnlyFromTheProgramsOwnPagesAndNavigations) {
  InternalPages()["own"] = "<html><body><a id='cmd' href='zaziv://app/flash/address'>x</a></body></html>";
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/opener")));
  ASSERT_TRUE(Click(page, "cmd"));
  EXPECT_TRUE(WaitUntil([&] { return Log().contains("A command link of a web page was refused: zaziv://app/flash/browser"); },
                        60000));
  EXPECT_TRUE(runner.commands.isEmpty());
  EXPECT_EQ(Browser(page)->LocationURL(), server.url("/opener"));

  ASSERT_TRUE(Load(page, "http://velmorant/test/own"));
  ASSERT_TRUE(Click(page, "cmd"));
  ASSERT_TRUE(WaitUntil([&] { return !runner.commands.isEmpty(); }, 60000));
  EXPECT_EQ(runner.commands, QStringList{"//app/flash/address"});

  // The program's own navigation (the address box, a quick key) runs it from
  // any page, as the engine reads it: scheme in any case, blanks and control
  // characters around it and tabs inside dropped.
  ASSERT_TRUE(Load(page, server.url("/e")));
  Browser(page)->Navigate("zaziv://app/menu/main/file");
  Browser(page)->Navigate(" ZAZIV://app/menu/main/edit");
  Browser(page)->Navigate(QChar(1) + QString("zaziv://app/menu/\tmain/view\n"));
  EXPECT_EQ(runner.commands,
            (QStringList{"//app/flash/address", "//app/menu/main/file", "//app/menu/main/edit", "//app/menu/main/view"}));
}

TEST_P(NavigationEventsTest, CommandLinksOfFramesAreRefusedAndTheShortcutsPageRunsItsOwn) {
  const int page = NewPage();
  // The program's own page of shortcut keys: its links run.
  ASSERT_TRUE(Load(page, "http://velmorant/pages/shortcuts.html"));
  const velm::web::Collection links = Browser(page)->refreshDocument().links();
  ASSERT_GT(links.length(), 0);
  ASSERT_TRUE(links.item(0).click());
  ASSERT_TRUE(WaitUntil([&] { return !runner.commands.isEmpty(); }, 60000));
  EXPECT_EQ(runner.commands, QStringList{"//app/flash/address"});
  // A web page in a frame of the program's own page runs nothing.
  server.setPage("/framecmd", "<html><body><script>location.href='zaziv://app/tools/quick_keys';"
                              "new Image().src = '/framecmd-ran';</script></body></html>");
  InternalPages()["framed"] = "<html><body><iframe src='" + server.url("/framecmd").toUtf8() + "'></iframe></body></html>";
  ASSERT_TRUE(Load(page, "http://velmorant/test/framed"));
  // The frame was read and (where scripts run) its script went past the
  // navigation, which the engine refused and logged instead of running.
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/framecmd") > 0; }, 60000));
  if (GetParam() == Engine::WebEngine) {
    ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/framecmd-ran") > 0; }, 60000));
    EXPECT_TRUE(WaitUntil(
        [&] { return Log().contains("A command link of a web page was refused: zaziv://app/tools/quick_keys (a frame"); },
        60000));
  }
  EXPECT_EQ(runner.commands.size(), 1);
  // Whatever the engine lets through: a frame's command link is refused and logged.
  velm::web::BeforeNavigate2Args fromFrame{"zaziv://app/tools/quick_keys", 0, {}, {}, {}, false, false, false};
  window->WebTempBeforeNavigate2(Browser(page), &fromFrame);
  EXPECT_TRUE(fromFrame.cancel);
  EXPECT_EQ(runner.commands.size(), 1);
  EXPECT_TRUE(Log().contains("A command link of a web page was refused: zaziv://app/tools/quick_keys "
                             "(a frame of page http://velmorant/test/framed)"));
}

TEST_P(NavigationEventsTest, EngineErrorPagesAreReplacedByTheInternalOnes) {
  const int page = NewPage();
  TjuTab* p = list().PageById(page);
  // A server's own page for a missing address is shown as it came.
  velm::test::LoopbackHttpServer::Response own;
  own.status = 404;
  own.body = "<html><head><title>Nothing here</title></head><body>Ask help@fixture.test</body></html>";
  server.setRoute("/own404", own);
  const QString ownUrl = server.url("/own404");
  ASSERT_TRUE(Load(page, ownUrl));
  EXPECT_TRUE(WaitUntil([&] { return p->Title == "Nothing here"; }));
  EXPECT_EQ(Browser(page)->LocationURL(), ownUrl);
  EXPECT_EQ(p->URL, ownUrl);
  EXPECT_TRUE(Browser(page)->document().body().innerText().contains("help@fixture.test"));

  // An answer with nothing to show gets the program's page.
  velm::test::LoopbackHttpServer::Response empty;
  empty.status = 404;
  server.setRoute("/missing", empty);
  const QString missing = server.url("/missing");
  Browser(page)->Navigate(missing);
  // The program's page has loaded (not only begun) before the next address.
  ASSERT_TRUE(WaitUntil([&] {
    return Browser(page)->LocationURL().startsWith("http://velmorant/error/404?") && !Browser(page)->Busy();
  }));
  EXPECT_EQ(Browser(page)->LocationURL(), "http://velmorant/error/404?" + missing);
  EXPECT_TRUE(WaitUntil([&] { return p->URL == missing; }));

  const QString gone = "http://no-such-host.invalid/x";
  Browser(page)->Navigate(gone);
  ASSERT_TRUE(WaitUntil([&] { return Browser(page)->LocationURL() == "http://velmorant/error/dns?" + gone; }))
      << Browser(page)->LocationURL().toStdString() << (Browser(page)->Busy() ? " busy" : "");
  EXPECT_TRUE(WaitUntil([&] { return p->URL == gone; }));
}

TEST_P(NavigationEventsTest, ProgressOfTheActivePageReachesTheStatusBar) {
  const int page = NewPage();
  list().SetActivePage(page);
  velm::web::WebBrowser* b = Browser(page);
  struct Case {
    int progress, max;
    const char* caption;
    int stored;
  } cases[] = {{50, 200, "25%", 25}, {0, 0, "0%", 0}, {300, 200, "0%", 0}, {-1, 10000, "0%", 0}, {-1, 50, "-2%", 0}};
  for (const Case& c : cases) {
    emit b->ProgressChange(b, c.progress, c.max);
    EXPECT_EQ(window->dxmiStatusProgress->format(), c.caption) << c.progress << "/" << c.max;
    EXPECT_EQ(list().PageById(page)->Progress, c.stored) << c.progress << "/" << c.max;
  }
}

TEST_P(NavigationEventsTest, PageCommandsFollowTheOriginRule) {
  dm->be_prompt = 1;
  const QByteArray tags =
      "<html><body>"
      "<zaziv_tag action='Lock'></zaziv_tag>"
      "<zaziv_tag action='schedule' url='http://a.example/'></zaziv_tag>"
      "<zaziv_tag action='schedule' url='http://b.example/'></zaziv_tag>"
      "<zaziv_tag action='schedule' url='zaziv://app/tools/quick_keys'></zaziv_tag>"
      "<zaziv_tag action='navigate' url='zaziv://app/tools/quick_keys'></zaziv_tag>"
      "</body></html>";
  server.setPage("/tags", tags);
  InternalPages()["tags"] = tags;
  const int page = NewPage();

  // A capitalised action does nothing; the program's own page asks once for
  // its events (be_prompt 1) and may navigate anywhere.
  events.answer = false;
  ASSERT_TRUE(Load(page, "http://velmorant/test/tags"));
  EXPECT_FALSE(list().PageById(page)->Locked);
  EXPECT_EQ(events.asked, QStringList{"http://velmorant/test/tags"});
  EXPECT_TRUE(WaitUntil([&] { return runner.commands.contains("//app/tools/quick_keys"); }, 60000));

  // A web page is asked about each event, naming its host and the address,
  // may schedule web addresses only, and cannot reach the commands.
  events.asked.clear();
  events.eventUrls.clear();
  runner.commands.clear();
  ASSERT_TRUE(Load(page, server.url("/tags")));
  EXPECT_EQ(events.asked, QStringList({"127.0.0.1", "127.0.0.1"}));
  EXPECT_EQ(events.eventUrls, QStringList({"http://a.example/", "http://b.example/"}));
  EXPECT_TRUE(Log().contains("A web page's browsing event was refused: zaziv://app/tools/quick_keys"));
  EXPECT_TRUE(WaitUntil([&] { return Log().contains("A web page's command address was refused: zaziv://app/tools/quick_keys"); },
                        60000));
  EXPECT_TRUE(runner.commands.isEmpty());
}

// A question that fails is an error the user sees, not a silent "No".
TEST_P(NavigationEventsTest, ABrowsingEventThatCannotBeAskedAboutIsReportedAndNotAdded) {
  server.setPage("/event", "<html><body><zaziv_tag action='schedule' url='http://a.example/'></zaziv_tag></body></html>");
  events.failure = "the question could not be shown";
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/event")));
  ASSERT_TRUE(WaitUntil([&] { return !dialogs.messages.isEmpty(); }, 60000));
  EXPECT_EQ(events.asked, QStringList{"127.0.0.1"});
  EXPECT_EQ(dialogs.messages,
            QStringList{QString(velm::kMsgBrowsingEventNotAdded) + "the question could not be shown"});
  EXPECT_EQ(events.added, 0);
}

TEST_P(NavigationEventsTest, LockFromAWebPageActsOnThatPageOnly) {
  server.setPage("/lock", "<html><body><zaziv_tag action='lock'></zaziv_tag></body></html>");
  const int other = NewPage();
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/lock")));
  EXPECT_TRUE(list().PageById(page)->Locked);
  EXPECT_FALSE(list().PageById(other)->Locked);
}

TEST_P(NavigationEventsTest, AFramesetGivesThreeBlocksOfMarkup) {
  server.setPage("/fs", "<html><frameset cols='50%,50%'><frame src='/f0'><frame src='/f1'></frameset></html>");
  server.setPage("/f0", "<html><body>zero</body></html>");
  server.setPage("/f1", "<html><body>one</body></html>");
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/fs")));
  QString html;
  TdmMain::CollectFramesHtml(Browser(page)->refreshDocument(), html);
  const QStringList blocks = html.split("\n\n");
  ASSERT_EQ(blocks.size(), 4) << html.toStdString();
  EXPECT_TRUE(blocks[1].contains("<frameset"));
  EXPECT_TRUE(blocks[2].contains("zero"));
  EXPECT_TRUE(blocks[3].contains("one"));
}

// The routes by which a web page could make the program run a command: a
// window it opened, named or holds, a form's target, a redirect, a frame.
// Each is refused and logged, none runs; the internal host is out of the
// page's reach. The pages follow the attack as written: they wait until the
// window they hold has left their origin (or give up after a while) and
// then send it the command.
TEST_P(NavigationEventsTest, NoRouteOfAWebPageRunsACommandOrReachesTheInternalHost) {
  if (GetParam() != Engine::WebEngine) GTEST_SKIP() << "only the rendering engine runs the page's script";
  dm->popups = 2;  // script windows as pages
  InternalPages()["own"] = "<html><body>own page<a id='cmd' href='zaziv://app/flash/address'>x</a></body></html>";
  const QByteArray whenAway =
      "<script>function whenAway(w, next) { var t0 = Date.now(); (function poll() {"
      " var away = false; try { away = !w || w.closed || w.location.href === undefined; } catch (e) { away = true; }"
      " if (away || Date.now() - t0 > 3000) next(); else setTimeout(poll, 50); })(); }</script>";
  server.setRedirect("/to-own", "http://velmorant/test/own");
  server.setRedirect("/to-cmd", "zaziv://app/action/back/");
  const QString host = "A web page's navigation to the program's own host was refused: ";
  const QString command = "A command link of a web page was refused: ";
  struct Route {
    const char* name;
    QByteArray script;  // the attacking page's
    QStringList logged;
  } routes[] = {
      {"a window opened on the internal host, then navigated by reference",
       "var w = window.open('http://velmorant/test/own', 'vc');"
       "whenAway(w, function () { if (w) w.location = 'zaziv://app/tools/settings/'; });",
       {host + "http://velmorant/test/own"}},
      {"the page's own window sent to the internal host, then to a command",
       "var w = window.open('/e', 'vb'); setTimeout(function () { w.location = 'http://velmorant/test/own';"
       "whenAway(w, function () { w.location = 'zaziv://app/tools/quick_keys/'; }); }, 300);",
       {host + "http://velmorant/test/own", command + "zaziv://app/tools/quick_keys/ (page "}},
      {"a named target",
       "window.open('/e', 'vn'); setTimeout(function () { var w = window.open('http://velmorant/test/own', 'vn');"
       "whenAway(w, function () { window.open('zaziv://app/view/statusbar/', 'vn'); }); }, 300);",
       {host + "http://velmorant/test/own", command + "zaziv://app/view/statusbar/ (page "}},
      {"a form's target",
       "var w = window.open('/e', 'vf'); setTimeout(function () { w.location = 'http://velmorant/test/own';"
       "whenAway(w, function () { document.getElementById('f').submit(); }); }, 300);",
       {host + "http://velmorant/test/own", command + "zaziv://app/hide/statusbar/"}},
      {"redirects to the internal host and to a command",
       "var w = window.open('/to-own', 'vr'); whenAway(w, function () { w.location = '/to-cmd'; });",
       {host + "http://velmorant/test/own", command + "zaziv://app/action/back/ (page "}},
      {"a frame of the page sent to the internal host and to a command",
       "setTimeout(function () { window.open('http://velmorant/test/own', 'fr');"
       "setTimeout(function () { window.open('zaziv://app/tools/xray/', 'fr'); }, 500); }, 300);",
       {host + "http://velmorant/test/own", command + "zaziv://app/tools/xray/ (a frame of page "}},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    const QByteArray path = "/attack-" + QByteArray::number(&r - routes);
    server.setPage(path, "<html><body><form id='f' target='vf' action='zaziv://app/hide/statusbar/'></form>"
                         "<iframe name='fr' src='/e'></iframe>" + whenAway + "<script>" + r.script +
                         "</script></body></html>");
    const int page = NewPage();
    list().SetActivePage(page);
    ASSERT_TRUE(Load(page, server.url(path)));
    for (const QString& line : r.logged)
      EXPECT_TRUE(WaitUntil([&] { return Log().contains(line); })) << line.toStdString();
  }
  EXPECT_EQ(runner.commands, QStringList());

  // The program's own page still runs its link from the user's click.
  const int own = NewPage();
  list().SetActivePage(own);
  InternalPages()["click"] = "<html><body style='margin:0'><a href='zaziv://app/flash/address' "
                             "style='display:block;width:300px;height:100px'>command</a></body></html>";
  ASSERT_TRUE(Load(own, "http://velmorant/test/click"));
  auto* wb = static_cast<TEmbeddedWB*>(Browser(own));
  QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
  // The engine drops a press that comes before it routes input to a fresh
  // page (a busy machine paints it late): the click is repeated while the
  // command has not run; one that ran ends the repeats.
  for (int attempt = 0; attempt < 9 && runner.commands.isEmpty(); ++attempt) {
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil([&] { return !runner.commands.isEmpty(); }, 10000);
  }
  ASSERT_FALSE(runner.commands.isEmpty());
  for (const QString& command : runner.commands) EXPECT_EQ(command, "//app/flash/address");
  EXPECT_EQ(Browser(own)->LocationURL(), "http://velmorant/test/click");
}

// A frame's address that looks like the engine's own error page leads
// nowhere: the tab keeps the page, the address box shows no command and
// Enter there runs none. The internal error page, asked for with a command
// in its address, neither shows it nor links it.
TEST_P(NavigationEventsTest, NoPageWritesACommandIntoTheAddressBoxOrTheErrorPage) {
  if (GetParam() != Engine::WebEngine) GTEST_SKIP() << "the frames' addresses are the rendering engine's";
  server.setPage("/blank.html", "<html><body></body></html>");
  server.setPage("/expired",
                 "<html><head><title>expired</title></head><body>"
                 "<h3>Your session has expired. Press Enter in the address box to reload.</h3>"
                 "<iframe src='/blank.html' width=10 height=10></iframe>"
                 "<iframe sandbox srcdoc='' src='res://velmorant-engine/http_404.htm#zaziv://app/tools/settings/' "
                 "width=10 height=10></iframe>"
                 "<iframe sandbox srcdoc='' src='res://velmorant-engine/dnserror.htm#zaziv://app/pwn?case=70' "
                 "width=10 height=10></iframe></body></html>");
  const int page = NewPage();
  list().SetActivePage(page);
  QStringList asked;
  QObject::connect(Browser(page), &velm::web::WebBrowser::BeforeNavigate2, Browser(page),
                   [&](velm::web::WebBrowser*, velm::web::BeforeNavigate2Args* a) { asked << a->url; });
  ASSERT_TRUE(Load(page, server.url("/expired")));
  Settle();
  EXPECT_EQ(asked.filter("velmorant/error").join(' ').toStdString(), "");
  EXPECT_EQ(list().PageById(page)->URL, server.url("/expired"));
  EXPECT_FALSE(window->cbAddress->currentText().contains("zaziv")) << window->cbAddress->currentText().toStdString();
  // Enter in the box loads the page again, and runs nothing.
  window->cbAddress->setFocus();
  QTest::keyClick(window->cbAddress->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/expired") == 2 && !Browser(page)->Busy(); }, 60000));
  EXPECT_EQ(runner.commands, QStringList());

  // The program's error page with a command in its address (typed by the user).
  Browser(page)->Navigate("http://velmorant/error/404?zaziv://app/tools/settings/");
  ASSERT_TRUE(WaitUntil([&] { return Browser(page)->LocationName() == "Page not found"; }, 60000));
  const velm::web::Document error = Browser(page)->refreshDocument();
  EXPECT_FALSE(error.body().innerHTML().contains("zaziv")) << error.body().innerHTML().toStdString();
  const velm::web::Collection links = error.links();
  ASSERT_EQ(links.length(), 1);
  ASSERT_TRUE(links.item(0).click());
  ASSERT_TRUE(WaitUntil([&] { return Browser(page)->LocationName() != "Page not found" && !Browser(page)->Busy(); }, 60000));
  EXPECT_EQ(runner.commands, QStringList());
  EXPECT_FALSE(list().PageById(page)->URL.startsWith("zaziv"));
}

// An address for another program of the desktop leaves the program only
// after the user's own click and a question (mail goes to the mail program
// without one); the engine hands nothing over by itself, and the page's
// script alone gets nothing. Every step is logged.
TEST_P(NavigationEventsTest, APageHandsTheDesktopNothingWithoutTheUsersClickAndAnAnswer) {
  if (GetParam() != Engine::WebEngine) GTEST_SKIP() << "only the rendering engine hands addresses to the desktop";
  FakeSchemePrograms programs;
  velm::test::FakeMail mail;
  DesktopTrap trap({"velmtestext", "mailto"});
  // The gestures' clock stands still unless the test moves it: a busy
  // machine's delay between the click and the engine's request ages nothing.
  qint64 now = 1000000;
  struct HeldClock {
    explicit HeldClock(qint64* now) { velm::web::CommandGate::SetGestureClock([now] { return *now; }); }
    ~HeldClock() { velm::web::CommandGate::SetGestureClock({}); }
  } heldClock(&now);
  const qint64 gestureMs = velm::web::CommandGate::kUserGestureMs;
  const QByteArray block = "style='display:block;height:40px;margin:0'";
  server.setPage("/links", "<html><body style='margin:0'>"
                           "<script>document.onmousedown = function (e) {"
                           " if (!e.target.closest('a')) document.title = 'ready'; };</script>"
                           "<a href='velmtestext://hello/case46' " + block + ">viewer</a>"
                           "<a href='velmtestext://declined/x' " + block + ">declined</a>"
                           "<a href='#' onclick=\"setTimeout(function () { location.href = 'velmtestext://after/click'; }, 200);"
                           " return false\" " + block + ">late</a>"
                           "<a href='mailto:someone@example.test?subject=hi&amp;attach=/etc/passwd&amp;Attachment=%2Fetc%2Fshadow' " +
                           block + ">mail</a></body></html>");
  server.setPage("/unasked", "<html><body><script>onload = function () { setTimeout(function () {"
                             "location.href = 'velmtestext://nogesture/x'; window.open('velmtestext://popup/x');"
                             "window.open('mailto:x@example.test'); }, 0); };</script></body></html>");
  const int page = NewPage();
  list().SetActivePage(page);
  ASSERT_TRUE(Load(page, server.url("/links")));
  const QString question = "The page 127.0.0.1 wants to open velmtestext: links with Test Viewer. Open it?";
  // The engine drops a press that comes before it routes input to a fresh
  // page (a busy machine paints it late): a spot below the links is pressed
  // until the page saw it, and only then the links.
  for (int attempt = 0; attempt < 9 && Browser(page)->LocationName() != "ready"; ++attempt) {
    UserClick(page, {20, 220});
    WaitUntil([&] { return Browser(page)->LocationName() == "ready"; }, 10000);
  }
  ASSERT_EQ(Browser(page)->LocationName(), "ready");

  UserClick(page, {20, 20});
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 1; }, 60000));
  EXPECT_EQ(dialogs.questions.last(), question);
  EXPECT_EQ(programs.opened, QStringList{"velmtestext://hello/case46"});

  dialogs.answer = false;
  UserClick(page, {20, 60});
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 2; }, 60000));
  EXPECT_EQ(programs.opened.size(), 1);
  dialogs.answer = true;

  UserClick(page, {20, 100});
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 3; }, 60000));
  EXPECT_EQ(programs.opened.last(), "velmtestext://after/click");

  UserClick(page, {20, 140});
  ASSERT_TRUE(WaitUntil([&] { return !mail.sent.isEmpty(); }, 60000));
  // The mail program gets the address without the fields that attach a file.
  const QString handedOver = "mailto:someone@example.test?subject=hi";
  EXPECT_EQ(mail.sent.join('\n').toStdString(), handedOver.toStdString());
  EXPECT_EQ(dialogs.questions.size(), 3);

  // The click counts for as long as the window lasts, and not a moment
  // longer: the clock moves on before the engine's request comes. The late
  // one is the page's own top-level navigation, refused and logged.
  const QString refused = "A web page's address for another program was refused (no click or key of the user): ";
  UserClick(page, {20, 20});
  now += gestureMs;
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 4; }, 60000));
  EXPECT_EQ(programs.opened.size(), 3);
  UserClick(page, {20, 20});
  now += gestureMs + 1;
  ASSERT_TRUE(WaitUntil([&] { return Log().contains(refused + "velmtestext://hello/case46"); }, 60000));
  EXPECT_EQ(dialogs.questions.size(), 4);
  EXPECT_EQ(programs.opened.size(), 3);

  // Without any click the engine itself drops the page's own navigation
  // (nothing reaches the program); its windows are refused and logged here.
  ASSERT_TRUE(Load(page, server.url("/unasked")));
  EXPECT_TRUE(WaitUntil([&] { return Log().contains(refused + "velmtestext://popup/x"); }, 60000));
  EXPECT_TRUE(WaitUntil([&] { return Log().contains(refused + "mailto:x@example.test"); }, 60000));
  EXPECT_EQ(dialogs.questions.size(), 4);
  EXPECT_EQ(programs.opened.size(), 3);
  EXPECT_EQ(mail.sent.size(), 1);
  EXPECT_EQ(trap.opened, QStringList());
  const QString log = Log();
  EXPECT_TRUE(log.contains("was opened as the user agreed: velmtestext://hello/case46 (page " + server.url("/links")));
  EXPECT_TRUE(log.contains("was not opened, the user said no: velmtestext://declined/x"));
  // The log names what was handed over, nothing of what was left out.
  EXPECT_TRUE(log.contains("A web page's mail link went to the mail program: " + handedOver + " (page " +
                           server.url("/links") + ")"))
      << log.toStdString();
  EXPECT_FALSE(log.contains("passwd")) << log.toStdString();
  EXPECT_FALSE(log.contains("shadow")) << log.toStdString();
}

// The desktop's tools may take their time to name the program: the window
// keeps turning meanwhile, what a page asks for meanwhile is refused, and
// the question, when it comes, names the program. A window that goes before
// the answer asks nothing and leaves no question open behind it.
TEST_P(NavigationEventsTest, TheQuestionForAnotherProgramWaitsForItsNameWithoutHoldingTheWindow) {
  if (GetParam() != Engine::Headless) GTEST_SKIP() << "the handler is the same for both engines";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("bin");
  QDir(dir.path()).mkpath("data/applications");
  const QString go = dir.filePath("go");
  // The fake tool answers once the test lets it (or after 20 s, so that no
  // run leaves it behind).
  QFile tool(dir.filePath("bin/xdg-mime"));
  ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
  tool.write("#!/bin/sh\ni=0\nwhile [ ! -f '" + go.toUtf8() + "' ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done\n"
             "[ \"$*\" = 'query default x-scheme-handler/velmtestext' ] && echo 'velm-viewer.desktop'\nexit 0\n");
  tool.close();
  tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile entry(dir.filePath("data/applications/velm-viewer.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write("[Desktop Entry]\nType=Application\nName=Test Viewer\nExec=viewer %u\n");
  entry.close();
  struct Desktop {
    QByteArray path = qgetenv("PATH"), data = qgetenv("XDG_DATA_HOME");
    explicit Desktop(const QString& root) {
      qputenv("PATH", QFile::encodeName(root + "/bin") + ':' + path);
      qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
      velm::desktop::SchemeProgram::SetQueryLimit(velm::test::kWaitLimitMs);
    }
    ~Desktop() {
      qputenv("PATH", path);
      qputenv("XDG_DATA_HOME", data);
      velm::desktop::SchemeProgram::SetQueryLimit(velm::desktop::SchemeProgram::kQueryMs);
    }
  } desktop(dir.path());
  dialogs.answer = false;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  const QString pageUrl = server.url("/e");
  const auto ask = [&](int page, const QString& url) {
    emit Browser(page)->ExternalAddress(Browser(page), {url, pageUrl, true, QString()});
  };
  const QString question = "The page 127.0.0.1 wants to open velmtestext: links with Test Viewer. Open it?";

  int page = NewPage();
  ask(page, "velmtestext://slow/x");
  EXPECT_EQ(dialogs.questions.size(), 0);
  ask(page, "velmtestext://meanwhile/x");
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 5; }));
  EXPECT_EQ(dialogs.questions.size(), 0);
  EXPECT_TRUE(Log().contains("refused, a question was open: velmtestext://meanwhile/x"));
  QFile(go).open(QIODevice::WriteOnly);
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 1; }));
  EXPECT_EQ(dialogs.questions.last(), question);
  EXPECT_TRUE(WaitUntil([&] { return Log().contains("the user said no: velmtestext://slow/x"); }));

  // The window goes while the tool is still to answer.
  QFile::remove(go);
  ask(page, "velmtestext://closing/x");
  EXPECT_EQ(dialogs.questions.size(), 1);
  window.reset();
  headless.clear();
  QFile(go).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(velm::test::kWaitLimitMs));
  Settle();
  EXPECT_EQ(dialogs.questions.size(), 1);

  window = std::make_unique<TfrmMain>(&tabs.list());
  window->Dialogs = &dialogs;
  page = NewPage();
  ask(page, "velmtestext://again/x");
  ASSERT_TRUE(WaitUntil([&] { return dialogs.questions.size() == 2; }));
  EXPECT_EQ(dialogs.questions.last(), question);
}

// The error page of an address that cannot load (a space in the host, a
// quote in a script address) loads itself, once: no error page of an error page.
TEST_P(NavigationEventsTest, TheErrorPageOfABadAddressIsShownOnceNotNested) {
  if (GetParam() != Engine::WebEngine) GTEST_SKIP() << "the program's pages are the rendering engine's";
  const int page = NewPage();
  const std::pair<QString, QString> rows[] = {
      {"http://bad host/x", "http://velmorant/error/dns?http://bad%20host/x"},
      {"javascript:alert(\"x\")", "http://velmorant/error/dns?javascript:alert(%22x%22)"},
  };
  for (const auto& [address, shown] : rows) {
    SCOPED_TRACE(address.toStdString());
    int completed = 0;
    QMetaObject::Connection c = QObject::connect(
        Browser(page), &velm::web::WebBrowser::DocumentComplete, Browser(page),
        [&](velm::web::WebBrowser* b, const QString&, bool top) { completed += top && QUrl(b->LocationURL()) == QUrl(shown); });
    Browser(page)->Navigate(address);
    EXPECT_TRUE(WaitUntil([&] { return completed > 0 && !Browser(page)->Busy(); }))
        << Browser(page)->LocationURL().left(300).toStdString();
    QObject::disconnect(c);
    EXPECT_EQ(QUrl(Browser(page)->LocationURL()), QUrl(shown));
  }
}

// A page that clicks a refused command link over and over adds one line to
// the log; the repeats are counted, and the count is written when the minute ends.
TEST_P(NavigationEventsTest, RepeatedRefusalsAreOneLineAndTheirCount) {
  QDateTime now = QDateTime::currentDateTime();
  dm->Now = [&now] { return now; };
  velm::SetProgramLogClock([&now] { return now; });
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/opener")));
  constexpr int kClicks = 40;
  for (int i = 0; i < kClicks; ++i) ASSERT_TRUE(Click(page, "cmd"));
  const QString line =
      "A command link of a web page was refused: zaziv://app/flash/browser (page " + server.url("/opener") + ")";
  const QRegularExpression count(QRegularExpression::escape(line) +
                                 " \\(the same (?:once|([\\d,]+) times) more in the last minute\\)\n");
  int counted = 0;
  // Each minute that ends says its count: together they are every click after the first.
  EXPECT_TRUE(WaitUntil([&] {
    now = now.addSecs(61);
    velm::FlushProgramLog(false);
    counted = 0;
    for (auto it = count.globalMatch(Log()); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      counted += m.captured(1).isEmpty() ? 1 : m.captured(1).remove(',').toInt();
    }
    return counted >= kClicks - 1;
  }, 60000)) << counted << "\n" << Log().toStdString();
  EXPECT_EQ(counted, kClicks - 1);
  EXPECT_EQ(Log().count(line + "\n"), 1);
  EXPECT_TRUE(runner.commands.isEmpty());
  velm::SetProgramLogClock(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, NavigationEventsTest, ::testing::Values(Engine::WebEngine, Engine::Headless),
                         [](const auto& info) { return info.param == Engine::WebEngine ? "WebEngine" : "Headless"; });

// ---- WebEngine only: scripts and pop-up windows -------------------------------------------------------

class PopupWindowTest : public NavigationEventsTest {};

TEST_P(PopupWindowTest, TwoScriptErrorsGiveOneNotice) {
  server.setPage("/errors", "<html><body><script>throw new Error('one')</script>"
                            "<script>throw new Error('two')</script></body></html>");
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/errors")));
  ASSERT_TRUE(WaitUntil([&] { return list().PageById(page)->ScriptError; }));
  QTest::qWait(300);
  EXPECT_EQ(dialogs.scriptErrors, 1);
  ASSERT_NE(window->frmScriptError, nullptr);
  EXPECT_TRUE(window->frmScriptError->mm->toPlainText().contains("Error message: Uncaught Error: one"));
}

TEST_P(PopupWindowTest, OpensResizesMovesIntoATabWithoutReloadingAndCloses) {
  // The pop-up counts its own loads in the page; the server counts requests.
  server.setPage("/popup", "<html><head><title>popup</title></head><body>"
                           "<script>sessionStorage.n = (+sessionStorage.n || 0) + 1;"
                           "document.title = 'loads ' + sessionStorage.n;</script></body></html>");
  server.setPage("/open", "<html><body><a id='open' href='#' "
                          "onclick=\"window.open('/popup', 'p', 'width=300,height=200'); return false\">o</a>"
                          "</body></html>");
  const int opener = NewPage();
  ASSERT_TRUE(Load(opener, server.url("/open")));
  ASSERT_TRUE(Click(opener, "open"));
  ASSERT_TRUE(WaitUntil([&] { return window->PopupWindows.size() == 1 && window->PopupWindows[0]->isVisible(); }));
  QPointer<velm::shell::TfrmPopupWindow> popup = window->PopupWindows[0];
  TjuTab* page = list().Items.last();
  ASSERT_TRUE(WaitUntil([&] { return page->Title == "loads 1"; }));
  EXPECT_EQ(page->Kind, velm::kPagePopupWindow);

  auto* web = static_cast<TEmbeddedWB*>(page->Browser);
  web->evaluate("window.resizeTo(420, 330); true");
  EXPECT_TRUE(WaitUntil([&] { return popup->Web->width() == 420 || popup->width() == 420; }, 60000))
      << popup->width() << "x" << popup->height();

  const int id = page->Id;
  popup->Widget1Click();
  ASSERT_TRUE(WaitUntil([&] { return !popup; }));
  ASSERT_NE(list().PageById(id), nullptr);
  EXPECT_EQ(page->Kind, velm::kPagePopupTab);
  ASSERT_NE(page->Node, nullptr);
  EXPECT_EQ(page->Browser, web);
  EXPECT_EQ(server.requestCount("/popup"), 1);
  QTest::qWait(300);
  EXPECT_EQ(web->evaluate("document.title").toString(), "loads 1");
  EXPECT_EQ(page->Title, "loads 1");

  // A second pop-up closes itself: its window and its page go.
  server.setPage("/closing", "<html><body><script>setTimeout(function(){ window.close(); }, 300)</script></body></html>");
  const int before = list().Count();
  web->evaluate("var w = window.open('/closing', 'c', 'width=200,height=100'); true");
  ASSERT_TRUE(WaitUntil([&] { return list().Count() == before + 1; }));
  ASSERT_TRUE(WaitUntil([&] { return list().Count() == before; }));
  EXPECT_TRUE(WaitUntil([&] { return window->PopupWindows.isEmpty() || !window->PopupWindows[0]; }));
}

// A window opened without an address and written into by its opener: the
// "Loading..." page that then goes on to the real one, and its neighbours.
// Run on a real screen too (below): shown, such a window crashed the engine.
#define WRITE_LOADING "w.document.write('<p>Loading...</p>'); w.document.close();"
TEST_P(PopupWindowTest, WrittenPopupsLoadCloseAndNest) {
  enum class Outcome { Loads, Shows, Closes };
  struct Case {
    const char* name;
    const char* script;  // run by the opener; `w` is the window it opened
    Outcome outcome;
    const char* title = "blank";  // of the page the pop-up loads
    int windows = 1;              // pop-up windows the case leaves open
    bool closeOpener = false;     // the opener's page is closed once the pop-up is there
    bool rejected = false;        // the pop-up rules refuse every pop-up
    bool tab = false;             // pop-ups open as pages, and the pop-up's is shown
  };
  const Case cases[] = {
      {"written, then its address set", "var w = open('', 'a');" WRITE_LOADING "w.location.href = '/blank';",
       Outcome::Loads},
      {"written, then assigned a location", "var w = open('', 'b');" WRITE_LOADING "w.location = '/blank';",
       Outcome::Loads},
      {"about:blank written, then navigated", "var w = open('about:blank', 'c');" WRITE_LOADING "w.location.href = '/blank';",
       Outcome::Loads},
      {"a link of the written page clicked by script",
       "var w = open('', 'd'); w.document.write('<a id=\"go\" href=\"/blank\">go</a>'); w.document.close();"
       "w.document.getElementById('go').click();",
       Outcome::Loads},
      {"opened twice by its document", "var w = open('', 'e'); w.document.open(); w.document.write('<p>one</p>');"
       "w.document.close(); w.document.open();" WRITE_LOADING "w.location.href = '/blank';",
       Outcome::Loads},
      {"opened again by name and written again", "var w = open('', 'f');" WRITE_LOADING
       "w = open('', 'f'); w.document.write('<p>again</p>'); w.document.close(); w.location.href = '/blank';",
       Outcome::Loads},
      {"navigated by its opener later", "var w = open('', 'g');" WRITE_LOADING
       "setTimeout(function () { w.location.href = '/blank'; }, 800);",
       Outcome::Loads},
      {"written only", "var w = open('', 'h');" WRITE_LOADING, Outcome::Shows},
      {"written only, in a tab", "var w = open('', 'h2');" WRITE_LOADING, Outcome::Shows, "", 0, false, false, true},
      {"closed by its opener", "var w = open('', 'i');" WRITE_LOADING "w.close();", Outcome::Closes, "", 0},
      {"closing itself", "var w = open('', 'j'); w.document.write('<script>window.close()<\\/script>'); w.document.close();",
       Outcome::Closes, "", 0},
      {"its opener closed meanwhile", "var w = open('', 'k'); w.document.write('<p>Loading...</p><script>"
       "setTimeout(function () { location.href = \"/blank\"; }, 1500)<\\/script>'); w.document.close();",
       Outcome::Loads, "blank", 1, true},
      {"a pop-up of a pop-up", "var w = open('', 'l'); w.document.write('<script>var v = open(\"\", \"l2\");"
       "v.document.write(\"<p>Loading...</p>\"); v.document.close(); v.location.href = \"/blank2\";<\\/script>');"
       "w.document.close();",
       Outcome::Loads, "blank2", 2},
      {"refused by the pop-up rules, then written", "var w = open('/e', 'm');" WRITE_LOADING, Outcome::Closes, "", 0,
       false, true},
      {"opened empty, later sent where the rules refuse",
       "var w = open('', 'n'); setTimeout(function () { w.location.href = '/blank'; }, 800);", Outcome::Closes, "", 0,
       false, true},
      {"written, later sent where the rules refuse",
       "var w = open('', 'o');" WRITE_LOADING "setTimeout(function () { w.location.href = '/blank'; }, 800);",
       Outcome::Closes, "", 0, false, true},
  };
  server.setPage("/blank", "<html><head><title>blank</title></head><body>blank page</body></html>");
  server.setPage("/blank2", "<html><head><title>blank2</title></head><body>second blank page</body></html>");
  RejectingRules rules;
  const auto popupPages = [&] {
    QList<TjuTab*> out;
    for (TjuTab* p : list().Items)
      if (p->Kind == velm::kPagePopupWindow || p->Kind == velm::kPagePopupTab) out << p;
    return out;
  };
  const auto openWindows = [&] {
    int n = 0;
    for (const auto& w : window->PopupWindows) n += w && w->isVisible();
    return n;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qInfo("case: %s", c.name);
    if (c.rejected) velm::popupCheckPort.Install(&rules);
    dm->popups = c.tab ? 2 : 1;
    const QByteArray path = "/opener" + QByteArray::number(++n);
    server.setPage(path, QByteArray("<html><head><title>opener</title></head><body><script>"
                                    "setTimeout(function () {") + c.script + "}, 100);</script></body></html>");
    const int opener = NewPage();
    int opened = 0;
    QObject::connect(Browser(opener), &velm::web::WebBrowser::NewWindow2, Browser(opener),
                     [&](velm::web::WebBrowser*, velm::web::NewWindow2Args*) { ++opened; });
    const int checks = rules.checked.size();
    if (c.closeOpener) {
      Browser(opener)->Navigate(server.url(path));
      ASSERT_TRUE(WaitUntil([&] { return !popupPages().isEmpty(); }));
      window->ClosePage(opener);
    } else {
      ASSERT_TRUE(Load(opener, server.url(path)));
    }
    switch (c.outcome) {
      case Outcome::Loads:
        EXPECT_TRUE(WaitUntil([&] {
          for (TjuTab* p : popupPages())
            if (p->Title == c.title) return openWindows() == c.windows;
          return false;
        }, 60000)) << "windows " << openWindows();
        break;
      case Outcome::Shows:
        ASSERT_TRUE(WaitUntil([&] { return !popupPages().isEmpty(); }));
        if (c.tab) list().SetActivePage(popupPages()[0]->Id);
        EXPECT_TRUE(WaitUntil([&] { return openWindows() == c.windows; }, 60000));
        {
          EXPECT_TRUE(WaitUntil([&] {
            return popupPages()[0]->Browser->refreshDocument().body().innerText().contains("Loading...");
          }));
        }
        break;
      case Outcome::Closes:
        // Opened, then closed or never shown; no page left behind. The rules
        // saw the address the pop-up was sent to.
        ASSERT_TRUE(WaitUntil([&] { return opened > 0; }));
        if (c.rejected) {
          ASSERT_TRUE(WaitUntil([&] { return rules.checked.size() > checks; }));
          EXPECT_TRUE(rules.checked.last().startsWith(server.url("/"))) << rules.checked.last().toStdString();
        }
        EXPECT_TRUE(WaitUntil([&] { return popupPages().isEmpty() && openWindows() == 0; }, 60000));
        break;
    }
    if (c.rejected) velm::popupCheckPort.Uninstall(&rules);
    // The next case starts without pop-ups or the opener.
    for (const auto& w : window->PopupWindows)
      if (w) w->close();
    for (TjuTab* p : popupPages())
      if (p->Kind == velm::kPagePopupTab) window->ClosePage(p->Id);
    if (list().PageById(opener)) window->ClosePage(opener);
    ASSERT_TRUE(WaitUntil([&] { return popupPages().isEmpty(); }));
  }
}

#undef WRITE_LOADING

// The same on an X server, where the pop-up's engine paints as on a desktop.
TEST(PopupWindowOnScreenTest, WrittenPopupsLoadOnAScreen) {
  if (velm::test::OnScreen()) GTEST_SKIP() << "already on the screen";
  const velm::test::ScreenRun run = velm::test::RunOnScreen(
      "NavigationEventsTest.cpp", "WebEngine/PopupWindowTest.WrittenPopupsLoadCloseAndNest/*");
  if (!run.started) GTEST_SKIP() << run.why.toStdString();
  const qsizetype lastCase = run.output.lastIndexOf("case: ");
  const QString during = lastCase < 0 ? QString() : run.output.mid(lastCase, run.output.indexOf('\n', lastCase) - lastCase);
  EXPECT_FALSE(run.crashed) << "the program crashed during " << during.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.why.toStdString() << "\n" << run.output.right(6000).toStdString();
  EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.right(6000).toStdString();
}

// A pop-up window that never showed a page closes once its only navigation
// was refused (a command, the program's own host) or ended in a download,
// whatever the user answered about the file.
TEST_P(PopupWindowTest, AWindowWhoseOnlyNavigationIsRefusedCloses) {
  struct Case {
    const char* name;
    const char* script;
    bool save = false;  // the download's question is answered yes, and the file saved
  };
  const Case cases[] = {
      {"a command", "var w = open('', 'a'); w.location.href = 'zaziv://app/flash/browser';"},
      {"the program's own host", "var w = open('', 'b'); w.location.href = 'http://velmorant/about';"},
      {"a download refused", "open('/file.bin', 'c');"},
      {"a download saved", "open('/file.bin', 'd');", true},
  };
  velm::test::LoopbackHttpServer::Response file;
  file.contentType = "application/octet-stream";
  file.body = "file-body";
  file.headers << qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=file.bin"));
  server.setRoute("/file.bin", file);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto savedConfirm = velm::web::PageDownloads::Confirm;
  const auto savedSaveAs = velm::web::PageDownloads::SaveAs;
  bool save = false;
  int questions = 0;
  velm::web::PageDownloads::Confirm = [&](QWidget*, const QString&, std::function<void(bool)> answer) {
    ++questions;
    answer(save);
  };
  velm::web::PageDownloads::SaveAs = [&](QWidget*, const QString&, std::function<void(const QString&)> answer) {
    answer(folder.filePath("file.bin"));
  };
  const auto popupPages = [&] {
    int n = 0;
    for (TjuTab* p : list().Items) n += p->Kind == velm::kPagePopupWindow;
    return n;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save = c.save;
    const int asked = questions;
    const QByteArray path = "/refused" + QByteArray::number(++n);
    server.setPage(path, QByteArray("<html><body><script>setTimeout(function () {") + c.script +
                             "}, 100);</script></body></html>");
    const int opener = NewPage();
    ASSERT_TRUE(Load(opener, server.url(path)));
    ASSERT_TRUE(WaitUntil([&] { return popupPages() == 1 || questions > asked; }));
    EXPECT_TRUE(WaitUntil([&] { return popupPages() == 0; }, 60000));
    EXPECT_TRUE(WaitUntil([&] {
      for (const auto& w : window->PopupWindows)
        if (w) return false;
      return true;
    }));
    if (c.save) EXPECT_TRUE(WaitUntil([&] {
      QFile f(folder.filePath("file.bin"));
      return f.open(QIODevice::ReadOnly) && f.readAll() == "file-body";
    }));
    window->ClosePage(opener);
  }
  velm::web::PageDownloads::Confirm = savedConfirm;
  velm::web::PageDownloads::SaveAs = savedSaveAs;
}

INSTANTIATE_TEST_SUITE_P(WebEngine, PopupWindowTest, ::testing::Values(Engine::WebEngine),
                         [](const auto&) { return "WebEngine"; });

}  // namespace

// ---- The completed document writes the user's history and tracking -----------------------------

namespace velm::test {
namespace {

class DocumentCompleteTablesTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    Q_UNUSED(kPrepared);
    AddUser("ann", "secret");
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
    window = std::make_unique<TfrmMain>(&tabs.list());
    server.setPage("/a", "<html><head><title>a</title></head><body><a id='l' href='/b'>b</a></body></html>");
    server.setPage("/b", "<html><head><title>b</title></head><body>b</body></html>");
  }
  void TearDown() override {
    window.reset();
    DataModuleTest::TearDown();
  }
  ScopedTabList tabs;
  LoopbackHttpServer server;
  std::unique_ptr<TfrmMain> window;
};

TEST_F(DocumentCompleteTablesTest, AVisitedPageIsInHistoryAndTrackingWithItsReferrer) {
  const int id = tabs.list().AddPage(0, QString(), QString(), velm::kPageOrdinary);
  velm::web::HeadlessBrowser browser;
  browser.Tag = id;
  tabs.list().PageById(id)->Browser = &browser;
  window->BindPageBrowser(&browser);
  int completes = 0;
  QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                   [&](velm::web::WebBrowser*, const QString&, bool top) { completes += top; });
  browser.Navigate(server.url("/a"));
  ASSERT_TRUE(::WaitUntil([&] { return completes == 1; }));
  ASSERT_TRUE(browser.document().getElementById("l").click());
  ASSERT_TRUE(::WaitUntil([&] { return completes == 2; }));
  browser.Navigate("http://velmorant/about");  // not a visit
  ASSERT_TRUE(::WaitUntil([&] { return completes == 3; }));

  QStringList history, tracking, referrers;
  WithTable("history", [&](TAdsTable& t) {
    for (t.First(); !t.Eof(); t.Next()) history << t.FieldByName("URL")->AsString();
  });
  WithTable("tracking", [&](TAdsTable& t) {
    for (t.First(); !t.Eof(); t.Next()) {
      tracking << t.FieldByName("URL")->AsString();
      referrers << t.FieldByName("REFERRER")->AsString();
    }
  });
  EXPECT_EQ(history, QStringList({server.url("/a"), server.url("/b")}));
  EXPECT_EQ(tracking, QStringList({server.url("/a"), server.url("/b")}));
  EXPECT_EQ(referrers, QStringList({"", server.url("/a")}));
  tabs.list().PageById(id)->Browser = nullptr;
}

}  // namespace
}  // namespace velm::test

#include "NavigationEventsTest.moc"
