// Automatic log-in on both engines over a loopback log-in site: the Login
// Page Wizard learns the live form, opening the favourite replays it, the
// fill by names with "#smart#" values, a form served from another host, and
// the bounded wait for a page.
#include <gtest/gtest.h>

#include "favorites/FavoriteLaunch.h"
#include "favorites/FavoritesItemModel.h"
#include "favorites/FavoritesModel.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/FormReplay.h"
#include "favorites/Install.h"
#include "favorites/Learnloginvclfrm.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <unistd.h>

namespace {
// A static initialiser registers the hook while the program loads, because Chromium reads its
// environment and the resolver rules when the web engine starts, and later changes would have no
// effect.
const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  // Chromium does not start as root with its sandbox on, as in many containers. A setting made by
  // the person running the tests is left alone.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // Appends to flags already set instead of replacing them.
  if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu").toLocal8Bit());
  velm::web::WebSetupOptions options;
  // "localhost" is the other host the log-in form may come from; the
  // github.io names are two sites under one shared suffix.
  options.extraResolverRules << "MAP localhost 127.0.0.1" << "MAP alice.github.io 127.0.0.1"
                             << "MAP www.alice.github.io 127.0.0.1" << "MAP mallory.github.io 127.0.0.1"
                             << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
});

// The search form comes first on purpose, so the log-in form has index 1 and a test that used the
// first form by mistake would fail. The log-in form holds one control of each kind the wizard
// treats differently, and its defaults (token t0, lang en, site a) show up in the posts when
// nothing changes them.
const char* const kLoginPage =
    "<html><head><title>Log in</title></head><body>"
    "<form action='/search' method='get'><input type='text' name='q'></form>"
    "<form action='/do-login' method='post'>"
    "<input type='text' name='user' value=''>"
    "<input type='password' name='pass'>"
    "<input type='hidden' name='token' value='t0'>"
    "<input type='checkbox' name='remember' value='yes'>"
    "<input type='radio' name='lang' value='en' checked><input type='radio' name='lang' value='fr'>"
    "<select name='site'><option value='a'>Alpha</option><option value='b'>Beta</option></select>"
    "<input type='image' name='go' value='Go' alt='Go'>"
    "<a href='/forgot'>Forgot?</a>"
    "</form></body></html>";
}  // namespace

namespace velm::test {
namespace {

using favorites::FavoriteLauncher;
using favorites::TfrmLearnLoginVCL;
using favorites::WaitResult;

enum class Engine { Headless, WebEngine };

// Answers the window's dialogs at once, since a modal box would stop an unattended test.
class WindowDialogs : public velm::MainWindowDialogs {
 public:
  void ShowMessage(QWidget*, const QString&) override {}
  bool ConfirmYesNo(QWidget*, const QString&) override { return true; }
};

// Runs each test on a real database, a real main window and a loopback log-in site, with the
// engine as the parameter. Messages and questions of the launcher are recorded instead of shown,
// so a test can check both what the site received and what the user was told.
class AutoLoginTest : public DataModuleTest, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    // Refers to the hook's result, which otherwise nothing uses.
    Q_UNUSED(kPrepared);
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
    favorites::Create();
    favorites::Connect();
    MakeModule();
    // The log-in of the program itself: DataModuleCreate takes this attempt, and the check below
    // makes sure that ann is the current user.
    login.attempts = {{"ann", "secret"}};
    dm->DataModuleCreate();
    ASSERT_EQ(dm->UserId, ann);
    window = std::make_unique<TfrmMain>(&tabs.list());
    window->Dialogs = &windowDialogs;
    window->resize(900, 700);
    window->show();
    // The launcher belongs to the favourites feature; the fixture only borrows it and replaces its
    // callbacks with recorders that capture this fixture.
    launcher = favorites::Launcher();
    ASSERT_NE(launcher, nullptr);
    launcher->Message = [this](const QString& m) { messages << m; };
    launcher->AskSmart = [this](int, QList<favorites::SmartQuestion>& questions) {
      // Adds one list per call, even for repeated questions, so the length of the outer list tells
      // how often the user was asked.
      asked << QStringList();
      for (favorites::SmartQuestion& q : questions) {
        asked.last() << q.field + (q.secret ? "*" : "");
        q.answer = answer;
      }
      return true;
    };
    server.setPage("/login", kLoginPage);
    server.setPage("/do-login", "<html><body>welcome</body></html>");
    server.setPage("/after", "<html><head><title>After</title></head><body>inside</body></html>");
    // Same server and port under another host name, so the page loads normally and only its host
    // differs from the stored address.
    server.setRedirect("/elsewhere", QString("http://localhost:%1/login").arg(server.port()).toUtf8());
  }
  void TearDown() override {
    // The window goes first, while the browsers bound to it still exist. The list holds guarded
    // pointers, so a browser that was already deleted reads as null, and deleting null does
    // nothing.
    window.reset();
    for (auto& b : headless) delete b.data();
    DataModuleTest::TearDown();
  }

  // A page of the engine under test, made the active one.
  int NewPage() {
    // The web engine page is made by the window itself. The headless one is put together by hand:
    // page entry, browser, tag with the page id, then the binding to the window.
    int id = 0;
    if (GetParam() == Engine::WebEngine) {
      id = window->NewPage(false, true, 0, 0, false);
    } else {
      id = tabs.list().AddPage(0, QString(), QString(), velm::kPageOrdinary);
      auto* browser = new velm::web::HeadlessBrowser;
      browser->Tag = id;
      tabs.list().PageById(id)->Browser = browser;
      window->BindPageBrowser(browser);
      headless << browser;
    }
    tabs.list().SetActivePage(id);
    return id;
  }
  bool Load(int page, const QString& url) {
    tabs.list().BrowserById(page)->Navigate(url);
    // True only for a complete page, so a timeout or a closing program fails the caller's
    // assertion.
    return favorites::WaitForPage(tabs.list().BrowserById(page)) == WaitResult::Complete;
  }
  // The row is posted first so that its DBID can be read; the second edit then sets the owner.
  // That owner is ann in all tests, also where bob opens the favourite.
  int AddLink(const QString& url, bool folder = false, const QString& title = "Site") {
    dm->tblLinks->Append();
    dm->tblLinks->FieldByName("PARENTID")->SetAsInteger(0);
    dm->tblLinks->FieldByName("TITLE")->SetAsString(title);
    dm->tblLinks->FieldByName("IS_FOLDER")->SetAsBoolean(folder);
    dm->tblLinks->FieldByName("URL")->SetAsString(url);
    dm->tblLinks->Post();
    const int id = dm->tblLinks->FieldByName("DBID")->AsInteger();
    dm->tblLinks->Edit();
    dm->tblLinks->FieldByName("USERID")->SetAsInteger(ann);
    dm->tblLinks->FieldByName("PRIVATE")->SetAsInteger(0);
    dm->tblLinks->Post();
    return id;
  }
  void Exec(const QString& sql, const QVariantMap& params) {
    TAdsQuery q(dm->AdsConnection1);
    // The passwords are registered on the query before it runs, here and in Value, as these
    // statements reach the log-in tables.
    favorites::LoginData::RegisterPasswords(q);
    q.ExecSQLBatch({sql}, params);
  }
  // Returns the first field of the first row. With no row the result is an invalid QVariant, which
  // converts to 0, false or an empty string. The statement must name its parameter :id.
  QVariant Value(const QString& sql, int id) {
    TAdsQuery q(dm->AdsConnection1);
    favorites::LoginData::RegisterPasswords(q);
    q.SQL.SetText(sql);
    q.ParamByName("id")->SetAsInteger(id);
    q.Open();
    const QVariant v = q.IsEmpty() ? QVariant() : q.Fields(0)->Value();
    q.Close();
    return v;
  }
  // The bodies the log-in site received, as sorted "name=value" lists.
  QList<QStringList> Posts() {
    QList<QStringList> out;
    for (const LoopbackHttpServer::Request& r : server.requests()) {
      // Posts to other paths, such as /own, are not counted here.
      if (r.method != "POST" || r.path != "/do-login") continue;
      QStringList fields;
      // An image button sends the click position as go.x and go.y. Their numbers depend on the
      // layout, so only the names are kept: "go.x=12" becomes "go.x", while "user=ann1" stays
      // whole.
      for (const auto& [k, v] : QUrlQuery(QString::fromUtf8(r.body)).queryItems(QUrl::FullyDecoded))
        fields << (k.endsWith(".x") || k.endsWith(".y") ? k : k + "=" + v);
      // Sorting makes the comparison independent of the order in which an engine sends the fields.
      fields.sort();
      out << fields;
    }
    return out;
  }
  QString PageUrl(int page) {
    velm::web::WebBrowser* b = tabs.list().BrowserById(page);
    return b ? b->LocationURL() : QString();
  }
  // Finds a row by the caption of its chosen box, which is the control's name. The link on the
  // log-in page has no name, so it is found under the empty string.
  TfrmLearnLoginVCL::RowWidgets Row(TfrmLearnLoginVCL* w, int tab, const QString& name) {
    for (const auto& r : w->Rows(tab))
      if (r.chosen->text() == name) return r;
    // Marks the test as failed without ending it, as a fatal assertion cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no row " << name.toStdString();
    return {};
  }

  LoopbackHttpServer server;
  ScopedTabList tabs;
  WindowDialogs windowDialogs;
  std::unique_ptr<TfrmMain> window;
  FavoriteLauncher* launcher = nullptr;
  // Only browsers made by NewPage for the headless engine are in here; web engine pages belong to
  // the window.
  QList<QPointer<velm::web::HeadlessBrowser>> headless;
  QStringList messages;
  // One entry per call of AskSmart, with the field names in order and a star behind secret ones.
  QList<QStringList> asked;
  // Given to all questions of a call; a test sets it before launching.
  QString answer;
  int ann = 0, bob = 0;
};

// Covers the whole way in one test: the page is read, the wizard is operated like a user would,
// the stored rows are checked, and a launch has to send exactly what was entered.
TEST_P(AutoLoginTest, TheWizardLearnsTheLiveFormAndOpeningTheFavouriteReplaysIt) {
  const int link = AddLink(server.url("/login"));
  const int page = NewPage();
  ASSERT_TRUE(Load(page, server.url("/login")));
  dm->login_wizard_expert = true;  // the hidden input shows too
  // The link shows in the favourites panel, with no key yet.
  favoritesTreePort.Get()->ResetFavoritesTree();
  favorites::TfrFavorites* sheet = favorites::Sheet();
  ASSERT_NE(sheet, nullptr);
  // Asks the model anew at each call, so the same check serves before and after the learning.
  const auto keyShown = [&] {
    return sheet->treeKF->Items()->IndexOf(favorites::MainTree()->FindNode(link)).data(favorites::FavoritesItemModel::LoginRole).toBool();
  };
  ASSERT_NE(favorites::MainTree()->FindNode(link), nullptr);
  ASSERT_FALSE(keyShown());

  favorites::LoginWizard* wizard = favorites::Wizard();
  ASSERT_NE(wizard, nullptr);
  QStringList wizardMessages, refusedWhileOpen;
  wizard->Message = [&](const QString& m) { wizardMessages << m; };
  QStringList tabs2, rows;
  std::function<void(TfrmLearnLoginVCL*)> drive;
  // LearnLoginPage returns only when the wizard is done, so its operation has to be queued from
  // here and run inside that call. The timer's context object is the window, so a pending step is
  // dropped if the window is deleted.
  wizard->OnShow = [&](TfrmLearnLoginVCL* w) { QTimer::singleShot(0, w, [&, w] { drive(w); }); };
  drive = [&](TfrmLearnLoginVCL* w) {
    // The rows are read once the window shows (expert mode rebuilds them).
    if (!w->isVisible() || w->Building() || w->pc->count() < 2) {
      // Looks again after 20 ms until the window is visible, has finished building and shows both
      // tabs; reading earlier could catch rows about to be rebuilt.
      QTimer::singleShot(20, w, [&, w] { drive(w); });
      return;
    }
    {
      for (int i = 0; i < w->pc->count(); ++i) tabs2 << w->pc->tabText(i);
      for (int i = 0; i < w->Rows(1).size(); ++i) rows << w->Rows(1)[i].chosen->text() + ":" + w->Form(1).rows[i].kind;
      w->pc->setCurrentIndex(1);
      QTest::keyClicks(static_cast<QLineEdit*>(Row(w, 1, "user").value), "ann1");
      QTest::keyClicks(static_cast<QLineEdit*>(Row(w, 1, "pass").value), "pw1");
      auto* token = static_cast<QLineEdit*>(Row(w, 1, "token").value);
      // The edit starts with the page's value t0. Without clearing it first the typed text would
      // be added to that value.
      token->clear();
      QTest::keyClicks(token, "t9");
      static_cast<QCheckBox*>(Row(w, 1, "remember").value)->click();
      static_cast<QRadioButton*>(Row(w, 1, "lang").radios[1])->click();
      auto* site = static_cast<QComboBox*>(Row(w, 1, "site").value);
      site->setCurrentIndex(1);
      // The choice above was set by the program, so the row is ticked explicitly. The typed and
      // clicked rows are not ticked here, yet they are among the seven elements counted below, so
      // their input has to tick them.
      Row(w, 1, "site").chosen->setChecked(true);
      // Makes the image the submit control; the click on the link's button after it makes a second
      // one, which OK must refuse.
      static_cast<QPushButton*>(Row(w, 1, "go").value)->click();
      // Two submit controls are refused and the wizard stays; then the image alone.
      static_cast<QPushButton*>(Row(w, 1, "").value)->click();
      w->BitBtn1->click();
      // If the window had closed, the list would hold "closed" and the comparison after the wizard
      // would fail, so the check proves that the wizard stayed open.
      refusedWhileOpen = w->isVisible() ? wizardMessages : QStringList{"closed"};
      // The empty name is the link's row.
      Row(w, 1, "").chosen->setChecked(false);
      w->BitBtn1->click();
    }
  };
  wizard->LearnLoginPage(link);
  EXPECT_EQ(tabs2, QStringList({"Form 1", "Form 2"}));
  // The two radio buttons share one row, and the link comes last with an empty name before the
  // colon. The hidden token is listed because expert mode is on.
  EXPECT_EQ(rows, QStringList({"user:text", "pass:password", "token:hidden", "remember:checkbox", "lang:radio",
                               "site:select-one", "go:image", ":a"}));
  EXPECT_EQ(refusedWhileOpen, QStringList({QString(favorites::kMsgOneSubmit)}));
  // Equal lists mean that the second OK, with the image alone, added no message.
  EXPECT_EQ(wizardMessages, refusedWhileOpen);
  EXPECT_EQ(Value("select START_URL from favorites_login where LINK_ID=:id", link).toString(), server.url("/login"));
  // Form indexes start at 0, so the second form on the page is 1.
  EXPECT_EQ(Value("select FORM_INDEX from favorites_login where LINK_ID=:id", link).toInt(), 1);
  EXPECT_EQ(Value("select METHOD from favorites_login where LINK_ID=:id", link).toInt(), 2);
  EXPECT_TRUE(Value("select LOGIN from favorites where DBID=:id", link).toBool());
  EXPECT_TRUE(keyShown()) << "the panel shows the log-in key at once";
  EXPECT_EQ(Value("select URL from favorites where DBID=:id", link).toString(), "");
  // User, pass, token, remember, lang, site and go; the unticked link is not stored.
  EXPECT_EQ(Value("select count(*) from link_element where FORM_ID in (select DBID from link_form where LINK_ID=:id)", link)
                .toInt(),
            7);

  // The page after log-in, as the link properties set it.
  Exec("update favorites set URL=:u where DBID=:id", {{"u", server.url("/after")}, {"id", link}});
  // The favourite is passed as its negated DBID, as in the other launches of this test program.
  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  // Read without waiting, so this also requires the post to have reached the site by the time the
  // launch returns.
  const QList<QStringList> posts = Posts();
  ASSERT_EQ(posts.size(), 1);
  // The values differ from the page's defaults (fr for en, b for a, t9 for t0, the box ticked), so
  // they can only come from the learned form. The site entry was learned by its text, Beta, and is
  // sent as the value b.
  EXPECT_EQ(posts[0], QStringList({"go.x", "go.y", "lang=fr", "pass=pw1", "remember=yes", "site=b", "token=t9",
                                   "user=ann1"}));
  // This page loads after the log-in, so unlike the post it may still be on its way when the
  // launch returns.
  EXPECT_TRUE(WaitUntil([&] { return PageUrl(page) == server.url("/after"); }));
  EXPECT_EQ(Value("select LAST_USERID from favorites where DBID=:id", link).toInt(), ann);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The stored address leads to a redirect, so the check has to look at the host that served the
// form and not at the one that was stored.
TEST_P(AutoLoginTest, AFormServedFromAnotherHostGetsNothing) {
  const int link = AddLink(server.url("/after"));
  favorites::LoginData data(dm->AdsConnection1);
  // The members in order are type, tag, name, value, checked, element number and options.
  favorites::LearnedElement user{"text", "INPUT", "user", "ann1", {}, 0, {}};
  favorites::LearnedElement go{"image", "INPUT", "go", "Go", {}, 1, {}};
  data.StoreLearnedForm(link, server.url("/elsewhere"), 1, {user, go});
  // StoreLearnedForm empties the favourite's address, so the page to open after the log-in is set
  // again afterwards.
  Exec("update favorites set URL=:u where DBID=:id", {{"u", server.url("/after")}, {"id", link}});
  const int page = NewPage();

  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  EXPECT_TRUE(Posts().isEmpty());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("The log-in page came from localhost")) << messages[0].toStdString();
  // Shows that the redirect was followed and that the browser stays on the page the message speaks
  // of.
  EXPECT_TRUE(PageUrl(page).startsWith("http://localhost:")) << PageUrl(page).toStdString();
  // As the log-in was not sent, the page meant to follow it must not be opened either.
  EXPECT_EQ(server.requestCount("/after"), 0);
}

// A log-in learned on alice.github.io goes to another host of that site, but
// not to mallory.github.io, though both end in the same two labels.
TEST_P(AutoLoginTest, ALogInIsFilledOnItsOwnSiteButNotOnASiblingUnderASharedSuffix) {
  // The names are mapped to the loopback address by resolver rules given to the web engine, which
  // the headless engine does not use.
  if (GetParam() == Engine::Headless) GTEST_SKIP() << "the headless engine resolves names through the system";
  const auto at = [this](const char* host, const char* path) {
    return QString("http://%1:%2%3").arg(host).arg(server.port()).arg(path);
  };
  // Both favourites start on alice.github.io and differ only in where the redirect ends, so the
  // host of the final page alone decides the outcome.
  server.setRedirect("/to-sibling", at("mallory.github.io", "/login").toUtf8());
  server.setRedirect("/to-own", at("www.alice.github.io", "/login").toUtf8());
  favorites::LoginData data(dm->AdsConnection1);
  favorites::LearnedElement user{"text", "INPUT", "user", "ann1", {}, 0, {}};
  favorites::LearnedElement go{"image", "INPUT", "go", "Go", {}, 1, {}};
  const int sibling = AddLink(server.url("/after"));
  data.StoreLearnedForm(sibling, at("alice.github.io", "/to-sibling"), 1, {user, go});
  const int own = AddLink(server.url("/after"));
  data.StoreLearnedForm(own, at("alice.github.io", "/to-own"), 1, {user, go});
  const int page = NewPage();

  favoriteLaunchPort.Get()->LaunchFavorite(-sibling, page, 0, 0);
  EXPECT_TRUE(Posts().isEmpty());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("The log-in page came from mallory.github.io")) << messages[0].toStdString();

  // The counterpart to the refusal: without it, a launcher that refused all redirects would pass
  // the test too.
  favoriteLaunchPort.Get()->LaunchFavorite(-own, page, 0, 0);
  const QList<QStringList> posts = Posts();
  ASSERT_EQ(posts.size(), 1);
  EXPECT_TRUE(posts[0].contains("user=ann1")) << posts[0].join(' ').toStdString();
  // Still the one message from the sibling, so the log-in on the own site was silent.
  EXPECT_EQ(messages.size(), 1);
}

// A log-in form on its own site that sends elsewhere: by its action, by the
// submit control's formaction, or because the page's script changes the
// action (at load, or as the form is sent). Nothing reaches the other site
// and the user is told; by both methods.
TEST_P(AutoLoginTest, ALogInIsNeverSentToAnotherSite) {
  if (GetParam() == Engine::Headless) GTEST_SKIP() << "the headless engine resolves names through the system";
  const auto at = [this](const char* host, const char* path) {
    return QString("http://%1:%2%3").arg(host).arg(server.port()).arg(path);
  };
  const QString steal = at("mallory.github.io", "/steal");
  // Builds a one-form page; an empty action or formaction leaves the attribute out altogether. The
  // three texts go through a single call of arg, so a percent sign in one of them is not taken for
  // another placeholder.
  const auto page = [&](const QString& action, const QString& formaction, const QString& script) {
    return QString("<html><body><form method='post' %1><input type='text' name='user'>"
                   "<input type='password' name='pass'><input type='image' name='go' value='Go' alt='Go' %2></form>"
                   "<script>var form = document.forms[0]; %3</script></body></html>")
        .arg(action.isEmpty() ? QString() : "action='" + action + "'",
             formaction.isEmpty() ? QString() : "formaction='" + formaction + "'", script)
        .toUtf8();
  };
  server.setPage("/steal", "<html><body>stolen</body></html>");
  server.setPage("/to-other", page(steal, {}, {}));
  server.setPage("/by-button", page("/do-login", steal, {}));
  // The timer runs after the page was parsed, so the markup names the own site while the form as
  // it stands at filling time points to the other one.
  server.setPage("/changed-at-load", page("/do-login", {}, "setTimeout(function () { form.action = '" + steal + "'; }, 0);"));
  // Here the target changes during the click on the submit control. A check before filling still
  // sees the own site, so the sending itself has to be stopped, and the values are in the form by
  // then.
  server.setPage("/changed-on-send", page("/do-login", {},
                                          "document.querySelector('[name=go]').addEventListener('click', function () {"
                                          " form.action = '" + steal + "'; });"));
  // The action text closes its own quote and opens a target attribute, which gives
  // action='/do-login' target='_blank'. The sending would thus go to a new window instead of the
  // page being watched.
  server.setPage("/into-window", page("/do-login' target='_blank", {},
                                      "document.querySelector('[name=go]').addEventListener('click', function () {"
                                      " form.action = '" + steal + "'; });"));
  server.setPage("/own", page({}, {}, {}));
  server.setPage("/", "<html><body>home</body></html>");
  struct Case {
    const char* path;
    int method;  // 2 learned form, 0 by names
    // Whether the values were already in the form when the log-in was stopped. It selects the
    // wording of the message and the password expected on the page.
    bool filled;
  };
  const Case cases[] = {{"/to-other", 2, false},       {"/to-other", 0, false},        {"/by-button", 2, false},
                        {"/by-button", 0, false},      {"/changed-at-load", 2, false}, {"/changed-on-send", 2, true},
                        {"/changed-on-send", 0, true},  {"/into-window", 2, true}};
  favorites::LoginData data(dm->AdsConnection1);
  const int pageId = NewPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " method " + std::to_string(c.method));
    // Cleared per case so that exactly one message can be required each time; the server's request
    // counts run on over all cases.
    messages.clear();
    const int link = AddLink(at("alice.github.io", "/after"));
    if (c.method == 2) {
      favorites::LearnedElement user{"text", "INPUT", "user", "ann1", {}, 0, {}};
      favorites::LearnedElement pass{"password", "INPUT", "pass", "pw1", {}, 1, {}};
      favorites::LearnedElement go{"image", "INPUT", "go", "Go", {}, 2, {}};
      // These pages have a single form, hence index 0 and not 1 as on the log-in page.
      data.StoreLearnedForm(link, at("alice.github.io", c.path), 0, {user, pass, go});
    } else {
      Exec("update favorites set LOGIN=true where DBID=:id", {{"id", link}});
      // The same log-in stored as names and values in the row itself, so that the other way of
      // filling has to pass the same checks.
      Exec("insert into favorites_login (LINK_ID, METHOD, START_URL, FORM_INDEX, LOGIN_NAME, LOGIN, PASSWORD_NAME, "
           "PASSWORD, SUBMIT_TYPE, SUBMIT_NAME) values (:id, 0, :s, 0, 'user', 'ann1', 'pass', 'pw1', 1, 'go')",
           {{"id", link}, {"s", at("alice.github.io", c.path)}});
    }
    favoriteLaunchPort.Get()->LaunchFavorite(-link, pageId, 0, 0);
    EXPECT_EQ(server.requestCount("/steal"), 0);
    EXPECT_EQ(server.requestCount("/after"), 0);
    ASSERT_EQ(messages.size(), 1);
    // Built by the function the launcher's wording comes from; the next check compares with
    // literal text, so a wrong site named by that function would still be noticed.
    EXPECT_EQ(messages[0], favorites::ForeignTargetMessage(steal, at("alice.github.io", c.path), c.filled));
    EXPECT_TRUE(messages[0].startsWith("The log-in form sends to http://mallory.github.io, not to the site of this "
                                       "favourite (alice.github.io)."))
        << messages[0].toStdString();
    // Reads the live page again to see what was really filled in: pw1 where the sending was
    // stopped late, nothing where the target was refused beforehand.
    const velm::web::Document doc = tabs.list().BrowserById(pageId)->refreshDocument();
    ASSERT_FALSE(doc.isNull());
    EXPECT_EQ(doc.forms().item(0).elements().namedItem("pass").value(), c.filled ? "pw1" : "");
  }
  // The own site got no post either: a stopped log-in is dropped, not sent to the address in the
  // markup.
  EXPECT_TRUE(Posts().isEmpty());

  // A form with no action goes to its own page, which is the site's.
  messages.clear();
  const int own = AddLink(at("alice.github.io", "/after"));
  favorites::LearnedElement user{"text", "INPUT", "user", "ann1", {}, 0, {}};
  favorites::LearnedElement go{"image", "INPUT", "go", "Go", {}, 1, {}};
  data.StoreLearnedForm(own, at("alice.github.io", "/own"), 0, {user, go});
  favoriteLaunchPort.Get()->LaunchFavorite(-own, pageId, 0, 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  // Posts looks at /do-login only, so the requests are searched directly for the form's own path.
  EXPECT_TRUE(WaitUntil([&] {
    for (const LoopbackHttpServer::Request& r : server.requests())
      if (r.method == "POST" && r.path == "/own" && r.body.contains("user=ann1")) return true;
    return false;
  }));
  EXPECT_EQ(server.requestCount("/steal"), 0);
}

// The password field of the shared row holds the marker and the user name does not, so only the
// password may be asked for.
TEST_P(AutoLoginTest, FillByNamesAsksSmartValuesOncePerUser) {
  const int link = AddLink(server.url("/after"));
  Exec("update favorites set LOGIN=true where DBID=:id", {{"id", link}});
  Exec("insert into favorites_login (LINK_ID, METHOD, START_URL, FORM_INDEX, LOGIN_NAME, LOGIN, PASSWORD_NAME, "
       "PASSWORD, SUBMIT_TYPE, SUBMIT_NAME) values (:id, 0, :s, 1, 'user', 'ann1', 'pass', '#smart#', 1, 'go')",
       {{"id", link}, {"s", server.url("/login")}});
  const int page = NewPage();

  answer = "pw-ann";
  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  // Two launches but one question: the second launch uses the answer stored by the first.
  EXPECT_EQ(asked, QList<QStringList>({{"pass*"}}));
  // Another user on the same favourite has no answer yet and must be asked, without seeing or
  // replacing ann's.
  dm->UserId = bob;
  answer = "pw-bob";
  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  EXPECT_EQ(asked, QList<QStringList>({{"pass*"}, {"pass*"}}));
  const QList<QStringList> posts = Posts();
  ASSERT_EQ(posts.size(), 3);
  // Only user and pass are filled by this method; lang, site and token go out with the page's
  // defaults, and the unticked check box is not sent at all.
  EXPECT_EQ(posts[0], QStringList({"go.x", "go.y", "lang=en", "pass=pw-ann", "site=a", "token=t0", "user=ann1"}));
  EXPECT_EQ(posts[1], posts[0]);
  EXPECT_TRUE(posts[2].contains("pass=pw-bob"));
  // The shared row keeps its marker; each user keeps his own value.
  EXPECT_EQ(Value("select PASSWORD from favorites_login where LINK_ID=:id", link).toString(), "#smart#");
  EXPECT_EQ(Value("select count(*) from login_values where LINK_ID=:id", link).toInt(), 2);
  EXPECT_TRUE(WaitUntil([&] { return PageUrl(page) == server.url("/after"); }));

  // A form index the page does not have: told once, nothing sent, no visit.
  Exec("update favorites_login set FORM_INDEX=5 where LINK_ID=:id", {{"id", link}});
  // Reset first, because the earlier launches left a user here; a value still 0 afterwards proves
  // that no visit was recorded.
  Exec("update favorites set LAST_USERID=0 where DBID=:id", {{"id", link}});
  favoriteLaunchPort.Get()->LaunchFavorite(-link, page, 0, 0);
  EXPECT_EQ(messages, QStringList({QString(favorites::kMsgIncorrectFormIndex)}));
  // The count is unchanged from the three launches before.
  EXPECT_EQ(Posts().size(), 3);
  EXPECT_EQ(Value("select LAST_USERID from favorites where DBID=:id", link).toInt(), 0);
}

// Cut in the favourites panel and pasted into another folder, a log-in
// favourite keeps its log-in data, address, settings and quick key: opened
// from the panel afterwards it logs in.
TEST_P(AutoLoginTest, ACutLogInFavouritePastedElsewhereStillLogsIn) {
  const int from = AddLink(QString(), true, "From");
  const int to = AddLink(QString(), true, "To");
  const int link = AddLink(QString());  // a taught link keeps its address in the log-in row
  Exec("update favorites set LOGIN=true, PARENTID=:p, NO_SCRIPTS=true where DBID=:id", {{"p", from}, {"id", link}});
  Exec("insert into favorites_login (LINK_ID, METHOD, START_URL, FORM_INDEX, LOGIN_NAME, LOGIN, PASSWORD_NAME, "
       "PASSWORD, SUBMIT_TYPE, SUBMIT_NAME) values (:id, 0, :s, 1, 'user', 'ann1', 'pass', 'pw1', 1, 'go')",
       {{"id", link}, {"s", server.url("/login")}});
  // Taken before the cut, so that the checks at the end can tell whether the pasted favourite kept
  // its identity.
  const QString guid = Value("select GUID from favorites where DBID=:id", link).toString();
  ASSERT_TRUE(dm->LinkQuickKey(guid, "bank", server.url("/login")));
  favoritesTreePort.Get()->ResetFavoritesTree();
  favorites::TfrFavorites* sheet = favorites::Sheet();
  ASSERT_NE(sheet, nullptr);
  favorites::FavoritesModel* tree = favorites::MainTree();
  const auto open = [&](int folder) { sheet->treeKF->expand(sheet->treeKF->Items()->IndexOf(tree->FindNode(folder))); };

  open(from);
  // Drawn once; then rated elsewhere (another user, another window).
  EXPECT_EQ(sheet->treeKF->Items()->IndexOf(tree->FindNode(link)).data(favorites::FavoritesItemModel::RatingRole).toInt(), 0);
  // Written straight to the database, past the panel, which has already drawn the favourite
  // without stars. The pasted node must therefore read the rating again and not reuse what was
  // drawn.
  Exec("update favorites set RATING=3 where DBID=:id", {{"id", link}});
  sheet->treeKF->SelectNode(tree->FindNode(link));
  sheet->A.aFavoritesCut->trigger();
  EXPECT_EQ(tree->FindNode(link), nullptr);
  sheet->treeKF->SelectNode(tree->FindNode(to));
  sheet->A.aFavoritesPaste->trigger();
  open(to);
  // Looked up under the old DBID, so the paste has to keep the row's number and not make a copy
  // under a new one.
  favorites::FavoriteNode* pasted = tree->FindNode(link);
  ASSERT_NE(pasted, nullptr) << tree->Picture().toStdString();
  EXPECT_EQ(pasted->Parent->Data, to);
  // Where it was pasted it shows its key and its stars as stored now.
  const QModelIndex shown = sheet->treeKF->Items()->IndexOf(pasted);
  EXPECT_TRUE(shown.data(favorites::FavoritesItemModel::LoginRole).toBool());
  EXPECT_EQ(shown.data(favorites::FavoritesItemModel::RatingRole).toInt(), 3);
  EXPECT_TRUE(Value("select NO_SCRIPTS from favorites where DBID=:id", link).toBool());
  EXPECT_EQ(Value("select START_URL from favorites_login where LINK_ID=:id", link).toString(), server.url("/login"));
  // The quick key still names it.
  EXPECT_EQ(dm->QuickKeyOfGuid(guid), "bank");
  EXPECT_EQ(favorites::Store()->FavoriteDbidOfGuid(guid), link);

  const int page = NewPage();
  // Opens it through the panel's own action, so the node's link to the stored favourite is tested
  // along with the log-in data.
  sheet->treeKF->SelectNode(pasted);
  sheet->A.aFavoritesGo->trigger();
  const QList<QStringList> posts = Posts();
  ASSERT_EQ(posts.size(), 1);
  EXPECT_TRUE(posts[0].contains("user=ann1"));
  EXPECT_TRUE(posts[0].contains("pass=pw1"));
  EXPECT_EQ(tabs.list().PageById(page)->FavoriteId, link);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_P(AutoLoginTest, WaitForPageEndsAfterItsBudgetOrWhenTheProgramCloses) {
  LoopbackHttpServer::Response stall;
  stall.body = "<html><body>never";
  // The server sends the start of the page and never ends the response, so the browser stays in
  // the loading state for as long as the test needs.
  stall.neverFinish = true;
  server.setRoute("/never", stall);
  const int page = NewPage();
  velm::web::WebBrowser* browser = tabs.list().BrowserById(page);
  browser->Navigate(server.url("/never"));
  // Waits until the request has arrived, so the wait under test begins with a load that is really
  // under way.
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/never") > 0; }));

  favorites::WaitBudget budget;
  budget.ticks = 20;
  budget.tickMs = 20;
  int asks = 0;
  // Counts the calls and is never true, as the counter only grows from 0; the wait can therefore
  // end only by its budget, 20 pauses of 20 ms or about 0.4 seconds.
  budget.closing = [&] { return ++asks < 0; };
  EXPECT_EQ(favorites::WaitForPage(browser, budget), WaitResult::TimedOut);
  EXPECT_EQ(asks, 21);  // once before each pause and once after the last

  // A budget of about a minute (601 pauses of 100 ms), far more than the test takes, so an end by
  // timeout cannot be mistaken for one by closing.
  budget.ticks = 601;
  budget.tickMs = 100;
  asks = 0;
  bool closing = false;
  // Fires during the first pause, which shows that events are handled while waiting. The first
  // question gets no, the next one yes, so about two are expected and the limit of 3 leaves room
  // for one more.
  QTimer::singleShot(50, [&] { closing = true; });
  budget.closing = [&] { ++asks; return closing; };
  EXPECT_EQ(favorites::WaitForPage(browser, budget), WaitResult::Closing);
  EXPECT_LE(asks, 3);
  // The response never ends by itself, so the load is stopped before the fixture is taken down.
  browser->Stop();
}

// Gives the runs readable names, so a failure shows the engine instead of a parameter number.
INSTANTIATE_TEST_SUITE_P(Engines, AutoLoginTest, ::testing::Values(Engine::Headless, Engine::WebEngine),
                         [](const auto& info) { return info.param == Engine::Headless ? "Headless" : "WebEngine"; });

}  // namespace
}  // namespace velm::test
