#pragma once
// The downloads of one page: nothing is saved without the user. A download
// is the user's own only when his own action started it (DownloadGrants: the
// link, button or form he clicked or pressed Enter on, as the engine reports
// it, or the program's menu); whatever the page's script starts, also right
// after his click or key, is the page's and is asked about first, naming the
// host of the document that started it. Then the desktop's save dialog asks
// where the file goes, and the status text names it while it loads and when
// it is done. The engine and every other page go on while the question and
// the dialog are open: the engine drops a request not accepted at once, so
// the download is accepted into the program's own staging folder (in its
// cache folder); one the page started is paused there, keeping at most
// kMaxWaitingBytes on disk, while the user's own goes on whole while he
// chooses where it goes; the answer moves it where the user said (over the
// user's file in one step, never removing it first), or cancels and removes
// it. A page and the windows it opened ask one question at a time between
// them: a page's download that comes meanwhile is refused, the user's own
// waits for its save dialog in turn; a "No" holds for them all. A download
// in progress counts in Downloads::activeCount() until it ends, whatever
// becomes of its page; one that fails ends, and says so once.
#include "platform/web/DownloadGrants.h"
#include "platform/web/WaitingFiles.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWidget;

namespace velm::web {

class PageDownloads : public QObject {
 public:
  // The questions are asked over `owner`.
  PageDownloads(QWebEnginePage* page, QWidget* owner);
  ~PageDownloads() override;

  // The downloads of the page that opened this one (its pop-up): this page
  // joins their group for good, so that the user's "No" to that page holds
  // here too, also once a window between them has closed.
  void setOpener(PageDownloads* opener);

  // The user's own action started a navigation of the page's to `url` (the
  // engine's trusted, user-initiated one, as the layer's own world reports
  // it before it leaves), or chose a command of the program's menu that
  // downloads `url`: a download of it is his.
  void userStarted(const QUrl& url);
  // The user clicked or pressed a key on the page: after his "No", the
  // page may ask again (what it starts stays the page's).
  void userActed() { group_->refusing = false; }
  // The engine asks about a navigation of the page (its type as
  // QWebEnginePage::NavigationType): a redirect of the top frame's keeps
  // its grant.
  void navigationRequested(const QUrl& url, int type, bool isMainFrame);
  // Downloads of this page still running.
  int active() const;
  // A question or the save dialog of this page is open.
  bool waitingForUser() const { return asking_; }

  // Said to the user in the page's status text.
  std::function<void(const QString&)> Status;
  // True cancels a download before anything is asked (the browser's own event).
  std::function<bool(const QString& url)> Veto;
  // True while the page shows no dialogs: every download is refused.
  std::function<bool()> Silent;
  // Who started the request of a download and how, as the page noted it:
  // asked once for each download as it comes, of its address (what it says
  // is the download's for good). The method ("GET", "POST"; empty when
  // unknown), and the asking of the name of the site of the document that
  // started it (InitiatorSiteName), which gives it to `answer` at once or
  // later (once): the question waits for it.
  struct DownloadStart {
    QByteArray method;
    std::function<void(std::function<void(const QString& site)> answer)> askSite;
  };
  std::function<DownloadStart(const QUrl& url)> StartOf;

  // The questions, the desktop's own dialogs unless a test answers them:
  // Yes/No to a download the page started by itself, and the file to save
  // to (empty: cancelled) proposed as `proposed`. Both return at once and
  // answer later (never more than once); an unanswered question is dropped
  // with its page.
  static std::function<void(QWidget* owner, const QString& question, std::function<void(bool yes)> answer)> Confirm;
  static std::function<void(QWidget* owner, const QString& proposed, std::function<void(const QString& file)> answer)>
      SaveAs;
  // The folder the save dialog opens in: the last one the user saved to in
  // this run, else the desktop's downloads folder (made when missing).
  static QString SaveFolder();
  // Forgets the folder last saved to, as at the start of a run (tests).
  static void ForgetSaveFolder();

  // The most a download a page started by itself keeps on disk while it
  // waits for the user's answer: held paused, and one that still grows past
  // it is dropped. Once the user has
  // said where it goes, it is fetched again when its address gives the same
  // file again (a GET of a web address; the question says so of others),
  // and saved only when it proves the same.
  static constexpr qint64 kMaxWaitingBytes = WaitingFiles::kMaxBytes;
  // This run's folder for downloads waiting for the answer (WaitingFiles').
  static QString StagingFolder();

  // How long a refused download that may finish at once is let run before
  // it is cancelled, and how many at most run out at a time (see discard()).
  static constexpr int kRunOutMs = 10000;
  static constexpr int kMaxRunningOut = 8;

  // How long after the user's action started it a download counts as his.
  static constexpr int kUserActionMs = 10000;
  // The limit in force: tests set their own, so that a busy machine's slow
  // way from a click to its download decides nothing.
  static inline int UserActionMs = kUserActionMs;

 private:
  void requested(QWebEngineDownloadRequest* download);
  // The grant a download takes: 0 when it is the page's.
  quint64 takeGrant(const QWebEngineDownloadRequest* download);
  // The user's own download asks where it goes, now or once the question
  // or dialog open in the group is answered.
  void askUser(QPointer<QWebEngineDownloadRequest> download);
  // Grants that went: the watch no longer expects their downloads.
  void endGrants(const QList<DownloadGrants::Grant>& gone);
  void chooseFile(QPointer<QWebEngineDownloadRequest> download);
  void saveTo(QPointer<QWebEngineDownloadRequest> download, const QString& path);
  void refuse(QWebEngineDownloadRequest* download);
  // Ends a download nobody is to have, leaving nothing of it on disk.
  void discard(QWebEngineDownloadRequest* download);
  // The watch of waiting files dropped a download (its file is gone, its
  // first bytes' Head() given), or the engine stopped one that waits: it is
  // cancelled, and fetched again into the user's file once he has answered.
  void drop(QWebEngineDownloadRequest* download, const QByteArray& head);
  WaitingFiles::Dropped dropper(QWebEngineDownloadRequest* download);
  void fetchAgain(QWebEngineDownloadRequest* download, const QString& target);
  // Asking the engine for the download's address again makes the same request.
  bool fetchableAgain(const QWebEngineDownloadRequest* download) const;
  // The download may grow past the bound and cannot be fetched again.
  bool mayBeLost(const QWebEngineDownloadRequest* download) const;
  // The answer came: the question closes and the download may grow.
  void finishQuestion(QWebEngineDownloadRequest* download);
  void sayLost(QWebEngineDownloadRequest* download);
  // Accepts a download and counts it in progress (`counted`: it is not
  // counted already, as the engine's retry of a download is).
  void start(QWebEngineDownloadRequest* download, bool counted = true);
  // Holds a download in the staging folder until the user's answer.
  void hold(QWebEngineDownloadRequest* download, const QString& name);
  // Pauses, resumes and ends a held download as its answers come.
  void followHeld(QWebEngineDownloadRequest* download);
  // The engine tries `earlier` again by itself as `retry`: the same
  // download goes on as `retry` (DownloadRetry.h).
  void retried(QWebEngineDownloadRequest* earlier, QWebEngineDownloadRequest* retry);
  // Moves a download held for the answer to the file the user chose, once complete.
  static void Place(QWebEngineDownloadRequest* download, PageDownloads* self);
  // Who started the download, and how.
  DownloadStart startOf(const QUrl& url) const;

  struct Group;
  // Opens, on a later turn, the save dialog of the next of the user's own
  // downloads waiting in `group`, once no question is open there.
  static void AskNext(const std::shared_ptr<Group>& group);

  // Refused downloads running out now, of every page.
  static inline int RunningOut = 0;

  QWebEnginePage* page_;
  QWidget* owner_;
  // Whose download it is, and since when the grants count.
  DownloadGrants grants_;
  QElapsedTimer clock_;
  // The watch's expectation of each grant's download (WaitingFiles::expectUsers()).
  QHash<quint64, quint64> expected_;
  // A page and every window it opened (and they opened) ask one question at
  // a time between them, and the user's "No" to one holds for all: what they
  // share, from the moment each window is made, whichever of them closes.
  struct Group {
    // Questions or save dialogs open among them.
    int questions = 0;
    // The user refused a download a page started by itself: their next ones
    // are refused without asking until he acts on one of them again.
    bool refusing = false;
    // The user's own downloads waiting for their save dialog, in turn.
    QList<std::pair<QPointer<PageDownloads>, QPointer<QWebEngineDownloadRequest>>> waiting;
  };
  std::shared_ptr<Group> group_ = std::make_shared<Group>();
  // A question or the save dialog is open; its download waits for the answer.
  QPointer<QWebEngineDownloadRequest> asked_;
  bool asking_ = false;
  // Downloads dropped for growing past the bound while unanswered, to fetch
  // again into the file the user chose: the address, the file, and the size
  // and WaitingFiles::Head() of the dropped one.
  struct Refetch {
    QUrl url;
    QString target;
    qint64 size = -1;
    QByteArray head;
  };
  QList<Refetch> refetch_;
  QList<QPointer<QWebEngineDownloadRequest>> running_;
};

// "The page <site> started a download of "<file>" by itself. Save the file?",
// as plain text: `site` is a name made by InitiatorSiteName, and the file's
// name is shown as ShownDownloadFileName shows it. With `notFetchedAgain`,
// it says that the download is lost should it grow past the bound before the
// answer (it cannot be asked for again the same way).
QString UnaskedDownloadQuestion(const QString& site, const QString& fileName, bool notFetchedAgain = false);

}  // namespace velm::web
