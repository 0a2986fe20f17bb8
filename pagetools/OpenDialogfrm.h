#pragma once
// "Open": asks for an address or a local file to open, in the active page or
// a new one. OK is enabled only while the address holds something to open.
#include "shell/ShellDialog.h"

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;

namespace velm::shell {

class TfrmOpenDialog : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmOpenDialog(QWidget* owner);

  QLineEdit* eURL;
  QCheckBox* chbNewPage;  // "Open in new page"
  QPushButton *bOpen, *bCancel, *Button2;  // Button2: "Browse"
  QFileDialog* OpenDialog1;

  void Button2Click();
  void eURLChange();
};

}  // namespace velm::shell
