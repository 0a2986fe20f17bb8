/*
 * Turns the records of a source's data set into table rows and passes its changes on to the
 * attached views. The constructor's connections lead mostly to Reset, which caches the visible
 * fields' indexes and the insert state; the reading methods then resolve columns through that
 * cache. Edits go the other way, from setData through the field into the data set. The source is
 * used without a null test, so it must exist and outlive the model.
 */
#include "platform/ads/DataSetModel.h"

namespace velm {

DataSetModel::DataSetModel(TDataSource* source, QObject* parent) : QAbstractTableModel(parent), source_(source) {
  connect(source_, &TDataSource::DataSetChanged, this, &DataSetModel::Reset);
  connect(source_, &TDataSource::RecordChanged, this, [this](int row) {
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  });
  connect(source_, &TDataSource::Scrolled, this, &DataSetModel::CurrentRowChanged);
  // A record being inserted shows as a last row to fill in, as in a grid.
  connect(source_, &TDataSource::StateChanged, this, [this] {
    // Compares the live state with the one the rows were last built for, so only entering or
    // leaving insert resets the views; a change from browse to edit does not.
    if (Inserting() != inserting_) Reset();
  });
  Reset();
}

bool DataSetModel::Inserting() const {
  TDataSet* ds = source_->DataSet();
  return ds && ds->State() == dsInsert;
}

bool DataSetModel::IsInsertRow(int row) const {
  TDataSet* ds = source_->DataSet();
  // The new record sits one past the stored ones: with 5 records, rows 0 to 4 are stored and row 5
  // is the insert row.
  return inserting_ && ds && row == ds->RecordCount();
}

void DataSetModel::Reset() {
  beginResetModel();
  // Set inside the reset because rowCount adds the extra row from this flag, and views must learn
  // of a changed row count from the model.
  inserting_ = Inserting();
  columns_.clear();
  if (TDataSet* ds = source_->DataSet())
    for (int i = 0; i < ds->FieldCount(); ++i)
      if (ds->Fields(i)->Visible) columns_.push_back(i);
  endResetModel();
}

TField* DataSetModel::FieldAt(int column) const {
  TDataSet* ds = source_->DataSet();
  // The cached index is tested against the current FieldCount as well, since columns_ is only as
  // fresh as the last Reset.
  if (!ds || column < 0 || column >= int(columns_.size()) || columns_[column] >= ds->FieldCount()) return nullptr;
  return ds->Fields(columns_[column]);
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  TDataSet* ds = source_->DataSet();
  return parent.isValid() || !ds || !ds->Active() ? 0 : ds->RecordCount() + (inserting_ ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  TDataSet* ds = source_->DataSet();
  TField* f = FieldAt(index.column());
  if (!ds || !f || !index.isValid()) return {};
  try {
    // The insert row has no stored record to read by number, so its text comes from the field's
    // current value.
    if (IsInsertRow(index.row())) return role == Qt::DisplayRole || role == Qt::EditRole ? f->AsString() : QVariant();
    if (role == Qt::DisplayRole) return ds->RowText(index.row(), f->Index());
    if (role == Qt::EditRole) return ds->RowValue(index.row(), f->Index());
    if (role == Qt::CheckStateRole && f->DataType() == ftBoolean) {
      const QVariant v = ds->RowValue(index.row(), f->Index());
      return v.isValid() && !v.isNull() && v.toLongLong() != 0 ? Qt::Checked : Qt::Unchecked;
    }
  } catch (const EDatabaseError&) {
    return {};   // a row that cannot be shown stays empty; the data set reports errors itself
  }
  return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  TField* f = FieldAt(section);
  if (!f) return {};
  return f->DisplayLabel.isEmpty() ? f->FieldName() : f->DisplayLabel;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = QAbstractTableModel::flags(index);
  TDataSet* ds = source_->DataSet();
  TField* f = FieldAt(index.column());
  // setData asks for these same flags, so ReadOnly and the field rules also stop writes made from
  // code.
  if (!ReadOnly && ds && f && ds->CanModifyData() && f->FieldKind() == fkData && f->DataType() != ftAutoInc)
    fl |= Qt::ItemIsEditable;
  return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TDataSet* ds = source_->DataSet();
  TField* f = FieldAt(index.column());
  if (!ds || !f || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  if (IsInsertRow(index.row())) {  // posted by the navigator, or when the editor closes
    f->SetText(value.toString());
    emit dataChanged(index, index);
    return true;
  }
  // Rows count from 0 and record numbers from 1, so row 0 is record 1. The move must come before
  // Edit, which works on the current record.
  ds->SetRecNo(index.row() + 1);
  ds->Edit();
  try {
    f->SetText(value.toString());
    ds->Post();
  } catch (...) {
    // Leaves edit state before the error goes on to the caller, so a refused value does not stay
    // pending in the record.
    ds->Cancel();
    throw;
  }
  emit dataChanged(index, index);
  return true;
}

}  // namespace velm
