#pragma once
#include <functional>

namespace velm::test {

// The longest a test waits for what it checks: room for a machine busy with
// other work (what holds returns at once anyway, so only a fault waits it out).
inline constexpr int kWaitLimitMs = 60000;

// Runs the event loop until `done` holds or the time is up, polling every
// `pollMs`. Unlike QTest::qWaitFor it never sleeps, which WebEngine's own
// tasks need to run at full speed.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kWaitLimitMs, int pollMs = 5);

// Runs the event loop until every timer started before, with an interval up
// to `intervalMs`, has had its turn: a precise marker of twice that interval,
// started now, comes after them however busy the machine. A test that checks
// that a timer did nothing waits for this instead of a guessed time.
bool LetTimersRun(int intervalMs);

}  // namespace velm::test
