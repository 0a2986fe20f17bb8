// Runs on a real X display with a tray host: shows a tray icon, waits until
// the host has embedded it, clicks it and reports what happened on stdout.
// Exit 0: appeared and clicked; 2: no tray host answered; 1: failure.
#include "components/Qentrayicon.h"
#include "components/tests/IconFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QElapsedTimer clock;
  clock.start();
  while (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (clock.elapsed() > 60000) return 2;
    QTest::qWait(100);
  }
  TQENTrayIcon tray;
  bool clicked = false;
  tray.OnClick = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    clicked = b == Qt::LeftButton;
  };
  velm::TIcon icon;
  icon.LoadFromBytes(velm::test::MakeIconFile(8, 0x90));
  tray.SetIcon(&icon);
  tray.SetHint("Velmorant probe");
  if (!tray.Added()) {
    std::puts("not added");
    return 1;
  }
  // The icon's own window, once the host has mapped it.
  QWidget* shown = nullptr;
  if (!QTest::qWaitFor(
          [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
              if (QByteArray(w->metaObject()->className()).contains("SystemTrayIcon") && w->isVisible() &&
                  w->windowHandle() && w->windowHandle()->isExposed())
                shown = w;
            return shown != nullptr;
          },
          60000)) {
    std::puts("not embedded");
    return 1;
  }
  std::printf("appeared %dx%d\n", shown->width(), shown->height());
  QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {}, QPoint(shown->width() / 2, shown->height() / 2));
  if (!QTest::qWaitFor([&] { return clicked; }, 60000)) {
    std::puts("no click");
    return 1;
  }
  std::puts("clicked");
  std::fflush(stdout);
  return 0;
}
