/*
 * Presents a Paradox file as a data set by translating its fixed-width records to and from
 * variants through pxlib. Opening creates the pxlib document, then the structure step works out
 * each column's offset and the record size. Loading and encoding both depend on that layout, so
 * they can run only after it. A record's key is its position in the file plus one, and writes turn
 * the key back into a position. The library is bound at run time, so its absence shows up as a
 * failed open and not at program start.
 */
#include "research/ParadoxTable.h"

#include "platform/ads/DayNumber.h"
#include "research/LazyLibrary.h"

#include <QFile>
#include <algorithm>
#include <cmath>
extern "C" {
#include <paradox.h>
}

namespace velm::research {

namespace {

// The header keeps the document as a plain pointer, so that its users need not include paradox.h.
pxdoc_t* D(void* doc) { return static_cast<pxdoc_t*>(doc); }

// Paradox dates count days from 1 January of the year 1 (day 1).
constexpr long kSdnOffset = 1721425;

// Handed to pxlib as its error handler to discard messages; the callers judge success by return
// values.
void Quiet(pxdoc_t*, int, const char*, void*) {}

// The functions of pxlib this unit calls, bound when the first table opens.
#define VELM_PX_FUNCTIONS(X)                                                                                     \
  X(PX_boot) X(PX_new2) X(PX_open_file) X(PX_delete) X(PX_close) X(PX_set_inputencoding) X(PX_set_targetencoding) \
  X(PX_get_num_fields) X(PX_get_fields) X(PX_get_num_records) X(PX_get_record) X(PX_put_recordn)                 \
  X(PX_get_data_alpha) X(PX_get_data_short) X(PX_get_data_long) X(PX_get_data_double) X(PX_get_data_byte)        \
  X(PX_put_data_alpha) X(PX_put_data_short) X(PX_put_data_long) X(PX_put_data_double) X(PX_put_data_byte)        \
  X(PX_SdnToGregorian) X(PX_GregorianToSdn)

struct Pxlib {
// Each pointer takes its type from the declaration in paradox.h, so a call with wrong arguments
// does not compile.
#define VELM_PX_MEMBER(name) decltype(&::name) name = nullptr;
  VELM_PX_FUNCTIONS(VELM_PX_MEMBER)
#undef VELM_PX_MEMBER
  QString error;  // empty when every function above is bound
};

// Loaded once, by the first table to open, and kept to the end of the
// process (held through a pointer: nothing of it runs at exit).
const Pxlib& Px() {
  // The initialiser of a local static runs once, even when two threads arrive together. A failed
  // load is therefore remembered as well and not tried again.
  static const Pxlib* const px = [] {
    auto* loaded = new Pxlib;
    LazyLibrary library(VELM_PXLIB_SONAME, "VELM_PARADOX_LIBRARY");
#define VELM_PX_BIND(name) library.Bind(loaded->name, #name);
    VELM_PX_FUNCTIONS(VELM_PX_BIND)
#undef VELM_PX_BIND
    loaded->error = library.Error();
    // PX_boot is itself one of the bound pointers, so it may be called only when binding
    // succeeded.
    if (loaded->error.isEmpty()) loaded->PX_boot();
    return loaded;
  }();
  return *px;
}

}  // namespace

// The base destructor can no longer reach this class's CloseCursor, so the document has to be
// released here.
TParadoxTable::~TParadoxTable() { CloseCursor(); }

void TParadoxTable::SetTableName(const QString& path) {
  if (Active()) Fail(QStringLiteral("cannot change the table of an open data set"));
  path_ = path;
}

QString TParadoxTable::Describe() const { return QStringLiteral("table %1").arg(path_); }

void TParadoxTable::OpenCursor() {
  const Pxlib& px = Px();
  if (!px.error.isEmpty()) Fail(QStringLiteral("Paradox tables cannot be opened: %1.").arg(px.error));
  if (!QFile::exists(path_)) Fail(QStringLiteral("Table %1 does not exist.").arg(path_));
  pxdoc_t* doc = px.PX_new2(&Quiet, nullptr, nullptr, nullptr);
  if (!doc) Fail(QStringLiteral("Cannot open table %1.").arg(path_));
  if (px.PX_open_file(doc, QFile::encodeName(path_).constData()) < 0) {
    // The member is not set yet, so CloseCursor could not release this document; it must go before
    // the error is raised.
    px.PX_delete(doc);
    Fail(QStringLiteral("Cannot open table %1: not a Paradox table.").arg(path_));
  }
  // Text crosses to and from pxlib as UTF-8, which is what LoadRecords decodes and Encode
  // produces.
  px.PX_set_inputencoding(doc, "UTF-8");
  px.PX_set_targetencoding(doc, "UTF-8");
  doc_ = doc;
}

void TParadoxTable::CloseCursor() {
  // Makes a second close harmless, and keeps the destructor of a table that was never opened from
  // loading the library.
  if (!doc_) return;
  const Pxlib& px = Px();
  px.PX_close(D(doc_));
  px.PX_delete(D(doc_));
  doc_ = nullptr;
  columns_.clear();
}

void TParadoxTable::ReadStructure(std::vector<FieldDef>& defs) {
  const Pxlib& px = Px();
  columns_.clear();
  const int count = px.PX_get_num_fields(D(doc_));
  pxfield_t* fields = px.PX_get_fields(D(doc_));
  // Running sum of the field lengths: fields of 10, 4 and 8 bytes start at 0, 10 and 14, and the
  // record size is 22.
  int offset = 0;
  for (int i = 0; i < count; ++i) {
    Column c{fields[i].px_ftype, fields[i].px_flen, offset};
    offset += c.length;
    TFieldType type = ftString;
    switch (c.type) {
      case pxfAlpha: type = ftString; break;
      case pxfShort: type = ftSmallint; break;
      case pxfLong:
      case pxfAutoInc: type = ftInteger; break;
      case pxfNumber:
      case pxfCurrency: type = ftFloat; break;
      case pxfLogical: type = ftBoolean; break;
      case pxfDate: type = ftDate; break;
      // Types without a case of their own are shown as text, but LoadRecords gives them no value.
      default: type = ftString; break;
    }
    columns_.push_back(c);
    // Only alpha fields report a size; the others pass 0.
    defs.push_back({QString::fromLatin1(fields[i].px_fname), type, c.type == pxfAlpha ? c.length : 0});
  }
  recordSize_ = offset;
}

void TParadoxTable::LoadRecords(std::vector<Record>& rows) {
  const Pxlib& px = Px();
  const int count = px.PX_get_num_records(D(doc_));
  QByteArray data(recordSize_, '\0');
  rows.reserve(count);
  for (int r = 0; r < count; ++r) {
    // A record that cannot be read is left out, yet the keys still follow file positions: if the
    // second of three fails, the keys are 1 and 3.
    if (!px.PX_get_record(D(doc_), r, data.data())) continue;
    Record rec;
    rec.key = r + 1;
    for (const Column& c : columns_) {
      char* at = data.data() + c.offset;
      QVariant v;
      // All zero bytes: the format's empty value, whatever the type.
      const bool empty = std::all_of(at, at + c.length, [](char b) { return b == 0; });
      // No field type is 0, so an empty field falls to the default branch and its value stays
      // null. This keeps an empty number apart from a stored zero.
      switch (empty ? 0 : c.type) {
        case pxfAlpha: {
          char* text = nullptr;
          if (px.PX_get_data_alpha(D(doc_), at, c.length, &text) > 0 && text) {
            v = QString::fromUtf8(text);
            // pxlib allocated the text with the document's own allocator, so it has to be released
            // through the same document.
            D(doc_)->free(D(doc_), text);
          }
          break;
        }
        case pxfShort: {
          short value = 0;
          if (px.PX_get_data_short(D(doc_), at, c.length, &value) > 0) v = qint64(value);
          break;
        }
        case pxfLong:
        case pxfAutoInc: {
          long value = 0;
          if (px.PX_get_data_long(D(doc_), at, c.length, &value) > 0) v = qint64(value);
          break;
        }
        case pxfNumber:
        case pxfCurrency: {
          double value = 0;
          if (px.PX_get_data_double(D(doc_), at, c.length, &value) > 0) v = value;
          break;
        }
        case pxfLogical: {
          char value = 0;
          if (px.PX_get_data_byte(D(doc_), at, c.length, &value) > 0) v = value != 0;
          break;
        }
        case pxfDate: {
          long value = 0;
          if (px.PX_get_data_long(D(doc_), at, c.length, &value) > 0) {
            int y = 0, m = 0, d = 0;
            // pxlib converts serial day numbers, so the offset is added first: a stored 730120
            // becomes 2451545, which is 1 January 2000.
            px.PX_SdnToGregorian(value + kSdnOffset, &y, &m, &d);
            v = ToDayNumber(QDate(y, m, d));
          }
          break;
        }
        default: break;
      }
      // Pushed even when null, so that values stay in step with the columns; Encode pairs them by
      // index.
      rec.values.push_back(v);
    }
    rows.push_back(std::move(rec));
  }
}

// The reverse of LoadRecords: lays the values out in one buffer at the offsets found by
// ReadStructure. It raises an error on a whole number out of range, before the caller has written
// anything.
QByteArray TParadoxTable::Encode(const Record& rec) {
  const Pxlib& px = Px();
  QByteArray data(recordSize_, '\0');
  for (int i = 0; i < int(columns_.size()); ++i) {
    const Column& c = columns_[i];
    const QVariant& v = rec.values[i];
    if (!v.isValid() || v.isNull()) continue;  // zero bytes: an empty value
    char* at = data.data() + c.offset;
    switch (c.type) {
      case pxfAlpha: {
        QByteArray text = v.toString().toUtf8();
        px.PX_put_data_alpha(D(doc_), at, c.length, text.data());
        break;
      }
      case pxfShort: {
        const qint64 n = v.toLongLong();
        // -32768 is refused as well, because its stored form would be all zero bytes, which reads
        // back as empty. The message counts fields from 1.
        if (n < -32767 || n > 32767) Fail(QStringLiteral("'%1' does not fit field %2 of %3").arg(n).arg(i + 1).arg(path_));
        px.PX_put_data_short(D(doc_), at, c.length, short(n));
        break;
      }
      case pxfLong:
      case pxfAutoInc: {
        const qint64 n = v.toLongLong();
        // The lowest 32-bit value is excluded for the same reason as in short fields.
        if (n < -2147483647LL || n > 2147483647LL)
          Fail(QStringLiteral("'%1' does not fit field %2 of %3").arg(n).arg(i + 1).arg(path_));
        px.PX_put_data_long(D(doc_), at, c.length, int(n));
        break;
      }
      case pxfNumber:
      case pxfCurrency: px.PX_put_data_double(D(doc_), at, c.length, v.toDouble()); break;
      case pxfLogical: px.PX_put_data_byte(D(doc_), at, c.length, v.toBool() ? 1 : 0); break;
      case pxfDate: {
        const QDate date = DateOfDayNumber(v.toDouble());
        // Takes off the offset that LoadRecords adds, so a date read and written back keeps its
        // stored number.
        px.PX_put_data_long(D(doc_), at, c.length,
                            int(px.PX_GregorianToSdn(date.year(), date.month(), date.day()) - kSdnOffset));
        break;
      }
      default: break;
    }
  }
  return data;
}

void TParadoxTable::DoInsert(Record& rec, const std::vector<bool>&) {
  QByteArray data = Encode(rec);
  const Pxlib& px = Px();
  // Positions count from 0, so the record count is the first free one: with 5 records the new one
  // goes to position 5 and gets key 6.
  const int position = px.PX_get_num_records(D(doc_));
  if (px.PX_put_recordn(D(doc_), data.data(), position) < 0)
    Fail(QStringLiteral("Cannot append a record to %1").arg(path_));
  rec.key = position + 1;
}

void TParadoxTable::DoUpdate(const Record& rec, const std::vector<bool>&) {
  QByteArray data = Encode(rec);
  const Pxlib& px = Px();
  // Writes the whole record at its old place, whichever fields changed; key 6 goes back to
  // position 5.
  if (px.PX_put_recordn(D(doc_), data.data(), int(rec.key - 1)) < 0)
    Fail(QStringLiteral("Cannot write record %1 of %2").arg(rec.key).arg(path_));
}

// Deleting moves the later records up, which would leave this data set's
// record numbers pointing at the wrong records: not offered.
void TParadoxTable::DoDelete(const Record&) {
  Fail(QStringLiteral("Records of the Paradox table %1 cannot be deleted here.").arg(path_));
}

}  // namespace velm::research
