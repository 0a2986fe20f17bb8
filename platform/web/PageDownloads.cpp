#include "platform/web/PageDownloads.h"

#include "platform/web/BrowserServices.h"
#include "platform/web/UserInput.h"
#include "platform/web/WebSetup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUuid>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

namespace velm::web {

namespace {
// The folder the user last saved a download to, for the run.
QString& LastSaveFolder() {
  static QString folder;
  return folder;
}
// Set on a download held for the user's answer: the file's own name, and
// the file the user chose.
constexpr const char* kNameProperty = "velmFileName";
constexpr const char* kTargetProperty = "velmTarget";
// How many pages an opener chain walks at most (a pop-up of a pop-up...).
constexpr int kMaxOpeners = 32;
}  // namespace

std::function<void(QWidget*, const QString&, std::function<void(bool)>)> PageDownloads::Confirm =
    [](QWidget* owner, const QString& question, std::function<void(bool)> answer) {
      auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Download"), question,
                                  QMessageBox::Yes | QMessageBox::No, owner);
      box->setDefaultButton(QMessageBox::No);
      box->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(box, &QDialog::finished, box, [box, answer] {
        answer(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
      });
      box->open();
    };

std::function<void(QWidget*, const QString&, std::function<void(const QString&)>)> PageDownloads::SaveAs =
    [](QWidget* owner, const QString& proposed, std::function<void(const QString&)> answer) {
      auto* dialog = new QFileDialog(owner, QStringLiteral("Save File"));
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->setDirectory(QFileInfo(proposed).absolutePath());
      dialog->selectFile(QFileInfo(proposed).fileName());
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        answer(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
      });
      dialog->open();
    };

void PageDownloads::ForgetSaveFolder() { LastSaveFolder().clear(); }

QString PageDownloads::SaveFolder() {
  if (!LastSaveFolder().isEmpty() && QFileInfo(LastSaveFolder()).isDir()) return LastSaveFolder();
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (!downloads.isEmpty() && QDir().mkpath(downloads)) return downloads;
  return QDir::homePath();
}

QString UnaskedDownloadQuestion(const QString& pageUrl, const QString& fileName) {
  const QUrl url(pageUrl);
  const QString page = url.host().isEmpty() ? pageUrl : url.host();
  return QStringLiteral("The page %1 started a download of \"%2\" by itself. Save the file?").arg(page, fileName);
}

PageDownloads::PageDownloads(QWebEnginePage* page, UserInput* input, QWidget* owner)
    : QObject(owner), page_(page), owner_(owner) {
  // Real input only: the page's script cannot make it.
  connect(input, &UserInput::acted, this, &PageDownloads::userActed);
  connect(input, &UserInput::forgotten, this, [this] { lastAction_.invalidate(); });
  // A click that led to another document is not the new document's: its
  // script is asked about. (A link that downloads keeps the document.)
  connect(page, &QWebEnginePage::urlChanged, this, [this] { lastAction_.invalidate(); });
  connect(page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) {
    if (d->page() == page_) requested(d);
  });
}

PageDownloads::~PageDownloads() {
  // A question left open with its page: its download goes.
  if (asked_) refuse(asked_);
}

void PageDownloads::setOpener(PageDownloads* opener) { opener_ = opener; }

bool PageDownloads::asking() const {
  const PageDownloads* p = this;
  for (int i = 0; p && i < kMaxOpeners; ++i, p = p->opener_)
    if (p->asking_) return true;
  return false;
}

bool PageDownloads::refusing() const {
  const PageDownloads* p = this;
  for (int i = 0; p && i < kMaxOpeners; ++i, p = p->opener_)
    if (p->refusing_) return true;
  return false;
}

void PageDownloads::userActed() {
  lastAction_.start();
  refusing_ = false;
}

bool PageDownloads::takeUserAction() {
  const bool recent = lastAction_.isValid() && lastAction_.elapsed() <= UserActionMs;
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
  const bool byUser = takeUserAction();
  if (Veto && Veto(d->url().toString())) {
    d->cancel();
    return;
  }
  // No dialogs on this page, one question at a time (what comes meanwhile is
  // refused), and no new question after the user said no to the last one.
  if ((Silent && Silent()) || asking() || (!byUser && refusing())) {
    refuse(d);
    return;
  }
  const QString name = d->downloadFileName();
  const QUrl initiator = Initiator ? Initiator(d->url()) : QUrl();
  const QString from = initiator.isEmpty() ? page_->url().toString() : initiator.toString();
  // The engine drops a request that its handler has not accepted, and the
  // question and the dialog answer later, while the engine goes on: the
  // request is accepted into the program's own staging folder and held
  // there, paused, until the answers move it where the user said or cancel it.
  d->setProperty(kNameProperty, name);
  d->setDownloadDirectory(StagingFolder());
  d->setDownloadFileName(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
  asking_ = true;
  asked_ = d;
  start(d);
  // Paused while unanswered, and let go on once answered (the engine
  // reports either change later than it is asked for).
  connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, d, [d] {
    if (d->property(kTargetProperty).isNull() && !d->isPaused()) d->pause();
  });
  connect(d, &QWebEngineDownloadRequest::isPausedChanged, d, [d] {
    if (d->isPaused() && !d->property(kTargetProperty).isNull()) d->resume();
  });
  QPointer<QWebEngineDownloadRequest> download(d);
  if (byUser) {
    chooseFile(download);
    return;
  }
  if (!Confirm) {
    saveTo(download, {});
    return;
  }
  QPointer<PageDownloads> self(this);
  Confirm(owner_, UnaskedDownloadQuestion(from, name), [self, download](bool yes) {
    if (!self) return;
    self->refusing_ = !yes;
    if (yes) self->chooseFile(download);
    else self->saveTo(download, {});
  });
}

void PageDownloads::chooseFile(QPointer<QWebEngineDownloadRequest> download) {
  if (!download || !SaveAs) {
    saveTo(download, {});
    return;
  }
  QPointer<PageDownloads> self(this);
  const QString name = download->property(kNameProperty).toString();
  SaveAs(owner_, QDir(SaveFolder()).filePath(name), [self, download](const QString& path) {
    if (self) self->saveTo(download, path);
  });
}

void PageDownloads::saveTo(QPointer<QWebEngineDownloadRequest> download, const QString& path) {
  asking_ = false;
  asked_ = nullptr;
  if (!download) return;  // the profile went away meanwhile
  if (path.isEmpty()) {
    refuse(download);
    return;
  }
  const QFileInfo file(path);
  LastSaveFolder() = file.absolutePath();
  download->setProperty(kTargetProperty, file.absoluteFilePath());
  if (Status) Status(QStringLiteral("Downloading %1 to %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
  if (download->isFinished()) Place(download, this);
  else if (download->isPaused()) download->resume();
}

void PageDownloads::refuse(QWebEngineDownloadRequest* d) {
  const QString staged = d->property(kNameProperty).toString();
  const QString name = staged.isEmpty() ? d->downloadFileName() : staged;
  if (!d->isFinished()) d->cancel();
  if (!staged.isEmpty()) QFile::remove(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
  if (Status) Status(QStringLiteral("Download refused: %1").arg(name));
}

QString PageDownloads::StagingFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  const QString folder = QDir(base).filePath(QStringLiteral("downloads-waiting"));
  QDir().mkpath(folder);
  return folder;
}

void PageDownloads::Place(QWebEngineDownloadRequest* d, PageDownloads* self) {
  const QString staged = QDir(d->downloadDirectory()).filePath(d->downloadFileName());
  const QString target = d->property(kTargetProperty).toString();
  const auto say = [self](const QString& text) {
    if (self && self->Status) self->Status(text);
  };
  if (d->state() != QWebEngineDownloadRequest::DownloadCompleted) {
    QFile::remove(staged);
    if (d->state() == QWebEngineDownloadRequest::DownloadInterrupted)
      say(QStringLiteral("The download of %1 failed: %2").arg(QFileInfo(target).fileName(), d->interruptReasonString()));
    return;
  }
  // The save dialog asked before replacing a file.
  QFile::remove(target);
  bool placed = QFile::rename(staged, target);
  if (!placed) placed = QFile::copy(staged, target);  // another file system
  QFile::remove(staged);
  if (placed) say(QStringLiteral("Downloaded %1").arg(QDir::toNativeSeparators(target)));
  else say(QStringLiteral("The download of %1 failed: it could not be written there").arg(QFileInfo(target).fileName()));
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
    if (!d->property(kNameProperty).isNull()) {
      // Held for an answer: placed once the user chose where.
      if (!d->property(kTargetProperty).isNull()) Place(d, self);
      return;
    }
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
