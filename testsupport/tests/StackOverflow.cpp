// Recurses until the stack runs out, with the crash handler the test
// programs install: what it writes is what a test program that overflows its
// stack leaves behind.
#include "testsupport/CrashStack.h"

#include <sys/resource.h>

namespace {

// Not a tail call, and a frame the compiler cannot fold away; the end it
// never reaches keeps the compiler from calling it endless.
int Deeper(int depth) {
  if (depth < 0) return 0;
  volatile char frame[512];
  frame[0] = char(depth);
  return Deeper(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char**) {
  // A small stack runs out fast, however large the machine's default; and
  // the crash leaves no core file behind.
  const rlimit stack{1 << 20, 1 << 20}, core{0, 0};
  setrlimit(RLIMIT_STACK, &stack);
  setrlimit(RLIMIT_CORE, &core);
  velm::test::WriteStackOnCrashes();
  return Deeper(argc);
}
