#pragma once
// The in-memory logs of the blocking forms: newest row first, at most
// MaxRows rows (the oldest go), never saved. A row whose Block rule is not
// empty can be painted on the blocked colour (red 255, green 204, blue 204).
#include <QAbstractTableModel>
#include <QDateTime>
#include <QStringList>

#include <deque>

namespace velm {

// "day hh:mm:ss", each part two digits: the time column of the logs.
QString BlockLogTime(const QDateTime& time);

class BlockLogModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // `columns` are the captions; the first column is the time, `ruleColumn`
  // the Block rule. `colourBlocked` paints rows that a rule blocked.
  BlockLogModel(QStringList columns, int ruleColumn, bool colourBlocked, QObject* parent = nullptr);

  // Cells after the time, in column order.
  void Add(const QDateTime& time, const QStringList& cells);
  void Clear();
  void SetMaxRows(int rows);
  int MaxRows() const { return maxRows_; }

  QString Cell(int row, int column) const;
  bool RowBlocked(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void Trim();
  QStringList columns_;
  int ruleColumn_;
  bool colourBlocked_;
  int maxRows_ = 10000;
  std::deque<QStringList> rows_;  // front = newest
};

}  // namespace velm
