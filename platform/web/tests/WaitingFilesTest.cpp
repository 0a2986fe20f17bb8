// The watch of the files of waiting downloads, driven as the engine drives
// it: the engine writes a download into a file of its own in its data
// folder, held open by the program's process, and moves it into the waiting
// folder once the program has taken the download. Each test runs in a
// process of its own, with data and cache folders of its own.
#include "platform/web/WaitingFiles.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::web::test {
namespace {

using velm::test::WaitUntil;

// A file of the engine's own, named as it names them.
class EngineFile {
 public:
  explicit EngineFile(const QString& tag)
      : path_(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(".org.chromium.Chromium." + tag)) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  ~EngineFile() { close(); }
  bool made() const { return fd_ >= 0; }
  const QString& path() const { return path_; }
  ino_t inode() const {
    struct stat st;
    return ::stat(QFile::encodeName(path_).constData(), &st) == 0 ? st.st_ino : 0;
  }
  bool write(const QByteArray& bytes) { return ::pwrite(fd_, bytes.constData(), size_t(bytes.size()), 0) == bytes.size(); }
  // The download grows past where the watch drops a waiting one, to a size
  // that ends inside a block (sparse: its size is what the watch goes by).
  bool growPastTheDrop() {
    const off_t size = WaitingFiles::kDropBytes + (1 << 20) + 1000;
    return write(QByteArray(64 * 1024, 'd')) && ::pwrite(fd_, "end", 3, size - 3) == 3;
  }
  // Whether the watch emptied it: a block on disk at most.
  bool emptied() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && st.st_blocks * 512 <= std::max<blksize_t>(st.st_blksize, 512);
  }
  // When it last changed.
  timespec changed() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? st.st_mtim : timespec{};
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // The program took the download: the engine moves it into the waiting folder as `name`.
  bool handOver(const QString& name) {
    const QString to = QDir(WaitingFiles::Folder()).filePath(name);
    const bool moved = ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(to).constData()) == 0;
    if (moved) path_ = to;
    return moved;
  }

 private:
  QString path_;
  int fd_ = -1;
};

// Whether this process still has the file open.
bool HeldHere(const struct stat& file) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const dirent* e = ::readdir(fds)) {
    struct stat st;
    if (e->d_name[0] != '.' && ::fstatat(::dirfd(fds), e->d_name, &st, 0) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino)
      held = true;
  }
  ::closedir(fds);
  return held;
}

// How many files a test makes at most to be given a freed inode again (the
// inodes of a group of an ext4 file system).
constexpr int kMostFilesMade = 8192;

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An emptied file of the engine's that the engine deletes (its download
// refused) is forgotten: the file system gives its inode to the next file,
// whose download, answered, is kept.
TEST(WaitingFilesTest, AnEmptiedFileThatGoesIsForgotten) {
  WaitingFiles& watch = WaitingFiles::instance();
  struct stat freed {};
  {
    EngineFile refused("refused");
    ASSERT_TRUE(refused.made());
    ASSERT_TRUE(refused.growPastTheDrop());
    ASSERT_TRUE(WaitUntil([&] { return refused.emptied(); }));
    // Emptied once: the watch does not go on emptying what it emptied.
    const timespec emptiedAt = refused.changed();
    ASSERT_TRUE(velm::test::LetTimersRun(50));
    const timespec later = refused.changed();
    ASSERT_TRUE(emptiedAt.tv_sec == later.tv_sec && emptiedAt.tv_nsec == later.tv_nsec)
        << "the watch empties the file again and again";
    ASSERT_EQ(::stat(QFile::encodeName(refused.path()).constData(), &freed), 0);
    ASSERT_TRUE(QFile::remove(refused.path()));
  }
  // Once nothing holds the file any more, the file system frees its inode
  // and gives it to a new file: the lowest free one of its group, on most.
  // The engine's files made meanwhile take those below it.
  ASSERT_TRUE(WaitUntil([&] { return !HeldHere(freed); }));
  int others = 0;
  std::unique_ptr<EngineFile> next;
  for (; !next && others < kMostFilesMade; ++others) {
    auto file = std::make_unique<EngineFile>("next" + QString::number(others));
    ASSERT_TRUE(file->made());
    if (file->inode() == freed.st_ino) next = std::move(file);
  }
  if (!next) GTEST_SKIP() << "the file system gave the freed inode to none of " << others << " new files";
  ASSERT_TRUE(next->write("the next download"));

  int drops = 0;
  watch.wait("next.part", [&](const QByteArray&) { ++drops; });
  EXPECT_TRUE(watch.release("next.part"));  // the user answered
  ASSERT_TRUE(next->handOver("next.part"));
  watch.catchUp();
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(Read(next->path()), "the next download");
  watch.forget("next.part");
}

// Past the most it remembers, the watch forgets the file it emptied first:
// the later ones are still taken for emptied wherever they arrive.
TEST(WaitingFilesTest, TheOldestEmptiedFileIsForgottenFirst) {
  WaitingFiles& watch = WaitingFiles::instance();
  std::vector<std::unique_ptr<EngineFile>> files;
  for (qsizetype n = 0; n <= WaitingFiles::kMaxSpoiled; ++n) {
    files.push_back(std::make_unique<EngineFile>("spoilt" + QString::number(n)));
    EngineFile& file = *files.back();
    ASSERT_TRUE(file.made());
    ASSERT_TRUE(file.growPastTheDrop());
    ASSERT_TRUE(WaitUntil([&] { return file.emptied(); })) << n;
    file.close();
  }
  QList<int> kept;
  for (size_t n = 0; n < files.size(); ++n) {
    const QString name = "spoilt" + QString::number(n) + ".part";
    bool dropped = false;
    watch.wait(name, [&](const QByteArray&) { dropped = true; });
    EXPECT_TRUE(watch.release(name));  // answered: no bound, only the emptied are dropped
    ASSERT_TRUE(files[n]->handOver(name));
    watch.catchUp();
    if (!dropped) kept << int(n);
    watch.forget(name);
  }
  EXPECT_EQ(kept, QList<int>({0}));
}

// The user's own download is expected as his action starts its navigation:
// until its file arrives, the engine's files made since grow on (any of them
// may be his while the main thread has not been told which is which); one
// made before is emptied. Once his arrives, the others are held to the
// bound again at once, and a page's handed over is dropped. An expectation
// that ends without a download, or runs out, leaves nothing alone.
TEST(WaitingFilesTest, TheUsersExpectedDownloadLeavesTheEnginesFilesAloneUntilItArrives) {
  WaitingFiles& watch = WaitingFiles::instance();
  EngineFile before("before");
  ASSERT_TRUE(before.made());
  const quint64 expected = watch.expectUsers(10 * 60 * 1000);
  EngineFile users("users"), pages("pages");
  ASSERT_TRUE(users.made());
  ASSERT_TRUE(pages.made());
  ASSERT_TRUE(pages.growPastTheDrop());
  ASSERT_TRUE(users.growPastTheDrop());
  ASSERT_TRUE(before.growPastTheDrop());
  EXPECT_TRUE(WaitUntil([&] { return before.emptied(); }));
  watch.catchUp();
  EXPECT_FALSE(users.emptied());
  EXPECT_FALSE(pages.emptied());

  bool usersDropped = false;
  watch.wait("users.part", [&](const QByteArray&) { usersDropped = true; }, WaitingFiles::Owner::User, expected);
  ASSERT_TRUE(users.handOver("users.part"));
  EXPECT_TRUE(WaitUntil([&] { return pages.emptied(); }));
  ASSERT_TRUE(users.write(QByteArray(WaitingFiles::kMaxBytes + 1, 'u')));
  watch.catchUp();
  EXPECT_FALSE(usersDropped);
  EXPECT_FALSE(users.emptied());
  EXPECT_TRUE(watch.release("users.part"));
  watch.forget("users.part");

  bool pagesDropped = false;
  watch.wait("pages.part", [&](const QByteArray&) { pagesDropped = true; });
  ASSERT_TRUE(pages.handOver("pages.part"));
  watch.catchUp();
  EXPECT_TRUE(pagesDropped);
  watch.forget("pages.part");

  struct Case {
    const char* name;
    int forMs;
    bool ended;
  };
  for (const Case c : {Case{"ended", 10 * 60 * 1000, true}, Case{"ranOut", 1, false}}) {
    SCOPED_TRACE(c.name);
    const quint64 id = watch.expectUsers(c.forMs);
    EngineFile file(c.name);
    ASSERT_TRUE(file.made());
    ASSERT_TRUE(file.growPastTheDrop());
    if (c.ended) {
      watch.catchUp();
      EXPECT_FALSE(file.emptied());
      watch.endExpected(id);
    } else {
      // Its next write finds the time run out.
      QElapsedTimer since;
      since.start();
      ASSERT_TRUE(WaitUntil([&] { return since.elapsed() > c.forMs; }));
      ASSERT_TRUE(file.growPastTheDrop());
    }
    EXPECT_TRUE(WaitUntil([&] { return file.emptied(); }));
  }
}

}  // namespace
}  // namespace velm::web::test
