#pragma once
// A Qt table model over a data source, for the grids: one row per record
// under the filter, one column per visible field (header = DisplayLabel or
// the field name). Display text honours OnGetText and calculated fields;
// editing a cell moves the data set to that row, edits, sets the field's
// text and posts. The model follows the data set through its data source
// (re-read, scroll, state) and stays quiet while DisableControls is in force.
//
//   TDataSource ds(&tbl); velm::DataSetModel model(&ds); view->setModel(&model);
#include "platform/ads/DataSet.h"
#include <QAbstractTableModel>
#include <vector>

namespace velm {

class DataSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DataSetModel(TDataSource* source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  TField* FieldAt(int column) const;   // nullptr outside the columns
  bool ReadOnly = false;

 signals:
  void CurrentRowChanged(int row);     // the data set's cursor moved

 private:
  void Reset();
  bool Inserting() const;
  bool IsInsertRow(int row) const;
  TDataSource* source_;
  bool inserting_ = false;
  std::vector<int> columns_;           // field indexes of visible fields
};

}  // namespace velm
