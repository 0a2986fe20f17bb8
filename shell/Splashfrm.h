#pragma once
// The splash window shown while the modules start; they advance Progress.
#include <QElapsedTimer>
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
  // Shows the bar's new value at once (the start runs no message loop), at
  // most once a frame: a faster change is not seen.
  void PaintProgress();
  // The start is over: the bar shows it full.
  void Complete();

 private:
  QElapsedTimer lastPaint_;
};

}  // namespace velm::shell
using velm::shell::TfrmSplash;

extern TfrmSplash* frmSplash;
