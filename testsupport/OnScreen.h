#pragma once
// Runs tests of the running test program again on a private X server
// (Xvfb), where the engine paints and composites its pages as on a desktop:
// faults of shown pages (a crash at the first paint) do not occur on the
// offscreen platform the tests run on.
#include <QString>

namespace velm::test {

struct ScreenRun {
  bool started = false;  // false: no Xvfb, or it did not start (`why` says)
  QString why;
  bool crashed = false;  // the program ended on a signal
  int exitCode = -1;
  QString output;        // standard output and error, in order
};

// Runs the tests `filter` of this program's group `groupFile` (its test
// source file name) on a fresh X server, and waits for them.
ScreenRun RunOnScreen(const QString& groupFile, const QString& filter, int timeoutMs = 600000);

// True inside a run of RunOnScreen.
bool OnScreen();

}  // namespace velm::test
