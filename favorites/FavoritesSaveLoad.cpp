/*
 * Turns a favourites folder into file bytes and a file back into stored rows, in XML or bookmark
 * HTML. Saving runs from Lines, which reads and formats the items, through FavoritesFileBytes into
 * a file replaced only on success. Loading has two steps: Parse reads and checks without storing,
 * then Store writes the parsed items. The caller has to look at ok() between them, since Store
 * does not examine the error. The user and now callbacks must be set; progress may be empty.
 */
#include "favorites/FavoritesSaveLoad.h"

#include "favorites/FavoritesCipher.h"
#include "favorites/FavoritesFileRows.h"
#include "favorites/FavoritesXmlFile.h"
#include "store/Xmlu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velm::favorites {

QString ProposedSaveName(const QString& caption) {
  if (caption.isEmpty()) return QStringLiteral("Bookmarks");
  QString name = caption;
  for (QChar& c : name)
    if (QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
  return name;
}

bool IsXmlFileName(const QString& path) { return path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive); }

QString ProposedFolderName(const QString& path, const QString& targetText, const QString& today) {
  QString name = QFileInfo(path).fileName();
  if (IsXmlFileName(path)) {
    // IsXmlFileName ignores case but this cut does not: My_Links.XML becomes "My Links.XML",
    // My_Links.xml becomes "My Links".
    if (name.endsWith(QLatin1String(".xml"))) name.chop(4);
  } else if (name.endsWith(QLatin1String(".html"))) {
    name.chop(5);
  } else if (name.endsWith(QLatin1String(".htm"))) {
    name.chop(4);
  }
  name.replace(u'_', u' ');
  if (name.isEmpty()) name = targetText + QStringLiteral(" - ") + today;
  return name;
}

QString InvalidFileText(const QString& path) {
  return QString::fromLatin1(kXmlInvalidFile) + QStringLiteral(": ") + QDir::toNativeSeparators(path);
}

QByteArray FavoritesFileBytes(const QStringList& lines) {
  QByteArray out;
  qsizetype size = 0;
  // Counts UTF-16 units plus CR LF; the extra eighth below leaves room for characters that need
  // more bytes in UTF-8. It is only an estimate, and the array grows when it falls short.
  for (const QString& l : lines) size += l.size() + 2;
  out.reserve(size + size / 8);
  for (const QString& l : lines) {
    out += l.toUtf8();
    out += "\r\n";
  }
  return out;
}

QStringList FavoritesFiles::Lines(int folder, FavoritesFileType type) const {
  const bool xml = type != FavoritesFileType::Html;
  // XML holds only the user's own items, while HTML takes what the user can see.
  FavoritesReadRules rules{user(), xml ? FileVisibility::Own : FileVisibility::Visible, savePasswords};
  const std::vector<FavoriteFileItem> items = ReadFavoriteItems(conn, folder, rules);
  const QString stamp = MakeFavoritesStamp(now(), key);
  const QStringList lines = xml ? FavoritesXmlLines(items, stamp, key) : FavoritesHtmlLines(items, stamp, key);
  if (progress) progress(xml ? CountFavoriteItems(items) : CountFavoriteLinks(items));
  return lines;
}

bool FavoritesFiles::Save(int folder, FavoritesFileType type, const QString& path, QString* error) const {
  const QByteArray bytes = FavoritesFileBytes(Lines(folder, type));
  QSaveFile file(path);
  // Permissions are narrowed before the first byte is written, so the contents are not exposed in
  // between. A short write counts as failure, and without commit QSaveFile drops its temporary
  // file and leaves the old one alone.
  if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
      file.write(bytes) == bytes.size() && file.commit())
    return true;
  if (error) *error = QString::fromLatin1(kMsgCannotWrite).arg(QDir::toNativeSeparators(path), file.errorString());
  return false;
}

ParsedFavoritesFile FavoritesFiles::Parse(const QString& path, const BookmarkReadOptions& options) const {
  ParsedFavoritesFile r;
  r.xml = !options.asBookmarkFile && IsXmlFileName(path);
  const QDateTime at = now();
  r.created = at;
  QFile file(path);
  r.missing = !file.exists();
  if (!file.open(QIODevice::ReadOnly)) {
    r.error = r.xml ? InvalidFileText(path) : QString::fromLatin1(kMsgCannotRead).arg(QDir::toNativeSeparators(path));
    return r;
  }
  const QByteArray bytes = file.readAll();
  // readAll returns what it got even after a read error, so a partly read file shows only here.
  if (file.error() != QFileDevice::NoError) {
    r.error = QString::fromLatin1(kMsgCannotRead).arg(QDir::toNativeSeparators(path));
    return r;
  }
  if (r.xml) {
    FavoritesXmlRead x = ReadFavoritesXmlText(DecodeExchangeBytes(bytes), key, at);
    r.error = x.fault != FavoritesFileFault::None ? FavoritesFileFaultText(x.fault, QFileInfo(path).fileName()) : x.error;
    // The bare message names no file, so the path is added.
    if (r.error == QLatin1String(kXmlInvalidFile)) r.error = InvalidFileText(path);
    r.created = x.created;
    r.items = std::move(x.items);
    r.problems = std::move(x.problems);
  } else {
    FavoritesHtmlRead h = ReadFavoritesHtmlText(DecodeBookmarkBytes(bytes), key, at, options);
    r.created = h.created;
    r.items = std::move(h.items);
    if (h.fault != FavoritesFileFault::None) r.error = FavoritesFileFaultText(h.fault, QFileInfo(path).fileName());
    else if (r.items.empty()) r.error = QString::fromLatin1(kMsgNoFavoritesFound).arg(QFileInfo(path).fileName());
  }
  // A fault may leave items read before it; clearing them keeps a half-read file from being
  // stored, and progress then reports 0.
  if (!r.error.isEmpty()) r.items.clear();
  if (progress) progress(r.xml ? CountFavoriteItems(r.items) : CountFavoriteLinks(r.items));
  return r;
}

int FavoritesFiles::Store(int parent, const QString& folder, const ParsedFavoritesFile& file, int* folderId,
                          QString* notice) const {
  FavoritesLoadRules rules;
  rules.user = user();
  rules.now = now();
  rules.created = file.created;
  // Only XML brings its own privacy and sticky values; for a bookmark file the writer's rules
  // decide.
  rules.privacyFromFile = file.xml;
  rules.stickyFromFile = file.xml;
  FavoriteRowsWriter writer(conn, rules);
  if (progress) writer.Progress = progress;
  const int n = writer.Write(parent, file.items, folder);
  // Both results are asked for after Write, which is what produces them.
  if (folderId) *folderId = writer.NewFolder();
  if (notice) *notice = writer.FitNotice();
  return n;
}

}  // namespace velm::favorites
