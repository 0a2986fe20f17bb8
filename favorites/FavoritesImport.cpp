/*
 * Gathers what an import from other browsers needs and returns it as plain data, without changing
 * anything on disk. One path walks a folder tree of shortcut files and builds nested items, taking
 * each link's address from the file itself. The other looks for bookmark files in known profile
 * folders and returns their paths, newest first. No state is kept between calls and no errors are
 * reported: a shortcut without an address is left out, and a search without a hit returns an empty
 * result.
 */
#include "favorites/FavoritesImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace velm::favorites {

// The outer trim removes the gap a missing first or last name leaves, and the final one the
// prefix's trailing space when the log-in is blank too.
QString ImportRootTitle(const char* prefix, const QString& first, const QString& last, const QString& login) {
  QString names = (first.trimmed() + QLatin1Char(' ') + last.trimmed()).trimmed();
  if (names.isEmpty()) names = login.trimmed();
  return (QLatin1String(prefix) + names).trimmed();
}

QString ShortcutUrl(const QString& path) {
  QFile f(path);
  // Shortcut files are tiny, so anything above 1 MiB is turned away before it is read into memory.
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return {};
  bool inSection = false;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    // Trimming also drops the carriage return that splitting at '\n' leaves on files with CRLF
    // line ends.
    const QString line = QString::fromUtf8(raw).trimmed();
    // Each section header switches the flag on or off, so a URL= line under another section is not
    // taken.
    if (line.startsWith(u'[')) inSection = line.compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) == 0;
    else if (inSection && line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive)) return line.mid(4).trimmed();
  }
  return {};
}

namespace {
QString ShortTitle(const QString& title) {
  // A title of 71 characters stays whole; one of 72 becomes its first 70 plus "...", which makes
  // 73.
  return title.size() > kShortcutTitleLimit ? title.left(kShortcutTitleLimit - 1) + QStringLiteral("...") : title;
}
}  // namespace

namespace {
std::vector<FavoriteFileItem> ReadShortcutLevel(const QString& folder, int* folders, int* links, int depth) {
  std::vector<FavoriteFileItem> items;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  // Folders and links are numbered separately, each from 0, although the directory lists them
  // mixed by name.
  int folderOrder = 0, linkOrder = 0;
  for (const QFileInfo& e : entries) {
    if (e.isSymLink() && e.isDir()) continue;  // no way round into a loop
    if (e.isDir()) {
      // The top level has depth 1, so a folder met at depth kMaxFavoriteDepth is dropped together
      // with its contents, and not added as an empty one.
      if (depth >= kMaxFavoriteDepth) continue;  // one stack frame per level
      FavoriteFileItem item;
      item.folder = true;
      item.title = ShortTitle(e.fileName());
      item.order = folderOrder++;
      if (folders) ++*folders;
      item.children = ReadShortcutLevel(e.filePath(), folders, links, depth + 1);
      items.push_back(std::move(item));
    } else if (e.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0) {
      const QString url = ShortcutUrl(e.filePath());
      if (url.isEmpty()) continue;
      FavoriteFileItem item;
      item.title = ShortTitle(e.completeBaseName());
      item.url = url;
      item.order = linkOrder++;
      if (links) ++*links;
      items.push_back(std::move(item));
    }
  }
  return items;
}
}  // namespace

std::vector<FavoriteFileItem> ReadShortcutFolder(const QString& folder, int* folders, int* links) {
  return ReadShortcutLevel(folder, folders, links, 1);
}

QString ShortcutFavoritesFolder() {
  const QString home = QDir::homePath();
  const QString user = qEnvironmentVariable("USER", QStringLiteral("root"));
  const QString prefix = qEnvironmentVariable("WINEPREFIX", home + QStringLiteral("/.wine"));
  // The first of the two paths that is a directory wins.
  for (const QString& path : {prefix + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/Favorites"),
                              prefix + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/Desktop/Favorites")})
    if (QFileInfo(path).isDir()) return path;
  return {};
}

namespace {
// Profile folders of the browsers that keep an exported bookmark file in them.
QStringList ProfileRoots(const QString& home) {
  return {home + QStringLiteral("/.mozilla/firefox"),
          home + QStringLiteral("/snap/firefox/common/.mozilla/firefox"),
          home + QStringLiteral("/.var/app/org.mozilla.firefox/.mozilla/firefox"),
          home + QStringLiteral("/.mozilla/seamonkey"),
          home + QStringLiteral("/.librewolf"),
          home + QStringLiteral("/.waterfox"),
          home + QStringLiteral("/.moonchild productions/pale moon"),
          home + QStringLiteral("/.netscape")};
}
}  // namespace

QStringList FindBookmarkFiles(const QString& home) {
  QFileInfoList found;
  for (const QString& root : ProfileRoots(home)) {
    QDir dir(root);
    if (!dir.exists()) continue;
    // The file may lie in the root itself or one level down in a profile; deeper folders are not
    // searched.
    QStringList candidates{root + QStringLiteral("/bookmarks.html")};
    for (const QString& profile : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      candidates << root + u'/' + profile + QStringLiteral("/bookmarks.html");
    for (const QString& c : candidates) {
      const QFileInfo info(c);
      if (info.isFile()) found << info;
    }
  }
  // The stable sort keeps files with equal times in the order of ProfileRoots.
  std::stable_sort(found.begin(), found.end(),
                   [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
  QStringList paths;
  for (const QFileInfo& f : found) paths << f.filePath();
  return paths;
}

QString BookmarkStartFolder(const QString& home) {
  for (const QString& root : ProfileRoots(home))
    if (QFileInfo(root).isDir()) return root;
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return QFileInfo(downloads).isDir() ? downloads : home;
}

}  // namespace velm::favorites
