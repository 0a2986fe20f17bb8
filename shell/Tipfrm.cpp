/*
 * Runs the tip window: a dialog around an embedded browser into which the data module's tip
 * commands write their HTML through the TipView methods. The constructor starts loading
 * about:blank, and each showing then waits in FormShow for that document before asking for a
 * random tip. The browser itself never follows a link: navigations and pop-ups are handed to the
 * main window's pages or cancelled. ShowTipOfTheDay reuses the single window in frmTip and stores
 * the start-up choice once it closes.
 */
#include "shell/Tipfrm.h"

#include "platform/core/Guard.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/Mainfrm.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Tabu.h"
#include "store/Kestsettings.h"
#include "store/Utilsu.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TfrmTip* frmTip = nullptr;

namespace {

// Upper limit of FormShow's wait for the blank document, in milliseconds.
constexpr int kBlankPageWaitMs = 5000;

// Copies the action's enabled state now and again at each change. The button is the connection's
// context, so the link ends with it. A null action leaves the button enabled.
void FollowAction(QPushButton* button, QAction* action) {
  if (!action) return;
  button->setEnabled(action->isEnabled());
  QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

}  // namespace

TfrmTip::TfrmTip(QWidget* owner, velm::web::WebBrowser* browser) : velm::ShellDialog(owner) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setObjectName(QStringLiteral("TfrmTip"));
  setWindowTitle(QStringLiteral("Tip of the Day"));
  resize(451, 251);
  // The selectors match the object names set in this constructor, so a renamed panel loses its
  // colour. The dialog's black shows only as the thin frame left by the outer layout's 1-pixel
  // margins.
  setStyleSheet(QStringLiteral("QDialog#TfrmTip { background: black; }"
                               "QFrame#Panel1, QFrame#Panel2 { background: white; }"
                               "QFrame#Panel8 { background: #33CCFF; }"));
  auto* area = new QFrame(this);
  area->setObjectName(QStringLiteral("Panel1"));
  Image1 = new QLabel(area);
  Image1->setFixedSize(50, 53);
  Image1->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-information")).pixmap(48, 48));
  Label1 = new QLabel(QStringLiteral("Did you know..."), area);
  QFont heading = Label1->font();
  heading.setBold(true);
  heading.setPointSize(heading.pointSize() + 4);
  Label1->setFont(heading);
  if (browser) {
    WebTip = browser;
    // The new parent takes ownership, so a browser passed in is deleted with this window.
    WebTip->setParent(area);
  } else {
    WebTip = new TEmbeddedWB(area);
  }
  WebTip->setDownloadOptions(velm::web::DLCTL_DLIMAGES | velm::web::DLCTL_VIDEOS | velm::web::DLCTL_PRAGMA_NO_CACHE |
                             velm::web::DLCTL_SILENT);
  WebTip->setUserInterfaceOptions(velm::web::DOCHOSTUIFLAG_NO3DBORDER | velm::web::DOCHOSTUIFLAG_OPENNEWWIN |
                                  velm::web::DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE);
  WebTip->ReplaceCaption = false;
  WebTip->Tag = 0;
  // Both handlers answer by filling in the event's arguments, which the browser reads when the
  // signal returns; a queued call would answer too late.
  connect(WebTip, &velm::web::WebBrowser::BeforeNavigate2, this, &TfrmTip::WebTipBeforeNavigate2, Qt::DirectConnection);
  connect(WebTip, &velm::web::WebBrowser::NewWindow2, this, &TfrmTip::WebTipNewWindow2, Qt::DirectConnection);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(12, 0, 0, 0);
  top->addWidget(Image1);
  top->addSpacing(14);
  top->addWidget(Label1, 1);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  areaLayout->addLayout(top);
  areaLayout->addWidget(WebTip, 1);

  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Panel8"));
  line->setFixedHeight(5);

  auto* bottom = new QFrame(this);
  bottom->setObjectName(QStringLiteral("Panel2"));
  chb = new QCheckBox(QStringLiteral("Show Tips on Startup"), bottom);
  pPrev = new QPushButton(QStringLiteral("Previous Tip"), bottom);
  bNext = new QPushButton(QStringLiteral("Next Tip"), bottom);
  // Makes Enter ask for the next tip unless another button has the focus.
  bNext->setDefault(true);
  bClose = ResultButton(QStringLiteral("Close"), velm::mrCancel);
  bClose->setParent(bottom);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->addWidget(chb);
  buttons->addStretch();
  buttons->addWidget(pPrev);
  buttons->addWidget(bNext);
  buttons->addWidget(bClose);
  // Without the data module both tip buttons stay enabled, but their click handlers do nothing.
  if (dmKestrova) {
    FollowAction(pPrev, dmKestrova->aPanelTipPrevious);
    FollowAction(bNext, dmKestrova->aPanelTipNext);
  }
  connect(pPrev, &QPushButton::clicked, this, [this] {
    if (dmKestrova) dmKestrova->aPanelTipPreviousExecute(this);
  });
  connect(bNext, &QPushButton::clicked, this, [this] {
    if (dmKestrova) dmKestrova->aPanelTipNextExecute(this);
  });

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(1, 1, 1, 1);
  frame->setSpacing(0);
  frame->addWidget(area, 1);
  frame->addWidget(line);
  frame->addWidget(bottom);

  // Comes after the signals are connected and gives WriteTipHtml a document to write into. This
  // address is the only one that WebTipBeforeNavigate2 lets through.
  WebTip->Navigate(QStringLiteral("about:blank"));
}

TfrmTip::~TfrmTip() {
  // Clears the global pointer however the window is destroyed, so ShowTipOfTheDay makes a new one
  // instead of using a dead one.
  if (frmTip == this) frmTip = nullptr;
}

void TfrmTip::WriteTipHtml(const QStringList& lines) {
  // A fresh look at the page: the document a previous tip was written into
  // is not the one shown now.
  velm::web::Document document = WebTip->HasDocument() ? WebTip->refreshDocument() : WebTip->document();
  // With no document the tip is silently skipped and the window stays blank.
  if (document.isNull()) return;
  // Opening replaces what the previous tip wrote, and closing ends the output; without the close
  // the browser would keep waiting for more text.
  document.open(QStringLiteral("text/html"));
  document.clear();
  document.writeln(lines.join(QStringLiteral("\r\n")));
  document.close();
}

int TfrmTip::Tag() const { return WebTip->Tag; }
void TfrmTip::SetTag(int dbid) { WebTip->Tag = dbid; }

void TfrmTip::showEvent(QShowEvent* event) {
  velm::ShellDialog::showEvent(event);
  // Runs FormShow after the show event has been handled, since it spins event loops of its own.
  // Each show event repeats it, so a reopened window starts with a fresh random tip.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmTip::FormShow() {
  // Reloaded at each showing, because the window is reused and startup_tips may have changed
  // since.
  if (dmKestrova) chb->setChecked(dmKestrova->startup_tips);
  // The blank document is ready once pending work ran.
  QCoreApplication::processEvents();
  QEventLoop wait;
  QTimer::singleShot(100, &wait, &QEventLoop::quit);
  wait.exec();
  // A browser that has just been made may need longer for its first page.
  QElapsedTimer started;
  started.start();
  // Checks about every 20 ms while events keep running: a document arriving after 50 ms is noticed
  // at about 60. When the limit passes, the tip is requested anyway.
  while (!WebTip->HasDocument() && started.elapsed() < kBlankPageWaitMs) {
    QTimer::singleShot(20, &wait, &QEventLoop::quit);
    wait.exec();
  }
  QCoreApplication::processEvents();
  if (dmKestrova) dmKestrova->aPanelTipRandomExecute(this);
}

void TfrmTip::WebTipBeforeNavigate2(velm::web::WebBrowser*, velm::web::BeforeNavigate2Args* args) {
  if (args->url == QLatin1String("about:blank")) return;
  // Cancelled before anything is forwarded, so the tip stays in place even when there is no page
  // list or no new page can be made.
  args->cancel = true;
  // A link of a tip opens in a new, active page of the main window.
  velm::Guard(__LINE__, velm::kLogTagFrmMain, [&] {
    if (!TabList || !TabList->Host()) return;
    if (TabList->Host()->NewPage(true, 0, false) <= 0) return;
    // Relies on NewPage having activated the page it made, which makes the active browser the new
    // one. The original request's flags, post data and headers go along.
    if (velm::web::WebBrowser* browser = TabList->ActiveBrowser())
      browser->Navigate(args->url, args->flags, args->targetFrameName, args->postData, args->headers);
  });
}

void TfrmTip::WebTipNewWindow2(velm::web::WebBrowser*, velm::web::NewWindow2Args* args) {
  try {
    // 0 refuses pop-ups, 1 gives them a window, and other values open them in a new tab. Without
    // the data module 1 applies; without a main window they are refused whatever the setting.
    const int popups = dmKestrova ? dmKestrova->popups : 1;
    if (popups == 0 || !frmMain) {
      args->cancel = true;
      return;
    }
    if (popups == 1) {
      // A pop-up window of its own, with no page behind it.
      auto* window = new velm::shell::TfrmPopupWindow();
      // The tip browser's download options are copied before the new browser is handed over, so
      // they already hold for its first load.
      window->Web->setDownloadOptions(WebTip->DownloadOptions());
      frmMain->PopupWindows << window;
      window->show();
      args->browser = window->Web;
      return;
    }
    // Pop-ups in new tabs: a background page without parent.
    TjuTab* page = TabList ? TabList->PageById(frmMain->OpenInNewPage(0)) : nullptr;
    // Refusing here keeps the browser from opening a window of its own when no page could be made.
    if (!page || !page->Browser) {
      args->cancel = true;
      return;
    }
    page->Browser->setDownloadOptions(WebTip->DownloadOptions());
    args->browser = page->Browser;
  } catch (const std::exception& e) {
    if (dmKestrova) dmKestrova->WriteLog(velm::HandlerLogMessage(93, velm::kLogTagTFrmMain, e));
  }
}

namespace velm {

void ShowTipOfTheDay() {
  // Made once and kept, so later calls show the same window again.
  if (!frmTip) frmTip = new TfrmTip(frmMain);
  frmTip->exec();
  // The result of exec is not looked at: a changed box is stored however the window was closed. An
  // unchanged one causes no registry write.
  if (!dmKestrova || frmTip->chb->isChecked() == dmKestrova->startup_tips) return;
  dmKestrova->startup_tips = frmTip->chb->isChecked();
  try {
    ::RegWriteString(QStringLiteral("\\Settings"), QStringLiteral("startup_tips"),
                         dmKestrova->startup_tips ? QStringLiteral("1") : QStringLiteral("0"));
  } catch (...) {
    // The field holds the choice for this run; the next start reads the old one.
    GuardCaught(__LINE__, kLogTagTFrmMain);
  }
}

void FreeTipForm() {
  // Deleting null does nothing, so this also works when the window was never opened or has already
  // been destroyed.
  delete frmTip;
  frmTip = nullptr;
}

}  // namespace velm
