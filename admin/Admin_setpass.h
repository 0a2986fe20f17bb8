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

  QLineEdit* ePasswordOld = nullptr;
  QLineEdit* ePasswordNew = nullptr;
  QLineEdit* ePasswordConfirm = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  TdmMain* dm_;
};

extern TfrmSetPass* frmSetPass;

}  // namespace velm::admin
