#pragma once
// Internal: the files behind tables. One SQLCipher database per table, named
// as the table's file; the single table inside carries the file's base name.
//
// Keys: a password is turned into a raw 256-bit SQLCipher key by
// PBKDF2-HMAC-SHA512 (64000 rounds) over the password with one fixed
// application salt, once per distinct password per process (KeyForPassword
// caches it). The file is then keyed with "x'<hex>'", which skips SQLCipher's
// own per-open derivation; each file still has its own random salt for its
// page MACs. The fixed salt is documented here on purpose: table passwords are
// shared settings of the system, and the per-file salt keeps equal pages of two
// files apart. Keys are held in memory only, never written or logged.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velm::ads {

QByteArray KeyForPassword(const QString& password);   // "x'…'" raw key text
// Starts deriving the keys of these passwords on threads of their own, one
// per password not known yet, so the first opens of a start find them ready
// (each derivation takes tens of milliseconds). KeyForPassword waits for a
// derivation under way instead of starting its own.
void PrepareKeys(const QStringList& passwords);
int KeyDerivationsSoFar();                              // for tests: cache hits do not count

// Remembers the last key that opened a file in this process, so an engine
// call on a table opened without its password (index creation on an
// exclusive open) can still read it. Empty when none is known.
void RememberFileKey(const QString& canonicalPath, const QByteArray& key);
QByteArray KnownFileKey(const QString& canonicalPath);
// The canonical path of a table's file, worked out once per path (links in
// the path are not expected to change while the program runs); empty when
// the file is not there.
QString CanonicalTablePath(const QString& path);

// Finds a table's file in `folder`: the name matches without regard to letter
// case, with or without ".adt". A name may hold a sub-path ("/" or "\\"), or be
// absolute; a ".." part is refused.
// Returns the existing file's path, or empty.
QString ResolveTableFile(const QString& folder, const QString& tableName);
// The table's name inside its file: the file name without its extension.
QString InnerTableName(const QString& filePath);

// Table files are only ever opened through SQLite: a descriptor of our own
// on a database file would, when closed, drop the POSIX locks SQLite holds on
// it for the whole process. Whether a file is plain or encrypted is learnt by
// reading it through SQLite; emptiness by its size.
enum class FileKind { Missing, Empty, Plain, Encrypted };
bool IsEmptyFile(const QString& path);

// An advisory lock that tells our programs apart: every open takes a shared
// lock, an exclusive open (and pack) an exclusive one. It lives on a lock
// file beside the table (".<file name>.lck"), never on the table file itself.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Throws EADSDatabaseError naming the file when another holder prevents it.
  void Acquire(const QString& path, bool exclusive);
  bool TryUpgrade();     // shared -> exclusive, false when others hold it
  void Downgrade();      // exclusive -> shared
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int retries_ = 0;
  bool exclusive_ = false;
};

// Removes the lock files of a folder that no open holds (a connection that
// ends leaves none behind); returns how many went.
int RemoveUnheldLockFiles(const QString& folder);

}  // namespace velm::ads
