#include "platform/shell/Mail.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velm::desktop {

namespace {

int queryLimitMs = Mail::kQueryMs;

Mail* replaced = nullptr;

}  // namespace

bool Mail::HasProgram() {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (tool.isEmpty()) return true;
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  if (!query.waitForFinished(queryLimitMs)) {
    query.kill();
    query.waitForFinished(1000);
    return true;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return true;
  // The answer is the handler's desktop entry; nothing means no handler.
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool Mail::Open(const QString& mailto) { return HasProgram() && Start(mailto); }

bool Mail::Start(const QString& mailto) {
  // The address goes as one argument to the opener, never through a shell.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) return QProcess::startDetached(opener, {mailto});
  return QDesktopServices::openUrl(QUrl(mailto, QUrl::StrictMode));
}

Mail& Mail::Current() {
  static Mail desktop;
  return replaced ? *replaced : desktop;
}

void Mail::Replace(Mail* mail) { replaced = mail; }

void Mail::SetQueryLimit(int ms) { queryLimitMs = ms; }

QString NoMailProgramText() {
  return QStringLiteral("No mail program answered: the desktop has no program set for mail (mailto:) links.");
}

}  // namespace velm::desktop
