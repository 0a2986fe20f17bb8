/*
 * Keeps the numbered bars, where each is docked and whether it is shown, and reports changes
 * through the manager's optional callbacks. A bar is made by AddBar(), which numbers it by its
 * place in the list, and is then placed by DockBar(). Each bar remembers its own shown state,
 * apart from Qt's visibility, so it survives a move.
 */
#include "shell/Bars.h"

#include <QActionEvent>
#include <QBoxLayout>
#include <QToolButton>

namespace velm {

BarDockControl::BarDockControl(const QString& name, Qt::Orientation stacking, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  auto* layout = new QBoxLayout(stacking == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void BarDockControl::Insert(QWidget* bar) {
  bar->setParent(this);
  static_cast<QBoxLayout*>(layout())->addWidget(bar);
}

QList<QWidget*> BarDockControl::Bars() const {
  QList<QWidget*> out;
  for (int i = 0; i < layout()->count(); ++i)
    if (QWidget* w = layout()->itemAt(i)->widget()) out << w;
  return out;
}

Bar::Bar(BarManager* manager, int index, const QString& caption) : manager_(manager), index_(index) {
  setWindowTitle(caption);
  setObjectName(caption);
  setMovable(false);
  setFloatable(false);
}

void Bar::ShowCaptionBeside(QAction* action) {
  if (!action || captionBeside_.contains(action)) return;
  captionBeside_ << action;
  // Drops the pointer when the action dies, so a later action at the same address is not taken for
  // it.
  connect(action, &QObject::destroyed, this, [this, action] { captionBeside_.removeAll(action); });
  ApplyCaptionStyle(action);
}

void Bar::actionEvent(QActionEvent* event) {
  // The base class must run first: it makes the button that is styled next.
  QToolBar::actionEvent(event);
  if (event->type() == QEvent::ActionAdded && captionBeside_.contains(event->action()))
    ApplyCaptionStyle(event->action());
}

void Bar::ApplyCaptionStyle(QAction* action) {
  if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void Bar::SetShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  setVisible(shown);
  if (manager_->OnBarVisibleChange) manager_->OnBarVisibleChange(this);
}

BarManager::BarManager(QWidget* form) : QObject(form), form_(form) {}

Bar* BarManager::AddBar(const QString& caption) {
  auto* bar = new Bar(this, static_cast<int>(bars_.size()), caption);
  bars_ << bar;
  return bar;
}

bool BarManager::DockBar(Bar* bar, BarDockControl* dock, DockingStyle style) {
  if (!bar) return false;
  bool allow = true;
  // Asked before anything changes, so a refusal leaves the bar as it was.
  if (OnDocking) OnDocking(bar, dock, style, allow);
  if (!allow) return false;
  // Compared here because style_ is overwritten below.
  const bool styleChanged = bar->style_ != style;
  if (dock) {
    dock->Insert(bar);
  } else {
    bar->setParent(form_, Qt::Tool);
  }
  bar->dock_ = dock;
  bar->style_ = style;
  // setParent() hides a widget, so the remembered state is applied again, without
  // OnBarVisibleChange.
  bar->setVisible(bar->shown_);
  if (styleChanged && OnBarDockingStyleChange) OnBarDockingStyleChange(bar);
  return true;
}

void BarManager::ResetBar(Bar* bar) {
  if (!bar) return;
  if (OnBarBeforeReset) OnBarBeforeReset(bar);
  // actions() returns a copy, so removing inside the loop does not disturb it.
  for (QAction* a : bar->actions())
    if (!bar->DesignActions.contains(a)) bar->removeAction(a);
  for (QAction* a : bar->DesignActions)
    if (!bar->actions().contains(a)) bar->addAction(a);
}

}  // namespace velm
