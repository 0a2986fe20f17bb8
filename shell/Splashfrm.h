#pragma once
// The splash window shown while the modules start; they advance Progress.
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

class QProgressBar;
class QLabel;

namespace velm::shell {

// The product name drawn as the splash's large picture. Draws on an image:
// any thread may call it.
QImage SplashTitlePicture();
// Draws the picture ahead on the calling thread (the start's warm-up, while
// the main thread starts the engine); the splash takes it, or waits for it
// while it is being drawn, instead of drawing it itself.
void PrepareSplashTitle();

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
