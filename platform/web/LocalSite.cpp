#include "platform/web/LocalSite.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

namespace velm::web {
namespace {

bool MayHoldASite(const QString& folder, const QStringList& stopFolders) {
  if (folder.count(QLatin1Char('/')) < 2) return false;  // "/" and "/home", "/tmp", "/etc" …
  if (QFileInfo(folder).fileName().startsWith(QLatin1Char('.'))) return false;
  for (const QString& stop : stopFolders)
    if (stop == folder || stop.startsWith(folder + QLatin1Char('/'))) return false;
  return true;
}

QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// `path` lies in `folder` and no name on the way down starts with a dot.
bool InsideWithoutDotNames(const QString& path, const QString& folder) {
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  if (!path.startsWith(prefix)) return false;
  const QStringList names = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& name : names)
    if (name.startsWith(QLatin1Char('.'))) return false;
  return !names.isEmpty();
}

}  // namespace

QString LocalSiteFolder(const QString& pageFolder, const QStringList& stopFolders) {
  QString site = QDir::cleanPath(pageFolder);
  for (int up = 0; up < kSiteFoldersAbovePage; ++up) {
    const QString parent = QFileInfo(site).path();
    if (parent == site || !MayHoldASite(parent, stopFolders)) break;
    site = parent;
  }
  return site;
}

QStringList LocalSiteStopFolders() {
  QStringList stops;
  const QStandardPaths::StandardLocation places[] = {
      QStandardPaths::HomeLocation,     QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
      QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,   QStandardPaths::PicturesLocation,
      QStandardPaths::MoviesLocation};
  for (const QStandardPaths::StandardLocation place : places)
    if (const QString folder = Canonical(QStandardPaths::writableLocation(place)); !folder.isEmpty()) stops << folder;
  return stops;
}

bool MayLoadLocalFile(const QUrl& file, int type, const QUrl& document) {
  if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return true;
  if (type != QWebEngineUrlRequestInfo::ResourceTypeImage && type != QWebEngineUrlRequestInfo::ResourceTypeStylesheet &&
      type != QWebEngineUrlRequestInfo::ResourceTypeFontResource && type != QWebEngineUrlRequestInfo::ResourceTypeFavicon)
    return false;
  if (!document.isLocalFile() || !file.isLocalFile() || !document.host().isEmpty() || !file.host().isEmpty())
    return false;
  // Compared where links lead: a link in the folder may point anywhere.
  const QString folder = Canonical(QFileInfo(document.toLocalFile()).absolutePath());
  const QString path = Canonical(file.toLocalFile());
  if (folder.isEmpty() || path.isEmpty()) return false;
  // The account's folders stay where they were for the run (the filter asks
  // on the engine's own thread, for every file).
  static const QStringList stops = LocalSiteStopFolders();
  return InsideWithoutDotNames(path, LocalSiteFolder(folder, stops));
}

}  // namespace velm::web
