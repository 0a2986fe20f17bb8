#pragma once
// The confirmation with a "Don't prompt me for this again" box. The caller
// sets the caption, the text and the buttons it needs, shows it modally and
// reads the box; the form itself has no behaviour beyond its results.
#include "shell/ShellDialog.h"

class QCheckBox;
class QLabel;

namespace velm::shell {

class TfrmPromptWithCheck : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmPromptWithCheck(QWidget* owner);

  QLabel* l;
  QCheckBox* chb;
  QPushButton* bYes;  // result 6
  QPushButton* bAll;  // result 10
  QPushButton* bNo;   // result 7, the default button
};

}  // namespace velm::shell
using velm::shell::TfrmPromptWithCheck;
