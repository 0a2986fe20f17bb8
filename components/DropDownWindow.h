#pragma once
// What the drop-down windows of the input controls share: placement under
// their control, the window kind, and the keys that belong to them.

#include <QKeyEvent>
#include <QPoint>
#include <QWidget>

namespace velm {
// Places a drop-down under the control, or above it when the screen ends first.
QPoint DropDownPosition(const QWidget* control, int dropDownHeight);
// Alt+Up and Alt+Down always, Enter and Esc while a drop-down is shown.
bool IsDropDownKey(const QKeyEvent& e, bool dropped);
// Makes a widget a top-most tool window that shows without taking the focus.
void MakeDropDownWindow(QWidget* w);
}  // namespace velm
