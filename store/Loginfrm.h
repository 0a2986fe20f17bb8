#pragma once
// The log-in dialog: user name, password and "Never ask me for user
// name/password". The log-in itself (TdmKestrova::DoLogin) sees it through
// velm::LoginDialog.
#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velm {
class LoginDialog;
}

namespace velm::store {

class TfrmLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLogin(QWidget* parent = nullptr);

  void FormActivate();
  void FormShow();
  // Help: the default user name; the password is never shown.
  void BitBtn3Click(QObject* sender = nullptr);
  // The text the Help button shows.
  static QString HelpText();

  QLineEdit* eUserName = nullptr;
  QLineEdit* ePassword = nullptr;
  QCheckBox* chbSave = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel
  QPushButton* BitBtn3 = nullptr;  // Help

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
};

}  // namespace velm::store
using velm::store::TfrmLogin;

namespace velm {
// The program's log-in dialog behind the log-in's interface.
std::unique_ptr<LoginDialog> CreateLoginForm();
}  // namespace velm
