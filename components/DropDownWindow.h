#pragma once
// What the drop-down windows of the input controls share: placement under
// their control, the window kind, and the keys that belong to them.

#include <QKeyEvent>
#include <functional>
#include <QPoint>
#include <QWidget>

namespace velm {
// Places a drop-down under the control, or above it when the screen ends first.
QPoint DropDownPosition(const QWidget* control, int dropDownHeight);
// Alt+Up and Alt+Down always, Enter and Esc while a drop-down is shown.
bool IsDropDownKey(const QKeyEvent& e, bool dropped);
// The drop-down keys of an edit: Enter closes an open drop-down taking its
// value, Esc closes it without; Alt+Up/Down opens or closes it. The key is
// zeroed when it was used. False for every other key.
bool DoDropDownKey(int& key, Qt::KeyboardModifiers shift, bool dropped,
                   const std::function<void(bool accept)>& closeUp, const std::function<void()>& dropDown);
// Makes a widget a top-most tool window that shows without taking the focus.
void MakeDropDownWindow(QWidget* w);
}  // namespace velm
