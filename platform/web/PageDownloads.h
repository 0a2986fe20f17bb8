#pragma once
// The downloads of one page: nothing is saved without the user. A download
// that the page's script started with no click or key of the user on the
// page just before is asked about first, naming the host of the document
// that started it; then the desktop's save dialog asks where the file goes,
// and the status text names it while it loads and when it is done. The
// engine and every other page go on while the question and the dialog are
// open: the engine drops a request not accepted at once, so the download is
// accepted into the program's own staging folder (in its cache folder) and
// paused there; the answer moves it where the user said, or cancels and
// removes it. A "No" holds for the pop-ups the page opened too. A download in progress counts
// in Downloads::activeCount() until it ends, whatever becomes of its page.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QUrl;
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
  // The document (its address or origin) that started the request for an
  // address, when known.
  std::function<QUrl(const QUrl& url)> Initiator;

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
  // Moves a download held for the answer to the file the user chose, once complete.
  static void Place(QWebEngineDownloadRequest* download, PageDownloads* self);
  static QString StagingFolder();
  // This page or one that opened it: asking now, or refusing the page's own downloads.
  bool asking() const;
  bool refusing() const;

  QWebEnginePage* page_;
  QWidget* owner_;
  QPointer<PageDownloads> opener_;
  QElapsedTimer lastAction_;
  // A question or the save dialog is open; its download waits for the answer.
  QPointer<QWebEngineDownloadRequest> asked_;
  bool asking_ = false;
  // The user refused a download the page started by itself: its next ones
  // are refused without asking until he acts on the page again.
  bool refusing_ = false;
  QList<QPointer<QWebEngineDownloadRequest>> running_;
};

// "The page <host> started a download of "<file>" by itself. Save the file?"
QString UnaskedDownloadQuestion(const QString& pageUrl, const QString& fileName);

}  // namespace velm::web
