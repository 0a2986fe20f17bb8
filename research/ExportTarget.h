#pragma once
// The Data Builder's export into a database table: the target tables of the
// four kinds behind one data-set interface (our own tables, dBase and
// Paradox files, tables of ODBC data sources), the mapping of the table's
// fields to grid columns, and the append of one record per grid row.
#include "platform/ads/AdsConnection.h"
#include "research/ExportText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDataSet;
class TAdsTable;

namespace velm::research {

class ExportGridModel;
class OdbcSession;
class TDbfTable;
class TParadoxTable;
class TOdbcTable;

// A field mapped to a grid column.
struct FieldMapping {
  QString field;
  int column = -1;
};

// The pick list of the mapping grid: the empty text, then "i: caption" for
// every grid column.
QStringList MappingItems(const ExportGridModel& grid);
// The grid column a mapping cell names ("1: URL" -> 1), -1 for none.
int MappedColumn(const QString& cellText);
// The folder and the table name of one of our table files, split at the
// path's last separator.
QPair<QString, QString> SplitTablePath(const QString& path);

// Appends one record per grid row to the open `table`, each mapped field
// set from its column's trimmed text. A field whose text does not convert
// stays empty; a row whose append fails is skipped. `eachRow` runs after
// every row (the window lets its messages run there). Nothing is written
// without a mapping.
ExportCounts ExportIntoTable(TDataSet& table, const ExportGridModel& grid, const QList<FieldMapping>& mapping,
                             const std::function<void()>& eachRow = {});

// The open target of the database page: one table at a time.
class ExportTargets {
 public:
  ExportTargets();
  ~ExportTargets();
  // Opens a registered table file of kind 1 to 3; throws EDatabaseError.
  TDataSet* OpenFile(int kind, const QString& path);
  // Opens a table of an ODBC data source; throws.
  TDataSet* OpenDataSourceTable(const QString& dataSource, const QString& table);
  TDataSet* Current() const { return current_; }
  // Writes out what a file table still holds in memory (its record count, its
  // last record), so the file is whole when the export reports.
  void Finish();
  OdbcSession& Session() { return *session_; }
  // Closes the table, the connection and the data-source helper.
  void CloseAll();

 private:
  TAdsConnection conn_;
  std::unique_ptr<TAdsTable> tbl_;
  std::unique_ptr<TDbfTable> dbf_;
  std::unique_ptr<TParadoxTable> paradox_;
  std::unique_ptr<OdbcSession> session_;
  std::unique_ptr<TOdbcTable> odbc_;
  TDataSet* current_ = nullptr;
  void CloseTable();
};

}  // namespace velm::research
