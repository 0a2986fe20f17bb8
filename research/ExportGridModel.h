#pragma once
// The Data Builder's grid without its window: ordered columns with captions
// and top-level rows of text values, with the operations of the grid page
// (header switch, deleting, clearing, filling a column). A value that was
// never set reads as empty text. The window shows it through QTableView.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velm::research {

class ExportGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ExportGridModel(QObject* parent = nullptr);

  // ---- Columns and rows ----
  int ColumnCount() const { return static_cast<int>(captions_.size()); }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  QString Caption(int column) const;
  void SetCaption(int column, const QString& caption);
  QStringList Captions() const { return captions_; }
  int AddColumn(const QString& caption);  // its index
  void DeleteColumn(int column);          // with its values
  // A new empty row at the end (or before `before`); its index.
  int AddRow(int before = -1);
  void DeleteRows(QList<int> rows);
  QString Value(int row, int column) const;
  // The same value without a copy, valid while the grid is unchanged.
  QStringView ValueView(int row, int column) const;
  void SetValue(int row, int column, const QString& value);
  // Appends a whole row; missing columns are not created.
  void AppendRow(const QStringList& values);
  void Clear();  // every column and row; the header switches off

  // ---- Header switch ----
  bool HeaderOn() const { return headerOn_; }
  // Off -> on: the first row becomes the captions (nothing on an empty grid).
  // On -> off: the captions become a new first row, columns are "Field n".
  void SwitchHeader();

  // ---- Fill column ----
  enum class FillWith { OneValue = 0, Order = 1 };
  // Writes `value` (or the running number `start`, advanced by `step` after
  // each written row) into `column` of every row, or of the rows in
  // `selected` when `wholeColumn` is false. `written` runs after each row.
  void FillColumn(int column, bool wholeColumn, const QList<int>& selected, FillWith with, const QString& value,
                  int& start, int step, const std::function<void(int row)>& written = {});

  // The focused column's header is drawn highlighted (-1: none).
  void SetHighlightColumn(int column);
  int HighlightColumn() const { return highlight_; }

  // QAbstractTableModel.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool moveColumns(const QModelIndex& sourceParent, int sourceColumn, int count, const QModelIndex& destinationParent,
                   int destinationChild) override;

 signals:
  void RowCountChanged(int rows);
  void HeaderChanged(bool on);

 private:
  QStringList captions_;
  QList<QStringList> rows_;  // a row may be shorter than the columns
  bool headerOn_ = false;
  int highlight_ = -1;
};

}  // namespace velm::research
