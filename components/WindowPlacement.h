#pragma once
// Placing a top-level window before it shows: over its owner's window (or in
// the middle of the screen without one), always inside the available area of
// the screen it lands on (FitInside). Every window the program places itself
// goes through here.
class QWidget;

namespace velm {

// Centred over `owner`'s window; `owner` may be any widget inside it, or null.
void CentreOver(QWidget* window, const QWidget* owner);

}  // namespace velm
