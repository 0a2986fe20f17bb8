// libFuzzer target: the favourites XML file reader on any bytes.
#include "favorites/FavoritesXmlFile.h"
#include "store/Xmlu.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5));
  (void)velm::favorites::ReadFavoritesXmlText(velm::DecodeExchangeBytes(bytes), QStringLiteral("key"), now);
  return 0;
}
