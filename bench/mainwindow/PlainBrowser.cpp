// The smallest WebEngine browser: one window, one view, the address given.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1000, 700);
  view.show();
  if (argc > 1) view.load(QUrl(QString::fromLocal8Bit(argv[argc - 1])));
  return app.exec();
}
