#pragma once
// The element flash of the command links: a named part of the main window
// blinks for one to three seconds, in one of three styles (a frame, a
// coloured overlay, a cross-hatch), without blocking the window. It draws on
// an overlay above the form, so the element's own painting stays untouched;
// hiding the overlay is the repaint that removes the drawing. Only the
// newest flash keeps drawing.
#include "components/ControlClock.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

namespace velm {

// The number of the latest flash; every flash command takes the next one.
extern int FlashCounter;

inline constexpr int kFlashStartDuration = 3000;
inline constexpr int kFlashStepMs = 150;
// Style 1: the panel is away, then shown, for this long each (a step is both).
inline constexpr int kFlashOverlayHalfMs = 100;
// Milliseconds of blinking for an element of that area (square pixels).
int FlashDurationForArea(qint64 area);
// The element-table key that `element` (the name plus "/") begins with; empty
// when it names no element.
QString FlashElementKey(const QString& element);

// The program side of a flash: measures the element on the form.
class FlashElements {
 public:
  virtual ~FlashElements() = default;
  // The form the flash draws on; null when the program is closing.
  virtual QWidget* FlashForm() = 0;
  // Makes the element visible where that is its rule, then gives its
  // rectangle in the form's client coordinates; false when no control shows it.
  virtual bool MeasureFlashElement(const QString& key, QRect* formRect) = 0;
};

class TKestrovaFlash : public QObject {
  Q_OBJECT
 public:
  // Starts a flash; it deletes itself when it ends. Null for a style
  // other than 0, 1 and 2, which draws nothing.
  static TKestrovaFlash* Start(int flashId, const QString& element, int duration, int style, QColor overlayColor,
                               FlashElements& elements, ControlClock& clock = ControlClock::system());
  ~TKestrovaFlash() override;

  int Style;
  int FlashId;
  int Duration;
  QColor OverlayColor;
  QString Element;  // the element name with one more "/"
  QRect FormRect;
  bool Aborted = false;
  // Steps drawn so far.
  int Steps() const { return steps_; }
  // Whether the overlay is on screen now.
  bool Drawing() const;

 signals:
  void finished();

 private:
  TKestrovaFlash(int flashId, const QString& element, int duration, int style, QColor overlayColor,
                 FlashElements& elements, ControlClock& clock);
  void Tick();
  // FlashElementRect: measures the element; false when the program is closing.
  bool FlashElementRect();
  void Finish(bool repaint);

  class Overlay;
  FlashElements& elements_;
  QPointer<Overlay> overlay_;
  std::unique_ptr<ControlTimer> timer_;
  int steps_ = 0;
  bool overlayShown_ = false;  // style 1: the second half of a step
  bool done_ = false;
};

}  // namespace velm
