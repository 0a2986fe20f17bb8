// libFuzzer target: the bookmark HTML file reader on any bytes, read as this
// program's own file and as another browser's.
#include "favorites/FavoritesHtmlFile.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velm::favorites::DecodeBookmarkBytes(bytes);
  const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5));
  velm::favorites::BookmarkReadOptions options;
  (void)velm::favorites::ReadFavoritesHtmlText(text, QStringLiteral("key"), now, options);
  options.headingsAsFolders = true;
  options.asBookmarkFile = true;
  (void)velm::favorites::ReadFavoritesHtmlText(text, QStringLiteral("key"), now, options);
  return 0;
}
