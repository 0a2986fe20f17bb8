// The side panel: showing and hiding it, its pages and their tab nodes, its
// title bar and context menu, the PhoneDisc buttons and the spider page's
// criteria and result lists.
#include "shell/Mainfrm.h"

#include "components/DBLookupComboBox.h"
#include "platform/ads/AdsTable.h"
#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "components/TabtreeNode.h"
#include "shell/ShellPorts.h"
#include "shell/Tabu.h"
#include "platform/ads/AdsTable.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The tab nodes in their order: key, caption, icon, page index of the sheet.
struct PanelNode {
  const char* key;
  const char* caption;
  int icon;
  // Page index in pcPanels. The tab order differs from the page order: the spider node is third in
  // the strip but opens page 4.
  int sheet;
};
constexpr PanelNode kPanelNodes[] = {
    {"favorites", "Favorites", 6, 0}, {"pages", "Pages", 8, 2}, {"spider", "Spider", 12, 4},
    {"keensight", "Keensight", 110, 3}, {"phonedisc", "", 24, 1},
};
// Hints (= titles) of the sheets, by page index.
const char* const kSheetHints[] = {"Favorites", "Custom Apps", "Page manager", "Keensight", "Spider"};
// The reverse of kPanelNodes: for each of its rows, kSheetKeys[row.sheet] must equal row.key, as
// with "spider" and page 4. If the two tables disagree, choosing a tab and changing the page would
// select different nodes.
const char* const kSheetKeys[] = {"favorites", "phonedisc", "pages", "keensight", "spider"};

// Result rows' columns: value, page, and the hidden address.
constexpr int kUrlColumn = 2;

// Passes key presses in one result list on to the main window. It is a child of the list it
// watches, so it dies with that list and needs no other owner.
class ResultKeys : public QObject {
 public:
  ResultKeys(TfrmMain* window, QTreeWidget* list) : QObject(list), window_(window), list_(list) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The filter returns false in every case, so the list still gets the key and its own
    // navigation keeps working.
    if (e->type() == QEvent::KeyPress) window_->treeSpiderKeyDown(list_, static_cast<QKeyEvent*>(e)->key());
    return false;
  }

 private:
  TfrmMain* window_;
  QTreeWidget* list_;
};

}  // namespace

// Needs pPanelsTop, pcPanels and the sheets to exist, and tshSpider to have a QVBoxLayout already.
// It is meant to run once: it gives pPanelsTop and tshPhoneDisc their layouts, and a widget can
// hold only one.
void TfrmMain::BuildPanelFrame() {
  // Title bar: the page's title and the close cross.
  auto* top = new QHBoxLayout(pPanelsTop);
  top->setContentsMargins(4, 0, 0, 0);
  pPanelsTop->setFixedHeight(18);
  pPanelsTop->setAutoFillBackground(true);
  pPanelsTop->setBackgroundRole(QPalette::Button);
  lPanelsLabel = new QLabel(pPanelsTop);
  QFont bold = lPanelsLabel->font();
  bold.setBold(true);
  lPanelsLabel->setFont(bold);
  SpeedButton4 = new QToolButton(pPanelsTop);
  SpeedButton4->setText(QStringLiteral("\u2715"));
  SpeedButton4->setAutoRaise(true);
  SpeedButton4->setToolTip(QStringLiteral("Hide"));
  top->addWidget(lPanelsLabel, 1);
  top->addWidget(SpeedButton4);
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { Guard(__LINE__, [this] { ShowAdvancedPanel(false); }); });

  // Context menu: the other tab place and "Hide".
  pmAdvPanels = new QMenu(this);
  QMenu* place = pmAdvPanels->addMenu(QStringLiteral("Tabs location"));
  miAdvTabPos0 = place->addAction(QStringLiteral("Top"));
  miAdvTabPos1 = place->addAction(QStringLiteral("Bottom"));
  Hide1 = pmAdvPanels->addAction(QStringLiteral("Hide"));
  // Worked out at each opening, so the menu offers just the place not in use: with adv_tab_pos 1
  // only "Top" shows beside "Hide". Without a data module the tabs count as being at the top.
  connect(pmAdvPanels, &QMenu::aboutToShow, this, [this] {
    const bool bottom = dmKestrova && dmKestrova->adv_tab_pos == 1;
    miAdvTabPos0->setVisible(bottom);
    miAdvTabPos1->setVisible(!bottom);
  });
  connect(miAdvTabPos0, &QAction::triggered, this, [] {
    if (dmKestrova) dmKestrova->SetAdvTabPos(0);
  });
  connect(miAdvTabPos1, &QAction::triggered, this, [] {
    if (dmKestrova) dmKestrova->SetAdvTabPos(1);
  });
  connect(Hide1, &QAction::triggered, this, [this] { Guard(__LINE__, [this] { ShowAdvancedPanel(false); }); });
  pcPanels->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point in the control's own coordinates, while popup() wants screen
  // coordinates.
  connect(pcPanels, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmAdvPanels->popup(pcPanels->mapToGlobal(p)); });
  pcPanels->OnChange = [this](QObject*) { pcPanelsChange(); };
  // kSheetHints has five entries, so the page control must not hold more than five pages here.
  for (int i = 0; i < pcPanels->PageCount(); ++i) pcPanels->Pages(i)->setToolTip(QLatin1String(kSheetHints[i]));

  // PhoneDisc: the data module's look-ups, found by name (disabled until they come).
  {
    auto* column = new QVBoxLayout(tshPhoneDisc);
    auto* title = new QLabel(QStringLiteral("PhoneDisc"), tshPhoneDisc);
    title->setFont(bold);
    column->addWidget(title);
    const std::pair<const char*, const char*> buttons[] = {
        {"aPhoneDiscRun", "Run PhoneDisc"},           {"aPhoneDiscLookupCompany", "Lookup company name"},
        {"aPhoneDiscLookupZip", "Lookup ZIP code"},   {"aPhoneDiscClose", "Close PhoneDisc"},
        {"aPhoneDiscLookupPhone", "Lookup phone number"}, {"aPhoneDiscLookupArea", "Lookup Area code"}};
    for (const auto& [name, caption] : buttons) {
      auto* button = new QToolButton(tshPhoneDisc);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // The look-up happens once, while the frame is built. A found action brings its own text;
      // the caption in the table serves only for the placeholder made below.
      QAction* a = FindAction(QLatin1String(name), velm::ActionOwner::Kestrova);
      if (!a) {
        a = new QAction(QLatin1String(caption), button);
        a->setEnabled(false);
        a->setToolTip(QStringLiteral("The PhoneDisc look-ups come with a later version."));
      }
      // The default action gives the button its text, tool tip and enabled state, so a disabled
      // placeholder also greys the button.
      button->setDefaultAction(a);
      column->addWidget(button);
    }
    column->addStretch(1);
  }

  // Spider page: what to search, e-mail target, criteria, the total and the result tabs.
  auto* spider = static_cast<QVBoxLayout*>(tshSpider->layout());
  // Layout position for the next row. Starting at 0 puts the criteria above whatever the sheet's
  // layout already holds.
  int at = 0;
  // A caption over its controls, so neither is cut at the panel's width, or
  // beside a list, whose edit command is a small button; a list takes the
  // width the row has. The results below get the height left.
  bool beside = false;
  // Captures by reference, so the values of "beside" and "at" at the moment of each call decide
  // the row's form and place. Null widgets are skipped.
  auto row = [&](const QString& caption, QWidget* w1, QWidget* w2 = nullptr, QWidget* w3 = nullptr) {
    auto* line = new QWidget(tshSpider);
    QBoxLayout* column = beside ? static_cast<QBoxLayout*>(new QHBoxLayout(line)) : new QVBoxLayout(line);
    column->setContentsMargins(4, 1, 4, 1);
    column->setSpacing(beside ? 4 : 0);
    if (!caption.isEmpty()) column->addWidget(new QLabel(caption, line));
    auto* controls = new QWidget(line);
    auto* h = new QHBoxLayout(controls);
    h->setContentsMargins(0, 0, 0, 0);
    bool list = false;
    for (QWidget* w : {w1, w2, w3})
      if (w) {
        // The criteria widgets are created without a parent; this gives them their owner.
        w->setParent(controls);
        const bool isList = qobject_cast<QComboBox*>(w) != nullptr;
        list = list || isList;
        h->addWidget(w, isList ? 1 : 0);
      }
    // Without a list nothing in the row would stretch, so the spare width goes to the end and the
    // controls stay together at the left.
    if (!list) h->addStretch(1);
    column->addWidget(controls, 1);
    spider->insertWidget(at++, line);
  };
  chbSpiderEmails = new QCheckBox(QStringLiteral("Emails"));
  chbSpiderPhones = new QCheckBox(QStringLiteral("Phones"));
  chbSpiderUrls = new QCheckBox(QStringLiteral("URLs"));
  row(QStringLiteral("What to search:"), chbSpiderEmails, chbSpiderPhones, chbSpiderUrls);
  // The user's e-mail targets: the list follows the table through log-ins
  // and the targets editor; the value is the chosen DBID (0: none).
  auto* targets = new velm::TDBLookupComboBox;
  targets->setObjectName(QStringLiteral("chbEmailsTarget"));
  if (dmKestrova && dmKestrova->tblEmailsTarget)
    targets->SetListSource(dmKestrova->tblEmailsTarget, QStringLiteral("DBID"), QStringLiteral("LABEL"));
  chbEmailsTarget = targets;
  beside = true;
  row(QStringLiteral("Email target:"), chbEmailsTarget);
  cbSpiderBoolean = new QComboBox;
  cbSpiderBoolean->setEditable(false);
  cbSpiderBoolean->addItem(QStringLiteral("- disabled -"));
  row(QStringLiteral("Criterias:  Boolean"), cbSpiderBoolean);
  cbSpiderKeensight = new QComboBox;
  cbSpiderKeensight->setEditable(false);
  // Connected while the box is still empty, so filling it later can already raise this signal. The
  // handler ignores a value that is already the chosen criteria.
  connect(cbSpiderKeensight, &QComboBox::currentIndexChanged, this, [this] { cbSpiderKeensightChange(); });
  row(QStringLiteral("Keensight"), cbSpiderKeensight);
  beside = false;
  // Moves the insertion point to just below dockSpiderTabs. If that widget was the layout's first
  // item, the four rows above have pushed it to index 4, and the next row goes in at 5.
  at = spider->indexOf(dockSpiderTabs) + 1;
  pSearchTotal = new QLabel(QStringLiteral("Total: 0"));
  pSearchTotal->setObjectName(QStringLiteral("pSearchTotal"));
  lSpiderUrls = new QLabel(QStringLiteral("0"));
  lSpiderUrls->setObjectName(QStringLiteral("lSpiderUrls"));
  row(QString(), pSearchTotal);
  row(QString(), new QLabel(QStringLiteral("URL's processed/queued:")), lSpiderUrls);
  // Takes out whatever item is last, so it must come before pcSpider is added; afterwards the last
  // item would be the results themselves.
  spider->removeItem(spider->itemAt(spider->count() - 1));  // the results take the rest
  pcSpider = new TqenPageControl(tshSpider);
  pcSpider->setObjectName(QStringLiteral("pcSpider"));
  auto* first = new TqenTabSheet(pcSpider);
  first->SetCaption(QStringLiteral("1"));
  first->SetPageControl(pcSpider);
  auto* firstLayout = new QVBoxLayout(first);
  firstLayout->setContentsMargins(0, 0, 0, 0);
  // treeSpider refers to the list of this first tab.
  treeSpider = MakeSpiderResultList(first);
  firstLayout->addWidget(treeSpider);
  // The designed tab is the active one: the spider and the capture write
  // into the active tab's list from the start.
  pcSpider->SetActivePage(first);
  spider->addWidget(pcSpider, 1);
}

// Builds one result list, owned by its parent. The handlers receive the list itself, so with
// several lists each acts on its own rows and not on treeSpider.
QTreeWidget* TfrmMain::MakeSpiderResultList(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QStringLiteral("treeSpider"));
  list->setHeaderLabels({QStringLiteral("Value"), QStringLiteral("Page"), QStringLiteral("URL")});
  // Hidden from the user but still filled: a double click reads the address to open from this
  // column.
  list->setColumnHidden(kUrlColumn, true);
  list->setRootIsDecorated(false);
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] { treeSpiderDblClick(list); });
  list->installEventFilter(new ResultKeys(this, list));
  return list;
}

// ---- Showing ----------------------------------------------------------------------------------

bool TfrmMain::AdvancedPanelShown() const { return advancedPanelShown_; }

// Shows or hides the whole panel and brings the favorites and spider states into line. It and the
// two Show...Panel methods call each other; the early returns on an unchanged state end the
// recursion.
void TfrmMain::ShowAdvancedPanel(bool show) {
  Guard(__LINE__, [&] {
    if (advancedPanelShown_ == show) return;
    // Must be set before the calls below. ShowSpiderPanel(true) calls back into this method, and
    // only the new value makes that inner call return at once.
    advancedPanelShown_ = show;
    pPanels->setVisible(show);
    if (!show) {
      // With false these two calls only clear the state and uncheck the action; they change
      // neither the page nor the panel.
      ShowFavoritesPanel(false);
      ShowSpiderPanel(false);
    } else if (pcPanels->ActivePage() == tshSpider) {
      // The spider sheet stayed the active page while the panel was hidden, so its state, cleared
      // on hiding, is set again.
      ShowSpiderPanel(true);
    }
    if (QAction* a = FindAction(QStringLiteral("aViewOutlook"))) {
      const QString hint = show ? QStringLiteral("Displaying Advanced Panel") : QStringLiteral("Advanced Panel Hidden");
      a->setToolTip(hint);
      a->setStatusTip(hint);
      // Qt ignores setChecked on an action that is not checkable, hence this order.
      a->setCheckable(true);
      a->setChecked(show);
      velm::SetActionImageIndex(a, show ? 46 : 99);
    }
  });
}

// Brings page, tab node and title to the same sheet. An index outside the pages is ignored. Before
// ApplyFeatureVisibility has made the nodes, FindChild may find none, and then only the page and
// title change.
void TfrmMain::ShowPanelSheet(int index) {
  if (index < 0 || index >= pcPanels->PageCount()) return;
  pcPanels->SetActivePage(pcPanels->Pages(index));
  if (TCustomTabTreeNode* node = TabControlPanels->Tree()->FindChild(QLatin1String(kSheetKeys[index])))
    if (TabControlPanels->ActiveNode() != node) TabControlPanels->SetActiveNode(node);
  lPanelsLabel->setText(QLatin1String(kSheetHints[index]));
}

// Switching on opens the panel at page 0 and ends the spider state. Switching off leaves the panel
// and its page as they are and only clears the state and the action's check mark.
void TfrmMain::ShowFavoritesPanel(bool show) {
  Guard(__LINE__, [&] {
    if (FavoritesShown == show) return;
    if (show) {
      ShowAdvancedPanel(true);
      ShowPanelSheet(0);
      // Has to follow ShowAdvancedPanel(true): if the panel was hidden on the spider sheet, that
      // call has just set SpiderPanelShown again, and this clears it.
      ShowSpiderPanel(false);
    }
    FavoritesShown = show;
    if (QAction* a = FindAction(QStringLiteral("aKestrovaFavorites"))) a->setChecked(show);
  });
}

// The counterpart of ShowFavoritesPanel for page 4. When the hidden panel reopens on the spider
// sheet, ShowAdvancedPanel calls this method a second time; the inner call completes the switch
// and the outer one repeats it with the same result.
void TfrmMain::ShowSpiderPanel(bool show) {
  Guard(__LINE__, [&] {
    if (SpiderPanelShown == show) return;
    if (show) {
      ShowAdvancedPanel(true);
      ShowPanelSheet(4);
      ShowFavoritesPanel(false);
    }
    SpiderPanelShown = show;
    if (QAction* a = FindAction(QStringLiteral("aKestrovaSearchPanel"))) {
      a->setCheckable(true);
      a->setChecked(show);
    }
  });
}

// Keeps no shown state of its own, so each call brings page 1 forward, even when the panel is
// already open.
void TfrmMain::ShowPhoneDiscPanel() {
  Guard(__LINE__, [&] {
    ShowAdvancedPanel(true);
    ShowPanelSheet(1);
  });
}

// Can be run again: nodes are looked up by key and created only when absent, so no tab appears
// twice. Each run returns the panel to the favorites page.
void TfrmMain::ApplyFeatureVisibility() {
  Guard(__LINE__, [&] {
    for (const char* name : {"aKestrovaPhoneDisc", "aKestrovaKeensight", "aKestrovaSpiderScan", "aKestrovaSpiderRun",
                             "aKestrovaSearchPanel", "aKestrovaSpider"})
      if (QAction* a = FindAction(QLatin1String(name))) a->setVisible(true);
    for (const char* name : {"aLoginInfoVCL", "aSchedule", "aSettingsImagesSearch"})
      if (QAction* a = FindAction(QLatin1String(name), velm::ActionOwner::Kestrova)) a->setVisible(true);
    pcPanels->SetActivePage(tshFavorites);
    TTabTree* tree = TabControlPanels->Tree();
    for (const PanelNode& row : kPanelNodes) {
      TCustomTabTreeNode* node = tree->FindChild(QLatin1String(row.key));
      if (!node) {
        node = new TCustomTabTreeNode(TabControlPanels, QLatin1String(row.key), QLatin1String(row.caption));
        tree->AddChild(node);
        node->FrontIcons()->Clear();
        node->FrontIcons()->Add(row.icon);
        const QString hint = QLatin1String(kSheetHints[row.sheet]);
        // Both halves of the hint are the same text, for example "Spider|Spider".
        node->Hint = hint + u'|' + hint;
      }
      if (qstrcmp(row.key, "favorites") == 0) TabControlPanels->SetActiveNode(node);
    }
    ShowPanelPictures();
    TabControlPanels->update();
  });
}

// Follows a page change made in pcPanels and carries it to the title and the tab strip;
// TabControlPanelsNodeActivate works in the other direction.
void TfrmMain::pcPanelsChange() {
  Guard(__LINE__, [&] {
    const int index = pcPanels->ActivePage() ? pcPanels->ActivePage()->PageIndex() : 0;
    // No active page counts as page 0, and an index of -1 is also raised to 0, so the title falls
    // back to "Favorites", as does the key below.
    lPanelsLabel->setText(QLatin1String(kSheetHints[qBound(0, index, 4)]));
    const QString key = QLatin1String(index >= 0 && index < 5 ? kSheetKeys[index] : "favorites");
    TCustomTabTreeNode* node = TabControlPanels->Tree()->FindChild(key);
    // Selecting only a different node keeps page and node changes from setting each other off
    // endlessly.
    if (node && TabControlPanels->ActiveNode() != node) TabControlPanels->SetActiveNode(node);
  });
}

// Opens the sheet that belongs to the node's key; an unknown key leaves the page alone. When the
// Keensight sheet is then active, it also makes sure a keyword tree is chosen.
void TfrmMain::TabControlPanelsNodeActivate(TCustomTabTreeNode* node) {
  Guard(__LINE__, [&] {
    if (!node) return;
    for (const PanelNode& row : kPanelNodes)
      if (node->Key() == QLatin1String(row.key)) {
        pcPanels->SetActivePage(pcPanels->Pages(row.sheet));
        lPanelsLabel->setText(QLatin1String(kSheetHints[row.sheet]));
      }
    if (pcPanels->ActivePage() != tshKeensight) return;
    // The first showing of the Keensight sheet chooses the stored keyword tree.
    velm::KeensightPort* keensight = velm::keensightPort.Get();
    // An id of 1 or more means a tree is already chosen, and later visits to the sheet must not
    // replace it.
    if (!keensight || keensight->KeensightTreeId() >= 1 || !dmKestrova || !dmKestrova->tblKSTreeKeywords) return;
    TAdsTable* trees = dmKestrova->tblKSTreeKeywords;
    if (!trees->Active()) return;
    const int stored = dmKestrova->keensight_tree;
    // Leaves the table's cursor on the stored tree or else on the first row. With 7 stored, row 7
    // is used if it exists; with 0 stored, no search is made and the first row is taken.
    if (stored <= 0 || !trees->Locate(QStringLiteral("DBID"), stored)) trees->First();
    // An empty table has no row to read a DBID from, so this check comes before the field is read.
    if (trees->IsEmpty()) return;
    const int tree = trees->FieldByName(QStringLiteral("DBID"))->AsInteger();
    if (tree >= 1) keensight->SelectKeensightTree(tree);
  });
}

void TfrmMain::cbSpiderKeensightChange() {
  Guard(__LINE__, [&] {
    // The index is -1 when the box has been emptied or nothing is selected.
    if (cbSpiderKeensight->currentIndex() < 0) return;
    // Entries carry the criteria's DBID as their value, or after a tab in their text.
    QString value = cbSpiderKeensight->currentData().toString();
    // For an entry without data, everything after the first tab counts: the text "Name", a tab and
    // "12" gives "12".
    if (value.isEmpty() && cbSpiderKeensight->currentText().contains(u'\t'))
      value = cbSpiderKeensight->currentText().section(u'\t', 1);
    velm::KeensightPort* keensight = velm::keensightPort.Get();
    // Skips the criteria already in force, so setting the box to match the port does not choose it
    // a second time.
    if (!keensight || value == QString::number(keensight->KeensightCriteriaId())) return;
    bool ok = false;
    const int id = value.toInt(&ok);
    // A value that is not a number, including an empty one, is passed on as 0.
    keensight->ChooseKeensightCriteria(ok ? id : 0);
  });
}

// ---- Spider results ------------------------------------------------------------------------------

void TfrmMain::treeSpiderDblClick(QTreeWidget* list) {
  Guard(__LINE__, [&] {
    QTreeWidgetItem* row = list->currentItem();
    if (!row) return;
    const QString url = row->text(kUrlColumn);
    if (url.isEmpty()) return;
    // The id tells which page the mark below belongs to; 0 means there is no page to mark.
    const int id = NavigatePage(url, -1, 0, velm::kPageOrdinary, -1, true, 0);
    if (!id) return;
    // The row's picture: 0 address, 1 e-mail, 2 telephone.
    switch (row->data(0, Qt::UserRole).toInt()) {
      // A row with no stored kind also reads as 0 and is treated as an address.
      case 0: list_->SetSpiderUrlMark(id, true); break;
      case 1: list_->SetSpiderEmailMark(id, true); break;
      case 2: list_->SetSpiderPhoneMark(id, true); break;
      default: break;
    }
  });
}

void TfrmMain::treeSpiderKeyDown(QTreeWidget* list, int key) {
  // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is needed.
  // Only the current row goes, and without one the key does nothing here.
  Guard(__LINE__, [&] {
    // The total is brought up to date by the next change of tab or harvest.
    if (key == Qt::Key_Delete)
      if (QTreeWidgetItem* row = list->currentItem()) delete row;
  });
}
