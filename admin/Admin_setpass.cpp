#include "admin/Admin_setpass.h"

#include "admin/AdminDialogs.h"
#include "admin/Admin_maindm.h"

#include <QFormLayout>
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
  form->addRow(Button1);
  connect(Button1, &QPushButton::clicked, this, &TfrmSetPass::Button1Click);
}

void TfrmSetPass::Button1Click() {
  const QString message = dm_->ChangeRootPassword(ePasswordOld->text(), ePasswordNew->text(), ePasswordConfirm->text(),
                                                  [this] { return Dialogs().confirm(this, QLatin1String(kConfirmEmptyRoot)); });
  if (message.isEmpty()) return;
  Dialogs().message(this, message);
  if (message == QLatin1String(kPasswordChanged) || message == QLatin1String(kPasswordEmpty)) {
    // Done: the window goes, and no password stays typed in it for its next opening.
    for (QLineEdit* e : {ePasswordOld, ePasswordNew, ePasswordConfirm}) e->clear();
    close();
  }
}

}  // namespace velm::admin
