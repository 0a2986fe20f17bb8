/*
 * Keeps a tab widget and the page model in step. User actions on tabs are passed to the model, and
 * the model's signals come back to change captions, tooltips and the current tab. Tabs and pages
 * are matched by the "pageId" property on each browser widget, not by tab position, which shifts
 * as tabs close. The constructor registers the window as the model's host, and the destructor must
 * undo that before the browsers are destroyed.
 */
#include "shell/PageWindow.h"

#include "platform/web/EmbeddedWB.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"

#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

namespace velm {

PageWindow::PageWindow(TjuTabList* list, QWidget* parent) : QMainWindow(parent), list_(list) {
  VelmorantNSInit();
  setWindowTitle(PageSettings().ProductTitle);
  resize(1000, 700);
  tabs_ = new QTabWidget(this);
  tabs_->setTabsClosable(true);
  tabs_->setDocumentMode(true);
  setCentralWidget(tabs_);
  list_->SetHost(this);
  SetMainForm(this);

  // The index is -1 once the last tab is gone, and there is then no widget to ask for an id.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0) list_->SetActivePage(tabs_->widget(index)->property("pageId").toInt());
  });
  // A close click only asks the model to remove the page; the tab itself leaves in ReleasePage.
  connect(tabs_, &QTabWidget::tabCloseRequested, this,
          [this](int index) { list_->RemovePage(tabs_->widget(index)->property("pageId").toInt()); });
  connect(list_, &TjuTabList::pageCaptionChanged, this, [this](int id, const QString& caption, const QString& hint) {
    const int index = IndexOfPageSheet(id);
    if (index < 0) return;
    tabs_->setTabText(index, caption);
    tabs_->setTabToolTip(index, hint);
  });
  // The current tab is changed only when it differs, so a switch that began in the tab widget does
  // not come back to it as a second one.
  connect(list_, &TjuTabList::activePageChanged, this, [this](int id) {
    const int index = IndexOfPageSheet(id);
    if (index >= 0 && tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
  });
  connect(list_, &TjuTabList::mainCaptionChanged, this, &QWidget::setWindowTitle);
}

// The host is cleared first, so the model no longer calls a window that is being taken apart. The
// browsers are children of the tab widget and die after this body, hence the pointers to them are
// cleared here.
PageWindow::~PageWindow() {
  list_->SetHost(nullptr);
  NameSpaceHost = QStringLiteral("velmorant");
  VelmorantNSFin();
  // The pages' browsers go with the window; the model keeps no dangling ones.
  for (TjuTab* page : list_->Items) page->Browser = nullptr;
}

// Returns -1 for a page without a tab, which callers must test before using the index.
int PageWindow::IndexOfPageSheet(int pageId) const {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->widget(i)->property("pageId").toInt() == pageId) return i;
  return -1;
}

// The model entry comes first, because its id is what ties browser, tab and page together. Returns
// that id, or 0 when the model does not hold the page after adding it.
int PageWindow::NewPage(bool activate, int parentId, bool /*spider*/) {
  const int id = list_->AddPage(parentId, QString(), QString(), kPageOrdinary);
  TjuTab* page = list_->PageById(id);
  if (!page) return 0;
  auto* browser = new TEmbeddedWB();
  // Both marks are set before the tab is added: adding the first tab makes it current, and the
  // currentChanged handler then reads "pageId" at once. The browser's own handlers find their page
  // by Tag.
  browser->Tag = id;
  browser->setProperty("pageId", id);
  page->Browser = browser;

  connect(browser, &web::WebBrowser::BeforeNavigate2, this, [](web::WebBrowser* sender, web::BeforeNavigate2Args* args) {
    if (args->url.startsWith(QLatin1String("velmorant:"), Qt::CaseInsensitive)) {
      // The scheme "velmorant:" is 10 characters long, so mid(10) leaves just the command. The
      // navigation is cancelled because the command replaces it.
      RunInternalCommand(args->url.mid(10), sender);
      args->cancel = true;
    } else if (args->url.startsWith(QLatin1String("zaziv:"), Qt::CaseInsensitive)) {
      args->cancel = true;  // command links are run by the main window (not built yet)
    }
  });
  connect(browser, &web::WebBrowser::TitleChange, this, [this](web::WebBrowser* sender, const QString& text) {
    // The page is looked up by id at each event instead of being captured, so an event arriving
    // after the page has left the model does nothing.
    if (TjuTab* p = list_->PageById(sender->Tag)) p->SetPageTitle(text);
  });
  connect(browser, &web::WebBrowser::NavigateComplete2, this, [this](web::WebBrowser* sender, const QString& url) {
    if (TjuTab* p = list_->PageById(sender->Tag)) p->SetPageURL(url);
  });
  connect(browser, &web::WebBrowser::ProgressChange, this, [this](web::WebBrowser* sender, int progress, int max) {
    // Scaled to percent: 50 of 200 gives 25. A maximum of 0 gives 0 and avoids the division.
    if (TjuTab* p = list_->PageById(sender->Tag)) p->SetProgress(max > 0 ? progress * 100 / max : 0);
  });
  connect(browser, &web::WebBrowser::StatusTextChange, this, [this](web::WebBrowser* sender, const QString& text) {
    if (TjuTab* p = list_->PageById(sender->Tag)) p->SetStatusText(text);
  });

  const int index = tabs_->addTab(browser, QString());
  if (TjuTab* p = list_->PageById(id)) tabs_->setTabText(index, velm::ShownCaption(p->Caption, PageSettings().tab_chars));
  if (activate) {
    tabs_->setCurrentIndex(index);
    list_->SetActivePage(id);
  } else if (tabs_->count() == 1) {
    // A lone page becomes the model's active page even when opened in the background.
    list_->SetActivePage(id);
  }
  return id;
}

int PageWindow::SheetCount() const { return tabs_->count(); }

// removeTab does not delete the widget, so the browser is freed separately, and only on return to
// the event loop, since the close may have begun inside one of its own events.
void PageWindow::ReleasePage(TjuTab& page) {
  const int index = IndexOfPageSheet(page.Id);
  if (index >= 0) {
    QWidget* sheet = tabs_->widget(index);
    tabs_->removeTab(index);
    sheet->deleteLater();
  }
  page.Browser = nullptr;
}

void PageWindow::ShowPageLocked(int /*pageId*/) {
  QMessageBox::information(this, PageSettings().ProductTitle, tr("This page is locked. Unlock it before you close it."));
}

void PageWindow::StartFirstIdle(const QString& ownCommandLine, bool hasArguments) {
  show();
  // A zero timer runs once the event loop is reached. The first page is opened only when the model
  // is still empty, and before the start commands, so they find a page.
  QTimer::singleShot(0, this, [this, ownCommandLine, hasArguments] {
    if (list_->Count() == 0) NavigatePage(QString::fromLatin1(kAboutUrl), -1, 0, kPageOrdinary, -1, true, 0);
    RunStartCommands(ownCommandLine, hasArguments);
  });
}

}  // namespace velm
