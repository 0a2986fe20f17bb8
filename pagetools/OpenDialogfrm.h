#pragma once
// "Open": asks for an address or a local file to open, in the active page or
// a new one. OK is enabled only while the address holds something to open;
// a local path opens as its file: address, and a relative one is refused in
// the dialog, which stays open.
#include "shell/ShellDialog.h"

class QCheckBox;
class QFileDialog;
class QLabel;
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
  QLabel* lError;  // why OK opened nothing

  // What OK accepted: the address to open.
  QString Address() const { return address_; }

  void Button2Click();
  void eURLChange();
  void done(int result) override;

 private:
  QString address_;
};

}  // namespace velm::shell
