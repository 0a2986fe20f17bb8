/*
 * Counts, per device and inode, how many open tables of this process hold a file, and runs
 * registered callbacks when a file must be let go. Holds and releases change the counts, the query
 * functions read them, and a single mutex guards counts, listeners and token counter. Callbacks
 * are copied under that mutex and called after it is unlocked, on the thread that registered them.
 */
#include "platform/ads/HeldFiles.h"
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace velm::ads {
namespace {

struct Listener {
  QThread* thread;
  std::function<void(const FileIdentity&)> call;
};

QMutex g_mutex;
struct Holds {
  int all = 0, exclusive = 0;   // open tables, and those of them exclusive
};
std::map<std::pair<quint64, quint64>, Holds> g_holds;   // (device, inode) -> open tables
std::map<int, Listener> g_listeners;
int g_nextToken = 1;

std::pair<quint64, quint64> KeyOf(const FileIdentity& f) { return {f.device, f.inode}; }

}  // namespace

FileIdentity IdentityOf(const QString& path) { return IdentityOf(QFile::encodeName(path)); }

FileIdentity IdentityOf(const QByteArray& encodedPath) {
  struct stat st {};
  // stat follows symbolic links, so a link and its target share one count. A failed call gives the
  // all-zero identity, which the functions below ignore or answer as not held.
  if (::stat(encodedPath.constData(), &st) != 0) return {};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}

void HoldTableFile(const FileIdentity& file, bool exclusive) {
  if (!file.Valid()) return;
  QMutexLocker lock(&g_mutex);
  // The first hold creates the entry with zero counts.
  Holds& h = g_holds[KeyOf(file)];
  ++h.all;
  if (exclusive) ++h.exclusive;
}

void ReleaseTableFile(const FileIdentity& file, bool exclusive) {
  if (!file.Valid()) return;
  std::vector<std::function<void(const FileIdentity&)>> calls;
  {
    QMutexLocker lock(&g_mutex);
    const auto it = g_holds.find(KeyOf(file));
    if (it == g_holds.end()) return;
    // The flag must match the one given on hold. With one shared and one exclusive hold (all 2,
    // exclusive 1), releasing the exclusive one leaves 1 and 0, so HoldOf then answers Shared.
    if (exclusive) --it->second.exclusive;
    if (--it->second.all > 0) return;
    g_holds.erase(it);
    // Queries of other threads are not touched from here: they detach the
    // file when their next statement ends.
    for (const auto& [token, l] : g_listeners)
      if (l.thread == QThread::currentThread()) calls.push_back(l.call);
  }
  // The mutex is not recursive: a listener calling back into these functions would deadlock if it
  // were still locked.
  for (const auto& call : calls) call(file);
}

void LetGoForExclusiveUse(const FileIdentity& file) {
  if (!file.Valid()) return;
  std::vector<std::function<void(const FileIdentity&)>> calls;
  {
    QMutexLocker lock(&g_mutex);
    // The counts are neither consulted nor changed, so listeners run even while tables hold the
    // file.
    for (const auto& [token, l] : g_listeners)
      if (l.thread == QThread::currentThread()) calls.push_back(l.call);
  }
  for (const auto& call : calls) call(file);
}

bool TableFileHeld(const FileIdentity& file) {
  if (!file.Valid()) return false;
  QMutexLocker lock(&g_mutex);
  return g_holds.count(KeyOf(file)) > 0;
}

bool TableFileHeldShared(const FileIdentity& file) {
  if (!file.Valid()) return false;
  QMutexLocker lock(&g_mutex);
  const auto it = g_holds.find(KeyOf(file));
  return it != g_holds.end() && it->second.exclusive == 0;
}

FileHold HoldOf(const FileIdentity& file) {
  if (!file.Valid()) return FileHold::None;
  QMutexLocker lock(&g_mutex);
  const auto it = g_holds.find(KeyOf(file));
  if (it == g_holds.end()) return FileHold::None;
  // One exclusive hold outweighs any number of shared ones.
  return it->second.exclusive == 0 ? FileHold::Shared : FileHold::Exclusive;
}

int AddReleaseListener(std::function<void(const FileIdentity&)> listener) {
  QMutexLocker lock(&g_mutex);
  const int token = g_nextToken++;
  // Register from the thread whose releases the listener should hear.
  g_listeners.emplace(token, Listener{QThread::currentThread(), std::move(listener)});
  return token;
}

void RemoveReleaseListener(int token) {
  QMutexLocker lock(&g_mutex);
  g_listeners.erase(token);
}

}  // namespace velm::ads
