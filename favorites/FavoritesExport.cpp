/*
 * Copies a favourites tree, or one link, to disk as directories and small shortcut files. Each
 * export first reads the rows the user may see into memory, keyed by id and grouped by parent,
 * then walks them from the chosen source, turning titles into file names on the way. The canonical
 * destination must be set before the first directory is made, because new directories are checked
 * against it. Trouble with single items is counted and the walk goes on.
 */
#include "favorites/FavoritesExport.h"

#include "platform/ads/AdsQuery.h"
#include "store/Constantsu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velm::favorites {

namespace {
// Counted in UTF-16 units; the longest suffix, " (999).url", adds ten more.
constexpr int kNameLimit = 120;  // characters, leaving room for " (n).url" in any file system
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                        "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",
                                        "LPT7", "LPT8", "LPT9"};
}  // namespace

// The order of the steps matters: "../a" first becomes "..-a", then its leading dots are replaced,
// giving "---a".
QString SafeShortcutName(const QString& title) {
  QString name;
  name.reserve(title.size());
  for (QChar c : title) {
    const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"\\/:><?*\"|").contains(c);
    name += bad ? u'-' : c;
  }
  name = name.trimmed();
  for (qsizetype i = 0; i < name.size() && name[i] == u'.'; ++i) name[i] = u'-';
  if (name.size() > kNameLimit) name.truncate(kNameLimit);
  // The cut may fall inside a surrogate pair, and half a pair is no valid character. It may also
  // expose a dot or blank at the end, so those are stripped only afterwards.
  if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
  // Only the part before the first dot is compared, since an extension does not free a device
  // name: "nul.txt" becomes "nul-.txt".
  const QString base = name.section(u'.', 0, 0);
  for (const char* device : kDeviceNames)
    if (base.compare(QLatin1String(device), Qt::CaseInsensitive) == 0) name.insert(base.size(), u'-');
  return name.isEmpty() ? QStringLiteral("-") : name;
}

// The address goes in unescaped, so the caller must refuse line breaks first.
QByteArray ShortcutFileBytes(const QString& address) {
  return "[InternetShortcut]\r\nURL=" + address.toUtf8() + "\r\n";
}

ShortcutExport::ShortcutExport(TAdsConnection* conn, FavoriteUser user, QString productTitle)
    : conn_(conn), user_(user), productTitle_(std::move(productTitle)) {}

// Rebuilds both maps from the table, so each export sees the current rows.
void ShortcutExport::Load() {
  rows_.clear();
  children_.clear();
  TAdsQuery q(conn_);
  q.AdsStmtSetTablePassword(QStringLiteral("favorites"), TablePassword(QStringLiteral("favorites")));
  q.AdsStmtSetTablePassword(QStringLiteral("favorites_login"), TablePassword(QStringLiteral("favorites_login")));
  q.SQL.SetText(QStringLiteral(
      "select f.DBID, f.PARENTID, f.IS_FOLDER, f.TITLE, f.URL, f.LOGIN, l.START_URL, f.USERID, f.PRIVATE, f.\"ORDER\" "
      "from favorites f LEFT OUTER JOIN favorites_login l ON l.LINK_ID=f.DBID"));
  q.Open();
  std::vector<std::pair<int, int>> order;  // (ORDER, DBID) per row, for a stable level order
  for (; !q.Eof(); q.Next()) {
    const int dbid = q.Fields(0)->AsInteger();
    // The join repeats a favourite that has several login rows; the first one read wins.
    if (rows_.contains(dbid) || dbid <= 0) continue;
    const int owner = q.Fields(7)->AsInteger();
    const int privacy = q.Fields(8)->IsNull() ? 0 : q.Fields(8)->AsInteger();
    // A user exports his own items and the public ones; an administrator all.
    if (!user_.admin && owner != user_.id && privacy != fpPublic) continue;
    Row r;
    r.dbid = dbid;
    r.folder = q.Fields(2)->AsBoolean();
    r.title = q.Fields(3)->AsString();
    // A login link is exported with the start address from its login row, other links with their
    // own URL.
    r.address = q.Fields(5)->AsBoolean() ? q.Fields(6)->AsString() : q.Fields(4)->AsString();
    rows_.insert(dbid, r);
    // A row without a parent joins no level, so it is exported only when it is the source itself.
    if (!q.Fields(1)->IsNull()) children_[q.Fields(1)->AsInteger()].push_back(dbid);
    order.push_back({q.Fields(9)->AsInteger(), dbid});
  }
  q.Close();
  // Pairs sort by ORDER, then by DBID, and the position becomes the rank: (2,7), (1,9), (2,5)
  // ranks 9, 5, 7.
  QHash<int, int> rank;
  std::sort(order.begin(), order.end());
  for (int i = 0; i < int(order.size()); ++i) rank.insert(order[size_t(i)].second, i);
  for (auto& level : children_)
    std::sort(level.begin(), level.end(), [&](int a, int b) { return rank.value(a) < rank.value(b); });
}

// A new directory `name` in `in`, " (2)", " (3)" … when taken; empty when none could be made.
QString ShortcutExport::NewDirectory(const QString& in, const QString& name) {
  QDir dir(in);
  for (int n = 1; n < 1000; ++n) {
    const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n);
    // exists() follows links and misses a dangling one, hence the second test.
    if (QFileInfo::exists(dir.filePath(candidate)) || QFileInfo(dir.filePath(candidate)).isSymLink()) continue;
    if (!dir.mkdir(candidate)) return {};
    // The slash on both sides keeps "/home/ab" from passing as inside "/home/a".
    const QString made = QFileInfo(dir.filePath(candidate)).canonicalFilePath();
    // The new directory must lie inside the destination.
    if (made.isEmpty() || !(made + u'/').startsWith(root_ + u'/')) return {};
    ++Folders;
    return made;
  }
  return {};
}

void ShortcutExport::WriteShortcut(const QString& in, const QString& name, const QString& address) {
  // An address with a line break would write lines of its own into the file.
  if (address.contains(u'\n') || address.contains(u'\r')) {
    ++Failed;
    return;
  }
  QDir dir(in);
  for (int n = 1; n < 1000; ++n) {
    const QString candidate = (n == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(n)) + QStringLiteral(".url");
    QFile f(dir.filePath(candidate));
    if (QFileInfo::exists(f.fileName()) || QFileInfo(f.fileName()).isSymLink()) continue;
    // NewOnly: never into a file, or through a link, that appeared meanwhile.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    const QByteArray bytes = ShortcutFileBytes(address);
    // Flushing here brings a full disk to light before the item is counted; a partly written file
    // is removed.
    if (f.write(bytes) == bytes.size() && f.flush()) {
      ++Items;
    } else {
      f.close();
      f.remove();
      ++Failed;
    }
    return;
  }
  ++Failed;
}

void ShortcutExport::ExportChildren(int parent, const QString& path, int depth) {
  if (depth > 200) return;  // a damaged table may hold a cycle of parents
  // The whole level is written before any subfolder is entered. A folder whose directory could not
  // be made counts as one failure and its contents are skipped.
  std::vector<std::pair<int, QString>> folders;
  for (int id : children_.value(parent)) {
    const Row& r = rows_[id];
    if (r.folder) {
      const QString made = NewDirectory(path, SafeShortcutName(r.title));
      if (!made.isEmpty()) folders.push_back({id, made});
      else ++Failed;
    } else {
      WriteShortcut(path, SafeShortcutName(r.title), r.address);
    }
    if (Progress) Progress();
  }
  for (const auto& [id, made] : folders) ExportChildren(id, made, depth + 1);
}

void ShortcutExport::Export(int source, const QString& destination) {
  Folders = Items = Failed = 0;
  root_ = QFileInfo(destination).canonicalFilePath();
  if (root_.isEmpty() || !QFileInfo(root_).isDir()) {
    ++Failed;
    return;
  }
  Load();
  // A source that is missing or hidden from the user ends the export with all counters at zero.
  if (source > 0 && !rows_.contains(source)) return;
  if (source > 0 && !rows_[source].folder) {
    WriteShortcut(root_, SafeShortcutName(rows_[source].title), rows_[source].address);
  } else {
    const QString title = source > 0 ? rows_[source].title : QString();
    // Only the whole tree gets the product's name; a folder with an empty title ends up as "-".
    const QString name = title.isEmpty() && source < 1 ? productTitle_ + QStringLiteral(" Favorites") : title;
    const QString made = NewDirectory(root_, SafeShortcutName(name));
    if (made.isEmpty()) {
      ++Failed;
      return;
    }
    if (Progress) Progress();
    ExportChildren(source, made, 0);
  }
  if (Progress) Progress();
}

}  // namespace velm::favorites
