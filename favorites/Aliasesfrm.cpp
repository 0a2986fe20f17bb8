/*
 * Shows the quick-keys table as an editable tree and turns clicks, keys and drops into changes of
 * that table. Adding, moving, saving and loading go through the form's QuickKeysEditor, while
 * in-place edits and deletions act on tblQK directly. The tree's current row and the table's
 * current record are kept in step: FollowCurrentRow() carries a selection to the table, and
 * SelectRow() goes the other way. Model records count from 0 and RecNo from 1, so each crossing
 * between them adds or subtracts one. Since a model reset folds the tree, it is expanded again
 * after changes.
 */
#include "favorites/Aliasesfrm.h"
#include "favorites/LinkDetailsfrm.h"

#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetTreeModel.h"
#include "shell/Mainfrm.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velm::favorites {

// Set at the end of the constructor and cleared by the destructor, so it can still point to a
// window that is closed but not yet destroyed.
TfrmAliases* frmAliases = nullptr;

namespace {

// The format of a dragged row: its DBID as decimal text, so row 42 travels as "42". mimeData()
// writes it, and both drop methods read it back.
constexpr const char* kRowMime = "application/x-velmorant-quickkey";

// The table's tree with the row pictures and drag and drop into folders.
class QuickKeysTreeModel : public DataSetTreeModel {
 public:
  // ID and URL become columns 0 and 1 in this order; headerData() and setData() rely on those
  // positions.
  QuickKeysTreeModel(TDataSource* source, TfrmAliases* form)
      : DataSetTreeModel(source, QStringLiteral("DBID"), QStringLiteral("PARENT_ID"),
                         {QStringLiteral("ID"), QStringLiteral("URL")}, form),
        form_(form), source_(source) {}

  // Reads the value by record number instead of moving the table to the row, since painting asks
  // for many rows that are not the current one. Without a data set or a matching record the answer
  // is 0, the plain file picture.
  int ImageIndex(const QModelIndex& index) const {
    TDataSet* ds = source_->DataSet();
    const int rec = RecordOf(index);
    if (!ds || rec < 0) return 0;
    return ds->RowValue(rec, ds->FieldByName(QStringLiteral("IMAGE_INDEX"))->Index()).toInt();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DecorationRole && index.column() == 0) {
      static const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon, QStyle::SP_DirIcon};
      // The clamp keeps the array access in range: a stored 7 shows the folder picture and a
      // stored -1 the file picture.
      return QApplication::style()->standardIcon(pictures[std::clamp(ImageIndex(index), 0, 2)]);
    }
    return DataSetTreeModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return section == 0 ? QStringLiteral("Quick Key") : QStringLiteral("URL");
    return DataSetTreeModel::headerData(section, o, role);
  }
  // Every row can be edited and dragged. The folder test, 2 or more, agrees with data(), where
  // such values get the folder picture.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = DataSetTreeModel::flags(index) | Qt::ItemIsEditable;
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    if (index.isValid() && ImageIndex(index) >= 2) f |= Qt::ItemIsDropEnabled;  // only folders take drops
    return f;
  }
  // Writes an in-place edit to the table at once. The table must stand on the edited row first:
  // model record 4 is RecNo 5. If setting the field or posting throws, the edit is cancelled so
  // that the table is not left in edit state, and the exception goes on to the caller.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !index.isValid()) return false;
    TDataSet* ds = source_->DataSet();
    ds->SetRecNo(RecordOf(index) + 1);
    ds->Edit();
    try {
      ds->FieldByName(index.column() == 0 ? QStringLiteral("ID") : QStringLiteral("URL"))->SetAsString(value.toString());
      ds->Post();
    } catch (...) {
      ds->Cancel();
      throw;
    }
    return true;
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override { return {QString::fromLatin1(kRowMime)}; }
  // The first index is enough, because the cells of one row share a key. An empty list gives null,
  // and then no drag starts.
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    if (indexes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowMime), QByteArray::number(KeyOf(indexes.first()).toLongLong()));
    return data;
  }
  // Refuses foreign data and drops on the empty area, where parent is invalid; the editor decides
  // about the rest. Row and column are ignored, so a drop between two rows of a folder counts as a
  // drop into that folder.
  bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const override {
    return data->hasFormat(QString::fromLatin1(kRowMime)) && parent.isValid() &&
           form_->Editor().AcceptsDrop(data->data(QString::fromLatin1(kRowMime)).toInt(), KeyOf(parent).toInt());
  }
  // Checks again before acting and then goes through the form, which moves the row and expands the
  // tree afterwards.
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    form_->DropOn(data->data(QString::fromLatin1(kRowMime)).toInt(), KeyOf(parent).toInt());
    return false;  // the table moved the row; the view removes nothing
  }

 private:
  TfrmAliases* form_;
  TDataSource* source_;
};

}  // namespace

TfrmAliases::TfrmAliases(TdmKestrova* dm, QWidget* owner) : QDialog(owner), dm_(dm), editor_(dm) {
  setObjectName(QStringLiteral("frmAliases"));
  setWindowTitle(QStringLiteral("Quick Keys"));
  resize(560, 420);
  // The qualified name is needed: inside the constructor the bare name means the member being
  // assigned, not the free function.
  ShowLinkDetails = [](int dbid) { velm::favorites::ShowLinkDetails(dbid); };
  auto* layout = new QVBoxLayout(this);

  auto* boxes = new QHBoxLayout;
  auto* keyColumn = new QVBoxLayout;
  keyColumn->addWidget(new QLabel(QStringLiteral("Shortcut Key"), this));
  eShortcut = new QLineEdit(this);
  eShortcut->setObjectName(QStringLiteral("eShortcut"));
  keyColumn->addWidget(eShortcut);
  auto* urlColumn = new QVBoxLayout;
  urlColumn->addWidget(new QLabel(QStringLiteral("Web Site Address"), this));
  eURL = new QLineEdit(this);
  eURL->setObjectName(QStringLiteral("eURL"));
  urlColumn->addWidget(eURL);
  urlColumn->addWidget(new QLabel(QStringLiteral("for example: http://www.example.com/"), this));
  boxes->addLayout(keyColumn, 1);
  boxes->addLayout(urlColumn, 3);
  layout->addLayout(boxes);
  // Both boxes send their key presses through eventFilter(), which gives Enter its own meaning
  // here.
  for (QLineEdit* e : {eShortcut, eURL}) e->installEventFilter(this);

  auto* navigator = new QHBoxLayout;
  // Takes the member pointer by reference, so one call both creates the button and fills the
  // field. The buttons appear in the order of the calls.
  const auto button = [&](QToolButton*& field, const char* name, QStyle::StandardPixmap picture, const QString& hint) {
    field = new QToolButton(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setIcon(style()->standardIcon(picture));
    field->setToolTip(hint);
    navigator->addWidget(field);
  };
  button(bAdd, "bAdd", QStyle::SP_FileIcon, QStringLiteral("Add new item"));
  button(bAddFolder, "bAddFolder", QStyle::SP_FileDialogNewFolder, QStringLiteral("Add new folder"));
  button(bDelete, "bDelete", QStyle::SP_TrashIcon, QStringLiteral("Delete current record"));
  button(bEdit, "bEdit", QStyle::SP_FileDialogDetailedView, QStringLiteral("Edit current record"));
  button(bPost, "bPost", QStyle::SP_DialogApplyButton, QStringLiteral("Post changes of current record"));
  button(bCancel, "bCancel", QStyle::SP_DialogCancelButton, QStringLiteral("Cancel changes made to current record"));
  button(bRefresh, "bRefresh", QStyle::SP_BrowserReload, QStringLiteral("Refresh the contents of the dataset"));
  button(bFavView, "bFavView", QStyle::SP_FileDialogInfoView, QStringLiteral("View properties for linked favorites item"));
  navigator->addStretch();
  layout->addLayout(navigator);

  // The model reads through this source, and the form keeps it as a child, as it does the model.
  source_ = new TDataSource(dm_->tblQK, this);
  model_ = new QuickKeysTreeModel(source_, this);
  tree = new QTreeView(this);
  tree->setObjectName(QStringLiteral("tree"));
  tree->setModel(model_);
  tree->setDragDropMode(QAbstractItemView::DragDrop);
  tree->setDefaultDropAction(Qt::MoveAction);
  tree->setDragEnabled(true);
  tree->setAcceptDrops(true);
  tree->setDropIndicatorShown(true);
  // A folder held under the pointer for half a second opens during a drag, so a row can be dropped
  // deeper down.
  tree->setAutoExpandDelay(500);
  tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  // The header has sections only once the model is set, so the width can't be given earlier.
  tree->header()->resizeSection(0, 160);
  tree->setSortingEnabled(false);
  tree->expandAll();
  layout->addWidget(tree, 1);

  auto* bottom = new QHBoxLayout;
  bLoad = new QPushButton(QStringLiteral("&Load"), this);
  bSave = new QPushButton(QStringLiteral("&Save"), this);
  bHelp = new QPushButton(QStringLiteral("&Help"), this);
  bDone = new QPushButton(QStringLiteral("&Done"), this);
  bottom->addWidget(bLoad);
  bottom->addWidget(bSave);
  bottom->addStretch();
  bottom->addWidget(bHelp);
  bottom->addWidget(bDone);
  layout->addLayout(bottom);

  connect(bAdd, &QToolButton::clicked, this, [this] { bAddClick(); });
  connect(bAddFolder, &QToolButton::clicked, this, [this] { bAddFolderClick(); });
  connect(bFavView, &QToolButton::clicked, this, [this] { bFavViewClick(); });
  // An empty table has nothing to delete. An EAbort out of Delete() ends the attempt without a
  // message, while other exceptions pass on.
  connect(bDelete, &QToolButton::clicked, this, [this] {
    if (dm_->tblQK->IsEmpty()) return;
    try {
      dm_->tblQK->Delete();
    } catch (const EAbort&) {
    }
    tree->expandAll();
  });
  connect(bEdit, &QToolButton::clicked, this, [this] { tree->edit(tree->currentIndex()); });
  connect(bPost, &QToolButton::clicked, this, [this] { dm_->tblQK->CheckBrowseMode(); });
  connect(bCancel, &QToolButton::clicked, this, [this] {
    // Cancel() is called only when an edit or insert is under way.
    if (dm_->tblQK->State() != dsBrowse) dm_->tblQK->Cancel();
  });
  connect(bRefresh, &QToolButton::clicked, this, [this] {
    dm_->tblQK->Refresh();
    tree->expandAll();
  });
  connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
  connect(bLoad, &QPushButton::clicked, this, [this] { bLoadClick(); });
  connect(bHelp, &QPushButton::clicked, this, [] { velm::ApplicationHelp(velm::kHelpCommandContext, 204); });
  connect(bDone, &QPushButton::clicked, this, [this] { bDoneClick(); });
  // The selection model comes with setModel(), so this has to be connected after it, and again if
  // the tree ever gets another model.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { FollowCurrentRow(); });
  // Slots run in the order they were connected. The tree attached its own reset handling in
  // setModel(), so it resets first and is expanded afterwards.
  connect(model_, &QAbstractItemModel::modelReset, tree, &QTreeView::expandAll);
  // Set before AfterScroll is called below, so a handler that looks for the window through this
  // pointer finds it.
  frmAliases = this;
  // The table's scroll rule enables the favourite button for the current row.
  if (dm_->tblQK->AfterScroll) dm_->tblQK->AfterScroll(dm_->tblQK);
}

TfrmAliases::~TfrmAliases() {
  // A window created later may have taken the pointer over, and destroying the older one must not
  // clear it.
  if (frmAliases == this) frmAliases = nullptr;
}

void TfrmAliases::Message(const QString& text) { dm_->UseDialogs().ShowMessage(this, text); }

// Without a current row the record is negative and the table stays put. The comparison spares a
// needless move, and with it a scroll, when the table is already there: record 4 with RecNo 5 does
// nothing.
void TfrmAliases::FollowCurrentRow() {
  const int rec = model_->RecordOf(tree->currentIndex());
  if (rec >= 0 && rec + 1 != dm_->tblQK->RecNo()) dm_->tblQK->SetRecNo(rec + 1);
}

// The table moves first, through Locate(). The selection change then reaches FollowCurrentRow(),
// which finds the two already equal. An unknown DBID leaves the selection alone.
void TfrmAliases::SelectRow(int dbid) {
  TAdsTable* t = dm_->tblQK;
  if (!t->Locate(QStringLiteral("DBID"), dbid)) return;
  tree->setCurrentIndex(model_->IndexOfRecord(t->RecNo() - 1));
}

// AddItem() gets the key by pointer and can change it, so the box is refilled with what came back
// before the result is looked at. Only an empty key moves the focus; a duplicate just shows its
// message.
void TfrmAliases::bAddClick() {
  QString key = eShortcut->text();
  const QuickKeysEditor::AddResult result = editor_.AddItem(&key, eURL->text());
  eShortcut->setText(key);
  if (result == QuickKeysEditor::AddResult::EmptyKey) {
    Message(QString::fromLatin1(kSpecifyShortcut));
    eShortcut->setFocus();
  } else if (result == QuickKeysEditor::AddResult::Duplicate) {
    Message(QString::fromLatin1(kShortcutExists));
  }
  tree->expandAll();
}

void TfrmAliases::bAddFolderClick() {
  editor_.AddFolder();
  tree->expandAll();
}

void TfrmAliases::bFavViewClick() {
  const QString guid = dm_->tblQK->FieldByName(QStringLiteral("GUID"))->AsString();
  velm::FavoriteLookupPort* favorites = velm::favoriteLookupPort.Get();
  // Only a GUID of exactly 10 characters is looked up as a link to a favourite. With any other
  // length, or no lookup port, the click does nothing.
  if (guid.size() != 10 || !favorites) return;
  const int dbid = favorites->VisibleFavoriteDbidOfGuid(guid);
  if (dbid > 0 && ShowLinkDetails) ShowLinkDetails(dbid);
}

void TfrmAliases::bSaveClick() {
  const QString name = dm_->UseDialogs().SaveFileName(this);
  if (name.isEmpty()) return;
  QFile file(name);
  // Truncate empties an existing file as it opens, before the lines are built.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Message(QString::fromLatin1(kFileCreationFailed));
    return;
  }
  int keys = 0;
  const QStringList lines = editor_.SaveLines(&keys);
  // Each line ends in CR LF, the last one too: two lines A and B are written as A, CR LF, B, CR
  // LF. The number in the message is the editor's count of keys, not the number of lines.
  file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
  file.close();
  Message(QString::number(keys) + QLatin1String(kItemsSaved));
}

void TfrmAliases::bLoadClick() {
  const QString name = dm_->UseDialogs().OpenFileName(this);
  if (name.isEmpty()) return;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    Message(QString::fromLatin1(kInvalidFile));
    return;
  }
  // Reads UTF-8, as bSaveClick() writes it. LoadText() returns the message to show.
  Message(editor_.LoadText(QString::fromUtf8(file.readAll())));
  tree->expandAll();
}

// Adds a key still waiting in the box, then closes whatever came of it. A key that exists already
// is passed over, so pressing Done after Add, with the key still in the box, brings no duplicate
// message.
void TfrmAliases::bDoneClick() {
  const QString key = eShortcut->text().trimmed();
  if (!key.isEmpty() && !editor_.KeyExists(key)) bAddClick();
  accept();
}

// Unlike bDoneClick() this tests nothing beforehand, so an empty or existing key shows its message
// and the window closes after it.
void TfrmAliases::EnterPressed() {
  bAddClick();
  accept();
}

bool TfrmAliases::DropOn(int dbid, int target) {
  const bool moved = editor_.MoveInto(dbid, target);
  tree->expandAll();
  return moved;
}

bool TfrmAliases::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == eShortcut || watched == eURL) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EnterPressed();
      // Returning true keeps Enter from the dialog, which would otherwise pass it to one of its
      // push buttons.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velm::favorites
