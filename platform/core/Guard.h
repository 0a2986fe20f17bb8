#pragma once
// Guard runs a handler and lets no exception out of it: what it catches is
// written to the program log as the handler's line ("<line>: <unit>::
// Exception:\n<class>: <message>") and the handler ends there. An error a
// handler swallows without such a line is lost to whoever reads the log.

#include <QString>

#include <exception>

namespace velm {

// Where guard lines go. The composition root points it at the program log;
// until then (and in tests) they go to Qt's warning channel.
using GuardLogSink = void (*)(const QString& line);
void SetGuardLogSink(GuardLogSink sink);

// The exception's class as the program names it in its log.
QString ExceptionClassName(const std::exception& e);
// The handler's log line; e null for an exception that is not a std::exception.
QString GuardLogLine(int line, const char* tag, const std::exception* e);
void WriteGuardLine(const QString& line);

// For a handler whose body is long: inside its catch (...) block, writes the
// line of the exception being handled (as Guard would).
void GuardCaught(int line, const char* tag) noexcept;

// Runs the handler; true when it ran through, false after a logged exception.
template <class F>
bool Guard(int line, const char* tag, F&& handler) noexcept {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    try {
      WriteGuardLine(GuardLogLine(line, tag, &e));
    } catch (...) {  // a log that cannot be written stops nothing
    }
  } catch (...) {
    try {
      WriteGuardLine(GuardLogLine(line, tag, nullptr));
    } catch (...) {  // a log that cannot be written stops nothing
    }
  }
  return false;
}

}  // namespace velm
