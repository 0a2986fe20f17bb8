#pragma once
// The favourites bookmark file: nested <DL><p> lists of folders (<H3>) and
// links (<A>) that every browser reads, with this program's additions (log-in
// data, icon, page settings) in comment blocks after each link. The reader
// takes this file and the bookmark exports of other browsers (attributes such
// as ADD_DATE and ICON, <HR>, <DD>, entities, any declared character set).
//
//   QStringList lines = FavoritesHtmlLines(items, MakeFavoritesStamp(now, key), key);
//   FavoritesHtmlRead r = ReadFavoritesHtmlText(DecodeBookmarkBytes(bytes), key, now);
#include "favorites/FavoritesFileItem.h"

#include <QStringList>

namespace velm::favorites {

inline constexpr const char* kBookmarkDoctype = "<!DOCTYPE qenJU-Bookmark-file-1-";

// The whole file: head, the items at one level of indentation, "</DL><p>".
QStringList FavoritesHtmlLines(const std::vector<FavoriteFileItem>& items, const QString& stamp,
                               const QString& key);

struct BookmarkReadOptions {
  // A heading <H1> opens a folder too (the import of other browsers' files).
  bool headingsAsFolders = false;
  // Read as a bookmark file whatever the file's name ends with.
  bool asBookmarkFile = false;
};

struct FavoritesHtmlRead {
  QDateTime created;  // from this program's stamp; `now` for other files
  std::vector<FavoriteFileItem> items;  // empty when refused
  FavoritesFileFault fault = FavoritesFileFault::None;
};
// What does not follow the format is passed over, but a file is refused whole
// when it holds no <DL> list, when it ends inside a list, comment or tag (it
// was cut), or when it nests items deeper than kMaxFavoriteDepth.
FavoritesHtmlRead ReadFavoritesHtmlText(const QString& text, const QString& key, const QDateTime& now,
                                        const BookmarkReadOptions& options = {});

// The file's bytes as text: a byte-order mark, else the character set its
// meta line declares, else UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DecodeBookmarkBytes(const QByteArray& bytes);

}  // namespace velm::favorites
