#include "store/Loginfrm.h"

#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("Login"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* grid = new QGridLayout(panel);
  eUserName = new QLineEdit(panel);
  eUserName->setObjectName(QStringLiteral("eUserName"));
  ePassword = new QLineEdit(panel);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  ePassword->setEchoMode(QLineEdit::Password);
  chbSave = new QCheckBox(QStringLiteral("Never ask me for user name/password"), panel);
  chbSave->setObjectName(QStringLiteral("chbSave"));
  grid->addWidget(new QLabel(QStringLiteral("User Name"), panel), 0, 0);
  grid->addWidget(eUserName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password"), panel), 1, 0);
  grid->addWidget(ePassword, 1, 1);
  grid->addWidget(chbSave, 2, 0, 1, 2);

  auto* strip = new QHBoxLayout;
  BitBtn3 = new QPushButton(QStringLiteral("Help"), this);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setDefault(true);
  strip->addWidget(BitBtn3);
  strip->addStretch(1);
  strip->addWidget(BitBtn1);
  strip->addWidget(BitBtn2);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(BitBtn3); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(panel);
  layout->addLayout(strip);
  resize(230, 119);
  // Grown to what its contents need in the font it shows with (the whole
  // text of the check box), before its window is made: the window system's
  // first answer about the window, which the log-in's pending events bring
  // as it shows, then carries the same size and squashes nothing.
  ensurePolished();
  layout->activate();
}

QString TfrmLogin::HelpText() {
  return QStringLiteral("Default username: \"") + velm::DefaultUserName() +
         QStringLiteral("\". Ask your system administrator for the password.");
}

void TfrmLogin::FormActivate() {
  if (dmKestrova) {
    setWindowTitle(dmKestrova->ProductTitle);
    dmKestrova->BringToFront();
  }
}

void TfrmLogin::FormShow() {
  if (eUserName->text().isEmpty())
    eUserName->setFocus();
  else
    ePassword->setFocus();
  QCoreApplication::processEvents();
}

void TfrmLogin::BitBtn3Click(QObject*) {
  if (dmKestrova)
    dmKestrova->UseDialogs().ShowMessage(this, HelpText());
}

void TfrmLogin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

bool TfrmLogin::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(e);
}

namespace {

class LoginForm : public velm::LoginDialog {
 public:
  void HideSaveBox() override {
    const int h = form_.chbSave->sizeHint().height();
    form_.chbSave->hide();
    // The panel's smaller size reaches the form's layout now, not at its
    // next turn of events: resized before, the form would keep the box's room.
    form_.chbSave->parentWidget()->updateGeometry();
    form_.layout()->activate();
    form_.resize(form_.width(), std::max(0, form_.height() - h));
  }
  void SetUserName(const QString& name) override { form_.eUserName->setText(name); }
  QString UserName() const override { return form_.eUserName->text(); }
  QString Password() const override { return form_.ePassword->text(); }
  bool SaveChecked() const override { return form_.chbSave->isChecked(); }
  bool Execute() override { return form_.exec() == QDialog::Accepted; }

 private:
  TfrmLogin form_;
};

}  // namespace

namespace velm {

std::unique_ptr<LoginDialog> CreateLoginForm() { return std::make_unique<LoginForm>(); }

}  // namespace velm
