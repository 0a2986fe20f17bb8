#pragma once
// What the telephone-directory driver needs of the desktop: the top-level
// windows of a process, the children of a window, pressing a button and
// setting an edit box's text. The accessibility bus implements it in the
// program; tests may script it.
#include <QList>
#include <QString>
#include <QtGlobal>

namespace velm {

// A window as the desktop names it; 0 is no window.
using DesktopHandle = quint64;

enum class DesktopWindowKind { Other, Container, Button, Edit };

struct DesktopWindow {
  DesktopHandle handle = 0;
  QString text;  // the label, without the mnemonic's "&"
  DesktopWindowKind kind = DesktopWindowKind::Other;
  bool visible = true;
  bool enabled = true;
  bool dialog = false;  // a top-level dialog rather than a main window
};

class PhoneDiscDesktop {
 public:
  virtual ~PhoneDiscDesktop() = default;
  // The top-level windows of the process, in the desktop's order; empty
  // while the process has none (or has not joined the desktop yet).
  virtual QList<DesktopWindow> TopLevelWindows(qint64 pid) = 0;
  // The window's direct children, in order.
  virtual QList<DesktopWindow> Children(DesktopHandle window) = 0;
  virtual bool Press(DesktopHandle button) = 0;
  // Replaces the edit box's whole text.
  virtual bool SetText(DesktopHandle edit, const QString& text) = 0;
  // Whether the window still exists.
  virtual bool Exists(DesktopHandle window) = 0;
  // The handles given so far are no longer needed.
  virtual void Forget() = 0;
  // Why the desktop cannot be used (empty when it can).
  virtual QString Problem() = 0;
};

}  // namespace velm
