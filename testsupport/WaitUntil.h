#pragma once
#include <functional>

namespace velm::test {

// Runs the event loop until `done` holds or the time is up, polling every
// `pollMs`. Unlike QTest::qWaitFor it never sleeps, which WebEngine's own
// tasks need to run at full speed. The default limit leaves room for a
// machine busy with other work: what holds returns at once anyway.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000, int pollMs = 5);

}  // namespace velm::test
