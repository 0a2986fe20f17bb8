/*
 * Keeps the process-wide date format, turns date-time values into text and back with it, and sets
 * up the database engine and the crypto library. The format is one global behind a mutex, so a
 * change through any TAdsSettings object reaches every later conversion. Stored text goes from
 * StoredTimeValue through DayNumberOfText to ParseDateTimeText, and comes back unchanged when no
 * form fits it.
 */
#include "platform/ads/AdsSettings.h"
#include "platform/ads/DayNumber.h"
#include <QMutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

namespace {
QMutex g_mutex;
QString g_dateFormat = QStringLiteral("MM/dd/yyyy");   // Qt form
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// "MM/DD/YY" (engine form) -> "MM/dd/yy" (Qt form).
QString ToQtFormat(const QString& f) {
  QString q = f;
  // The replacements match letter case, so a format already in Qt form passes through unchanged.
  q.replace(QLatin1String("DD"), QLatin1String("dd"));
  q.replace(QLatin1String("YYYY"), QLatin1String("yyyy"));
  q.replace(QLatin1String("YY"), QLatin1String("yy"));
  return q;
}
}  // namespace

void TAdsSettings::SetDateFormat(const QString& format) {
  QMutexLocker lock(&g_mutex);
  g_dateFormat = ToQtFormat(format);
}

QString TAdsSettings::DateFormat() const {
  QMutexLocker lock(&g_mutex);
  return g_dateFormat;
}

namespace velm::ads {

QString FormatDateTimeText(const QDateTime& t, TFieldType type) {
  QString df;
  {
    QMutexLocker lock(&g_mutex);
    // The format is copied under the lock and used after its release, so one call keeps one format
    // throughout even if another thread sets a new one.
    df = g_dateFormat;
  }
  if (type == ftDate) return t.date().toString(df);
  if (type == ftTime) return t.time().toString(kTimeFormat);
  return t.toString(df + QLatin1Char(' ') + kTimeFormat);
}

QDateTime ParseDateTimeText(const QString& text, TFieldType type) {
  QString df;
  {
    QMutexLocker lock(&g_mutex);
    df = g_dateFormat;
  }
  const QString s = text.trimmed();
  if (type == ftTime) {
    for (const char* f : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
      QTime t = QTime::fromString(s, QLatin1String(f));
      if (t.isValid()) return QDateTime(QDate(1899, 12, 30), t);
    }
  }
  // A time field whose text fits no time form also gets here, so a full date with time is accepted
  // for it. A date alone gives midnight.
  for (const QString& f : {df + QLatin1Char(' ') + kTimeFormat, df + QStringLiteral(" hh:mm"), df}) {
    // Qt reads a two-digit year as 19yy, so "24" arrives as 1924 and becomes 2024, while "50"
    // stays 1950.
    QDateTime t = QDateTime::fromString(s, f);
    if (t.isValid()) {
      // Two-digit years: 1950..2049.
      if (f.contains(QLatin1String("yy")) && !f.contains(QLatin1String("yyyy")) && t.date().year() < 1950)
        t = t.addYears(100);
      return t;
    }
  }
  QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
  return iso;
}

bool DayNumberOfText(const QString& text, TFieldType type, double* days) {
  const QString s = text.trimmed();
  if (s.isEmpty()) return false;
  bool number = false;
  // A plain number is taken as the day number itself before any date form is tried.
  const double d = s.toDouble(&number);
  if (number) {
    *days = d;
    return true;
  }
  QDateTime t = ParseDateTimeText(s, type);
  if (!t.isValid()) t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
  if (!t.isValid()) return false;
  *days = type == ftTime ? ToDayFraction(t.time()) : ToDayNumber(t);
  return true;
}

QVariant StoredTimeValue(const QString& text, TFieldType type) {
  double days = 0;
  return DayNumberOfText(text, type, &days) ? QVariant(days) : QVariant(text);
}

void PrepareEngine() {
  // Only possible before the engine's first use; later it changes nothing.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
}

void WarmUpCrypto() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // A first fetch builds the algorithm; later ones find it in the library's store.
  for (const char* digest : {"SHA512", "SHA1"}) EVP_MD_free(EVP_MD_fetch(nullptr, digest, nullptr));
  EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
}

}  // namespace velm::ads
