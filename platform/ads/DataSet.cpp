/*
 * Holds the rows of an open table or query in memory and puts a cursor, fields, searching, editing
 * and change notices on top of them. Derived classes do the storage work through calls such as
 * OpenCursor, LoadRecords, DoInsert and FetchBlob. An edit goes from Edit or StartInsert into the
 * buffer edit_ and leaves through Post or Cancel; moving the cursor settles it first. rowsMemory_
 * backs the rows and has to outlive them. locateIndex_ stores row numbers, so code that moves or
 * replaces rows must adjust or drop it.
 */
#include "platform/ads/DataSet.h"
#include "platform/ads/AdsSettings.h"
#include "platform/ads/DayNumber.h"
#include <QHash>
#include <algorithm>
#include <QIODevice>
#include <cmath>
#include <malloc.h>
#include <mutex>

using velm::ads::kErrFieldNotFound;
using velm::ads::kErrState;

namespace {

// Booleans are not counted here; KeyText and FindRow add them where they are compared as numbers.
bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime; }

// The number an integer field's value is compared by (as KeyText writes
// it); false for NULL.
bool NumberOf(const QVariant& v, qint64* n) {
  if (v.metaType() == QMetaType::fromType<qint64>()) {
    *n = *static_cast<const qint64*>(v.constData());
    return true;
  }
  // Text that is no number turns into 0 here, just as in KeyText, so both ways of comparing agree.
  if (!v.isValid() || v.isNull()) return false;
  *n = v.toLongLong();
  return true;
}

// Tables are read whole and freed whole. By default the C library maps
// every block over 128 KB afresh and gives it back on free, so each read of
// a large table has the kernel fault in and zero its memory again, page by
// page. Blocks up to 32 MB come from the heap instead, and up to 64 MB freed
// at its top stays for the next read.
void KeepFreedRowMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
  });
}

const QVariant& NullVariant() {
  static const QVariant v;
  return v;
}

}  // namespace

// ---- TDataSet -------------------------------------------------------------

// One integer field is keyed by its number (as KeyText compares it): the
// numbers with their rows, sorted (a table ordered by that field gives them
// sorted already), or, when they lie close together (AutoInc keys), each
// number's first row at its place from the smallest; any other key by its text.
struct TDataSet::LocateIndex {
  std::vector<int> fields;
  bool fold = false;
  bool integer = false;
  QHash<QString, int> firstRow;
  // Emptied once rowAt is filled; RowOfNumber uses this list only while rowAt is empty.
  std::vector<std::pair<qint64, int>> numbers;   // (value, row), by value then row
  qint64 lowest = 0;
  std::vector<int> rowAt;   // when not empty: the first row of lowest + i, or -1
  int firstNullRow = -1;

  // The first row of an integer key's number (none: of NULL), or -1.
  int RowOfNumber(const qint64* wanted) const {
    if (!wanted) return firstNullRow;
    if (!rowAt.empty()) {
      // Unsigned subtraction cannot overflow across the qint64 range; a number below lowest would
      // wrap, which the comparison beside it catches. With lowest 10, the number 12 is read at
      // place 2.
      const quint64 at = quint64(*wanted) - quint64(lowest);
      return *wanted >= lowest && at < rowAt.size() ? rowAt[size_t(at)] : -1;
    }
    // Row -1 sorts before each real row of the same number, so the search lands on its first row.
    // In (5,2), (5,7), (9,0), the number 5 gives row 2, while 6 lands on 9 and gives -1.
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), std::pair<qint64, int>(*wanted, -1));
    return at != numbers.end() && at->first == *wanted ? at->second : -1;
  }
};

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Sources may outlive the data set; without this their destructor would call DetachSource on a
  // dead object.
  for (TDataSource* s : sources_) s->ds_ = nullptr;
}

QString TDataSet::Describe() const { return Name.isEmpty() ? QStringLiteral("data set") : Name; }

void TDataSet::Fail(const QString& what, int code) const {
  throw EADSDatabaseError(Describe() + QStringLiteral(": ") + what, code);
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) Fail(QStringLiteral("cannot perform this operation on a closed data set"));
}

void TDataSet::CheckReadable() const {
  CheckActive();
  if (!readable_)
    Fail(QStringLiteral("the table is encrypted and its password has not been given"),
         velm::ads::kErrNotReadable);
}

// Opens in two steps. The cursor opens first; rows are read when DataReadable agrees. An encrypted
// table without its password therefore stays open in dsBrowse with readable_ false, until
// DataBecameReadable is called for it.
void TDataSet::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(this);
  opening_ = true;
  try {
    OpenCursor();
  } catch (...) {
    opening_ = false;
    throw;
  }
  opening_ = false;
  state_ = dsBrowse;
  readable_ = false;
  if (DataReadable()) {
    try {
      DataBecameReadable();
    } catch (...) {
      // A table that does not read is not left half-open.
      state_ = dsInactive;
      rows_.clear();
      CloseCursor();
      throw;
    }
  }
}

// Builds fields and rows from the file. fields_ then holds the data fields first, dataFieldCount_
// of them, followed by the calculated and lookup fields, whose index_ moves up accordingly.
void TDataSet::DataBecameReadable() {
  std::vector<FieldDef> defs;
  ReadStructure(defs);
  // Data fields are rebuilt from the file; calculated and lookup fields stay.
  std::vector<std::unique_ptr<TField>> extra;
  for (size_t i = dataFieldCount_; i < fields_.size(); ++i) extra.push_back(std::move(fields_[i]));
  fields_.clear();
  // The fields of the last open serve again when the rows have the same
  // columns (a query run again): only what the open sets is set afresh.
  const bool same = std::equal(defs.begin(), defs.end(), closedFields_.begin(), closedFields_.end(),
                               [](const FieldDef& d, const std::unique_ptr<TField>& f) {
                                 // The type is left out of the comparison, as it is set again
                                 // below. Both ends are passed, so a different column count also
                                 // counts as a change.
                                 return f->name_ == d.name && f->size_ == d.size;
                               });
  if (!same) closedFields_.clear();
  for (size_t i = 0; i < defs.size(); ++i) {
    const FieldDef& d = defs[i];
    if (same) {
      // The same TField object is reused, so a pointer kept from the last open still works; when
      // the columns differ the old objects are destroyed.
      std::unique_ptr<TField> f = std::move(closedFields_[i]);
      f->type_ = d.type;
      f->index_ = int(i);
      f->OnGetText = nullptr;
      f->DisplayLabel.clear();
      f->DisplayWidth = 0;
      f->Visible = true;
      fields_.push_back(std::move(f));
    } else {
      fields_.push_back(std::unique_ptr<TField>(new TField(this, d.name, d.type, d.size, int(i), fkData)));
    }
  }
  closedFields_.clear();
  locateFieldsValid_ = false;
  dataFieldCount_ = int(fields_.size());
  for (auto& f : extra) {
    f->index_ = int(fields_.size());
    fields_.push_back(std::move(f));
  }
  // Rows go before their memory: their values and pending texts can lie in that block.
  rows_.clear();
  rowsMemory_.reset();
  rowsMemory_ = LoadInto(rows_);
  FitRows(rows_);
  InvalidateLookupIndex();
  // Set only after the load, and the events come last, so handlers find fields, rows and cursor
  // ready.
  readable_ = true;
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  NotifyDataSetChanged();
  NotifyStateChanged();
  if (AfterOpen) AfterOpen(this);
  if (AfterScroll) AfterScroll(this);
}

// An edit in progress is dropped here, not posted. BeforeClose still sees the rows; AfterClose
// finds the set inactive.
void TDataSet::Close() {
  if (!Active()) return;
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  if (BeforeClose) BeforeClose(this);
  CloseCursor();
  rows_.clear();
  rowsMemory_.reset();
  InvalidateLookupIndex();
  // Data fields go with the cursor; calculated and lookup fields stay.
  closedFields_.clear();
  // Kept aside, not destroyed, for the next DataBecameReadable.
  for (int i = 0; i < dataFieldCount_; ++i) closedFields_.push_back(std::move(fields_[i]));
  fields_.erase(fields_.begin(), fields_.begin() + dataFieldCount_);
  locateFieldsValid_ = false;
  dataFieldCount_ = 0;
  // With five data fields and two calculated ones, the latter go from 5 and 6 to 0 and 1; the next
  // open moves them up again.
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = int(i);
  cur_ = -1;
  eof_ = bof_ = true;
  readable_ = false;
  state_ = dsInactive;
  NotifyDataSetChanged();
  NotifyStateChanged();
  if (AfterClose) AfterClose(this);
}

// Counts one row per call. Calls 1 to 512 get the ordinary heap; call 513 creates the block, which
// serves the rest and frees nothing until it is destroyed whole.
std::pmr::memory_resource* TDataSet::RowMemory() {
  constexpr int kRowsOnTheHeap = 512;   // a small read takes no block
  if (++rowsLoaded_ <= kRowsOnTheHeap) return std::pmr::new_delete_resource();
  if (!loadBlock_) loadBlock_ = std::make_unique<std::pmr::monotonic_buffer_resource>(256 * 1024);
  return loadBlock_.get();
}

// Fills rows and hands back the block behind them, null when the heap was enough. The caller must
// keep the block as long as the rows. On failure the rows are cleared before the block they may
// point into.
TDataSet::RowBlock TDataSet::LoadInto(std::vector<Record>& rows) {
  KeepFreedRowMemory();
  rowsLoaded_ = 0;
  loadBlock_.reset();
  try {
    LoadRecords(rows);
  } catch (...) {
    rows.clear();
    loadBlock_.reset();
    throw;
  }
  return std::move(loadBlock_);
}

void TDataSet::FitRows(std::vector<Record>& rows) const {
  // Rows come with their data fields; calculated and lookup fields get room.
  // The rows of one read all have the same fields: when the first has room
  // for every field, so do the others.
  const size_t n = fields_.size();
  if (rows.empty() || rows.front().values.size() == n) return;
  for (Record& r : rows)
    if (r.values.size() != n) r.values.resize(n);
}

// ---- navigation ---

void TDataSet::DoScroll(int newRow, bool eof, bool bof) {
  CheckReadable();
  // Settles a pending edit first; if storing it fails, the exception stops the move. AfterScroll
  // runs even when the row stays the same, NotifyScrolled does not.
  CheckBrowseMode();
  if (BeforeScroll) BeforeScroll(this);
  const bool moved = newRow != cur_;
  cur_ = newRow;
  eof_ = eof;
  bof_ = bof;
  if (moved) NotifyScrolled();
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::First() {
  CheckReadable();
  DoScroll(rows_.empty() ? -1 : 0, rows_.empty(), true);
}

void TDataSet::Last() {
  CheckReadable();
  DoScroll(int(rows_.size()) - 1, true, rows_.empty());
}

// On the last row the cursor stays and eof_ is set, without scroll events. With three rows,
// arriving on the third does not set Eof; the following Next does, which ends a loop after the
// last row was handled.
void TDataSet::Next() {
  CheckReadable();
  if (cur_ + 1 < int(rows_.size())) DoScroll(cur_ + 1, false, false);
  else {
    CheckBrowseMode();
    eof_ = true;
  }
}

void TDataSet::Prior() {
  CheckReadable();
  if (cur_ > 0) DoScroll(cur_ - 1, false, false);
  else {
    CheckBrowseMode();
    bof_ = true;
  }
}

// Returns how far the cursor really went. With 10 rows and cur_ 7, MoveBy(5) aims at 12, stops at
// 9 with Eof set and returns 2.
int TDataSet::MoveBy(int distance) {
  CheckReadable();
  if (rows_.empty() || distance == 0) return 0;
  int target = cur_ + distance;
  bool eof = false, bof = false;
  if (target >= int(rows_.size())) { target = int(rows_.size()) - 1; eof = true; }
  if (target < 0) { target = 0; bof = true; }
  const int moved = target - cur_;
  DoScroll(target, eof, bof);
  return moved;
}

// A closed or unreadable set is at both ends at once, so loops that test Eof or Bof do not start.
bool TDataSet::Eof() const { return !Active() || !readable_ || eof_; }
bool TDataSet::Bof() const { return !Active() || !readable_ || bof_; }
bool TDataSet::IsEmpty() const {
  if (state_ == dsInsert) return false;
  return rows_.empty();
}
// Counts from 1; 0 means no current row, -1 a closed set or a row being inserted.
int TDataSet::RecNo() const {
  if (!Active() || state_ == dsInsert) return -1;
  return cur_ < 0 ? 0 : cur_ + 1;
}
// Out-of-range numbers are pulled to the first or last row. Naming the current row does nothing,
// so an edit there stays open.
void TDataSet::SetRecNo(int recNo) {
  CheckReadable();
  if (rows_.empty()) return;
  int target = qBound(1, recNo, int(rows_.size())) - 1;
  if (target != cur_) DoScroll(target, false, false);
}
int TDataSet::RecordCount() const { return readable_ ? int(rows_.size()) : 0; }

// ---- fields ---

TField* TDataSet::Fields(int i) const {
  if (i < 0 || i >= int(fields_.size()))
    Fail(QStringLiteral("field index %1 out of range").arg(i), kErrFieldNotFound);
  return fields_[i].get();
}

TField* TDataSet::FindField(const QString& name) const {
  // Names are mostly given as stored: an exact match is tried before letter case is ignored.
  for (const auto& f : fields_)
    if (f->name_.size() == name.size() && (f->name_ == name || f->name_.compare(name, Qt::CaseInsensitive) == 0))
      return f.get();
  return nullptr;
}

TField* TDataSet::FindField(const char* name) const {
  const QLatin1StringView latin1(name);
  for (const auto& f : fields_)
    if (f->name_.size() == latin1.size() && (f->name_ == latin1 || f->name_.compare(latin1, Qt::CaseInsensitive) == 0))
      return f.get();
  // Read as Latin-1 above; a name beyond ASCII is UTF-8.
  if (std::any_of(latin1.begin(), latin1.end(), [](char c) { return uchar(c) >= 0x80; }))
    return FindField(QString::fromUtf8(name));
  return nullptr;
}

TField* TDataSet::FieldByName(const char* name) const {
  if (TField* f = FindField(name)) return f;
  return FieldByName(QString::fromUtf8(name));
}

TField* TDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return f;
  // Without its password a table has no data fields yet, so the missing password is reported
  // rather than an unknown field.
  if (Active() && !readable_) CheckReadable();
  Fail(QStringLiteral("field '%1' not found").arg(name), kErrFieldNotFound);
}

QStringList TDataSet::FieldNames() const {
  QStringList out;
  for (const auto& f : fields_) out << f->name_;
  return out;
}

// While closed, fields_ holds just the calculated and lookup fields, so its size is the new
// field's place among them; opening puts the data fields in front.
TField* TDataSet::AddCalculatedField(const QString& name, TFieldType type, int size) {
  if (Active()) Fail(QStringLiteral("calculated fields are added before the data set opens"));
  locateFieldsValid_ = false;
  fields_.push_back(std::unique_ptr<TField>(new TField(this, name, type, size, int(fields_.size()), fkCalculated)));
  return fields_.back().get();
}

TField* TDataSet::AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                                 TDataSet* lookupDataSet, const QString& lookupKeyFields,
                                 const QString& lookupResultField) {
  if (Active()) Fail(QStringLiteral("lookup fields are added before the data set opens"));
  locateFieldsValid_ = false;
  auto* f = new TField(this, name, type, size, int(fields_.size()), fkLookup);
  f->KeyFields = keyFields;
  f->LookupDataSet = lookupDataSet;
  f->LookupKeyFields = lookupKeyFields;
  f->LookupResultField = lookupResultField;
  fields_.push_back(std::unique_ptr<TField>(f));
  return f;
}

// Turns the bytes kept by the load into strings at their places in values. Until then such a value
// is empty, so rows are passed through Realize before their texts are read. The bytes themselves
// stay in the row memory.
void TDataSet::MakePendingTexts(Record& r) {
  for (int i = 0; i < r.pendingCount; ++i) {
    const PendingText& text = r.pending[i];
    r.values[size_t(text.field)] = QString::fromUtf8(text.bytes, text.size);
  }
  r.pendingCount = 0;
  r.pending = nullptr;
}

const TDataSet::Record* TDataSet::ActiveRecord() const {
  switch (state_) {
    case dsCalcFields: return calcRow_ == -2 ? &edit_ : &Realize(rows_[calcRow_]);
    case dsEdit:
    case dsInsert: return &edit_;
    case dsBrowse: return cur_ >= 0 && cur_ < int(rows_.size()) ? &Realize(rows_[cur_]) : nullptr;
    default: return nullptr;
  }
}

// Fills the calculated and lookup fields of one row, or of edit_ when row is -2. Stored rows are
// done once and marked calcDone; the edit buffer is done on each call, because its data fields can
// change between reads.
void TDataSet::EnsureCalc(int row) {
  const bool onEdit = row == -2;
  Record& rec = onEdit ? edit_ : Realize(rows_[row]);
  if (!onEdit && rec.calcDone) return;
  if (int(fields_.size()) == dataFieldCount_) return;
  const TDataSetState saved = state_;
  const int savedRow = calcRow_;
  // In this state ValueOf and SetValueOf work on calcRow_, and ValueOf starts no further
  // calculation. The saved values are put back on failure too.
  state_ = dsCalcFields;
  calcRow_ = row;
  try {
    // In index order: a lookup can use one added before it as its key, not one added later.
    // OnCalcFields comes last and can read the lookup results.
    for (size_t i = dataFieldCount_; i < fields_.size(); ++i) {
      TField* f = fields_[i].get();
      if (f->kind_ == fkLookup && f->LookupDataSet) {
        const std::vector<int> keys = ResolveFields(f->KeyFields);
        QVariantList vals;
        for (int k : keys) vals << rec.values[k];
        rec.values[i] = f->LookupDataSet->LookupValue(f->LookupKeyFields, vals.size() == 1 ? vals[0] : QVariant(vals),
                                                      f->LookupResultField);
      }
    }
    if (OnCalcFields) OnCalcFields(this);
  } catch (...) {
    state_ = saved;
    calcRow_ = savedRow;
    throw;
  }
  state_ = saved;
  calcRow_ = savedRow;
  rec.calcDone = !onEdit;
}

// The result refers into the record or to scratch_. The next unread BLOB overwrites scratch_, so
// copy the value before reading another.
const QVariant& TDataSet::ValueOf(const TField* f) const {
  if (f->kind_ != fkData && state_ != dsCalcFields) {
    auto* self = const_cast<TDataSet*>(this);
    if (state_ == dsEdit || state_ == dsInsert) self->EnsureCalc(-2);
    else if (state_ == dsBrowse && cur_ >= 0) self->EnsureCalc(cur_);
  }
  const Record* rec = ActiveRecord();
  if (!rec || f->index_ >= int(rec->values.size())) return NullVariant();
  const QVariant& v = rec->values[f->index_];
  // A present BLOB not read yet is marked by a bool; read it now.
  if ((f->type_ == ftBlob || f->type_ == ftMemo) && v.typeId() == QMetaType::Bool && BlobIsLazy(f->index_)) {
    // The content is not put into the row here, so the marker stays and a later read fetches
    // again.
    scratch_ = const_cast<TDataSet*>(this)->FetchBlob(*rec, f->index_);
    return scratch_;
  }
  return v;
}

void TDataSet::SetValueOf(TField* f, const QVariant& v) {
  if (state_ == dsCalcFields) {
    if (f->kind_ == fkData) Fail(QStringLiteral("field %1 cannot be changed while fields are calculated").arg(f->name_));
    Record& rec = calcRow_ == -2 ? edit_ : Realize(rows_[calcRow_]);
    rec.values[f->index_] = v;
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert)
    Fail(QStringLiteral("not in edit or insert mode (field %1)").arg(f->name_));
  // While editing, writes to calculated and lookup fields are ignored without an error.
  if (f->kind_ != fkData) return;
  if (f->type_ == ftAutoInc) Fail(QStringLiteral("field %1 is assigned by the engine").arg(f->name_));
  edit_.values[f->index_] = v;
  // Marked even when the value is unchanged. DoInsert and DoUpdate receive these marks; modified_
  // decides whether CheckBrowseMode posts or cancels.
  assigned_[f->index_] = true;
  modified_ = true;
}

QVariant TDataSet::RowValue(int row, int field) {
  if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= int(fields_.size())) return QVariant();
  if (field >= dataFieldCount_) EnsureCalc(row);
  const QVariant& v = Realize(rows_[row]).values[field];
  if (BlobIsLazy(field) && v.typeId() == QMetaType::Bool) return FetchBlob(rows_[row], field);
  return v;
}

QString TDataSet::RowText(int row, int field) {
  if (row < 0 || row >= int(rows_.size()) || field < 0 || field >= int(fields_.size())) return QString();
  if (state_ != dsBrowse) {
    // While a row is edited its own buffer shows; other rows show stored values.
    if (row == editRow_ && state_ == dsEdit) return fields_[field]->DisplayText();
  }
  EnsureCalc(row);
  const TDataSetState saved = state_;
  const int savedRow = calcRow_;
  // Borrows the calculation state so that the field reads from this row instead of the cursor's.
  state_ = dsCalcFields;
  calcRow_ = row;
  QString text;
  try {
    text = fields_[field]->DisplayText();
  } catch (...) {
    state_ = saved;
    calcRow_ = savedRow;
    throw;
  }
  state_ = saved;
  calcRow_ = savedRow;
  return text;
}

// ---- locate ---

std::vector<int> TDataSet::ResolveFields(const QString& names) const {
  // Splits names at ';' and keeps their order, which the key values must follow. An unknown name
  // throws in FieldByName.
  std::vector<int> out;
  for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) out.push_back(FieldByName(n.trimmed())->index_);
  if (out.empty()) Fail(QStringLiteral("no key fields given"), kErrFieldNotFound);
  return out;
}

// Makes one comparable text from several values. The field's type, not the value's, picks the
// form; 17 digits keep different doubles apart. values needs an entry for each field.
QString TDataSet::KeyText(const std::vector<int>& fields, const QVariantList& values, bool fold) const {
  QString key;
  for (size_t i = 0; i < fields.size(); ++i) {
    const QVariant& v = values[i];
    const TFieldType t = fields_[fields[i]]->type_;
    if (!v.isValid() || v.isNull()) key += QStringLiteral("\x01N");
    else if (IsIntegerType(t) || t == ftBoolean) key += QString::number(v.toLongLong());
    else if (t == ftFloat || IsDateType(t)) key += QString::number(v.toDouble(), 'g', 17);
    else key += fold ? v.toString().toCaseFolded() : v.toString();
    // The separator keeps keys apart that would join alike: 'ab','c' and 'a','bc'.
    key += QChar(0x1f);
  }
  return key;
}

int TDataSet::FindRow(const std::vector<int>& fields, const QVariantList& rawValues, TLocateOptions opts, int) const {
  // Tries the index, builds one if it pays, and otherwise scans. Returns the first matching row or
  // -1 and does not move the cursor.
  QVariantList values;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Missing key values count as NULL. Exact keys on data fields go through Normalize first; a
    // partial key stays as given.
    const QVariant v = i < size_t(rawValues.size()) ? rawValues[int(i)] : QVariant();
    values << (fields[i] < dataFieldCount_ && !(opts & loPartialKey) ? fields_[fields[i]]->Normalize(v) : v);
  }
  const bool fold = opts & loCaseInsensitive;
  if (!(opts & loPartialKey)) {
    auto* self = const_cast<TDataSet*>(this);
    const bool allData = std::all_of(fields.begin(), fields.end(), [&](int f) { return f < dataFieldCount_; });
    const TFieldType first = fields_[fields[0]]->type_;
    const bool integer = allData && fields.size() == 1 && (IsIntegerType(first) || first == ftBoolean);
    qint64 wanted = 0;
    const bool wantNull = integer && !NumberOf(values[0], &wanted);
    const auto find = [&](const LocateIndex& idx) {
      if (!idx.integer) return idx.firstRow.value(KeyText(fields, values, fold), -1);
      return idx.RowOfNumber(wantNull ? nullptr : &wanted);
    };
    if (allData && locateIndex_ && locateIndex_->fields == fields && locateIndex_->fold == fold)
      return find(*locateIndex_);
    // A single locate costs less as a scan, so the index is made at the second one since the last
    // change, and for more than 64 rows. It replaces an index on other fields.
    if (allData && ++self->locatesSinceChange_ >= 2 && rows_.size() > 64) {
      auto idx = std::make_unique<LocateIndex>();
      idx->fields = fields;
      idx->fold = fold;
      idx->integer = integer;
      if (idx->integer) {
        idx->numbers.reserve(rows_.size());
        bool sorted = true;
        // A row key's value is in the row itself: no value needs reading.
        const bool rowKey = IsRowKey(fields[0]);
        for (int r = 0; r < int(rows_.size()); ++r) {
          qint64 n = rows_[r].key;
          if (!rowKey && !NumberOf(rows_[r].values[fields[0]], &n)) {
            if (idx->firstNullRow < 0) idx->firstNullRow = r;
            continue;
          }
          sorted = sorted && (idx->numbers.empty() || idx->numbers.back().first <= n);
          idx->numbers.emplace_back(n, r);
        }
        if (!sorted) std::sort(idx->numbers.begin(), idx->numbers.end());
        if (!idx->numbers.empty()) {
          const qint64 lowest = idx->numbers.front().first, highest = idx->numbers.back().first;
          const quint64 span = quint64(highest) - quint64(lowest);
          // A table of places is used when its length is at most twice the count. 1000 numbers
          // from 1 to 1500 have span 1499, under 2000, and get 1500 places; 100 numbers from 10 to
          // 1000000 stay a sorted list.
          if (span < 2 * quint64(idx->numbers.size())) {
            idx->lowest = lowest;
            idx->rowAt.assign(size_t(span + 1), -1);
            for (auto it = idx->numbers.rbegin(); it != idx->numbers.rend(); ++it)
              idx->rowAt[size_t(it->first - lowest)] = it->second;
            idx->numbers.clear();
            idx->numbers.shrink_to_fit();
          }
        }
      } else {
        idx->firstRow.reserve(qsizetype(rows_.size()));
        QVariantList rowVals;
        // Walk backwards so that the first row of equal keys wins.
        for (int r = int(rows_.size()) - 1; r >= 0; --r) {
          rowVals.clear();
          for (int f : fields) rowVals << Realize(rows_[r]).values[f];
          idx->firstRow.insert(KeyText(fields, rowVals, fold), r);
        }
      }
      self->locateIndex_ = std::move(idx);
      return find(*locateIndex_);
    }
    if (integer) {
      for (int r = 0; r < int(rows_.size()); ++r) {
        qint64 n = 0;
        const bool null = !NumberOf(rows_[r].values[fields[0]], &n);
        if (null ? wantNull : !wantNull && n == wanted) return r;
      }
      return -1;
    }
  }
  const QString want = KeyText(fields, values, fold);
  QVariantList rowVals;
  for (int r = 0; r < int(rows_.size()); ++r) {
    rowVals.clear();
    for (int f : fields) rowVals << const_cast<TDataSet*>(this)->RowValue(r, f);
    if (opts & loPartialKey) {
      bool all = true;
      // Each field must begin with its wanted text: 'Ber' finds Berlin, and 1 finds the number 12.
      // A wanted NULL matches NULL alone; a NULL in the row matches only NULL or empty text.
      for (size_t i = 0; i < fields.size() && all; ++i) {
        const QVariant& a = rowVals[int(i)];
        const QVariant& b = values[int(i)];
        if (!b.isValid() || b.isNull()) { all = !a.isValid() || a.isNull(); continue; }
        if (!a.isValid() || a.isNull()) { all = b.toString().isEmpty(); continue; }
        all = a.toString().startsWith(b.toString(), fold ? Qt::CaseInsensitive : Qt::CaseSensitive);
      }
      if (all) return r;
    } else if (KeyText(fields, rowVals, fold) == want) {
      return r;
    }
  }
  return -1;
}

// Settles a pending edit before searching, since a post can add a row. Without a match it returns
// false and leaves the cursor there.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckReadable();
  CheckBrowseMode();
  // A walk of locates names the same fields each time.
  if (!locateFieldsValid_ || keyFields != locateFieldsText_) {
    locateFields_ = ResolveFields(keyFields);
    locateFieldsText_ = keyFields;
    locateFieldsValid_ = true;
  }
  const std::vector<int>& fields = locateFields_;
  int row = -1;
  if (!FindIndexedNumber(fields, keyValues, options, &row)) {
    const QVariantList values = fields.size() > 1 && keyValues.typeId() == QMetaType::QVariantList
                                    ? keyValues.toList() : QVariantList{keyValues};
    row = FindRow(fields, values, options, 0);
  }
  if (row < 0) return false;
  DoScroll(row, false, false);
  return true;
}

// A walk of locates on one integer field, once its index is made, finds each
// row from the number alone (as FindRow would, without its lists and texts).
bool TDataSet::FindIndexedNumber(const std::vector<int>& fields, const QVariant& key, TLocateOptions opts,
                                 int* row) const {
  const LocateIndex* idx = locateIndex_.get();
  // False means this way cannot answer and FindRow has to; true with row -1 means there is no such
  // row.
  if (!idx || !idx->integer || fields.size() != 1 || idx->fields != fields || (opts & loPartialKey) ||
      idx->fold != bool(opts & loCaseInsensitive) || fields[0] >= dataFieldCount_)
    return false;
  qint64 wanted = 0;
  const bool null = !NumberOf(fields_[fields[0]]->Normalize(key), &wanted);
  *row = idx->RowOfNumber(null ? nullptr : &wanted);
  return true;
}

// Gives an empty value instead of an error when the set is closed, unreadable or has no match. Its
// searches count towards the index like those of Locate.
QVariant TDataSet::LookupValue(const QString& keyFields, const QVariant& keyValues, const QString& resultField) {
  if (!Active() || !readable_) return QVariant();
  const std::vector<int> fields = ResolveFields(keyFields);
  const QVariantList values = fields.size() > 1 && keyValues.typeId() == QMetaType::QVariantList
                                  ? keyValues.toList() : QVariantList{keyValues};
  const int row = FindRow(fields, values, 0, 0);
  if (row < 0) return QVariant();
  return RowValue(row, FieldByName(resultField)->index_);
}

// To be called when rows move or key values change. The count starts again, so the next locate
// scans before an index is rebuilt.
void TDataSet::InvalidateLookupIndex() {
  locateIndex_.reset();
  locatesSinceChange_ = 0;
}

// Has to run before the old row is overwritten. An integer index counts as not kept, whatever
// changed, so the caller drops it.
bool TDataSet::IndexKeyKept(const Record& before, const Record& after) const {
  const LocateIndex* idx = locateIndex_.get();
  if (!idx) return true;
  if (idx->integer) return false;
  QVariantList a, b;
  for (int f : idx->fields) {
    a << Realize(before).values[f];
    b << Realize(after).values[f];
  }
  return KeyText(idx->fields, a, idx->fold) == KeyText(idx->fields, b, idx->fold);
}

// Runs after the row is in rows_, whose key it reads. For an insert at 3, stored rows 3 and 5
// become 4 and 6, and 2 stays; then the new key is entered. An integer index is dropped.
void TDataSet::KeepIndexAfterInsert(int row) {
  LocateIndex* idx = locateIndex_.get();
  if (!idx) return;
  if (idx->integer) {
    InvalidateLookupIndex();
    return;
  }
  // A walk of posts (a history visit each) keeps its index: moving the rows
  // after the new one costs far less than reading every row's key again.
  if (row + 1 < int(rows_.size()))
    for (int& at : idx->firstRow)
      if (at >= row) ++at;
  QVariantList values;
  for (int f : idx->fields) values << Realize(rows_[row]).values[f];
  const QString key = KeyText(idx->fields, values, idx->fold);
  const auto at = idx->firstRow.find(key);
  if (at == idx->firstRow.end()) idx->firstRow.insert(key, row);
  else if (row < *at) *at = row;  // the first row of equal keys wins
}

// ---- changes ---

void TDataSet::StartInsert(bool append) {
  CheckReadable();
  if (!CanModify()) Fail(QStringLiteral("the data set cannot be modified"));
  CheckBrowseMode();
  if (BeforeInsert) BeforeInsert(this);
  if (BeforeScroll) BeforeScroll(this);
  edit_ = Record();
  edit_.values.assign(fields_.size(), QVariant());
  assigned_.assign(fields_.size(), false);
  appendMode_ = append;
  // Where Post will place the row: at the end for an append or without a current row, otherwise
  // before the current one. cur_ itself does not move.
  editRow_ = append || cur_ < 0 ? int(rows_.size()) : cur_;
  // Set before the handlers run, as SetValueOf accepts defaults only in edit or insert state.
  state_ = dsInsert;
  modified_ = false;
  try {
    DoOnNewRecord();
    if (OnNewRecord) OnNewRecord(this);
  } catch (...) {
    state_ = dsBrowse;
    throw;
  }
  // Defaults of a new row do not count as a change: leaving the row
  // untouched drops it, as with any other unchanged insert.
  modified_ = false;
  NotifyStateChanged();
  if (AfterInsert) AfterInsert(this);
  if (AfterScroll) AfterScroll(this);
}

bool TDataSet::FieldAssigned(const TField* field) const {
  if (state_ != dsEdit && state_ != dsInsert) return false;
  return field && field->ds_ == this && size_t(field->index_) < assigned_.size() && assigned_[size_t(field->index_)];
}

void TDataSet::Append() { StartInsert(true); }
void TDataSet::Insert() { StartInsert(false); }

void TDataSet::Edit() {
  CheckReadable();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (rows_.empty()) {   // as the class library does: editing nothing inserts
    Insert();
    return;
  }
  if (!CanModify()) Fail(QStringLiteral("the data set cannot be modified"));
  if (BeforeEdit) BeforeEdit(this);
  Record fresh = Realize(rows_[cur_]);
  // The row is read again so that editing starts from what storage holds now; false means it is
  // gone.
  if (!DoReread(fresh)) Fail(QStringLiteral("the record was deleted by another user"));
  fresh.values.resize(fields_.size());
  fresh.calcDone = false;
  if (!IndexKeyKept(rows_[cur_], fresh)) InvalidateLookupIndex();  // changed since it was read
  // The stored row is renewed too, so Cancel shows the newly read values.
  rows_[cur_] = fresh;
  edit_ = fresh;
  assigned_.assign(fields_.size(), false);
  editRow_ = cur_;
  state_ = dsEdit;
  modified_ = false;
  NotifyStateChanged();
  if (AfterEdit) AfterEdit(this);
}

// The storage call comes before the rows change: if it throws, the set stays in its edit or insert
// state, and the record can be corrected and posted again. Rows, cursor and state are settled
// before the notices go out.
void TDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (BeforePost) BeforePost(this);
  edit_.calcDone = false;
  int row;
  if (state_ == dsInsert) {
    DoInsert(edit_, assigned_);
    if (KeepsInsertedRows()) {
      row = qBound(0, editRow_, int(rows_.size()));
      rows_.insert(rows_.begin() + row, std::move(edit_));
      KeepIndexAfterInsert(row);
    } else {
      rows_.clear();
      rows_.push_back(std::move(edit_));
      row = 0;
      InvalidateLookupIndex();
    }
  } else {
    DoUpdate(edit_, assigned_);
    row = editRow_;
    const bool kept = IndexKeyKept(rows_[row], edit_);
    rows_[row] = std::move(edit_);
    if (!kept) InvalidateLookupIndex();
  }
  state_ = dsBrowse;
  modified_ = false;
  cur_ = row;
  eof_ = bof_ = false;
  edit_ = Record();
  NotifyDataSetChanged();
  NotifyStateChanged();
  if (AfterPost) AfterPost(this);
}

// cur_ was not moved by the edit or insert, so the former row shows again; NotifyScrolled tells
// the sources to follow.
void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (BeforeCancel) BeforeCancel(this);
  state_ = dsBrowse;
  modified_ = false;
  edit_ = Record();
  NotifyStateChanged();
  NotifyScrolled();
  if (AfterCancel) AfterCancel(this);
}

// Brings the set back to dsBrowse: a changed record is posted, an untouched one cancelled. Post
// may throw, and the caller's own work then does not start.
void TDataSet::CheckBrowseMode() {
  if (state_ == dsEdit || state_ == dsInsert) {
    if (modified_) Post();
    else Cancel();
  }
}

void TDataSet::Delete() {
  CheckReadable();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (rows_.empty()) Fail(QStringLiteral("cannot delete from an empty data set"));
  if (!CanModify()) Fail(QStringLiteral("the data set cannot be modified"));
  if (state_ == dsEdit) Cancel();
  if (BeforeDelete) BeforeDelete(this);
  if (BeforeScroll) BeforeScroll(this);
  // Storage first: if the delete fails, the row stays in memory too.
  DoDelete(rows_[cur_]);
  rows_.erase(rows_.begin() + cur_);
  InvalidateLookupIndex();
  // The cursor moves on to the following row; past the last one it stays on
  // the new last row with Eof set, so walk-and-delete loops end.
  if (rows_.empty()) {
    cur_ = -1;
    eof_ = bof_ = true;
  } else if (cur_ >= int(rows_.size())) {
    cur_ = int(rows_.size()) - 1;
    eof_ = true;
  } else {
    eof_ = false;
  }
  NotifyDataSetChanged();
  if (AfterDelete) AfterDelete(this);
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::Refresh() {
  CheckReadable();
  CheckBrowseMode();
  ReloadKeepingPosition();
  if (AfterRefresh) AfterRefresh(this);
}

// Finds the current row again by its key; when it is gone the old position serves, so row 9
// becomes 5 if six rows remain.
void TDataSet::ReloadKeepingPosition() {
  if (!Active() || !readable_) return;
  if (state_ == dsEdit || state_ == dsInsert) Cancel();
  const qint64 key = cur_ >= 0 ? rows_[cur_].key : 0;
  const int oldRow = cur_;
  std::vector<Record> fresh;   // read first: a failure leaves the rows as they were
  RowBlock memory = LoadInto(fresh);
  rows_.swap(fresh);
  fresh.clear();   // the rows that were, before their memory goes
  rowsMemory_.swap(memory);
  FitRows(rows_);
  InvalidateLookupIndex();
  cur_ = -1;
  if (!rows_.empty()) {
    for (int i = 0; i < int(rows_.size()); ++i)
      if (rows_[i].key == key) { cur_ = i; break; }
    if (cur_ < 0) cur_ = qBound(0, oldRow, int(rows_.size()) - 1);
  }
  eof_ = bof_ = rows_.empty();
  NotifyDataSetChanged();
}

// Defaults for read-only data sets.
void TDataSet::DoInsert(Record&, const std::vector<bool>&) { Fail(QStringLiteral("read-only data set")); }
void TDataSet::DoUpdate(const Record&, const std::vector<bool>&) { Fail(QStringLiteral("read-only data set")); }
void TDataSet::DoDelete(const Record&) { Fail(QStringLiteral("read-only data set")); }
bool TDataSet::DoReread(Record&) { return true; }
QByteArray TDataSet::FetchBlob(const Record&, int) { return QByteArray(); }

// ---- bookmarks ---

TBookmark TDataSet::GetBookmark() const {
  // 0 stands for no bookmark. A key, unlike a row number, still finds its row after a reload.
  if (!Active() || cur_ < 0) return 0;
  return rows_[cur_].key;
}

bool TDataSet::BookmarkValid(TBookmark b) const {
  if (!Active() || b == 0) return false;
  for (const Record& r : rows_)
    if (r.key == b) return true;
  return false;
}

void TDataSet::GotoBookmark(TBookmark b) {
  CheckReadable();
  for (int i = 0; i < int(rows_.size()); ++i)
    if (rows_[i].key == b) {
      DoScroll(i, false, false);
      return;
    }
  Fail(QStringLiteral("bookmark not found"));
}

// ---- notifications ---

void TDataSet::DisableControls() { ++disableCount_; }

// Calls nest; the last one sends a single DataSetChanged for what was held back. A surplus call
// does nothing.
void TDataSet::EnableControls() {
  if (disableCount_ > 0 && --disableCount_ == 0 && pendingNotify_) {
    pendingNotify_ = false;
    NotifyDataSetChanged();
  }
}

void TDataSet::AttachSource(TDataSource* s) {
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}
void TDataSet::DetachSource(TDataSource* s) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

void TDataSet::NotifyDataSetChanged() {
  if (disableCount_ > 0) { pendingNotify_ = true; return; }
  // A copy, because a handler may attach or detach sources while the loop runs.
  const auto sources = sources_;
  for (TDataSource* s : sources) {
    if (!s->Enabled) continue;
    emit s->DataSetChanged();
    if (s->OnDataChange) s->OnDataChange(s, nullptr);
  }
}

void TDataSet::NotifyRecordChanged() {
  if (disableCount_ > 0) { pendingNotify_ = true; return; }
  const auto sources = sources_;
  for (TDataSource* s : sources) {
    if (!s->Enabled) continue;
    emit s->RecordChanged(cur_);
    if (s->OnDataChange) s->OnDataChange(s, nullptr);
  }
}

void TDataSet::NotifyScrolled() {
  if (disableCount_ > 0) { pendingNotify_ = true; return; }
  const auto sources = sources_;
  for (TDataSource* s : sources) {
    if (!s->Enabled) continue;
    emit s->Scrolled(cur_);
    if (s->OnDataChange) s->OnDataChange(s, nullptr);
  }
}

void TDataSet::NotifyStateChanged() {
  // Unlike the other notices, a state change while disabled is not sent later.
  if (disableCount_ > 0) return;
  const auto sources = sources_;
  for (TDataSource* s : sources) {
    if (!s->Enabled) continue;
    emit s->StateChanged();
    if (s->OnStateChange) s->OnStateChange(s);
  }
}

// ---- TDataSource ----------------------------------------------------------

TDataSource::TDataSource(TDataSet* ds, QObject* parent) : QObject(parent) { SetDataSet(ds); }

TDataSource::~TDataSource() {
  if (ds_) ds_->DetachSource(this);
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds_ == ds) return;
  if (ds_) ds_->DetachSource(this);
  ds_ = ds;
  if (ds_) ds_->AttachSource(this);
  emit DataSetChanged();
}

// ---- filter ---

void TDataSet::ReloadFirst() {
  if (!Active() || !readable_) return;
  CheckBrowseMode();
  // Loaded apart, so a failed read leaves the present rows and cursor.
  std::vector<Record> fresh;
  RowBlock memory = LoadInto(fresh);
  rows_.swap(fresh);
  fresh.clear();   // the rows that were, before their memory goes
  rowsMemory_.swap(memory);
  FitRows(rows_);
  InvalidateLookupIndex();
  cur_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
  NotifyDataSetChanged();
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::SetFilter(const QString& f) {
  if (f == filter_) return;
  const QString old = filter_;
  // Set before the reload so that loading runs with the new text; with filtered_ off it is just
  // stored.
  filter_ = f;
  if (filtered_) {
    try {
      ReloadFirst();
    } catch (...) {
      filter_ = old;   // a bad filter leaves the data set as it was
      throw;
    }
  }
}

void TDataSet::SetFiltered(bool on) {
  if (on == filtered_) return;
  filtered_ = on;
  try {
    ReloadFirst();
  } catch (...) {
    // The reload failed and kept the old rows, so the flag returns to match them.
    filtered_ = !on;
    throw;
  }
}
