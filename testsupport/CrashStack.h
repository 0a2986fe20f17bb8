#pragma once
// A crash, rare as it may be, leaves its stack on standard error: CTest and
// the benchmark table keep only what a program wrote, and a second run that
// passes would otherwise be all that is left of it.
namespace velm::test {

// Writes the stack on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (an
// aborted run: a failed check, a pure virtual call), then ends as the signal
// would have. The handler runs on a stack of its own, so a stack overflow of
// the thread that calls this (the main thread) is written too; one on
// another thread still ends without a word.
void WriteStackOnCrashes();

}  // namespace velm::test
