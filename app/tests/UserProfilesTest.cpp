// Each user browses with a web profile of his own: the program's modules as
// it starts them, users logging in and out through the data module's log-in,
// and pages in the real engine against a loopback site that sets a cookie.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

class UserProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "/set?<name>" gives the cookie who=<name>; every page shows the cookies it was sent.
    server.setHandler([](const LoopbackHttpServer::Request& request) {
      LoopbackHttpServer::Response r;
      r.body = "<html><body>" + QString::fromUtf8(request.headers.value("cookie")).toHtmlEscaped().toUtf8() + "</body></html>";
      if (request.path.startsWith("/set?"))
        r.headers = {{"Set-Cookie", "who=" + request.path.mid(5) + "; Max-Age=86400; Path=/"}};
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

}  // namespace
}  // namespace velm::test
