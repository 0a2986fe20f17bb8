/*
 * Changes the root password from a window with three masked fields. Button1Click hands the texts
 * to TdmMain::ChangeRootPassword, shows the message it returns and picks the next step from that
 * message. Cancel, Esc and a successful change go through Done, which empties the fields before
 * closing.
 */
#include "admin/Admin_setpass.h"

#include "admin/AdminDialogs.h"
#include "components/WindowPlacement.h"
#include "admin/Admin_maindm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QPushButton>

namespace velm::admin {

TfrmSetPass* frmSetPass = nullptr;

TfrmSetPass::TfrmSetPass(TdmMain* dm, QWidget* parent) : QWidget(parent, Qt::Window), dm_(dm) {
  setObjectName(QStringLiteral("frmSetPass"));
  setWindowTitle(QStringLiteral("Set Administrative Password"));
  auto* form = new QFormLayout(this);
  ePasswordOld = new QLineEdit(this);
  ePasswordNew = new QLineEdit(this);
  ePasswordConfirm = new QLineEdit(this);
  ePasswordOld->setObjectName(QStringLiteral("ePasswordOld"));
  ePasswordNew->setObjectName(QStringLiteral("ePasswordNew"));
  ePasswordConfirm->setObjectName(QStringLiteral("ePasswordConfirm"));
  for (QLineEdit* e : {ePasswordOld, ePasswordNew, ePasswordConfirm}) e->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Old password"), ePasswordOld);
  form->addRow(QStringLiteral("New password"), ePasswordNew);
  form->addRow(QStringLiteral("Confirm"), ePasswordConfirm);
  Button1 = new QPushButton(QStringLiteral("Change password"), this);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  // Outside a QDialog this does not make Enter press the button; keyPressEvent does that.
  Button1->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(bCancel);
  form->addRow(buttons);
  connect(Button1, &QPushButton::clicked, this, &TfrmSetPass::Button1Click);
  connect(bCancel, &QPushButton::clicked, this, &TfrmSetPass::Done);
}

// A spontaneous show event comes from the window system, for instance on restoring a minimized
// window, and must not move a window the user has already placed.
void TfrmSetPass::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) CentreOver(this, parentWidget());
  ePasswordOld->setFocus();
}

// The keypad's Enter carries KeypadModifier, so that flag is masked out. Enter with Ctrl, Shift or
// Alt falls through to the base class.
void TfrmSetPass::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    Done();
  } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
             (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // As in a dialog: Enter presses the button that has the focus, else the default one.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    (focused && isAncestorOf(focused) ? focused : Button1)->click();
  } else {
    QWidget::keyPressEvent(e);
  }
}

void TfrmSetPass::Done() {
  // No password stays typed in the window for its next opening.
  for (QLineEdit* e : {ePasswordOld, ePasswordNew, ePasswordConfirm}) e->clear();
  close();
}

// The outcome is known only by comparing the message with shared constants, so their texts must
// match what ChangeRootPassword returns. For a message other than these three the window stays
// open and no field is chosen for the focus.
void TfrmSetPass::Button1Click() {
  const QString message = dm_->ChangeRootPassword(ePasswordOld->text(), ePasswordNew->text(), ePasswordConfirm->text());
  Dialogs().message(this, message);
  if (message == QLatin1String(kPasswordChanged)) Done();
  else if (message == QLatin1String(kShortPassword)) ePasswordNew->setFocus();
  else if (message == QLatin1String(kNewPasswordsDiffer)) ePasswordConfirm->setFocus();
}

}  // namespace velm::admin
