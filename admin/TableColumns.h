#pragma once
// Shows only the named fields of a data set's grid, in the order named, the
// last one filling the grid's width; kept so when the data set is re-read
// (its fields are rebuilt then) and when a row is appended or given up.
#include "platform/ads/DataSetModel.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <algorithm>

namespace velm::admin {

namespace table_columns {

inline int NamedAt(DataSetModel* model, int column, const QStringList& names) {
  TField* f = model->FieldAt(column);
  return f ? int(names.indexOf(f->FieldName(), 0)) : -1;
}

// The rightmost shown column (logical index), -1 when none is shown.
inline int LastShown(QHeaderView* header) {
  for (int v = header->count() - 1; v >= 0; --v)
    if (!header->isSectionHidden(header->logicalIndex(v))) return header->logicalIndex(v);
  return -1;
}

// Whether the grid already shows exactly the named fields, in their order.
inline bool Arranged(QTableView* view, DataSetModel* model, const QStringList& names) {
  QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < model->columnCount(); ++c) {
    const int at = NamedAt(model, c, names);
    if ((at < 0) != view->isColumnHidden(c) || (at >= 0 && header->visualIndex(c) != at)) return false;
  }
  return header->stretchLastSection();
}

// Sizes the shown columns to their contents, one by one and never the last
// one: a resize of all columns at once sizes the last one to its contents too
// and leaves it so until the grid itself is resized. Without `shrink` a column
// only grows, so widths the user chose stay.
inline void FitColumns(QTableView* view, DataSetModel* model, bool shrink) {
  if (model->rowCount() > 500) return;   // a long result keeps the widths it has
  QHeaderView* header = view->horizontalHeader();
  QAbstractItemView* items = view;
  const int last = LastShown(header);
  for (int c = 0; c < model->columnCount(); ++c) {
    if (view->isColumnHidden(c) || c == last) continue;
    const int fit = std::max(items->sizeHintForColumn(c), header->sectionSizeHint(c));
    if (shrink ? fit != header->sectionSize(c) : fit > header->sectionSize(c)) header->resizeSection(c, fit);
  }
}

}  // namespace table_columns

inline void ArrangeColumns(QTableView* view, DataSetModel* model, const QStringList& names) {
  QHeaderView* header = view->horizontalHeader();
  for (int c = 0; c < model->columnCount(); ++c) view->setColumnHidden(c, table_columns::NamedAt(model, c, names) < 0);
  for (int i = 0; i < names.size(); ++i) {
    for (int c = 0; c < model->columnCount(); ++c) {
      TField* f = model->FieldAt(c);
      if (f && f->FieldName().compare(names[i], Qt::CaseInsensitive) == 0) header->moveSection(header->visualIndex(c), i);
    }
  }
  header->setStretchLastSection(true);
  table_columns::FitColumns(view, model, true);
}

inline void KeepColumns(QTableView* view, DataSetModel* model, const QStringList& names) {
  ArrangeColumns(view, model, names);
  // Queued: the display texts of a re-read data set are complete only after
  // its open ends. The header keeps its sections through a reset with as many
  // columns (an appended row, a re-read): then only new, longer texts widen
  // their column.
  QObject::connect(
      model, &QAbstractItemModel::modelReset, view,
      [view, model, names] {
        if (table_columns::Arranged(view, model, names)) table_columns::FitColumns(view, model, false);
        else ArrangeColumns(view, model, names);
      },
      Qt::QueuedConnection);
}

}  // namespace velm::admin
