/*
 * Mixes the low four bits of each character with a repeating key, and builds and reads the
 * favourites time stamp through that same operation. Reading falls back to the caller's `now` when
 * the deciphered digits give no usable date.
 */
#include "favorites/FavoritesCipher.h"

namespace velm::favorites {

QString CipherLoginText(const QString& text, const QString& key) {
  const QString k = key.isEmpty() ? QString::fromLatin1(kDefaultLoginCipherKey) : key;
  QString out(text.size(), Qt::Uninitialized);
  const qsizetype n = k.size();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    const char16_t m = k[i % n].unicode();
    // With c = '7' (0x37) and m = '5' (0x35) this gives 0x30 | 0x02, which is '2'; the same key
    // character turns '2' back into '7'.
    out[i] = QChar(char16_t((c & 0xFFF0) | ((c ^ m) & 0x000F)));
  }
  return out;
}

QString MakeFavoritesStamp(const QDateTime& now, const QString& key) {
  return CipherLoginText(now.toString(QStringLiteral("yyyyMMddHHmmss")), key);
}

namespace {
// A decimal piece of the stamp; anything else counts as 0.
int Piece(const QString& digits, int from, int length) {
  bool ok = false;
  const int v = digits.mid(from, length).toInt(&ok);
  return ok && v >= 0 ? v : 0;
}
}  // namespace

QDateTime ReadFavoritesStamp(const QString& stamp, const QDateTime& now, const QString& key) {
  const QString plain = CipherLoginText(stamp.left(14), key);
  const int year = Piece(plain, 0, 4), month = Piece(plain, 4, 2), day = Piece(plain, 6, 2);
  if (year < 2001 || year > 2099 || month < 1 || month > 12 || day == 0) return now;
  const QDate date(year, month, day);
  if (!date.isValid()) return now;
  // Midnight stands when the time digits are out of range, so a bad time still keeps its date.
  QDateTime result(date, QTime(0, 0));
  const QTime time(Piece(plain, 8, 2), Piece(plain, 10, 2), Piece(plain, 12, 2));
  if (time.isValid()) result.setTime(time);
  return result > now ? now : result;
}

}  // namespace velm::favorites
