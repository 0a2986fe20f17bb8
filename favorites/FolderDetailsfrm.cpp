/*
 * Shows a favourites folder's details in a dialog, asks how far the changes reach and has them
 * stored. RunFolderDetails reads the row, fills the form once, then loops over form, scope
 * question and write until the write succeeds, the user cancels or the row has gone. The form lays
 * its controls' values over the details it was filled with, so what it does not show comes back
 * unchanged. The row as read goes along with the write, and a change made meanwhile comes back as
 * an exception.
 */
#include "favorites/FolderDetailsfrm.h"

#include "components/WindowPlacement.h"
#include "favorites/LinkDetailsfrm.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm::favorites {

// Folder-only is checked from the start and Ok is the default button, so a plain Enter leaves the
// rows below as they are. The caller reads rb1 once the dialog is accepted.
TfrmRadioDialog::TfrmRadioDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Confirm details changing"));
  auto* column = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Do you want to apply changes to this folder only, or do you want to apply it "
                                         "to all subfolders and favorites items as well?"),
                          this);
  text->setWordWrap(true);
  column->addWidget(text);
  rb0 = new QRadioButton(QStringLiteral("Apply changes to this folder only"), this);
  rb1 = new QRadioButton(QStringLiteral("Apply changes to this folder, subfolders and subitems"), this);
  rb0->setChecked(true);
  column->addWidget(rb0);
  column->addWidget(rb1);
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

TfrmFolderDetails::TfrmFolderDetails(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Folder details"));
  auto* column = new QVBoxLayout(this);
  pNotOwner = new QLabel(QString::fromLatin1(kMsgNotOwner), this);
  pNotOwner->setObjectName(QStringLiteral("pNotOwner"));
  pNotOwner->setAlignment(Qt::AlignCenter);
  pNotOwner->setStyleSheet(QStringLiteral("background-color: #FFCC33; padding: 4px;"));
  pNotOwner->hide();
  column->addWidget(pNotOwner);

  // The fields sit inside p so that Fill can disable them together; the notice above and the
  // buttons below stay outside and keep working.
  p = new QWidget(this);
  auto* form = new QFormLayout(p);
  eTitle = new QLineEdit(p);
  eTitle->setObjectName(QStringLiteral("eTitle"));
  eTitle->setMaxLength(100);
  eQK = new QLineEdit(p);
  eQK->setObjectName(QStringLiteral("eQK"));
  eQK->setMaxLength(kQuickKeyMaxLength);
  link_type = new QToolButton(p);
  link_type->setObjectName(QStringLiteral("link_type"));
  link_type->setIconSize(QSize(32, 16));
  link_type->setAutoRaise(true);
  form->addRow(QStringLiteral("Description"), eTitle);
  form->addRow(QStringLiteral("Quick Key"), eQK);
  form->addRow(QStringLiteral("Page color:"), link_type);
  auto* defaults = new QGroupBox(QStringLiteral("Defaut page settings"), p);
  auto* settings = new QFormLayout(defaults);
  cbGraphics = new QComboBox(defaults);
  // In these three lists the position of an entry is the stored number: Fill selects by it and
  // Details returns it. Reordering a list would change the meaning of stored rows.
  cbGraphics->addItems(GraphicsList());
  cbPopups = new QComboBox(defaults);
  cbPopups->addItems(PopupsList());
  cbMultimedia = new QComboBox(defaults);
  cbMultimedia->addItems(MultimediaList());
  settings->addRow(QStringLiteral("Graphics"), cbGraphics);
  settings->addRow(QStringLiteral("Popups"), cbPopups);
  settings->addRow(QStringLiteral("Multimedia"), cbMultimedia);
  form->addRow(defaults);
  column->addWidget(p, 1);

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

  pmFavorites = new QMenu(this);
  pmFavorites->setObjectName(QStringLiteral("pmFavorites"));
  miFavColor = MakeColorMenu(this, [this](int colorRef) { SetChosenColor(colorRef); });
  miFavColor->setObjectName(QStringLiteral("miFavColor"));
  pmFavorites->addMenu(miFavColor);

  connect(link_type, &QToolButton::clicked, this, [this] { link_typeClick(QCursor::pos()); });
  connect(bHelp, &QPushButton::clicked, this, [] { velm::ApplicationHelp(velm::kHelpCommandContext, 206); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(400, 260);
}

void TfrmFolderDetails::Fill(const FolderDetails& d, bool mayChange) {
  loaded_ = d;
  mayChange_ = mayChange;
  cbGraphics->setCurrentIndex(d.graphics);
  cbPopups->setCurrentIndex(d.popups);
  eTitle->setText(d.title);
  eQK->setText(d.quickKey);
  eTitle->setReadOnly(!mayChange);
  pNotOwner->setVisible(!mayChange);
  p->setEnabled(mayChange);
  SetChosenColor(d.color);
  cbMultimedia->setCurrentIndex(d.multimedia);
}

FolderDetails TfrmFolderDetails::Details() const {
  FolderDetails d = loaded_;
  d.title = eTitle->text();
  // A key of blanks only becomes empty and so counts as no key.
  d.quickKey = eQK->text().trimmed();
  d.color = color_;
  // A combo box reports -1 when nothing is selected, for instance after Fill passed a number
  // outside the list; that becomes 0 here.
  d.graphics = std::max(0, cbGraphics->currentIndex());
  d.popups = std::max(0, cbPopups->currentIndex());
  d.multimedia = std::max(0, cbMultimedia->currentIndex());
  return d;
}

void TfrmFolderDetails::SetChosenColor(int colorRef) {
  // The number is what Details returns and the icon is only its picture, so Fill and the colour
  // menu both come through here to keep the two in step.
  color_ = colorRef;
  link_type->setIcon(QIcon(QPixmap::fromImage(ColorSwatch(colorRef).scaled(32, 16))));
}

void TfrmFolderDetails::link_typeClick(const QPoint& global) {
  // "Color" is offered to the owner or an administrator only.
  miFavColor->menuAction()->setVisible(mayChange_);
  miFavColor->menuAction()->setEnabled(mayChange_);
  pmFavorites->popup(global);
}

void TfrmFolderDetails::BitBtn1Click() {
  // An empty key or an unset Available skips the test. A key can still be taken between this test
  // and the write; RunFolderDetails handles that through EQuickKeyTaken.
  const FolderDetails d = Details();
  if (!d.quickKey.isEmpty() && QuickKeys.Available && !QuickKeys.Available(d.guid, d.quickKey)) {
    DetailsUi().message(this, QString::fromLatin1(kMsgQuickKeyUsed));
    return;
  }
  accept();
}

DetailsResult RunFolderDetails(const DetailsContext& context, int dbid) {
  // None means that no dialog was shown: no valid id, no store or data module, or a row that is
  // missing or not a folder.
  if (dbid < 1 || !context.store || !context.dm) return DetailsResult::None;
  FavoriteDetailsStore details(context.dm->AdsConnection1, context.store);
  QVariantMap row = details.Row(dbid);
  if (row.isEmpty() || !row.value(QStringLiteral("IS_FOLDER")).toBool()) return DetailsResult::None;
  // The quick key is looked up by GUID, so a row without one gets it first and is read again.
  if (row.value(QStringLiteral("GUID")).toString().isEmpty()) {
    details.EnsureGuid(dbid);
    row = details.Row(dbid);
  }
  // Read after EnsureGuid, so the base for the later comparison is not older than that write.
  FavoriteRowRead read = context.store->ReadRow(dbid);
  const QuickKeyAccess keys = QuickKeysOf(context.dm);
  FolderDetails d = FolderDetailsOfRow(row);
  d.quickKey = keys.OfGuid(d.guid);
  const bool mayChange = MayChange(d.ownerId, context.store->User());

  TfrmFolderDetails dialog(context.owner);
  dialog.QuickKeys = keys;
  dialog.Fill(d, mayChange);
  velm::CentreOver(&dialog, context.owner);
  // A further round shows the same dialog without filling it again, which is what keeps the user's
  // input after a refusal.
  for (;;) {
    if (DetailsUi().exec(dialog) != QDialog::Accepted) return DetailsResult::Cancelled;
    const FolderDetails result = dialog.Details();
    bool subtree = false;
    if (mayChange) {
      TfrmRadioDialog confirm(context.owner);
      // Cancelling this question ends the whole command; it does not lead back to the form.
      if (DetailsUi().exec(confirm) != QDialog::Accepted) return DetailsResult::Cancelled;
      subtree = confirm.rb1->isChecked();
    }
    // Nothing is written unless all of it is: the folder's row, the rows
    // below and the quick key. On any refusal or failure the dialog keeps
    // what the user chose.
    try {
      details.StoreFolder(result, subtree, &read, mayChange);
    } catch (const EFavoriteChanged&) {
      // As in the link dialog: what changed is said, and a second OK stores
      // over the row as read now.
      const FavoriteRowRead fresh = context.store->ReadRow(dbid);
      // No values means the row no longer exists, so another round would have nothing to store
      // over.
      if (fresh.values.isEmpty()) {
        DetailsUi().message(&dialog, QString::fromLatin1(kMsgDeletedMeanwhile));
        return DetailsResult::NotStored;
      }
      const QStringList written = FolderWriteFields(result).keys();
      DetailsUi().message(&dialog, ChangedMeanwhileMessage(context.store->ChangedColumns(read, fresh, written), fresh.values, true));
      // Without this the next write would carry the old read and be refused for the same change
      // again.
      read = fresh;
      continue;
    } catch (const EQuickKeyTaken&) {
      DetailsUi().message(&dialog, QString::fromLatin1(kMsgQuickKeyUsed));
      continue;
    } catch (const std::exception& e) {
      // A table busy past its time-out, or a write that failed: all undone.
      DetailsUi().message(&dialog, QString::fromLatin1(kMsgNotSaved).arg(QString::fromLocal8Bit(e.what())));
      continue;
    }
    // Reached only after StoreFolder returned without an exception. A user without the right to
    // change gets here too, and NotStored tells the caller so.
    RefreshQuickKeys(context.dm, result.quickKey);
    return mayChange ? DetailsResult::Stored : DetailsResult::NotStored;
  }
}

}  // namespace velm::favorites
