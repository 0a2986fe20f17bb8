/*
 * Asks for an administrator and a password in a modal dialog and hands both back to the log-in.
 * The dialog checks nothing itself: Execute returns the position in the list and the typed text,
 * and the data module compares them.
 */
#include "admin/Admin_loginfrm.h"
#include "components/WindowPlacement.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace velm::admin {

TfrmAdminLogin::TfrmAdminLogin(const std::vector<LoginChoice>& choices, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmAdminLogin"));
  setWindowTitle(QStringLiteral("Login"));
  cbLogin = new QComboBox(this);
  cbLogin->setObjectName(QStringLiteral("cbLogin"));
  cbLogin->setEditable(false);
  // Items keep the order of choices, so the current index can serve as an index into that vector.
  for (const LoginChoice& c : choices) cbLogin->addItem(c.name, c.id);
  ePassword = new QLineEdit(this);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  ePassword->setEchoMode(QLineEdit::Password);
  bOk = new QPushButton(QStringLiteral("Ok"), this);
  // The default button lets Enter in the password field accept the dialog.
  bOk->setDefault(true);
  bCancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Username"), this), 0, 0);
  grid->addWidget(cbLogin, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
  grid->addWidget(ePassword, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  setFixedWidth(320);
}

void TfrmAdminLogin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  velm::CentreOver(this, nullptr);
  ePassword->setFocus();
  // Shown before any other window of the program: make sure it comes to the front.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop once the show has been handled. Events are processed after each
    // try, so the second request comes after the first has had a chance to act.
    for (int i = 0; i < 2; ++i) {
      raise();
      activateWindow();
      QCoreApplication::processEvents();
    }
  });
}

bool DialogLoginPrompt::Execute(const std::vector<LoginChoice>& choices, int* index, QString* password) {
  // The dialog lives until this function returns, so its fields can still be read after exec has
  // closed it.
  TfrmAdminLogin dialog(choices);
  // After a Cancel the output parameters stay untouched, so the caller must not rely on them.
  if (dialog.exec() != QDialog::Accepted) return false;
  *index = dialog.cbLogin->currentIndex();
  *password = dialog.ePassword->text();
  return true;
}

}  // namespace velm::admin
