#pragma once
#include <functional>

namespace velm::test {

// Runs the event loop until `done` holds or the time is up, polling every
// `pollMs`. Unlike QTest::qWaitFor it never sleeps, which WebEngine's own
// tasks need to run at full speed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000, int pollMs = 5);

}  // namespace velm::test
