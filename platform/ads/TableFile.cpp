#include "platform/ads/TableFile.h"
#include "platform/ads/AdsError.h"
#include "platform/ads/KeyDerivation.h"
#include "platform/core/BackgroundWork.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <atomic>
#include <future>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::ads {
namespace {
QMutex g_keyMutex;
QHash<QString, QByteArray> g_keys;        // password -> raw key text
QHash<QString, QByteArray> g_fileKeys;    // canonical path -> raw key text
std::atomic<int> g_derivations{0};
const char kSalt[] = "Velmorant table key salt v1";
constexpr int kRounds = 64000;
// Derivations started early (PrepareKeys), by password. Each runs on a thread
// of its own, joined by the wait for its result: FinishKeyDerivations waits
// for those nobody asked for before main returns.
QHash<QString, std::shared_future<QByteArray>> g_pending;

QByteArray DeriveKey(const QString& password) {
  const QByteArray raw = Pbkdf2HmacSha512(password.toUtf8(), QByteArray(kSalt, sizeof(kSalt) - 1), kRounds, 32);
  ++g_derivations;
  return "x'" + raw.toHex() + "'";
}

// Names found in another letter case, by folder and case-folded name. A
// kept name serves while its file is there; the folder's files come and go
// (journals, lock files) too often for a listing to be kept.
QMutex g_foundMutex;
QHash<QString, QString> g_found;   // folder + '/' + folded name -> stored name

}  // namespace

QByteArray KeyForPassword(const QString& password) {
  std::shared_future<QByteArray> pending;
  {
    QMutexLocker lock(&g_keyMutex);
    auto it = g_keys.constFind(password);
    if (it != g_keys.constEnd()) return *it;
    auto p = g_pending.constFind(password);
    if (p != g_pending.constEnd()) pending = *p;
  }
  // Derived outside the lock, so keys of other passwords are not held up.
  const QByteArray key = pending.valid() ? pending.get() : DeriveKey(password);
  QMutexLocker lock(&g_keyMutex);
  g_keys.insert(password, key);
  return key;
}

namespace {

// Waits for the derivations still under way and keeps their keys.
void FinishKeyDerivations() {
  QHash<QString, std::shared_future<QByteArray>> pending;
  {
    QMutexLocker lock(&g_keyMutex);
    pending.swap(g_pending);
  }
  for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
    it->wait();   // its thread ends here
    try {
      const QByteArray key = it->get();
      QMutexLocker lock(&g_keyMutex);
      g_keys.insert(it.key(), key);
    } catch (...) {
      // Not kept: the next KeyForPassword derives it again.
    }
  }
}

}  // namespace

void PrepareKeys(const QStringList& passwords) {
  static const bool stoppedAtTheEnd = (OnBackgroundWorkEnd(&FinishKeyDerivations), true);
  (void)stoppedAtTheEnd;
  QMutexLocker lock(&g_keyMutex);
  for (const QString& password : passwords) {
    if (g_keys.contains(password) || g_pending.contains(password)) continue;
    g_pending.insert(password, std::async(std::launch::async, [password] { return DeriveKey(password); }).share());
  }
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

QString CanonicalTablePath(const QString& path) {
  static QMutex mutex;
  static QHash<QString, QString> known;
  {
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(path);
    if (it != known.constEnd()) return *it;
  }
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return canonical;
  QMutexLocker lock(&mutex);
  known.insert(path, canonical);
  return canonical;
}

QString ResolveTableFile(const QString& folder, const QString& tableName) {
  QString name = tableName.trimmed();
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty()) return {};
  // A name may carry a sub-path (a user's own table picked in a dialog), but
  // never climbs out with "..".
  const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.last() == QLatin1String(".")) return {};
  QDir dir(folder);
  if (parts.size() > 1 || name.startsWith(QLatin1Char('/'))) {
    const QString sub = name.left(name.lastIndexOf(QLatin1Char('/')));
    dir = QDir(name.startsWith(QLatin1Char('/')) ? (sub.isEmpty() ? QStringLiteral("/") : sub) : dir.filePath(sub));
    name = parts.last();
  }
  // The exact name first: the common case costs one stat.
  for (const QString& candidate : {name, name + QStringLiteral(".ADT"), name + QStringLiteral(".adt")}) {
    QFileInfo fi(dir.filePath(candidate));
    if (fi.isFile()) return fi.filePath();
  }
  const QString bare = name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive) ? name.chopped(4) : name;
  const QString foundKey = dir.path() + QLatin1Char('/') + name.toCaseFolded();
  {
    QMutexLocker lock(&g_foundMutex);
    const QString known = g_found.value(foundKey);
    if (!known.isEmpty()) {
      QFileInfo fi(dir.filePath(known));
      if (fi.isFile()) return fi.filePath();
      g_found.remove(foundKey);
    }
  }
  // One listing answers the folder's other tables too: every entry is
  // remembered under the names that would find it (the first in the
  // listing's order wins, as the search below picks it).
  const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
  QString match;
  {
    QMutexLocker lock(&g_foundMutex);
    const QString prefix = dir.path() + QLatin1Char('/');
    for (const QString& e : entries) {
      const QString folded = e.toCaseFolded();
      if (!g_found.contains(prefix + folded)) g_found.insert(prefix + folded, e);
      if (folded.endsWith(QLatin1String(".adt")) && !g_found.contains(prefix + folded.chopped(4)))
        g_found.insert(prefix + folded.chopped(4), e);
      if (match.isEmpty() && (e.compare(bare + QStringLiteral(".adt"), Qt::CaseInsensitive) == 0 ||
                              e.compare(name, Qt::CaseInsensitive) == 0))
        match = e;
    }
    if (!match.isEmpty()) g_found.insert(foundKey, match);
  }
  return match.isEmpty() ? QString() : dir.filePath(match);
}

QString InnerTableName(const QString& filePath) {
  QString base = QFileInfo(filePath).fileName();
  if (base.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive)) base.chop(4);
  return base;
}

bool IsEmptyFile(const QString& path) {
  const QFileInfo fi(path);
  return fi.exists() && fi.size() == 0;
}

namespace {
QString LockFileOf(const QString& path) {
  const QFileInfo fi(path);
  return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".lck"));
}
}  // namespace

void FileLock::Acquire(const QString& path, bool exclusive) {
  Release();
  const QByteArray lockPath = QFile::encodeName(LockFileOf(path));
  fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) fd_ = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    // A folder we cannot write to: nobody can change the table either, so
    // there is nothing to keep apart.
    if (!QFileInfo::exists(path))
      throw EADSDatabaseError(QStringLiteral("Table file %1 not found").arg(path), kErrTableNotFound);
    exclusive_ = exclusive;
    return;
  }
  if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw EADSDatabaseError(
        exclusive ? QStringLiteral("Table %1 is in use by another program or component; it cannot be opened exclusively").arg(path)
                  : QStringLiteral("Table %1 is opened exclusively by another program or component").arg(path),
        kErrLocked);
  }
  // The lock file may have been removed (RemoveUnheldLockFiles) between the
  // open and the lock: a lock on a file that is gone keeps nobody apart, so
  // take the one that stands there now.
  struct stat held {}, named {};
  if (::fstat(fd_, &held) == 0 && (::stat(lockPath.constData(), &named) != 0 || held.st_ino != named.st_ino ||
                                   held.st_dev != named.st_dev)) {
    ::close(fd_);
    fd_ = -1;
    if (++retries_ > 8)
      throw EADSDatabaseError(QStringLiteral("The lock file of table %1 keeps changing").arg(path), kErrLocked);
    Acquire(path, exclusive);
    return;
  }
  retries_ = 0;
  exclusive_ = exclusive;
}

int RemoveUnheldLockFiles(const QString& folder) {
  int removed = 0;
  const QDir dir(folder);
  const QStringList names =
      dir.entryList({QStringLiteral(".*.lck")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // Only a file nobody holds goes, and it goes while we hold it, so no one
    // takes it in between; one who opened it meanwhile sees it gone (Acquire).
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat held {}, named {};
      if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_ino == named.st_ino &&
          held.st_dev == named.st_dev && ::unlink(path.constData()) == 0)
        ++removed;
      ::flock(fd, LOCK_UN);
    }
    ::close(fd);
  }
  return removed;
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
