#include "platform/web/PageDownloads.h"

#include "platform/web/BrowserServices.h"
#include "platform/web/DownloadFileName.h"
#include "platform/web/DownloadRetry.h"
#include "platform/web/QuestionText.h"
#include "platform/web/WaitingFiles.h"
#include "platform/web/WebSetup.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <cerrno>
#include <limits>
#include <cstdio>

namespace velm::web {

namespace {
// The folder the user last saved a download to, for the run.
QString& LastSaveFolder() {
  static QString folder;
  return folder;
}
// Set on a download held for the user's answer: the file's own name, the
// file the user chose, and the mark of one dropped for growing past the bound
// with WaitingFiles::Head() of what it held.
constexpr const char* kNameProperty = "velmFileName";
constexpr const char* kTargetProperty = "velmTarget";
constexpr const char* kDroppedProperty = "velmDropped";
constexpr const char* kDroppedHeadProperty = "velmDroppedHead";
// Set on a download as it comes: how its own request asked for its address.
constexpr const char* kMethodProperty = "velmMethod";
// Set on a download nobody is to have, let finish where it waits and removed
// there (see discard()), and the most such a download may be.
constexpr const char* kRunOutProperty = "velmRunOut";
constexpr qint64 kRunOutBytes = 1024 * 1024;
// Set on a download fetched again for a dropped one: what the dropped one
// announced and began with, which it must match to be saved.
constexpr const char* kSameSizeProperty = "velmSameSize";
constexpr const char* kSameHeadProperty = "velmSameHead";
// Set on a download the user's own action started: his own, which no bound
// holds while he chooses where it goes.
constexpr const char* kUsersProperty = "velmUsers";
// Set on a download the engine stopped for good (not the watch): why.
constexpr const char* kFailedProperty = "velmFailed";

// Why the engine stopped a download, in words. A reason the engine has no
// words for (such as a server that sent less than it announced) would be
// told as cancelled by the user: it is told by its number instead.
QString ReasonOf(const QWebEngineDownloadRequest* d) {
  const auto reasons = QMetaEnum::fromType<QWebEngineDownloadRequest::DownloadInterruptReason>();
  if (!reasons.valueToKey(d->interruptReason()))
    return QStringLiteral("the download broke off (error %1)").arg(int(d->interruptReason()));
  return d->interruptReasonString();
}

// Ends a download the engine stopped for good. The engine keeps such a
// download as one the user may resume, which this program never offers: it
// ends here, counts no more and is told as failed once.
void Fail(QWebEngineDownloadRequest* d) {
  if (d->isFinished()) return;
  d->setProperty(kFailedProperty, ReasonOf(d));
  d->cancel();
}

// Why a download that ended failed; empty when it did not.
QString FailureOf(const QWebEngineDownloadRequest* d) {
  if (const QVariant failed = d->property(kFailedProperty); failed.isValid()) return failed.toString();
  return d->state() == QWebEngineDownloadRequest::DownloadInterrupted ? ReasonOf(d) : QString();
}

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

// A download fetched again for one that was dropped is the same file only
// with the size the first one announced and the same first bytes.
bool SameAsDropped(const QWebEngineDownloadRequest* d, const QString& staged) {
  const qint64 size = d->property(kSameSizeProperty).toLongLong();
  const QByteArray head = d->property(kSameHeadProperty).toByteArray();
  if (size > 0 && QFileInfo(staged).size() != size) return false;
  return head.isEmpty() || WaitingFiles::Head(staged) == head;
}

QString WaitingMegabytes() { return QString::number(WaitingFiles::kMaxBytes / (1024 * 1024)); }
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

QString UnaskedDownloadQuestion(const QString& site, const QString& fileName, bool notFetchedAgain) {
  const QString lost = notFetchedAgain ? QStringLiteral(
                                             " It cannot be fetched again: should it grow past %1 MB before "
                                             "you answer, it is lost.")
                                             .arg(WaitingMegabytes())
                                       : QString();
  return QStringLiteral("The page %1 started a download of \"%2\" by itself.%3 Save the file?")
      .arg(InitiatorSiteName(QUrl(), site), ShownDownloadFileName(fileName), lost);
}

PageDownloads::PageDownloads(QWebEnginePage* page, QWidget* owner) : QObject(owner), page_(page), owner_(owner) {
  clock_.start();
  // The user's navigation became a document: it was no download.
  connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { endGrants(grants_.committed(url)); });
  connect(page->profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) {
    if (d->page() == page_) requested(d);
  });
}

PageDownloads::~PageDownloads() {
  // A question left open with its page: its download goes, and so do his
  // own still waiting for their save dialog here.
  if (asked_) refuse(asked_);
  if (asking_) --group_->questions;
  for (const auto& [downloads, download] : std::as_const(group_->waiting))
    if (downloads == this && download) refuse(download);
  group_->waiting.removeIf([this](const auto& waiting) { return waiting.first == this; });
  endGrants(grants_.expire(std::numeric_limits<qint64>::max(), 0));
  AskNext(group_);
}

void PageDownloads::setOpener(PageDownloads* opener) {
  if (opener) group_ = opener->group_;
}

void PageDownloads::userStarted(const QUrl& url) {
  const qint64 now = clock_.elapsed();
  endGrants(grants_.expire(now, UserActionMs));
  group_->refusing = false;
  endGrants({grants_.evicted()});
  const quint64 id = grants_.add(url, now);
  // Noted before the engine writes the download it may become: a late main
  // thread must not cost him his file.
  expected_.insert(id, WaitingFiles::instance().expectUsers(UserActionMs));
}

void PageDownloads::navigationRequested(const QUrl& url, int type, bool isMainFrame) {
  if (!isMainFrame) return;
  if (type == QWebEnginePage::NavigationTypeRedirect) grants_.topRedirected(url);
  else grants_.topStarted(url);
}

quint64 PageDownloads::takeGrant(const QWebEngineDownloadRequest* d) {
  const qint64 now = clock_.elapsed();
  endGrants(grants_.expire(now, UserActionMs));
  return grants_.take(d->url(), now, UserActionMs).id;
}

void PageDownloads::endGrants(const QList<DownloadGrants::Grant>& gone) {
  for (const DownloadGrants::Grant& grant : gone)
    if (const quint64 expected = expected_.take(grant.id)) WaitingFiles::instance().endExpected(expected);
}

int PageDownloads::active() const {
  int n = 0;
  for (const auto& d : running_)
    if (d && !d->isFinished() && !d->property(kRunOutProperty).toBool()) ++n;
  return n;
}

PageDownloads::DownloadStart PageDownloads::startOf(const QUrl& url) const {
  if (StartOf) return StartOf(url);
  return {{}, [site = InitiatorSiteName(page_->url())](std::function<void(const QString&)> answer) { answer(site); }};
}

void PageDownloads::requested(QWebEngineDownloadRequest* d) {
  if (d->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  // The engine asking again by itself for a download it had handed over
  // (its server broke off): the same download goes on, asked nothing.
  if (QWebEngineDownloadRequest* earlier = EarlierRequestOf(running_, d)) {
    retried(earlier, d);
    return;
  }
  // Saving the page itself: the program asked where already.
  if (d->isSavePageDownload()) {
    start(d);
    return;
  }
  // Each download takes its own request's note as it comes, whatever
  // becomes of it, so that it stands for no later download of the address.
  const DownloadStart from = startOf(d->url());
  // Fetched again for a download the user answered (the program's own
  // request): it goes where he said, once it proves the file that was dropped.
  for (qsizetype i = 0; i < refetch_.size(); ++i) {
    if (refetch_[i].url != d->url()) continue;
    const Refetch again = refetch_.takeAt(i);
    hold(d, QFileInfo(again.target).fileName());
    d->setProperty(kTargetProperty, again.target);
    d->setProperty(kSameSizeProperty, again.size);
    d->setProperty(kSameHeadProperty, again.head);
    WaitingFiles::instance().answered(d->downloadFileName(), dropper(d));
    start(d);
    return;
  }
  const quint64 grant = takeGrant(d);
  const bool byUser = grant != 0;
  // The watch expected his download: it follows this decision.
  const quint64 expected = expected_.take(grant);
  const auto notExpected = [expected] {
    if (expected) WaitingFiles::instance().endExpected(expected);
  };
  if (Veto && Veto(d->url().toString())) {
    notExpected();
    discard(d);
    return;
  }
  // No dialogs on this page, one question at a time for a page and the
  // windows it opened (a page's download that comes meanwhile is refused;
  // the user's own waits for its turn), and no new question after the user
  // said no to the last one.
  if ((Silent && Silent()) || (!byUser && (group_->questions > 0 || group_->refusing))) {
    notExpected();
    refuse(d);
    return;
  }
  const QString name = SafeDownloadFileName(d->downloadFileName());
  d->setProperty(kMethodProperty, from.method);
  // The user's own goes on while he chooses where it goes.
  if (byUser) d->setProperty(kUsersProperty, true);
  hold(d, name);
  WaitingFiles::instance().wait(d->downloadFileName(), dropper(d),
                                byUser ? WaitingFiles::Owner::User : WaitingFiles::Owner::Page, expected);
  start(d);
  if (byUser) {
    askUser(d);
    return;
  }
  asking_ = true;
  ++group_->questions;
  asked_ = d;
  QPointer<QWebEngineDownloadRequest> download(d);
  if (!Confirm) {
    saveTo(download, {});
  } else {
    // Asked once the site that started it is known; a download that went
    // meanwhile ends its question unasked.
    QPointer<PageDownloads> self(this);
    from.askSite([self, download, name](const QString& site) {
      if (!self) return;
      if (!download) {
        self->saveTo(download, {});
        return;
      }
      const QString question = UnaskedDownloadQuestion(site, name, self->mayBeLost(download));
      Confirm(self->owner_, question, [self, download](bool yes) {
        if (!self) return;
        if (!yes) self->group_->refusing = true;
        if (yes) self->chooseFile(download);
        else self->saveTo(download, {});
      });
    });
  }
  // A page's, still unanswered: held from its first byte, as the engine
  // reports bytes late. (The engine is still choosing where the download
  // goes: a resume at once would be lost, so an answer given at once takes
  // no pause.)
  if (download && asked_ == download) download->pause();
}

void PageDownloads::askUser(QPointer<QWebEngineDownloadRequest> download) {
  if (group_->questions > 0) {
    group_->waiting.append({this, download});
    return;
  }
  asking_ = true;
  ++group_->questions;
  asked_ = download;
  chooseFile(download);
}

void PageDownloads::AskNext(const std::shared_ptr<Group>& group) {
  if (group->waiting.isEmpty()) return;
  // On a later turn: the answer that closed the last question is still
  // being carried out.
  QTimer::singleShot(0, QCoreApplication::instance(), [group] {
    while (group->questions == 0 && !group->waiting.isEmpty()) {
      const auto [downloads, download] = group->waiting.takeFirst();
      if (downloads && download) downloads->askUser(download);
    }
  });
}

void PageDownloads::hold(QWebEngineDownloadRequest* d, const QString& name) {
  // The engine drops a request that its handler has not accepted, and the
  // question and the dialog answer later, while the engine goes on: the
  // request is accepted into the program's own staging folder and held
  // there, paused, until the answers move it where the user said or cancel it.
  d->setProperty(kNameProperty, name);
  d->setDownloadDirectory(StagingFolder());
  d->setDownloadFileName(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
  followHeld(d);
}

void PageDownloads::followHeld(QWebEngineDownloadRequest* d) {
  // Paused while unanswered, and let go on once answered (the engine
  // reports either change later than it is asked for). The bound on disk is
  // WaitingFiles', which watches the file itself: the engine's reports come
  // late, and stop once it is paused.
  // Let go on: answered, the user's own, or refused and run out (discard()).
  const auto goesOn = [d] {
    return !d->property(kTargetProperty).isNull() || d->property(kUsersProperty).toBool() ||
           d->property(kRunOutProperty).toBool();
  };
  connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, d, [d, goesOn] {
    if (!goesOn() && !d->isFinished() && !d->isPaused()) d->pause();
  });
  connect(d, &QWebEngineDownloadRequest::isPausedChanged, d, [d, goesOn] {
    if (d->isPaused() && goesOn()) d->resume();
  });
  // Stopped by the engine (such as on finding a file of its own emptied
  // by the watch): the watch tells whether it spoilt it; a page's that waits
  // is dropped all the same, rather than taken up again by the engine later.
  // Any other (answered, or the user's own) has failed.
  QPointer<PageDownloads> self(this);
  connect(d, &QWebEngineDownloadRequest::stateChanged, d, [d, self] {
    if (d->state() != QWebEngineDownloadRequest::DownloadInterrupted) return;
    WaitingFiles::instance().catchUp();
    if (d->property(kDroppedProperty).toBool()) return;
    if (self && d->property(kTargetProperty).isNull() && !d->property(kUsersProperty).toBool()) self->drop(d, {});
    else Fail(d);
  });
}

void PageDownloads::retried(QWebEngineDownloadRequest* earlier, QWebEngineDownloadRequest* d) {
  TakeOver(earlier, d);
  running_.removeAll(earlier);
  running_.removeAll(nullptr);
  if (asked_ == earlier) asked_ = d;
  // Refused, and let run out where it waits: nothing more of it is wanted.
  if (d->property(kRunOutProperty).toBool()) {
    --RunningOut;
    WaitingFiles::instance().forget(d->downloadFileName());
    QFile::remove(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
    d->cancel();
    return;
  }
  if (!d->property(kNameProperty).isNull()) followHeld(d);
  start(d, false);
  // A page's, still unanswered, stays held.
  if (!d->property(kNameProperty).isNull() && d->property(kTargetProperty).isNull() &&
      !d->property(kUsersProperty).toBool())
    d->pause();
}

WaitingFiles::Dropped PageDownloads::dropper(QWebEngineDownloadRequest* d) {
  QPointer<PageDownloads> self(this);
  QPointer<QWebEngineDownloadRequest> download(d);
  return [self, download](const QByteArray& head) {
    if (self) self->drop(download, head);
    else if (download && !download->isFinished()) download->cancel();  // its page is gone
  };
}

void PageDownloads::drop(QWebEngineDownloadRequest* d, const QByteArray& head) {
  d = CurrentRequestOf(running_, d);
  if (!d || d->property(kDroppedProperty).toBool()) return;
  d->setProperty(kDroppedProperty, true);
  d->setProperty(kDroppedHeadProperty, head);
  if (!d->isFinished()) d->cancel();
  // Answered already: it goes where the user said by another way. A
  // download fetched again is not fetched a third time.
  const QString target = d->property(kTargetProperty).toString();
  if (target.isEmpty()) return;
  if (d->property(kSameSizeProperty).isValid()) {
    if (Status)
      Status(QStringLiteral("The download of %1 failed: it grew past %2 MB before the program could take it over")
                 .arg(QFileInfo(target).fileName(), WaitingMegabytes()));
  } else {
    fetchAgain(d, target);
  }
}

void PageDownloads::fetchAgain(QWebEngineDownloadRequest* d, const QString& target) {
  if (!fetchableAgain(d)) {
    sayLost(d);
    return;
  }
  refetch_.append({d->url(), target, d->totalBytes(), d->property(kDroppedHeadProperty).toByteArray()});
  WaitingFiles::instance().expectAnswered();
  page_->download(d->url(), QFileInfo(target).fileName());
}

bool PageDownloads::fetchableAgain(const QWebEngineDownloadRequest* d) const {
  // Only a local file, or a web address the download's own request asked
  // for with a GET, is asked for again the same way: a form's post is not
  // sent twice, and a blob or data address lives in the page.
  const QUrl url = d->url();
  if (url.isLocalFile()) return true;
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return false;
  return d->property(kMethodProperty).toByteArray() == "GET";
}

bool PageDownloads::mayBeLost(const QWebEngineDownloadRequest* d) const {
  // A data address holds the file, which is no larger than the address.
  const qint64 size = d->url().scheme() == QLatin1String("data") ? d->url().toEncoded().size() : d->totalBytes();
  return !fetchableAgain(d) && (size < 0 || size > WaitingFiles::kDropBytes);
}

void PageDownloads::finishQuestion(QWebEngineDownloadRequest* d) {
  if (asking_) --group_->questions;
  asking_ = false;
  asked_ = nullptr;
  if (d && !WaitingFiles::instance().release(d->downloadFileName())) drop(d, {});
  AskNext(group_);
}

void PageDownloads::sayLost(QWebEngineDownloadRequest* d) {
  if (Status)
    Status(QStringLiteral("The download of %1 was dropped: it grew past %2 MB while it waited for your answer, "
                          "and it cannot be fetched again")
               .arg(d->property(kNameProperty).toString(), WaitingMegabytes()));
}

void PageDownloads::chooseFile(QPointer<QWebEngineDownloadRequest> download) {
  // The engine may have tried it again meanwhile.
  download = CurrentRequestOf(running_, download);
  if (!download || !SaveAs) {
    saveTo(download, {});
    return;
  }
  // Dropped while the question was open, with nothing to fetch again: no
  // file to choose.
  if (download->property(kDroppedProperty).toBool() && !fetchableAgain(download)) {
    finishQuestion(download);
    sayLost(download);
    return;
  }
  QPointer<PageDownloads> self(this);
  const QString name = download->property(kNameProperty).toString();
  SaveAs(owner_, QDir(SaveFolder()).filePath(name), [self, download](const QString& path) {
    if (self) self->saveTo(download, path);
  });
}

void PageDownloads::saveTo(QPointer<QWebEngineDownloadRequest> download, const QString& path) {
  download = CurrentRequestOf(running_, download);
  finishQuestion(download);
  if (!download) return;  // the profile went away meanwhile
  if (path.isEmpty()) {
    refuse(download);
    return;
  }
  const QFileInfo file(path);
  LastSaveFolder() = file.absolutePath();
  const bool dropped = download->property(kDroppedProperty).toBool();
  if (dropped && !fetchableAgain(download)) {
    sayLost(download);
    return;
  }
  download->setProperty(kTargetProperty, file.absoluteFilePath());
  // It failed while he chose: said now, once.
  if (!dropped && !FailureOf(download).isEmpty()) {
    Place(download, this);
    return;
  }
  if (Status) Status(QStringLiteral("Downloading %1 to %2").arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath())));
  if (dropped) {
    fetchAgain(download, file.absoluteFilePath());
    return;
  }
  if (download->isFinished()) Place(download, this);
  else if (download->isPaused()) download->resume();
}

void PageDownloads::refuse(QWebEngineDownloadRequest* d) {
  const QString staged = d->property(kNameProperty).toString();
  const QString name = staged.isEmpty() ? SafeDownloadFileName(d->downloadFileName()) : staged;
  discard(d);
  if (Status) Status(QStringLiteral("Download refused: %1").arg(name));
}

void PageDownloads::discard(QWebEngineDownloadRequest* d) {
  if (d->property(kRunOutProperty).toBool()) return;  // on its way out already
  const bool held = !d->property(kNameProperty).isNull();
  if (held) WaitingFiles::instance().forget(d->downloadFileName());
  // The engine lets go of a download's request once it has all its bytes,
  // yet cancelling the download later ends whatever request of another
  // download, just starting, now sits where that one was: the other is lost
  // without a word. So a download that may be small, whose request is soon
  // over, is let finish in the staging folder and removed there; one that
  // proves larger, or still runs after kRunOutMs (its request then still
  // running), is cancelled. The watch keeps it under the bound on disk of a
  // page's waiting download, and only a few run out at a time: past them, a
  // flood of refused downloads is cancelled.
  const auto large = [d] { return d->totalBytes() > kRunOutBytes || d->receivedBytes() > kRunOutBytes; };
  if (d->isFinished() || large() || RunningOut >= kMaxRunningOut) {
    if (!d->isFinished()) d->cancel();
    if (held) QFile::remove(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
    return;
  }
  d->setProperty(kRunOutProperty, true);
  ++RunningOut;
  const auto cancel = [d] {
    if (!d->isFinished()) d->cancel();
  };
  connect(d, &QWebEngineDownloadRequest::totalBytesChanged, d, [cancel, large] {
    if (large()) cancel();
  });
  connect(d, &QWebEngineDownloadRequest::receivedBytesChanged, d, [cancel, large] {
    if (large()) cancel();
  });
  QTimer::singleShot(kRunOutMs, d, cancel);
  connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, [d] {
    if (!d->isFinished()) return;
    --RunningOut;
    WaitingFiles::instance().forget(d->downloadFileName());
    QFile::remove(QDir(d->downloadDirectory()).filePath(d->downloadFileName()));
  });
  if (held) {
    // No longer the user's business: it ends here as far as he is told.
    Downloads::finished();
  } else {
    hold(d, SafeDownloadFileName(d->downloadFileName()));
    running_.removeAll(nullptr);
    running_ << d;  // so that the engine's retry of it is known as it
    d->accept();
  }
  WaitingFiles::instance().wait(d->downloadFileName(), [download = QPointer(d)](const QByteArray&) {
    if (download && !download->isFinished()) download->cancel();
  });
  if (d->isPaused()) d->resume();
}

QString PageDownloads::StagingFolder() { return WaitingFiles::Folder(); }

void PageDownloads::Place(QWebEngineDownloadRequest* d, PageDownloads* self) {
  const QString staged = QDir(d->downloadDirectory()).filePath(d->downloadFileName());
  const QString target = d->property(kTargetProperty).toString();
  const auto say = [self](const QString& text) {
    if (self && self->Status) self->Status(text);
  };
  const QString name = QFileInfo(target).fileName();
  // A dropped one, also one the engine completed first, is never placed: its
  // file was emptied, and its end is told where it was dropped.
  if (d->property(kDroppedProperty).toBool()) {
    QFile::remove(staged);
    return;
  }
  if (d->state() != QWebEngineDownloadRequest::DownloadCompleted) {
    QFile::remove(staged);
    if (const QString failure = FailureOf(d); !failure.isEmpty())
      say(QStringLiteral("The download of %1 failed: %2").arg(name, failure));
    return;
  }
  // Fetched again for a dropped download: another file (a one-time link's,
  // a page that changed) does not take the user's file.
  if (!SameAsDropped(d, staged)) {
    QFile::remove(staged);
    say(QStringLiteral("The download of %1 failed: fetched again, the site gave another file").arg(name));
    return;
  }
  // The save dialog asked before replacing a file; the file stays the old
  // one until the new one takes its place.
  const bool placed = MoveOver(staged, target);
  QFile::remove(staged);
  if (placed) say(QStringLiteral("Downloaded %1").arg(QDir::toNativeSeparators(target)));
  else say(QStringLiteral("The download of %1 failed: it could not be written there").arg(name));
}

void PageDownloads::start(QWebEngineDownloadRequest* d, bool counted) {
  running_.removeAll(nullptr);
  running_ << d;
  if (counted) Downloads::started();
  // The request outlives its page: the count follows the request.
  QPointer<PageDownloads> self(this);
  // One that ended here and that the engine then takes up again by itself
  // (resuming one it stopped) goes.
  connect(d, &QWebEngineDownloadRequest::stateChanged, d, [d] {
    if (d->isFinished() && d->state() == QWebEngineDownloadRequest::DownloadInProgress) d->cancel();
  });
  // Not held for an answer (saving the page): one the engine stopped for good ends.
  if (d->property(kNameProperty).isNull())
    connect(d, &QWebEngineDownloadRequest::stateChanged, d, [d] {
      if (d->state() == QWebEngineDownloadRequest::DownloadInterrupted) Fail(d);
    });
  connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, [d, self] {
    if (!d->isFinished()) return;
    if (!d->property(kRunOutProperty).toBool()) Downloads::finished();  // else counted out when discarded
    if (!d->property(kNameProperty).isNull()) {
      // The engine may have written it whole before a pause reached it, and
      // the watch's thread, run late, may not have seen its file arrive yet:
      // a file emptied while it was the engine's own, or one past the bound
      // while unanswered, is dropped now rather than saved as it stands.
      WaitingFiles::instance().catchUp();
      WaitingFiles::instance().forget(d->downloadFileName());
      // Held for an answer: placed once the user chose where.
      if (!d->property(kTargetProperty).isNull()) Place(d, self);
      return;
    }
    if (!self || !self->Status || d->isSavePageDownload()) return;
    const QString file = QDir(d->downloadDirectory()).filePath(d->downloadFileName());
    if (d->state() == QWebEngineDownloadRequest::DownloadCompleted)
      self->Status(QStringLiteral("Downloaded %1").arg(QDir::toNativeSeparators(file)));
    else if (const QString failure = FailureOf(d); !failure.isEmpty())
      self->Status(QStringLiteral("The download of %1 failed: %2").arg(d->downloadFileName(), failure));
  });
  d->accept();
}

}  // namespace velm::web
