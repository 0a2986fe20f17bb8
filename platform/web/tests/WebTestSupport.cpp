/*
 * Gives the browser tests their engine setup, their browsers and a text record of browser events.
 * The initializer of kPrepared registers a hook that sets the sandbox, GPU and resolver options
 * before the application is made. A test then takes a browser from MakeBrowser, puts an EventLog
 * on it before navigating, and waits on the log's count of top-level completions.
 */
#include "platform/web/tests/WebTestSupport.h"

#include "platform/web/EmbeddedWB.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "testsupport/TestMain.h"

#include <QElapsedTimer>
#include <unistd.h>
#include <QEventLoop>
#include <QTimer>

namespace velm::web::test {
namespace {
// WebEngine reaches nothing but loopback and the internal host.
const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  // Tests run as root on machines without a GPU; make sure WebEngine knows,
  // also when the test runner passed on only part of the environment.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains("--disable-gpu"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu").toLocal8Bit());
  // The two test hosts stand before the offline rules, whose catch-all would otherwise match them
  // first.
  WebSetupOptions options;
  // More hosts on the loopback server, for documents of other sites.
  options.extraResolverRules << QString("MAP %1 127.0.0.1").arg(kOtherTestHost)
                             << QString("MAP %1 127.0.0.1").arg(kLookAlikeTestHost) << kOfflineResolverRules;
  PrepareBeforeApplication(options);
});
}  // namespace

std::string EngineName(Engine engine) { return engine == Engine::Headless ? "Headless" : "WebEngine"; }

std::unique_ptr<WebBrowser> MakeBrowser(Engine engine) {
  Q_UNUSED(kPrepared);
  if (engine == Engine::Headless) return std::make_unique<HeadlessBrowser>();
  auto browser = std::make_unique<TEmbeddedWB>();
  browser->resize(800, 600);
  browser->show();
  return browser;
}

// The log is the context of each connection, so destroying it ends them. A line is added before
// onBefore or onNewWindow runs, so an event the test cancels is recorded too.
EventLog::EventLog(WebBrowser* browser) {
  connect(browser, &WebBrowser::BeforeNavigate2, this, [this](WebBrowser*, BeforeNavigate2Args* a) {
    lines << "Before " + a->url;
    if (onBefore) onBefore(a);
  });
  connect(browser, &WebBrowser::NavigateComplete2, this, [this](WebBrowser*, const QString& url) { lines << "NavComplete " + url; });
  connect(browser, &WebBrowser::DocumentComplete, this, [this, browser](WebBrowser*, const QString& url, bool top) {
    lines << "DocComplete " + url + (top ? " top" : " frame");
    if (top) {
      // Read inside the signal, since a test looking later could find the browser in another
      // state.
      readyStateAtTopComplete = browser->ReadyState();
      busyAtTopComplete = browser->Busy();
      ++topCompletes;
    }
  });
  connect(browser, &WebBrowser::NavigateError, this, [this](WebBrowser*, NavigateErrorArgs* a) {
    lines << "Error " + QString::number(int(a->kind)) + " " + a->url;
    ++errors;
  });
  connect(browser, &WebBrowser::NewWindow2, this, [this](WebBrowser*, NewWindow2Args* a) {
    lines << "NewWindow " + a->url;
    if (onNewWindow) onNewWindow(a);
  });
  connect(browser, &WebBrowser::DownloadBegin, this, [this] { lines << "DownloadBegin"; });
  connect(browser, &WebBrowser::DownloadComplete, this, [this] { lines << "DownloadComplete"; });
}


ClaimWait::ClaimWait(int ms) { TEmbeddedWB::ClaimWaitMs = ms; }
// Puts back the default, not the value found at construction, so one must not live inside
// another's life.
ClaimWait::~ClaimWait() { TEmbeddedWB::ClaimWaitMs = TEmbeddedWB::kClaimWaitMs; }

// The count runs from the log's creation, so completions that came before this call count too.
bool EventLog::waitForTopComplete(int count, int timeoutMs) {
  return WaitUntil([&] { return topCompletes >= count; }, timeoutMs);
}

QStringList EventLog::only(const QString& prefix) const {
  QStringList out;
  for (const QString& l : lines)
    if (l.startsWith(prefix)) out << l;
  return out;
}

bool NavigateAndWait(WebBrowser* browser, EventLog& log, const QString& url, int timeoutMs) {
  // Taken before Navigate so that a completion during the call counts: with 2 so far, the wait is
  // for 3. Let an earlier load finish first, as its completion would count as well.
  const int before = log.topCompletes;
  browser->Navigate(url);
  return log.waitForTopComplete(before + 1, timeoutMs);
}

}  // namespace velm::web::test
