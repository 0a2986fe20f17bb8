#include "research/DbfTable.h"

#include "platform/ads/DayNumber.h"

#include <QFile>
#include <shapefil.h>

namespace velm::research {

namespace {

DBFHandle H(void* handle) { return static_cast<DBFHandle>(handle); }

// UTF-8 bytes of `text` cut to at most `width` bytes at a character boundary.
QByteArray CutUtf8(const QString& text, int width) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= width) return bytes;
  int end = width;
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return bytes.left(end);
}

}  // namespace

TDbfTable::~TDbfTable() {
  if (handle_) DBFClose(H(handle_));
}

void TDbfTable::SetTableName(const QString& path) {
  if (Active()) Fail(QStringLiteral("cannot change the table of an open data set"));
  path_ = path;
}

QString TDbfTable::Describe() const { return QStringLiteral("table %1").arg(path_); }

void TDbfTable::OpenCursor() {
  if (!QFile::exists(path_)) Fail(QStringLiteral("Table %1 does not exist.").arg(path_), velm::ads::kErrState);
  handle_ = DBFOpen(QFile::encodeName(path_).constData(), "rb+");
  if (!handle_) Fail(QStringLiteral("Cannot open table %1 for writing.").arg(path_));
}

void TDbfTable::Flush() {
  if (handle_) DBFUpdateHeader(H(handle_));
}

void TDbfTable::CloseCursor() {
  if (handle_) DBFClose(H(handle_));
  handle_ = nullptr;
  columns_.clear();
}

void TDbfTable::ReadStructure(std::vector<FieldDef>& defs) {
  columns_.clear();
  const int count = DBFGetFieldCount(H(handle_));
  for (int i = 0; i < count; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    Column column;
    DBFGetFieldInfo(H(handle_), i, name, &column.width, &column.decimals);
    column.native = DBFGetNativeFieldType(H(handle_), i);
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
  const int count = DBFGetRecordCount(H(handle_));
  rows.reserve(count);
  for (int r = 0; r < count; ++r) {
    if (DBFIsRecordDeleted(H(handle_), r)) continue;
    Record rec;
    rec.key = r + 1;
    for (int i = 0; i < int(columns_.size()); ++i) {
      if (DBFIsAttributeNULL(H(handle_), r, i)) {
        rec.values.emplace_back();
        continue;
      }
      const QString text = QString::fromUtf8(DBFReadStringAttribute(H(handle_), r, i)).trimmed();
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
      case 'D': text = FromDayNumber(v.toDouble()).date().toString(QStringLiteral("yyyyMMdd")).toLatin1(); break;
      default: text = CutUtf8(v.toString(), c.width); break;
    }
    if (text.size() > c.width)
      Fail(QStringLiteral("'%1' does not fit field %2 of %3").arg(QString::fromUtf8(text)).arg(i + 1).arg(path_));
    texts[i] = text;
  }
  for (int i = 0; i < int(columns_.size()); ++i) {
    if (!which[i]) continue;
    int ok = 1;
    if (nulls[i])
      ok = DBFWriteNULLAttribute(H(handle_), record, i);
    else if (columns_[i].native == 'C')
      ok = DBFWriteStringAttribute(H(handle_), record, i, texts[i].constData());
    else
      ok = DBFWriteAttributeDirectly(H(handle_), record, i, texts[i].data());
    if (!ok) Fail(QStringLiteral("Cannot write record %1 of %2").arg(record + 1).arg(path_));
  }
}

void TDbfTable::DoInsert(Record& rec, const std::vector<bool>&) {
  const int record = DBFGetRecordCount(H(handle_));
  // A new record is written whole: unassigned fields as NULL (blanks).
  all_.assign(columns_.size(), true);
  WriteFields(record, rec, all_);
  rec.key = record + 1;
}

void TDbfTable::DoUpdate(const Record& rec, const std::vector<bool>& changed) {
  WriteFields(int(rec.key - 1), rec, changed);
}

void TDbfTable::DoDelete(const Record& rec) {
  if (!DBFMarkRecordDeleted(H(handle_), int(rec.key - 1), 1))
    Fail(QStringLiteral("Cannot delete record %1 of %2").arg(rec.key).arg(path_));
}

}  // namespace velm::research
