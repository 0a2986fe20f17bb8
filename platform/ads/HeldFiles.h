#pragma once
// Internal: which table files the open tables of this process hold.
//
// A query keeps a file attached between its statements only while an open
// table holds the same file: the file is then in use by this program anyway
// (shared lock taken, "-wal" and "-shm" beside it), so keeping it attached
// changes nothing another program or a copy of the folder could see. When
// the last table lets go, the queries of the same thread detach it before
// the table's handle closes, so the engine's last close still checkpoints
// and removes the journal.
#include <QByteArray>
#include <QString>
#include <functional>

namespace velm::ads {

// The file standing under a name: device and inode (all zero when missing).
// A held file keeps its inode, so a file made anew under the name differs.
struct FileIdentity {
  quint64 device = 0, inode = 0;
  bool Valid() const { return inode != 0; }
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const QString& path);
FileIdentity IdentityOf(const QByteArray& encodedPath);   // a path as QFile::encodeName gives it

// `exclusive`: the table took the file's lock exclusively (FileLock).
void HoldTableFile(const FileIdentity& file, bool exclusive = false);
// The last hold going calls the release listeners of the calling thread.
void ReleaseTableFile(const FileIdentity& file, bool exclusive = false);
bool TableFileHeld(const FileIdentity& file);
// Held, and by shared opens only: the tables' shared locks already keep an
// exclusive open of another program out, so a statement needs none of its own.
bool TableFileHeldShared(const FileIdentity& file);
// Both answers at once.
enum class FileHold { None, Shared, Exclusive };
FileHold HoldOf(const FileIdentity& file);

// A table of this thread is about to use the file exclusively (open, pack,
// encrypt): the queries of the thread let go of it, as when no table holds it.
void LetGoForExclusiveUse(const FileIdentity& file);

// Told when a file is no longer held, or needed exclusively; returns the
// token for removal.
int AddReleaseListener(std::function<void(const FileIdentity&)> listener);
void RemoveReleaseListener(int token);

}  // namespace velm::ads
