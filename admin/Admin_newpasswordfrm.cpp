/*
 * Asks for a new password twice in masked fields and closes as accepted only when
 * TdmMain::CheckNewPassword returns an empty message. Any other message is shown and the dialog
 * stays open for another try. The accepted text is not stored here; it stays in the public
 * ePassword field.
 */
#include "admin/Admin_newpasswordfrm.h"

#include "admin/AdminDialogs.h"
#include "components/WindowPlacement.h"
#include "admin/Admin_maindm.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace velm::admin {

TfrmNewPassword::TfrmNewPassword(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmNewPassword"));
  setWindowTitle(QStringLiteral("New password"));
  ePassword = new QLineEdit(this);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  eConfirmation = new QLineEdit(this);
  eConfirmation->setObjectName(QStringLiteral("eConfirmation"));
  for (QLineEdit* e : {ePassword, eConfirmation}) e->setEchoMode(QLineEdit::Password);
  bOk = new QPushButton(QStringLiteral("Ok"), this);
  // Enter in either field presses the default button, so bOkClick also runs from the keyboard.
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(bOk, &QPushButton::clicked, this, &TfrmNewPassword::bOkClick);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Password "), this), 0, 0);
  grid->addWidget(ePassword, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Confirmation"), this), 1, 0);
  grid->addWidget(eConfirmation, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

// Centres the dialog on its owner at each show. Passing this as the timer's context drops the
// delayed call if the dialog is destroyed first.
void TfrmNewPassword::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  CentreOver(this, parentWidget());
  ePassword->setFocus();
  // Pending events run once the window is on screen: run here, they would
  // bring the window system's first answer about the still unsized window
  // and leave the dialog squashed to it.
  QTimer::singleShot(0, this, [] { QCoreApplication::processEvents(); });
}

// focusConfirmation starts false, so after a rejected entry the focus goes to ePassword unless
// CheckNewPassword sets the flag.
void TfrmNewPassword::bOkClick() {
  bool focusConfirmation = false;
  const QString message = TdmMain::CheckNewPassword(ePassword->text(), eConfirmation->text(), &focusConfirmation);
  if (message.isEmpty()) {
    accept();
    return;
  }
  Dialogs().message(this, message);
  (focusConfirmation ? eConfirmation : ePassword)->setFocus();
}

}  // namespace velm::admin
