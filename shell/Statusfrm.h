#pragma once
// A small stay-on-top window with a caption and a progress bar, for long operations.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace velm::shell {

class TfrmStatus : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmStatus(QWidget* owner = nullptr);
  QLabel* Status = nullptr;
  QProgressBar* Progress = nullptr;
  int Total = 0;  // items to process
  int Done = 0;   // items processed so far
};

}  // namespace velm::shell
using velm::shell::TfrmStatus;

extern TfrmStatus* frmStatus;
