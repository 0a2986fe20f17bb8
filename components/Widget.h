#pragma once
// An extra push button of a window's title area, with a hint and a click.
//
// Linux window managers draw the caption bar themselves, so the buttons
// stand where a Linux user looks for a window's own commands: at the right
// end of the window's menu bar (its top-right corner widget). The first
// button stands rightmost, each later one to the left of the one created
// before it, `Gap` pixels apart. Clicks travel as events posted to the owner
// window with the button's index, so several buttons on one window never
// take each other's clicks; a press that is released off the button does
// nothing.
//
//   auto* w = new TWidget(popupForm);       // the owner must be a QMainWindow
//   w->SetHint("Move this pop-up window into a new browser tab");
//   w->SetShowHint(true);
//   w->OnClick = [](QObject*) { … };
#include "components/PopupMenu.h"

#include <QCursor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>

class QMainWindow;
class QMenuBar;

namespace velm {
class CaptionButtonFace;

// Events posted to the owner window; the index tells the buttons apart.
constexpr int kDrawButtonEvent = 1000 + 1;         // draw the button with this index
constexpr int kButtonPressedEvent = 1000 + 0xB018;  // the button with this index was clicked

// Distance from the pointer's hot spot to the bottom of its visible image.
int CursorMargin(const QCursor& cursor);

// Where button `index` stands in a strip of `stripWidth` pixels, with buttons
// w × h and the gaps of the buttons before it.
QRect CaptionButtonRect(int index, int gapsBefore, int gap, int w, int h, int stripWidth);
int CaptionButtonDistance(int index, int gapsBefore, int gap, int w);
}  // namespace velm

// The tool tip of a button: shown after the hint pause while the pointer
// stays, hidden after the hide pause or when it leaves.
class TWidgetHint {
 public:
  TWidgetHint();
  void Start(const QString& Text, int X, int Y);
  void Stop();
  bool Active() const { return active_; }
  bool Shown() const { return shown_; }
  int HintPause = 500;
  int HintHidePause = 2500;

 private:
  void ShowStep();
  QTimer timer_;
  QString text_;
  int x_ = 0, y_ = 0;
  bool active_ = false;
  bool shown_ = false;
};

class TWidget : public QObject {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  // Raises velm::EComponentError "A Widget must be owned by a form" unless
  // Owner is a main window.
  explicit TWidget(QObject* Owner);
  ~TWidget() override;

  bool Down() const { return down_; }
  void SetDown(bool Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  QFont Font() const { return font_; }
  void SetFont(const QFont& Value);
  int Gap() const { return gap_; }
  void SetGap(int Value);
  QChar Glyph() const { return glyph_; }
  void SetGlyph(QChar Value);
  QString Hint() const { return hint_; }
  void SetHint(const QString& Value) { hint_ = Value; }
  QPixmap Image() const { return image_; }
  void SetImage(const QPixmap& Value);
  int OffsetLeft() const { return offsetLeft_; }
  void SetOffsetLeft(int Value);
  int OffsetTop() const { return offsetTop_; }
  void SetOffsetTop(int Value);
  velm::TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(velm::TPopupMenu* Value) { popupMenu_ = Value; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool Value) { showHint_ = Value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool Value);

  TNotifyEvent OnClick;

  void ForceRedraw();
  void Click();

  int Index() const { return index_; }
  // The button's own widget, inside the menu bar's corner.
  QWidget* Face() const;
  bool Tracking() const { return tracking_; }
  bool PressedLook() const { return pressed_; }
  TWidgetHint& HintWindow() { return hintWindow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class velm::CaptionButtonFace;
  void CalcArea();
  void Paint(QPainter& painter);
  void Press();
  void MoveTo(const QPoint& local, const QPoint& global);
  void Release(const QPoint& local);
  void Leave();
  QList<TWidget*> Siblings() const;

  QPointer<QMainWindow> form_;
  QPointer<QMenuBar> bar_;
  QPointer<velm::CaptionButtonFace> face_;
  QPointer<velm::TPopupMenu> popupMenu_;
  TWidgetHint hintWindow_;
  QFont font_;
  QPixmap image_;
  QString hint_;
  QChar glyph_ = QChar(118);
  int index_ = 0;
  int gap_ = 2;
  int offsetLeft_ = 0, offsetTop_ = 0;
  bool down_ = false;
  bool enabled_ = true;
  bool showHint_ = false;
  bool visible_ = true;
  bool tracking_ = false;
  bool pressed_ = false;
};
