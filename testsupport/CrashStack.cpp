#include "testsupport/CrashStack.h"

#include <csignal>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace velm::test {

namespace {

// The handler's own stack: a stack overflow leaves no room on the thread's
// stack to run it, and the crash would end without a word. It needs the
// unwinder's frames and backtrace_symbols_fd's, well inside this.
constexpr size_t kHandlerStackBytes = 256 * 1024;
alignas(16) char handlerStack[kHandlerStackBytes];

void WriteStack(int signal) {
  char line[] = "\nfatal signal   ; stack:\n";
  line[14] = char('0' + signal / 10 % 10);
  line[15] = char('0' + signal % 10);
  if (::write(2, line, sizeof line - 1) > 0) {
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void WriteStackOnCrashes() {
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder now, not in the handler
  stack_t own{};
  own.ss_sp = handlerStack;
  own.ss_size = sizeof handlerStack;
  const bool ownStack = sigaltstack(&own, nullptr) == 0;
  struct sigaction action {};
  action.sa_handler = WriteStack;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | (ownStack ? SA_ONSTACK : 0);
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &action, nullptr);
}

}  // namespace velm::test
