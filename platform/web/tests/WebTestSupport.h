#pragma once
#include "testsupport/WaitUntil.h"
#include "platform/web/WebBrowser.h"
#include "testsupport/LoopbackHttpServer.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace velm::web::test {

enum class Engine { Headless, WebEngine };
// A host name that leads to the loopback servers of the tests (WebEngine only).
inline constexpr const char* kOtherTestHost = "other.test";
// Another, whose name has a Cyrillic "а" among Latin letters ("аpple.com").
inline constexpr const char* kLookAlikeTestHost = "xn--pple-43d.com";
std::string EngineName(Engine engine);
std::unique_ptr<WebBrowser> MakeBrowser(Engine engine);

// Records a browser's events as text lines ("Before <url>", "NavComplete <url>",
// "DocComplete <url> top|frame", "Error <kind>", "NewWindow <url>") and lets a
// test answer the events that take a cancel flag.
class EventLog : public QObject {
 public:
  explicit EventLog(WebBrowser* browser);
  QStringList lines;
  std::function<void(BeforeNavigate2Args*)> onBefore;
  std::function<void(NewWindow2Args*)> onNewWindow;
  int readyStateAtTopComplete = -1;
  bool busyAtTopComplete = true;
  int topCompletes = 0;
  int errors = 0;
  // Waits until `count` top-level document completions in all.
  bool waitForTopComplete(int count = 1, int timeoutMs = velm::test::kWaitLimitMs);
  QStringList only(const QString& prefix) const;
};

using velm::test::WaitUntil;

// For its life, the browsers wait this long for the claim of the document
// whose navigation the engine reports (TEmbeddedWB::ClaimWaitMs): a busy
// machine's slow way from a navigation to its claim decides nothing.
class ClaimWait {
 public:
  explicit ClaimWait(int ms);
  ~ClaimWait();
  ClaimWait(const ClaimWait&) = delete;
  ClaimWait& operator=(const ClaimWait&) = delete;
};

// Navigates and waits for the top document.
bool NavigateAndWait(WebBrowser* browser, EventLog& log, const QString& url, int timeoutMs = velm::test::kWaitLimitMs);

}  // namespace velm::web::test
