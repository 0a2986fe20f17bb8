#include "platform/ads/TableFile.h"
#include "platform/ads/AdsError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <openssl/evp.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velm::ads {
namespace {
QMutex g_keyMutex;
QHash<QString, QByteArray> g_keys;        // password -> raw key text
QHash<QString, QByteArray> g_fileKeys;    // canonical path -> raw key text
std::atomic<int> g_derivations{0};
const char kSalt[] = "Velmorant table key salt v1";
constexpr int kRounds = 64000;
}  // namespace

QByteArray KeyForPassword(const QString& password) {
  QMutexLocker lock(&g_keyMutex);
  auto it = g_keys.constFind(password);
  if (it != g_keys.constEnd()) return *it;
  const QByteArray pw = password.toUtf8();
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(pw.constData(), pw.size(), reinterpret_cast<const unsigned char*>(kSalt),
                        sizeof(kSalt) - 1, kRounds, EVP_sha512(), sizeof(out), out) != 1)
    throw EADSDatabaseError(QStringLiteral("Key derivation failed"));
  ++g_derivations;
  QByteArray key = "x'" + QByteArray(reinterpret_cast<const char*>(out), sizeof(out)).toHex() + "'";
  g_keys.insert(password, key);
  return key;
}

int KeyDerivationsSoFar() { return g_derivations.load(); }

void RememberFileKey(const QString& canonicalPath, const QByteArray& key) {
  QMutexLocker lock(&g_keyMutex);
  g_fileKeys.insert(canonicalPath, key);
}

QByteArray KnownFileKey(const QString& canonicalPath) {
  QMutexLocker lock(&g_keyMutex);
  return g_fileKeys.value(canonicalPath);
}

QString ResolveTableFile(const QString& folder, const QString& tableName) {
  const QString name = tableName.trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name == QLatin1String("..") || name == QLatin1String("."))
    return {};
  const QDir dir(folder);
  // The exact name first: the common case costs one stat.
  for (const QString& candidate : {name, name + QStringLiteral(".ADT"), name + QStringLiteral(".adt")}) {
    QFileInfo fi(dir.filePath(candidate));
    if (fi.isFile()) return fi.filePath();
  }
  const QString bare = name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive) ? name.chopped(4) : name;
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& e : entries) {
    if (e.compare(bare + QStringLiteral(".adt"), Qt::CaseInsensitive) == 0 ||
        e.compare(name, Qt::CaseInsensitive) == 0)
      return dir.filePath(e);
  }
  return {};
}

QString InnerTableName(const QString& filePath) {
  QString base = QFileInfo(filePath).fileName();
  if (base.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive)) base.chop(4);
  return base;
}

FileKind InspectFile(const QString& path) {
  QFile f(path);
  if (!f.exists()) return FileKind::Missing;
  if (!f.open(QIODevice::ReadOnly)) return FileKind::Encrypted;  // unreadable: reported at open
  const QByteArray head = f.read(16);
  if (head.isEmpty()) return FileKind::Empty;
  if (head == QByteArray("SQLite format 3\0", 16)) return FileKind::Plain;
  return FileKind::Encrypted;
}

void FileLock::Acquire(const QString& path, bool exclusive) {
  Release();
  fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw EADSDatabaseError(QStringLiteral("Cannot open table file %1: %2")
                                .arg(path, QString::fromLocal8Bit(strerror(errno))),
                            kErrTableNotFound);
  if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw EADSDatabaseError(
        exclusive ? QStringLiteral("Table %1 is in use by another program; it cannot be opened exclusively").arg(path)
                  : QStringLiteral("Table %1 is opened exclusively by another program").arg(path),
        kErrLocked);
  }
  exclusive_ = exclusive;
}

bool FileLock::TryUpgrade() {
  if (fd_ < 0) return false;
  if (exclusive_) return true;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // A failed conversion may have dropped the shared lock: take it back.
    ::flock(fd_, LOCK_SH | LOCK_NB);
    return false;
  }
  exclusive_ = true;
  return true;
}

void FileLock::Downgrade() {
  if (fd_ >= 0 && exclusive_) {
    ::flock(fd_, LOCK_SH | LOCK_NB);
    exclusive_ = false;
  }
}

void FileLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
  exclusive_ = false;
}

}  // namespace velm::ads
