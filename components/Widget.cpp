/*
 * Puts push buttons into the right corner of a main window's menu bar and runs their layout,
 * painting, mouse handling and hints. A TWidget holds the state of one button, while its
 * CaptionButtonFace, a child of a strip shared by the window's buttons, hands paint and mouse
 * events back to it. A press starts tracking, and a release over the face posts an event to the
 * window, where the event filter of the TWidget with the same index turns it into Click. Layout is
 * shared too: CalcArea on one button sizes the strip and places all its siblings. TWidgetHint
 * times the tool tip with a single timer that serves first the delay and then the hiding.
 */
#include "components/Widget.h"

#include "components/ClassLibraryErrors.h"

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace velm {

namespace {
// Object name by which StripOf tells its own strip from some other corner widget.
const char kStripName[] = "velmCaptionButtons";
constexpr int kDefaultCursorMargin = 32;

class CaptionButtonEvent : public QEvent {
 public:
  CaptionButtonEvent(int type, int index) : QEvent(QEvent::Type(type)), index(index) {}
  const int index;
};

// The corner of the menu bar that holds every button of one window; the bar
// places it by its size hint.
class CaptionButtonStrip : public QWidget {
 public:
  using QWidget::QWidget;
  // CalcArea fixes the strip's size, which also sets its minimum size, so the menu bar is given
  // exactly that size as the hint.
  QSize sizeHint() const override { return minimumSize(); }
};

// Finds the window's strip or, with create set, makes one and hands it to the bar; without create
// the result may be null. QMainWindow::menuBar makes an empty bar if the window has none.
QWidget* StripOf(QMainWindow* form, bool create) {
  QMenuBar* bar = form->menuBar();
  QWidget* strip = bar->cornerWidget(Qt::TopRightCorner);
  if (strip && strip->objectName() == QLatin1String(kStripName)) return strip;
  if (!create) return nullptr;
  strip = new CaptionButtonStrip(bar);
  strip->setObjectName(kStripName);
  bar->setCornerWidget(strip, Qt::TopRightCorner);
  strip->show();
  return strip;
}

// Lowest row of the image that is not fully transparent, counted from 1.
int VisibleRows(const QImage& image) {
  // Searching from the bottom lets the first visible pixel end the scan. A fully transparent image
  // gives 0, which CursorMargin treats as unknown.
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return y + 1;
  return 0;
}
}  // namespace

// Subtracts the hot spot from the count of visible rows: 20 rows and a hot spot at y = 4 give 16.
// Standard shapes carry neither pixmap nor mask and get the default.
int CursorMargin(const QCursor& cursor) {
  QImage image;
  if (!cursor.pixmap().isNull()) {
    image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  } else if (!cursor.mask().isNull()) {
    // Bitmap cursors: the mask marks the visible pixels.
    const QImage mask = cursor.mask().toImage().convertToFormat(QImage::Format_Mono);
    // The mask is turned into opaque and transparent pixels so that VisibleRows can test alpha in
    // both cases.
    image = QImage(mask.size(), QImage::Format_ARGB32);
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x) image.setPixel(x, y, mask.pixelIndex(x, y) ? 0xff000000 : 0);
  }
  if (image.isNull()) return kDefaultCursorMargin;
  const int rows = VisibleRows(image);
  return rows == 0 ? kDefaultCursorMargin : rows - cursor.hotSpot().y();
}

// Measures from the strip's right edge to the button's left edge, the button's own gap lying on
// its right. With w = 20 and gaps of 2, button 0 gives 2 + 16 + 2 = 20, and button 1 gives 22 + 16
// + 2 = 40.
int CaptionButtonDistance(int index, int gapsBefore, int gap, int w) {
  const int x = (w - 2) * index + 2 + gapsBefore;
  return x + w - 4 + gap;
}

// Continuing with w = h = 20 and a strip of 40: button 0 starts at x = 20 and button 1 at x = 0,
// both 18 wide and 16 high, which leaves 2 pixels between them.
QRect CaptionButtonRect(int index, int gapsBefore, int gap, int w, int h, int stripWidth) {
  const int distance = CaptionButtonDistance(index, gapsBefore, gap, w);
  return QRect(stripWidth - distance, 2, w - 2, h - 4);
}

// The button's widget: it feeds the mouse to its TWidget and paints it.
class CaptionButtonFace : public QWidget {
 public:
  CaptionButtonFace(TWidget* owner, QWidget* strip) : QWidget(strip), owner_(owner) {
    // Without tracking, moves would arrive only while a mouse button is held, and the hint would
    // never start.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
  }
  // Cuts the link to a TWidget that is going away; the handlers then do nothing with the owner.
  void Detach() { owner_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!owner_) return;
    QPainter painter(this);
    owner_->Paint(painter);
  }
  void mousePressEvent(QMouseEvent* e) override { Press(e); }
  // Qt delivers the second press of a quick pair as a double click, so it has to count as a press
  // or that click would be lost.
  void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (owner_) owner_->MoveTo(e->position().toPoint(), e->globalPosition().toPoint());
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (owner_ && e->button() == Qt::LeftButton) owner_->Release(e->position().toPoint());
    e->accept();
  }
  void leaveEvent(QEvent*) override {
    if (owner_) owner_->Leave();
  }

 private:
  void Press(QMouseEvent* e) {
    // Consumed even when the button is disabled.
    if (owner_ && e->button() == Qt::LeftButton) owner_->Press();
    e->accept();
  }
  TWidget* owner_;
};

}  // namespace velm

// ---------------------------------------------------------------------------

TWidgetHint::TWidgetHint() {
  timer_.setSingleShot(true);
}

void TWidgetHint::Start(const QString& Text, int X, int Y) {
  text_ = Text;
  x_ = X;
  y_ = Y;
  // The timer is used for two phases, so the connection of the previous phase has to go before the
  // next is made; otherwise one timeout would run both.
  QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
  QObject::connect(&timer_, &QTimer::timeout, [this] { ShowStep(); });
  timer_.start(HintPause);
  // Active from the start of the wait, not from the moment the tip appears, so that further mouse
  // moves do not restart the delay.
  active_ = true;
  shown_ = false;
}

void TWidgetHint::ShowStep() {
  timer_.stop();
  // With an empty text active_ stays true, so MoveTo does not try again until Stop has been
  // called.
  if (text_.isEmpty()) return;
  const QCursor* current = QGuiApplication::overrideCursor();
  const QPoint at(x_, y_ + velm::CursorMargin(current ? *current : QCursor()));
  QToolTip::showText(at, text_);
  QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Stop(); });
  timer_.start(HintHidePause);
  shown_ = true;
}

void TWidgetHint::Stop() {
  timer_.stop();
  // QToolTip is shared by the whole application, so it is hidden only if this hint put it up.
  if (shown_) QToolTip::hideText();
  active_ = false;
  shown_ = false;
}

// ---------------------------------------------------------------------------

TWidget::TWidget(QObject* Owner) : QObject(nullptr) {
  form_ = qobject_cast<QMainWindow*>(Owner);
  if (!form_) throw velm::EComponentError("A Widget must be owned by a form");
  // Counted before setParent makes this object a child of the form, so the first button gets index
  // 0. That is why the base class starts without a parent.
  index_ = int(form_->findChildren<TWidget*>(QString(), Qt::FindDirectChildrenOnly).size());
  setParent(form_);
  font_ = QFont("Marlett");
  // The draw and click events are posted to the form, and this filter is how they reach the
  // button.
  form_->installEventFilter(this);
  bar_ = form_->menuBar();
  QWidget* strip = velm::StripOf(form_, true);
  face_ = new velm::CaptionButtonFace(this, strip);
  face_->show();
  strip->installEventFilter(this);
  bar_->installEventFilter(this);
  CalcArea();
  ForceRedraw();
}

TWidget::~TWidget() {
  hintWindow_.Stop();
  if (form_) form_->removeEventFilter(this);
  // The QPointer is null if the face was already destroyed along with its window, and then there
  // is nothing to take down.
  if (face_) {
    face_->Detach();
    QWidget* strip = face_->parentWidget();
    // The face must be gone before the search below, which would otherwise find it and keep the
    // strip alive.
    delete face_;
    // The last button takes the corner with it.
    if (strip && !strip->findChild<velm::CaptionButtonFace*>() && bar_) {
      bar_->setCornerWidget(nullptr, Qt::TopRightCorner);
      strip->deleteLater();
    }
  }
}

QWidget* TWidget::Face() const { return face_; }

// The list includes this button itself and is empty once the form is gone.
QList<TWidget*> TWidget::Siblings() const {
  return form_ ? form_->findChildren<TWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<TWidget*>{};
}

// Buttons are square, as high as the menu bar's items.
void TWidget::CalcArea() {
  if (!form_ || !face_ || !bar_) return;
  QWidget* strip = face_->parentWidget();
  const int h = std::max(bar_->sizeHint().height(), 16);
  const int w = h;
  int stripWidth = 0;
  const QList<TWidget*> all = Siblings();
  // Sums by index and not by list position, so the order of the siblings does not matter.
  auto gapsBefore = [&all](const TWidget* b) {
    int sum = 0;
    for (const TWidget* o : all)
      if (o->index_ < b->index_) sum += o->gap_;
    return sum;
  };
  for (const TWidget* b : all)
    stripWidth = std::max(stripWidth, velm::CaptionButtonDistance(b->index_, gapsBefore(b), b->gap_, w));
  // Resizing the strip comes back through eventFilter as another CalcArea, so nothing is touched
  // here once the size fits.
  if (strip->minimumWidth() != stripWidth || strip->height() != h) {
    strip->setFixedSize(stripWidth, h);
    // The bar lays out its corner again when the corner is handed over anew.
    bar_->setCornerWidget(strip, Qt::TopRightCorner);
    strip->show();
  }
  // Places hidden buttons too, so a hidden button keeps its room and the others do not shift.
  for (TWidget* b : all) {
    if (!b->face_) continue;
    b->face_->setGeometry(velm::CaptionButtonRect(b->index_, gapsBefore(b), b->gap_, w, h, stripWidth));
    b->face_->setVisible(b->visible_);
  }
}

void TWidget::ForceRedraw() {
  if (form_) QCoreApplication::postEvent(form_, new velm::CaptionButtonEvent(velm::kDrawButtonEvent, index_));
}

bool TWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    if (event->type() == velm::kDrawButtonEvent || event->type() == velm::kButtonPressedEvent) {
      // The cast relies on these two event types being used for CaptionButtonEvent alone.
      auto* e = static_cast<velm::CaptionButtonEvent*>(event);
      // Returning false passes the event on to the filters of the other buttons.
      if (e->index != index_) return false;  // another button's
      if (event->type() == velm::kDrawButtonEvent) {
        if (face_) face_->update();
      } else {
        velm::GuardEvent([this] { Click(); });
      }
      return true;
    }
    return false;
  }
  // The menu bar or the corner changed size: the buttons move with it.
  if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange)
    QTimer::singleShot(0, this, [this] { CalcArea(); });
  // The event itself goes on to its receiver. CalcArea waits for the event loop, by which time the
  // new size is in place, and the timer's context object cancels the call if this button is
  // destroyed first.
  return false;
}

void TWidget::Click() {
  // Tested again here because the button may have been disabled while the click event was waiting
  // in the queue.
  if (!enabled_) return;
  // A popup menu takes precedence: OnClick is not called while one is set. The menu opens at the
  // lower left corner of the face.
  if (popupMenu_) {
    popupMenu_->PopupComponent = this;
    const QPoint at = face_ ? face_->mapToGlobal(QPoint(0, face_->height())) : QCursor::pos();
    popupMenu_->Popup(at.x(), at.y());
  } else if (OnClick) {
    OnClick(this);
  }
}

void TWidget::Press() {
  if (!visible_ || !enabled_) return;
  // tracking_ records that the press began on this button and lasts until the release; pressed_
  // follows whether the pointer is over the face.
  tracking_ = true;
  pressed_ = true;
  hintWindow_.Stop();
  if (face_) face_->update();
}

void TWidget::MoveTo(const QPoint& local, const QPoint& global) {
  // While the mouse button is held, Qt keeps sending moves to the pressed face even from outside
  // it, so the rectangle decides whether the button looks pushed.
  if (tracking_) {
    hintWindow_.Stop();
    const bool on = face_ && face_->rect().contains(local);
    if (on != pressed_) {
      pressed_ = on;
      face_->update();
    }
    return;
  }
  const bool on = face_ && face_->rect().contains(local);
  if (on) {
    if (!hintWindow_.Active() && showHint_ && visible_ && enabled_) hintWindow_.Start(hint_, global.x(), global.y());
  } else if (hintWindow_.Active()) {
    hintWindow_.Stop();
  }
}

void TWidget::Release(const QPoint& local) {
  pressed_ = false;
  if (tracking_) {
    // Posting lets the release handler finish before Click runs.
    if (face_ && face_->rect().contains(local) && form_)
      QCoreApplication::postEvent(form_, new velm::CaptionButtonEvent(velm::kButtonPressedEvent, index_));
    if (face_) face_->update();
  }
  tracking_ = false;
}

void TWidget::Leave() {
  if (!tracking_) hintWindow_.Stop();
}

void TWidget::Paint(QPainter& painter) {
  if (!visible_ || !face_) return;
  const QRect r = face_->rect();
  const bool pushed = enabled_ && (pressed_ || down_);
  QStyleOptionButton option;
  option.initFrom(face_);
  option.rect = r;
  option.state = QStyle::State_Raised;
  if (enabled_) option.state |= QStyle::State_Enabled;
  if (pushed) option.state = (option.state & ~QStyle::State_Raised) | QStyle::State_Sunken | QStyle::State_On;
  painter.fillRect(r, face_->palette().button());
  face_->style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, face_);
  // In a face of 18 by 16 the content is 14 by 12; it shifts by one pixel when pushed, so the
  // picture moves with the button.
  QRect content = r.adjusted(2, 2, -2, -2);
  if (pushed) content.translate(1, 1);
  content.translate(offsetLeft_, offsetTop_);
  if (image_.isNull()) {
    QFont f = font_;
    // A content height of 12 gives a 13 pixel font. The lower limit is there because setPixelSize
    // needs a value above zero.
    f.setPixelSize(std::max(content.height() + 1, 1));
    painter.setFont(f);
    painter.setPen(face_->palette().color(enabled_ ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(content, Qt::AlignCenter | Qt::TextDontClip, QString(glyph_));
  } else {
    // Images are shrunk to fit but never enlarged. In a content of 14 by 12, one of 28 by 12
    // becomes 14 by 6 and is drawn 3 pixels down, while one of 10 by 10 keeps its size.
    const QPixmap scaled = image_.size().boundedTo(content.size()) == image_.size()
                               ? image_
                               : image_.scaled(content.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(content.topLeft() + QPoint((content.width() - scaled.width()) / 2,
                                                  (content.height() - scaled.height()) / 2),
                       scaled);
  }
}

void TWidget::SetDown(bool Value) {
  down_ = Value;
  ForceRedraw();
}

void TWidget::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  // Drops a press in progress, so the release that follows does not post a click.
  if (!Value) pressed_ = tracking_ = false;
  CalcArea();
  ForceRedraw();
}

void TWidget::SetFont(const QFont& Value) {
  font_ = Value;
  CalcArea();
  ForceRedraw();
}

// The gap counts in the position of this button and of all with a higher index, so the siblings
// are laid out and redrawn as well.
void TWidget::SetGap(int Value) {
  gap_ = Value;
  for (TWidget* b : Siblings()) b->CalcArea();
  for (TWidget* b : Siblings()) b->ForceRedraw();
}

void TWidget::SetGlyph(QChar Value) {
  glyph_ = Value;
  CalcArea();
  ForceRedraw();
}

// Needs no new layout, because the button's size comes from the menu bar and Paint fits the image
// to it.
void TWidget::SetImage(const QPixmap& Value) {
  image_ = Value;
  ForceRedraw();
}

void TWidget::SetOffsetLeft(int Value) {
  offsetLeft_ = Value;
  CalcArea();
  ForceRedraw();
}

void TWidget::SetOffsetTop(int Value) {
  offsetTop_ = Value;
  CalcArea();
  ForceRedraw();
}

void TWidget::SetVisible(bool Value) {
  if (visible_ == Value) return;
  visible_ = Value;
  if (!Value) hintWindow_.Stop();
  // CalcArea is what passes visible_ on to the face.
  CalcArea();
  ForceRedraw();
}
