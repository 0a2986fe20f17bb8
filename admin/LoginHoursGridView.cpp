/*
 * Paints the log-in hours as a week grid and turns pointer positions into cells for the rules
 * object, which makes every change to the mask. Nothing of the mask is kept here: each paint reads
 * it again through ReadMask. The mouse handlers use what MouseDown and MouseMove return only to
 * choose how much to repaint. CellRect and CellAt must stay inverse to each other, and both depend
 * on the view mode in force at the moment of the call.
 */
#include "admin/LoginHoursGridView.h"

#include <QMouseEvent>
#include <QPainter>

namespace velm::admin {

LoginHoursGridView::LoginHoursGridView(LoginHoursGrid* rules, QWidget* parent) : QWidget(parent), rules_(rules) {
  setObjectName(QStringLiteral("grid"));
  setFixedSize(kGridWidth, 8 * kRowHeight);
  setMouseTracking(true);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);   // the day names fit the label column
  setFont(small);
}

int LoginHoursGridView::ColumnWidth() const {
  // 837 - 67 - 2 leaves 768 pixels, which 24, 48 and 96 columns divide evenly into 32, 16 and 8,
  // so the grid ends at the same x in every mode.
  return (width() - kLabelWidth - 2) / TimeColumnCount(rules_->GridViewMode);
}

QRect LoginHoursGridView::CellRect(int column, int row) const {
  if (column == 0) return QRect(0, row * kRowHeight, kLabelWidth, kRowHeight);
  return QRect(kLabelWidth + (column - 1) * ColumnWidth(), row * kRowHeight, ColumnWidth(), kRowHeight);
}

QPoint LoginHoursGridView::CellAt(const QPoint& pos) const {
  // Tested before dividing, because integer division rounds toward zero: y = -5 would otherwise
  // give row 0.
  if (pos.x() < 0 || pos.y() < 0) return {-1, -1};
  const int row = pos.y() / kRowHeight;
  const int column = pos.x() < kLabelWidth ? 0 : 1 + (pos.x() - kLabelWidth) / ColumnWidth();
  if (row > 7 || column > TimeColumnCount(rules_->GridViewMode)) return {-1, -1};
  return {column, row};
}

void LoginHoursGridView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor fixed = palette().color(QPalette::Button);
  const int columns = TimeColumnCount(rules_->GridViewMode);
  const QString mask = rules_->ReadMask ? rules_->ReadMask() : QString();
  for (int row = 0; row < 8; ++row) {
    const QRect label = CellRect(0, row);
    p.fillRect(label, fixed);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(label.bottomLeft(), label.bottomRight());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, GridRowLabels().at(row));
  }
  p.fillRect(QRect(kLabelWidth, 0, columns * ColumnWidth(), kRowHeight), fixed);
  for (int row = 1; row < 8; ++row) {
    for (int column = 1; column <= columns; ++column) {
      QRect r = CellRect(column, row);
      r.adjust(1, 1, 0, 0);
      p.fillRect(CellRect(column, row), palette().color(QPalette::Window));
      for (const CellPart& part : CellParts(mask, column, row, rules_->GridViewMode)) {
        // Multiplying before dividing makes neighbouring parts share an edge: a width of 31 in
        // four parts is cut at 0, 7, 15, 23 and 31, without gaps.
        const int left = r.left() + r.width() * part.index / part.parts;
        const int right = r.left() + r.width() * (part.index + 1) / part.parts;
        p.fillRect(QRect(left, r.top(), right - left, r.height()), part.denied ? QColor(Qt::white) : QColor(0, 0, 255));
      }
    }
  }
}

void LoginHoursGridView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint cell = CellAt(e->position().toPoint());
  if (cell.y() < 0) return;
  if (rules_->MouseDown(cell.x(), cell.y())) update();
  else update(CellRect(cell.x(), cell.y()));
}

void LoginHoursGridView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint cell = CellAt(e->position().toPoint());
  if (cell.y() >= 0) {
    const QString hint = GridHint(cell.x(), cell.y(), rules_->GridViewMode);
    setToolTip(hint);
    emit HintChanged(hint);
  }
  // Moves arrive with no button held too, for the hints; MouseMove ignores them unless a press has
  // started a drag.
  if (cell.y() >= 0 && rules_->MouseMove(cell.x(), cell.y())) update(CellRect(cell.x(), cell.y()));
}

void LoginHoursGridView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) rules_->MouseUp();
}

}  // namespace velm::admin
