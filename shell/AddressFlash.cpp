/*
 * Draws a blinking frame over a widget from a timer and then removes itself. Start() refuses a box
 * it cannot overlay; after that Step() alone drives the frame number, the repaint and the end.
 */
#include "shell/AddressFlash.h"

#include <QPainter>

namespace velm {

QColor AddressFlashColor(int frame) { return frame % 2 == 0 ? QColor(224, 224, 255) : QColor(112, 112, 20); }

TAddressFlash* TAddressFlash::Start(QWidget* box, ControlClock& clock) {
  if (!box || !box->parentWidget() || !box->isVisible()) return nullptr;
  return new TAddressFlash(box, clock);
}

TAddressFlash::TAddressFlash(QWidget* box, ControlClock& clock) : QWidget(box->parentWidget()), box_(box) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(box->geometry().adjusted(-1, -1, 1, 1));
  timer_ = clock.createTimer([this] { Step(); });
  timer_->start(kAddressFlashStepMs);
}

// frame_ goes from -1 to 0 at 150 ms and reaches 13 at 2100 ms; the step at 2250 ms ends the
// flash.
void TAddressFlash::Step() {
  // Each frame stays until the next; the last one for one more step.
  if (++frame_ >= kAddressFlashFrames || !box_) {
    timer_->stop();
    hide();
    // Deferred, because this runs inside the callback of a timer the object owns.
    deleteLater();
    return;
  }
  if (box_) setGeometry(box_->geometry().adjusted(-1, -1, 1, 1));
  if (frame_ == 0) {
    show();
    raise();
  }
  update();
}

void TAddressFlash::paintEvent(QPaintEvent*) {
  if (frame_ < 0) return;
  QPainter painter(this);
  painter.setPen(AddressFlashColor(frame_));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace velm
