#pragma once
// Threads a program starts for work in the background (the start's table
// preparation, the table keys' derivations, the internal host's server, the
// version check) end before `main` returns. A thread still running when the
// process's exit handlers run meets libraries they have already torn down
// (the cipher library's cleanup is one) and takes the process down with it;
// a static that stops its thread in its destructor does so too late.
//
// So whoever starts such a thread registers, once, how to stop it, and each
// program's `main` holds a BackgroundWorkEnd, whose end runs every stop on
// every way out of `main`: a normal end, a failed start, an end asked for at
// any moment of the start.
#include <functional>

namespace velm {

// `stop` ends the work (cooperatively where it can) and joins its threads.
// It stays registered: it must do nothing when nothing runs, and may run
// more than once.
void OnBackgroundWorkEnd(std::function<void()> stop);

// Runs every registered stop, the last registered first (later work may
// wait on earlier work, never the other way round).
void EndBackgroundWork();

// Held by `main`, before anything that may start background work.
class BackgroundWorkEnd {
 public:
  BackgroundWorkEnd() = default;
  ~BackgroundWorkEnd() { EndBackgroundWork(); }
  BackgroundWorkEnd(const BackgroundWorkEnd&) = delete;
  BackgroundWorkEnd& operator=(const BackgroundWorkEnd&) = delete;
};

}  // namespace velm
