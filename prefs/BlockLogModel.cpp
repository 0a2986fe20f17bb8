/*
 * Keeps a log as a capped deque of string rows and serves it to table views. Add puts a row at the
 * front and Trim drops the excess at the back, each between the model's begin and end calls so
 * that attached views stay in step.
 */
#include "prefs/BlockLogModel.h"

#include <QColor>

namespace velm {

QString BlockLogTime(const QDateTime& time) { return time.toString(QStringLiteral("dd HH:mm:ss")); }

BlockLogModel::BlockLogModel(QStringList columns, int ruleColumn, bool colourBlocked, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), ruleColumn_(ruleColumn), colourBlocked_(colourBlocked) {}

void BlockLogModel::Add(const QDateTime& time, const QStringList& cells) {
  QStringList row;
  row.reserve(columns_.size());
  // Missing cells are padded with empty strings, so a row given only a URL counts as not blocked.
  row << BlockLogTime(time) << cells;
  while (row.size() < columns_.size()) row << QString();
  beginInsertRows({}, 0, 0);
  rows_.push_front(std::move(row));
  endInsertRows();
  Trim();
}

void BlockLogModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void BlockLogModel::SetMaxRows(int rows) {
  // A limit of zero or less becomes 1.
  maxRows_ = qMax(1, rows);
  Trim();
}

void BlockLogModel::Trim() {
  if (int(rows_.size()) <= maxRows_) return;
  // The range is inclusive: 10003 rows with a limit of 10000 remove rows 10000 to 10002.
  beginRemoveRows({}, maxRows_, int(rows_.size()) - 1);
  rows_.resize(size_t(maxRows_));
  endRemoveRows();
}

// A row or column out of range gives an empty string.
QString BlockLogModel::Cell(int row, int column) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  return rows_[size_t(row)].value(column);
}

bool BlockLogModel::RowBlocked(int row) const { return !Cell(row, ruleColumn_).isEmpty(); }

int BlockLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int BlockLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant BlockLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Cell(index.row(), index.column());
  if (role == Qt::BackgroundRole && colourBlocked_ && RowBlocked(index.row())) return QColor(255, 204, 204);
  return {};
}

QVariant BlockLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return columns_.value(section);
  return {};
}

}  // namespace velm
