/*
 * Reads and appends rows of an ODBC table through a separate helper process, exchanging framed
 * requests and answers over its standard input and output. The session starts the helper on demand
 * and matches answers to requests purely by their order, so a count of unanswered batches has to
 * stay exact. The data set on top takes columns first, then rows by those column names, and
 * converts values between text and typed fields. Inserts go out one at a time, or gather in a
 * buffer that is sent as a batch whose refused rows are reported later.
 */
#include "research/OdbcTable.h"

#include "platform/ads/DayNumber.h"
#include "research/odbc/OdbcProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sql.h>
#include <sqlext.h>

namespace velm::research {

namespace {

[[noreturn]] void Throw(const QString& text) { throw EADSDatabaseError(text, velm::ads::kErrState); }

// The structure, the loaded values and the inserted values all take their type from here, so a
// changed case affects all three together. Exact decimals become doubles, and an unlisted SQL type
// is handled as a string.
TFieldType TypeOf(int sqlType) {
  switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return ftFloat;
    case SQL_BIT: return ftBoolean;
    case SQL_TYPE_DATE:
    case SQL_DATE: return ftDate;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: return ftMemo;
    default: return ftString;
  }
}

// A typed value as the text the driver converts back.
QVariant AsText(const QVariant& v, TFieldType type) {
  if (!v.isValid() || v.isNull()) return QVariant();
  switch (type) {
    case ftBoolean: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ftDate: return DateOfDayNumber(v.toDouble()).toString(Qt::ISODate);
    case ftDateTime: return FromDayNumber(v.toDouble()).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Seventeen significant digits bring back the same double: 0.1 goes out as 0.10000000000000001
    // and reads back unchanged.
    case ftFloat: return QString::number(v.toDouble(), 'g', 17);
    default: return v.toString();
  }
}

QVariant FromText(const QVariant& v, TFieldType type) {
  if (!v.isValid() || v.isNull()) return QVariant();
  const QString text = v.toString();
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return qint64(text.toLongLong());
    case ftFloat: return text.toDouble();
    case ftBoolean: return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case ftDate: {
      // The cut drops a time part: "2024-03-05 00:00:00" is parsed as "2024-03-05". Text that is
      // no date becomes null.
      const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
      return d.isValid() ? QVariant(ToDayNumber(d)) : QVariant();
    }
    case ftDateTime: {
      // Fractions of a second are cut off, so "2024-03-05 14:07:09.250" loses ".250" before it is
      // matched against the format.
      const QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      return t.isValid() ? QVariant(ToDayNumber(t)) : QVariant();
    }
    default: return text;
  }
}

}  // namespace

OdbcSession::OdbcSession() = default;
OdbcSession::~OdbcSession() { Disconnect(); }

QString OdbcSession::HelperPath() {
  const QString folder = QCoreApplication::applicationDirPath();
  for (const QString& candidate : {folder + QStringLiteral("/VelmOdbc"), folder + QStringLiteral("/../bin/VelmOdbc")})
    if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate);
  // With no executable found, the first path is still returned, which leaves a later start failure
  // a file to name.
  return folder + QStringLiteral("/VelmOdbc");
}

void OdbcSession::StartHelper(const QString& command) {
  if (process_ && process_->state() == QProcess::Running) return;
  // Batches sent to an earlier process will get no answer from the new one.
  inFlight_ = 0;
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(Helper, {});
  if (!process_->waitForStarted(10000)) {
    process_.reset();
    Throw(QStringLiteral("The ODBC helper %1 cannot be started.").arg(Helper));
  }
  // Half a frame left by the earlier process would be read as the start of the new one's first
  // answer.
  buffer_.clear();
  if (!dataSource_.isEmpty() && command != QLatin1String("connect")) {
    // The copy is needed because Connect clears dataSource_ while still using its argument.
    // Clearing it here keeps Connect from returning early as already connected. The nested call
    // passes "connect" and finds the process running, so the recursion ends there.
    const QString again = dataSource_;
    dataSource_.clear();
    Connect(again);
  }
}

// Always throws, and the waiting loops rely on that because process_ is gone afterwards.
// dataSource_ is kept, so the next request starts a new helper and reconnects.
void OdbcSession::HelperLost() {
  inFlight_ = 0;
  process_->kill();
  process_->waitForFinished(2000);
  process_.reset();
  Throw(QStringLiteral("The ODBC helper stopped answering."));
}

void OdbcSession::Send(const QByteArray& frame) {
  process_->write(frame);
  // Without an event loop the frame leaves only while waiting here.
  while (process_->bytesToWrite() > 0)
    if (!process_->waitForBytesWritten(60000)) HelperLost();
}

// A frame may arrive in pieces or together with the next one; whatever follows it stays in buffer_
// for the next call. The 60 seconds apply to each wait for more bytes, not to the whole answer.
QVariantList OdbcSession::ReadAnswer(QString* note) {
  QByteArray body;
  while (!odbc::TakeFrame(buffer_, body)) {
    if (!process_->waitForReadyRead(60000)) HelperLost();
    buffer_ += process_->readAllStandardOutput();
  }
  QDataStream in(body);
  in.setVersion(QDataStream::Qt_6_0);
  odbc::Answer answer;
  in >> answer.ok >> answer.error >> answer.data;
  if (!answer.ok) Throw(answer.error);
  // A successful answer can carry text too: for a batch it is the refusal message that
  // AwaitAnswers keeps.
  if (note) *note = answer.error;
  return answer.data;
}

QVariantList OdbcSession::Call(const QString& command, const QVariantList& args, QString* note) {
  // Answers come in the order of the requests: the batches still on their
  // way are answered first. Their refusals are kept for TakeRefused; a
  // failure of theirs belongs to the export that sent them, which has ended.
  try {
    AwaitAnswers(0);
  } catch (const std::exception&) {
  }
  // Comes after the wait above, which may itself have lost the helper.
  StartHelper(command);
  Send(odbc::Pack(command, args));
  return ReadAnswer(note);
}

QStringList OdbcSession::DataSourceNames() {
  QStringList names;
  for (const QVariant& v : Call(QStringLiteral("sources"), {})) names << v.toString();
  return names;
}

void OdbcSession::Connect(const QString& dataSource) {
  if (dataSource == dataSource_ && process_ && process_->state() == QProcess::Running) return;
  // Forgotten until the helper agrees, so a failed connect leaves no name for StartHelper to
  // reconnect to.
  dataSource_.clear();
  Call(QStringLiteral("connect"), {dataSource});
  dataSource_ = dataSource;
}

void OdbcSession::Disconnect() {
  dataSource_.clear();
  if (!process_) return;
  // Closing its input tells the helper that no more requests follow; it gets three seconds to exit
  // by itself before it is killed.
  process_->closeWriteChannel();
  if (!process_->waitForFinished(3000)) {
    process_->kill();
    process_->waitForFinished(2000);
  }
  process_.reset();
}

QStringList OdbcSession::TableNames() {
  QStringList names;
  for (const QVariant& v : Call(QStringLiteral("tables"), {})) names << v.toString();
  return names;
}

QList<OdbcSession::Column> OdbcSession::Columns(const QString& table) {
  QList<Column> columns;
  for (const QVariant& v : Call(QStringLiteral("columns"), {table})) {
    const QVariantList c = v.toList();
    columns.append({c.value(0).toString(), c.value(1).toInt(), c.value(2).toInt()});
  }
  return columns;
}

QList<QVariantList> OdbcSession::Rows(const QString& table, const QStringList& fields) {
  QList<QVariantList> rows;
  for (const QVariant& v : Call(QStringLiteral("rows"), {table, fields})) rows << v.toList();
  return rows;
}

void OdbcSession::Insert(const QString& table, const QStringList& fields, const QVariantList& values) {
  Call(QStringLiteral("insert"), {table, fields, values});
}

void OdbcSession::SendRows(const QString& table, const QStringList& fields, const QByteArray& rows, int count) {
  // At most one batch waits for its answer while another is sent: the
  // helper's answers never fill the pipe while it is being written to.
  AwaitAnswers(1);
  StartHelper(QStringLiteral("insert_rows"));
  // The rows and a little for the names and the marks around them.
  const qsizetype names = table.size() * 2 + fields.join(QString()).size() * 2 + 64 * (fields.size() + 4);
  // The room counts two bytes per character plus 64 for each field and four more: table "Orders"
  // with fields Id and Name gives 12 + 12 + 384 = 408 bytes beyond the rows.
  Send(odbc::PackWithRoom(rows.size() + names, QStringLiteral("insert_rows"), QVariantList{table, fields, rows, count}));
  // Counted only once Send has returned, since a helper lost during it resets the count to zero
  // and throws.
  ++inFlight_;
}

void OdbcSession::AwaitAnswers(int leave) {
  while (inFlight_ > leave) {
    // Lowered before reading, because an answer that reports failure throws but has been consumed
    // all the same.
    --inFlight_;
    QString note;
    // The answer's list has one entry per refused row, so its length is the count.
    const int refused = int(ReadAnswer(&note).size());
    if (refused && firstRefusal_.isEmpty()) firstRefusal_ = note;
    refused_ += refused;
  }
}

// Hands over the refusals gathered so far and resets them, so each is reported once. Those of
// batches still unanswered come with a later call.
int OdbcSession::TakeRefused(int leave, QString* firstError) {
  AwaitAnswers(leave);
  if (firstError) *firstError = firstRefusal_;
  firstRefusal_.clear();
  return std::exchange(refused_, 0);
}

TOdbcTable::~TOdbcTable() = default;

void TOdbcTable::SendPending() {
  if (pendingRows_ == 0) return;
  // Count and buffer are emptied before the send, so a send that throws does not leave the same
  // rows to go out again.
  const int count = std::exchange(pendingRows_, 0);
  const qsizetype used = pending_.size();
  session_->SendRows(table_, pendingFields_, std::exchange(pending_, {}), count);
  // The next batch is about as large: room for it at once, not by doublings.
  pending_.reserve(used);
}

// Does not wait for the batch just sent. With batches A and B, the call that sends B returns A's
// refusals, and FlushBatch then returns B's.
int TOdbcTable::SendBatch(QString* firstError) {
  SendPending();
  return session_->TakeRefused(1, firstError);
}

int TOdbcTable::FlushBatch(QString* firstError) {
  SendPending();
  return session_->TakeRefused(0, firstError);
}

void TOdbcTable::SetTableName(const QString& table) {
  if (Active()) Fail(QStringLiteral("cannot change the table of an open data set"));
  table_ = table;
}

QString TOdbcTable::Describe() const { return QStringLiteral("table %1 of %2").arg(table_, session_->Connected()); }

void TOdbcTable::OpenCursor() {
  columns_ = session_->Columns(table_);
  if (columns_.isEmpty()) Fail(QStringLiteral("Table %1 has no fields or does not exist.").arg(table_));
  // names_ runs parallel to columns_: rows are requested by these names and their values matched
  // to columns by position.
  names_.clear();
  for (const auto& c : columns_) names_ << c.name;
}

void TOdbcTable::ReadStructure(std::vector<FieldDef>& defs) {
  for (const auto& c : columns_) {
    const TFieldType type = TypeOf(c.sqlType);
    // Only strings carry a size, and only from 1 to 65535: a 50-character column keeps 50, while
    // one of 65536 gets 0.
    defs.push_back({c.name, type, type == ftString && c.size > 0 && c.size < 65536 ? c.size : 0});
  }
}

void TOdbcTable::CloseCursor() {
  // Sent while the table is still open, before the column lists it was built from are cleared.
  FlushBatch();
  columns_.clear();
  names_.clear();
  // An empty set never equals one that DoInsert accepts, so the first batched row after reopening
  // rebuilds pendingFields_.
  pendingAssigned_.clear();
}

void TOdbcTable::LoadRecords(std::vector<Record>& rows) {
  nextKey_ = 1;
  for (const QVariantList& values : session_->Rows(table_, names_)) {
    Record rec;
    // Keys are numbered locally in the order the rows arrive and are not read from the table;
    // inserts continue the same sequence.
    rec.key = nextKey_++;
    for (int i = 0; i < columns_.size(); ++i) rec.values.push_back(FromText(values.value(i), TypeOf(columns_[i].sqlType)));
    rows.push_back(std::move(rec));
  }
}

void TOdbcTable::DoInsert(Record& rec, const std::vector<bool>& assigned) {
  // Only the assigned fields, so the data source's defaults fill the rest.
  if (std::find(assigned.begin(), assigned.end(), true) == assigned.end())
    Fail(QStringLiteral("An empty record is not appended to %1.").arg(table_));
  const auto fields = [&] {
    QStringList names;
    for (int i = 0; i < columns_.size(); ++i)
      if (assigned[i]) names << names_[i];
    return names;
  };
  if (!batching_) {
    QVariantList values;
    for (int i = 0; i < columns_.size(); ++i)
      if (assigned[i]) values << AsText(rec.values[i], TypeOf(columns_[i].sqlType));
    session_->Insert(table_, fields(), values);
    // Reached only if the insert did not throw, so a refused row uses up no key.
    rec.key = nextKey_++;
    return;
  }
  // Another set of fields starts another batch; its refusals are taken with
  // the next flush.
  if (assigned != pendingAssigned_) {
    // Must precede the change of pendingFields_, which names the waiting rows' fields. After rows
    // with Id and Name, one with only Id sends those first and starts its own batch.
    SendPending();
    pendingAssigned_ = assigned;
    pendingFields_ = fields();
  }
  // Values follow one another in column order without names, the same order in which fields()
  // lists them.
  for (int i = 0; i < columns_.size(); ++i)
    if (assigned[i]) odbc::AppendValue(pending_, AsText(rec.values[i], TypeOf(columns_[i].sqlType)));
  ++pendingRows_;
  // The key is given before the helper has seen the row; a refusal shows up only in the counts
  // from SendBatch or FlushBatch.
  rec.key = nextKey_++;
}

}  // namespace velm::research
