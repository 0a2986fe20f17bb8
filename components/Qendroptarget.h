#pragma once
// Drop targets: non-visual components that attach to one widget, decide the
// drop effect, scroll the widget while the pointer rests near its edges, and
// hand the dropped data to their descendants and to the owner's events.

#include "components/ControlEvents.h"
#include "components/ControlClock.h"
#include "components/Qendragdropcommon.h"

#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <QStringList>
#include <functional>
#include <memory>

enum TScrollDirection { sdHorizontal, sdVertical };

struct TScrollDirections {
  bool horizontal = false;
  bool vertical = false;
  bool empty() const { return !horizontal && !vertical; }
};

// Sender, shift state, point in client coordinates, effect (the handler may change it).
using TqenDropTargetEvent = std::function<void(QObject*, Qt::KeyboardModifiers, const QPoint&, int&)>;

class TqenDropTarget : public TqenInterfacedComponent {
  Q_OBJECT
 public:
  explicit TqenDropTarget(QObject* owner = nullptr, velm::ControlClock* clock = nullptr);
  ~TqenDropTarget() override;

  // Attaches the target to a control (its viewport for a scroll area);
  // registering the registered control again does nothing.
  void Register(QWidget* control);
  void Unregister();
  QWidget* RegisteredControl() const { return control_; }

  TqenDragTypes DragTypes;
  bool GetDataOnEnter = false;
  TqenDropTargetEvent OnEnter;
  TqenDropTargetEvent OnDragOver;
  velm::NotifyEvent OnLeave;
  TqenDropTargetEvent OnDrop;
  TqenDropTargetEvent OnGeTqenDropEffect;

  bool ShowImage() const { return showImage_; }
  void SetShowImage(bool value);

  // The drag protocol. Points are in global (screen) coordinates; the key
  // state is the modifiers held; effect is in/out. Each answers true (S_OK).
  bool DragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& screenPt, int& effect);
  bool DragOver(Qt::KeyboardModifiers keys, const QPoint& screenPt, int& effect);
  bool DragLeave();
  bool Drop(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& screenPt, int& effect);

  virtual int GetValidDropEffect(Qt::KeyboardModifiers shift, const QPoint& pt, int effect);
  // Takes data from the clipboard instead of a drag; the effect to apply, 0 for nothing.
  virtual int PasteFromClipboard();

  bool InDrag() const { return !dataObject_.isNull(); }
  bool ScrollTimerActive() const { return scrollTimer_->isActive(); }
  int ScrollMargin() const { return scrollMargin_; }
  TScrollDirections ScrollDirections() const { return scrollDirections_; }

 protected:
  virtual void DoEnter(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect);
  virtual void DoDragOver(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect);
  virtual void DoDrop(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect);
  virtual void DoLeave();
  virtual bool DoGetData() = 0;
  virtual void ClearData() = 0;
  virtual bool HasValidFormats() = 0;

  // The data object of the drag in progress (none between drags).
  const QMimeData* DataObject() const { return dataObject_.data(); }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* eventWidget() const;
  QWidget* clientWidget() const;
  QPoint toClient(const QPoint& screenPt) const;
  void DoTargetScroll();
  void setupScroll();

  QPointer<const QMimeData> dataObject_;
  QPointer<QWidget> control_;
  bool controlAcceptedDrops_ = false;
  bool showImage_ = true;
  QPoint lastPoint_;
  int scrollMargin_ = 0;
  TScrollDirections scrollDirections_;
  velm::ControlClock* clock_;
  std::unique_ptr<velm::ControlTimer> scrollTimer_;
};

class TqenDropFileTarget : public TqenDropTarget {
  Q_OBJECT
 public:
  explicit TqenDropFileTarget(QObject* owner = nullptr, velm::ControlClock* clock = nullptr);
  QStringList Files;
  // The names under which the source would like each file created; one per
  // file or none.
  QStringList MappedNames;
  int PasteFromClipboard() override;

 protected:
  bool DoGetData() override;
  void ClearData() override;
  bool HasValidFormats() override;
};

class TqenDropTextTarget : public TqenDropTarget {
  Q_OBJECT
 public:
  using TqenDropTarget::TqenDropTarget;
  QString Text;
  int PasteFromClipboard() override;

 protected:
  bool DoGetData() override;
  void ClearData() override { Text.clear(); }
  bool HasValidFormats() override;
};

// Accepts any drag and takes nothing.
class TqenDropDummy : public TqenDropTarget {
  Q_OBJECT
 public:
  using TqenDropTarget::TqenDropTarget;

 protected:
  bool DoGetData() override { return false; }
  void ClearData() override {}
  bool HasValidFormats() override { return true; }
};
