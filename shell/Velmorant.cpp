// Entry of the browser. For now it opens its main window and ends when it is
// closed; the start-up sequence grows here as the modules arrive.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Velmorant"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Velmorant"));
  window.resize(800, 600);
  window.show();
  return app.exec();
}
