#pragma once
// The title a desktop shows for a window: Qt's desktop platforms append the
// application's display name, once the program has set one, to a title that
// does not already end with it (the offscreen platform of the tests shows no
// title at all).
#include <QString>

namespace velm::test {

QString DesktopTitle(const QString& windowTitle);

}  // namespace velm::test
