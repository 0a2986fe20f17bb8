// A run of the program as far as its downloads' staging goes: it starts the
// web engine's profile as the program does, leaves a waiting file in its
// staging folder (<name>.part), prints "ready <file>" and runs until its
// stdin closes.
//   web_waiting_run <name>
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString name = QString::fromLocal8Bit(argv[1]) + QStringLiteral(".part");
  velm::web::PrepareBeforeApplication();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("waiting_run"));
  velm::web::CurrentProfile();
  const QString file = QDir(velm::web::PageDownloads::StagingFolder()).filePath(name);
  QFile waiting(file);
  if (!waiting.open(QIODevice::WriteOnly) || waiting.write("waiting") != 7) return 1;
  waiting.close();
  std::printf("ready %s\n", qPrintable(file));
  std::fflush(stdout);
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  return app.exec();
}
