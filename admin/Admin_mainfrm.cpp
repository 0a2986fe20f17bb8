/*
 * Builds the administrator's main window and keeps its user and settings pages in step with the
 * data module's tables. A change in a control goes through EditUser or EditAdmin into the table's
 * current row; the table's signals and the button handlers lead back to ShowUser or ShowAdmin,
 * which refill the controls. The flag showing_ keeps a refill from being taken for an edit.
 * Changes stay pending until UserPost or AdminSave posts them, and FormCloseQuery asks about
 * pending rows before the window closes.
 */
#include "admin/Admin_mainfrm.h"

#include "admin/AdminDialogs.h"
#include "admin/Admin_maindm.h"
#include "admin/Admin_newpasswordfrm.h"
#include "admin/Admin_setpass.h"
#include "admin/AuditReport.h"
#include "admin/EditedRowModel.h"
#include "admin/LoginHoursGridView.h"
#include "admin/TableColumns.h"
#include "platform/ads/DataSetModel.h"

#include "components/Qendateedit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QRadioButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <cmath>

namespace velm::admin {

TfrmMain* frmMain = nullptr;

namespace {
QToolButton* NavButton(QWidget* parent, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}
}  // namespace

// The grid rules get their callbacks before any page is built, because BuildHoursPanel hands the
// grid a pointer to gridRules_. The pages come next and only then the Show calls, which write to
// the controls without checking them for null.
TfrmMain::TfrmMain(TdmMain* dm, QWidget* parent) : QMainWindow(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Velmorant Administrator"));
  gridRules_.ReadMask = [this] { return dm_->PolicyMask(); };
  gridRules_.StoreMask = [this](const QString& mask) { dm_->StorePolicyMask(mask); };
  gridRules_.Ready = [this] { return HoursReady(); };
  gridRules_.PaintDenies = false;
  gridRules_.Painting = false;

  pages = new QTabWidget(this);
  pages->addTab(BuildUsersPage(), QStringLiteral("User Administrator"));
  pages->addTab(BuildStatisticsPage(), QStringLiteral("Statistics"));
  pages->addTab(BuildSettingsPage(), QStringLiteral("Administrative Settings"));
  setCentralWidget(pages);
  sb = new QStatusBar(this);
  sbHint = new QLabel(this);
  sbHint->setFixedWidth(300);
  sb->addWidget(sbHint);
  auto* second = new QLabel(this);
  second->setFixedWidth(50);
  sb->addWidget(second);
  setStatusBar(sb);

  dm_->OnUserChanged = [this] {
    if (grid) grid->update();
  };
  SetGridView(0);
  ShowUser();
  ShowAdmin();
  // The statistics: today's period, then the default user.
  const QDate today = Today();
  // SetDate changes the text of the date edits, and their textChanged handler would query the
  // statistics each time. With statsReady_ false both dates are set quietly, and one query follows
  // below.
  statsReady_ = false;
  deStatFrom->SetDate(today);
  deStatTo->SetDate(today);
  statsReady_ = true;
  rbDefaultUser->setChecked(true);
  // setChecked does not emit clicked, the signal this radio button is connected to, so the first
  // query has to be started by hand.
  rgUserClick();
  resize(900, 640);
}

TfrmMain::~TfrmMain() {
  // OnUserChanged holds a lambda that captures this window. The data module is a separate object
  // that could still call it later, so the callback is taken back here.
  if (dm_) dm_->OnUserChanged = nullptr;
}

// ---- Log-in hours ----------------------------------------------------------------------

void TfrmMain::SetGridView(int mode) {
  gridRules_.SetGridView(mode);
  bView1->setEnabled(gridRules_.GridViewMode != 0);
  bView2->setEnabled(gridRules_.GridViewMode != 1);
  bView3->setEnabled(gridRules_.GridViewMode != 2);
  grid->update();
}

QWidget* TfrmMain::BuildHoursPanel() {
  auto* panel = new QGroupBox(QStringLiteral("Login Hours"));
  auto* layout = new QVBoxLayout(panel);
  auto* marks = new QWidget(panel);
  marks->setFixedSize(LoginHoursGridView::kGridWidth, 14);
  const int span = LoginHoursGridView::kGridWidth - LoginHoursGridView::kLabelWidth - 2;
  // A mark is placed by the number of its hour column, counted from 0: the label 12 belongs to
  // column 11 and starts 11/24 of the way along the span. The product has to come before the
  // division, since 11 / 24 alone is 0 in whole numbers.
  for (auto [text, hour] : {std::pair{"1", 0}, std::pair{"12", 11}, std::pair{"24", 23}}) {
    auto* l = new QLabel(QLatin1String(text), marks);
    l->move(LoginHoursGridView::kLabelWidth + span * hour / 24 + 2, 0);
  }
  layout->addWidget(marks);
  grid = new LoginHoursGridView(&gridRules_, panel);
  connect(grid, &LoginHoursGridView::HintChanged, this, [this](const QString& hint) { sbHint->setText(hint); });
  layout->addWidget(grid);
  auto* bottom = new QHBoxLayout;
  auto* permitted = new QLabel(QStringLiteral("   Login permitted   "), panel);
  permitted->setStyleSheet(QStringLiteral("background: rgb(0,0,255); color: white; border: 1px solid black;"));
  auto* denied = new QLabel(QStringLiteral("     Login denied     "), panel);
  denied->setStyleSheet(QStringLiteral("background: white; color: black; border: 1px solid black;"));
  bottom->addWidget(permitted);
  bottom->addWidget(denied);
  bottom->addStretch();
  bottom->addWidget(new QLabel(QStringLiteral("View:"), panel));
  bView1 = new QPushButton(QStringLiteral("1 Hour"), panel);
  bView2 = new QPushButton(QStringLiteral("1/2 Hour"), panel);
  bView3 = new QPushButton(QStringLiteral("1/4 Hour"), panel);
  // mode is captured by value, so the three buttons keep 0, 1 and 2. A capture by reference would
  // leave them with a local variable that is gone.
  int mode = 0;
  for (QPushButton* b : {bView1, bView2, bView3}) {
    bottom->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, mode] { SetGridView(mode); });
    ++mode;
  }
  layout->addLayout(bottom);
  return panel;
}

// ---- Users ---------------------------------------------------------------------------------

QWidget* TfrmMain::BuildUsersPage() {
  auto* page = new QWidget;
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* nav = new QHBoxLayout;
  QToolButton* buttons[] = {NavButton(page, QStringLiteral("+"), QStringLiteral("Insert new record")),
                            NavButton(page, QStringLiteral("-"), QStringLiteral("Delete current record")),
                            NavButton(page, QStringLiteral("\u2714"), QStringLiteral("Post changes of current record")),
                            NavButton(page, QStringLiteral("\u2716"), QStringLiteral("Cancel changes made to current record"))};
  connect(buttons[0], &QToolButton::clicked, this, &TfrmMain::UserInsert);
  connect(buttons[1], &QToolButton::clicked, this, &TfrmMain::UserDelete);
  bUserPost = buttons[2];
  bUserCancel = buttons[3];
  connect(bUserPost, &QToolButton::clicked, this, &TfrmMain::UserPost);
  connect(bUserCancel, &QToolButton::clicked, this, &TfrmMain::UserCancel);
  for (QToolButton* b : buttons) nav->addWidget(b);
  nav->addStretch();
  left->addLayout(nav);
  gridUsers = new QTableView(page);
  gridUsers->setObjectName(QStringLiteral("gridUsers"));
  usersModel_ = std::make_unique<EditedRowModel>(dm_->dsUser);
  usersModel_->ReadOnly = true;
  gridUsers->setModel(usersModel_.get());
  gridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridUsers->setSelectionMode(QAbstractItemView::SingleSelection);
  // The row header holds only the mark of a row being edited.
  gridUsers->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  gridUsers->verticalHeader()->setFixedWidth(gridUsers->fontMetrics().horizontalAdvance(kEditedRowMark) + 10);
  gridUsers->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  if (TField* f = dm_->tblUser->FindField(QStringLiteral("USERID"))) f->DisplayLabel = QStringLiteral("ID");
  if (TField* f = dm_->tblUser->FindField(QStringLiteral("USERNAME"))) f->DisplayLabel = QStringLiteral("Login");
  KeepColumns(gridUsers, usersModel_.get(), {QStringLiteral("USERID"), QStringLiteral("USERNAME")});
  // setModel replaces the selection model, so this connection has to come after it. Table rows
  // count from 0 and RecNo from 1: a click on row 4 asks for record 5. Nothing moves when that
  // record is already current or when ShowUser itself makes the selection, which stops the two
  // from calling each other in a circle.
  connect(gridUsers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (showing_ || !current.isValid() || current.row() + 1 == dm_->tblUser->RecNo()) return;
            try {
              dm_->tblUser->SetRecNo(current.row() + 1);
            } catch (const std::exception& e) {
              Dialogs().message(this, QString::fromUtf8(e.what()));
            }
          });
  connect(dm_->dsUser, &TDataSource::Scrolled, this, [this] { ShowUser(); });
  connect(dm_->dsUser, &TDataSource::DataSetChanged, this, [this] { ShowUser(); });
  connect(dm_->dsUser, &TDataSource::StateChanged, this, [this] { ShowUser(); });
  connect(dm_->dsUser, &TDataSource::RecordChanged, this, [this] { ShowUser(); });
  left->addWidget(gridUsers);
  top->addLayout(left, 1);

  auto* edits = new QFormLayout;
  // textEdited reports typing only, not setText, so a refill by ShowUser does not write back into
  // the table. The field name is captured as a bare pointer and must outlive the edit, as a string
  // literal does.
  auto edit = [&](QLineEdit*& e, const char* name, const char* field, int length) {
    e = new QLineEdit(page);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(length);
    connect(e, &QLineEdit::textEdited, this, [this, field](const QString& t) { EditUser(field, t); });
  };
  edit(eLogin, "eLogin", "USERNAME", 20);
  edit(eFirst, "eFirst", "FIRST", 20);
  edit(eLast, "eLast", "LAST", 30);
  edit(eTitle, "eTitle", "TITLE", 40);
  edit(eEmail, "eEmail", "EMAIL", 30);
  dbeUserPassword = new QLineEdit(page);
  dbeUserPassword->setObjectName(QStringLiteral("dbeUserPassword"));
  dbeUserPassword->setEnabled(false);
  chbAdmin = new QCheckBox(QStringLiteral("Administrator"), page);
  chbAdvancedAudit = new QCheckBox(QStringLiteral("Advanced Auditing"), page);
  // clicked, unlike toggled, stays silent when ShowUser calls setChecked, so only the
  // administrator's own click changes the row.
  connect(chbAdmin, &QCheckBox::clicked, this, [this](bool on) { EditUser("ADMIN", on); });
  connect(chbAdvancedAudit, &QCheckBox::clicked, this, [this](bool on) { EditUser("ADVANCED_AUDIT", on); });
  edits->addRow(QStringLiteral("Login"), eLogin);
  edits->addRow(QStringLiteral("First"), eFirst);
  edits->addRow(QStringLiteral("Last"), eLast);
  edits->addRow(QStringLiteral("Title"), eTitle);
  edits->addRow(QStringLiteral("Email"), eEmail);
  edits->addRow(QStringLiteral("Password (crypted)"), dbeUserPassword);
  edits->addRow(chbAdmin);
  edits->addRow(chbAdvancedAudit);
  bChangePassword = new QPushButton(QStringLiteral("Set password"), page);
  bChangePassword->setObjectName(QStringLiteral("bChangePassword"));
  connect(bChangePassword, &QPushButton::clicked, this, &TfrmMain::bChangePasswordClick);
  edits->addRow(bChangePassword);
  top->addLayout(edits, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top, 1);
  layout->addWidget(BuildHoursPanel());
  return page;
}

// Refills the edits, check boxes, navigator buttons and row selection from the current record. A
// nested call, raised by a signal during the refill, returns at once.
void TfrmMain::ShowUser() {
  if (showing_) return;
  showing_ = true;
  TAdsTable* t = dm_->tblUser;
  // A row being inserted counts even while the table is otherwise empty, so the very first user
  // can be typed in. Without a row the texts are blank and the controls disabled.
  const bool row = t->Active() && (!t->IsEmpty() || t->State() == dsInsert);
  auto text = [&](const char* field) { return row ? t->FieldByName(QLatin1String(field))->AsString() : QString(); };
  const std::pair<QLineEdit*, const char*> edits[] = {
      {eLogin, "USERNAME"}, {eFirst, "FIRST"}, {eLast, "LAST"}, {eTitle, "TITLE"}, {eEmail, "EMAIL"}};
  for (auto [e, field] : edits) {
    // setText moves the cursor to the end. When a refill follows the administrator's own typing
    // the text already matches, and leaving it alone keeps the cursor where it is.
    if (e->text() != text(field)) e->setText(text(field));
    e->setEnabled(row);
  }
  // The digest itself is never shown: only whether a password is set.
  dbeUserPassword->setText(!row ? QString() : text("PASSWORD").isEmpty() ? QStringLiteral("(no password)")
                                                                         : QStringLiteral("(password set)"));
  chbAdmin->setChecked(row && t->FieldByName(QStringLiteral("ADMIN"))->AsBoolean());
  chbAdvancedAudit->setChecked(row && t->FieldByName(QStringLiteral("ADVANCED_AUDIT"))->AsBoolean());
  for (QWidget* w : {static_cast<QWidget*>(chbAdmin), static_cast<QWidget*>(chbAdvancedAudit),
                     static_cast<QWidget*>(bChangePassword)})
    w->setEnabled(row);
  // The navigator's state: there is something to post or to drop only while a row is edited.
  const bool editing = t->Active() && t->State() != dsBrowse;
  bUserPost->setEnabled(editing);
  bUserCancel->setEnabled(editing);
  // RecNo counts from 1, so record 3 selects row 2. During an insert r is -1 and the selection
  // stays as it was.
  const int r = t->Active() && t->State() != dsInsert ? t->RecNo() - 1 : -1;
  if (r >= 0 && gridUsers->currentIndex().row() != r) gridUsers->selectRow(r);
  if (grid) grid->update();
  showing_ = false;
}

// Writes one control's value into the current row. The first change takes the table from browsing
// to editing; later ones go into the row already open, edited or inserted. Without an open table
// or a row the value is dropped.
void TfrmMain::EditUser(const char* field, const QVariant& value) {
  TAdsTable* t = dm_->tblUser;
  if (!t->Active() || (t->IsEmpty() && t->State() == dsBrowse)) return;
  try {
    if (t->State() == dsBrowse) t->Edit();
    t->FieldByName(QLatin1String(field))->SetValue(value);
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
}

void TfrmMain::UserInsert() {
  try {
    dm_->tblUser->CheckBrowseMode();
    dm_->tblUser->Append();
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
  ShowUser();
  eLogin->setFocus();
}

// Having nothing to post counts as success, so that FormCloseQuery and HoursReady go on whenever
// true comes back.
bool TfrmMain::UserPost() {
  bool posted = true;
  try {
    if (dm_->tblUser->State() != dsBrowse) dm_->tblUser->Post();
  } catch (const std::exception& e) {
    posted = false;
    Dialogs().message(this, QStringLiteral("The changes to %1 were not saved: %2")
                                .arg(EditedUserName(), QString::fromUtf8(e.what())));
  }
  if (posted) {
    // The row is already saved here, so a failing refresh is reported but does not turn the result
    // into false. tblStatUser is refreshed before FillUserList, which reads the list of the
    // statistics page from it.
    try {
      dm_->tblStatUser->Refresh();
      dm_->tblAdministrator->Refresh();
      FillUserList();
    } catch (const std::exception& e) {
      Dialogs().message(this, QString::fromUtf8(e.what()));
    }
  }
  ShowUser();
  return posted;
}

// The grid rules call this through Ready. Only an inserted row is posted here, not one that is
// merely being edited; a blank login or a failed post refuses the click. After that the data
// module must still have a selected user.
bool TfrmMain::HoursReady() {
  TAdsTable* t = dm_->tblUser;
  if (t->Active() && t->State() == dsInsert) {
    // The hours belong to a saved user: a new one is saved first, as its
    // navigator's post would.
    if (t->FieldByName(QStringLiteral("USERNAME"))->AsString().trimmed().isEmpty()) {
      Dialogs().message(this, QLatin1String(kHoursNeedALogin));
      eLogin->setFocus();
      return false;
    }
    if (!UserPost()) return false;  // it said why
  }
  if (dm_->HasSelectedUser()) return true;
  Dialogs().message(this, QLatin1String(kHoursNeedAUser));
  return false;
}

// A login of blanks only counts as missing, so the questions and messages built on this do not
// show an empty name.
QString TfrmMain::EditedUserName() const {
  const QString name = dm_->tblUser->FieldByName(QStringLiteral("USERNAME"))->AsString().trimmed();
  return name.isEmpty() ? QStringLiteral("the new user") : name;
}

void TfrmMain::UserCancel() {
  if (dm_->tblUser->State() != dsBrowse) dm_->tblUser->Cancel();
  ShowUser();
}

// A row being inserted is only cancelled, without a question. For a saved user the dependent rows
// are counted and named before the administrator confirms, and an error at any of these steps ends
// in a message.
void TfrmMain::UserDelete() {
  TAdsTable* t = dm_->tblUser;
  if (!t->Active() || t->IsEmpty()) return;
  if (t->State() == dsInsert) {
    t->Cancel();
    ShowUser();
    return;
  }
  try {
    const int id = t->FieldByName(QStringLiteral("USERID"))->AsInteger();
    const QString name = t->FieldByName(QStringLiteral("USERNAME"))->AsString();
    QStringList deleted, kept;
    int total = 0;
    // Rows to be deleted and rows that only lose their owner go into separate lists, and just the
    // first kind adds to total. With 3 rows in A and 2 in B to delete and 1 in C reassigned, the
    // question speaks of 5 rows (3 in A, 2 in B) and names 1 in C as staying.
    for (const UserRows& r : dm_->RowsOfUser(id)) {
      (r.reassigned ? kept : deleted) << QStringLiteral("%1 in %2").arg(r.count).arg(r.table);
      if (!r.reassigned) total += r.count;
    }
    QString text = QStringLiteral("Delete user \"%1\" and %2 rows of his own").arg(name).arg(total);
    text += deleted.isEmpty() ? QStringLiteral("?") : QStringLiteral(" (%1)?").arg(deleted.join(QStringLiteral(", ")));
    if (!kept.isEmpty())
      text += QStringLiteral("\nHis shared favourites stay, without an owner (%1).").arg(kept.join(QStringLiteral(", ")));
    text += QStringLiteral("\nHis events, tracking and audit rows stay for the reports.");
    if (!Dialogs().confirm(this, text)) return;
    dm_->DeleteUser(id);
    FillUserList();
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
  ShowUser();
}

void TfrmMain::bChangePasswordClick() {
  TfrmNewPassword dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  dm_->SetUserPassword(dialog.ePassword->text());
  ShowUser();
}

// ---- Administrative settings ------------------------------------------------------------------

QWidget* TfrmMain::BuildSettingsPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  seAuditDepth = new QSpinBox(page);
  seAuditDepth->setObjectName(QStringLiteral("seAuditDepth"));
  seAuditDepth->setRange(0, 100);
  teSessionTimeout = new QTimeEdit(page);
  teSessionTimeout->setObjectName(QStringLiteral("teSessionTimeout"));
  teSessionTimeout->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  chbAllowUnexpired = new QCheckBox(
      QStringLiteral("Allow unexpired sessions (\"Save my user name and password\" on login box)"), page);
  chbAllowUnexpired->setObjectName(QStringLiteral("chbAllowUnexpired"));
  // valueChanged and timeChanged also fire when ShowAdmin fills the controls. EditAdmin therefore
  // checks showing_; without that, merely showing the settings could put the row into edit state.
  connect(seAuditDepth, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { EditAdmin("HISTORY_DOMAIN_DEPTH", v); });
  // The timeout is stored as a fraction of a day: 00:30:00 is 1800000 ms, which divided by
  // 86400000 gives about 0.0208.
  connect(teSessionTimeout, &QTimeEdit::timeChanged, this,
          [this](const QTime& t) { EditAdmin("SESSION_TIMEOUT", t.msecsSinceStartOfDay() / 86400000.0); });
  connect(chbAllowUnexpired, &QCheckBox::clicked, this, [this](bool on) { EditAdmin("SESSION_ALLOW_UNEXPIRED", on); });
  auto* depth = new QHBoxLayout;
  depth->addWidget(seAuditDepth);
  depth->addWidget(new QLabel(QStringLiteral("Audit domain/path depth - This controls how many levels within \n"
                                             "a domain will be saved"),
                              page));
  form->addRow(QStringLiteral("Audit depth:"), depth);
  form->addRow(QStringLiteral("Session timeout"), teSessionTimeout);
  form->addRow(chbAllowUnexpired);
  auto* nav = new QHBoxLayout;
  const std::pair<const char*, std::function<void()>> buttons[] = {
      {"Save", [this] { AdminSave(); }}, {"Cancel", [this] { AdminCancel(); }}, {"Refresh", [this] { AdminRefresh(); }}};
  for (const auto& [caption, handler] : buttons) {
    auto* b = new QPushButton(QLatin1String(caption), page);
    connect(b, &QPushButton::clicked, this, handler);
    nav->addWidget(b);
  }
  nav->addStretch();
  bAdminPass = new QPushButton(QStringLiteral("Set Administrative Password"), page);
  bAdminPass->setObjectName(QStringLiteral("bAdminPass"));
  connect(bAdminPass, &QPushButton::clicked, this, &TfrmMain::bAdminPassClick);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addLayout(nav);
  layout->addWidget(bAdminPass, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

// Fills the settings controls from the table. When it is closed or empty the controls keep what
// they showed before.
void TfrmMain::ShowAdmin() {
  showing_ = true;
  TAdsTable* t = dm_->tblAdmin;
  if (t->Active() && !t->IsEmpty()) {
    seAuditDepth->setValue(t->FieldByName(QStringLiteral("HISTORY_DOMAIN_DEPTH"))->AsInteger());
    const double timeout = t->FieldByName(QStringLiteral("SESSION_TIMEOUT"))->AsFloat();
    // Only the part after the decimal point is a time of day: 1.5 gives 0.5, which is 43200000 ms
    // or 12:00:00. A fraction just below 1 can round up to 86400000, which is no valid time of
    // day; the remainder turns it into 00:00:00.
    teSessionTimeout->setTime(QTime::fromMSecsSinceStartOfDay(int(std::llround((timeout - std::floor(timeout)) * 86400000.0)) % 86400000));
    chbAllowUnexpired->setChecked(t->FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->AsBoolean());
  }
  showing_ = false;
}

void TfrmMain::EditAdmin(const char* field, const QVariant& value) {
  if (showing_) return;
  TAdsTable* t = dm_->tblAdmin;
  try {
    if (t->State() == dsBrowse) t->Edit();
    t->FieldByName(QLatin1String(field))->SetValue(value);
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
}

bool TfrmMain::AdminSave() {
  bool posted = true;
  try {
    if (dm_->tblAdmin->State() != dsBrowse) dm_->tblAdmin->Post();
  } catch (const std::exception& e) {
    posted = false;
    Dialogs().message(this, QStringLiteral("The administrative settings were not saved: %1").arg(QString::fromUtf8(e.what())));
  }
  ShowAdmin();
  return posted;
}

void TfrmMain::AdminCancel() {
  if (dm_->tblAdmin->State() != dsBrowse) dm_->tblAdmin->Cancel();
  ShowAdmin();
}

void TfrmMain::AdminRefresh() {
  try {
    // A pending change is settled before the reload, and First then moves to the first record,
    // which ShowAdmin reads.
    dm_->tblAdmin->CheckBrowseMode();
    dm_->tblAdmin->Refresh();
    dm_->tblAdmin->First();
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
  ShowAdmin();
}

// ---- Closing ------------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery() {
  struct Pending {
    TAdsTable* table;
    QString question;
    std::function<bool()> save;
    std::function<void()> drop;
    int page;
  };
  // The empty question marks the user entry, whose text is made only when asked because it
  // contains the login. The last number is the position of the tab in the constructor's addTab
  // order, so moving a tab means changing it here too.
  const Pending pending[] = {
      {dm_->tblUser, QString(), [this] { return UserPost(); }, [this] { UserCancel(); }, 0},
      {dm_->tblAdmin, QStringLiteral("Save the changes to the administrative settings?"), [this] { return AdminSave(); },
       [this] { AdminCancel(); }, 2},
  };
  for (const Pending& p : pending) {
    if (!p.table->Active() || p.table->State() == dsBrowse) continue;
    pages->setCurrentIndex(p.page);   // the question names what the page shows
    const QString question =
        p.question.isEmpty() ? QStringLiteral("Save the changes to %1?").arg(EditedUserName()) : p.question;
    switch (Dialogs().ask(this, question)) {
      case Answer::Yes:
        // The failed save has already shown its message. The window stays open with the row's page
        // in front, so the entry can be corrected.
        if (!p.save()) return false;
        break;
      case Answer::No:
        p.drop();
        break;
      // Cancel ends the round but does not undo a row already saved or dropped by the answer
      // before it.
      case Answer::Cancel:
        return false;
    }
  }
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (FormCloseQuery()) e->accept();
  else e->ignore();
}

void TfrmMain::bAdminPassClick() {
  // Until frmSetPass exists the button does nothing. show does not block, so that window may
  // already be open behind this one; raise and activateWindow bring it to the front.
  if (!frmSetPass) return;
  frmSetPass->show();
  frmSetPass->raise();
  frmSetPass->activateWindow();
}

}  // namespace velm::admin
