// The spider's result tabs: their lists, the tab commands, the memos, the
// total, the filter lists of the panel and the tabs' storage per user.
#include "research/Superspiderdm.h"

#include "components/Qenpagecontrol.h"
#include "pagetools/KestdmCapture.h"
#include "platform/core/Guard.h"
#include "research/KeensightTables.h"
#include "research/ResearchPorts.h"
#include "research/SpiderResultStore.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"
#include "store/Picturelist.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace velm::research;

namespace {

// Column positions in a result list. AddResultRow writes by them and ResultRows reads by them, so
// both change together. The kind has no column of its own: it travels as Qt::UserRole data on the
// value column.
constexpr int kValueColumn = 0, kPageColumn = 1, kUrlColumn = 2;
constexpr const char* kMsgResultTabsNotRead =
    "The spider's result tabs could not be read: %1\n\nYour stored result tabs stay as they are; the tabs of this "
    "session are not saved over them.";
constexpr const char* kLogResultTabsKept =
    "The spider's result tabs were not saved: the stored ones could not be read when the window opened.";

// The pictures of the result kinds (ilList): address, e-mail, telephone.
const QIcon& KindIcon(int kind) {
  // Built on the first call and kept for the rest of the run, so rows share three icons instead of
  // painting one each. Painting pixmaps needs the GUI application to exist by then.
  static const QList<QIcon> icons = [] {
    QList<QIcon> list;
    const QList<QPair<QColor, QString>> looks = {
        {QColor(0x2f, 0x6f, 0xb5), QStringLiteral("U")},
        {QColor(0x3a, 0x8f, 0x3a), QStringLiteral("@")},
        {QColor(0xb5, 0x6a, 0x1f), QStringLiteral("T")}};
    for (const auto& [colour, letter] : looks) {
      QPixmap pixmap(16, 16);
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
      QFont font = p.font();
      font.setPixelSize(11);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, letter);
      p.end();
      list << QIcon(pixmap);
    }
    return list;
  }();
  // An out-of-range kind is clamped rather than rejected: 7 gives the telephone picture, -1 the
  // address one.
  return icons.at(qBound(0, kind, 2));
}

// Null while there is no main window, so callers test the result before using it.
TqenPageControl* SpiderTabs() { return frmMain ? frmMain->pcSpider : nullptr; }

}  // namespace

QTreeWidget* TdmSpider::ActiveResultList() const {
  QTreeWidget* list = nullptr;
  // The pointer starts null and is assigned only inside the guarded call, so a lookup that does
  // not complete reads as "no active list", which the callers here handle.
  velm::Guard(__LINE__, velm::kLogTagDmSpider,
              [&] { list = velm::pagetools::ResultListOf(velm::pagetools::ActiveSpiderTab()); });
  return list;
}

QTreeWidgetItem* TdmSpider::AddResultRow(QTreeWidget* list, const ResultRow& row) {
  if (!list) return nullptr;
  // Constructing the item with the list as parent appends it at the end and gives the list
  // ownership; clearing the list deletes it.
  auto* item = new QTreeWidgetItem(list);
  item->setText(kValueColumn, row.value);
  item->setText(kPageColumn, row.page);
  item->setText(kUrlColumn, row.url);
  item->setData(kValueColumn, Qt::UserRole, row.kind);
  item->setIcon(kValueColumn, KindIcon(row.kind));
  // The total counts the active tab's list, which need not be the list that just got the row: a
  // row added to a background tab leaves the number as it was.
  UpdateResultTotal();
  return item;
}

QList<ResultRow> TdmSpider::ResultRows(QTreeWidget* list) {
  QList<ResultRow> rows;
  if (!list) return rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    // The fields follow the order of ResultRow (value, url, page, kind), not that of the columns,
    // where page comes before url.
    rows << ResultRow{item->text(kValueColumn), item->text(kUrlColumn), item->text(kPageColumn),
                      item->data(kValueColumn, Qt::UserRole).toInt()};
  }
  return rows;
}

void TdmSpider::LoadSeenLists(QTreeWidget* list) {
  // The qualified name reaches the free function; unqualified, it would find this method. The rows
  // already in the list become the seen entries.
  velm::Guard(__LINE__, velm::kLogTagDmSpider, [&] { velm::research::LoadSeenLists(Seen, ResultRows(list)); });
}

void TdmSpider::UpdateResultTotal() {
  if (!frmMain || !frmMain->pSearchTotal) return;
  QTreeWidget* list = ActiveResultList();
  frmMain->pSearchTotal->setText(QStringLiteral("Total: ") + QString::number(list ? list->topLevelItemCount() : 0));
}

// ---- Tab commands -----------------------------------------------------------------------------

TqenTabSheet* TdmSpider::NewResultTab(const QString& caption) {
  TqenPageControl* tabs = SpiderTabs();
  if (!tabs) return nullptr;
  // The page control is the parent and owns the sheet. The list is laid into the sheet before the
  // sheet becomes active, so the total computed on activation already finds it.
  auto* sheet = new TqenTabSheet(tabs);
  sheet->SetCaption(caption);
  sheet->SetPageControl(tabs);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frmMain->MakeSpiderResultList(sheet));
  tabs->SetActivePage(sheet);
  UpdateResultTotal();
  return sheet;
}

void TdmSpider::aTabNewExecute() {
  // The counter is only a proposed label. With TabCounter at 3 the dialog offers "3"; cancelling
  // leaves the counter at 3, while accepting any text moves it to 4. During LoadResultTabs there
  // is no dialog, and the label is replaced by the stored one afterwards.
  QString label = QString::number(TabCounter);
  if (!LoadingTabs && !InputQuery(QStringLiteral("Input Box"), QStringLiteral("Please specify label for new page:"), label))
    return;
  ++TabCounter;
  NewResultTab(label);
}

void TdmSpider::aTabDeleteExecute() {
  TqenPageControl* tabs = SpiderTabs();
  TqenTabSheet* sheet = velm::pagetools::ActiveSpiderTab();
  if (!tabs || !sheet) return;
  auto* capture = velm::pagetools::dmKestrovaCapture;
  // A capture session bound to this tab gets its own question and is stopped before the sheet
  // goes, so it is not left pointing at a deleted tab. Declining either question changes nothing.
  if (capture && capture->CaptureSessionActive() && capture->CaptureSessionTab == sheet) {
    if (!ConfirmYesNo(QStringLiteral("This will stop capture session, linked to this page. Continue?"))) return;
    capture->SetCaptureSession(false);
  } else if (!ConfirmYesNo(QStringLiteral("Are you sure?"))) {
    return;
  }
  // The last tab is emptied instead of deleted, so the panel keeps a tab for results to go into.
  if (tabs->PageCount() < 2) {
    if (QTreeWidget* list = velm::pagetools::ResultListOf(sheet)) list->clear();
  } else {
    // Taken before the delete, as the sheet cannot be asked afterwards. Deleting index 2 of three
    // tabs leaves two, and the smaller of 2 and 1 picks the new last tab; deleting index 0 picks
    // the tab that moved up to 0.
    const int index = sheet->PageIndex();
    delete sheet;  // a run filling its list stops writing to it
    // The neighbour takes its place as the active tab.
    if (!tabs->ActivePage() && tabs->PageCount() > 0)
      tabs->SetActivePage(tabs->Pages(qMin(index, tabs->PageCount() - 1)));
  }
  tabs->update();
  frmMain->UpdateActions();
  UpdateResultTotal();
}

void TdmSpider::aTabRenameExecute() {
  TqenTabSheet* sheet = velm::pagetools::ActiveSpiderTab();
  if (!frmMain || !sheet) return;
  QString caption = sheet->Caption();
  if (InputQuery(QStringLiteral("Input Box"), QStringLiteral("Please change label for tab:"), caption))
    sheet->SetCaption(caption);
}

void TdmSpider::aTabClearExecute() {
  // The question comes before the lookup, so the list cleared is the one active once the user has
  // answered.
  if (!ConfirmYesNo(QStringLiteral("Are you sure?"))) return;
  if (QTreeWidget* list = ActiveResultList()) list->clear();
  UpdateResultTotal();
  if (frmMain) frmMain->UpdateActions();
}

void TdmSpider::aPopupMemoExecute(MemoKind kind) {
  QTreeWidget* list = ActiveResultList();
  if (!list) return;
  const QString text = MemoText(kind, ResultRows(list), dm_->spider_memo_delim);
  // With nothing of this kind in the list, the clipboard keeps its content and no memo opens.
  if (text.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  ShowMemo(MemoTitle(kind), text);
}

void TdmSpider::aEmailExclusionsExecute() {
  if (!frmMain || !frmMain->tshSpider) return;
  if (auto* panel = frmMain->tshSpider->findChild<QWidget*>(QStringLiteral("pEmailExclusions")))
    panel->setVisible(aEmailExclusions->isChecked());
}

// ---- Filter lists ----------------------------------------------------------------------------

void TdmSpider::FillFilterLists() {
  // Without a registered expression port the boolean list stays as it is; the criteria list below
  // is filled either way.
  if (frmMain && frmMain->cbSpiderBoolean)
    if (velm::SearchExpressionPort* expression = velm::searchExpressionPort.Get())
      expression->FillSearchExpressionList(frmMain->cbSpiderBoolean);
  FillCriteriaList();
}

void TdmSpider::FillCriteriaList() {
  if (!frmMain || !frmMain->cbSpiderKeensight) return;
  QComboBox* list = frmMain->cbSpiderKeensight;
  // Clearing and refilling changes the current index several times. Blocked signals keep those
  // changes from reaching the main window as if the user had chosen criteria.
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItem(QStringLiteral("- disabled -"));
  velm::KeensightCriteriaPort* keensight = velm::keensightCriteriaPort.Get();
  const int tree = keensight ? keensight->CurrentTreeId() : dm_->keensight_tree;
  // Zero selects "- disabled -". Ids are stored as text in the item data, so the current one is
  // looked up as text too: 12 is sought as "12", and if it is absent findData gives -1, which
  // leaves no entry selected.
  const int current = keensight ? keensight->CurrentCriteriaId() : 0;
  // Without the query object the list ends here, holding just "- disabled -".
  if (!dm_->q) return;
  for (const velm::research::KeensightListEntry& criteria : velm::research::KeensightTables(dm_).Criteria(tree))
    list->addItem(criteria.label, QString::number(criteria.dbid));
  // No criteria chosen: "- disabled -"; criteria not in the list: none.
  list->setCurrentIndex(current <= 0 ? 0 : list->findData(QString::number(current)));
}

// ---- Storage ------------------------------------------------------------------------------------

void TdmSpider::SaveResultTabs() {
  TqenPageControl* tabs = SpiderTabs();
  if (!tabs || !dm_->LoggedIn) return;
  // The flag is set at the end of LoadResultTabs, so a session whose first load threw arrives here
  // with it still false and writes nothing but the log line.
  if (!tabsLoaded_) {
    dm_->WriteLog(QString::fromLatin1(kLogResultTabsKept));
    return;
  }
  QList<ResultTab> stored;
  for (TqenTabSheet* sheet : tabs->GetChildren())
    if (QTreeWidget* list = velm::pagetools::ResultListOf(sheet)) stored << ResultTab{sheet->Caption(), ResultRows(list)};
  velm::research::SaveResultTabs(*dm_, dm_->UserId, stored);
}

void TdmSpider::LoadResultTabs() {
  TqenPageControl* tabs = SpiderTabs();
  if (!tabs) return;
  // Done before the read, which may throw: the panel's buttons and handlers are in place even when
  // the stored tabs cannot be loaded.
  AttachToMainWindow();
  LoadingTabs = true;
  // Clears LoadingTabs on every way out, including an exception from the read. Left set, it would
  // make the user's own new-tab command skip its label dialog.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{LoadingTabs};
  // Read first: a table that cannot be read leaves the tabs on screen.
  const QList<ResultTab> stored = velm::research::LoadResultTabs(*dm_, dm_->UserId);
  // A separate list of the sheets, so deleting them does not disturb the loop that walks it from
  // last to first.
  const QList<TqenTabSheet*> sheets = tabs->GetChildren();
  for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) delete *it;
  // The sheets are gone along with the lists inside them, so the main window's pointer must not
  // keep referring to one.
  frmMain->treeSpider = nullptr;
  if (stored.isEmpty()) {
    aTabNewExecute();
  } else {
    for (const ResultTab& tab : stored) {
      // The command makes its new tab active, which is why the active tab fetched next is the one
      // just created. Its counter label is then overwritten with the stored caption.
      aTabNewExecute();
      TqenTabSheet* sheet = velm::pagetools::ActiveSpiderTab();
      QTreeWidget* list = velm::pagetools::ResultListOf(sheet);
      if (!sheet || !list) break;
      sheet->SetCaption(tab.label);
      // Painting is held back while the rows go in, so a long tab is drawn once rather than row by
      // row.
      list->setUpdatesEnabled(false);
      for (const ResultRow& row : tab.rows) AddResultRow(list, row);
      list->setUpdatesEnabled(true);
    }
  }
  tabsLoaded_ = true;
  UpdateResultTotal();
}

bool TdmSpider::LoadResultTabsOrSay() {
  try {
    LoadResultTabs();
    return true;
  } catch (const std::exception& e) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmSpider);
    ShowNotice(QString::fromLatin1(kMsgResultTabsNotRead).arg(QString::fromLocal8Bit(e.what())));
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmSpider);
  }
  return false;
}

// ---- The main window ------------------------------------------------------------------------

void TdmSpider::AttachToMainWindow() {
  // LoadResultTabs calls this on each load; a second pass would insert the edit buttons again.
  // Without a main window the flag stays false, so a later call can still attach.
  if (attached_ || !frmMain) return;
  attached_ = true;
  // The small buttons beside the panel's lists run the edit commands: their
  // picture, with the command's name as their hint, leaves the list its width.
  auto button = [](QWidget* beside, QAction* action) {
    if (!beside || !beside->parentWidget()) return;
    auto* row = qobject_cast<QBoxLayout*>(beside->parentWidget()->layout());
    if (!row) return;
    auto* b = new QToolButton(beside->parentWidget());
    action->setIcon(velm::CommandPictures().ilNavigate16.Icon(velm::ActionImageIndex(action)));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    // Places the button directly after its widget: position 2 gives 3. If the widget is not itself
    // an item of that layout, indexOf gives -1 and the button goes to the front.
    row->insertWidget(row->indexOf(beside) + 1, b);
  };
  button(frmMain->chbEmailsTarget, aEmailTargets);
  button(frmMain->cbSpiderBoolean, aEditBoolean);
  button(frmMain->cbSpiderKeensight, aEditKeensight);
  // Choosing criteria is the main window's (cbSpiderKeensightChange).
  // pcSpiderChange: the total follows the active tab.
  if (TqenPageControl* tabs = SpiderTabs()) {
    // The tab control keeps this handler and may outlive the module; the guarded pointer turns
    // null when the module is destroyed, and the handler then does nothing.
    QPointer<TdmSpider> self(this);
    tabs->OnChange = [self](QObject*) {
      if (self) self->UpdateResultTotal();
    };
  }
  // The drop-down buttons of the spider bars.
  for (QToolBar* bar : frmMain->findChildren<QToolBar*>())
    for (QAction* a : {aRun, aRunCurrent, aPopupMemoAll})
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setPopupMode(QToolButton::MenuButtonPopup);
  aEmailExclusions->setChecked(true);  // the exclusions panel shows until hidden
}
