/*
 * Copies grid rows into a database table through the TDataSet interface, and opens and closes that
 * table. The mapping helpers turn grid columns into pick-list texts and such a text back into a
 * column index, which ExportIntoTable uses to fill one record per row. ExportTargets has an owning
 * pointer for each table class and points current_ at the one that is open. Both open methods drop
 * the former table first, so a pointer they returned earlier is no longer valid.
 */
#include "research/ExportTarget.h"

#include "platform/ads/AdsTable.h"
#include "research/DbfTable.h"
#include "research/ExportGridModel.h"
#include "research/ExportTableRegistry.h"
#include "research/OdbcTable.h"
#include "research/ParadoxTable.h"

#include <QDir>

namespace velm::research {

QStringList MappingItems(const ExportGridModel& grid) {
  QStringList items{QString()};
  for (int i = 0; i < grid.ColumnCount(); ++i) items << QStringLiteral("%1: %2").arg(i).arg(grid.Caption(i));
  return items;
}

// Reads only up to the first colon, so "2: a:b" gives 2 whatever the caption holds. Empty text, or
// anything but a number before the colon, gives -1.
int MappedColumn(const QString& cellText) {
  const QString text = cellText.toLower();
  const int colon = text.indexOf(u':');
  if (colon < 0) return -1;
  bool ok = false;
  const int column = text.left(colon).trimmed().toInt(&ok);
  return ok && column >= 0 ? column : -1;
}

// "/data/t.adt" gives "/data" and "t.adt", a bare "t.adt" gives "." as its folder, and "/t.adt"
// keeps "/" instead of an empty folder.
QPair<QString, QString> SplitTablePath(const QString& path) {
  const QString native = QDir::fromNativeSeparators(path);
  const int cut = native.lastIndexOf(u'/');
  if (cut < 0) return {QStringLiteral("."), native};
  return {cut == 0 ? QStringLiteral("/") : native.left(cut), native.mid(cut + 1)};
}

namespace {

// Rows a data source target takes in one exchange with its helper.
constexpr int kOdbcBatchRows = 1000;

}  // namespace

ExportCounts ExportIntoTable(TDataSet& table, const ExportGridModel& grid, const QList<FieldMapping>& mapping,
                             const std::function<void()>& eachRow) {
  ExportCounts counts;
  if (mapping.isEmpty()) return counts;
  // A data source takes its rows in batches: one exchange with the helper
  // per batch instead of per row. Rows it refuses count as skipped.
  auto* odbc = dynamic_cast<TOdbcTable*>(&table);
  int queued = 0;
  // The last batch is waited for; the others are answered while the next
  // one is made.
  const auto flush = [&](bool last) {
    // The last call goes through even with nothing queued, because the answer to an earlier batch
    // may still be due.
    if (!odbc || (queued == 0 && !last)) return;
    queued = 0;
    const int refused = last ? odbc->FlushBatch() : odbc->SendBatch();
    // Each row was counted as written when it was posted, so a refusal moves it over: 1000 posted
    // and 3 refused end as 997 and 3.
    counts.written -= refused;
    counts.skipped += refused;
  };
  if (odbc) odbc->SetBatching(true);
  std::vector<TField*> fields;
  // Runs parallel to mapping, index for index; a null entry is passed over in every row.
  for (const FieldMapping& m : mapping) fields.push_back(table.FindField(m.field));
  table.DisableControls();
  try {
    table.First();
  } catch (const EDatabaseError&) {
  }
  for (int row = 0; row < grid.RowCount(); ++row) {
    try {
      // Appended at the end: file tables keep their records in that order anyway.
      table.Append();
      for (int k = 0; k < mapping.size(); ++k) {
        if (!fields[k]) continue;
        try {
          fields[k]->SetText(grid.Value(row, mapping[k].column).trimmed());
        } catch (const EDatabaseError&) {
          // The field stays without a value.
        }
      }
      table.Post();
      ++counts.written;
      queued += odbc != nullptr;
    } catch (const std::exception&) {
      try {
        // Drops the half-made record before the next Append. If that fails too, the row still
        // counts as skipped.
        table.Cancel();
      } catch (const std::exception&) {
      }
      ++counts.skipped;
    }
    try {
      // 2500 posted rows go out as 1000, 1000 and 500. Only a data source can throw here, since
      // flush returns at once for other tables.
      if (queued == kOdbcBatchRows || row + 1 == grid.RowCount()) flush(row + 1 == grid.RowCount());
    } catch (...) {
      // The helper failed: the error ends the export.
      odbc->SetBatching(false);
      table.EnableControls();
      throw;
    }
    if (eachRow) eachRow();
  }
  if (odbc) odbc->SetBatching(false);
  table.EnableControls();
  return counts;
}

ExportTargets::ExportTargets() : session_(std::make_unique<OdbcSession>()) {}

ExportTargets::~ExportTargets() { CloseAll(); }

void ExportTargets::CloseTable() {
  if (current_) current_->Close();
  current_ = nullptr;
  if (tbl_) tbl_.reset();
  dbf_.reset();
  paradox_.reset();
  odbc_.reset();
}

TDataSet* ExportTargets::OpenFile(int kind, const QString& path) {
  CloseTable();
  switch (kind) {
    case etkAdvantage: {
      conn_.Disconnect();
      // The connection gets the folder and the table only its bare name.
      const auto [folder, name] = SplitTablePath(path);
      conn_.AdsServerTypes = stADS_LOCAL;
      conn_.SetAliasName(QString());
      conn_.SetConnectPath(folder);
      tbl_ = std::make_unique<TAdsTable>(&conn_);
      tbl_->SetTableName(name);
      tbl_->Open();
      // current_ is set after this check, so a refused table leaves Current() null.
      if (!tbl_->AdsIsEncryptionEnabled() && tbl_->AdsIsTableEncrypted()) {
        tbl_->Close();
        throw EADSDatabaseError(QStringLiteral("Table %1 is encrypted and cannot be a target.").arg(path),
                                velm::ads::kErrNotReadable);
      }
      current_ = tbl_.get();
      break;
    }
    case etkDBase:
      dbf_ = std::make_unique<TDbfTable>();
      dbf_->SetTableName(path);
      dbf_->Open();
      current_ = dbf_.get();
      break;
    case etkParadox:
      paradox_ = std::make_unique<TParadoxTable>();
      paradox_->SetTableName(path);
      paradox_->Open();
      current_ = paradox_.get();
      break;
    default:
      throw EADSDatabaseError(QStringLiteral("Tables of this kind cannot be opened."));
  }
  return current_;
}

TDataSet* ExportTargets::OpenDataSourceTable(const QString& dataSource, const QString& table) {
  CloseTable();
  session_->Connect(dataSource);
  odbc_ = std::make_unique<TOdbcTable>(session_.get());
  odbc_->SetTableName(table);
  odbc_->Open();
  current_ = odbc_.get();
  return current_;
}

void ExportTargets::Finish() {
  if (dbf_) dbf_->Flush();
  // The Paradox library writes its header only when the file closes.
  if (paradox_) {
    // The same object is closed and opened again, so current_ stays valid.
    paradox_->Close();
    paradox_->Open();
  }
}

void ExportTargets::CloseAll() {
  // The table goes first, because its object was built on the connection or the session closed
  // after it.
  CloseTable();
  conn_.Disconnect();
  session_->Disconnect();
}

}  // namespace velm::research
