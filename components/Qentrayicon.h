#pragma once
// An icon in the notification area, with a tip, an optional animation
// through one of ten icon lists, a pop-up menu on a right click and clicks.
//
//   auto* tray = new TQENTrayIcon(form);
//   tray->Icon()->SetImage(picture);   // with Active true (the default) the icon appears
//   tray->SetHint("Velmorant|details");  // the tip shows "Velmorant"
//   tray->OnClick = [](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { … };
//
// Without a notification area (no tray host) the icon is simply absent: adding
// it fails quietly and nothing waits for it. The notification area is reached
// through velm::NotifyArea; the default one is QSystemTrayIcon.
#include "components/Icon.h"
#include "components/PopupMenu.h"
#include "components/Qeniconlist.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QTimer;
class TQENTrayIcon;

namespace velm {

// Mouse messages of the tray callback, with the window system's numbers.
enum TrayMouseMessage : unsigned {
  WM_LBUTTONDOWN = 0x201,
  WM_LBUTTONUP = 0x202,
  WM_LBUTTONDBLCLK = 0x203,
  WM_RBUTTONDOWN = 0x204,
  WM_RBUTTONUP = 0x205,
};
constexpr unsigned WM_TRAYICONNOTIFY = 0x8064;
constexpr int kTrayTipLength = 63;

// What the notification area is told about the icon.
struct TrayNotifyData {
  QIcon icon;   // null when there is no active icon
  QString tip;  // at most kTrayTipLength characters
};

class NotifyArea {
 public:
  virtual ~NotifyArea() = default;
  virtual bool Add(const TrayNotifyData& data) = 0;
  virtual bool Modify(const TrayNotifyData& data) = 0;
  virtual bool Delete() = 0;
};

// The desktop's notification area through QSystemTrayIcon; clicks come back
// to the tray icon as the callback's mouse messages.
std::unique_ptr<NotifyArea> MakeSystemNotifyArea(TQENTrayIcon* owner);

}  // namespace velm

class TQENTrayIcon : public QObject {
 public:
  using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                         int X, int Y)>;
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  explicit TQENTrayIcon(QObject* Owner = nullptr);
  TQENTrayIcon(QObject* Owner, std::unique_ptr<velm::NotifyArea> Area);
  ~TQENTrayIcon() override;

  // Design-time preview only: no effect at run time.
  bool Design() const { return design_; }
  void SetDesign(bool Value) { design_ = Value; }
  velm::TIcon* Icon() const { return icon_.get(); }
  void SetIcon(const velm::TIcon* Value) { icon_->Assign(Value); }
  // IconList0 … IconList9.
  TqenIconList* IconList(int Index) const { return lists_.at(size_t(Index)).get(); }
  void SetIconList(int Index, const TqenIconList* Value) { lists_.at(size_t(Index))->Assign(Value); }
  bool Animated() const { return animated_; }
  void SetAnimated(bool Value);
  int AnimatedList() const { return animatedList_; }
  void SetAnimatedList(int Value);
  quint16 Interval() const { return interval_; }
  void SetInterval(quint16 Value);
  QString Hint() const { return hint_; }
  void SetHint(const QString& Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  bool Active() const { return active_; }
  void SetActive(bool Value);
  velm::TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(velm::TPopupMenu* Value) { popupMenu_ = Value; }

  void Show() { SetActive(true); }
  void Hide() { SetActive(false); }
  void Loaded();

  // The icon is in the notification area now.
  bool Added() const { return added_; }
  int FrameIndex() const { return frameIndex_; }
  const velm::TrayNotifyData& NotifyData() const { return notifyData_; }
  // The tray callback: one mouse message (WM_LBUTTONDOWN …).
  void TrayNotify(unsigned MouseMessage);

  TMouseEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEndIndex;

 protected:
  virtual void DblClick();
  virtual void DoClick(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void UpdateNotifyData();

 private:
  const velm::TIcon* ActiveIcon() const;
  bool HasActiveIcon() const;
  void Activate();
  void Deactivate();
  void IconChanged();
  void FrameStep();
  void ReleaseTimer();
  bool ShowPopup(int X, int Y);

  std::unique_ptr<velm::NotifyArea> area_;
  std::unique_ptr<velm::TIcon> icon_;
  std::array<std::unique_ptr<TqenIconList>, 10> lists_;
  TqenIconList* currentList_ = nullptr;
  QPointer<velm::TPopupMenu> popupMenu_;
  QTimer* timer_ = nullptr;
  velm::TrayNotifyData notifyData_;
  QString hint_;
  int animatedList_ = -1;
  int frameIndex_ = -1;
  quint16 interval_ = 150;
  bool design_ = false;
  bool animated_ = false;
  bool enabled_ = true;
  bool active_ = true;
  bool added_ = false;
  bool leftPressed_ = false;
  bool rightPressed_ = false;
  bool destroying_ = false;
};
