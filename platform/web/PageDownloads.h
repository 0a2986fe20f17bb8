#pragma once
// The downloads of one page: nothing is saved without the user. A download
// that the page's script started with no click or key of the user on the
// page just before is asked about first; then the desktop's save dialog asks
// where the file goes, and the status text names it while it loads and when
// it is done. A download in progress counts in Downloads::activeCount() until
// it ends, whatever becomes of its page.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWidget;

namespace velm::web {

class PageDownloads : public QObject {
 public:
  // `view` shows the page and takes the user's input; the questions are
  // asked over `owner`.
  PageDownloads(QWebEnginePage* page, QWidget* view, QWidget* owner);

  // The user chose a page action that downloads (a menu of the page): the
  // next download is his.
  void userActed();
  // Downloads of this page still running.
  int active() const;

  // Said to the user in the page's status text.
  std::function<void(const QString&)> Status;
  // True cancels a download before anything is asked (the browser's own event).
  std::function<bool(const QString& url)> Veto;
  // True while the page shows no dialogs: every download is refused.
  std::function<bool()> Silent;

  // The questions, the desktop's own dialogs unless a test answers them:
  // Yes/No to a download the page started by itself, and the file to save
  // to (empty: cancelled) proposed as `proposed`.
  static std::function<bool(QWidget* owner, const QString& question)> Confirm;
  static std::function<QString(QWidget* owner, const QString& proposed)> SaveAs;

  // How long after the user's last click or key a download counts as his.
  static constexpr int kUserActionMs = 10000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void requested(QWebEngineDownloadRequest* download);
  bool takeUserAction();
  void watch(QObject* widget);
  void start(QWebEngineDownloadRequest* download);

  QWebEnginePage* page_;
  QWidget* owner_;
  QElapsedTimer lastAction_;
  bool asking_ = false;
  // The user refused a download the page started by itself: its next ones
  // are refused without asking until he acts on the page again.
  bool refusing_ = false;
  QList<QPointer<QWebEngineDownloadRequest>> running_;
};

// "The page <host> started a download of "<file>" by itself. Save the file?"
QString UnaskedDownloadQuestion(const QString& pageUrl, const QString& fileName);

}  // namespace velm::web
