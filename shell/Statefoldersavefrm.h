#pragma once
// Asks for the name of the favourites folder that open or marked pages are
// saved into. "&Help" asks the application's help for context 210.
#include "shell/ShellDialog.h"

class QLabel;
class QLineEdit;

namespace velm::shell {

class TfrmStateFolderSave : public velm::ShellDialog {
  Q_OBJECT
 public:
  explicit TfrmStateFolderSave(QWidget* owner);

  QLabel* Label1;
  QLineEdit* eFolder;
  QPushButton* BitBtn3;  // "&Help"
  QPushButton* bOk;      // result 1
  QPushButton* bCancel;  // result 2

  void BitBtn3Click();
};

}  // namespace velm::shell
using velm::shell::TfrmStateFolderSave;
