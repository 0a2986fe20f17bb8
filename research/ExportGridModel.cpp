/*
 * Keeps a grid of strings for a Qt view to show and edit, with the captions in captions_ and the
 * values in rows_. A row may hold fewer values than there are columns; the missing ones read as
 * empty, and writers pad the row when they need the place. Structural changes sit between Qt's
 * begin and end calls, so attached views stay in step, and RowCountChanged and HeaderChanged tell
 * other listeners. SwitchHeader moves the first row into the captions and back.
 */
#include "research/ExportGridModel.h"

#include <QBrush>
#include <QPalette>

#include <algorithm>

namespace velm::research {

ExportGridModel::ExportGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// QStringList::value returns an empty string for a column out of range, so no check is needed
// here.
QString ExportGridModel::Caption(int column) const { return captions_.value(column); }

void ExportGridModel::SetCaption(int column, const QString& caption) {
  if (column < 0 || column >= ColumnCount()) return;
  captions_[column] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// Existing rows are not widened; their value in the new column reads as empty until SetValue pads
// them.
int ExportGridModel::AddColumn(const QString& caption) {
  const int column = ColumnCount();
  beginInsertColumns({}, column, column);
  captions_ << caption;
  endInsertColumns();
  return column;
}

void ExportGridModel::DeleteColumn(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  beginRemoveColumns({}, column, column);
  captions_.removeAt(column);
  // Rows too short to reach the column have nothing to remove.
  for (QStringList& row : rows_)
    if (column < row.size()) row.removeAt(column);
  endRemoveColumns();
}

int ExportGridModel::AddRow(int before) {
  // A negative or too large position means the end: with 3 rows, -1 and 9 both give 3, while 1
  // inserts before the second row.
  const int row = before < 0 || before > RowCount() ? RowCount() : before;
  beginInsertRows({}, row, row);
  rows_.insert(row, QStringList());
  endInsertRows();
  emit RowCountChanged(RowCount());
  return row;
}

void ExportGridModel::AppendRow(const QStringList& values) {
  const int row = RowCount();
  beginInsertRows({}, row, row);
  // Values beyond the last column are dropped; kept, they would surface when a column is added
  // later.
  rows_ << values.mid(0, ColumnCount());
  endInsertRows();
  emit RowCountChanged(RowCount());
}

void ExportGridModel::DeleteRows(QList<int> rows) {
  // Going from the highest row down keeps the numbers still to come valid. For 1, 3, 3 the order
  // is 3, 1; without dropping the duplicate, the second 3 would delete the row that had moved into
  // its place.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  bool any = false;
  for (int row : rows) {
    if (row < 0 || row >= RowCount()) continue;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
    any = true;
  }
  if (any) emit RowCountChanged(RowCount());
}

QString ExportGridModel::Value(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  return rows_[row].value(column);
}

// The view points into the stored string without copying it, so it must not be held across a
// change to the grid.
QStringView ExportGridModel::ValueView(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const QStringList& values = rows_[row];
  return column >= 0 && column < values.size() ? QStringView(values[column]) : QStringView();
}

void ExportGridModel::SetValue(int row, int column, const QString& value) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  // Pads a short row up to the column: a row with one value gets three empty strings before column
  // 3 is written.
  QStringList& values = rows_[row];
  while (values.size() <= column) values << QString();
  values[column] = value;
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

void ExportGridModel::Clear() {
  beginResetModel();
  captions_.clear();
  rows_.clear();
  endResetModel();
  // The flag is cleared before the signals go out, so a listener that asks sees the final state.
  // HeaderChanged is sent only if the header was on.
  const bool was = headerOn_;
  headerOn_ = false;
  emit RowCountChanged(0);
  if (was) emit HeaderChanged(false);
}

// Switching on turns the values of row 0 into captions and removes that row; switching off puts
// the captions back as row 0 and names the columns "Field 1", "Field 2" and so on. The captions
// replaced on switching on are not kept. With no rows, switching on does nothing and sends no
// signal.
void ExportGridModel::SwitchHeader() {
  if (!headerOn_) {
    if (rows_.isEmpty()) return;
    for (int i = 0; i < ColumnCount(); ++i) captions_[i] = Value(0, i);
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
    beginRemoveRows({}, 0, 0);
    rows_.removeFirst();
    endRemoveRows();
    headerOn_ = true;
  } else {
    beginInsertRows({}, 0, 0);
    rows_.prepend(captions_);
    endInsertRows();
    for (int i = 0; i < ColumnCount(); ++i) captions_[i] = QStringLiteral("Field %1").arg(i + 1);
    if (ColumnCount()) emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
    headerOn_ = false;
  }
  emit HeaderChanged(headerOn_);
  emit RowCountChanged(RowCount());
}

// Fills from the top down, whatever the order of selected, and only filled rows use up a number.
// start is also a result: three rows from 10 with step 5 get 10, 15 and 20, and the caller is left
// with 25 to carry on from.
void ExportGridModel::FillColumn(int column, bool wholeColumn, const QList<int>& selected, FillWith with,
                                 const QString& value, int& start, int step,
                                 const std::function<void(int row)>& written) {
  if (column < 0 || column >= ColumnCount()) return;
  for (int row = 0; row < RowCount(); ++row) {
    if (!wholeColumn && !selected.contains(row)) continue;
    if (with == FillWith::OneValue) {
      SetValue(row, column, value);
    } else {
      SetValue(row, column, QString::number(start));
      start += step;
    }
    if (written) written(row);
  }
}

// A valid parent is a cell, and cells of a table have no children, so both counts are then 0.
int ExportGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }
int ExportGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant ExportGridModel::data(const QModelIndex& at, int role) const {
  // The edit role gives the same text as the display role, so an editor opens with the current
  // value.
  if (!at.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  return Value(at.row(), at.column());
}

bool ExportGridModel::setData(const QModelIndex& at, const QVariant& value, int role) {
  if (!at.isValid() || role != Qt::EditRole) return false;
  SetValue(at.row(), at.column(), value.toString());
  return true;
}

void ExportGridModel::SetHighlightColumn(int column) {
  if (column == highlight_) return;
  highlight_ = column;
  // The old and the new column both change their look, so the whole header is announced.
  if (ColumnCount()) emit headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
}

QVariant ExportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section == highlight_) {
    if (role == Qt::BackgroundRole) return QPalette().brush(QPalette::Highlight);
    if (role == Qt::ForegroundRole) return QBrush(Qt::white);
  }
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Caption(section);
  return section + 1;
}

Qt::ItemFlags ExportGridModel::flags(const QModelIndex& at) const {
  if (!at.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// destinationChild names the column to insert before, as Qt counts it. The source's own position
// and the one after it would move nothing, and beginMoveColumns does not accept them.
bool ExportGridModel::moveColumns(const QModelIndex&, int sourceColumn, int count, const QModelIndex&,
                                  int destinationChild) {
  if (count != 1 || sourceColumn < 0 || sourceColumn >= ColumnCount() || destinationChild < 0 ||
      destinationChild > ColumnCount() || destinationChild == sourceColumn || destinationChild == sourceColumn + 1)
    return false;
  beginMoveColumns({}, sourceColumn, sourceColumn, {}, destinationChild);
  // Taking the column out shifts the later ones left by one. Moving column 0 before column 3
  // therefore ends at index 2, while moving 3 before 1 ends at 1.
  const int to = destinationChild > sourceColumn ? destinationChild - 1 : destinationChild;
  captions_.move(sourceColumn, to);
  // Short rows are padded first, because QList::move needs both positions to exist.
  for (QStringList& row : rows_) {
    while (row.size() < ColumnCount()) row << QString();
    row.move(sourceColumn, to);
  }
  endMoveColumns();
  return true;
}

}  // namespace velm::research
