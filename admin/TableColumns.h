#pragma once
// Shows only the named fields of a data set's grid, in the order named; kept
// up to date when the data set is re-read (its fields are rebuilt then).
#include "platform/ads/DataSetModel.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

namespace velm::admin {

inline void ArrangeColumns(QTableView* view, DataSetModel* model, const QStringList& names) {
  QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < model->columnCount(); ++c) {
    TField* f = model->FieldAt(c);
    const int at = f ? int(names.indexOf(f->FieldName(), 0)) : -1;
    view->setColumnHidden(c, at < 0);
  }
  for (int i = 0; i < names.size(); ++i) {
    for (int c = 0; c < model->columnCount(); ++c) {
      TField* f = model->FieldAt(c);
      if (f && f->FieldName().compare(names[i], Qt::CaseInsensitive) == 0) header->moveSection(header->visualIndex(c), i);
    }
  }
  header->setStretchLastSection(true);
  if (model->rowCount() <= 500) view->resizeColumnsToContents();   // a long result keeps the default widths
}

inline void KeepColumns(QTableView* view, DataSetModel* model, const QStringList& names) {
  ArrangeColumns(view, model, names);
  // Queued: the display texts of a re-read data set are complete only after its open ends.
  QObject::connect(model, &QAbstractItemModel::modelReset, view,
                   [view, model, names] { ArrangeColumns(view, model, names); }, Qt::QueuedConnection);
}

}  // namespace velm::admin
