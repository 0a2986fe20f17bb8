#pragma once
// Salvage of a damaged table file: every row that still reads is copied into
// a fresh table, the way SQLite's ".recover" does it. A damaged page of an
// encrypted file fails its check and takes the rows it holds with it; the
// reader walks the table by rowid ranges and steps over what does not read.
#include <QString>
#include <algorithm>
#include <functional>

namespace velm::ads {

// What the file says about itself when opened with the table's password.
enum class TableFileState {
  Sound,       // opens and every page reads
  Damaged,     // its first page reads with the password, but pages fail (a file cut short among them)
  Unreadable,  // does not open with the password: a wrong password, or its first page is gone
};
// `problem` gets the engine's first complaint for the two bad states.
TableFileState InspectTableFile(const QString& path, const QString& password, QString* problem = nullptr);

struct SalvageCount {
  qint64 saved = 0;
  qint64 refused = 0;  // rows that read but the fresh table refused (a number given twice, a value a column refuses)
  qint64 held = -1;    // rows the file held by its intact parts; -1 when no count still reads
  bool described = true;  // false: the file's description of the table does not read, so no row can be found
  // Why the last row number of `from` could not be carried over (empty when
  // it was, or `from` kept none): new rows may then take numbers again.
  QString sequenceProblem;
  // Rows that did not read; -1 when unknown.
  qint64 Lost() const { return held < 0 ? -1 : std::max<qint64>(held - saved - refused, 0); }
};

// Copies every readable row of the (damaged) table file `from` into the table
// file `into`, field by field for the fields both have, keeping each row's
// number: every row that reads on its own is copied, however the pages
// around it fail. A row `into` refuses is skipped and counted. `from` is
// only read: it and its journal stay byte for byte as they were. Both read
// with `password` (a plain `from` reads without it); a `from` whose first
// page reads but whose description of the table does not gives no row and an
// unknown number lost. Throws EADSDatabaseError when either file does not
// open or `into` cannot be written. `stopRequested` is asked now and then;
// when it says yes the copy ends with EAbort and `into` keeps none of it.
SalvageCount SalvageRows(const QString& from, const QString& into, const QString& password,
                         const std::function<bool()>& stopRequested = {});

}  // namespace velm::ads
