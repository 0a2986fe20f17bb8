#pragma once
// Closes a drop-down when the user presses the mouse anywhere outside it and
// its owning control, or switches to another application.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace velm {

class CancelModeWatcher : public QObject {
  Q_OBJECT
 public:
  explicit CancelModeWatcher(std::function<void()> onCancel, QObject* parent = nullptr);
  ~CancelModeWatcher() override;
  // Watches until Stop; presses inside these widgets (or their children) pass.
  void Start(const QList<QWidget*>& inside);
  void Stop();
  bool Active() const { return active_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool IsInside(const QWidget* w) const;
  std::function<void()> onCancel_;
  QList<QPointer<QWidget>> inside_;
  bool active_ = false;
};

}  // namespace velm
