#include "testsupport/CrashStack.h"

#include <csignal>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace velm::test {

namespace {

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
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, WriteStack);
}

}  // namespace velm::test
