// Each user browses with a web profile of his own: the program's modules as
// it starts them, users logging in and out through the data module's log-in,
// and pages in the real engine against a loopback site that sets a cookie.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "pagetools/KestdmLaunch.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/Mainfrm.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

// Opens the page's database and hands it to `done`.
const QByteArray kOpenStore =
    "<script>function store(done) { var r = indexedDB.open('velm', 1);"
    " r.onupgradeneeded = function () { r.result.createObjectStore('s'); };"
    " r.onsuccess = function () { done(r.result); }; }</script>";

// The main window's messages, recorded rather than shown.
class WindowMessages : public MainWindowDialogs {
 public:
  QStringList shown;
  std::function<void()> onScriptError;
  void ShowMessage(QWidget*, const QString& text) override { shown << text; }
  void ShowScriptError(shell::TfrmScriptError*) override {
    if (onScriptError) std::exchange(onScriptError, nullptr)();
  }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    shown << text;
    return false;
  }
};

class UserProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "/set?<name>" gives the cookie who=<name>; every page shows the cookies it was sent.
    // "/store?<name>" also leaves <name> in local storage and a database,
    // then asks for "/stored"; "/look?<tag>" asks for "/report?<tag>&..."
    // with what its document finds of them, and holds a link that opens a window.
    server.setHandler([](const LoopbackHttpServer::Request& request) {
      LoopbackHttpServer::Response r;
      r.body = "<html><body>" + QString::fromUtf8(request.headers.value("cookie")).toHtmlEscaped().toUtf8() + "</body></html>";
      if (request.path.startsWith("/set?") || request.path.startsWith("/store?"))
        r.headers = {{"Set-Cookie", "who=" + request.path.mid(request.path.indexOf('?') + 1) + "; Max-Age=86400; Path=/"}};
      if (request.path.startsWith("/store?"))
        r.body = "<html><head><title>stored</title></head><body>" + kOpenStore + "<script>var who = '" +
                 request.path.mid(7) + "'; localStorage.setItem('who', who);"
                 "store(function (db) { var t = db.transaction('s', 'readwrite'); t.objectStore('s').put(who, 'who');"
                 " t.oncomplete = function () { fetch('/stored'); }; });</script></body></html>";
      if (request.path.startsWith("/post?"))
        r.body = "<html><body><form method='post' action='/posted?" + request.path.mid(6) +
                 "'><input name='q' value='sent'></form><script>document.forms[0].submit();</script></body></html>";
      if (request.path.startsWith("/look?"))
        r.body = "<html><body style='margin:0'><a href='/opened' target='_blank' "
                 "style='display:block;width:400px;height:200px'>open</a>" + kOpenStore +
                 "<script>var ls = localStorage.getItem('who') || '';"
                 "store(function (db) { var g = db.transaction('s').objectStore('s').get('who');"
                 " g.onsuccess = function () { fetch('/report?" + request.path.mid(6) +
                 "&ls=' + ls + '&idb=' + (g.result || '') + '&cookie=' + document.cookie); }; });</script></body></html>";
      return r;
    });
    PreparedUser first;
    first.name = "ann";
    ann = PrepareLoggedInHome(home.dataFolder(), first);  // her saved session is taken up at the start
    ASSERT_GT(ann, 0);
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    bob = EditTable(conn, "users", true, [](TAdsTable& t) {
      t.FieldByName("USERNAME")->SetAsString("bob");
      t.FieldByName("PASSWORD")->SetAsString(Md5Of("bob"));
    });
    ASSERT_GT(bob, ann);

    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    StartEngineAndTables();
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    ASSERT_NE(dmKestrova, nullptr);
    dmKestrova->Dialogs = &dialogs;
    dmKestrova->LoginDialogFactory = [this] { return std::make_unique<ScriptedLoginDialog>(&login); };
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
    EXPECT_TRUE(WaitUntil([] { return !web::startload::Active(); }));
  }

  // A new page opened on `path`, once loaded: the cookie header it was sent.
  QByteArray Open(const QString& path) {
    const QString url = server.url(path);
    const int id = ::NavigatePage(url, -1, 0, kPageOrdinary, -1, true, 0);
    TjuTab* page = TabList ? TabList->PageById(id) : nullptr;
    if (!page || !page->Browser) {
      ADD_FAILURE() << "no page for " << path.toStdString();
      return {};
    }
    auto* browser = static_cast<web::WebBrowser*>(page->Browser);
    EXPECT_TRUE(WaitUntil([&] {
      return browser->LocationURL() == url && browser->ReadyState() == web::READYSTATE_COMPLETE;
    })) << path.toStdString();
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.path == path.toUtf8()) return r.headers.value("cookie");
    ADD_FAILURE() << path.toStdString() << " never asked for";
    return {};
  }
  // The address typed into the address box, with Enter: it loads in the active page.
  void Type(const QString& url) {
    window->cbAddress->setEditText(url);
    window->cbAddress->setFocus();
    QTest::keyClick(window->cbAddress->lineEdit(), Qt::Key_Return);
  }
  // The cookie header of the request for `path`.
  QByteArray CookieOf(const QByteArray& path) const {
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.path == path) return r.headers.value("cookie");
    return "(never asked)";
  }
  // What "/look?<tag>" found: local storage, database and the document's cookies.
  QUrlQuery Report(const QByteArray& tag) const {
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.path.startsWith("/report?" + tag + "&")) return QUrlQuery(QString::fromUtf8(r.path.mid(8)));
    return {};
  }
  void LogOut() {
    dmKestrova->aLogoutExecute(nullptr);
    ASSERT_FALSE(dmKestrova->LoggedIn);
  }
  // The administrator refuses ann this hour; the access timer's next tick sends her away.
  void EndAnnsHours() {
    const QDateTime monday(QDate(2024, 1, 8), QTime(9, 5));
    dmKestrova->Now = [monday] { return monday; };
    QString mask(168, QLatin1Char('A'));
    mask[24 * 1 + 9] = QLatin1Char('P');
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    EditTable(conn, "user_policy", true, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(ann);
      t.FieldByName("DAY")->SetAsString(mask);
    });
    dmKestrova->timerOkTimer(dmKestrova->timerOk);
    ASSERT_FALSE(dmKestrova->LoggedIn);
  }
  void LogIn(const QString& name) {
    login.attempts = {{name, name}};
    dmKestrova->aLoginExecute(nullptr);
    ASSERT_TRUE(dmKestrova->LoggedIn);
    ASSERT_EQ(dmKestrova->UserName, name);
  }

  TempHome home;
  LoopbackHttpServer server;
  RecordingDialogs dialogs;
  WindowMessages windowMessages;
  ScriptedLogin login;
  TfrmMain* window = nullptr;
  int ann = 0, bob = 0;
};

TEST_F(UserProfilesTest, ACookieSetForOneUserIsSentOnlyForHer) {
  ASSERT_TRUE(dmKestrova->LoggedIn);
  ASSERT_EQ(dmKestrova->UserId, ann);
  Open("/set?ann");
  EXPECT_EQ(Open("/show?ann-1"), "who=ann");

  LogOut();
  EXPECT_EQ(Open("/show?nobody"), "") << "a page while nobody is logged in";

  LogIn("bob");
  EXPECT_EQ(Open("/show?bob-1"), "");
  Open("/set?bob");
  EXPECT_EQ(Open("/show?bob-2"), "who=bob");

  LogOut();
  LogIn("ann");
  EXPECT_EQ(Open("/show?ann-2"), "who=ann");

  // Each profile in its user's own folder; the shared one of old is not used.
  const QDir web(home.dataFolder() + "/web");
  EXPECT_TRUE(web.exists(QStringLiteral("users/%1/storage").arg(ann)));
  EXPECT_TRUE(web.exists(QStringLiteral("users/%1/storage").arg(bob)));
  EXPECT_FALSE(web.exists("storage"));
}

// A page locked when its user's hours end keeps the window open. Whoever
// comes next, nobody or another user, finds it at its address, locked, with
// its title, and browses in it on his own profile: the first user's cookies
// and storage reach none of its documents, and a window it opens appears.
TEST_F(UserProfilesTest, APageLockedWhenTheHoursEndKeepsNothingOfItsUserForTheNext) {
  window->Dialogs = &windowMessages;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  const QString stored = server.url("/store?ann");
  const int id = ::NavigatePage(stored, -1, 0, kPageOrdinary, -1, true, 0);
  TjuTab* page = TabList->PageById(id);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/stored") == 1 && page->Title == "stored"; }));
  window->aWebLock->trigger();
  ASSERT_TRUE(TabList->GetLocked(id));

  EndAnnsHours();
  EXPECT_TRUE(window->isVisible()) << "the locked page keeps the window open";
  EXPECT_EQ(windowMessages.shown.size(), 1) << windowMessages.shown.join('\n').toStdString();
  EXPECT_TRUE(TabList->GetLocked(id));
  EXPECT_EQ(page->Title, "stored");
  EXPECT_EQ(page->URL, stored);
  EXPECT_EQ(page->Browser->LocationURL(), stored);

  // What a page in the old tab finds, typed into the address box.
  const auto look = [&](const QByteArray& tag) {
    SCOPED_TRACE(tag.toStdString());
    ASSERT_EQ(TabList->ActiveId, id);
    Type(server.url("/look?" + QString::fromLatin1(tag)));
    ASSERT_TRUE(WaitUntil([&] { return Report(tag).hasQueryItem("cookie"); }));
    EXPECT_FALSE(CookieOf("/look?" + tag).contains("ann")) << CookieOf("/look?" + tag).toStdString();
    const QUrlQuery found = Report(tag);
    EXPECT_EQ(found.queryItemValue("ls"), "");
    EXPECT_EQ(found.queryItemValue("idb"), "");
    EXPECT_FALSE(found.queryItemValue("cookie").contains("ann"));
  };
  window->aWebUnlock->trigger();
  look("nobody");

  // A command that needs a user asks for a log-in: bob logs in.
  dmKestrovaLinks->ShowExclusionsEditor = [] {};  // the list's window is not what counts here
  login.attempts = {{"bob", "bob"}};
  dmKestrovaLinks->aExcludeEditList->trigger();
  ASSERT_TRUE(dmKestrova->LoggedIn);
  ASSERT_EQ(dmKestrova->UserName, "bob");
  look("bob");

  // The page's link opens a window: a new page under the old one shows it.
  auto* browser = static_cast<TEmbeddedWB*>(page->Browser);
  for (int attempt = 0; attempt < 9 && server.requestCount("/opened") == 0; ++attempt) {
    QWidget* view = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil([&] { return server.requestCount("/opened") > 0; }, 10000);
  }
  ASSERT_EQ(server.requestCount("/opened"), 1) << "the window a page of the old tab opened never appeared";
  EXPECT_FALSE(CookieOf("/opened").contains("ann"));
  TjuTab* opened = nullptr;
  for (TjuTab* p : TabList->Items)
    if (p->ParentId == id) opened = p;
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return opened->Browser && opened->Browser->LocationURL() == server.url("/opened"); }));
}

// Every page renewed at a log-in or a log-out loads its address again on the
// profile now in use as it is next shown, as a typed address: a GET with the
// new user's cookies, a posted form not sent again. A page that is not shown
// waits until it is; a locked page stays blank.
TEST_F(UserProfilesTest, ARenewedPageLoadsItsAddressAgainWhenItIsNextShown) {
  window->Dialogs = &windowMessages;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  LogOut();
  LogIn("bob");
  Open("/set?bob");
  LogOut();
  LogIn("ann");
  Open("/set?ann");

  // ann's pages: two behind the one shown, one of them locked, and a form's answer in front.
  const auto open = [&](const QString& path, bool activate) {
    return ::NavigatePage(server.url(path), -1, 0, kPageOrdinary, -1, activate, 0);
  };
  const auto requestsOf = [&](const QByteArray& path) {
    QList<LoopbackHttpServer::Request> found;
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.path == path) found << r;
    return found;
  };
  const int hidden = open("/hidden", false);
  const int locked = open("/locked", false);
  TabList->SetLocked(locked, true);
  const int posted = open("/before", true);
  TjuTab* page = TabList->PageById(posted);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return page->Browser->ReadyState() == web::READYSTATE_COMPLETE; }));
  Type(server.url("/post?1"));
  ASSERT_TRUE(WaitUntil([&] {
    return requestsOf("/posted?1").size() == 1 && page->Browser->LocationURL() == server.url("/posted?1") &&
           page->Browser->ReadyState() == web::READYSTATE_COMPLETE;
  }));
  ASSERT_EQ(requestsOf("/posted?1")[0].method, "POST");
  ASSERT_TRUE(WaitUntil([&] { return requestsOf("/hidden").size() == 1 && requestsOf("/locked").size() == 1; }));
  ASSERT_TRUE(page->Browser->CanGoBack());

  // Nobody's, then bob's: the page in front loads its address again at once, by GET.
  LogOut();
  ASSERT_TRUE(WaitUntil([&] { return requestsOf("/posted?1").size() == 2; }))
      << "the page shown at the log-out stayed blank";
  EXPECT_EQ(requestsOf("/posted?1")[1].method, "GET");
  EXPECT_EQ(requestsOf("/posted?1")[1].headers.value("cookie"), "");
  LogIn("bob");
  ASSERT_TRUE(WaitUntil([&] { return requestsOf("/posted?1").size() == 3; }));
  EXPECT_EQ(requestsOf("/posted?1")[2].method, "GET");
  EXPECT_EQ(requestsOf("/posted?1")[2].headers.value("cookie"), "who=bob");
  EXPECT_TRUE(WaitUntil([&] {
    return page->Browser->LocationURL() == server.url("/posted?1") &&
           page->Browser->ReadyState() == web::READYSTATE_COMPLETE && page->Browser->document().body().innerText().contains("who=bob");
  }));
  EXPECT_FALSE(page->Browser->CanGoBack()) << "no history of the last user's";

  // The pages behind it waited; each loads as it is shown, the locked one not at all.
  EXPECT_EQ(requestsOf("/hidden").size(), 1);
  TabList->SetActivePage(locked);
  TabList->SetActivePage(hidden);
  ASSERT_TRUE(WaitUntil([&] { return requestsOf("/hidden").size() == 2; })) << "the page behind never loaded";
  EXPECT_EQ(requestsOf("/hidden")[1].headers.value("cookie"), "who=bob");
  TjuTab* lockedPage = TabList->PageById(locked);
  EXPECT_TRUE(WaitUntil([&] {
    return TabList->PageById(hidden)->Browser->ReadyState() == web::READYSTATE_COMPLETE;
  }));
  EXPECT_EQ(requestsOf("/locked").size(), 1) << "a locked page loaded again";
  EXPECT_EQ(lockedPage->Browser->LocationURL(), server.url("/locked"));
  EXPECT_TRUE(TabList->GetLocked(locked));
}

// A window a page opened for the user closes at his log-out, with its page:
// it is not loaded again for whoever comes next, nor at the next log-in.
// The tab that opened it keeps its address and loads again as it is shown.
TEST_F(UserProfilesTest, AWindowAPageOpenedClosesAtItsUsersLogOutAndIsNotLoadedAgain) {
  dmKestrova->SetPopups(1);  // pop-ups in windows of their own
  window->Dialogs = &windowMessages;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  server.setPage("/opener", "<html><body><script>window.open('/popup');</script></body></html>");
  server.setPage("/popup", "<html><head><title>popup</title></head><body>popup</body></html>");
  const int opener = ::NavigatePage(server.url("/opener"), -1, 0, kPageOrdinary, -1, true, 0);
  ASSERT_TRUE(WaitUntil([&] { return !window->PopupWindows.isEmpty() && window->PopupWindows[0]; }))
      << "the pop-up never opened";
  QPointer<shell::TfrmPopupWindow> popup = window->PopupWindows[0];
  ASSERT_TRUE(WaitUntil([&] {
    return popup && popup->isVisible() && popup->Web->LocationURL() == server.url("/popup") &&
           popup->Web->ReadyState() == web::READYSTATE_COMPLETE;
  }));
  const int popupId = popup->Web->Tag;
  ASSERT_NE(TabList->PageById(popupId), nullptr);
  ASSERT_EQ(server.requestCount("/popup"), 1);
  // Loaded again, the opener opens no other window: only the first one counts.
  server.setPage("/opener", "<html><body>opener</body></html>");
  const auto openerShown = [&](int times) {
    return WaitUntil([&] {
      TjuTab* page = TabList->PageById(opener);
      return server.requestCount("/opener") == times && page && page->Browser &&
             page->Browser->ReadyState() == web::READYSTATE_COMPLETE;
    });
  };

  LogOut();
  EXPECT_TRUE(!popup || !popup->isVisible()) << "the pop-up stayed open for the next user";
  EXPECT_EQ(TabList->PageById(popupId), nullptr) << "the pop-up's page stayed";
  ASSERT_TRUE(openerShown(2)) << "the tab shown at the log-out did not load again";
  LogIn("bob");
  ASSERT_TRUE(openerShown(3)) << "the tab shown at the log-in did not load again";
  EXPECT_TRUE(WaitUntil([&] { return !popup; })) << "the pop-up's window was never destroyed";
  EXPECT_EQ(server.requestCount("/popup"), 1) << "the pop-up's page was loaded again for the next user";
  for (const auto& w : window->PopupWindows) EXPECT_FALSE(w && w->isVisible());
}

// A pop-up of the user's goes at his log-out, however the program is busy
// with it: its script error's notice is open when his hours end, and nothing
// of it asks for anything with his cookies afterwards.
TEST_F(UserProfilesTest, APopupSendsNothingOfItsUserAfterHisLogOut) {
  dmKestrova->SetPopups(2);  // pop-ups in pages of their own, which show script errors
  window->Dialogs = &windowMessages;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  // Each pop-up document asks for "/tick?<document>&<n>" one after the
  // other, and fails once with a script error.
  const QByteArray ticking = "<script>var d = Math.random().toString(36).slice(2), n = 0;"
                             "function next() { fetch('/tick?' + d + '&' + (n++)).then(next, next); } next();"
                             "setTimeout(function () { notDefined(); }, 300);</script>";
  server.setPage("/opener", "<html><body><script>window.open('/ticking');</script></body></html>");
  server.setPage("/ticking", "<html><body>ticking" + ticking + "</body></html>");
  Open("/set?ann");
  // A locked page keeps the window open for whoever comes next.
  const int kept = ::NavigatePage(server.url("/kept"), -1, 0, kPageOrdinary, -1, false, 0);
  TabList->SetLocked(kept, true);
  // The cookies each document's ticks were sent with, in the order the server saw them.
  const auto ticks = [&] {
    QMap<QByteArray, QList<QByteArray>> byDocument;
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.path.startsWith("/tick?")) byDocument[r.path.mid(6).split('&').value(0)] << r.headers.value("cookie");
    return byDocument;
  };
  // A page of the test's own, on a profile of its own, ticks as the clock
  // of the pages' world ("/tick?clock&<n>"): while the engine is inside a
  // call into a page, no page loads, but documents that run go on.
  QWebEngineProfile clockProfile;
  QWebEnginePage clock(&clockProfile);
  server.setPage("/clock", "<html><body><script>var n = 0; function next() { fetch('/tick?clock&' + (n++)).then(next, next); }"
                           " next();</script></body></html>");
  clock.load(QUrl(server.url("/clock")));
  ASSERT_TRUE(WaitUntil([&] { return ticks().value("clock").size() > 0; }));
  QByteArray annDocument;
  int annTicksAtTheSwitch = -1;
  // The ticks of the documents neither ann's nor the clock's (her opener, loaded again for nobody, opens another pop-up).
  const auto nobodysTicks = [&] {
    int most = 0;
    const auto all = ticks();
    for (auto it = all.cbegin(); it != all.cend(); ++it)
      if (it.key() != annDocument && it.key() != "clock") most = std::max(most, int(it.value().size()));
    return most;
  };
  windowMessages.onScriptError = [&] {
    ASSERT_EQ(ticks().size(), 2);
    annDocument = ticks().firstKey() == "clock" ? ticks().lastKey() : ticks().firstKey();
    // Her hours end while the notice is open.
    EndAnnsHours();
    annTicksAtTheSwitch = ticks().value(annDocument).size();
  };
  ::NavigatePage(server.url("/opener"), -1, 0, kPageOrdinary, -1, true, 0);
  ASSERT_TRUE(WaitUntil([&] { return annTicksAtTheSwitch >= 0 && !windowMessages.onScriptError; }))
      << "the pop-up's script error was never shown";
  // The notice closed, pages go on: the clock ticks fifty times, and the
  // opener, shown, loads again for nobody and opens its pop-up again.
  const int clockAtTheNoticesEnd = ticks().value("clock").size();
  ASSERT_TRUE(WaitUntil([&] { return ticks().value("clock").size() >= clockAtTheNoticesEnd + 50; }));
  ASSERT_TRUE(WaitUntil([&] { return nobodysTicks() >= 20; })) << "nothing loaded again for nobody";
  const QList<QByteArray> annTicks = ticks().value(annDocument);
  for (const QByteArray& cookie : annTicks) EXPECT_EQ(cookie, "who=ann");
  // One tick may have been on its way at the switch.
  EXPECT_LE(annTicks.size(), annTicksAtTheSwitch + 1) << "the pop-up went on with ann's cookie after her log-out";
  const auto all = ticks();
  for (auto it = all.cbegin(); it != all.cend(); ++it)
    if (it.key() != annDocument && it.key() != "clock")
      for (const QByteArray& cookie : it.value()) EXPECT_EQ(cookie, "") << "a page loaded again for nobody";
}

// The user has a pop-up's file picker open when his hours end, and reads
// the message about it for a while: the engine is still inside its call into
// the pop-up's old page. The picker closes at the switch, and nothing of
// that page (its document, its dedicated and shared workers, the site's
// service worker it kept busy: no page's request filter sees the workers)
// asks for anything with his cookies from then on.
TEST_F(UserProfilesTest, APopupWhoseFilePickerIsOpenAtHisLogOutSendsNothingOfHisAfterIt) {
  dmKestrova->SetPopups(1);  // pop-ups in windows of their own
  window->Dialogs = &windowMessages;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  // "/tick?<document>&<who ticks>&<n>&<time>", one after the other, from the
  // pop-up's document and from each of its workers; the whole page is its file field.
  const QByteArray next = "function ticker(who) { var n = 0; return function next() { setTimeout(function () {"
                          " fetch('/tick?' + who + '&' + (n++) + '&' + Date.now()).then(next, next); }, 20); }; }";
  server.setPage("/opener", "<html><body><script>window.open('/workers');</script></body></html>");
  server.setPage("/workers",
                 "<html><body style='margin:0'><input type='file' style='position:fixed;left:0;top:0;width:100%;"
                 "height:100%'><script>" + next + " var d = Math.random().toString(36).slice(2);"
                 " ticker(d + '&page')(); new SharedWorker('/worker.js', d + '&shared').port.start();"
                 " new Worker('/worker.js', {name: d + '&dedicated'});"
                 " navigator.serviceWorker.register('/service.js').then(function () { return navigator.serviceWorker.ready; })"
                 ".then(function (r) { setInterval(function () { r.active.postMessage(d + '&service'); }, 200); });"
                 "</script></body></html>");
  LoopbackHttpServer::Response worker;
  worker.contentType = "text/javascript";
  worker.body = next + " ticker(self.name)(); onconnect = function (e) { e.ports[0].start(); };";
  server.setRoute("/worker.js", worker);
  // The site's service worker ticks once the page names it, and goes on as
  // long as the page keeps it busy, and some thirty seconds more.
  LoopbackHttpServer::Response service = worker;
  service.body = next + " var named = false; onmessage = function (e) { if (!named) ticker(e.data)(); named = true; };";
  server.setRoute("/service.js", service);
  // The clock of the pages' world, on a profile of the test's own: ten ticks
  // a second, from a worker (the engine slows a hidden page's own timers to one a second).
  QWebEngineProfile clockProfile;
  QWebEnginePage clock(&clockProfile);
  LoopbackHttpServer::Response clockWorker = worker;
  clockWorker.body = "var n = 0; setInterval(function () { fetch('/tick?clock&clock&' + (n++)); }, 100);";
  server.setRoute("/clock.js", clockWorker);
  server.setPage("/clock", "<html><body><script>new Worker('/clock.js');</script></body></html>");
  clock.load(QUrl(server.url("/clock")));
  struct Tick {
    QByteArray document, who, cookie;
    qint64 ms = 0;
  };
  const auto ticks = [&] {
    QList<Tick> all;
    for (const LoopbackHttpServer::Request& r : server.requests()) {
      if (!r.path.startsWith("/tick?")) continue;
      const QList<QByteArray> parts = r.path.mid(6).split('&');
      if (parts.size() >= 3) all << Tick{parts[0], parts[1], r.headers.value("cookie"), parts.value(3).toLongLong()};
    }
    return all;
  };
  const auto clockTicks = [&] {
    int n = 0;
    for (const Tick& t : ticks()) n += t.document == "clock";
    return n;
  };
  Open("/set?ann");
  // A locked page keeps the window open for whoever comes next.
  const int kept = ::NavigatePage(server.url("/kept"), -1, 0, kPageOrdinary, -1, false, 0);
  TabList->SetLocked(kept, true);

  ::NavigatePage(server.url("/opener"), -1, 0, kPageOrdinary, -1, true, 0);
  ASSERT_TRUE(WaitUntil([&] { return !window->PopupWindows.isEmpty() && window->PopupWindows[0]; }))
      << "the pop-up never opened";
  QPointer<shell::TfrmPopupWindow> popup = window->PopupWindows[0];
  TEmbeddedWB* browser = popup->Web;
  ASSERT_TRUE(WaitUntil([&] { return popup && popup->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, 60000));
  // Ann's pop-up and its workers tick with her cookie.
  QByteArray annDocument;
  ASSERT_TRUE(WaitUntil([&] {
    QSet<QByteArray> ticking;
    for (const Tick& t : ticks())
      if (t.document != "clock" && t.cookie == "who=ann") {
        annDocument = t.document;
        ticking << t.who;
      }
    return ticking.size() == 4;
  })) << "the pop-up or one of its workers never ticked";

  // The user clicks the page's file field; while the picker waits for his
  // choice, his hours end, and he reads the message for some four seconds.
  qint64 messageShownMs = 0;
  bool pickerOpenAtTheMessage = false;
  bool over = false;
  QPointer<QFileDialog> picker;
  dialogs.onMessage = [&] {
    if (dialogs.messages.last() != QLatin1String(kUseHoursRefused)) return;
    messageShownMs = QDateTime::currentMSecsSinceEpoch();
    pickerOpenAtTheMessage = picker && picker->isVisible();
    const int clockAtTheMessage = clockTicks();
    EXPECT_TRUE(WaitUntil([&] { return clockTicks() >= clockAtTheMessage + 40; }));
  };
  const auto forget = qScopeGuard([&] { dialogs.onMessage = nullptr; });
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QFileDialog* dialog : browser->view()->findChildren<QFileDialog*>())
      if (dialog->isVisible()) picker = dialog;
    if (!picker) return;
    watch.stop();
    EndAnnsHours();
    if (picker) picker->reject();  // he closes it himself when it is still open
    over = true;
  });
  watch.start();
  for (int attempt = 0; attempt < 9 && !picker && !over; ++attempt) {
    QWidget* view = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil([&] { return picker || over; }, 10000);
  }
  ASSERT_TRUE(WaitUntil([&] { return over; })) << "the file picker never opened";
  ASSERT_GT(messageShownMs, 0) << "the hours' message was never shown";
  EXPECT_FALSE(pickerOpenAtTheMessage) << "the last user's file picker stayed open for the next";
  // The clock ticks as long again once the picker is gone.
  const int clockAtTheEnd = clockTicks();
  ASSERT_TRUE(WaitUntil([&] { return clockTicks() >= clockAtTheEnd + 40; }));
  QMap<QByteArray, int> sentAfter;
  for (const Tick& t : ticks())
    if (t.document == annDocument && t.ms > messageShownMs && t.cookie.contains("ann")) ++sentAfter[t.who];
  EXPECT_TRUE(sentAfter.isEmpty()) << "ticks of ann's pop-up made after her log-out with her cookie: page "
                                   << sentAfter.value("page") << ", shared worker " << sentAfter.value("shared")
                                   << ", dedicated worker " << sentAfter.value("dedicated") << ", service worker "
                                   << sentAfter.value("service");
  for (const Tick& t : ticks()) {
    if (t.document != annDocument && t.document != "clock") {
      EXPECT_EQ(t.cookie, "") << "a page loaded again for nobody";
    }
  }
}

}  // namespace
}  // namespace velm::test
