/*
 * Shows a user's browsing events as a tree that can be edited in place, with a detail panel for
 * the current event and a read-only list of pending ones. The tree, the panel and the commands
 * work on one table and its single cursor. Choosing a tree row moves that cursor and fills the
 * panel; a change in the panel goes back through EditCurrent, which finds the row again by its
 * DBID. A changed table resets the tree model, and RestoreFocus then brings back the row
 * remembered in focused_. While restoring_ or showing_ is set, signals raised by these refills
 * neither move the cursor nor store anything.
 */
#include "prefs/Schedulefrm.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetModel.h"
#include "platform/ads/DayNumber.h"
#include "prefs/ScheduleTimer.h"
#include "shell/Mainfrm.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velm {

// The order of the tests is the priority of the states. A run-once event the tick finds too late
// gets missed=true and enabled=false and shows as missed, not disabled; a repeating event that was
// opened stays enabled but shows as visited.
ScheduleImage ScheduleImageOf(bool isGroup, bool expanded, bool missed, bool visited, bool enabled) {
  if (isGroup) return expanded ? siFolderOpen : siFolderClosed;
  if (missed) return siEventMissed;
  if (visited) return siEventVisited;
  return enabled ? siEventEnabled : siEventDisabled;
}

// Bit d stands for weekday d, Sunday being 0: Monday and Wednesday pressed give 2 + 8 = 10. No
// button pressed gives 0, which WeekdayAllowed takes as every day, not as none.
int DayMaskOf(const std::array<bool, 7>& pressed) {
  int mask = 0;
  for (int d = 0; d < 7; ++d)
    if (pressed[d]) mask |= 1 << d;
  return mask;
}

// Not an exact inverse of DayMaskOf: it asks WeekdayAllowed, so a stored 0 comes back as all seven
// days pressed, which is how the tick treats it.
std::array<bool, 7> DaysOfMask(int repeatOn) {
  std::array<bool, 7> days{};
  for (int d = 0; d < 7; ++d) days[d] = WeekdayAllowed(repeatOn, d);
  return days;
}

}  // namespace velm

namespace velm::prefs {

namespace {

// The drag payload under this type is a record number in decimal text, written by mimeData and
// read back by DraggedNode.
constexpr const char* kRowMime = "application/x-velmorant-schedule-row";
// Columns of the tree; the check columns follow the label and the start time.
const QStringList kTreeFields = {QStringLiteral("DESCRIPTION"), QStringLiteral("DATETIME_NEXT"),
                                 QStringLiteral("ENABLED"), QStringLiteral("VISITED"), QStringLiteral("MISSED")};
// Matched to kTreeFields by position. A column added to one must be added to the other, and the
// limit of 5 in headerData and in the column widths must follow.
const char* const kTreeCaptions[] = {"Label", "Start time", "Enab.", "Visited", "Missed"};
// The unit list's order and the INTERVAL_UNIT each entry stands for.
const char* const kUnitCaptions[] = {"hour(s)", "day(s)", "week(s)", "month(es)", "quarter(s)"};
// The codes are those IntervalUnitDays reads: entry 0, hour(s), is stored as 1, and entry 1,
// day(s), as 0. Loading and storing both go through this array, so reordering the captions without
// it would change the meaning of what the user picks.
constexpr int kUnitOfEntry[] = {1, 0, 2, 3, 4};

// Searches the array backwards from code to entry: unit 1 gives entry 0, unit 0 gives entry 1. The
// fallback agrees with IntervalUnitDays, which also counts an unknown unit as a day.
int EntryOfUnit(int unit) {
  for (int i = 0; i < 5; ++i)
    if (kUnitOfEntry[i] == unit) return i;
  return 1;  // empty or unknown: day
}

}  // namespace

ScheduleTreeModel::ScheduleTreeModel(TDataSource* source, QObject* parent)
    : DataSetTreeModel(source, QStringLiteral("DBID"), QStringLiteral("PARENT_ID"), kTreeFields, parent), src_(source) {}

QVariant ScheduleTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
    return QString::fromLatin1(kTreeCaptions[section]);
  return DataSetTreeModel::headerData(section, orientation, role);
}

// Looks the value up by record number and does not set the table's cursor here, since painting
// asks for flags of many rows while the cursor belongs to the current one. An index without a
// record, a source without a data set and an absent field all read as false.
bool ScheduleTreeModel::Flag(const QModelIndex& index, const char* field) const {
  const int rec = RecordOf(index);
  if (rec < 0) return false;
  TDataSet* ds = src_->DataSet();
  TField* f = ds ? ds->FindField(QLatin1String(field)) : nullptr;
  return f && ds->RowValue(rec, f->Index()).toBool();
}

bool ScheduleTreeModel::IsGroup(const QModelIndex& index) const { return Flag(index, "IS_GROUP"); }

QVariant ScheduleTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const bool group = IsGroup(index);
  const int column = index.column();
  if (role == Qt::DecorationRole && column == 0) {
    // Indexed directly with the ScheduleImage value, so the order here must stay that of the enum.
    static const QStyle::StandardPixmap pictures[] = {QStyle::SP_DirClosedIcon,    QStyle::SP_DirOpenIcon,
                                                      QStyle::SP_FileIcon,         QStyle::SP_BrowserStop,
                                                      QStyle::SP_MessageBoxWarning, QStyle::SP_DialogApplyButton};
    // Expanded holds DBIDs, which the form adds and removes as the view reports folders opened and
    // closed.
    const ScheduleImage image = ScheduleImageOf(group, Expanded.contains(KeyOf(index).toInt()), Flag(index, "MISSED"),
                                                Flag(index, "VISITED"), Flag(index, "ENABLED"));
    return QApplication::style()->standardIcon(pictures[image]);
  }
  if (role == Qt::ForegroundRole && !group && !Flag(index, "ENABLED")) return QColor(Qt::gray);
  if (column == 1 && role == Qt::EditRole && !group) {
    // The editor works on a date and time, whatever the row stores.
    const QVariant v = DataSetTreeModel::data(index, role);
    // A stored value that is not yet a date and time is a day number and is converted; an empty
    // one starts the editor at the present moment.
    if (v.typeId() == QMetaType::QDateTime) return v;
    return v.isNull() || !v.isValid() ? QDateTime::currentDateTime() : velm::FromDayNumber(v.toDouble());
  }
  if (column >= 2) {
    // A folder shows no check boxes; an event shows its three flags as checks.
    if (role == Qt::CheckStateRole && !group)
      return Flag(index, kTreeFields[column].toLatin1().constData()) ? Qt::Checked : Qt::Unchecked;
    // Without this the flag's value would also be drawn as text in the column, beside the check
    // box or in a folder's row.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return {};
  }
  return DataSetTreeModel::data(index, role);
}

Qt::ItemFlags ScheduleTreeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = DataSetTreeModel::flags(index);
  // The invalid index stands for the empty space of the view. Allowing drops there is what lets a
  // row be dragged out of its folder to the top level.
  if (!index.isValid()) return f | Qt::ItemIsDropEnabled;
  const bool group = IsGroup(index);
  f |= Qt::ItemIsDragEnabled;
  if (group) f |= Qt::ItemIsDropEnabled;
  // A folder's label only; an event's label, start time and flags.
  if (index.column() == 0 || (index.column() == 1 && !group)) f |= Qt::ItemIsEditable;
  if (index.column() >= 2 && !group) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Accepts three kinds of edit: a label, a valid start time of an event, and a check of an event.
// Anything else is refused before the table is touched, so a rejected value leaves no edit open.
bool ScheduleTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  const bool label = index.column() == 0 && role == Qt::EditRole;
  const bool start = index.column() == 1 && role == Qt::EditRole && !IsGroup(index) && value.toDateTime().isValid();
  const bool check = index.column() >= 2 && role == Qt::CheckStateRole && !IsGroup(index);
  if (!label && !start && !check) return false;
  TDataSet* ds = src_->DataSet();
  // Record numbers in the model count from 0 and RecNo counts from 1, so record 0 is RecNo 1.
  ds->SetRecNo(RecordOf(index) + 1);
  ds->Edit();
  try {
    TField* f = ds->FieldByName(kTreeFields[index.column()]);
    // The same limit of 100 characters that eEvent sets for the label in the detail panel.
    if (label) f->SetAsString(value.toString().left(100));
    else if (start) {
      QDateTime at = value.toDateTime();
      at.setTime(QTime(at.time().hour(), at.time().minute()));  // whole minutes, as the detail picker
      f->SetAsDateTime(at);
    }
    else f->SetAsBoolean(value.toInt() == Qt::Checked);
    ds->Post();
  } catch (...) {
    // Takes the table out of its edit state before the error goes on. TreeCurrentChanged moves the
    // cursor only in dsBrowse, so an edit left open would stop the details from following the
    // tree.
    ds->Cancel();
    throw;
  }
  return true;
}

QStringList ScheduleTreeModel::mimeTypes() const { return {QString::fromLatin1(kRowMime)}; }

QMimeData* ScheduleTreeModel::mimeData(const QModelIndexList& indexes) const {
  if (indexes.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  // A dragged row supplies an index for each of its columns, all of one record, so the first is
  // enough.
  data->setData(QString::fromLatin1(kRowMime), QByteArray::number(RecordOf(indexes.first())));
  return data;
}

QModelIndex ScheduleTreeModel::DraggedNode(const QMimeData* data) const {
  if (!data || !data->hasFormat(QString::fromLatin1(kRowMime))) return {};
  return IndexOfRecord(data->data(QString::fromLatin1(kRowMime)).toInt());
}

bool ScheduleTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                        const QModelIndex& parent) const {
  // From the tree itself, onto a folder or onto empty space.
  return DraggedNode(data).isValid() && (!parent.isValid() || IsGroup(parent));
}

bool ScheduleTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // A drop may land on any column of a folder, while children hang from column 0, so the target is
  // moved to column 0 of the same row. An invalid target means the top level.
  Reparent(DraggedNode(data), parent.isValid() ? index(parent.row(), 0, parent.parent()) : QModelIndex());
  return false;  // the table moved the row; the view removes nothing
}

// ---- The form ----------------------------------------------------------------------------------

TfrmSchedule::TfrmSchedule(TdmKestrova& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
  setObjectName(QStringLiteral("frmSchedule"));
  setWindowTitle(QStringLiteral("Browsing Event Manager"));
  UserId = dm.UserId;  // FormCreate
  Confirm = [this](const QString& text) {
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  ActiveUrl = [] {
    // The port may hold no window; a new event then starts with an empty URL.
    velm::MainWindowPort* window = velm::mainWindowPort.Get();
    return window ? window->ActiveURL() : QString();
  };
  source_ = new TDataSource(dm.tblSchedule, this);
  pendingSource_ = new TDataSource(dm.tblScheduleRecent, this);
  // Needs both sources in place, because the tree and the pending grid build their models on them.
  // The call after it fills the panel for the first time.
  BuildLayout();
  tblScheduleAfterScroll();
}

// Setting the interval of a running QTimer starts its count again; a stopped one stays stopped.
TfrmSchedule::~TfrmSchedule() {
  // The first tick after the form closes comes within ten seconds.
  if (dm_.timerSchedule) dm_.timerSchedule->setInterval(kScheduleFormOpenMs);
}

void TfrmSchedule::BuildLayout() {
  resize(940, 560);
  auto* layout = new QVBoxLayout(this);
  auto* split = new QSplitter(this);
  layout->addWidget(split, 1);

  // Left: the tool bar and the tree.
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(left);
  // Makes one tool bar action, stores it in the given member and connects it to a method of the
  // form. The handler is captured by value, because the connection outlives this helper.
  const auto action = [&](QAction*& field, const char* name, const QString& caption, const QString& hint,
                          QStyle::StandardPixmap picture, void (TfrmSchedule::*handler)()) {
    field = bar->addAction(style()->standardIcon(picture), caption);
    field->setObjectName(QString::fromLatin1(name));
    field->setToolTip(hint);
    connect(field, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  action(aEventsTreeFolderNew, "aEventsTreeFolderNew", QStringLiteral("New folder"), QStringLiteral("Add new folder"),
         QStyle::SP_FileDialogNewFolder, &TfrmSchedule::aEventsTreeFolderNewExecute);
  action(aEventsTreeItemNew, "aEventsTreeItemNew", QStringLiteral("New event"), QStringLiteral("Add new event"),
         QStyle::SP_FileIcon, &TfrmSchedule::aEventsTreeItemNewExecute);
  action(aEventsTreeDelete, "aEventsTreeDelete", QStringLiteral("Delete"), QStringLiteral("Delete item"),
         QStyle::SP_TrashIcon, &TfrmSchedule::aEventsTreeDeleteExecute);
  action(aEventsTreeRefresh, "aEventsTreeRefresh", QStringLiteral("Refresh"), QStringLiteral("Refresh tree"),
         QStyle::SP_BrowserReload, &TfrmSchedule::aEventsTreeRefreshExecute);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  leftLayout->addWidget(bar);
  tree_ = new ScheduleTreeModel(source_, this);
  treeEvents = new QTreeView(left);
  treeEvents->setObjectName(QStringLiteral("treeEvents"));
  // Must come before selectionModel() is used below: setModel gives the view a new selection
  // model, and a connection made to an earlier one would hear nothing.
  treeEvents->setModel(tree_);
  treeEvents->setDragDropMode(QAbstractItemView::DragDrop);
  treeEvents->setDefaultDropAction(Qt::MoveAction);
  treeEvents->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  treeEvents->header()->resizeSection(0, 200);
  treeEvents->header()->resizeSection(1, 130);
  for (int c = 2; c < 5; ++c) treeEvents->header()->resizeSection(c, 55);
  leftLayout->addWidget(treeEvents, 1);
  connect(treeEvents, &QTreeView::expanded, this, [this](const QModelIndex& i) { tree_->Expanded << tree_->KeyOf(i).toInt(); });
  connect(treeEvents, &QTreeView::collapsed, this, [this](const QModelIndex& i) { tree_->Expanded.remove(tree_->KeyOf(i).toInt()); });
  connect(treeEvents->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeCurrentChanged(); });
  // The view loses its current row during a reset. With restoring_ set, TreeCurrentChanged ignores
  // that, and focused_ keeps the DBID that RestoreFocus needs.
  connect(tree_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { restoring_ = true; });
  connect(tree_, &QAbstractItemModel::modelReset, this, [this] { RestoreFocus(); });

  // Right: the details and the pending events.
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  pDetails = new QWidget(right);
  pDetails->setObjectName(QStringLiteral("pDetails"));
  auto* form = new QFormLayout(pDetails);
  auto* flags = new QHBoxLayout;
  cbEnabled = new QCheckBox(QStringLiteral("Enabled"), pDetails);
  cbVisited = new QCheckBox(QStringLiteral("Visited"), pDetails);
  cbMissed = new QCheckBox(QStringLiteral("Missed"), pDetails);
  for (QCheckBox* box : {cbEnabled, cbVisited, cbMissed}) flags->addWidget(box);
  flags->addStretch();
  form->addRow(flags);
  eEvent = new QLineEdit(pDetails);
  eEvent->setMaxLength(100);
  form->addRow(QStringLiteral("Event "), eEvent);
  eURL = new QLineEdit(pDetails);
  // NewRow cuts the address it takes from the active page to the same 200 characters.
  eURL->setMaxLength(200);
  form->addRow(QStringLiteral("URL"), eURL);
  dtStart = new QDateTimeEdit(pDetails);
  dtStart->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat) + QStringLiteral(" hh:mm"));
  dtStart->setCalendarPopup(true);
  form->addRow(QStringLiteral("Start time"), dtStart);
  auto* repeat = new QHBoxLayout;
  cbRepeat = new QCheckBox(QStringLiteral("Repeat every"), pDetails);
  eInterval = new QSpinBox(pDetails);
  // Zero may be entered: DecideScheduledEvent raises anything below 1 to 1, so 0 with hour(s)
  // repeats each hour.
  eInterval->setRange(0, 9999);
  cbIntervalUnit = new QComboBox(pDetails);
  for (const char* caption : kUnitCaptions) cbIntervalUnit->addItem(QString::fromLatin1(caption));
  repeat->addWidget(cbRepeat);
  repeat->addWidget(eInterval);
  repeat->addWidget(cbIntervalUnit);
  repeat->addStretch();
  form->addRow(repeat);
  auto* days = new QHBoxLayout;
  static const char* const kDayCaptions[] = {"S", "M", "T", "W", "T", "F", "S"};
  for (int d = 0; d < 7; ++d) {
    day[d] = new QToolButton(pDetails);
    day[d]->setObjectName(QStringLiteral("day%1").arg(d));
    day[d]->setText(QString::fromLatin1(kDayCaptions[d]));
    day[d]->setCheckable(true);
    days->addWidget(day[d]);
    // clicked reports the user's action and is not sent by setChecked, so showing another row does
    // not store its mask again.
    connect(day[d], &QToolButton::clicked, this, [this] { day0Click(); });
  }
  days->addStretch();
  form->addRow(QStringLiteral("Repeat on"), days);
  rightLayout->addWidget(pDetails);

  // Each detail is stored as soon as it changes.
  const auto edits = [this](const char* field, auto value) {
    // Builds the slot for one field. The field name and the setter are captured by value because
    // the slot runs long after BuildLayout has returned; the inner lambda may use references, as
    // EditCurrent calls it before returning.
    return [this, field, value] { EditCurrent([&] { value(dm_.tblSchedule->FieldByName(QLatin1String(field))); }); };
  };
  for (auto [box, field] : {std::pair{cbEnabled, "ENABLED"}, std::pair{cbVisited, "VISITED"}, std::pair{cbMissed, "MISSED"},
                            std::pair{cbRepeat, "REPEAT"}}) {
    // Before C++20 a lambda cannot capture a structured binding, so the box is passed on through
    // an ordinary pointer.
    QCheckBox* b = box;
    connect(b, &QCheckBox::clicked, this, edits(field, [b](TField* f) { f->SetAsBoolean(b->isChecked()); }));
  }
  connect(eEvent, &QLineEdit::editingFinished, this, edits("DESCRIPTION", [this](TField* f) { f->SetAsString(eEvent->text()); }));
  connect(eURL, &QLineEdit::editingFinished, this, edits("URL", [this](TField* f) { f->SetAsString(eURL->text()); }));
  connect(dtStart, &QDateTimeEdit::editingFinished, this,
          edits("DATETIME_NEXT", [this](TField* f) { f->SetAsDateTime(dtStart->dateTime()); }));
  connect(eInterval, &QSpinBox::editingFinished, this, edits("INTERVAL", [this](TField* f) { f->SetAsInteger(eInterval->value()); }));
  // activated is sent for the user's choice and not for setCurrentIndex, so filling the panel
  // stores nothing. The clamp turns an index of -1, no entry chosen, into entry 0.
  connect(cbIntervalUnit, &QComboBox::activated, this,
          edits("INTERVAL_UNIT", [this](TField* f) { f->SetAsInteger(kUnitOfEntry[std::clamp(cbIntervalUnit->currentIndex(), 0, 4)]); }));

  auto* pendingHead = new QHBoxLayout;
  pendingHead->addWidget(new QLabel(QStringLiteral("  Pending Events:"), right));
  pendingHead->addStretch();
  bPendingRefresh = new QToolButton(right);
  bPendingRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  bPendingRefresh->setToolTip(QStringLiteral("Refresh"));
  connect(bPendingRefresh, &QToolButton::clicked, this, [this] { wwDBNavigator1RefreshClick(); });
  pendingHead->addWidget(bPendingRefresh);
  rightLayout->addLayout(pendingHead);
  pending_ = new velm::DataSetModel(pendingSource_, this);
  pending_->ReadOnly = true;
  gridPending = new QTableView(right);
  gridPending->setObjectName(QStringLiteral("gridPending"));
  gridPending->setModel(pending_);
  gridPending->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridPending->setSelectionBehavior(QAbstractItemView::SelectRows);
  rightLayout->addWidget(gridPending, 1);
  // Only the description and the next run are shown.
  const auto pendingColumns = [this] {
    for (int c = 0; c < pending_->columnCount(); ++c) {
      TField* f = pending_->FieldAt(c);
      const QString name = f ? f->FieldName().toUpper() : QString();
      // A column without a field has an empty name here and is hidden; the label lines below use f
      // only after its name has matched, when it cannot be null.
      gridPending->setColumnHidden(c, name != QLatin1String("DESCRIPTION") && name != QLatin1String("DATETIME_NEXT"));
      if (name == QLatin1String("DESCRIPTION")) f->DisplayLabel = QStringLiteral("Description");
      if (name == QLatin1String("DATETIME_NEXT")) f->DisplayLabel = QStringLiteral("Next run");
    }
  };
  // Run once for the columns already present and again after each reset, which may bring different
  // ones.
  pendingColumns();
  connect(pending_, &QAbstractItemModel::modelReset, this, pendingColumns);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);

  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(QStringLiteral("&Help"), this);
  Button1->setToolTip(QStringLiteral("Open online help page"));
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  bClose = new QPushButton(QStringLiteral("Close"), this);
  connect(bClose, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(bClose);
  layout->addLayout(buttons);
  treeEvents->expandAll();
}

// ---- The current row -----------------------------------------------------------------------

int TfrmSchedule::FocusedDbid() const {
  // 0 means that no row is current; the callers treat any id of 0 or less that way.
  const QModelIndex i = treeEvents->currentIndex();
  return i.isValid() ? tree_->KeyOf(i).toInt() : 0;
}

// Finds the row in the table first and then its place in the tree, turning the 1-based RecNo into
// a 0-based record. On success the table's cursor and the tree's current row agree; false means
// the tree's focus was left as it was.
bool TfrmSchedule::FocusDbid(int dbid) {
  TAdsTable& t = *dm_.tblSchedule;
  if (dbid <= 0 || !t.Active() || !t.Locate(QStringLiteral("DBID"), dbid)) return false;
  const QModelIndex i = tree_->IndexOfRecord(t.RecNo() - 1);
  if (!i.isValid()) return false;
  treeEvents->setCurrentIndex(i);
  return true;
}

void TfrmSchedule::TreeCurrentChanged() {
  const QModelIndex i = treeEvents->currentIndex();
  TAdsTable& t = *dm_.tblSchedule;
  if (restoring_) return;  // the tree is being re-read; the focus comes back after
  // Moves the cursor only while the table is browsing: during an insert or an edit it has to stay
  // on the row being written.
  if (i.isValid() && t.Active() && t.State() == dsBrowse) {
    t.SetRecNo(tree_->RecordOf(i) + 1);
    focused_ = tree_->KeyOf(i).toInt();
  }
  tblScheduleAfterScroll();
}

// FocusDbid already puts the cursor on the row, so restoring_ keeps the tree's own signal from
// doing that work again, and the panel is filled once at the end.
void TfrmSchedule::RestoreFocus() {
  // Every change of the table re-reads the tree: the focus stays on its row.
  restoring_ = true;
  treeEvents->expandAll();
  // focused_ is 0 while NewRow posts and after a delete; no row is looked for then, and the cursor
  // is left where it is.
  if (focused_) FocusDbid(focused_);
  restoring_ = false;
  tblScheduleAfterScroll();
}

// Copies the cursor's row into the panel. Without a usable row the fields are not read at all and
// the panel is disabled; for a folder the values are shown but cannot be changed.
void TfrmSchedule::tblScheduleAfterScroll() {
  TAdsTable& t = *dm_.tblSchedule;
  const bool row = t.Active() && !t.IsEmpty() && treeEvents->currentIndex().isValid();
  const bool group = row && t.FieldByName(QStringLiteral("IS_GROUP"))->AsBoolean();
  pDetails->setEnabled(row && !group);
  // Some setters below send signals that lead to EditCurrent. It returns at once while showing_ is
  // set, so showing a row does not write it back.
  showing_ = true;
  const auto field = [&t](const char* name) { return t.FieldByName(QLatin1String(name)); };
  cbEnabled->setChecked(row && field("ENABLED")->AsBoolean());
  cbVisited->setChecked(row && field("VISITED")->AsBoolean());
  cbMissed->setChecked(row && field("MISSED")->AsBoolean());
  eEvent->setText(row ? field("DESCRIPTION")->AsString() : QString());
  eURL->setText(row ? field("URL")->AsString() : QString());
  dtStart->setDateTime(row ? FromDayNumber(field("DATETIME_NEXT")->AsFloat()) : QDateTime());
  cbRepeat->setChecked(row && field("REPEAT")->AsBoolean());
  eInterval->setValue(row ? field("INTERVAL")->AsInteger() : 0);
  cbIntervalUnit->setCurrentIndex(EntryOfUnit(row ? field("INTERVAL_UNIT")->AsInteger() : 0));
  // With no row the mask is 0, so all seven buttons appear pressed in the disabled panel.
  const std::array<bool, 7> pressed = velm::DaysOfMask(row ? field("REPEAT_ON")->AsInteger() : 0);
  for (int d = 0; d < 7; ++d) day[d]->setChecked(pressed[d]);
  showing_ = false;
}

// Runs one change between Edit and Post. The row is located by DBID because other code, such as
// TargetFolder, moves the shared cursor. With no focused row nothing is stored; if the change or
// the Post fails, the edit is cancelled and the error reaches the caller.
void TfrmSchedule::EditCurrent(const std::function<void()>& change) {
  TAdsTable& t = *dm_.tblSchedule;
  // The cursor goes to the focused row; the widgets keep what the user set.
  if (showing_ || !t.Active() || focused_ <= 0 || !t.Locate(QStringLiteral("DBID"), focused_)) return;
  t.Edit();
  try {
    change();
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  // The pending events come from a table of their own, which has to be refreshed to show what was
  // just stored.
  wwDBNavigator1RefreshClick();
}

// Serves all seven buttons and stores the whole mask each time. Releasing the last pressed button
// stores 0, and the panel then shows all seven pressed again.
void TfrmSchedule::day0Click() {
  std::array<bool, 7> pressed{};
  for (int d = 0; d < 7; ++d) pressed[d] = day[d]->isChecked();
  EditCurrent([&] { dm_.tblSchedule->FieldByName(QStringLiteral("REPEAT_ON"))->SetAsInteger(velm::DayMaskOf(pressed)); });
}

// ---- Commands ----------------------------------------------------------------------------

int TfrmSchedule::TargetFolder() const {
  TAdsTable& t = *dm_.tblSchedule;
  // With event 12 focused and its PARENT_ID 5 naming a folder, the walk returns 5; a focused
  // folder returns itself. Each Locate moves the table's cursor, so a caller must not rely on its
  // position afterwards.
  int id = FocusedDbid();
  // Up from the focused row to the nearest folder (a bounded walk: rows may loop).
  for (int steps = 0; id > 0 && steps < 1000 && t.Locate(QStringLiteral("DBID"), id); ++steps) {
    if (t.FieldByName(QStringLiteral("IS_GROUP"))->AsBoolean()) return id;
    id = t.FieldByName(QStringLiteral("PARENT_ID"))->AsInteger();
  }
  // 0 is the parent of rows at the top level.
  return 0;
}

void TfrmSchedule::NewRow(bool folder) {
  TAdsTable& t = *dm_.tblSchedule;
  if (!t.Active()) return;
  // Has to come before Append: the walk moves the cursor, which must stay on the new row once the
  // insert has begun.
  const int parent = TargetFolder();
  t.Append();
  try {
    const auto field = [&t](const char* name) { return t.FieldByName(QLatin1String(name)); };
    field("PARENT_ID")->SetAsInteger(parent);
    field("IS_GROUP")->SetAsBoolean(folder);
    // The owner makes the row count: the tick selects events by user_id, and done() drops an
    // insert that has none.
    field("USER_ID")->SetAsInteger(UserId);
    if (folder) {
      field("DESCRIPTION")->SetAsString(QStringLiteral("new folder"));
    } else {
      field("ENABLED")->SetAsBoolean(true);
      field("REPEAT")->SetAsBoolean(false);
      // Ten minutes from now: a day has 1440 minutes, and 1440 / 144 = 10.
      field("DATETIME_NEXT")->SetAsFloat(ToDayNumber(dm_.Now()) + 1.0 / 144);
      field("URL")->SetAsString(ActiveUrl ? ActiveUrl().left(200) : QString());
      field("INTERVAL")->SetAsInteger(0);
      field("DESCRIPTION")->SetAsString(QStringLiteral("new event"));
      field("REPEAT_ON")->SetAsInteger(127);  // all seven days pressed
    }
    focused_ = 0;  // the cursor stays on the new row while the tree is re-read
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  // No DBID is set above, so it is read from the row once that has been posted. Only then can the
  // tree be told which row to make current.
  focused_ = t.FieldByName(QStringLiteral("DBID"))->AsInteger();
  FocusDbid(focused_);
  wwDBNavigator1RefreshClick();
}

void TfrmSchedule::aEventsTreeFolderNewExecute() { NewRow(true); }
void TfrmSchedule::aEventsTreeItemNewExecute() { NewRow(false); }

void TfrmSchedule::aEventsTreeDeleteExecute() {
  TAdsTable& t = *dm_.tblSchedule;
  const int id = FocusedDbid();
  if (id <= 0 || !t.Locate(QStringLiteral("DBID"), id)) return;
  const bool group = t.FieldByName(QStringLiteral("IS_GROUP"))->AsBoolean();
  if (!Confirm(group ? QStringLiteral("Delete group and all it's contents?") : QStringLiteral("Delete item?"))) return;
  // The question runs its own event loop, in which the cursor may move or the row may go, so the
  // row is located again before the delete.
  if (!t.Locate(QStringLiteral("DBID"), id)) return;
  t.Delete();
  if (group) DeleteFolderContents(id);
  // The row is gone, so the refresh that follows must not search for it. That refresh is needed
  // because a folder's contents were deleted by SQL and not through this table.
  focused_ = 0;
  aEventsTreeRefreshExecute();
}

void TfrmSchedule::DeleteFolderContents(int folderId) {
  // Rows at the top level carry parent 0, so going on with 0 would delete all of this user's
  // top-level rows and what lies in their folders.
  if (folderId <= 0) return;
  TAdsQuery& q = *dm_.q;
  QList<int> folders;
  q.Close();
  q.SQL.SetText(QStringLiteral("select dbid from schedule where is_group=true and user_id=:u and parent_id=:p"));
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
  q.ParamByName(QStringLiteral("p"))->SetAsInteger(folderId);
  q.Open();
  // The sub-folders are collected first, for two reasons: the delete below removes their rows, and
  // each recursive call uses the same query object again.
  for (; !q.Eof(); q.Next()) folders << q.Fields(0)->AsInteger();
  q.Close();
  q.SQL.SetText(QStringLiteral("delete from schedule where user_id=:u and parent_id=:p"));
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
  q.ParamByName(QStringLiteral("p"))->SetAsInteger(folderId);
  q.ExecSQL();
  q.Close();
  // Each level's rows are deleted before going deeper, so folders that name each other as parents
  // still end: a second visit finds no sub-folders left.
  for (int folder : folders) DeleteFolderContents(folder);
}

void TfrmSchedule::aEventsTreeRefreshExecute() {
  // Re-reading the table resets the tree, and RestoreFocus then returns to the row in focused_.
  if (dm_.tblSchedule->Active()) dm_.tblSchedule->Refresh();
  wwDBNavigator1RefreshClick();
}

void TfrmSchedule::wwDBNavigator1RefreshClick() {
  if (dm_.tblScheduleRecent && dm_.tblScheduleRecent->Active()) dm_.tblScheduleRecent->Refresh();
}

void TfrmSchedule::Button1Click() { velm::ApplicationHelp(velm::kHelpCommandContext, 219); }

// The Close button, Escape and the window's own close button all come through here. The table is
// settled before QDialog::done, so a Post that throws skips the closing.
void TfrmSchedule::done(int result) {
  // FormClose: an insert without its owner is dropped, any other edit kept.
  TAdsTable& t = *dm_.tblSchedule;
  if (t.State() == dsInsert && t.FieldByName(QStringLiteral("USER_ID"))->IsNull()) t.Cancel();
  else if (t.State() == dsEdit || t.State() == dsInsert) t.Post();
  QDialog::done(result);
}

}  // namespace velm::prefs
