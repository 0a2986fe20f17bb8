// Entry of the administration console: opens its window and ends when it is closed.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("AdminVelm"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("AdminVelm"));
  window.resize(800, 600);
  window.show();
  return app.exec();
}
