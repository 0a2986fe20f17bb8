/*
 * Holds at most one start failure for the whole process. Recording fills the slot only while it is
 * empty, and reading an empty slot gives a StartFailure with empty texts.
 */
#include "platform/core/StartFailure.h"

#include <optional>

namespace velm {
namespace {
std::optional<StartFailure>& First() {
  static std::optional<StartFailure> first;
  return first;
}
}  // namespace

QString StartFailure::Text() const {
  return file.isEmpty() ? cause : cause + QStringLiteral("\nFile: ") + file;
}

void RecordStartFailure(const QString& cause, const QString& file, bool shown) {
  if (!First()) First() = StartFailure{cause, file, shown};
}

bool StartFailed() { return First().has_value(); }
StartFailure FirstStartFailure() { return First().value_or(StartFailure{}); }
void ClearStartFailure() { First().reset(); }

}  // namespace velm
