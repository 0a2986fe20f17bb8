#pragma once
// The grid of the panel "Login Hours": the week's days by the hours of the
// day at the resolution of the view mode, blue where log-in is permitted and
// white where it is denied. Clicks and drags go to the grid's rules.
#include "admin/LoginHoursMask.h"

#include <QWidget>

namespace velm::admin {

class LoginHoursGridView : public QWidget {
  Q_OBJECT
 public:
  explicit LoginHoursGridView(LoginHoursGrid* rules, QWidget* parent = nullptr);

  static constexpr int kRowHeight = 16;
  static constexpr int kLabelWidth = 67;
  static constexpr int kGridWidth = 837;

  // Width of a time column in the current view mode.
  int ColumnWidth() const;
  // The cell under a point, (-1, -1) outside the grid.
  QPoint CellAt(const QPoint& pos) const;
  QRect CellRect(int column, int row) const;

 signals:
  void HintChanged(const QString& hint);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  LoginHoursGrid* rules_;
};

}  // namespace velm::admin
