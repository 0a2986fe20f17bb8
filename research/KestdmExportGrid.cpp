/*
 * Offers the Data Builder commands, which collect tables, select lists and selected links from the
 * active page into the export grid. The constructor creates the actions and connects each to its
 * handler. The append handlers look for their source in the active browser's document, and once it
 * is found they show the shared window and add rows to its model. That window is held in the
 * global frmExportGrid and built on first need, so handlers reach it through EnsureWindow or test
 * the global for null. CreateCommands must run after dmKestrova exists.
 */
#include "research/KestdmExportGrid.h"
#include "components/WindowPlacement.h"

#include "pagetools/KestdmLinks.h"
#include "platform/web/WebBrowser.h"
#include "research/ExportGridModel.h"
#include "research/Exportgridfrm.h"
#include "research/PageCapture.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>

using velm::research::ExportGridModel;
using velm::research::frmExportGrid;
using velm::research::TfrmExportGrid;

TKestrovaExportGrid* dmKestrovaExportGrid = nullptr;

namespace {

// The tooltip falls back to the caption when there is no hint, while the status tip stays empty.
// "Copy table" is such a case.
QAction* Command(QObject* owner, const char* name, const QString& caption, const QString& hint) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(hint.isEmpty() ? caption : hint);
  a->setStatusTip(hint);
  a->setProperty("Category", QStringLiteral("Export grid"));
  return a;
}

}  // namespace

// The actions are children of dm, not of this object, so deleting this object alone leaves them in
// place. Their connections use this object as context and end with it.
TKestrovaExportGrid::TKestrovaExportGrid(TdmKestrova* dm) : QObject(dm), dm_(dm) {
  setObjectName(QStringLiteral("dmKestrovaExportGrid"));
  aExportGrigShow = Command(dm, "aExportGrigShow", QStringLiteral("Data Builder"), QStringLiteral("Show export grid"));
  aExportGrigShow->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
  aExportGridReset = Command(dm, "aExportGridReset", QStringLiteral("Clear data"), QStringLiteral("Clear Data Builder"));
  aExportGridTableCopy = Command(dm, "aExportGridTableCopy", QStringLiteral("Copy table"), QString());
  aExportGridTableAppend = Command(dm, "aExportGridTableAppend", QStringLiteral("Append table"),
                                   QStringLiteral("Append data from active html table"));
  aExportGridSelectAppend = Command(dm, "aExportGridSelectAppend", QStringLiteral("Append listbox"),
                                    QStringLiteral("Append info from active \"select\" element"));
  aExportGridSelectedLinks = Command(dm, "aExportGridSelectedLinks", QStringLiteral("Append links"),
                                     QStringLiteral("Append links from selection"));
  auto bind = [this](QAction* a, void (TKestrovaExportGrid::*f)()) {
    connect(a, &QAction::triggered, this, [this, f] { (this->*f)(); });
  };
  bind(aExportGrigShow, &TKestrovaExportGrid::aExportGrigShowExecute);
  bind(aExportGridReset, &TKestrovaExportGrid::aExportGridResetExecute);
  bind(aExportGridTableCopy, &TKestrovaExportGrid::aExportGridTableCopyExecute);
  bind(aExportGridTableAppend, &TKestrovaExportGrid::aExportGridTableAppendExecute);
  bind(aExportGridSelectAppend, &TKestrovaExportGrid::aExportGridSelectAppendExecute);
  bind(aExportGridSelectedLinks, &TKestrovaExportGrid::aExportGridSelectedLinksExecute);

  // These defaults read frmMain at each call, so the main window may be created after this object.
  Owner = [] { return static_cast<QWidget*>(frmMain); };
  ActiveBrowser = []() -> velm::web::WebBrowser* {
    if (frmMain && frmMain->Pages()) return frmMain->Pages()->ActiveBrowser();
    return TabList ? TabList->ActiveBrowser() : nullptr;
  };
  ShowMessage = [this](const QString& text) { QMessageBox::information(Owner(), QStringLiteral("Velmorant"), text); };
  WriteLog = [this](const QString& line) { dm_->WriteLog(line); };
  UpdateActions = [] {
    if (frmMain) frmMain->UpdateActions();
  };
}

TKestrovaExportGrid::~TKestrovaExportGrid() {
  // Clears the global only if it points here, so destroying another instance leaves the registered
  // one reachable.
  if (dmKestrovaExportGrid == this) dmKestrovaExportGrid = nullptr;
}

TfrmExportGrid* TKestrovaExportGrid::EnsureWindow() {
  if (!frmExportGrid) {
    frmExportGrid = new TfrmExportGrid(Owner());
    // Bound to the commands: the window's buttons and its grid's menu.
    auto press = [](const char* button, QAction* action) {
      // Buttons are looked up by object name, so renaming one in the form silently leaves it
      // unconnected.
      if (auto* b = frmExportGrid->findChild<QPushButton*>(QLatin1String(button)))
        QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    };
    press("bClear", aExportGridReset);
    press("bTableAppend", aExportGridTableAppend);
    press("bSelectAppend", aExportGridSelectAppend);
    press("bSelectedLinks", aExportGridSelectedLinks);
    if (auto* clear = frmExportGrid->findChild<QAction*>(QStringLiteral("miClear")))
      connect(clear, &QAction::triggered, aExportGridReset, &QAction::trigger);
    // While the window is shown the command to show it is not offered.
    connect(frmExportGrid, &TfrmExportGrid::VisibilityChanged, this,
            [this](bool shown) { aExportGrigShow->setVisible(!shown); });
    // Resets the global when the window is destroyed, so the next EnsureWindow builds a new one
    // instead of returning a dangling pointer.
    connect(frmExportGrid, &QObject::destroyed, this, [] { frmExportGrid = nullptr; });
  }
  return frmExportGrid;
}

// Centres the window only when it was hidden, so one that is already open keeps its position. The
// record count is refreshed either way.
void TKestrovaExportGrid::ShowWindow() {
  TfrmExportGrid* window = EnsureWindow();
  if (!window->isVisible()) {
    if (QWidget* owner = Owner(); owner && owner->isVisible()) velm::CentreOver(window, owner);
    window->show();
    window->raise();
  }
  window->UpdateRecordCount();
}

void TKestrovaExportGrid::aExportGrigShowExecute() {
  TfrmExportGrid* window = EnsureWindow();
  // An open window keeps the page it is showing; only a hidden one is switched to the first page.
  if (window->isVisible()) return;
  window->nb->setCurrentIndex(0);
  ShowWindow();
}

// Without a window there is no grid to clear, so none is created for it.
void TKestrovaExportGrid::aExportGridResetExecute() {
  if (frmExportGrid) frmExportGrid->ClearGrid();
}

void TKestrovaExportGrid::aExportGridTableCopyExecute() {
  // Clearing comes before the table lookup, so the grid is emptied even when no table is then
  // found.
  if (frmExportGrid) frmExportGrid->ClearGrid();
  aExportGridTableAppendExecute();
}

void TKestrovaExportGrid::aExportGridTableAppendExecute() {
  TfrmExportGrid* window = EnsureWindow();
  window->nb->setCurrentIndex(0);
  window->UpdateRecordCount();
  velm::web::WebBrowser* browser = ActiveBrowser();
  if (!browser || !browser->HasDocument()) return;
  const velm::web::Document document = browser->document();
  if (!document) return;
  // From a page's menu, the table under the pointer; otherwise the one around the focus or selection.
  const velm::web::Element start =
      browser->ContextElement ? browser->ContextElement : velm::research::CaptureStartElement(document);
  // A failed lookup is reported only when FindCaptureTable sets this flag; otherwise the command
  // ends silently.
  bool orphan = false;
  const velm::web::Element table = velm::research::FindCaptureTable(start, &orphan);
  if (!table) {
    if (orphan) ShowMessage(QStringLiteral("TABLE not found!"));
    return;
  }
  ShowWindow();
  velm::research::AppendTable(*window->Model(), table);
  window->UpdateRecordCount();
}

void TKestrovaExportGrid::aExportGridSelectAppendExecute() {
  TfrmExportGrid* window = EnsureWindow();
  window->nb->setCurrentIndex(0);
  window->UpdateRecordCount();
  velm::web::WebBrowser* browser = ActiveBrowser();
  if (!browser || !browser->HasDocument()) return;
  const velm::web::Document document = browser->document();
  if (!document) return;
  // The search starts from the focus or selection and does not consult ContextElement, unlike the
  // table command.
  const velm::web::Element select = velm::research::FindSelect(velm::research::CaptureStartElement(document));
  if (!select) {
    ShowMessage(QStringLiteral("SELECT not found!"));
    return;
  }
  ShowWindow();
  velm::research::AppendSelect(*window->Model(), select, [window] { window->UpdateRecordCount(); });
  window->UpdateRecordCount();
}

// The window is created only after a selection is found, so a page without one has no visible
// effect.
void TKestrovaExportGrid::aExportGridSelectedLinksExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser();
  if (!browser) return;
  const velm::web::Document document = browser->HasDocument() ? browser->document() : velm::web::Document();
  if (!document) return;
  velm::web::Selection selection;
  if (!velm::FindSelection(document, selection) || selection.type() == QLatin1String("None")) return;
  const velm::web::TextRange range = selection.createRange();
  auto log = [this](const QString& className, const QString& message) {
    // Both strings go into one arg call, so a "%3" inside the class name is kept as text and not
    // replaced by the message. __LINE__ gives the position of this lambda, not of the failure.
    WriteLog(QStringLiteral("%1: dmKest:: Exception:\n%2: %3").arg(__LINE__).arg(className, message));
  };
  TfrmExportGrid* window = EnsureWindow();
  window->nb->setCurrentIndex(0);
  ShowWindow();
  velm::research::EnsureLinkColumns(*window->Model());
  // Paints at once rather than through the event loop, so the link columns appear before the
  // collecting below occupies this thread.
  window->grid->viewport()->repaint();
  velm::research::SelectedLinks links;
  velm::research::CollectSelectedLinks(document, range, links, log);
  // The callback repaints directly for the same reason: a queued update would wait until this
  // handler returns.
  velm::research::AppendLinks(*window->Model(), links, [window] {
    window->UpdateRecordCount();
    window->repaint();
  });
  UpdateActions();
}

namespace velm::research {

// Repeated calls do nothing while an instance exists, and a call before dmKestrova is set creates
// nothing. The new object is a child of dmKestrova, which deletes it.
void CreateCommands() {
  if (!dmKestrovaExportGrid && dmKestrova) dmKestrovaExportGrid = new TKestrovaExportGrid(dmKestrova);
}

}  // namespace velm::research
