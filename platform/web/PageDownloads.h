#pragma once
// The downloads of one page: nothing is saved without the user. A download
// that the page's script started with no click or key of the user on the
// page just before is asked about first, naming the host of the document
// that started it; then the desktop's save dialog asks where the file goes,
// and the status text names it while it loads and when it is done. The
// engine and every other page go on while the question and the dialog are
// open: the engine drops a request not accepted at once, so the download is
// accepted into the program's own staging folder (in its cache folder) and
// paused there, keeping at most kMaxWaitingBytes on disk; the answer moves
// it where the user said (over the user's file in one step, never removing
// it first), or cancels and removes it. A page and the windows it opened ask
// one question at a time between them (what comes meanwhile is refused), and
// a "No" holds for them all. A download in progress counts in
// Downloads::activeCount() until it ends, whatever becomes of its page.
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWidget;

namespace velm::web {

class UserInput;

class PageDownloads : public QObject {
 public:
  // `input` tracks the user's clicks and keys on the page's view; the
  // questions are asked over `owner`.
  PageDownloads(QWebEnginePage* page, UserInput* input, QWidget* owner);
  ~PageDownloads() override;

  // The downloads of the page that opened this one (its pop-up): the user's
  // "No" to that page holds here too.
  void setOpener(PageDownloads* opener);

  // The user chose a page action that downloads (a menu of the page): the
  // next download is his.
  void userActed();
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
  // The name of the site of the document that started the request for an
  // address (InitiatorSiteName).
  std::function<QString(const QUrl& url)> StartingSite;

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

  // The most a download waiting for the user's answer keeps on disk: held
  // paused, and one that still grows past it is dropped and fetched again
  // once the user has said where it goes.
  static constexpr qint64 kMaxWaitingBytes = 16 * 1024 * 1024;
  // The folder downloads wait in for the answer, in the user's cache folder.
  static QString StagingFolder();
  // Removes what an earlier run left waiting (it ended without answering):
  // once per run, as the engine starts.
  static void EmptyStagingFolder();

  // How long after the user's last click or key a download counts as his.
  static constexpr int kUserActionMs = 10000;
  // The limit in force: tests set their own, so that a busy machine's slow
  // way from a click to its download decides nothing.
  static inline int UserActionMs = kUserActionMs;

 private:
  void requested(QWebEngineDownloadRequest* download);
  bool takeUserAction();
  void chooseFile(QPointer<QWebEngineDownloadRequest> download);
  void saveTo(QPointer<QWebEngineDownloadRequest> download, const QString& path);
  void refuse(QWebEngineDownloadRequest* download);
  void start(QWebEngineDownloadRequest* download);
  // Holds a download in the staging folder until the user's answer.
  void hold(QWebEngineDownloadRequest* download, const QString& name);
  // Moves a download held for the answer to the file the user chose, once complete.
  static void Place(QWebEngineDownloadRequest* download, PageDownloads* self);
  // The first page of the opener chain: it and every window it opened
  // (and they opened) ask one question at a time between them.
  PageDownloads* root();
  const PageDownloads* root() const;
  // This page or one that opened it refuses the page's own downloads.
  bool refusing() const;
  // The site named in the question: the document's that started the download.
  QString startingSite(const QUrl& url) const;

  QWebEnginePage* page_;
  QWidget* owner_;
  QPointer<PageDownloads> opener_;
  QElapsedTimer lastAction_;
  // A question or the save dialog is open; its download waits for the answer.
  QPointer<QWebEngineDownloadRequest> asked_;
  bool asking_ = false;
  // Questions or save dialogs open among the windows whose root this is, and
  // the root the open one of this page counted in.
  int groupQuestions_ = 0;
  QPointer<PageDownloads> askedIn_;
  // Downloads dropped for growing past the bound while unanswered, to fetch
  // again into the file the user chose: the address and the file.
  QList<QPair<QUrl, QString>> refetch_;
  // The user refused a download the page started by itself: its next ones
  // are refused without asking until he acts on the page again.
  bool refusing_ = false;
  QList<QPointer<QWebEngineDownloadRequest>> running_;
};

// "The page <site> started a download of "<file>" by itself. Save the file?",
// as plain text: `site` is a name made by InitiatorSiteName, and the file's
// name is shown as ShownDownloadFileName shows it.
QString UnaskedDownloadQuestion(const QString& site, const QString& fileName);

}  // namespace velm::web
