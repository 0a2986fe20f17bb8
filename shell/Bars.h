#pragma once
// The main window's bar manager: numbered bars (menu, tool bars, address,
// status) that live in named dock controls or float, with the events the
// window answers: a bar was shown or hidden, a bar asks to dock somewhere,
// a bar is reset to its designed items, a bar's docking style changed.
#include "shell/MainfrmRules.h"

#include <QList>
#include <QToolBar>
#include <functional>

namespace velm {

class BarManager;

// A named place bars dock in; bars stack in it in their order.
class BarDockControl : public QWidget {
  Q_OBJECT
 public:
  BarDockControl(const QString& name, Qt::Orientation stacking, QWidget* parent);
  void Insert(QWidget* bar);
  QList<QWidget*> Bars() const;
};

class Bar : public QToolBar {
  Q_OBJECT
 public:
  Bar(BarManager* manager, int index, const QString& caption);
  int Index() const { return index_; }
  QString Caption() const { return windowTitle(); }
  // Shown as far as the bar itself goes (the window may still be hidden).
  bool Shown() const { return shown_; }
  void SetShown(bool shown);
  BarDockControl* DockControl() const { return dock_; }
  DockingStyle Style() const { return style_; }
  // The designed items, put back by a reset.
  QList<QAction*> DesignActions;
  // The action's item shows its caption beside its picture (the bar's other
  // items keep the bar's style), also when it is put on the bar again.
  void ShowCaptionBeside(QAction* action);

 protected:
  void actionEvent(QActionEvent* event) override;

 private:
  void ApplyCaptionStyle(QAction* action);
  QList<QAction*> captionBeside_;
  friend class BarManager;
  BarManager* manager_;
  int index_;
  bool shown_ = true;
  BarDockControl* dock_ = nullptr;
  DockingStyle style_ = DockingStyle::Top;
};

class BarManager : public QObject {
  Q_OBJECT
 public:
  explicit BarManager(QWidget* form);
  Bar* AddBar(const QString& caption);
  int BarCount() const { return static_cast<int>(bars_.size()); }
  Bar* Bars(int index) const { return index >= 0 && index < bars_.size() ? bars_[index] : nullptr; }
  QWidget* Form() const { return form_; }

  // Docks a bar into a dock control (null: floats). Asks OnDocking first;
  // false when the move was refused.
  bool DockBar(Bar* bar, BarDockControl* dock, DockingStyle style);
  void ResetBar(Bar* bar);

  std::function<void(Bar* bar)> OnBarVisibleChange;
  std::function<void(Bar* bar, BarDockControl* dock, DockingStyle style, bool& allow)> OnDocking;
  std::function<void(Bar* bar)> OnBarBeforeReset;
  std::function<void(Bar* bar)> OnBarDockingStyleChange;

 private:
  friend class Bar;
  QWidget* form_;
  QList<Bar*> bars_;
};

}  // namespace velm
