/*
 * Converts field values between what callers pass or want and the form the data set holds. The
 * typed setters end in SetValue, where Normalize brings the value to the field's type or throws
 * before the data set is touched. The getters start from the data set's ValueOf and try the
 * expected type first, then fall back to a general conversion. The ColumnAs functions read
 * straight from an SQLite statement and share the integer, boolean and float rules with the
 * fields, so both ways give the same answer.
 */
#include "platform/ads/AdsSettings.h"
#include "platform/ads/DataSet.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/AdsQuery.h"
#include <QIODevice>
#include <cmath>

using velm::ads::kErrState;

namespace {

bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

}  // namespace

// ---- TField ---------------------------------------------------------------

QVariant TField::Normalize(const QVariant& v) const {
  // NULL is valid for every type here and comes out as an invalid QVariant.
  if (!v.isValid() || v.isNull()) return QVariant();
  // Only builds the error; each branch throws it where its own conversion fails.
  auto bad = [&](const QString& text) -> EADSDatabaseError {
    return EADSDatabaseError(QStringLiteral("'%1' is not a valid value for field %2 of %3")
                                 .arg(text, name_, ds_->Describe()),
                             kErrState);
  };
  switch (type_) {
    case ftString: {
      QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
      // Overrides Qt's lower-case "true" so that the text matches what AsString gives for a
      // boolean field.
      if (v.typeId() == QMetaType::Bool) s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
      // Text that is too long is cut without an error, and a size of 0 sets no limit. The cut
      // comes before the trailing spaces go: with size 5, "ab   cdef" becomes "ab   " and then
      // "ab".
      if (size_ > 0 && s.size() > size_) s.truncate(size_);
      int end = s.size();
      // Read through at(): a shared text is copied only when it is cut.
      while (end > 0 && s.at(end - 1) == QLatin1Char(' ')) --end;
      s.truncate(end);
      return s;
    }
    case ftMemo:
      // Memo text keeps its full length and its trailing spaces, unlike ftString.
      return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
      // One character becomes one byte, the reverse of AsString, which shows bytes as Latin-1.
      if (v.typeId() == QMetaType::QString) return v.toString().toLatin1();
      return v.toByteArray();
    case ftBoolean: {
      if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Blank text means NULL, not false. Text outside the two word lists throws.
        if (s.isEmpty()) return QVariant();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
          return QVariant(qint64(1));
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
          return QVariant(qint64(0));
        throw bad(s);
      }
      // Numbers are reduced to 0 or 1; the test on the double makes a fraction such as 0.4 count
      // as true.
      return QVariant(qint64(v.toBool() || v.toDouble() != 0 ? 1 : 0));
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      if (v.typeId() == QMetaType::QDateTime) return velm::ToDayNumber(v.toDateTime());
      bool ok = false;
      // Text is read with a decimal point whatever the user's locale, so "1.5" is accepted and
      // "1,5" throws.
      double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
      if (!ok) {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) return QVariant();
        throw bad(v.toString());
      }
      return d;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
      double d;
      if (v.typeId() == QMetaType::QDateTime) d = velm::ToDayNumber(v.toDateTime());
      else if (v.typeId() == QMetaType::QDate) d = velm::ToDayNumber(v.toDate());
      else if (v.typeId() == QMetaType::QTime) d = velm::ToDayFraction(v.toTime());
      else if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return QVariant();
        bool ok = false;
        // A plain number is taken as a day number before any date format is tried: "36526" means 1
        // Jan 2000.
        d = s.toDouble(&ok);
        if (!ok) {
          const QDateTime t = velm::ads::ParseDateTimeText(s, type_);
          if (!t.isValid()) throw bad(s);
          d = type_ == ftTime ? velm::ToDayFraction(t.time()) : velm::ToDayNumber(t);
        }
      } else {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok) throw bad(v.toString());
      }
      // Keeps only the part the type stands for: 36526.75 is stored as 36526 in a date field and
      // as 0.75 in a time field. Rounding down also fits values before day 0, as in Split.
      if (type_ == ftDate) d = std::floor(d);
      if (type_ == ftTime) d = d - std::floor(d);
      return d;
    }
    default: {
      if (IsIntegerType(type_)) {
        bool ok = false;
        qint64 i;
        if (v.typeId() == QMetaType::QString) {
          const QString s = v.toString().trimmed();
          if (s.isEmpty()) return QVariant();
          // Text must be a whole number, so "2.5" throws, while a double 2.5 is rounded to 3 in
          // the next branch.
          i = s.toLongLong(&ok);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
          i = qint64(std::llround(v.toDouble()));
          ok = true;
        } else if (v.typeId() == QMetaType::Bool) {
          i = v.toBool() ? 1 : 0;
          ok = true;
        } else {
          i = v.toLongLong(&ok);
        }
        if (!ok) throw bad(v.toString());
        // Values out of range throw instead of wrapping: 40000 is refused for ftSmallint, though
        // ftInteger takes it.
        if (type_ == ftSmallint && (i < -32768 || i > 32767)) throw bad(v.toString());
        if (type_ != ftLargeint && (i < INT32_MIN || i > INT32_MAX)) throw bad(v.toString());
        // All integer types are held as qint64, the type AsLargeInt looks for first.
        return QVariant(i);
      }
      // Types without a rule above are stored as they come.
      return v;
    }
  }
}

bool TField::IsNull() const { return ds_->ValueOf(this).isNull() || !ds_->ValueOf(this).isValid(); }
QVariant TField::Value() const { return ds_->ValueOf(this); }

// The types a table's values are read as, looked at before QVariant's own
// conversions, which cost a call and a look-up of the type each.
namespace {
// (The type's description is compared by address, without a call; one that
// differs only leaves the value to the slower path.)
template <class T>
const T* ValueAs(const QVariant& v) {
  // The pointer leads into v itself, so it is good only while v exists unchanged.
  return v.data_ptr().typeInterface() == QMetaType::fromType<T>().iface() ? static_cast<const T*>(v.constData())
                                                                           : nullptr;
}
}  // namespace

QString TField::AsString() const {
  const QVariant& v = ds_->ValueOf(this);
  if (type_ == ftString || type_ == ftMemo)
    if (const QString* text = ValueAs<QString>(v)) return *text;
  if (!v.isValid() || v.isNull()) return QString();
  switch (type_) {
    case ftBoolean: return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    // Fifteen digits hide binary rounding: 0.1 + 0.2 reads "0.3".
    case ftFloat: case ftCurrency: case ftBCD: return QString::number(v.toDouble(), 'g', 15);
    case ftDate: case ftTime: case ftDateTime:
      return velm::ads::FormatDateTimeText(velm::FromDayNumber(v.toDouble()), type_);
    case ftBlob: case ftBytes: case ftVarBytes: return QString::fromLatin1(AsBytes());
    default: return v.toString();
  }
}

namespace {

// What a stored value reads as: one rule for fields and for readers that
// take values straight from a statement. False: text that is no number.
bool LargeIntOfValue(const QVariant& v, qint64* out) {
  *out = 0;
  // NULL counts as 0 and as success; only text that is no whole number returns false.
  if (!v.isValid() || v.isNull()) return true;
  if (v.typeId() == QMetaType::Double) {
    *out = qint64(std::llround(v.toDouble()));
    return true;
  }
  // Text "12.7" fails although the double 12.7 gives 13, the same split as in Normalize.
  if (v.typeId() == QMetaType::QString) {
    bool ok = false;
    *out = v.toString().trimmed().toLongLong(&ok);
    return ok;
  }
  *out = v.toLongLong();
  return true;
}

// More lenient than Normalize: text it does not know, such as "maybe", reads as false and does not
// throw.
bool BooleanOfValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
  }
  return v.toDouble() != 0;
}

double FloatOfValue(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  // Text that is no number gives 0 here, where the integer reading reports a failure.
  return v.toDouble();
}

}  // namespace

int TField::AsInteger() const { return int(AsLargeInt()); }

qint64 TField::AsLargeInt() const {
  const QVariant& v = ds_->ValueOf(this);
  // Skips the general conversion for the form Normalize stores. A NULL is no qint64 and goes on to
  // LargeIntOfValue, which makes it 0.
  if (const qint64* n = ValueAs<qint64>(v)) return *n;
  qint64 i = 0;
  if (!LargeIntOfValue(v, &i))
    throw EADSDatabaseError(QStringLiteral("'%1' is not a valid integer value (field %2 of %3)")
                                .arg(v.toString(), name_, ds_->Describe()), kErrState);
  return i;
}

bool TField::AsBoolean() const { return BooleanOfValue(ds_->ValueOf(this)); }

double TField::AsFloat() const {
  const QVariant& v = ds_->ValueOf(this);
  if (const double* d = ValueAs<double>(v)) return *d;
  return FloatOfValue(v);
}

namespace velm::ads {

namespace {

// The value a query's row holds for a column: a time column's text as that
// time (what TAdsQuery::LoadRecords stores).
QVariant RowValue(const Statement& st, int column, TFieldType type) {
  // The column type is asked for before the value is read, because SQLite leaves it undefined once
  // a read has converted the value.
  if ((type == ftDate || type == ftTime || type == ftDateTime) && sqlite3_column_type(st.get(), column) == SQLITE_TEXT)
    return StoredTimeValue(st.Text(column), type);
  return st.Column(column);
}

}  // namespace

qint64 ColumnAsLargeInt(const Statement& st, int column, TFieldType type) {
  // Integers are returned without building a QVariant; other storage classes take the shared
  // rules.
  if (sqlite3_column_type(st.get(), column) == SQLITE_INTEGER) return st.Int64(column);
  const QVariant v = RowValue(st, column, type);
  qint64 i = 0;
  if (!LargeIntOfValue(v, &i))
    throw EADSDatabaseError(QStringLiteral("'%1' is not a valid integer value (column %2)")
                                .arg(v.toString(), QString::fromUtf8(sqlite3_column_name(st.get(), column))),
                            kErrState);
  return i;
}

bool ColumnAsBoolean(const Statement& st, int column, TFieldType type) {
  if (sqlite3_column_type(st.get(), column) == SQLITE_INTEGER) return st.Int64(column) != 0;
  return BooleanOfValue(RowValue(st, column, type));
}

double ColumnAsFloat(const Statement& st, int column, TFieldType type) {
  const int stored = sqlite3_column_type(st.get(), column);
  // SQLite widens an integer to double itself, so both numeric classes can use the direct read.
  if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) return sqlite3_column_double(st.get(), column);
  return FloatOfValue(RowValue(st, column, type));
}

// Takes no field type, so it lacks AsString's formatting: a boolean column's 1 does not come out
// as "True", and a time column's text stays as stored.
QString ColumnAsString(const Statement& st, int column) {
  if (sqlite3_column_type(st.get(), column) == SQLITE_TEXT) return st.Text(column);
  return st.Column(column).toString();
}

}  // namespace velm::ads

QDateTime TField::AsDateTime() const {
  const QVariant& v = ds_->ValueOf(this);
  if (!v.isValid() || v.isNull()) return QDateTime();
  if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
  if (v.typeId() == QMetaType::QString) {
    // Text that reads as no time is no time, not day 0.
    double days = 0;
    // Fields that are neither date nor time, such as strings, have their text read as a full date
    // and time.
    const TFieldType as = type_ == ftDate || type_ == ftTime ? type_ : ftDateTime;
    return velm::ads::DayNumberOfText(v.toString(), as, &days) ? velm::FromDayNumber(days) : QDateTime();
  }
  // Numbers are day numbers: 1.5 gives 31 Dec 1899, 12:00.
  return velm::FromDayNumber(v.toDouble());
}

QByteArray TField::AsBytes() const {
  const QVariant& v = ds_->ValueOf(this);
  if (!v.isValid() || v.isNull()) return QByteArray();
  // Text goes out as UTF-8, the encoding SetAsBytes reads for memos, so memo text survives a round
  // trip.
  if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
  return v.toByteArray();
}

QString TField::Text() const {
  QString t = AsString();
  // The handler starts from AsString's text, and its last argument is the only difference between
  // this and DisplayText. The const_cast is there because it takes a non-const field.
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, false);
  return t;
}

QString TField::DisplayText() const {
  QString t = AsString();
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, true);
  return t;
}

// Normalize runs first, so when it throws, the field keeps its old value.
void TField::SetValue(const QVariant& v) { ds_->SetValueOf(this, Normalize(v)); }
void TField::SetAsString(const QString& v) { SetValue(QVariant(v)); }
void TField::SetAsInteger(int v) { SetValue(QVariant(qint64(v))); }
void TField::SetAsLargeInt(qint64 v) { SetValue(QVariant(v)); }
void TField::SetAsBoolean(bool v) { SetValue(QVariant(v)); }
void TField::SetAsFloat(double v) { SetValue(QVariant(v)); }
// An invalid time must become NULL here: ToDayNumber would turn it into 0, which is a real date,
// 30 Dec 1899.
void TField::SetAsDateTime(const QDateTime& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
void TField::SetAsBytes(const QByteArray& v) {
  SetValue(type_ == ftMemo ? QVariant(QString::fromUtf8(v)) : QVariant(v));
}
void TField::SetText(const QString& v) { SetValue(QVariant(v)); }
// NULL needs no conversion, so this goes to the data set directly.
void TField::Clear() { ds_->SetValueOf(this, QVariant()); }

// Reads from the stream's current position to its end and replaces the whole value.
void TField::LoadFromStream(QIODevice& in) { SetAsBytes(in.readAll()); }
void TField::SaveToStream(QIODevice& out) const { out.write(AsBytes()); }

