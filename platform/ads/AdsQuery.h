#pragma once
// An SQL statement on the connection's tables.
//
// The statement may name any table of the folder without a prefix: the query
// attaches each table file the statement uses, keyed with the password
// registered for that table (AdsStmtSetTablePassword), and lets go of the
// files when the statement has run. `:name` parameters are bound by name or
// by position (order of first appearance); values are always bound, never
// pasted into the text. `true`/`false` may be written as in the engine's SQL.
// One statement per text; LIKE compares with letter case.
//
//   TAdsQuery q(&conn);
//   q.AdsStmtSetTablePassword("event", pwd);
//   q.SQL.SetText("delete from event where event_time<:t and event_id=1");
//   q.ParamByName("t")->SetAsDateTime(QDateTime::currentDateTime().addDays(-10));
//   q.ExecSQL();
//   q.SQL.Clear(); q.SQL.Add("select * from users where userid=:u");
//   q.Params(0)->SetAsInteger(7); q.Open(); …; q.Close();
//
// The result of Open is read-only and read in full when the query opens.
#include "platform/ads/AdsConnection.h"
#include "platform/ads/DataSet.h"
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TAdsQuery;
namespace velm::ads {
class Database;
class Statement;
struct AttachedFile;
}  // namespace velm::ads

class TParam {
 public:
  QString Name() const { return name_; }
  QVariant Value() const { return value_; }
  void SetValue(const QVariant& v) { value_ = v; }
  void SetAsString(const QString& v) { value_ = v; }
  void SetAsInteger(int v) { value_ = qint64(v); }
  void SetAsLargeInt(qint64 v) { value_ = v; }
  void SetAsFloat(double v) { value_ = v; }
  void SetAsBoolean(bool v) { value_ = qint64(v ? 1 : 0); }
  void SetAsDateTime(const QDateTime& v);   // bound as a day number
  void SetAsDayNumber(double days) { value_ = days; }
  void Clear() { value_ = QVariant(); }
  bool IsNull() const { return !value_.isValid() || value_.isNull(); }

 private:
  friend class TAdsQuery;
  explicit TParam(QString name) : name_(std::move(name)) {}
  QString name_;
  QVariant value_;
};

// The statement text, set whole or line by line. Changing it closes an open query.
class TSqlText {
 public:
  explicit TSqlText(TAdsQuery* owner) : owner_(owner) {}
  QString Text() const { return lines_.join(QLatin1Char('\n')); }
  void SetText(const QString& text);
  void Add(const QString& line);
  void Clear();
  int Count() const { return int(lines_.size()); }
  QStringList Lines() const { return lines_; }

 private:
  friend class TAdsQuery;
  void Changed();
  TAdsQuery* owner_;
  QStringList lines_;
  QString lastSet_;   // the text last given to SetText, while the lines are still its own
  int version_ = 0;
};

namespace velm::ads {
// A value of a ReadRows row as a field of the query's rows would read it
// (TField::AsLargeInt, AsBoolean, AsFloat, and AsString of a text field). A
// time column (`type` ftDate, ftTime or ftDateTime) reads its text as that
// time, as the query's rows hold it.
qint64 ColumnAsLargeInt(const Statement& st, int column, TFieldType type = ftUnknown);  // text that is no number: EADSDatabaseError
bool ColumnAsBoolean(const Statement& st, int column, TFieldType type = ftUnknown);
double ColumnAsFloat(const Statement& st, int column, TFieldType type = ftUnknown);
QString ColumnAsString(const Statement& st, int column);
}  // namespace velm::ads

class TAdsQuery : public TDataSet {
 public:
  explicit TAdsQuery(TAdsConnection* conn = nullptr);
  ~TAdsQuery() override;

  TAdsConnection* AdsConnection() const { return conn_; }
  void SetAdsConnection(TAdsConnection* conn);
  TSqlText SQL{this};

  int ParamCount();
  TParam* Params(int index);                 // by position
  TParam* ParamByName(const QString& name);  // throws when the text has no such parameter
  void ExecSQL();
  // Runs the select and hands each row to `row` as the engine reads it,
  // keeping none: for a reader that takes the values at once, without the
  // rows and fields of Open. The query is closed before and after; `row`
  // must not use this query.
  void ReadRows(const std::function<void(const velm::ads::Statement&)>& row);
  // Runs the statements as one transaction: the tables they name are
  // attached first (on as many handles as their number needs), and a failure
  // rolls every statement back before it passes on. `params` binds each statement's `:name`
  // parameters by name (letter case ignored); SQL stays untouched.
  // RowsAffected is the sum over the statements.
  void ExecSQLBatch(const QStringList& statements, const QVariantMap& params);
  int RowsAffected() const { return rowsAffected_; }
  // Changes whenever what the last statement read may have changed: another
  // connection (of any program) committed to its files, or they were
  // attached anew. Empty when the files are not kept (see HeldFiles.h), so a
  // caller reads again.
  std::optional<std::pair<qint64, qint64>> KeptFilesVersion();

  void AdsStmtSetTablePassword(const QString& tableName, const QString& password);
  void AdsStmtClearTablePasswords();
  void ConnectionDestroyed() override;

 protected:
  void OpenCursor() override;
  void ReadStructure(std::vector<FieldDef>& defs) override;
  void CloseCursor() override;
  void LoadRecords(std::vector<Record>& rows) override;
  QString Describe() const override;

 private:
  struct Impl;
  void SyncParams();
  void Prepare();
  // Attaches the files of `tables` to a handle; on failure the caller lets go
  // of what is attached.
  void AttachTo(velm::ads::Database& db, std::vector<velm::ads::AttachedFile>& attached, const QStringList& tables);
  void Release();
  TAdsConnection* conn_ = nullptr;
  std::vector<std::unique_ptr<TParam>> params_;
  int paramsVersion_ = -1;
  QHash<QString, QString> passwords_;   // lower-cased name without ".adt" -> password
  int rowsAffected_ = 0;
  std::unique_ptr<Impl> d_;
};
