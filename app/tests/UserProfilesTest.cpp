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
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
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
  void ShowMessage(QWidget*, const QString& text) override { shown << text; }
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

  // The administrator refuses ann this hour; the access timer's next tick sends her away.
  const QDateTime monday(QDate(2024, 1, 8), QTime(9, 5));
  dmKestrova->Now = [monday] { return monday; };
  {
    QString mask(168, QLatin1Char('A'));
    mask[24 * 1 + 9] = QLatin1Char('P');
    TAdsConnection conn;
    conn.SetConnectPath(home.dataFolder());
    conn.Connect();
    EditTable(conn, "user_policy", true, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(ann);
      t.FieldByName("DAY")->SetAsString(mask);
    });
  }
  dmKestrova->timerOkTimer(dmKestrova->timerOk);
  ASSERT_FALSE(dmKestrova->LoggedIn);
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

}  // namespace
}  // namespace velm::test
