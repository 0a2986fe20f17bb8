#pragma once
// The splash window shown while the modules start; they advance Progress.
#include <QWidget>

class QProgressBar;
class QLabel;

namespace velm::shell {

class TfrmSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSplash(QWidget* owner = nullptr);
  QProgressBar* Progress = nullptr;  // 0..100
  // Advances Progress by `step` (the modules' StepBy).
  void StepBy(int step);
  // The start is over: the bar shows it full.
  void Complete();
};

}  // namespace velm::shell
using velm::shell::TfrmSplash;

extern TfrmSplash* frmSplash;
