/*
 * Blinks a named element by showing an overlay above it on a timer. Start creates the flash, and
 * each Tick checks whether it is still the newest and has steps left, measures the element again
 * and moves the overlay there. Finish stops the timer, reports the end and schedules the object's
 * deletion. FlashCounter is shared by all flashes: raising it makes an older one end at its next
 * tick.
 */
#include "shell/KestrovaFlash.h"

#include <QPainter>

namespace velm {

int FlashCounter = 0;

// Small elements blink longer. The limits are exclusive: 200 x 100 gives 20000 and so 2000 ms,
// while exactly 10000 still gives 3000 ms.
int FlashDurationForArea(qint64 area) {
  if (area > 30000) return 1000;
  if (area > 10000) return 2000;
  return 3000;
}

QString FlashElementKey(const QString& element) {
  // The first match wins, so a longer key must stand before the shorter one it begins with:
  // "statusbar/zone/" finds "statusbar/zone", and an unlisted "statusbar/x/" falls through to
  // "statusbar/".
  static const char* const kKeys[] = {
      "statusbar/popups", "statusbar/status", "statusbar/ads",   "statusbar/https",  "statusbar/zone",
      "statusbar/progress", "statusbar/",     "address/",        "menu/",            "favorites/buttons",
      "pages/buttons",    "pages/tree",       "pages/status",    "pages/",           "nav_bar/",
      "exp_panel/",       "favorites/tree",   "favorites/status", "favorites/",      "adv_panel/",
      "browser/",         "tabs/",            "search/results/", "search/"};
  for (const char* key : kKeys)
    if (element.startsWith(QLatin1String(key))) return QLatin1String(key);
  return {};
}

// What the flash draws: a one-pixel frame (style 0), a plain panel of the
// overlay colour (style 1) or a diagonal cross-hatch (style 2).
class TKestrovaFlash::Overlay : public QWidget {
 public:
  Overlay(QWidget* form, int style, QColor colour) : QWidget(form), style_(style), colour_(colour) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }
  int step = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect();
    if (style_ == 0) {
      p.setPen(step % 2 == 0 ? QColor(239, 239, 255) : QColor(48, 48, 128));
      // A one-pixel pen draws one pixel beyond the rectangle's width and height, so it is shrunk
      // to keep the right and bottom edges visible.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (style_ == 1) {
      p.fillRect(r, colour_);
      p.setPen(colour_.darker(140));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      p.fillRect(r, QBrush(QColor(239, 239, 255), Qt::DiagCrossPattern));
    }
  }

 private:
  int style_;
  QColor colour_;
};

TKestrovaFlash* TKestrovaFlash::Start(int flashId, const QString& element, int duration, int style,
                                      QColor overlayColor, FlashElements& elements, ControlClock& clock) {
  if (style < 0 || style > 2) return nullptr;  // no such drawing: the flash ends at once
  return new TKestrovaFlash(flashId, element, duration, style, overlayColor, elements, clock);
}

// A negative duration becomes 1, and 1 / 150 allows 0 steps, so the first tick ends the flash.
// Without a form no overlay is made.
TKestrovaFlash::TKestrovaFlash(int flashId, const QString& element, int duration, int style, QColor overlayColor,
                               FlashElements& elements, ControlClock& clock)
    : Style(style), FlashId(flashId), Duration(duration < 0 ? 1 : duration), OverlayColor(overlayColor),
      Element(element + QLatin1Char('/')), elements_(elements) {
  if (QWidget* form = elements_.FlashForm()) overlay_ = new Overlay(form, style, overlayColor);
  timer_ = clock.createTimer([this] { Tick(); });
  timer_->start(style == 1 ? kFlashOverlayHalfMs : kFlashStepMs);
}

// The form is the overlay's parent and may have deleted it already; the QPointer is null then.
TKestrovaFlash::~TKestrovaFlash() {
  if (overlay_) delete overlay_.data();
}

bool TKestrovaFlash::Drawing() const { return overlay_ && overlay_->isVisible(); }

bool TKestrovaFlash::FlashElementRect() {
  QWidget* form = elements_.FlashForm();
  if (!form || !overlay_) {
    Aborted = true;
    return false;
  }
  const QString key = FlashElementKey(Element);
  QRect measured;
  // When measuring fails the previous rectangle stays. Before the first success it is empty, its
  // area is 0 and the duration 3000 ms.
  if (!key.isEmpty() && elements_.MeasureFlashElement(key, &measured)) FormRect = measured;
  const qint64 area = qAbs(qint64(FormRect.width()) * FormRect.height());
  Duration = FlashDurationForArea(area);
  return true;
}

void TKestrovaFlash::Tick() {
  if (done_) return;
  // Style 1 needs two ticks for a step, and counts it when the panel is hidden. A duration of 1000
  // allows 1000 / 150 = 6 steps, so twelve ticks.
  if (Style == 1 && overlayShown_) {
    // The second half of a step: the panel goes away again.
    overlayShown_ = false;
    if (overlay_) overlay_->hide();
    ++steps_;
    if (!elements_.FlashForm()) Aborted = true;
    if (Aborted) Finish(false);
    return;
  }
  // Before every step: a newer flash, or the steps the last measurement allows, end it.
  if (FlashId != FlashCounter || steps_ >= Duration / kFlashStepMs) return Finish(true);
  if (!FlashElementRect()) return Finish(false);
  if (FormRect.isEmpty()) {
    // No element: the step passes with nothing drawn.
    if (Style != 1) ++steps_;
    else overlayShown_ = true;
    return;
  }
  overlay_->step = steps_;
  overlay_->setGeometry(FormRect);
  overlay_->show();
  overlay_->raise();
  overlay_->update();
  if (Style == 1) overlayShown_ = true;
  else ++steps_;
}

void TKestrovaFlash::Finish(bool repaint) {
  if (done_) return;
  done_ = true;
  if (timer_) timer_->stop();
  // After an abort the form is not touched again.
  if (repaint && overlay_) overlay_->hide();
  // Clearing the pointer keeps the destructor from deleting the overlay.
  if (Aborted) overlay_.clear();  // the form owns it and is going away
  emit finished();
  // Deletion is deferred because Finish runs inside the callback of the timer this object owns.
  deleteLater();
}

}  // namespace velm
