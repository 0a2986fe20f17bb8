// The program's ODBC helper: reads requests from its standard input and
// answers on its standard output (see OdbcProtocol.h). One connection at a
// time; values go in and out as text, bound as parameters.
#include "research/odbc/OdbcProtocol.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace velm::research::odbc;

namespace {

SQLHENV env = SQL_NULL_HENV;
SQLHDBC dbc = SQL_NULL_HDBC;
bool connected = false;
QString quote = QStringLiteral("\"");
// Prepared inserts by table, field list and rows per statement.
QHash<QString, SQLHSTMT> inserts;
// False once the data source refused inserts of several rows at once.
bool multiRowInserts = true;
// Values bound in one insert of several rows: within every driver's limit
// on parameters, and few statements to compile per batch.
constexpr int kValuesPerInsert = 500;
constexpr int kMaxRowsPerInsert = 50;

QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  QStringList parts;
  SQLCHAR state[6], text[1024];
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length) == SQL_SUCCESS; ++i)
    parts << QString::fromUtf8(reinterpret_cast<char*>(text));
  return parts.isEmpty() ? QStringLiteral("The data source reported an error.") : parts.join(u' ');
}

bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

QString Quoted(const QString& name) {
  if (quote.trimmed().isEmpty()) return name;
  QString inner = name;
  inner.replace(quote, quote + quote);
  return quote + inner + quote;
}

QString ColumnText(SQLHSTMT st, int column, bool* isNull) {
  QByteArray all;
  char buffer[4096];
  SQLLEN indicator = 0;
  *isNull = false;
  for (;;) {
    const SQLRETURN r = SQLGetData(st, SQLUSMALLINT(column), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) break;
    if (indicator == SQL_NULL_DATA) {
      *isNull = true;
      return {};
    }
    const qsizetype got = indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer) ? qsizetype(sizeof buffer - 1)
                                                                                          : qsizetype(indicator);
    all.append(buffer, got);
    if (r == SQL_SUCCESS) break;
  }
  return QString::fromUtf8(all);
}

void Disconnect() {
  for (SQLHSTMT st : inserts) SQLFreeHandle(SQL_HANDLE_STMT, st);
  inserts.clear();
  if (connected) SQLDisconnect(dbc);
  connected = false;
  multiRowInserts = true;
}

// The prepared insert of `rows` rows of these fields into `table`, made once
// per connection.
SQLHSTMT PreparedInsert(const QString& table, const QStringList& fields, QString& error, int rows = 1) {
  const QString key = table + u'\x01' + fields.join(u'\x01') + u'\x01' + QString::number(rows);
  SQLHSTMT st = inserts.value(key);
  if (st) return st;
  QStringList names, marks;
  for (const QString& f : fields) {
    names << Quoted(f);
    marks << QStringLiteral("?");
  }
  const QString row = u'(' + marks.join(u',') + u')';
  QStringList all;
  for (int r = 0; r < rows; ++r) all << row;
  const QByteArray sql =
      QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(Quoted(table), names.join(u','), all.join(u',')).toUtf8();
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (!Ok(SQLPrepare(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
    error = Diagnostics(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return SQL_NULL_HSTMT;
  }
  inserts.insert(key, st);
  return st;
}

// Binds one row's values and runs the insert; the driver's message on failure.
QString Execute(SQLHSTMT st, const QVariantList& values) {
  std::vector<QByteArray> texts(values.size());
  std::vector<SQLLEN> lengths(values.size());
  for (int i = 0; i < values.size(); ++i) {
    const bool null = values[i].isNull();
    texts[i] = values[i].toString().toUtf8();
    lengths[i] = null ? SQL_NULL_DATA : SQLLEN(texts[i].size());
    SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                     SQLULEN(std::max<qsizetype>(1, texts[i].size())), 0, texts[i].data(), 0, &lengths[i]);
  }
  const SQLRETURN r = SQLExecute(st);
  SQLFreeStmt(st, SQL_CLOSE);
  return Ok(r) ? QString() : Diagnostics(SQL_HANDLE_STMT, st);
}

// Binds one row of a batch where its values lie and runs the insert.
QString Execute(SQLHSTMT st, const Value* values, int count) {
  static char empty = 0;
  std::vector<SQLLEN> lengths(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Value& v = values[i];
    lengths[size_t(i)] = v.data ? SQLLEN(v.size) : SQL_NULL_DATA;
    SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                     SQLULEN(std::max<qint32>(1, v.size)), 0, v.data ? const_cast<char*>(v.data) : &empty, 0,
                     &lengths[size_t(i)]);
  }
  const SQLRETURN r = SQLExecute(st);
  SQLFreeStmt(st, SQL_CLOSE);
  return Ok(r) ? QString() : Diagnostics(SQL_HANDLE_STMT, st);
}

// Runs every row in one transaction and commits it; false (rolled back)
// when a row fails or the data source has no transactions. Rows go in
// groups of `several` rows per insert where `multi` is prepared (the driver
// compiles one statement per insert), the rest one by one on `st`.
bool RunInOneTransaction(SQLHSTMT st, SQLHSTMT multi, int several, const std::vector<Value>& values, int fields) {
  if (!Ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))) return false;
  bool ok = true;
  size_t r = 0;
  if (multi) {
    const size_t group = size_t(several) * size_t(fields);
    for (; r + group <= values.size() && ok; r += group) ok = Execute(multi, &values[r], int(group)).isEmpty();
  }
  for (; r < values.size() && ok; r += size_t(fields)) ok = Execute(st, &values[r], fields).isEmpty();
  ok = ok && Ok(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
  if (!ok) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
  return ok;
}

Answer Run(const Request& request) {
  Answer a;
  const QString& c = request.command;
  if (c == QLatin1String("sources")) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], description[512];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (Ok(SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                             &descriptionLength))) {
      a.data << QString::fromUtf8(reinterpret_cast<char*>(name));
      direction = SQL_FETCH_NEXT;
    }
    a.ok = true;
    return a;
  }
  if (c == QLatin1String("connect")) {
    Disconnect();
    // Only the data source's name: the user's own settings give the rest.
    const QByteArray dsn = request.args.value(0).toString().toUtf8();
    const SQLRETURN r = SQLConnect(dbc, (SQLCHAR*)dsn.constData(), SQLSMALLINT(dsn.size()), nullptr, 0, nullptr, 0);
    if (!Ok(r)) {
      a.error = Diagnostics(SQL_HANDLE_DBC, dbc);
      return a;
    }
    connected = true;
    char q[8] = {};
    SQLSMALLINT length = 0;
    if (Ok(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &length))) quote = QString::fromUtf8(q);
    a.ok = true;
    return a;
  }
  if (!connected) {
    a.error = QStringLiteral("No data source is connected.");
    return a;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (c == QLatin1String("insert") || c == QLatin1String("insert_rows")) {
    const QString table = request.args.value(0).toString();
    const QStringList fields = request.args.value(1).toStringList();
    st = PreparedInsert(table, fields, a.error);
    if (!st) return a;
    if (c == QLatin1String("insert")) {
      a.error = Execute(st, request.args.value(2).toList());
      a.ok = a.error.isEmpty();
      return a;
    }
    // A batch: every row on the one prepared statement, in one transaction.
    // When a row fails, the batch is rolled back and its rows are run one by
    // one, each committed alone: a driver may abort a whole transaction on an
    // error, and only the rows the data source refuses may be lost. The
    // answer lists the refused rows and names the first refusal.
    const QByteArray rows = request.args.value(2).toByteArray();
    const int count = request.args.value(3).toInt(), width = int(fields.size());
    std::vector<Value> values;
    if (count < 0 || width == 0 || !SplitValues(rows, qsizetype(count) * width, values)) {
      a.error = QStringLiteral("The rows of the batch are damaged.");
      return a;
    }
    // Several rows per insert where the data source takes them (an insert
    // it cannot prepare leaves it at one row per insert).
    const int several = std::min(kMaxRowsPerInsert, kValuesPerInsert / width);
    SQLHSTMT multi = SQL_NULL_HSTMT;
    if (multiRowInserts && several > 1 && count >= several) {
      QString ignored;
      multi = PreparedInsert(table, fields, ignored, several);
      if (!multi) multiRowInserts = false;
    }
    if (RunInOneTransaction(st, multi, several, values, width)) {
      a.ok = true;
      return a;
    }
    for (int r = 0; r < count; ++r) {
      const QString error = Execute(st, &values[size_t(r) * size_t(width)], width);
      if (error.isEmpty()) continue;
      if (a.error.isEmpty()) a.error = error;
      a.data << r;
    }
    // A batch that failed as a whole and whose rows all went in one by one:
    // the data source does not take several rows per insert after all.
    if (multi && a.data.isEmpty()) multiRowInserts = false;
    a.ok = true;
    return a;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (c == QLatin1String("tables")) {
    if (Ok(SQLTables(st, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS))) {
      while (Ok(SQLFetch(st))) {
        bool null = false;
        a.data << ColumnText(st, 3, &null);
      }
      a.ok = true;
    } else {
      a.error = Diagnostics(SQL_HANDLE_STMT, st);
    }
  } else if (c == QLatin1String("columns")) {
    const QByteArray table = request.args.value(0).toString().toUtf8();
    if (Ok(SQLColumns(st, nullptr, 0, nullptr, 0, (SQLCHAR*)table.constData(), SQLSMALLINT(table.size()), nullptr, 0))) {
      while (Ok(SQLFetch(st))) {
        bool null = false;
        const QString name = ColumnText(st, 4, &null);
        const int type = ColumnText(st, 5, &null).toInt();
        const int size = ColumnText(st, 7, &null).toInt();
        a.data << QVariant(QVariantList{name, type, size});
      }
      a.ok = true;
    } else {
      a.error = Diagnostics(SQL_HANDLE_STMT, st);
    }
  } else if (c == QLatin1String("rows")) {
    const QString table = request.args.value(0).toString();
    QStringList names;
    for (const QString& f : request.args.value(1).toStringList()) names << Quoted(f);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), Quoted(table)).toUtf8();
    if (Ok(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
      while (Ok(SQLFetch(st))) {
        QVariantList row;
        for (int i = 0; i < names.size(); ++i) {
          bool null = false;
          const QString text = ColumnText(st, i + 1, &null);
          row << (null ? QVariant() : QVariant(text));
        }
        a.data << QVariant(row);
      }
      a.ok = true;
    } else {
      a.error = Diagnostics(SQL_HANDLE_STMT, st);
    }
  } else {
    a.error = QStringLiteral("Unknown request.");
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return a;
}

bool ReadAll(int fd, char* data, size_t size) {
  while (size) {
    const ssize_t got = read(fd, data, size);
    if (got <= 0) return false;
    data += got;
    size -= size_t(got);
  }
  return true;
}

}  // namespace

// The user's data sources are those of $HOME/.odbc.ini. The driver manager
// looks for that file in the home of the password file instead, which
// differs when HOME was changed: it is named unless ODBCINI names another.
static void PointAtUsersDataSources() {
  const QByteArray home = qgetenv("HOME");
  if (qEnvironmentVariableIsSet("ODBCINI") || home.isEmpty()) return;
  qputenv("ODBCINI", home + "/.odbc.ini");
}

int main() {
  PointAtUsersDataSources();
  // A batch is a few hundred kilobytes: a larger pipe takes it in a few reads
  // instead of one wake-up of each side per 64 kB.
  fcntl(0, F_SETPIPE_SZ, 1 << 20);
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (void*)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  QFile out;
  out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered);
  for (;;) {
    unsigned char head[4];
    if (!ReadAll(0, reinterpret_cast<char*>(head), 4)) break;
    const quint32 length = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) | (quint32(head[2]) << 8) | head[3];
    QByteArray body(qsizetype(length), '\0');
    if (!ReadAll(0, body.data(), length)) break;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    Request request;
    in >> request.command >> request.args;
    const Answer answer = Run(request);
    const QByteArray frame = Pack(answer.ok, answer.error, answer.data);
    if (out.write(frame) != frame.size()) break;
  }
  Disconnect();
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
