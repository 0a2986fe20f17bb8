#pragma once
// The address flash: a thin frame blinks around the address box for about
// two seconds after a new page opens, so the eye finds where to type. It is
// an overlay on the box's bar, so the box's layout and text stay untouched
// and the user can type at once.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "components/ControlClock.h"

namespace velm {

inline constexpr int kAddressFlashFrames = 14;
inline constexpr int kAddressFlashStepMs = 150;  // the pause before each frame
// The colour of frame `frame` (0-based): light blue on even frames, olive on odd ones.
QColor AddressFlashColor(int frame);

class TAddressFlash : public QWidget {
  Q_OBJECT
 public:
  // Starts a flash around `box` (nothing when it is hidden or has no parent);
  // the flash deletes itself after its last frame. Returns it, or null.
  static TAddressFlash* Start(QWidget* box, ControlClock& clock = ControlClock::system());

  // The frame on screen, -1 before the first one.
  int Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TAddressFlash(QWidget* box, ControlClock& clock);
  void Step();

  QPointer<QWidget> box_;
  std::unique_ptr<ControlTimer> timer_;
  int frame_ = -1;
};

}  // namespace velm
