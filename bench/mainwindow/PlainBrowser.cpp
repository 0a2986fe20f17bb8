// The smallest WebEngine browser that keeps what a browser keeps: one
// window, one view, a persistent profile (cookies and cache on disk, as the
// program's), the address given.
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWebEngineProfile profile(QStringLiteral("plain"));
  QWebEngineView view;
  view.setPage(new QWebEnginePage(&profile, &view));
  view.resize(1000, 700);
  view.show();
  if (argc > 1) view.load(QUrl(QString::fromLocal8Bit(argv[argc - 1])));
  return app.exec();
}
