/*
 * Edits the properties of one favourite link in a modal dialog and writes them back.
 * RunLinkDetails drives it: the row becomes a LinkDetails, Fill puts that into the controls,
 * Details reads it back after OK, and the store writes it. The loop repeats with the same dialog
 * until the link is stored, the user cancels or the row is gone. The row as read before the dialog
 * opened goes along with the write, so a change made elsewhere in the meantime is noticed. Modal
 * runs, messages and the colour picker go through DetailsUi, where they can be replaced in one
 * place.
 */
#include "favorites/LinkDetailsfrm.h"

#include "components/TabImageList.h"
#include "components/WindowPlacement.h"
#include "favorites/AddFavoritefrm.h"
#include "favorites/FavoritesRules.h"
#include "favorites/Favoritesfrm.h"
#include "favorites/FolderDetailsfrm.h"
#include "favorites/Icondm.h"
#include "favorites/Install.h"
#include "favorites/LoginWizardPort.h"
#include "platform/ads/AdsTable.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <typeinfo>

namespace velm::favorites {

// Returns the one shared instance, made on first use. Assigning to a member changes the behaviour
// for all later dialogs in the program until it is set back.
FavoriteDetailsUi& DetailsUi() {
  static FavoriteDetailsUi ui{
      [](QDialog& dialog) { return dialog.exec(); },
      [](QWidget* parent, const QString& text) { QMessageBox::information(parent, QStringLiteral("Velmorant"), text); },
      [](QWidget* parent, const QColor& initial) { return QColorDialog::getColor(initial, parent); }};
  return ui;
}

// Builds the colour menu as a child of parent. An entry with a value of 0 or more reports it at
// once; a negative value stands for a free choice and opens the colour picker. The callback is
// copied into each action, so it may be a temporary, but whatever it captures must live as long as
// parent.
QMenu* MakeColorMenu(QWidget* parent, const std::function<void(int colorRef)>& chosen) {
  auto* menu = new QMenu(QStringLiteral("Color"), parent);
  for (const MenuValue& v : ColorEntries()) {
    QPixmap swatch(12, 12);
    swatch.fill(v.value >= 0 ? QColor::fromRgb(ColorRefToRgb(v.value)) : Qt::transparent);
    QAction* a = menu->addAction(QIcon(swatch), QString::fromLatin1(v.caption));
    const int value = v.value;
    QObject::connect(a, &QAction::triggered, parent, [parent, value, chosen] {
      if (value >= 0) return chosen(value);
      const QColor c = DetailsUi().askColor(parent, Qt::black);
      // A cancelled picker returns an invalid colour, and the old one then stays. The mask removes
      // the alpha byte that rgb() sets: 0xFF102030 becomes 0x102030.
      if (c.isValid()) chosen(RgbToColorRef(c.rgb() & 0xFFFFFF));
    });
  }
  return menu;
}

// ---- security settings ---------------------------------------------------------

TfrmLinkDetailsSecurity::TfrmLinkDetailsSecurity(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Security settings"));
  auto* column = new QVBoxLayout(this);
  // boxes, SecurityOptions() and the state arrays share one index, so a new option has to take the
  // same position in all of them.
  for (int i = 0; i < kSecurityOptions; ++i) {
    const SecurityOption& o = SecurityOptions()[i];
    boxes[i] = new QCheckBox(QString::fromLatin1(o.caption), this);
    boxes[i]->setObjectName(QLatin1String(o.box));
    boxes[i]->setTristate(true);
    // The middle state is a placeholder until SetStates puts the link's values in.
    boxes[i]->setCheckState(Qt::PartiallyChecked);
    // An option that is not available stays visible but disabled, with the reason as its tooltip.
    if (const char* why = MissingSecurityOption(o)) {
      boxes[i]->setCheckState(Qt::Unchecked);
      boxes[i]->setEnabled(false);
      boxes[i]->setToolTip(QString::fromUtf8(why));
    }
    column->addWidget(boxes[i]);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  bOk = new QPushButton(QStringLiteral("&Ok"), this);
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  row->addWidget(bOk);
  row->addWidget(bCancel);
  column->addLayout(row);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The whole array is kept besides being shown, because States needs the original values of the
// disabled options.
void TfrmLinkDetailsSecurity::SetStates(const std::array<int, kSecurityOptions>& states) {
  states_ = states;
  for (int i = 0; i < kSecurityOptions; ++i)
    boxes[i]->setCheckState(Qt::CheckState(BoxOfSecurity(SecurityOptions()[i], states[i])));
}

// Starts from the values given to SetStates and replaces those of available options. A disabled
// box therefore does not overwrite what is stored for its option.
std::array<int, kSecurityOptions> TfrmLinkDetailsSecurity::States() const {
  std::array<int, kSecurityOptions> states = states_;
  for (int i = 0; i < kSecurityOptions; ++i)
    if (!MissingSecurityOption(SecurityOptions()[i]))
      states[i] = SecurityOfBox(SecurityOptions()[i], int(boxes[i]->checkState()));
  return states;
}

// ---- the dialog ----------------------------------------------------------------

namespace {

// For graphics, popups, autorefresh and multimedia the index of the item is itself the stored
// value, so the order of items must not change.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  return c;
}

// Keeps the list's order, so a combo index can be used directly as an index into the list, as
// Details does with RatingList().
QStringList Captions(const std::vector<ListEntry>& list) {
  QStringList out;
  for (const ListEntry& e : list) out << QString::fromLatin1(e.caption);
  return out;
}

// Disabling the panel disables its children as well. The normal colour is taken from the parent,
// since the panel's own palette may still hold the grey of an earlier call.
void Greyed(QWidget* panel, bool grey) {
  panel->setEnabled(!grey);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::WindowText, grey ? Qt::gray : panel->parentWidget()->palette().color(QPalette::WindowText));
  panel->setPalette(pal);
}

}  // namespace

// Builds the three tabs and the buttons and connects them. The controls hold no link until Fill is
// called.
TfrmLinkDetails::TfrmLinkDetails(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Link properties"));
  auto* column = new QVBoxLayout(this);
  pNotOwner = new QLabel(QString::fromLatin1(kMsgNotOwner), this);
  pNotOwner->setObjectName(QStringLiteral("pNotOwner"));
  pNotOwner->setAlignment(Qt::AlignCenter);
  pNotOwner->setAutoFillBackground(true);
  pNotOwner->setStyleSheet(QStringLiteral("background-color: #FFCC33; padding: 4px;"));
  pNotOwner->hide();
  column->addWidget(pNotOwner);
  pc = new QTabWidget(this);
  column->addWidget(pc, 1);

  // General.
  tsGeneral = new QWidget(pc);
  auto* general = new QGridLayout(tsGeneral);
  eTitle = new QLineEdit(tsGeneral);
  eTitle->setObjectName(QStringLiteral("eTitle"));
  // QLineEdit applies the limit to setText as well as to typing, so Details never returns a title
  // longer than 100 characters.
  eTitle->setMaxLength(100);
  eUrl = new QLineEdit(tsGeneral);
  eUrl->setObjectName(QStringLiteral("eUrl"));
  eUrl->setMaxLength(255);
  bStickyLabel = new QToolButton(tsGeneral);
  bStickyLabel->setCheckable(true);
  bStickyLabel->setText(QStringLiteral("StickyLabel"));
  bStickyLabel->setToolTip(QStringLiteral("StickyLabel"));
  auto* login = new QGroupBox(QStringLiteral("Login"), tsGeneral);
  auto* loginGrid = new QGridLayout(login);
  chbLogin = new QCheckBox(QStringLiteral("Automatic login"), login);
  chbUseDestination = new QCheckBox(QStringLiteral("Load page after login:"), login);
  eDestination = new QLineEdit(login);
  eDestination->setObjectName(QStringLiteral("eDestination"));
  eDestination->setMaxLength(255);
  bLoginWizard = new QPushButton(QStringLiteral("Login page Wizard"), login);
  loginGrid->addWidget(chbLogin, 0, 0);
  loginGrid->addWidget(bLoginWizard, 0, 1, Qt::AlignRight);
  loginGrid->addWidget(chbUseDestination, 1, 0);
  loginGrid->addWidget(eDestination, 1, 1);
  cbRating = Combo(tsGeneral, "cbRating", Captions(RatingList()));
  eQK = new QLineEdit(tsGeneral);
  eQK->setObjectName(QStringLiteral("eQK"));
  eQK->setMaxLength(kQuickKeyMaxLength);
  ico = new QLabel(tsGeneral);
  ico->setFixedSize(20, 20);
  ico->setAlignment(Qt::AlignCenter);
  ico->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter picks up the mouse release on the icon.
  ico->installEventFilter(this);
  bEditIcon = new QPushButton(QStringLiteral("Edit"), tsGeneral);
  link_color = new QToolButton(tsGeneral);
  link_color->setObjectName(QStringLiteral("link_color"));
  link_color->setIconSize(QSize(32, 16));
  link_color->setAutoRaise(true);
  // r is the current grid row, and the last widget of each row advances it. After rows 0 to 4 it
  // is 5, so the stretch set at the end goes to an empty row and pushes the others up.
  int r = 0;
  general->addWidget(new QLabel(QStringLiteral("Name"), tsGeneral), r, 0);
  general->addWidget(eTitle, r, 1, 1, 3);
  general->addWidget(bStickyLabel, r++, 4);
  general->addWidget(new QLabel(QStringLiteral("URL"), tsGeneral), r, 0);
  general->addWidget(eUrl, r++, 1, 1, 4);
  general->addWidget(login, r++, 0, 1, 5);
  general->addWidget(new QLabel(QStringLiteral("Rating"), tsGeneral), r, 0);
  general->addWidget(cbRating, r, 1);
  general->addWidget(new QLabel(QStringLiteral("Quick Key"), tsGeneral), r, 2, Qt::AlignRight);
  general->addWidget(eQK, r++, 3, 1, 2);
  general->addWidget(new QLabel(QStringLiteral("Icon"), tsGeneral), r, 0);
  auto* iconRow = new QHBoxLayout;
  iconRow->addWidget(ico);
  iconRow->addWidget(bEditIcon);
  iconRow->addStretch(1);
  general->addLayout(iconRow, r, 1);
  general->addWidget(new QLabel(QStringLiteral("Page color:"), tsGeneral), r, 2, Qt::AlignRight);
  general->addWidget(link_color, r++, 3, Qt::AlignLeft);
  general->setRowStretch(r, 1);
  general->setColumnStretch(1, 1);
  pc->addTab(tsGeneral, QStringLiteral("General"));

  // Page settings.
  tsPageSettings = new QWidget(pc);
  auto* page = new QFormLayout(tsPageSettings);
  chbNewpage = new QCheckBox(QStringLiteral("Always open link in new page"), tsPageSettings);
  cbGraphics = Combo(tsPageSettings, "cbGraphics", GraphicsList());
  cbPopups = Combo(tsPageSettings, "cbPopups", PopupsList());
  cbAutorefresh = Combo(tsPageSettings, "cbAutorefresh", Captions(AutorefreshList()));
  cbMultimedia = Combo(tsPageSettings, "cbMultimedia", MultimediaList());
  bSecurity = new QPushButton(QStringLiteral("Security settings"), tsPageSettings);
  page->addRow(chbNewpage);
  page->addRow(QStringLiteral("Graphics"), cbGraphics);
  page->addRow(QStringLiteral("Popups"), cbPopups);
  page->addRow(QStringLiteral("Autorefresh"), cbAutorefresh);
  page->addRow(QStringLiteral("Multimedia"), cbMultimedia);
  page->addRow(bSecurity);
  pc->addTab(tsPageSettings, QStringLiteral("Page settings"));

  // Multi-user.
  tsMultiUser = new QWidget(pc);
  auto* multi = new QVBoxLayout(tsMultiUser);
  rgPrivate = new QGroupBox(QStringLiteral("Access mode"), tsMultiUser);
  auto* modes = new QVBoxLayout(rgPrivate);
  // The two buttons share rgPrivate as parent, which makes them exclusive. Private is stored as
  // access mode 1, Public as 0.
  rbPublic = new QRadioButton(QStringLiteral("Public"), rgPrivate);
  rbPrivate = new QRadioButton(QStringLiteral("Private"), rgPrivate);
  modes->addWidget(rbPublic);
  modes->addWidget(rbPrivate);
  multi->addWidget(rgPrivate);
  auto* info = new QFormLayout;
  // Goes over the addresses of the members, because the loop creates the fields and assigns them.
  for (QLineEdit** e : {&eOwner, &eLastVisitor, &eLastVisitTime}) {
    *e = new QLineEdit(tsMultiUser);
    (*e)->setReadOnly(true);
    (*e)->setFrame(false);
  }
  info->addRow(QStringLiteral("Owner:"), eOwner);
  info->addRow(QStringLiteral("Last visitor:"), eLastVisitor);
  info->addRow(QStringLiteral("Last visit time:"), eLastVisitTime);
  multi->addLayout(info);
  multi->addStretch(1);
  pc->addTab(tsMultiUser, QStringLiteral("Multi-user"));

  auto* buttons = new QHBoxLayout;
  bHelp = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(bHelp);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(bCancel);
  column->addLayout(buttons);

  // The chosen colour goes through SetChosenColor, so the swatch and the value that Details
  // returns change together.
  pmFavoritesColor = MakeColorMenu(this, [this](int colorRef) { SetChosenColor(colorRef); });
  pmFavoritesColor->setObjectName(QStringLiteral("pmFavoritesColor"));

  bLoginWizard->setToolTip(QStringLiteral("Learn the login form of this site"));

  // toggled also fires when Fill sets the boxes, which is why both handlers test filling_.
  connect(chbLogin, &QCheckBox::toggled, this, [this] { chbLoginClick(); });
  connect(chbUseDestination, &QCheckBox::toggled, this, [this] { chbUseDestinationClick(); });
  connect(bSecurity, &QPushButton::clicked, this, [this] { bSecurityClick(); });
  connect(bEditIcon, &QPushButton::clicked, this, [this] { EditIconClick(); });
  connect(link_color, &QToolButton::clicked, this, [this] { link_colorClick(QCursor::pos()); });
  connect(bHelp, &QPushButton::clicked, this, [] { velm::ApplicationHelp(velm::kHelpCommandContext, 209); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(bLoginWizard, &QPushButton::clicked, this, [this] {
    // The port is asked at the moment of the click, and nothing happens while no wizard is
    // installed. The id comes from loaded_, so it is the link last given to Fill.
    if (LoginPageWizardPort* wizard = loginPageWizardPort.Get()) wizard->LearnLoginPage(loaded_.dbid);
  });
  resize(480, 360);
}

// The icon follows the state of the Edit button. Disabling the button, or the tab that holds it,
// therefore stops clicks on the icon as well, and no separate permission test is needed.
bool TfrmLinkDetails::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ico && event->type() == QEvent::MouseButtonRelease && bEditIcon->isEnabled()) {
    EditIconClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Shows a link and remembers it in loaded_ as the base for Details. When mayChange is false the
// three tabs are disabled and the notice about the owner appears, while the values remain
// readable.
void TfrmLinkDetails::Fill(const LinkDetails& d, bool mayChange) {
  filling_ = true;
  loaded_ = d;
  mayChange_ = mayChange;
  cbGraphics->setCurrentIndex(d.graphics);
  (d.accessMode == 1 ? rbPrivate : rbPublic)->setChecked(true);
  cbPopups->setCurrentIndex(d.popups);
  chbNewpage->setChecked(d.newPage);
  eTitle->setText(d.title);
  eOwner->setText(d.ownerName);
  eLastVisitor->setText(d.lastVisitorName);
  eLastVisitTime->setText(d.lastVisit.isValid() ? QLocale::system().toString(d.lastVisit, QLocale::ShortFormat) : QString());
  cbAutorefresh->setCurrentIndex(d.autoRefresh);
  eQK->setText(d.quickKey);
  // A rating that is not in the list shows the first entry.
  cbRating->setCurrentIndex(std::max(0, PositionOfValue(RatingList(), d.rating)));
  // The values already stand as "Automatic login" shows them.
  eUrl->setText(d.url);
  eDestination->setText(d.destination);
  // This can emit toggled. Without filling_ the handler would swap the two addresses that were
  // just set.
  chbLogin->setChecked(d.login);
  bStickyLabel->setChecked(d.sticky);
  chbUseDestination->setChecked(d.useDestination);
  filling_ = false;
  // Has to follow the reset of filling_, because chbUseDestinationClick returns at once while it
  // is set and the destination field would keep its old state.
  UpdateLoginControls();
  // Only the owner or an administrator changes the link.
  pNotOwner->setVisible(!mayChange);
  for (QWidget* panel : {tsGeneral, tsPageSettings, tsMultiUser}) Greyed(panel, !mayChange);
  SetChosenColor(d.color);
  cbMultimedia->setCurrentIndex(d.multimedia);
  // Has no control on this dialog; the value waits here for the security window and for Details.
  security_ = d.security;
}

// Starts from the loaded link, so values without a control, such as the id, the GUID and the
// owner, pass through unchanged. A combo box without a selection gives -1, which is turned into 0
// for rating, graphics, popups and multimedia.
LinkDetails TfrmLinkDetails::Details() const {
  LinkDetails d = loaded_;
  d.title = eTitle->text();
  d.url = eUrl->text();
  d.destination = eDestination->text();
  d.login = chbLogin->isChecked();
  d.useDestination = chbUseDestination->isChecked();
  d.sticky = bStickyLabel->isChecked();
  const int rating = cbRating->currentIndex();
  d.rating = rating >= 0 ? RatingList()[rating].value : 0;
  d.color = color_;
  d.newPage = chbNewpage->isChecked();
  d.graphics = std::max(0, cbGraphics->currentIndex());
  d.popups = std::max(0, cbPopups->currentIndex());
  d.autoRefresh = cbAutorefresh->currentIndex();
  d.multimedia = std::max(0, cbMultimedia->currentIndex());
  d.security = security_;
  d.accessMode = rbPrivate->isChecked() ? 1 : 0;
  // Trimmed, so a key made of blanks counts as no key.
  d.quickKey = eQK->text().trimmed();
  return d;
}

// With URL "start" and destination "inbox", a toggle gives URL "inbox" and destination "start",
// and the next toggle puts them back. An empty destination leaves both fields alone, since a swap
// would empty the URL.
void TfrmLinkDetails::chbLoginClick() {
  if (filling_) return;
  // The page after log-in and the log-in page change places.
  const QString destination = eDestination->text();
  if (!destination.isEmpty()) {
    eDestination->setText(eUrl->text());
    eUrl->setText(destination);
  }
  UpdateLoginControls();
}

void TfrmLinkDetails::UpdateLoginControls() {
  chbUseDestination->setEnabled(chbLogin->isChecked());
  chbUseDestinationClick();
}

// The destination box keeps its tick while automatic login is off, so both boxes have to be tested
// before the field is opened for typing.
void TfrmLinkDetails::chbUseDestinationClick() {
  if (filling_) return;
  const bool on = chbUseDestination->isChecked() && chbLogin->isChecked();
  eDestination->setEnabled(on);
}

// Does not mark the icon as edited, so the one shown at the start is not written back. Only
// EditIconClick sets that mark.
void TfrmLinkDetails::SetIcon(const QImage& icon) {
  icon_ = icon;
  ico->setPixmap(QPixmap::fromImage(icon));
}

// color_ holds the value that is stored; the scaled swatch is for display.
void TfrmLinkDetails::SetChosenColor(int colorRef) {
  color_ = colorRef;
  link_color->setIcon(QIcon(QPixmap::fromImage(ColorSwatch(colorRef).scaled(32, 16))));
}

// The editor works on the icon handed to it, and the dialog takes the result over on OK alone.
// Cancel leaves both the icon and the edited mark as they were.
void TfrmLinkDetails::EditIconClick() {
  TfrmEditIcon editor(this);
  editor.SetIcon(icon_);
  if (DetailsUi().exec(editor) != QDialog::Accepted) return;
  SetIcon(editor.Icon());
  iconEdited_ = true;
}

void TfrmLinkDetails::link_colorClick(const QPoint& global) {
  if (mayChange_) pmFavoritesColor->popup(global);
}

// An OK in the security window changes just this dialog's copy. It is written with the rest of the
// link, and cancelling the link dialog discards it.
void TfrmLinkDetails::bSecurityClick() {
  TfrmLinkDetailsSecurity security(this);
  security.SetStates(security_);
  if (DetailsUi().exec(security) == QDialog::Accepted) security_ = security.States();
}

// Closes the dialog only when the values pass. CheckLinkDetails gives the reason for a refusal as
// text, or an empty text when there is none, and the focus then goes to the destination field. An
// empty quick key needs no check.
void TfrmLinkDetails::BitBtn1Click() {
  const LinkDetails d = Details();
  if (const QString why = CheckLinkDetails(d); !why.isEmpty()) {
    DetailsUi().message(this, why);
    eDestination->setFocus();
    return;
  }
  // The key is only checked here; it is bound once the dialog is confirmed.
  if (!d.quickKey.isEmpty() && QuickKeys.Available && !QuickKeys.Available(d.guid, d.quickKey)) {
    DetailsUi().message(this, QString::fromLatin1(kMsgQuickKeyUsed));
    return;
  }
  accept();
}

// ---- the entries -----------------------------------------------------------------

QuickKeyAccess QuickKeysOf(TdmKestrova* dm) {
  QuickKeyAccess access;
  // Tested on each call and not once, because the table may be closed while a dialog is open. The
  // lambdas keep their own copies of dm and this test, so they stay usable after this function
  // returns, as long as the data module exists.
  const auto usable = [dm] { return dm && dm->tblQK && dm->tblQK->Active(); };
  access.OfGuid = [dm, usable](const QString& guid) {
    // An incomplete or empty GUID is not looked up and simply has no key.
    if (!usable() || guid.size() != kGuidLength) return QString();
    return dm->tblQK->LookupValue(QStringLiteral("GUID"), guid, QStringLiteral("ID")).toString();
  };
  access.Available = [dm, usable](const QString& guid, const QString& key) {
    // Without an open table no key counts as free, so a typed key is refused. Clearing the key
    // still works, because BitBtn1Click skips the check then.
    if (!usable()) return false;
    const QString id = QStringLiteral("ID");
    // A key without a row is free. A key with a row is available only to the link that already
    // holds it: if "m" belongs to this GUID the answer is true, and for another link's GUID it is
    // false.
    if (!dm->tblQK->LookupValue(id, key, QStringLiteral("DBID")).isValid()) return true;
    return dm->tblQK->LookupValue(id, key, QStringLiteral("GUID")).toString() == guid;
  };
  return access;
}

void RefreshQuickKeys(TdmKestrova* dm, const QString& boundKey) {
  // The program's quick-key table reads the key a dialog bound.
  if (!boundKey.isEmpty() && dm && dm->tblQK && dm->tblQK->Active()) dm->tblQK->Refresh();
}

namespace {

QImage TreeImage(TdmIcon* icons, int index) {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared first; without an image list the result is
  // then fully transparent.
  img.fill(Qt::transparent);
  if (icons && icons->ilTree) {
    // The painter lives in this inner block so that it has finished before the image is returned.
    QPainter p(&img);
    icons->ilTree->Draw(p, 0, 0, index);
  }
  return img;
}

}  // namespace

// Runs the dialog for one favourite and reports the outcome. None means that no link dialog was
// shown, Cancelled that the user left it, and NotStored that the row was gone or the store
// declined. Folders are handed to RunFolderDetails, but only when the call comes from the tree.
DetailsResult RunLinkDetails(const DetailsContext& context, int dbid, bool fromTree) {
  if (dbid < 1 || !context.store || !context.dm) return DetailsResult::None;
  FavoriteDetailsStore details(context.dm->AdsConnection1, context.store);
  QVariantMap row = details.Row(dbid);
  if (row.isEmpty()) return DetailsResult::None;
  if (row.value(QStringLiteral("IS_FOLDER")).toBool()) {
    if (!fromTree) return DetailsResult::None;
    return RunFolderDetails(context, dbid);
  }
  // A link gets its GUID now, kept even when the dialog is cancelled.
  if (row.value(QStringLiteral("GUID")).toString().isEmpty()) {
    details.EnsureGuid(dbid);
    // Read again so that the new GUID is in the row; the quick key is looked up by it below.
    row = details.Row(dbid);
  }
  // What OK writes is checked against the row as shown now.
  FavoriteRowRead read = context.store->ReadRow(dbid);
  const QuickKeyAccess keys = QuickKeysOf(context.dm);
  LinkDetails d = LinkDetailsOfRow(row, details.StartUrl(dbid));
  d.ownerName = details.UserName(d.ownerId);
  d.lastVisitorName = details.UserName(row.value(QStringLiteral("LAST_USERID")).toInt());
  d.quickKey = keys.OfGuid(d.guid);
  // Decided once and used both for greying the tabs and for options.fields, so what is shown as
  // locked is also left out of the write.
  const bool mayChange = MayChange(d.ownerId, context.store->User());

  TfrmLinkDetails dialog(context.owner);
  dialog.QuickKeys = keys;
  dialog.Fill(d, mayChange);
  // Indexes below 4 are raised to 4, which is also used without an icon module: 2 gives 4, 9 stays
  // 9.
  dialog.SetIcon(TreeImage(context.icons, context.icons ? std::max(4, context.icons->FavoriteIconIndex(dbid)) : 4));
  // From the Quick Keys window the access mode and the icon are shown, not changed.
  if (!fromTree) {
    dialog.rgPrivate->setEnabled(false);
    dialog.bEditIcon->setEnabled(false);
  }
  velm::CentreOver(&dialog, context.owner);
  // The dialog object outlives each round, so after a refusal it opens again with the user's input
  // intact.
  for (;;) {
    if (DetailsUi().exec(dialog) != QDialog::Accepted) return DetailsResult::Cancelled;
    const LinkDetails result = dialog.Details();
    FavoriteDetailsStore::LinkOptions options;
    options.fields = mayChange;
    options.privacy = fromTree;
    // An unchanged icon is not written, and neither is one from the Quick Keys window, where
    // editing it is disabled.
    options.storeIcon = fromTree && dialog.IconEdited();
    options.icon = dialog.Icon();
    // Points at the local snapshot. After a conflict that snapshot is replaced, and the next round
    // compares against the newer row.
    options.read = &read;
    bool stored = false;
    // Nothing is written unless all of it is: on any refusal or failure the
    // dialog comes back with what the user typed.
    try {
      stored = details.StoreLink(result, options);
    } catch (const EFavoriteChanged&) {
      // The row is read again and the user told what changed; a second OK
      // stores the dialog's values over the row as read now.
      const FavoriteRowRead fresh = context.store->ReadRow(dbid);
      // An empty result means that the row was deleted in the meantime, so another round would
      // have nothing to write to.
      if (fresh.values.isEmpty()) {
        DetailsUi().message(&dialog, QString::fromLatin1(kMsgDeletedMeanwhile));
        return DetailsResult::NotStored;
      }
      // Collects the columns this OK would write, with the same privacy option as the store
      // itself, for comparing the old row with the new one.
      const QStringList written = LinkWriteOfDetails(result, options.privacy).fields.keys();
      DetailsUi().message(&dialog, ChangedMeanwhileMessage(context.store->ChangedColumns(read, fresh, written), fresh.values, false));
      // Without this the next OK would be checked against the outdated row and fail in the same
      // way again.
      read = fresh;
      continue;
    } catch (const EQuickKeyTaken&) {
      // Possible even though BitBtn1Click checked the key, since it may have been bound elsewhere
      // between that check and the write.
      DetailsUi().message(&dialog, QString::fromLatin1(kMsgQuickKeyUsed));
      continue;
    } catch (const std::exception& e) {
      // A table busy past its time-out, or a write that failed: all undone.
      DetailsUi().message(&dialog, QString::fromLatin1(kMsgNotSaved).arg(QString::fromLocal8Bit(e.what())));
      continue;
    }
    // Comes after the store, as the key is bound there; a cancelled or failed round does not get
    // here.
    RefreshQuickKeys(context.dm, result.quickKey);
    return stored ? DetailsResult::Stored : DetailsResult::NotStored;
  }
}

// Opens the dialog outside the tree, so folders are ignored and the access mode and icon stay
// locked. Any outcome other than None, Cancelled included, refreshes the attributes on the
// favourites sheet if there is one. Exceptions that RunLinkDetails does not handle itself, such as
// a failed first read, end in the log and do not reach the caller.
void ShowLinkDetails(int dbid) {
  if (!dmKestrova) return;
  try {
    // The cast gives null when there is no icon module of this type; the dialog then opens with an
    // empty icon.
    DetailsContext context{dmKestrova, Store(), qobject_cast<TdmIcon*>(dmKestrova->dmIcon), frmMain};
    if (RunLinkDetails(context, dbid, false) == DetailsResult::None) return;
    if (TfrFavorites* sheet = Sheet()) sheet->ShowSelectedAttributes();
  } catch (const std::exception& e) {
    dmKestrova->WriteLog(QStringLiteral("TdmKestrova::ShowLinkDetails Exception:\n") + QString::fromLatin1(typeid(e).name()) +
                         QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace velm::favorites
