#pragma once
// Event handler types of the input controls: the sender first, as the
// controls' owners expect.

#include <QObject>
#include <QPoint>
#include <functional>

namespace velm {
using NotifyEvent = std::function<void(QObject* sender)>;
using MouseEvent = std::function<void(QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)>;
}  // namespace velm
