#pragma once
// Showing that the program waits (for a table another program holds, for a
// program it started): the pointer turns busy and what waits to be painted
// is painted first, so no window keeps an old picture through the wait.
// Every wait of the program shows itself through here.
#include <functional>

namespace velm {

// While one lives on the GUI thread, the pointer is busy (made on another
// thread, or without a GUI application, it does nothing).
class WaitIndication {
 public:
  WaitIndication();
  ~WaitIndication();
  WaitIndication(const WaitIndication&) = delete;
  WaitIndication& operator=(const WaitIndication&) = delete;

 private:
  bool shown_ = false;
};

// For a wait found only once it has begun (a lock met inside a table read):
// shown until the program is back in its event loop.
void ShowWaitUntilIdle();

// Runs the blocking `work` on a thread of its own while the GUI thread keeps
// painting its windows (user input waits till the end) and shows the wait;
// what `work` throws is thrown here. Off the GUI thread it simply runs it.
void RunShowingWait(const std::function<void()>& work);

}  // namespace velm
