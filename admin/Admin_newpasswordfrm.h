#pragma once
// "New password": a user's new password typed twice.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velm::admin {

class TfrmNewPassword : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNewPassword(QWidget* owner);
  void bOkClick();

  QLineEdit* ePassword = nullptr;
  QLineEdit* eConfirmation = nullptr;
  QPushButton* bOk = nullptr;
  QPushButton* bCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace velm::admin
