#include "research/DbfTable.h"

#include "platform/ads/DayNumber.h"
#include "research/LazyLibrary.h"

#include <QFile>
#include <cstdio>
#include <shapefil.h>

namespace velm::research {

namespace {

DBFHandle H(void* handle) { return static_cast<DBFHandle>(handle); }

// The functions of shapelib this unit calls, bound when the first table opens.
#define VELM_SHP_FUNCTIONS(X)                                                                                  \
  X(SASetupDefaultHooks) X(DBFOpenLL) X(DBFClose) X(DBFUpdateHeader) X(DBFGetFieldCount) X(DBFGetFieldInfo)   \
  X(DBFGetNativeFieldType) X(DBFGetRecordCount) X(DBFIsRecordDeleted) X(DBFMarkRecordDeleted)                 \
  X(DBFIsAttributeNULL) X(DBFReadStringAttribute) X(DBFWriteNULLAttribute) X(DBFWriteStringAttribute)          \
  X(DBFWriteAttributeDirectly) X(DBFSetWriteEndOfFileChar)

struct Shapelib {
#define VELM_SHP_MEMBER(name) decltype(&::name) name = nullptr;
  VELM_SHP_FUNCTIONS(VELM_SHP_MEMBER)
#undef VELM_SHP_MEMBER
  QString error;  // empty when every function above is bound
};

// Loaded once, by the first table to open, and kept to the end of the
// process (held through a pointer: nothing of it runs at exit).
const Shapelib& Shp() {
  static const Shapelib* const shp = [] {
    auto* loaded = new Shapelib;
    LazyLibrary library(VELM_SHP_SONAME, "VELM_DBASE_LIBRARY");
#define VELM_SHP_BIND(name) library.Bind(loaded->name, #name);
    VELM_SHP_FUNCTIONS(VELM_SHP_BIND)
#undef VELM_SHP_BIND
    loaded->error = library.Error();
    return loaded;
  }();
  return *shp;
}

// UTF-8 bytes of `text` cut to at most `width` bytes at a character boundary.
QByteArray CutUtf8(const QString& text, int width) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= width) return bytes;
  int end = width;
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return bytes.left(end);
}

// stdio under shapelib with the file position kept here. shapelib seeks
// before every record it writes, and a stdio seek empties the buffer: a
// write, a seek and a read of the kernel per record. A seek to where the file
// already stands does nothing, so appended records leave in large writes.
struct TrackedFile {
  FILE* fp = nullptr;
  SAOffset pos = 0;
  bool posKnown = true;
  enum { None, Reading, Writing } last = None;
  bool failed = false;  // a write, flush or close went wrong
};

TrackedFile* T(SAFile file) { return reinterpret_cast<TrackedFile*>(file); }

SAFile TrackedOpen(const char* name, const char* access) {
  FILE* fp = std::fopen(name, access);
  if (!fp) return nullptr;
  std::setvbuf(fp, nullptr, _IOFBF, 1 << 16);
  auto* f = new TrackedFile;
  f->fp = fp;
  return reinterpret_cast<SAFile>(f);
}

SAOffset TrackedRead(void* p, SAOffset size, SAOffset count, SAFile file) {
  TrackedFile* f = T(file);
  // C asks for a flush or a seek between a write and a read.
  if (f->last == TrackedFile::Writing && std::fflush(f->fp) != 0) f->failed = true;
  f->last = TrackedFile::Reading;
  const SAOffset n = std::fread(p, size, count, f->fp);
  if (n == count) f->pos += size * count;
  else f->posKnown = false;
  return n;
}

SAOffset TrackedWrite(void* p, SAOffset size, SAOffset count, SAFile file) {
  TrackedFile* f = T(file);
  if (f->last == TrackedFile::Reading) std::fseek(f->fp, 0, SEEK_CUR);
  f->last = TrackedFile::Writing;
  const SAOffset n = std::fwrite(p, size, count, f->fp);
  if (n == count) f->pos += size * count;
  else {
    f->posKnown = false;
    f->failed = true;
  }
  return n;
}

SAOffset TrackedSeek(SAFile file, SAOffset offset, int whence) {
  TrackedFile* f = T(file);
  if (whence == SEEK_SET && f->posKnown && offset == f->pos) return 0;
  if (std::fseek(f->fp, long(offset), whence) != 0) {
    f->posKnown = false;
    return SAOffset(-1);
  }
  const long at = std::ftell(f->fp);
  f->posKnown = at >= 0;
  f->pos = SAOffset(at);
  f->last = TrackedFile::None;
  return 0;
}

SAOffset TrackedTell(SAFile file) {
  TrackedFile* f = T(file);
  return f->posKnown ? f->pos : SAOffset(std::ftell(f->fp));
}

int TrackedFlush(SAFile file) {
  TrackedFile* f = T(file);
  const int r = std::fflush(f->fp);
  if (r != 0) f->failed = true;
  return r;
}

int TrackedClose(SAFile file) {
  TrackedFile* f = T(file);
  const int r = std::fclose(f->fp);
  delete f;
  return r;
}

SAHooks& Hooks() {
  static SAHooks hooks = [] {
    SAHooks h;
    Shp().SASetupDefaultHooks(&h);
    h.FOpen = TrackedOpen;
    h.FRead = TrackedRead;
    h.FWrite = TrackedWrite;
    h.FSeek = TrackedSeek;
    h.FTell = TrackedTell;
    h.FFlush = TrackedFlush;
    h.FClose = TrackedClose;
    return h;
  }();
  return hooks;
}

}  // namespace

TDbfTable::~TDbfTable() {
  if (handle_) Shp().DBFClose(H(handle_));
}

void TDbfTable::SetTableName(const QString& path) {
  if (Active()) Fail(QStringLiteral("cannot change the table of an open data set"));
  path_ = path;
}

QString TDbfTable::Describe() const { return QStringLiteral("table %1").arg(path_); }

void TDbfTable::OpenCursor() {
  const Shapelib& shp = Shp();
  if (!shp.error.isEmpty()) Fail(QStringLiteral("dBase tables cannot be opened: %1.").arg(shp.error));
  if (!QFile::exists(path_)) Fail(QStringLiteral("Table %1 does not exist.").arg(path_), velm::ads::kErrState);
  handle_ = shp.DBFOpenLL(QFile::encodeName(path_).constData(), "rb+", &Hooks());
  if (!handle_) Fail(QStringLiteral("Cannot open table %1 for writing.").arg(path_));
}

void TDbfTable::Flush() {
  if (!handle_) return;
  Shp().DBFUpdateHeader(H(handle_));
  if (T(reinterpret_cast<SAFile>(H(handle_)->fp))->failed)
    Fail(QStringLiteral("Cannot write table %1.").arg(path_));
}

void TDbfTable::CloseCursor() {
  if (handle_) Shp().DBFClose(H(handle_));
  handle_ = nullptr;
  columns_.clear();
}

void TDbfTable::ReadStructure(std::vector<FieldDef>& defs) {
  const Shapelib& shp = Shp();
  columns_.clear();
  const int count = shp.DBFGetFieldCount(H(handle_));
  for (int i = 0; i < count; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    Column column;
    shp.DBFGetFieldInfo(H(handle_), i, name, &column.width, &column.decimals);
    column.native = shp.DBFGetNativeFieldType(H(handle_), i);
    TFieldType type = ftString;
    switch (column.native) {
      case 'N':
        type = column.decimals == 0 && column.width <= 9 ? ftInteger : ftFloat;
        break;
      case 'F': type = ftFloat; break;
      case 'L': type = ftBoolean; break;
      case 'D': type = ftDate; break;
      default: type = ftString; break;
    }
    columns_.push_back(column);
    defs.push_back({QString::fromUtf8(name), type, type == ftString ? column.width : 0});
  }
}

void TDbfTable::LoadRecords(std::vector<Record>& rows) {
  const Shapelib& shp = Shp();
  const int count = shp.DBFGetRecordCount(H(handle_));
  rows.reserve(count);
  for (int r = 0; r < count; ++r) {
    if (shp.DBFIsRecordDeleted(H(handle_), r)) continue;
    Record rec;
    rec.key = r + 1;
    for (int i = 0; i < int(columns_.size()); ++i) {
      if (shp.DBFIsAttributeNULL(H(handle_), r, i)) {
        rec.values.emplace_back();
        continue;
      }
      const QString text = QString::fromUtf8(shp.DBFReadStringAttribute(H(handle_), r, i)).trimmed();
      switch (columns_[i].native) {
        case 'N':
        case 'F':
          if (columns_[i].decimals == 0 && columns_[i].width <= 9 && columns_[i].native == 'N')
            rec.values.emplace_back(qint64(text.toLongLong()));
          else
            rec.values.emplace_back(text.toDouble());
          break;
        case 'L':
          rec.values.emplace_back(text.startsWith(u'T', Qt::CaseInsensitive) ||
                                  text.startsWith(u'Y', Qt::CaseInsensitive));
          break;
        case 'D': {
          const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
          rec.values.emplace_back(date.isValid() ? QVariant(ToDayNumber(date)) : QVariant());
          break;
        }
        default:
          rec.values.emplace_back(text);
      }
    }
    rows.push_back(std::move(rec));
  }
}

void TDbfTable::WriteFields(int record, const Record& rec, const std::vector<bool>& which) {
  // Every value is formatted and checked first, so a failing record leaves
  // the file as it was.
  std::vector<QByteArray>& texts = texts_;
  std::vector<char>& nulls = nulls_;
  texts.resize(columns_.size());
  nulls.assign(columns_.size(), 0);
  for (int i = 0; i < int(columns_.size()); ++i) {
    if (!which[i]) continue;
    const QVariant& v = rec.values[i];
    const Column& c = columns_[i];
    if (!v.isValid() || v.isNull()) {
      nulls[i] = 1;
      continue;
    }
    QByteArray text;
    switch (c.native) {
      case 'N':
      case 'F':
        text = QByteArray::number(v.toDouble(), 'f', c.decimals).rightJustified(c.width, ' ');
        break;
      case 'L': text = v.toBool() ? "T" : "F"; break;
      case 'D': text = DateOfDayNumber(v.toDouble()).toString(QStringLiteral("yyyyMMdd")).toLatin1(); break;
      default: text = CutUtf8(v.toString(), c.width); break;
    }
    if (text.size() > c.width)
      Fail(QStringLiteral("'%1' does not fit field %2 of %3").arg(QString::fromUtf8(text)).arg(i + 1).arg(path_));
    texts[i] = text;
  }
  const Shapelib& shp = Shp();
  for (int i = 0; i < int(columns_.size()); ++i) {
    if (!which[i]) continue;
    int ok = 1;
    if (nulls[i])
      ok = shp.DBFWriteNULLAttribute(H(handle_), record, i);
    else if (columns_[i].native == 'C')
      ok = shp.DBFWriteStringAttribute(H(handle_), record, i, texts[i].constData());
    else
      ok = shp.DBFWriteAttributeDirectly(H(handle_), record, i, texts[i].data());
    if (!ok) Fail(QStringLiteral("Cannot write record %1 of %2").arg(record + 1).arg(path_));
  }
}

void TDbfTable::DoInsert(Record& rec, const std::vector<bool>&) {
  const Shapelib& shp = Shp();
  const int record = shp.DBFGetRecordCount(H(handle_));
  // A new record is written whole: unassigned fields as NULL (blanks).
  all_.assign(columns_.size(), true);
  // Starting a record writes out the one before it, which is no longer the
  // last: without the end-of-file mark after it, the next record follows on
  // without a seek. The last record gets the mark when it is written out.
  struct EndMark {
    DBFHandle h;
    ~EndMark() { Shp().DBFSetWriteEndOfFileChar(h, 1); }
  } mark{H(handle_)};
  shp.DBFSetWriteEndOfFileChar(mark.h, 0);
  WriteFields(record, rec, all_);
  rec.key = record + 1;
}

void TDbfTable::DoUpdate(const Record& rec, const std::vector<bool>& changed) {
  WriteFields(int(rec.key - 1), rec, changed);
}

void TDbfTable::DoDelete(const Record& rec) {
  if (!Shp().DBFMarkRecordDeleted(H(handle_), int(rec.key - 1), 1))
    Fail(QStringLiteral("Cannot delete record %1 of %2").arg(rec.key).arg(path_));
}

}  // namespace velm::research
