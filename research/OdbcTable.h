#pragma once
// ODBC data sources for the Data Builder's "ODBC/BDE" targets. OdbcSession
// talks to the program's helper process VelmOdbc, which loads the drivers
// (see odbc/OdbcProtocol.h); TOdbcTable is a data set over one table of the
// connected data source: its rows are read once when it opens, and each
// post appends one row through a prepared INSERT with bound values.
#include "platform/ads/DataSet.h"

#include <QProcess>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace velm::research {

class OdbcSession {
 public:
  OdbcSession();
  ~OdbcSession();
  // The helper program; by default VelmOdbc beside the running program (or
  // in ../bin from a test's folder).
  static QString HelperPath();
  QString Helper = HelperPath();  // the program this session starts

  QStringList DataSourceNames();              // throws EDatabaseError
  void Connect(const QString& dataSource);    // throws; only when it differs
  QString Connected() const { return dataSource_; }
  void Disconnect();                          // ends the helper
  QStringList TableNames();                   // throws
  struct Column {
    QString name;
    int sqlType = 0;
    int size = 0;
  };
  QList<Column> Columns(const QString& table);                                  // throws
  QList<QVariantList> Rows(const QString& table, const QStringList& fields);   // throws
  void Insert(const QString& table, const QStringList& fields, const QVariantList& values);  // throws
  // Appends `count` rows (odbc::AppendValue, field after field) in one
  // exchange with the helper, without waiting for the answer: the helper
  // writes the batch while the next one is made (the batch before it is
  // answered first). TakeRefused waits for the answers of the batches sent
  // (all but the last `leave` of them) and returns how many rows the data
  // source refused since it was last called, `firstError` naming the first
  // refusal. Both throw when the helper fails.
  void SendRows(const QString& table, const QStringList& fields, const QByteArray& rows, int count);
  int TakeRefused(int leave = 0, QString* firstError = nullptr);

 private:
  // Throws the helper's error; `note` takes the error text of an answer that
  // succeeded in part.
  QVariantList Call(const QString& command, const QVariantList& args, QString* note = nullptr);
  void StartHelper(const QString& command);
  void Send(const QByteArray& frame);
  [[noreturn]] void HelperLost();  // ends the helper that stopped answering and throws
  QVariantList ReadAnswer(QString* note);
  void AwaitAnswers(int leave);
  std::unique_ptr<QProcess> process_;
  QByteArray buffer_;
  QString dataSource_;
  int inFlight_ = 0;  // batches sent whose answer was not read yet
  int refused_ = 0;   // rows refused in batches answered and not yet taken
  QString firstRefusal_;
};

class TOdbcTable : public TDataSet {
 public:
  explicit TOdbcTable(OdbcSession* session) : session_(session) {}
  ~TOdbcTable() override;
  QString TableName() const { return table_; }
  void SetTableName(const QString& table);  // only while closed

  // Batched appends: while on, each post queues its row, and FlushBatch
  // sends the queued rows in one exchange with the helper. A closing table
  // sends what is still queued.
  void SetBatching(bool on) { batching_ = on; }
  // Sends the queued rows; returns how many the data source refused
  // (`firstError` names the first refusal). Throws when the helper fails.
  int FlushBatch(QString* firstError = nullptr);
  // Sends the queued rows without waiting for their answer; returns the
  // refusals of the batches sent before it.
  int SendBatch(QString* firstError = nullptr);

 protected:
  void OpenCursor() override;
  void ReadStructure(std::vector<FieldDef>& defs) override;
  void CloseCursor() override;
  void LoadRecords(std::vector<Record>& rows) override;
  bool CanModify() const override { return true; }
  void DoInsert(Record& rec, const std::vector<bool>& assigned) override;
  QString Describe() const override;

 private:
  OdbcSession* session_;
  QString table_;
  QList<OdbcSession::Column> columns_;
  QStringList names_;
  qint64 nextKey_ = 1;
  bool batching_ = false;
  QStringList pendingFields_;
  std::vector<bool> pendingAssigned_;  // the fields of the queued rows
  QByteArray pending_;  // the queued rows' values (odbc::AppendValue)
  int pendingRows_ = 0;
  void SendPending();
};

}  // namespace velm::research
