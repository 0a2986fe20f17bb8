/*
 * Shows the window that steps a number through an address, and drives a TFlipIterateRun with what
 * is entered. One panel gathers the address, range and options; the other shows progress and Stop
 * while the run lasts. bStartClick() splits the address around the remembered selection and does
 * not return until the run is over, but events are handled meanwhile, so Stop or closing the
 * window can clear the run's flag. ProgramPages links the run to the program's tabs and browsers
 * unless Pages is set.
 */
#include "pagetools/FlipIteratefrm.h"

#include "pagetools/KestdmCapture.h"
#include "components/Qenpagecontrol.h"
#include "platform/web/WebBrowser.h"
#include "shell/FrameWalkerPort.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

namespace velm::pagetools {

namespace {

constexpr int kHelpTopic = 220;

// The program's pages as a run reaches them.
class ProgramPages : public IteratePages {
 public:
  // The answer is passed on as the page id, and Run() takes 0 to mean that no page was opened.
  int Open(const QString& url, int parent) override {
    return NavigatePage(url, -1, parent, kPagePeel, -1, false, 0);
  }
  bool Exists(int page) override { return TabList && TabList->PageById(page); }
  bool Complete(int page) override {
    web::WebBrowser* b = Browser(page);
    return b && !b->Busy() && b->ReadyState() == web::READYSTATE_COMPLETE;
  }
  QString Html(int page) override {
    // Stays empty when the page has no document or no walker is installed, and the harvest then
    // has no text to search.
    QString html;
    web::WebBrowser* b = Browser(page);
    if (b && b->HasDocument())
      if (FrameWalkerPort* walker = frameWalkerPort.Get()) walker->CollectFramesHtml(b->document(), html);
    return html;
  }
  QString Title(int page) override {
    web::WebBrowser* b = Browser(page);
    return b ? b->LocationName() : QString();
  }
  QString Url(int page) override {
    web::WebBrowser* b = Browser(page);
    return b ? b->LocationURL() : QString();
  }
  void Close(int page) override {
    if (frmMain) frmMain->ClosePage(page);
  }
  void ProcessMessages() override { QCoreApplication::processEvents(); }
  // Loading pages need time, not a spinning loop.
  void Wait() override {
    // Events are still handled in this loop, so Stop and closed pages take effect while it waits
    // about 50 ms.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  static web::WebBrowser* Browser(int page) { return TabList ? TabList->BrowserById(page) : nullptr; }
};

ProgramPages& ThePages() {
  static ProgramPages pages;
  return pages;
}

QTreeWidget* ActiveResultList() { return ResultListOf(ActiveSpiderTab()); }

}  // namespace

void ShowFlipIterate(QWidget* owner, const QString& startUrl) {
  auto* form = new TfrmFlipIterate(owner);
  // StartUrl has to be set before show(), because showEvent() runs FormShow(), which reads it. The
  // form belongs to its owner widget.
  form->StartUrl = startUrl;
  form->show();
}

TfrmFlipIterate::TfrmFlipIterate(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Peel & Iterate"));
  setModal(false);
  auto* root = new QVBoxLayout(this);
  pFirst = new QWidget(this);
  auto* first = new QFormLayout(pFirst);
  first->addRow(new QLabel(QStringLiteral("Please highlight the section of the URL that you want to ")));
  eUrl = new QLineEdit;
  eUrl->setObjectName(QStringLiteral("eUrl"));
  first->addRow(QStringLiteral("URL"), eUrl);
  eStart = new QLineEdit(QStringLiteral("1"));
  eEnd = new QLineEdit(QStringLiteral("100"));
  seStep = new QSpinBox;
  seStep->setRange(1, 1000000);
  first->addRow(QStringLiteral("Start"), eStart);
  first->addRow(QStringLiteral("End"), eEnd);
  first->addRow(QStringLiteral("Step"), seStep);
  chbScanEmails = new QCheckBox(QStringLiteral("Scan Emails"));
  chbScanPhones = new QCheckBox(QStringLiteral("Scan Phones"));
  chbClose = new QCheckBox(QStringLiteral("Close tabs after scanning"));
  first->addRow(chbScanEmails);
  first->addRow(chbScanPhones);
  first->addRow(chbClose);
  auto* buttons = new QHBoxLayout;
  bHelp = new QPushButton(QStringLiteral("&Help"));
  bHelp->setToolTip(QStringLiteral("Open online help page"));
  bStart = new QPushButton(QStringLiteral("Start"));
  bCancel = new QPushButton(QStringLiteral("Cancel"));
  buttons->addWidget(bHelp);
  buttons->addStretch(1);
  buttons->addWidget(bStart);
  buttons->addWidget(bCancel);
  first->addRow(buttons);
  root->addWidget(pFirst);

  pSecond = new QWidget(this);
  auto* second = new QFormLayout(pSecond);
  progress = new QProgressBar;
  progress->setRange(0, 100);
  eCurrent = new QLineEdit;
  eCurrent->setReadOnly(true);
  bStop = new QPushButton(QStringLiteral("Stop"));
  second->addRow(progress);
  second->addRow(QStringLiteral("Current"), eCurrent);
  second->addRow(bStop);
  pSecond->hide();
  root->addWidget(pSecond);

  bStart->setDefault(true);
  bHelp->setAutoDefault(false);
  bCancel->setAutoDefault(false);
  // The filter sees the focus leave before the line edit handles it, while the selection can still
  // be read.
  eUrl->installEventFilter(this);
  connect(eUrl, &QLineEdit::selectionChanged, this, [this] {
    // Without focus the signal is ignored, so neither the line edit dropping its selection nor the
    // timer setting it again changes the kept range.
    if (eUrl->hasFocus()) KeepSelection();
  });
  connect(eUrl, &QLineEdit::cursorPositionChanged, this, [this] {
    if (eUrl->hasFocus()) KeepSelection();
  });
  connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
  connect(bStop, &QPushButton::clicked, this, [this] { bStopClick(); });
  connect(bCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(bHelp, &QPushButton::clicked, this, [this] {
    if (frmMain) frmMain->ApplicationEvents1Help(0, kHelpTopic);
    close();
  });
  // Asked for at each harvest, so exclusions edited during a run count from the next page on.
  run_.ExclusionsText = [] { return dmKestrovaCapture ? dmKestrovaCapture->EmailExclusions() : QString(); };
  run_.Progress = [this](qint64 n, int percent) {
    eCurrent->setText(QString::number(n));
    progress->setValue(percent);
  };
  run_.Failed = [this](const QString& reason) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Peel & Iterate stopped: ") + reason);
  };
}

void TfrmFlipIterate::KeepSelection() {
  // With nothing selected the range is empty at the cursor, so the numbers are inserted there and
  // no text is replaced.
  selStart_ = eUrl->hasSelectedText() ? eUrl->selectionStart() : eUrl->cursorPosition();
  selLength_ = eUrl->hasSelectedText() ? int(eUrl->selectedText().size()) : 0;
}

bool TfrmFlipIterate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eUrl && event->type() == QEvent::FocusOut) {
    KeepSelection();
    // Shown again once the line edit has dropped it.
    QTimer::singleShot(0, this, [this] {
      if (!eUrl->hasFocus() && selLength_ > 0) eUrl->setSelection(selStart_, selLength_);
    });
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmFlipIterate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmFlipIterate::FormShow() {
  // An address given by the caller goes before the one in the main window's address box; with
  // neither, the field starts empty.
  const QString url = !StartUrl.isEmpty() ? StartUrl : frmMain && frmMain->cbAddress ? frmMain->cbAddress->currentText()
                                                                                      : QString();
  eUrl->setText(url);
  int start = 0, length = 0;
  LastDigitRun(url, &start, &length);
  eUrl->setFocus();
  eUrl->setSelection(start, length);
  // Stored directly as well, since the signal handlers keep a selection only while the box has
  // focus, which need not be so yet.
  selStart_ = start;
  selLength_ = length;
}

void TfrmFlipIterate::bStartClick() {
  QTreeWidget* list = ActiveResultList();
  // Without a result list in the active spider tab nothing starts, even when no scan is ticked,
  // because Run() takes its rows by reference.
  if (!list) return;
  IterateParams params;
  const QString url = eUrl->text();
  if (eUrl->hasFocus()) KeepSelection();
  params.prefix = url.left(selStart_);
  params.suffix = url.mid(selStart_ + selLength_);
  // Text that is not a number reads as 0.
  params.start = eStart->text().trimmed().toLongLong();
  params.end = eEnd->text().trimmed().toLongLong();
  params.step = std::max(1, seStep->value());
  params.scanEmails = chbScanEmails->isChecked();
  params.scanPhones = chbScanPhones->isChecked();
  params.closePages = chbClose->isChecked();
  params.pageLimit = dmKestrova ? dmKestrova->max_links_autolaunch : 10;
  params.emailPos = dmKestrova ? dmKestrova->email_pos : 0;
  params.parent = TabList ? TabList->ActiveId : 0;
  pFirst->hide();
  pSecond->show();
  std::unique_ptr<ResultRows> rows = TreeRows(list);
  // Events run during Run(), so the form can be destroyed with its owner before the call returns;
  // the panels may be touched afterwards only if this pointer still holds.
  QPointer<TfrmFlipIterate> alive(this);
  run_.Run(params, Pages ? *Pages : ThePages(), *rows);
  if (!alive) return;
  pSecond->hide();
  pFirst->show();
}

void TfrmFlipIterate::closeEvent(QCloseEvent* event) {
  // A run in progress sees the flag at its next pass and returns to bStartClick().
  run_.Running = false;
  QDialog::closeEvent(event);
}

}  // namespace velm::pagetools
