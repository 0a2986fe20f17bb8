/*
 * Keeps one notification-area icon in step with a picture, a hint and an optional frame animation,
 * and turns mouse messages into clicks, double clicks or a pop-up menu. The wish to be shown
 * (active_) is held apart from the outcome (added_), so an icon that could not be added is tried
 * again on a later change. Picture, list, hint and frame changes meet in IconChanged, which adds,
 * updates or removes the icon. In the other direction, the QSystemTrayIcon-backed area feeds
 * activations to TrayNotify, which pairs presses with releases.
 */
#include "components/Qentrayicon.h"

#include "components/ClassLibraryErrors.h"
#include "components/Qenutils.h"

#include <QApplication>
#include <QCursor>
#include <QSystemTrayIcon>
#include <QTimer>

namespace velm {
namespace {

// Holds its owner by plain pointer, so the owner must outlive it; the tray icon owns the area and
// resets it in its destructor.
class SystemNotifyArea : public NotifyArea {
 public:
  explicit SystemNotifyArea(TQENTrayIcon* owner) : owner_(owner) {}

  bool Add(const TrayNotifyData& data) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    if (!icon_) {
      icon_ = std::make_unique<QSystemTrayIcon>();
      QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                       [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
    }
    // Picture and tip are set before show, so the icon never appears without them.
    Modify(data);
    icon_->show();
    return icon_->isVisible();
  }
  bool Modify(const TrayNotifyData& data) override {
    if (!icon_) return false;
    icon_->setIcon(data.icon);
    icon_->setToolTip(data.tip);
    return true;
  }
  bool Delete() override {
    if (!icon_) return false;
    icon_->hide();
    return true;
  }

 private:
  // QSystemTrayIcon reports whole clicks; the tray icon wants the messages.
  void Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        // Both halves are sent because TrayNotify ignores a release that had no press.
        owner_->TrayNotify(WM_LBUTTONDOWN);
        owner_->TrayNotify(WM_LBUTTONUP);
        break;
      case QSystemTrayIcon::DoubleClick:
        owner_->TrayNotify(WM_LBUTTONDBLCLK);
        break;
      case QSystemTrayIcon::Context:
        owner_->TrayNotify(WM_RBUTTONDOWN);
        owner_->TrayNotify(WM_RBUTTONUP);
        break;
      default:
        break;
    }
  }

  TQENTrayIcon* owner_;
  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

std::unique_ptr<NotifyArea> MakeSystemNotifyArea(TQENTrayIcon* owner) {
  return std::make_unique<SystemNotifyArea>(owner);
}

}  // namespace velm

TQENTrayIcon::TQENTrayIcon(QObject* Owner) : TQENTrayIcon(Owner, nullptr) {}

TQENTrayIcon::TQENTrayIcon(QObject* Owner, std::unique_ptr<velm::NotifyArea> Area)
    : QObject(Owner), area_(Area ? std::move(Area) : velm::MakeSystemNotifyArea(this)) {
  icon_ = std::make_unique<velm::TIcon>();
  icon_->OnChange = [this](QObject*) { IconChanged(); };
  for (auto& list : lists_) {
    list = std::make_unique<TqenIconList>();
    list->OnChange = [this](QObject*) { IconChanged(); };
  }
}

TQENTrayIcon::~TQENTrayIcon() {
  // Set first so that IconChanged does nothing during teardown and cannot add the icon again.
  // Deactivate still needs area_, which is therefore released last.
  destroying_ = true;
  enabled_ = false;
  icon_->OnChange = nullptr;
  for (auto& list : lists_) list->OnChange = nullptr;
  Deactivate();
  ReleaseTimer();
  area_.reset();
}

void TQENTrayIcon::Loaded() {
  if (active_) Activate();
}

const velm::TIcon* TQENTrayIcon::ActiveIcon() const {
  if (animated_ && currentList_ && currentList_->GetCount() > 0) {
    const int count = currentList_->GetCount();
    // The clamp covers an index outside the list: it is -1 before any animation, equals the count
    // while OnEndIndex runs, and may be too large after a switch to a shorter list. With 3 frames,
    // index 3 gives frame 2.
    return currentList_->Get(qenMax(qenMin(frameIndex_, count - 1), 0));
  }
  return icon_.get();
}

bool TQENTrayIcon::HasActiveIcon() const {
  const velm::TIcon* icon = ActiveIcon();
  return icon && !icon->Empty();
}

void TQENTrayIcon::UpdateNotifyData() {
  const velm::TIcon* icon = ActiveIcon();
  notifyData_.icon = icon ? icon->ToQIcon() : QIcon();
  notifyData_.tip = hint_.section(QLatin1Char('|'), 0, 0).left(velm::kTrayTipLength);
}

void TQENTrayIcon::Activate() {
  // Removing first means a repeated call, as from Loaded, never adds the icon twice.
  Deactivate();
  if (!HasActiveIcon()) return;
  leftPressed_ = rightPressed_ = false;
  UpdateNotifyData();
  added_ = area_->Add(notifyData_);
  if (animated_ && timer_ && added_) timer_->start();
}

void TQENTrayIcon::Deactivate() {
  if (added_) area_->Delete();
  leftPressed_ = rightPressed_ = false;
  if (animated_ && timer_) timer_->stop();
  added_ = false;
}

void TQENTrayIcon::IconChanged() {
  if (destroying_) return;
  // Switching off calls back into IconChanged, but animated_ is already false by then, so the
  // nested call goes no deeper.
  if (!currentList_ || currentList_->GetCount() == 0) SetAnimated(false);
  if (added_) {
    if (!HasActiveIcon()) {
      Deactivate();
    } else {
      UpdateNotifyData();
      area_->Modify(notifyData_);
    }
  } else if (active_) {
    Activate();
  }
}

void TQENTrayIcon::SetActive(bool Value) {
  if (active_ == Value) return;
  active_ = Value;
  if (Value)
    Activate();
  else
    Deactivate();
}

void TQENTrayIcon::SetHint(const QString& Value) {
  if (hint_ == Value) return;
  hint_ = Value;
  IconChanged();
}

void TQENTrayIcon::SetAnimated(bool Value) {
  // Without a chosen, non-empty list the request counts as false, so SetAnimatedList must come
  // before SetAnimated(true).
  const bool wanted = Value && currentList_ && currentList_->GetCount() > 0;
  if (wanted == animated_) return;
  animated_ = wanted;
  if (wanted) {
    timer_ = new QTimer(this);
    timer_->setInterval(interval_);
    connect(timer_, &QTimer::timeout, this, [this] { FrameStep(); });
    // If the icon is not added yet, Activate starts the timer once it is.
    if (added_) timer_->start();
  } else {
    ReleaseTimer();
  }
  frameIndex_ = 0;
  IconChanged();
}

// The timer may be released from within its own tick (OnEndIndex switching
// the animation off): it is stopped at once and deleted later.
void TQENTrayIcon::ReleaseTimer() {
  if (!timer_) return;
  timer_->stop();
  timer_->disconnect(this);
  timer_->deleteLater();
  timer_ = nullptr;
}

void TQENTrayIcon::SetAnimatedList(int Value) {
  // Out-of-range values are clamped: 12 selects list 9, and -5 becomes -1, which means no list and
  // ends the animation.
  Value = qenMax(-1, qenMin(Value, 9));
  if (Value == animatedList_) return;
  animatedList_ = Value;
  if (Value >= 0) {
    currentList_ = lists_[size_t(Value)].get();
  } else {
    currentList_ = nullptr;
    SetAnimated(false);
  }
}

void TQENTrayIcon::SetInterval(quint16 Value) {
  if (interval_ == Value) return;
  interval_ = Value;
  if (animated_ && timer_) timer_->setInterval(Value);
}

void TQENTrayIcon::FrameStep() {
  if (destroying_ || !animated_) return;
  ++frameIndex_;
  // With 3 frames the index runs 0, 1, 2, then reaches 3, where OnEndIndex fires before the wrap
  // to 0. The handler may drop the list, so currentList_ is tested again afterwards.
  if (currentList_ && frameIndex_ >= currentList_->GetCount() && OnEndIndex)
    velm::GuardEvent([this] { OnEndIndex(this); });
  if (!currentList_ || frameIndex_ >= currentList_->GetCount()) frameIndex_ = 0;
  IconChanged();
}

void TQENTrayIcon::TrayNotify(unsigned MouseMessage) {
  if (!enabled_) return;
  velm::GuardEvent([&] {
    const Qt::KeyboardModifiers shift =
        QGuiApplication::queryKeyboardModifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    switch (MouseMessage) {
      case velm::WM_LBUTTONDOWN:
        leftPressed_ = true;
        break;
      case velm::WM_LBUTTONUP:
        if (leftPressed_) {
          // Cleared before the click is delivered, so a handler that re-enters finds no stale
          // press.
          leftPressed_ = false;
          const QPoint at = QCursor::pos();
          DoClick(Qt::LeftButton, shift, at.x(), at.y());
        }
        break;
      case velm::WM_LBUTTONDBLCLK:
        DblClick();
        break;
      case velm::WM_RBUTTONDOWN:
        rightPressed_ = true;
        break;
      case velm::WM_RBUTTONUP:
        if (rightPressed_) {
          rightPressed_ = false;
          const QPoint at = QCursor::pos();
          DoClick(Qt::RightButton, shift, at.x(), at.y());
        }
        break;
      default:
        break;
    }
  });
}

void TQENTrayIcon::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TQENTrayIcon::DoClick(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // A right click reaches OnClick only when no menu was shown: the icon is inactive, has no menu,
  // or AutoPopup is off.
  if (Button == Qt::RightButton && ShowPopup(X, Y)) return;
  if (OnClick) OnClick(this, Button, Shift, X, Y);
}

bool TQENTrayIcon::ShowPopup(int X, int Y) {
  velm::TPopupMenu* menu = popupMenu_;
  if (!active_ || !menu || !menu->AutoPopup) return false;
  menu->PopupComponent = this;
  // Close whatever pop-up is open, as a cancel-mode message would.
  if (!destroying_)
    if (QWidget* open = QApplication::activePopupWidget(); open && open != menu) open->close();
  menu->Popup(X, Y);
  return true;
}
