#include "platform/web/WaitingFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::web {

namespace {

using Clock = std::chrono::steady_clock;

// The engine's own files, in the data folder, before it hands a download
// over; another program of the same account may name files there alike.
constexpr char kEngineFilePrefix[] = ".org.chromium.Chromium.";
// Beside each run's folder: the file its run holds locked while it lasts.
constexpr char kLockEnding[] = ".lock";
// The engine's files made while the user's own downloads are expected,
// remembered while they are the engine's; past this, the oldest is forgotten.
constexpr qsizetype kMaxGrantable = 64;

QString Base() {
  QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (cache.isEmpty()) cache = QDir::tempPath();
  return QDir(cache).filePath(QStringLiteral("downloads-waiting"));
}

// A staged file's key: its name up to the first dot (the engine adds
// endings of its own while it writes).
QString KeyOf(const QString& name) { return name.section(QLatin1Char('.'), 0, 0); }

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

QByteArray HeadOf(int fd) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char block[16384];
  for (qint64 at = 0; at < WaitingFiles::kHeadBytes;) {
    const ssize_t n = ::pread(fd, block, size_t(std::min<qint64>(sizeof block, WaitingFiles::kHeadBytes - at)), at);
    if (n <= 0) break;
    hash.addData(QByteArrayView(block, n));
    at += n;
  }
  return hash.result();
}

// Frees what a file takes on disk, keeping its size: the engine, finding a
// file of its own shorter than it wrote, would fetch the download again by
// itself (a form's post too). Where holes cannot be made, it is cut short.
// A file that takes one block at most is left as it is: that is nothing to
// the bound, and each emptying is a change the watch is told of in turn.
void Empty(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_blocks * 512 <= qMax<blksize_t>(st.st_blksize, 512)) return;
  // Through the end of the last block: a hole that ends inside a block
  // leaves that block taken.
  const off_t blocks = (st.st_size + st.st_blksize - 1) / st.st_blksize;
  if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, (blocks + 1) * st.st_blksize) != 0)
    (void)::ftruncate(fd, 0);
}

// Whether this process has the file open: the engine writes downloads from
// the program's own process.
bool OpenHere(const struct stat& file) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool found = false;
  while (const dirent* e = ::readdir(fds)) {
    struct stat st;
    if (e->d_name[0] != '.' && ::fstatat(::dirfd(fds), e->d_name, &st, 0) == 0 && IdOf(st) == IdOf(file)) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

struct RunFolder {
  QString path;
  int lock = -1;
};

// Makes this run's folder after the lock beside it, so that a folder of a
// running instance never stands without its lock held.
RunFolder TakeRunFolder() {
  const QString base = Base();
  QDir().mkpath(base);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString folder = QDir(base).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray lock = QFile::encodeName(folder + QLatin1String(kLockEnding));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    // An instance that started meanwhile may have found the new lock free
    // and removed it: the lock counts only while it still has its name.
    struct stat held, named;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                        ::stat(lock.constData(), &named) == 0 && IdOf(held) == IdOf(named);
    if (locked && QDir().mkpath(folder)) return {folder, fd};  // held until the run ends
    ::close(fd);
  }
  // No lock to be had: the run waits in the shared folder, as before.
  return {base, -1};
}

const RunFolder& ThisRun() {
  static const RunFolder run = TakeRunFolder();
  return run;
}

// Removes the folders of runs that ended, each under its own lock taken from
// no running instance, and what earlier versions left in the shared folder.
void EmptyLeftovers() {
  const QDir base(Base());
  const QString own = QFileInfo(ThisRun().path).fileName();
  for (const QFileInfo& entry : base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString name = entry.fileName();
    if (name == own) continue;
    if (name.endsWith(QLatin1String(kLockEnding))) {
      const int fd = ::open(QFile::encodeName(entry.filePath()).constData(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // its run ended
        QDir(base.filePath(name.chopped(int(sizeof kLockEnding) - 1))).removeRecursively();
        QFile::remove(entry.filePath());
      }
      ::close(fd);
    } else if (entry.isDir() && !entry.isSymLink()) {
      // A running instance makes its folder after its lock and keeps both.
      if (!QFileInfo::exists(entry.filePath() + QLatin1String(kLockEnding))) QDir(entry.filePath()).removeRecursively();
    } else {
      QFile::remove(entry.filePath());
    }
  }
}

}  // namespace

// What the watch's thread and the main thread share, under `mutex`.
struct WaitingFiles::Watch {
  struct Entry {
    bool bounded = true;  // waiting for the answer
    // Fetched again for an answer: not seen in the folder yet (its file is
    // still the engine's own).
    bool onItsWay = false;
    bool dropped = false;
    bool users = false;  // the user's own: no bound
    quint64 expected = 0;  // the user's own: its expectation, until its file arrives
  };
  struct Orphan {
    int fd = -1;
    QString key;
  };
  // An emptied file of the engine's, held open so that the file system
  // gives its identity to no other file while it is remembered, and watched
  // to be forgotten once it is gone.
  struct Spoilt {
    FileId id;
    QByteArray head;  // Head() of what it held
    int fd = -1;
    int watch = -1;
  };

  std::mutex mutex;
  QHash<QString, Entry> entries;  // by key
  // The engine's own files emptied before they were handed over: their
  // download is spoilt wherever it arrives. By the file itself, which keeps
  // its identity when the engine moves it; oldest first.
  QList<Spoilt> spoiled;
  // The user's own downloads expected (expectUsers()), and until when each.
  // While any is, the engine's own files made since are left alone: any of
  // them may be his. By name in the engine's folder, as such a file counts
  // only there; oldest first.
  struct Expected {
    quint64 id = 0;
    Clock::time_point until;
  };
  QList<Expected> expected;
  quint64 lastExpected = 0;
  QList<std::pair<QString, FileId>> grantable;
  // Dropped files taken out of the folder while the engine may still write
  // to them, by watch: kept empty until the engine lets them go.
  QHash<int, Orphan> orphans;
  // Downloads the user answered whose file has not reached the folder yet,
  // and until when at most the engine's own files are left alone for them.
  int answeredOnTheirWay = 0;
  Clock::time_point answeredUntil = Clock::time_point::min();
  // Drops not told to the main thread yet: the key and the Head().
  QList<std::pair<QString, QByteArray>> told;
  std::function<void()> tell;  // asks the main thread to take `told`

  QString staging, engine;
  int inotify = -1, wake = -1, stagingWatch = -1, engineWatch = -1;
  std::thread thread;

  void run();
  // Handles what the kernel has queued so far.
  void catchUp();
  void handle(const inotify_event& e);
  void staged(const QString& name);
  void engineFile(const QString& name, uint32_t mask);
  // The engine's file `name` left its folder (moved or deleted).
  void engineFileLeft(const QString& name);
  // Whether the user's own downloads are still expected (those whose time
  // ran out go).
  bool expecting();
  // Whether the engine's file `name` may be the user's own download.
  bool mayBeUsers(const QString& name, const FileId& id);
  // The expectation `id` ended: once none is left, the engine's files past
  // the bound are held to it again.
  void endExpected(quint64 id);
  qsizetype spoilt(const FileId& id) const;
  void keepSpoilt(const FileId& id, const QByteArray& head, int fd);
  void forgetSpoilt(qsizetype at);
  void spoiltChanged(qsizetype at, uint32_t mask);
  void drop(const QString& path, const QString& key, Entry& entry, QByteArray head);
  void keepEmpty(int watch, uint32_t mask);
  void closeOrphans(const QString& key);
  void rescan();
};

void WaitingFiles::Watch::run() {
  pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    std::lock_guard lock(mutex);
    catchUp();
  }
}

void WaitingFiles::Watch::catchUp() {
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t n; (n = ::read(inotify, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      handle(*e);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
}

void WaitingFiles::Watch::handle(const inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) {
    rescan();
    return;
  }
  const QString name = e.len ? QFile::decodeName(e.name) : QString();
  if (e.wd == stagingWatch && !name.isEmpty()) {
    staged(name);
  } else if (e.wd == engineWatch && name.startsWith(QLatin1String(kEngineFilePrefix))) {
    if (e.mask & (IN_DELETE | IN_MOVED_FROM)) engineFileLeft(name);
    else engineFile(name, e.mask);
  } else if (orphans.contains(e.wd)) {
    keepEmpty(e.wd, e.mask);
  } else {
    for (qsizetype at = 0; at < spoiled.size(); ++at)
      if (spoiled[at].watch == e.wd) {
        spoiltChanged(at, e.mask);
        break;
      }
  }
}

void WaitingFiles::Watch::staged(const QString& name) {
  const QString key = KeyOf(name);
  const auto it = entries.find(key);
  if (it == entries.end() || it->dropped) return;
  const QString path = staging + QLatin1Char('/') + name;
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // An answered download's file arrived: what the engine writes of it from
  // now on is here, and its own files are watched again.
  if (it->onItsWay) {
    it->onItsWay = false;
    if (answeredOnTheirWay > 0) --answeredOnTheirWay;
  }
  // The user's own download arrived: the others are held to the bound again.
  if (it->expected) endExpected(std::exchange(it->expected, 0));
  // An emptied file of the engine's own arrived: its download is spoilt,
  // whether answered or not.
  if (const qsizetype at = spoilt(IdOf(st)); at >= 0) {
    const QByteArray head = spoiled[at].head;
    forgetSpoilt(at);
    drop(path, key, *it, head);
  } else if (it->bounded && st.st_size > kDropBytes) {
    drop(path, key, *it, {});
  }
}

void WaitingFiles::Watch::engineFile(const QString& name, uint32_t mask) {
  const QByteArray path = QFile::encodeName(engine + QLatin1Char('/') + name);
  struct stat st;
  if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // Made while his own download is expected: it may be that one.
  if ((mask & (IN_CREATE | IN_MOVED_TO)) && expecting()) {
    if (grantable.size() >= kMaxGrantable) grantable.removeFirst();
    grantable.append({name, IdOf(st)});
  }
  // Emptied already: whatever the engine writes on goes too.
  if (const qsizetype at = spoilt(IdOf(st)); at >= 0) {
    if (st.st_blocks != 0) Empty(spoiled[at].fd);
    return;
  }
  if (st.st_size <= kDropBytes || mayBeUsers(name, IdOf(st)) ||
      (answeredOnTheirWay > 0 && Clock::now() < answeredUntil) || !OpenHere(st))
    return;
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // The name may have gone to another file meanwhile.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || IdOf(opened) != IdOf(st)) {
    ::close(fd);
    return;
  }
  const QByteArray head = HeadOf(fd);
  Empty(fd);
  keepSpoilt(IdOf(st), head, fd);
}

bool WaitingFiles::Watch::expecting() {
  const auto now = Clock::now();
  expected.removeIf([now](const Expected& e) { return e.until <= now; });
  if (expected.isEmpty()) grantable.clear();
  return !expected.isEmpty();
}

bool WaitingFiles::Watch::mayBeUsers(const QString& name, const FileId& id) {
  if (!expecting()) return false;
  for (const auto& [file, fileId] : std::as_const(grantable))
    if (file == name) return fileId == id;
  return false;
}

void WaitingFiles::Watch::endExpected(quint64 id) {
  if (!expected.removeIf([id](const Expected& e) { return e.id == id; }) || expecting()) return;
  // Those left alone for him that passed the bound meanwhile go now, not at
  // their next write.
  for (const QString& name : QDir(engine).entryList(QDir::Files | QDir::Hidden))
    if (name.startsWith(QLatin1String(kEngineFilePrefix))) engineFile(name, 0);
}

void WaitingFiles::Watch::engineFileLeft(const QString& name) {
  grantable.removeIf([&](const std::pair<QString, FileId>& file) { return file.first == name; });
}

qsizetype WaitingFiles::Watch::spoilt(const FileId& id) const {
  for (qsizetype at = 0; at < spoiled.size(); ++at)
    if (spoiled[at].id == id) return at;
  return -1;
}

void WaitingFiles::Watch::keepSpoilt(const FileId& id, const QByteArray& head, int fd) {
  if (spoiled.size() >= kMaxSpoiled) forgetSpoilt(0);
  // Watched through the descriptor (the file, wherever the engine moves it)
  // for its links only: what the engine writes on into it, each write, is
  // told through its folder already.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  const int watch = ::inotify_add_watch(inotify, self.constData(), IN_ATTRIB | IN_DELETE_SELF);
  spoiled.append({id, head, fd, watch});
}

void WaitingFiles::Watch::forgetSpoilt(qsizetype at) {
  const Spoilt gone = spoiled.takeAt(at);
  if (gone.watch >= 0) ::inotify_rm_watch(inotify, gone.watch);
  ::close(gone.fd);
}

void WaitingFiles::Watch::spoiltChanged(qsizetype at, uint32_t mask) {
  Spoilt& file = spoiled[at];
  if (mask & IN_IGNORED) {
    file.watch = -1;
    forgetSpoilt(at);
    return;
  }
  // Unlinked (its links counted again): once no name is left, it is gone.
  struct stat st;
  if (::fstat(file.fd, &st) != 0 || st.st_nlink == 0) forgetSpoilt(at);
}

void WaitingFiles::Watch::drop(const QString& path, const QString& key, Entry& entry, QByteArray head) {
  const QByteArray file = QFile::encodeName(path);
  if (const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
    if (head.isEmpty()) head = HeadOf(fd);
    Empty(fd);
    // Out of the folder at once; the engine may write on until the cancel
    // reaches it, into a file kept empty here until it lets the file go.
    const int watch = ::inotify_add_watch(inotify, file.constData(), IN_MODIFY | IN_CLOSE_WRITE);
    ::unlink(file.constData());
    if (watch >= 0 && !orphans.contains(watch)) orphans.insert(watch, {fd, key});
    else ::close(fd);
  }
  entry.dropped = true;
  if (told.isEmpty()) tell();
  told.append({key, head});
}

void WaitingFiles::Watch::keepEmpty(int watch, uint32_t mask) {
  const Orphan orphan = orphans.value(watch);
  if (!(mask & IN_IGNORED)) Empty(orphan.fd);
  // The engine closed it (or it is gone): nothing more comes.
  if (mask & (IN_CLOSE_WRITE | IN_IGNORED)) {
    if (!(mask & IN_IGNORED)) ::inotify_rm_watch(inotify, watch);
    ::close(orphan.fd);
    orphans.remove(watch);
  }
}

void WaitingFiles::Watch::closeOrphans(const QString& key) {
  for (auto it = orphans.begin(); it != orphans.end();) {
    if (it->key != key) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(inotify, it.key());
    ::close(it->fd);
    it = orphans.erase(it);
  }
}

void WaitingFiles::Watch::rescan() {
  for (qsizetype at = spoiled.size() - 1; at >= 0; --at) {
    const qsizetype before = spoiled.size();
    spoiltChanged(at, IN_ATTRIB);
    if (spoiled.size() == before) Empty(spoiled[at].fd);
  }
  for (const QString& name : QDir(staging).entryList(QDir::Files | QDir::Hidden)) staged(name);
  for (const QString& name : QDir(engine).entryList(QDir::Files | QDir::Hidden))
    if (name.startsWith(QLatin1String(kEngineFilePrefix))) engineFile(name, 0);
  for (const Orphan& orphan : std::as_const(orphans)) Empty(orphan.fd);
}

void WaitingFiles::Start() {
  EmptyLeftovers();
  instance();
}

WaitingFiles& WaitingFiles::instance() {
  static WaitingFiles* watch = new WaitingFiles(QCoreApplication::instance());
  return *watch;
}

QString WaitingFiles::Folder() { return ThisRun().path; }

QByteArray WaitingFiles::Head(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const QByteArray head = HeadOf(fd);
  ::close(fd);
  return head;
}

WaitingFiles::WaitingFiles(QObject* parent) : QObject(parent), watch_(std::make_unique<Watch>()) {
  Watch& w = *watch_;
  w.staging = Folder();
  // Where the engine writes a download before it hands it over.
  w.engine = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QDir().mkpath(w.engine);
  w.tell = [this] { QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection); };
  w.inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  w.wake = ::eventfd(0, EFD_CLOEXEC);
  if (w.inotify < 0 || w.wake < 0) {
    qWarning("Downloads waiting for an answer are not watched: %s", std::strerror(errno));
    return;
  }
  constexpr uint32_t kGrowth = IN_CREATE | IN_MODIFY | IN_MOVED_TO;
  w.stagingWatch = ::inotify_add_watch(w.inotify, QFile::encodeName(w.staging).constData(), kGrowth | IN_ONLYDIR);
  w.engineWatch = ::inotify_add_watch(w.inotify, QFile::encodeName(w.engine).constData(),
                                      kGrowth | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
  if (w.stagingWatch < 0) qWarning("Downloads waiting for an answer are not watched: %s", std::strerror(errno));
  w.thread = std::thread([&w] { w.run(); });
}

WaitingFiles::~WaitingFiles() {
  Watch& w = *watch_;
  if (w.thread.joinable()) {
    const uint64_t one = 1;
    (void)::write(w.wake, &one, sizeof one);
    w.thread.join();
  }
  for (const Watch::Orphan& orphan : std::as_const(w.orphans)) ::close(orphan.fd);
  for (const Watch::Spoilt& file : std::as_const(w.spoiled)) ::close(file.fd);
  if (w.inotify >= 0) ::close(w.inotify);
  if (w.wake >= 0) ::close(w.wake);
}

void WaitingFiles::deliver() {
  QList<std::pair<QString, QByteArray>> told;
  {
    std::lock_guard lock(watch_->mutex);
    told.swap(watch_->told);
  }
  for (const auto& [key, head] : told)
    if (const Dropped dropped = dropped_.take(key)) dropped(head);
}

void WaitingFiles::catchUp() {
  {
    std::lock_guard lock(watch_->mutex);
    watch_->catchUp();
  }
  deliver();
}

void WaitingFiles::wait(const QString& name, Dropped dropped, Owner owner, quint64 expected) {
  const QString key = KeyOf(name);
  {
    std::lock_guard lock(watch_->mutex);
    Watch::Entry entry;
    entry.users = owner == Owner::User;
    entry.bounded = !entry.users;
    entry.expected = entry.users ? expected : 0;
    watch_->entries.insert(key, entry);
  }
  dropped_.insert(key, std::move(dropped));
}

quint64 WaitingFiles::expectUsers(int forMs) {
  std::lock_guard lock(watch_->mutex);
  // The files the engine made before are not of this download.
  watch_->catchUp();
  const quint64 id = ++watch_->lastExpected;
  watch_->expected.append({id, Clock::now() + std::chrono::milliseconds(forMs)});
  return id;
}

void WaitingFiles::endExpected(quint64 id) {
  std::lock_guard lock(watch_->mutex);
  watch_->endExpected(id);
}

bool WaitingFiles::release(const QString& name) {
  catchUp();
  const QString key = KeyOf(name);
  std::lock_guard lock(watch_->mutex);
  const auto it = watch_->entries.find(key);
  if (it == watch_->entries.end()) return true;
  // Still watched: should the engine hand over only now a file of its own
  // that was emptied, the download is dropped all the same.
  it->bounded = false;
  return !it->dropped;
}

void WaitingFiles::expectAnswered() {
  std::lock_guard lock(watch_->mutex);
  // Those that never came no longer count.
  if (Clock::now() >= watch_->answeredUntil) watch_->answeredOnTheirWay = 0;
  ++watch_->answeredOnTheirWay;
  watch_->answeredUntil = Clock::now() + std::chrono::milliseconds(kAnsweredWaitMs);
}

void WaitingFiles::answered(const QString& name, Dropped dropped) {
  const QString key = KeyOf(name);
  {
    std::lock_guard lock(watch_->mutex);
    // The watch's thread may hear late of what the engine wrote before the
    // hand-over: the engine's files stay alone until the watch sees the
    // file arrive in the folder.
    watch_->entries.insert(key, {false, true, false, false, 0});
  }
  dropped_.insert(key, std::move(dropped));
}

void WaitingFiles::forget(const QString& name) {
  const QString key = KeyOf(name);
  dropped_.remove(key);
  std::lock_guard lock(watch_->mutex);
  const Watch::Entry entry = watch_->entries.value(key);
  if (entry.onItsWay && watch_->answeredOnTheirWay > 0) --watch_->answeredOnTheirWay;
  watch_->entries.remove(key);
  if (entry.expected) watch_->endExpected(entry.expected);
  watch_->closeOrphans(key);
}

}  // namespace velm::web
