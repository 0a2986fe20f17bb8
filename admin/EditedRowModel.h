#pragma once
// A grid model over a data set whose row header marks the row being edited
// or inserted with a pencil, as data-aware grids do: a change not yet
// posted shows on screen.
#include "platform/ads/DataSetModel.h"

namespace velm::admin {

inline const QString kEditedRowMark = QStringLiteral("\u270E");
inline constexpr const char* kEditedRowHint = "Changes not saved yet: \u2714 saves them, \u2716 drops them";

class EditedRowModel : public DataSetModel {
  Q_OBJECT
 public:
  explicit EditedRowModel(TDataSource* source, QObject* parent = nullptr);
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The grid row being edited or inserted, -1 when none.
  int EditedRow() const;

 private:
  TDataSource* source_;
};

}  // namespace velm::admin
