/*
 * Holds one process-wide handler for exceptions raised in event code; while that handler is empty,
 * a reported exception becomes a Qt warning instead.
 */
#include "components/ClassLibraryErrors.h"

#include <QtGlobal>

namespace velm {
namespace {
ExceptionHandler& handler() {
  static ExceptionHandler h;
  return h;
}
}  // namespace

ExceptionHandler SetComponentExceptionHandler(ExceptionHandler h) {
  ExceptionHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

void HandleComponentException(const std::exception& e) {
  if (handler())
    handler()(e);
  else
    qWarning("Exception in an event handler: %s", e.what());
}

}  // namespace velm
