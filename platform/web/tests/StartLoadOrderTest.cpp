// The start's first page loads ahead of the pages opened before it.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/StartLoadOrder.h"
#include "platform/web/WebSetup.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

using velm::test::LoopbackHttpServer;

// A hold that only its leading loads end: the machine's speed decides nothing.
constexpr int kNoLimitMs = 10 * 60 * 1000;

class StartLoadOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {"/home", "/first", "/again"})
      server_.setPage(path, QByteArray("<html><body>") + path + "</body></html>");
  }
  void TearDown() override {
    // Nothing stays held for the next test.
    EXPECT_TRUE(WaitUntil([] { return !startload::Active(); }));
  }
  QStringList requested() const {
    QStringList paths;
    for (const auto& request : server_.requests()) paths << QString::fromLatin1(request.path);
    return paths;
  }
  LoopbackHttpServer server_;
};

// The browser asked for before the log-in is made at the log-in, on the
// profile of the user who logged in; a switch before it is taken remakes it.
TEST_F(StartLoadOrderTest, TheFirstBrowserIsReadiedOnTheProfileOfTheUserLoggedIn) {
  startload::Hold(kNoLimitMs);
  startload::Lead();
  startload::PrepareFirstBrowser();
  EXPECT_EQ(startload::TakeFirstBrowser(nullptr), nullptr) << "nobody logged in: nothing readied";
  UseProfileOf(41);
  UseProfileOf(42);
  std::unique_ptr<TEmbeddedWB> first(startload::TakeFirstBrowser(nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->page()->profile(), CurrentProfile());
  EXPECT_EQ(first->page()->profile()->persistentStoragePath(), UserProfileFolder(42) + "/storage");
  // Taken, it is a page: a later switch makes its page anew on the profile in use.
  UseProfileOf(43);
  EXPECT_EQ(first->page()->profile(), CurrentProfile());
  first.reset();
  startload::Follow();
}

TEST_F(StartLoadOrderTest, TheFirstPageLoadsBeforeThePagesOpenedAheadOfIt) {
  UseProfileOf(1);
  auto waiting = MakeBrowser(Engine::WebEngine);
  EventLog waitingLog(waiting.get());
  startload::PrepareFirstBrowser();
  EXPECT_EQ(startload::TakeFirstBrowser(nullptr), nullptr) << "only a page opened while leading takes it";

  startload::Hold(kNoLimitMs);
  waiting->Navigate(server_.url("/home"));
  startload::Lead();
  std::unique_ptr<TEmbeddedWB> first(startload::TakeFirstBrowser(nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(startload::TakeFirstBrowser(nullptr), nullptr) << "taken once";
  // Its page counts as shown until the release (a hidden page's renderer is
  // put behind the others), then as its view is.
  auto* enginePage = first->findChild<QWebEnginePage*>();
  ASSERT_NE(enginePage, nullptr);
  EXPECT_TRUE(enginePage->isVisible());
  EventLog firstLog(first.get());
  int homeRequestsAtFirstComplete = -1;
  QObject::connect(first.get(), &WebBrowser::DocumentComplete, first.get(),
                   [&] { homeRequestsAtFirstComplete = server_.requestCount("/home"); });
  // What waits for the release (the window's first paint) runs once the
  // first page has loaded, and not for a context gone by then.
  int released = 0;
  bool firstLoadingAtRelease = true;
  startload::WhenReleased(first.get(), [&] {
    ++released;
    firstLoadingAtRelease = first->Busy();
  });
  {
    QObject gone;
    startload::WhenReleased(&gone, [] { ADD_FAILURE() << "ran for a context that is gone"; });
  }
  first->Navigate(server_.url("/first"));
  startload::Follow();
  QCoreApplication::processEvents();
  EXPECT_EQ(released, 0) << "the first page leads";

  ASSERT_TRUE(firstLog.waitForTopComplete());
  ASSERT_TRUE(waitingLog.waitForTopComplete());
  EXPECT_EQ(homeRequestsAtFirstComplete, 0);
  EXPECT_EQ(waiting->LocationURL(), server_.url("/home"));
  EXPECT_EQ(requested().filter("/home").size(), 1);
  EXPECT_FALSE(startload::Active());
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(firstLoadingAtRelease);
  EXPECT_FALSE(enginePage->isVisible()) << "its view was never shown";
  startload::WhenReleased(first.get(), [&] { ++released; });
  EXPECT_EQ(released, 2) << "with nothing held it runs at once";
}

TEST_F(StartLoadOrderTest, WaitingLoadsGoWhenNothingLeadsOrTheyAreReplaced) {
  struct Case {
    const char* name;
    int holdLimitMs;
    std::function<void(TEmbeddedWB*)> afterHold;  // with the hold ended
    const char* expected;                          // where the waiting page is at the end, "" nowhere
  };
  const Case cases[] = {
      {"nothing leads", kNoLimitMs, [](TEmbeddedWB*) { startload::Follow(); }, "/home"},
      {"the hold's limit", 300, [](TEmbeddedWB*) {}, "/home"},
      {"navigated again", kNoLimitMs, [this](TEmbeddedWB* b) {
         startload::Lead();
         b->Navigate(server_.url("/again"));
         startload::Follow();
       }, "/again"},
      {"stopped", kNoLimitMs, [](TEmbeddedWB* b) {
         b->Stop();
         startload::Follow();
       }, ""},
  };
  for (const Case& c : cases) {
    auto browser = MakeBrowser(Engine::WebEngine);
    auto* page = static_cast<TEmbeddedWB*>(browser.get());
    EventLog log(browser.get());
    const int homeBefore = server_.requestCount("/home");
    startload::Hold(c.holdLimitMs);
    page->Navigate(server_.url("/home"));
    c.afterHold(page);
    ASSERT_TRUE(WaitUntil([] { return !startload::Active(); })) << c.name;
    if (*c.expected) {
      ASSERT_TRUE(log.waitForTopComplete()) << c.name;
      EXPECT_EQ(page->LocationURL(), server_.url(c.expected)) << c.name;
    }
    if (QString(c.expected) != "/home") {
      QCoreApplication::processEvents();
      EXPECT_EQ(server_.requestCount("/home"), homeBefore) << c.name << ": the held load never went";
    }
  }
}

}  // namespace
}  // namespace velm::web::test
