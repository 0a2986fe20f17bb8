#pragma once
// The favourites XML file (kind "favorites"): the writer's lines and a strict
// reader. The reader takes the whole text apart before anything is stored, so
// a file is read whole or refused whole; values are read back exactly as
// they were written, log-in values included (they are ciphered, then escaped
// like every other value).
//
//   QStringList lines = FavoritesXmlLines(items, MakeFavoritesStamp(now, key), key);
//   FavoritesXmlRead r = ReadFavoritesXmlText(text, key, now);
//   if (!r.error.isEmpty()) Message(r.error);
#include "favorites/FavoritesFileItem.h"

#include <QStringList>

namespace velm::favorites {

// The whole file: envelope, items, "</CONTENT>". `stamp` is the ciphered
// stamp (MakeFavoritesStamp).
QStringList FavoritesXmlLines(const std::vector<FavoriteFileItem>& items, const QString& stamp,
                              const QString& key);
// One item and its children, appended to `lines`.
void AppendFavoriteXmlItem(QStringList& lines, const FavoriteFileItem& item, const QString& key);

struct FavoritesXmlRead {
  QString error;      // "Invalid file" or "Unknown version"; empty when read
  FavoritesFileFault fault = FavoritesFileFault::None;  // TooDeep: items nested deeper than kMaxFavoriteDepth
  QDateTime created;  // from the stamp
  std::vector<FavoriteFileItem> items;
  QStringList problems;  // values that did not convert (the item is kept)
};
FavoritesXmlRead ReadFavoritesXmlText(const QString& text, const QString& key, const QDateTime& now);

}  // namespace velm::favorites
