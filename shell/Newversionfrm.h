#pragma once
// The notice of a newer version: both version numbers and the way to the
// download page ("&Go to homepage", result 6) or "&Cancel" (7).
#include "shell/ShellDialog.h"

class QLabel;

namespace velm::shell {

class TfrmNewVersion : public velm::ShellDialog {
  Q_OBJECT
 public:
  // The running and the newest version numbers (major*100000 + minor*1000 + release).
  TfrmNewVersion(QWidget* owner, int running, int latest);

  QLabel* l1;
  QLabel* l2;
  QLabel* Label1;
  QLabel* Label3;
  QPushButton* bYes;
  QPushButton* bNo;
};

}  // namespace velm::shell
using velm::shell::TfrmNewVersion;
