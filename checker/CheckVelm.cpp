// Entry of the database checker: opens its window and ends when it is closed.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("CheckVelm"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Velmorant diagnostics"));
  window.resize(420, 300);
  window.show();
  return app.exec();
}
