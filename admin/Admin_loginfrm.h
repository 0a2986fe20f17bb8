#pragma once
// The administrator's log-in dialog "Login": the pick list of the root
// administrator and the administrators, and the password.
#include "admin/Admin_maindm.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velm::admin {

class TfrmAdminLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAdminLogin(const std::vector<LoginChoice>& choices, QWidget* parent = nullptr);

  QComboBox* cbLogin = nullptr;
  QLineEdit* ePassword = nullptr;
  QPushButton* bOk = nullptr;
  QPushButton* bCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The prompt of the real program: the dialog, modal, centred on the screen.
class DialogLoginPrompt : public AdminLoginPrompt {
 public:
  bool Execute(const std::vector<LoginChoice>& choices, int* index, QString* password) override;
};

}  // namespace velm::admin
