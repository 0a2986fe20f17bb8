/*
 * Builds a tree out of a flat data set by matching each record's parent field against the key
 * fields of the others. Rebuild computes the whole shape into four vectors indexed or filled by
 * record number, and the Qt methods only look things up there. Each model index carries its record
 * number as internalId, which is how parent, data and KeyOf find their row. Changes in the data
 * set lead back to Rebuild, so indexes and record numbers held from before a change must not be
 * reused.
 */
#include "platform/ads/DataSetTreeModel.h"

namespace velm {

DataSetTreeModel::DataSetTreeModel(TDataSource* source, QString keyField, QString parentField, QStringList columns,
                                   QObject* parent)
    : QAbstractItemModel(parent),
      source_(source),
      keyField_(std::move(keyField)),
      parentField_(std::move(parentField)),
      columns_(std::move(columns)) {
  connect(source_, &TDataSource::DataSetChanged, this, &DataSetTreeModel::Rebuild);
  // A change to a single record also rebuilds everything, because it may have altered the key or
  // parent field and so moved whole branches.
  connect(source_, &TDataSource::RecordChanged, this, &DataSetTreeModel::Rebuild);
  Rebuild();
}

namespace {
QString KeyText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  // Gives keys of different numeric types the same text: a double 12.0 becomes "12", which matches
  // an integer 12. Seventeen digits keep distinct doubles apart.
  if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}
}  // namespace

void DataSetTreeModel::Rebuild() {
  beginResetModel();
  parentOf_.clear();
  children_.clear();
  roots_.clear();
  position_.clear();
  TDataSet* ds = source_->DataSet();
  if (ds && ds->Active() && ds->RecordCount() > 0) {
    TField* key = ds->FindField(keyField_);
    TField* par = ds->FindField(parentField_);
    const int n = ds->RecordCount();
    parentOf_.assign(n, -1);
    children_.assign(n, {});
    position_.assign(n, 0);
    // If either field is missing, every parent stays -1 and the rows show as a flat list of roots.
    if (key && par) {
      QHash<QString, int> byKey;
      for (int r = 0; r < n; ++r) {
        const QString k = KeyText(ds->RowValue(r, key->Index()));
        // With duplicate keys the first record wins and gets all the children. Empty keys are left
        // out, so a NULL parent finds no match.
        if (!k.isEmpty() && !byKey.contains(k)) byKey.insert(k, r);
      }
      for (int r = 0; r < n; ++r) {
        const int p = byKey.value(KeyText(ds->RowValue(r, par->Index())), -1);
        // A record that names itself as parent becomes a root.
        parentOf_[r] = p == r ? -1 : p;
      }
      // Break cycles: walk up from each node; a node met twice becomes a root.
      for (int r = 0; r < n; ++r) {
        int steps = 0;
        for (int cur = parentOf_[r]; cur >= 0; cur = parentOf_[cur]) {
          // The step limit ends walks that enter a cycle not containing r. With parents 0→1, 1→2,
          // 2→1, record 0 passes 3 steps and becomes a root; record 1 then meets itself and
          // becomes one too; record 2 stays below 1.
          if (cur == r || ++steps > n) {
            parentOf_[r] = -1;
            break;
          }
        }
      }
    }
    for (int r = 0; r < n; ++r) {
      auto& list = parentOf_[r] < 0 ? roots_ : children_[parentOf_[r]];
      // The list's size before the push is the record's row among its siblings. Storing it lets
      // parent() and IndexOfRecord() build an index without a search, and siblings keep the data
      // set's order.
      position_[r] = int(list.size());
      list.push_back(r);
    }
  }
  endResetModel();
}

QModelIndex DataSetTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columnCount()) return {};
  const std::vector<int>& list = parent.isValid() ? children_[parent.internalId()] : roots_;
  if (row < 0 || row >= int(list.size())) return {};
  return createIndex(row, column, quintptr(list[row]));
}

QModelIndex DataSetTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int p = parentOf_[child.internalId()];
  if (p < 0) return {};
  // Parents are given in column 0, matching rowCount, which reports children for that column only.
  return createIndex(position_[p], 0, quintptr(p));
}

int DataSetTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(roots_.size());
  if (parent.column() != 0) return 0;
  return int(children_[parent.internalId()].size());
}

int DataSetTreeModel::columnCount(const QModelIndex&) const { return int(columns_.size()); }

QVariant DataSetTreeModel::data(const QModelIndex& index, int role) const {
  TDataSet* ds = source_->DataSet();
  if (!index.isValid() || !ds || !ds->Active()) return {};
  TField* f = ds->FindField(columns_.value(index.column()));
  if (!f) return {};
  // A database error while reading leaves the cell empty instead of reaching the view.
  try {
    if (role == Qt::DisplayRole) return ds->RowText(int(index.internalId()), f->Index());
    if (role == Qt::EditRole) return ds->RowValue(int(index.internalId()), f->Index());
  } catch (const EDatabaseError&) {
  }
  return {};
}

QVariant DataSetTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  TDataSet* ds = source_->DataSet();
  TField* f = ds ? ds->FindField(columns_.value(section)) : nullptr;
  // Without a data set, field or label, the name given at construction serves as the header.
  if (f && !f->DisplayLabel.isEmpty()) return f->DisplayLabel;
  return columns_.value(section);
}

int DataSetTreeModel::RecordOf(const QModelIndex& index) const {
  return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex DataSetTreeModel::IndexOfRecord(int record) const {
  if (record < 0 || record >= int(parentOf_.size())) return {};
  return createIndex(position_[record], 0, quintptr(record));
}

QVariant DataSetTreeModel::KeyOf(const QModelIndex& index) const {
  TDataSet* ds = source_->DataSet();
  TField* key = ds ? ds->FindField(keyField_) : nullptr;
  if (!key || !index.isValid()) return {};
  // Returns the stored value, not KeyText's form, so Reparent can write it straight into the
  // parent field.
  return ds->RowValue(int(index.internalId()), key->Index());
}

bool DataSetTreeModel::Reparent(const QModelIndex& node, const QModelIndex& newParent) {
  TDataSet* ds = source_->DataSet();
  if (!ds || !node.isValid() || !ds->CanModifyData()) return false;
  const int rec = int(node.internalId());
  // Walks from the new parent up to its root; meeting the node on the way means the move would
  // close a loop. The walk ends because Rebuild has already broken any cycles.
  for (int p = newParent.isValid() ? int(newParent.internalId()) : -1; p >= 0; p = parentOf_[p])
    if (p == rec) return false;   // below itself
  // The key is read before the edit, while newParent still fits the current tree. Key 0 makes the
  // node a root as long as no record has 0 as its key.
  const QVariant newKey = newParent.isValid() ? KeyOf(newParent) : QVariant(qint64(0));
  ds->SetRecNo(rec + 1);
  ds->Edit();
  try {
    ds->FieldByName(parentField_)->SetValue(newKey);
    ds->Post();
  } catch (...) {
    ds->Cancel();
    throw;
  }
  Rebuild();
  return true;
}

}  // namespace velm
