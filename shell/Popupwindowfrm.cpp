#include "shell/Popupwindowfrm.h"

#include "components/Widget.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/Mainfrm.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace velm::shell {

TfrmPopupWindow::TfrmPopupWindow() : QMainWindow(nullptr) {
  setObjectName(QStringLiteral("frmPopupWindow"));
  setWindowTitle(QStringLiteral("Popup"));
  setProperty("HelpContext", 1000);
  // The menu bar carries the window's own button (Linux draws the caption bar).
  menuBar()->setNativeMenuBar(false);
  Panel1 = new QWidget(this);
  auto* layout = new QVBoxLayout(Panel1);
  layout->setContentsMargins(0, 0, 0, 0);
  Web = new TEmbeddedWB(Panel1);
  Web->HelpContext = 1000;
  Web->setDownloadOptions(web::DLCTL_DLIMAGES | web::DLCTL_VIDEOS | web::DLCTL_BGSOUNDS);
  Web->setUserInterfaceOptions(0);
  Web->ReplaceCaption = false;
  Web->printHeaderFooter(QStringLiteral("&w&bPage &p of &P"), QStringLiteral("&u&b&d"));
  Web->PrintPortrait = true;
  layout->addWidget(Web);
  setCentralWidget(Panel1);
  Widget1 = new TWidget(this);
  Widget1->SetHint(QStringLiteral("Move this pop-up window into a new browser tab"));
  Widget1->SetShowHint(true);
  Widget1->SetDown(false);
  Widget1->OnClick = [this](QObject*) { Widget1Click(); };
  resize(540, 408);
  FormCreate();
  // After the main window's handlers, which may refuse the navigation.
  const auto settle = [this] {
    nothingToShow_ = true;
    QMetaObject::invokeMethod(this, &TfrmPopupWindow::CloseIfNothingShown, Qt::QueuedConnection);
  };
  connect(Web, &web::WebBrowser::BeforeNavigate2, this, [settle](web::WebBrowser*, web::BeforeNavigate2Args* args) {
    if (args->cancel && args->topLevel) settle();
  });
  connect(Web, &web::WebBrowser::NavigationRefused, this, settle);
  connect(Web, &web::WebBrowser::FileDownload, this, settle);
  // A download's question answered, or the load over.
  const auto recheck = [this] {
    if (nothingToShow_) QMetaObject::invokeMethod(this, &TfrmPopupWindow::CloseIfNothingShown, Qt::QueuedConnection);
  };
  connect(Web, &web::WebBrowser::StatusTextChange, this, recheck);
  connect(Web, &web::WebBrowser::DownloadComplete, this, recheck);
}

namespace {
// The empty document every new window starts with: no markup in its body.
bool IsEmptyDocument(const web::Document& doc) {
  const web::Element body = doc.body();
  return body.isNull() || body.innerHTML().trimmed().isEmpty();
}
}  // namespace

bool TfrmPopupWindow::MayCloseForNothingShown() const {
  return Web && nothingToShow_ && !Web->Busy() && !Web->downloadQuestionOpen() &&
         (!Web->HasDocument() || Web->LocationURL() == QLatin1String("about:blank"));
}

void TfrmPopupWindow::CloseIfNothingShown() {
  if (!MayCloseForNothingShown()) return;
  if (!Web->HasDocument()) {
    close();
    return;
  }
  // The document is read without waiting for it: the window (or its page,
  // moved into a tab) may go meanwhile, and the answer finds it then.
  Web->readDocumentLater(this, [this](const web::Document& doc) {
    if (MayCloseForNothingShown() && IsEmptyDocument(doc)) close();
  });
}

TfrmPopupWindow::~TfrmPopupWindow() = default;

void TfrmPopupWindow::FormCreate() {
  using web::WebBrowser;
  if (!frmMain) return;
  TfrmMain* main = frmMain;
  connect(Web, &WebBrowser::BeforeNavigate2, this,
          [main](WebBrowser* s, web::BeforeNavigate2Args* a) { main->WebTempBeforeNavigate2(s, a); });
  connect(Web, &WebBrowser::NavigationRefused, this,
          [main](WebBrowser* s, const QString& url) { main->WebTempNavigationRefused(s, url); });
  connect(Web, &WebBrowser::ExternalAddress, this,
          [main](WebBrowser* s, const web::ExternalAddressArgs& a) { main->WebTempExternalAddress(s, a); });
  connect(Web, &WebBrowser::NavigateComplete2, this,
          [main](WebBrowser* s, const QString& url) { main->WebTempNavigateComplete2(s, url); });
  connect(Web, &WebBrowser::TitleChange, this,
          [main](WebBrowser* s, const QString& text) { main->WebTempTitleChange(s, text); });
  connect(Web, &WebBrowser::NewWindow2, this,
          [main](WebBrowser* s, web::NewWindow2Args* a) { main->WebTempNewWindow2(s, a); });
  connect(Web, &WebBrowser::OnQuit, this, [this](WebBrowser*) { close(); });
  connect(Web, &WebBrowser::CloseQuery, this, [this](WebBrowser*, web::CloseQueryArgs* args) {
    // The window closes instead of the browser.
    args->canClose = false;
    WebCloseQuery();
  });
  connect(Web, &WebBrowser::WindowResize, this,
          [this](WebBrowser*, const QRect& geometry) { EventsWindowResize(geometry); });
}

void TfrmPopupWindow::WebCloseQuery() {
  // Closed on the next turn: the browser is inside its own event now.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmPopupWindow::EventsWindowResize(const QRect& geometry) {
  if (geometry.width() <= 0 || geometry.height() <= 0) return;
  // The browser area takes the size the page asked for.
  resize(geometry.width(), geometry.height() + (menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0));
}

void TfrmPopupWindow::Widget1Click() {
  if (!frmMain || !Web) return;
  TjuTab* page = frmMain->Pages()->PageById(Web->Tag);
  if (!page) return;
  frmMain->NewPage(true, false, page->Id, page->ParentId, false);
  close();
}

void TfrmPopupWindow::closeEvent(QCloseEvent* event) {
  TEmbeddedWB* web = Web;
  if (frmMain && web) frmMain->ClosePopupWindowPage(web);
  QMainWindow::closeEvent(event);
  // A window closed while the engine is inside a call into its page (a log-out
  // while its file picker or a question waits) goes, with its browser, only
  // once the engine has returned: destroyed inside that call, the engine
  // would return into a page that is gone.
  if (web && web->parent() == Panel1 && web->insideEngineCall())
    connect(web, &TEmbeddedWB::engineCallsEnded, this, &QObject::deleteLater, Qt::SingleShotConnection);
  else
    deleteLater();
}

}  // namespace velm::shell
