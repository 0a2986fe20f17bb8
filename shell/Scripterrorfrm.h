#pragma once
// The notice that a page has script errors. Its caller creates it once and
// keeps it, so the details stay open or closed as the user left them.
#include "shell/ShellDialog.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QFrame;

namespace velm::shell {

class TfrmScriptError : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmScriptError(QWidget* owner);

  QLabel* Label1;
  QCheckBox* chbShowDialog;
  QCheckBox* chbNoScripts;
  QFrame* pDetails;
  QPlainTextEdit* mm;
  QPushButton* pPrev;  // property "Tag": 0 details hidden, 1 shown
  QPushButton* bClose;  // result 2

  void pPrevClick();
  int DetailsTag() const { return tag_; }

 private:
  int tag_ = 0;
};

}  // namespace velm::shell
using velm::shell::TfrmScriptError;
