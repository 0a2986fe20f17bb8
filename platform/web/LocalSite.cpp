#include "platform/web/LocalSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace velm::web {
namespace {

QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

QString ParentOf(const QString& folder) { return QFileInfo(folder).path(); }

// `path` is `folder` or lies in it.
bool Holds(const QString& folder, const QString& path) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool HoldsAny(const QString& folder, const QStringList& paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const QString& path) { return Holds(folder, path); });
}

bool HoldsAMountPoint(const QString& folder, const QStringList& mountPoints) {
  const QString inside = folder + QLatin1Char('/');
  return std::any_of(mountPoints.begin(), mountPoints.end(),
                     [&](const QString& point) { return point.startsWith(inside); });
}

// A file system is mounted on `folder`: going up from it leaves its drive.
bool IsMountPoint(const QString& folder, const QString& parent, const FolderFacts& facts) {
  if (facts.MountPoints().contains(folder)) return true;
  const quint64 device = facts.Device(folder);
  return device == 0 || device != facts.Device(parent);
}

bool MayHoldASite(const QString& folder, const FolderFacts& facts) {
  if (folder.count(QLatin1Char('/')) < 2) return false;  // "/" and "/home", "/tmp", "/etc" …
  if (QFileInfo(folder).fileName().startsWith(QLatin1Char('.'))) return false;
  if (facts.IsWorldWritable(folder)) return false;
  // The folders beside this account's home are other people's.
  const QString home = facts.Home();
  if (!home.isEmpty() && ParentOf(home) != QLatin1String("/") && ParentOf(folder) == ParentOf(home)) return false;
  return !HoldsAny(folder, facts.AccountFolders()) && !HoldsAny(folder, facts.HomeFolders()) &&
         !HoldsAMountPoint(folder, facts.MountPoints());
}

// A path of the mount table, where the kernel writes a blank, a tab, a line
// break or a backslash as "\" and three octal digits.
QString MountTablePath(const QByteArray& field) {
  QByteArray path;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int c = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && c < 256) {
        path += char(c);
        i += 3;
        continue;
      }
    }
    path += field[i];
  }
  return QFile::decodeName(path);
}

// The field `column` (from 0) of each line of a system table such as
// /etc/passwd or /proc/self/mountinfo.
QList<QByteArray> TableColumn(const QString& path, char separator, int column) {
  QList<QByteArray> values;
  QFile table(path);
  if (!table.open(QIODevice::ReadOnly)) return values;
  for (const QByteArray& line : table.readAll().split('\n'))
    if (const QList<QByteArray> fields = line.split(separator); fields.size() > column) values << fields[column];
  return values;
}

// A list read when first asked for, then kept for the object's life.
template <typename Read>
QStringList Once(std::optional<QStringList>& kept, Read read) {
  if (!kept) kept = read();
  return *kept;
}

class SystemFacts final : public FolderFacts {
 public:
  QString Home() const override {
    if (!home_) home_ = Canonical(QDir::homePath());
    return *home_;
  }

  QStringList AccountFolders() const override {
    return Once(accountFolders_, [this] {
      QStringList folders;
      if (!Home().isEmpty()) folders << Home();
      const QStandardPaths::StandardLocation places[] = {
          QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation,   QStandardPaths::PicturesLocation,  QStandardPaths::MoviesLocation};
      for (const QStandardPaths::StandardLocation place : places)
        if (const QString folder = Canonical(QStandardPaths::writableLocation(place)); !folder.isEmpty())
          folders << folder;
      return folders;
    });
  }

  // The account list's own file: asking the name services for every
  // account may take long, and the homes they add lie beside this
  // account's (the rule counts those).
  QStringList HomeFolders() const override {
    return Once(homeFolders_, [] {
      QStringList homes;
      for (const QByteArray& field : TableColumn(QStringLiteral("/etc/passwd"), ':', 5))
        if (const QString home = Canonical(QFile::decodeName(field)); home.size() > 1) homes << home;
      return homes;
    });
  }

  QStringList MountPoints() const override {
    return Once(mountPoints_, [] {
      // "id parent major:minor root mount-point options …"
      QStringList points;
      for (const QByteArray& field : TableColumn(QStringLiteral("/proc/self/mountinfo"), ' ', 4))
        points << MountTablePath(field);
      return points;
    });
  }

  quint64 Device(const QString& folder) const override {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return 0;
    return quint64(info.st_dev) + 1;  // never 0
  }

  bool IsWorldWritable(const QString& folder) const override {
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & S_IWOTH);
  }

 private:
  mutable std::optional<QString> home_;
  mutable std::optional<QStringList> accountFolders_, homeFolders_, mountPoints_;
};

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

std::unique_ptr<FolderFacts> SystemFolderFacts() { return std::make_unique<SystemFacts>(); }

QString LocalSiteFolder(const QString& pageFolder, const FolderFacts& facts) {
  QString site = QDir::cleanPath(pageFolder);
  for (int up = 0; up < kSiteFoldersAbovePage; ++up) {
    const QString parent = ParentOf(site);
    if (parent == site || IsMountPoint(site, parent, facts) || !MayHoldASite(parent, facts)) break;
    site = parent;
  }
  return site;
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
  // The folders are read at each request: one made or mounted meanwhile counts.
  return InsideWithoutDotNames(path, LocalSiteFolder(folder, *SystemFolderFacts()));
}

}  // namespace velm::web
