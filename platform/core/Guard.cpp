/*
 * Turns a caught exception into one line of text and hands it to the installed sink, or to Qt's
 * warning channel while none is set. GuardCaught rethrows the exception in flight to learn its
 * type, GuardLogLine formats it and WriteGuardLine delivers it. The sink pointer is atomic, so it
 * can be replaced while another thread logs.
 */
#include "platform/core/Guard.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace velm {

namespace {
std::atomic<GuardLogSink> guardLogSink{nullptr};
}

void SetGuardLogSink(GuardLogSink sink) { guardLogSink.store(sink); }

QString ExceptionClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

QString GuardLogLine(int line, const char* tag, const std::exception* e) {
  const QString what = e ? ExceptionClassName(*e) + QStringLiteral(": ") + QString::fromUtf8(e->what())
                         : QStringLiteral("Exception: an exception of an unknown kind");
  return QString::number(line) + QString::fromUtf8(tag) + what;
}

void WriteGuardLine(const QString& line) {
  if (GuardLogSink sink = guardLogSink.load())
    sink(line);
  else
    qWarning("%s", qPrintable(line));
}

void GuardCaught(int line, const char* tag) noexcept {
  // A bare throw with no exception in flight calls std::terminate, which the catch blocks below
  // could not stop.
  if (!std::current_exception()) return;
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      WriteGuardLine(GuardLogLine(line, tag, &e));
    } catch (...) {
      WriteGuardLine(GuardLogLine(line, tag, nullptr));
    }
  } catch (...) {  // no exception being handled, or a log that cannot be written
  }
}

}  // namespace velm
