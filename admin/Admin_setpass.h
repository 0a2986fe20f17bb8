#pragma once
// "Set Administrative Password": the root password, changed only by the root
// administrator after the old one. Exists for the whole run, hidden when closed.
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace velm::admin {

class TdmMain;

class TfrmSetPass : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSetPass(TdmMain* dm, QWidget* parent = nullptr);
  void Button1Click();
  // Cancel (and Esc): the window goes without a change.
  void Done();

  QLineEdit* ePasswordOld = nullptr;
  QLineEdit* ePasswordNew = nullptr;
  QLineEdit* ePasswordConfirm = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* bCancel = nullptr;

 protected:
  // Opens in the middle of the console's window.
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TdmMain* dm_;
};

extern TfrmSetPass* frmSetPass;

}  // namespace velm::admin
