/*
 * Marks the row being edited or inserted with a sign and a tooltip in the vertical header. No
 * earlier marked row is remembered, so each state change refreshes the whole header.
 */
#include "admin/EditedRowModel.h"

namespace velm::admin {

EditedRowModel::EditedRowModel(TDataSource* source, QObject* parent) : DataSetModel(source, parent), source_(source) {
  connect(source_, &TDataSource::StateChanged, this, [this] {
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
  });
}

// Zero-based, while RecNo counts from 1: record 3 gives row 2. The -1 matches no section, so
// nothing is marked.
int EditedRowModel::EditedRow() const {
  TDataSet* ds = source_->DataSet();
  if (!ds || !ds->Active()) return -1;
  if (ds->State() == dsInsert) return ds->RecordCount();   // the last row, to fill in
  if (ds->State() == dsEdit) return ds->RecNo() - 1;
  return -1;
}

QVariant EditedRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Vertical) return DataSetModel::headerData(section, orientation, role);
  const bool edited = section == EditedRow();
  if (role == Qt::DisplayRole) return edited ? kEditedRowMark : QString();
  if (role == Qt::ToolTipRole && edited) return QString::fromUtf8(kEditedRowHint);
  return {};
}

}  // namespace velm::admin
