#pragma once
// Errors the program's own controls raise, with the class library's names,
// and the hook that stands for the application's exception handler: event
// handlers of the controls that must not let an exception escape hand it here.
#include <QString>
#include <functional>
#include <stdexcept>

namespace velm {

class ComponentError : public std::runtime_error {
 public:
  explicit ComponentError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// A list index or a list operation that cannot be done.
class EListError : public ComponentError {
  using ComponentError::ComponentError;
};
// A property value that the current state of a control does not allow.
class EInvalidOperation : public ComponentError {
  using ComponentError::ComponentError;
};
// A stream that ends early or announces more than it holds.
class EReadError : public ComponentError {
  using ComponentError::ComponentError;
};
// A component created with an owner it cannot work with.
class EComponentError : public ComponentError {
  using ComponentError::ComponentError;
};

using ExceptionHandler = std::function<void(const std::exception&)>;

// Installs the handler that receives exceptions raised by event handlers
// (OnShow, OnHide, tray clicks…); returns the previous one. The default
// handler writes a warning.
ExceptionHandler SetComponentExceptionHandler(ExceptionHandler handler);
void HandleComponentException(const std::exception& e);

// Runs fn and passes any exception to the component exception handler.
template <typename Fn>
void GuardEvent(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    HandleComponentException(e);
  }
}

}  // namespace velm
