#include "platform/web/PageDownloads.h"

#include "platform/web/BrowserServices.h"
#include "platform/web/WebSetup.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

namespace velm::web {

std::function<bool(QWidget*, const QString&)> PageDownloads::Confirm = [](QWidget* owner, const QString& question) {
  return QMessageBox::question(owner, QStringLiteral("Download"), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
};

std::function<QString(QWidget*, const QString&)> PageDownloads::SaveAs = [](QWidget* owner, const QString& proposed) {
  return QFileDialog::getSaveFileName(owner, QStringLiteral("Save File"), proposed);
};

QString UnaskedDownloadQuestion(const QString& pageUrl, const QString& fileName) {
  const QUrl url(pageUrl);
  const QString page = url.host().isEmpty() ? pageUrl : url.host();
  return QStringLiteral("The page %1 started a download of \"%2\" by itself. Save the file?").arg(page, fileName);
}

PageDownloads::PageDownloads(QWebEnginePage* page, QWidget* view, QWidget* owner)
    : QObject(owner), page_(page), owner_(owner) {
  watch(view);
  // A click that led to another document is not the new document's: its
  // script is asked about. (A link that downloads keeps the document.)
  connect(page, &QWebEnginePage::urlChanged, this, [this] { lastAction_.invalidate(); });
  connect(page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) {
    if (d->page() == page_) requested(d);
  });
}

void PageDownloads::watch(QObject* widget) {
  // The engine puts the widget that takes the input inside the view, and
  // may replace it.
  widget->installEventFilter(this);
  for (QObject* child : widget->children())
    if (child->isWidgetType()) watch(child);
}

bool PageDownloads::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child && child->isWidgetType()) watch(child);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
      // Real input only: the page's script cannot make these.
      userActed();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void PageDownloads::userActed() {
  lastAction_.start();
  refusing_ = false;
}

bool PageDownloads::takeUserAction() {
  const bool recent = lastAction_.isValid() && lastAction_.elapsed() <= kUserActionMs;
  lastAction_.invalidate();  // one download per action
  return recent;
}

int PageDownloads::active() const {
  int n = 0;
  for (const auto& d : running_)
    if (d && !d->isFinished()) ++n;
  return n;
}

void PageDownloads::requested(QWebEngineDownloadRequest* d) {
  if (d->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  // Saving the page itself: the program asked where already.
  if (d->isSavePageDownload()) {
    start(d);
    return;
  }
  const QString name = d->downloadFileName();
  const bool byUser = takeUserAction();
  const auto refuse = [this, d, name] {
    d->cancel();
    if (Status) Status(QStringLiteral("Download refused: %1").arg(name));
  };
  if (Veto && Veto(d->url().toString())) {
    d->cancel();
    return;
  }
  // No dialogs on this page, one question at a time (what comes meanwhile is
  // refused), and no new question after the user said no to the last one.
  if ((Silent && Silent()) || asking_ || (!byUser && refusing_)) {
    refuse();
    return;
  }
  QPointer<QWebEngineDownloadRequest> download(d);
  asking_ = true;
  bool yes = true;
  if (!byUser) {
    yes = Confirm && Confirm(owner_, UnaskedDownloadQuestion(page_->url().toString(), name));
    refusing_ = !yes;
  }
  QString path;
  if (yes && download) path = SaveAs ? SaveAs(owner_, QDir(d->downloadDirectory()).filePath(name)) : QString();
  asking_ = false;
  if (!download) return;  // the profile went away meanwhile
  if (path.isEmpty()) {
    refuse();
    return;
  }
  const QFileInfo file(path);
  d->setDownloadDirectory(file.absolutePath());
  d->setDownloadFileName(file.fileName());
  start(d);
  if (Status) Status(QStringLiteral("Downloading %1 to %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
}

void PageDownloads::start(QWebEngineDownloadRequest* d) {
  running_.removeAll(nullptr);
  running_ << d;
  Downloads::started();
  // The request outlives its page: the count follows the request.
  QPointer<PageDownloads> self(this);
  connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, [d, self] {
    if (!d->isFinished()) return;
    Downloads::finished();
    if (!self || !self->Status || d->isSavePageDownload()) return;
    const QString file = QDir(d->downloadDirectory()).filePath(d->downloadFileName());
    if (d->state() == QWebEngineDownloadRequest::DownloadCompleted)
      self->Status(QStringLiteral("Downloaded %1").arg(QDir::toNativeSeparators(file)));
    else if (d->state() == QWebEngineDownloadRequest::DownloadInterrupted)
      self->Status(QStringLiteral("The download of %1 failed: %2").arg(d->downloadFileName(), d->interruptReasonString()));
  });
  d->accept();
}

}  // namespace velm::web
