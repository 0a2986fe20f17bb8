#pragma once
// A Qt tree model over a data source, for the data-aware tree lists: every
// row is a node, its parent the row whose key field equals the node's parent
// field. Rows whose parent is missing (0, NULL, or no such row) are roots;
// a cycle is broken at the row seen first. Columns are the fields named at
// construction. Reparent() moves a node by editing its parent field.
//
//   TDataSource ds(&tblQK);
//   velm::DataSetTreeModel tree(&ds, "DBID", "PARENT_ID", {"TEXT"});
//   view->setModel(&tree);
#include "platform/ads/DataSet.h"
#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <vector>

namespace velm {

class DataSetTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  DataSetTreeModel(TDataSource* source, QString keyField, QString parentField, QStringList columns,
                   QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  int RecordOf(const QModelIndex& index) const;       // 0-based row of the data set, -1 for none
  QModelIndex IndexOfRecord(int record) const;
  QVariant KeyOf(const QModelIndex& index) const;
  // Moves `node` below `newParent` (an invalid index = to the roots, parent 0).
  // Refuses to move a node below itself or its own descendants.
  bool Reparent(const QModelIndex& node, const QModelIndex& newParent);

 private:
  void Rebuild();
  TDataSource* source_;
  QString keyField_, parentField_;
  QStringList columns_;
  // Node i = record i; children lists, and roots.
  std::vector<int> parentOf_;                 // record -> parent record or -1
  std::vector<std::vector<int>> children_;
  std::vector<int> roots_;
  std::vector<int> position_;                 // record -> position among its siblings
};

}  // namespace velm
