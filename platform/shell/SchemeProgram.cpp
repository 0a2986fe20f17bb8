#include "platform/shell/SchemeProgram.h"
#include "platform/core/Guard.h"

#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace velm::desktop {

namespace {

int queryLimitMs = SchemeProgram::kQueryMs;
// A desktop entry is a few kilobytes; what is longer is not one.
constexpr qint64 kMaxEntryBytes = 256 * 1024;
constexpr int kMaxNameChars = 200;

SchemeProgram* replaced = nullptr;

// The desktop entry xdg-mime names for the scheme, e.g. "org.example.Viewer.desktop".
QString DefaultEntry(const QString& scheme, int limitMs) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (tool.isEmpty()) return {};
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
  if (!query.waitForFinished(limitMs)) {
    query.kill();
    query.waitForFinished(1000);
    return {};
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  // One entry, or several separated by ";": the first is the default.
  const QString entry = QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char(';'), 0, 0).trimmed();
  static const QRegularExpression kEntryName(QStringLiteral("^[A-Za-z0-9_.+-]+\\.desktop$"));
  return kEntryName.match(entry).hasMatch() ? entry : QString();
}

QString DesktopProgramName(const QString& scheme, int limitMs) {
  const QString entry = DefaultEntry(scheme, limitMs);
  if (entry.isEmpty()) return {};
  QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  return DesktopEntryName(file.read(kMaxEntryBytes));
}

}  // namespace

QString DesktopEntryName(const QByteArray& entry) {
  bool inGroup = false;
  for (const QByteArray& raw : entry.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup || !line.startsWith("Name")) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed() != "Name") continue;
    QString name = QString::fromUtf8(line.mid(eq + 1)).trimmed().left(kMaxNameChars);
    // Shown in a question: control characters are left out.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    return name;
  }
  return {};
}

SchemeProgram::NameQuery SchemeProgram::ProgramNameQuery(const QString& scheme) const {
  // The process is the look-up's own, started and reaped on its thread.
  return [scheme, limitMs = queryLimitMs] { return DesktopProgramName(scheme, limitMs); };
}

QString SchemeProgram::ProgramName(const QString& scheme) const { return ProgramNameQuery(scheme)(); }

void SchemeProgram::ProgramNameLater(const QString& scheme, QObject* context,
                                     std::function<void(const QString&)> answer) const {
  // The worker touches only the promise; the watcher, a child of the
  // context, goes with it, and with it the answer.
  auto promise = std::make_shared<QPromise<QString>>();
  auto* watcher = new QFutureWatcher<QString>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, answer = std::move(answer)] {
    const QString name = watcher->future().resultCount() > 0 ? watcher->result() : QString();
    watcher->deleteLater();
    answer(name);
  });
  watcher->setFuture(promise->future());
  promise->start();
  QThreadPool::globalInstance()->start([promise, query = ProgramNameQuery(scheme)] {
    QString name;
    try {
      name = query();
    } catch (...) {
      // No name: the question still comes, without one, and the log says why.
      velm::GuardCaught(__LINE__, ": SchemeProgram:: Exception:\n");
    }
    promise->addResult(name);
    promise->finish();
  });
}

bool SchemeProgram::Open(const QUrl& url) {
  // The address goes as one argument to the opener, never through a shell.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return !opener.isEmpty() && QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}

SchemeProgram& SchemeProgram::Current() {
  static SchemeProgram desktop;
  return replaced ? *replaced : desktop;
}

void SchemeProgram::Replace(SchemeProgram* programs) { replaced = programs; }

void SchemeProgram::SetQueryLimit(int ms) { queryLimitMs = ms; }

}  // namespace velm::desktop
