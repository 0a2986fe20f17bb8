#include "testsupport/DesktopTitle.h"

#include <QGuiApplication>

namespace velm::test {

QString DesktopTitle(const QString& windowTitle) {
  // A display name never set follows the application's name: the name is
  // changed for a moment to tell the two apart.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(name + QStringLiteral(" (probe)"));
  const QString display = QGuiApplication::applicationDisplayName();
  const bool set = display != QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(name);
  if (!set || windowTitle.endsWith(display)) return windowTitle;
  return windowTitle.isEmpty() ? display : windowTitle + QStringLiteral(" \u2014 ") + display;
}

}  // namespace velm::test
