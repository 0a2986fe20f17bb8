#include "platform/web/PageDownloads.h"

#include "platform/web/BrowserServices.h"
#include "platform/web/DownloadFileName.h"
#include "platform/web/QuestionText.h"
#include "platform/web/UserInput.h"
#include "platform/web/WebSetup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <cerrno>
#include <cstdio>

namespace velm::web {

namespace {
// The folder the user last saved a download to, for the run.
QString& LastSaveFolder() {
  static QString folder;
  return folder;
}
// Set on a download held for the user's answer: the file's own name, the
// file the user chose, and the mark of one dropped for growing past the bound.
constexpr const char* kNameProperty = "velmFileName";
constexpr const char* kTargetProperty = "velmTarget";
constexpr const char* kDroppedProperty = "velmDropped";
// How many pages an opener chain walks at most (a pop-up of a pop-up...).
constexpr int kMaxOpeners = 32;

// Moves `from` over `to` in one step, so that `to` is at every moment the
// old file or the new one. Across file systems the copy goes to a file of
// its own beside `to` first.
bool MoveOver(const QString& from, const QString& to) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (errno != EXDEV) return false;
  QFile in(from);
  QSaveFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  QByteArray block;
  while (!(block = in.read(1 << 20)).isEmpty())
    if (out.write(block) != block.size()) return false;  // not committed: `to` stays as it was
  if (in.error() != QFileDevice::NoError || !out.commit()) return false;
  QFile::remove(from);
  return true;
}
}  // namespace

std::function<void(QWidget*, const QString&, std::function<void(bool)>)> PageDownloads::Confirm =
    [](QWidget* owner, const QString& question, std::function<void(bool)> answer) {
      auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Download"), question,
                                  QMessageBox::Yes | QMessageBox::No, owner);
      // The question carries a page's and a server's words: never markup.
      box->setTextFormat(Qt::PlainText);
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

QString UnaskedDownloadQuestion(const QString& site, const QString& fileName) {
  return QStringLiteral("The page %1 started a download of \"%2\" by itself. Save the file?")
      .arg(InitiatorSiteName(QUrl(), site), ShownDownloadFileName(fileName));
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
  if (asking_ && askedIn_) --askedIn_->groupQuestions_;
}

void PageDownloads::setOpener(PageDownloads* opener) { opener_ = opener; }

PageDownloads* PageDownloads::root() {
  PageDownloads* p = this;
  for (int i = 0; p->opener_ && i < kMaxOpeners; ++i) p = p->opener_;
  return p;
}

const PageDownloads* PageDownloads::root() const { return const_cast<PageDownloads*>(this)->root(); }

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

QString PageDownloads::startingSite(const QUrl& url) const {
  return StartingSite ? StartingSite(url) : InitiatorSiteName(page_->url());
}

void PageDownloads::requested(QWebEngineDownloadRequest* d) {
  if (d->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  // Saving the page itself: the program asked where already.
  if (d->isSavePageDownload()) {
    start(d);
    return;
  }
  // Fetched again for a download the user answered: it goes where he said.
  for (qsizetype i = 0; i < refetch_.size(); ++i) {
    if (refetch_[i].first != d->url()) continue;
    const QString target = refetch_.takeAt(i).second;
    hold(d, QFileInfo(target).fileName());
    d->setProperty(kTargetProperty, target);
    start(d);
    return;
  }
  const bool byUser = takeUserAction();
  if (Veto && Veto(d->url().toString())) {
    d->cancel();
    return;
  }
  // No dialogs on this page, one question at a time for a page and the
  // windows it opened (what comes meanwhile is refused), and no new question
  // after the user said no to the last one.
  PageDownloads* group = root();
  if ((Silent && Silent()) || group->groupQuestions_ > 0 || (!byUser && refusing())) {
    refuse(d);
    return;
  }
  const QString name = SafeDownloadFileName(d->downloadFileName());
  const QString from = startingSite(d->url());
  asking_ = true;
  askedIn_ = group;
  ++group->groupQuestions_;
  asked_ = d;
  hold(d, name);
  start(d);
  QPointer<QWebEngineDownloadRequest> download(d);
  if (byUser) {
    chooseFile(download);
  } else if (!Confirm) {
    saveTo(download, {});
  } else {
    QPointer<PageDownloads> self(this);
    Confirm(owner_, UnaskedDownloadQuestion(from, name), [self, download](bool yes) {
      if (!self) return;
      if (!yes) self->root()->refusing_ = true;
      if (yes) self->chooseFile(download);
      else self->saveTo(download, {});
    });
  }
  // Still unanswered: held from its first byte, as the engine reports bytes
  // late. (The engine is still choosing where the download goes: a resume
  // at once would be lost, so an answer given at once takes no pause.)
  if (download && asked_ == download) download->pause();
}

void PageDownloads::hold(QWebEngineDownloadRequest* d, const QString& name) {
  // The engine drops a request that its handler has not accepted, and the
  // question and the dialog answer later, while the engine goes on: the
  // request is accepted into the program's own staging folder and held
  // there, paused, until the answers move it where the user said or cancel it.
  d->setProperty(kNameProperty, name);
  d->setDownloadDirectory(StagingFolder());
  d->setDownloadFileName(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
  // Paused while unanswered, and let go on once answered (the engine
  // reports either change later than it is asked for). One that grows all
  // the same is dropped, to be fetched again after the answer: at a quarter
  // of the bound, as the engine reports bytes late and goes on writing until
  // the cancel reaches it.
  connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, d, [d] {
    if (!d->property(kTargetProperty).isNull() || d->isFinished()) return;
    if (d->receivedBytes() > kMaxWaitingBytes / 4) {
      d->setProperty(kDroppedProperty, true);
      d->cancel();
      QFile::remove(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
    } else if (!d->isPaused()) {
      d->pause();
    }
  });
  connect(d, &QWebEngineDownloadRequest::isPausedChanged, d, [d] {
    if (d->isPaused() && !d->property(kTargetProperty).isNull()) d->resume();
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
  if (asking_ && askedIn_) --askedIn_->groupQuestions_;
  asking_ = false;
  askedIn_ = nullptr;
  asked_ = nullptr;
  if (!download) return;  // the profile went away meanwhile
  if (path.isEmpty()) {
    refuse(download);
    return;
  }
  const QFileInfo file(path);
  LastSaveFolder() = file.absolutePath();
  if (Status) Status(QStringLiteral("Downloading %1 to %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
  if (download->property(kDroppedProperty).toBool()) {
    refetch_.append({download->url(), file.absoluteFilePath()});
    page_->download(download->url(), file.fileName());
    return;
  }
  download->setProperty(kTargetProperty, file.absoluteFilePath());
  if (download->isFinished()) Place(download, this);
  else if (download->isPaused()) download->resume();
}

void PageDownloads::refuse(QWebEngineDownloadRequest* d) {
  const QString staged = d->property(kNameProperty).toString();
  const QString name = staged.isEmpty() ? SafeDownloadFileName(d->downloadFileName()) : staged;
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

void PageDownloads::EmptyStagingFolder() {
  QDir folder(StagingFolder());
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) folder.remove(name);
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
  // The save dialog asked before replacing a file; the file stays the old
  // one until the new one takes its place.
  const bool placed = MoveOver(staged, target);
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
