#pragma once
// The files of downloads that wait for the user's answer, kept under their
// bound on disk whatever the engine reports. The engine writes a download
// from threads of its own: first into a file of its own in the data folder,
// for as long as the program's main thread takes to be told of it, then in
// the folder the program gives it, until a pause or a cancel reaches it. Its
// reports of the bytes come late (later still while the main thread is busy)
// and stop once it is paused. So a thread of this unit watches the files
// themselves as they grow: a waiting file that nears the bound is emptied and
// taken out of the folder at once, and its download is dropped.
//
// The bound guards the user from pages, not from what he asked for: a
// download his own action started (DownloadGrants decides which) grows while
// he chooses where it goes. Such a download is expected as his action starts
// its navigation, before the engine makes the file: until its file reaches
// the folder (or the expectation ends), the engine's own files made since
// are left alone, as any of them may be his while the main thread, late,
// has not been told which download is which. Once it arrives, the others
// are held to the bound again.
//
// Each run keeps its waiting files in a folder of its own that it holds
// locked while it runs, so that the start of another instance of the same
// account (another desktop session, with a runtime folder of its own)
// empties only what no running instance holds.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace velm::web {

class WaitingFiles : public QObject {
 public:
  // The most a download waiting for the answer keeps on disk.
  static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
  // Where the watch drops it: below the bound by what the engine may write
  // while the watch's thread wakes up.
  static constexpr qint64 kDropBytes = kMaxBytes / 2;
  // How many of a file's first bytes Head() reads.
  static constexpr qint64 kHeadBytes = 64 * 1024;
  // How many of the engine's own files emptied before the program had them
  // are remembered (as spoilt, wherever they arrive); past it, the oldest
  // is forgotten.
  static constexpr qsizetype kMaxSpoiled = 64;
  // How long at most the engine's own files go unwatched while a download
  // the user answered is on its way to the program (see expectAnswered()).
  static constexpr int kAnsweredWaitMs = 30000;

  // Told on the main thread that a watched file was dropped, with the Head()
  // of what it held.
  using Dropped = std::function<void(const QByteArray& head)>;
  // Whose download waits: a page's keeps the bound until the answer, the
  // user's own none.
  enum class Owner { Page, User };

  // Empties the folders of runs that ended (those no running instance
  // holds) and starts the watch of this run's: once per run, as the engine
  // starts, before its first download.
  static void Start();
  // The watch of the run (made on the main thread at its first use).
  static WaitingFiles& instance();
  // This run's own folder for waiting downloads, in the user's cache folder.
  static QString Folder();
  // A digest of the first kHeadBytes of a file (empty when it cannot be read):
  // tells whether a download fetched again is the file that was dropped.
  static QByteArray Head(const QString& path);

  // The download going into `name` (in Folder(); the engine adds endings of
  // its own) waits for the user's answer: a page's is dropped once it nears
  // the bound on disk; the user's own only when the engine's file it comes
  // from was emptied before. The user's own was expected as `expected`
  // (expectUsers()), which ends as its file arrives.
  void wait(const QString& name, Dropped dropped, Owner owner = Owner::Page, quint64 expected = 0);
  // The user's own action started a navigation that may become a download
  // (see DownloadGrants): until its file reaches the folder, end() is
  // called, or `forMs` pass, the engine's own files made from now on are
  // left alone. Returns the expectation's id, which wait() takes once the
  // main thread has the download.
  quint64 expectUsers(int forMs);
  // The navigation expected became no download (a document, or nothing).
  void endExpected(quint64 id);
  // The user answered: the file may grow. False when it was dropped first
  // (its `dropped` has been called). Should the engine hand over only now a
  // file of its own that was emptied, the download is dropped all the same.
  bool release(const QString& name);
  // Brings the watch up to what the kernel has reported so far, and tells
  // the drops it finds (a download the engine stopped may have been spoilt).
  void catchUp();
  // A download the user answered is asked of the engine again: until its
  // file reaches the folder (after answered()), or for kAnsweredWaitMs, the
  // engine's own files that grow past the bound are left alone (they may be
  // its).
  void expectAnswered();
  // The answered download goes into `name`: it may grow, and is dropped only
  // when the engine's file it comes from was emptied meanwhile.
  void answered(const QString& name, Dropped dropped);
  // The download of `name` ended: its watch ends.
  void forget(const QString& name);

  ~WaitingFiles() override;

 private:
  explicit WaitingFiles(QObject* parent);
  void deliver();

  struct Watch;
  std::unique_ptr<Watch> watch_;
  // Main thread only: whom to tell of a drop, by file.
  QHash<QString, Dropped> dropped_;
};

}  // namespace velm::web
