/*
 * Chooses the folder the program keeps its files in and builds the paths under it. The choice is
 * made afresh on each call, so a change of the environment or of write permission during a run can
 * move the result.
 */
#include "platform/core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace velm {

QString ExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // Before the application object exists: ask the kernel.
  QFileInfo exe(QStringLiteral("/proc/self/exe"));
  return exe.canonicalFilePath().isEmpty() ? QDir::currentPath()
                                           : QFileInfo(exe.canonicalFilePath()).absolutePath();
}

QString ProgramFolder() {
  const QByteArray home = qgetenv("VELMORANT_HOME");
  // The named folder is taken as given: it is neither created nor tested for write access here.
  if (!home.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(home));
  const QString exeDir = ExecutableFolder();
  if (::access(QFile::encodeName(exeDir).constData(), W_OK) == 0) return exeDir;
  QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString dir = base + QStringLiteral("/Velmorant");
  QDir().mkpath(dir);
  return dir;
}

QString DataFolder() { return ProgramFolder() + QStringLiteral("/data"); }
QString SkinsFolder() { return ProgramFolder() + QStringLiteral("/skins"); }
QString LogFilePath() { return ProgramFolder() + QStringLiteral("/Velmorant.log"); }

QString JoinPath(const QString& folder, const QString& name) {
  // Leading slashes of the name are dropped, so an absolute name still lands under the folder:
  // "/a/" with "\b" gives "/a/b".
  QString f = folder, n = name;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (f.endsWith(QLatin1Char('/')) && f.size() > 1) f.chop(1);
  while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
  if (f.isEmpty()) return n;
  // Only the root "/" still ends in a slash here.
  if (f.endsWith(QLatin1Char('/'))) return f + n;
  return f + QLatin1Char('/') + n;
}

}  // namespace velm
