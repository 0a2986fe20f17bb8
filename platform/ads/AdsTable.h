#pragma once
// A table of the connection's folder, with the engine calls the programs make.
//
// The table name matches its file without regard to letter case and with or
// without ".adt" ("favorites", "SCHEDULE.ADT", "linkExclude.adt"). Open first,
// then give the password: an encrypted table's records are readable once
// AdsEnableEncryption has keyed it (AfterOpen and AfterScroll fire then).
//
//   TAdsTable t(&conn);
//   t.SetTableName("favorites"); t.SetIndexName("ORDER"); t.SetFilter("PARENTID=0"); t.SetFiltered(true);
//   t.Open(); t.AdsEnableEncryption(password);
//   ...; t.AdsDisableEncryption(); t.Close();
//
// Files: each table is one SQLCipher database (WAL journal, so "-wal" and
// "-shm" files come and go beside it) plus a hidden lock file
// ".<file name>.lck" that keeps exclusive and shared users of our programs apart.
//
// A wrong password or a damaged file throws EADSDatabaseError naming the file
// and closes the table; the file is never changed by a failed open. Exclusive
// opens (and packing) fail while another program holds the table, and a
// shared open fails while another program holds it exclusively.
//
// Passwords become keys once per distinct password per process (see
// TableFile.h), so opening many tables costs no key derivation each.
//
// Engine calls: AdsCreateTable (free function below) makes a new plain table;
// AdsEncryptTable encrypts a plain one in place; AdsCreateIndex adds an index
// tag (key: a field, LOWER(field) or UPPER(field), or fields joined by ";");
// AdsGetAllIndexes/AdsGetIndexName list the tags as created; AdsPackTable
// rebuilds the file (exclusive use).
#include "platform/ads/AdsConnection.h"
#include "platform/ads/DataSet.h"
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

using ADSHANDLE = quintptr;

// Table types and character sets of AdsCreateTable (kept for the callers).
enum : int { ADS_NTX = 1, ADS_CDX = 2, ADS_ADT = 3 };
enum : int { ADS_ANSI = 1, ADS_OEM = 2 };

// Creates a new, plain table file at `path` from a field list
// "NAME,Type,size;…" (types: Char, ShortInt, Integer, Logical, Double, Date,
// Time, TimeStamp, AutoInc, Binary, Memo). An existing file is never replaced.
// Only ADS_ADT is accepted; the character set and the memo block size have no
// meaning for these files and are ignored.
// New table files are readable and writable by their owner and group only.
inline constexpr unsigned kNewTableFileMode = 0660;
void AdsCreateTable(const QString& path, int tableType, int charType, int memoBlockSize,
                    const QString& fields);

class TAdsTable : public TDataSet {
 public:
  explicit TAdsTable(TAdsConnection* conn = nullptr);
  ~TAdsTable() override;

  TAdsConnection* AdsConnection() const { return conn_; }
  void SetAdsConnection(TAdsConnection* conn);
  QString TableName() const { return tableName_; }
  void SetTableName(const QString& name);       // only while closed
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on);                   // only while closed
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);                    // only while closed
  QString IndexName() const { return indexName_; }
  void SetIndexName(const QString& tag);        // "" = natural order; re-reads when open
  QString IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& fields);
  TDataSource* MasterSource() const { return masterSource_; }
  void SetMasterSource(TDataSource* src);
  QString MasterFields() const { return masterFields_; }
  void SetMasterFields(const QString& fields);
  QString TableFilePath() const { return path_; }   // while open

  void AdsEnableEncryption(const QString& password);
  bool AdsIsEncryptionEnabled() const { return encryptionEnabled_; }
  void AdsDisableEncryption();
  bool AdsIsTableEncrypted() const;
  void AdsEncryptTable();
  void AdsPackTable();
  // Runs the engine's quick integrity check over the whole file: empty when
  // the file is sound, otherwise what the engine found (damage that stops the
  // check itself is reported the same way, never thrown).
  QString AdsCheckIntegrity();
  void AdsCreateIndex(const QString& fileName, const QString& tag, const QString& expression,
                      const QString& condition, const QString& whileExpression, unsigned options);
  std::vector<ADSHANDLE> AdsGetAllIndexes(int maxCount = 100);
  QString AdsGetIndexName(ADSHANDLE index) const;
  QStringList IndexNames();                     // tags as created
  // The posts that follow go into one transaction of the table's file, so a
  // bulk load writes the file once instead of once per row; other users of
  // the file wait meanwhile. Rollback closes the table, whose rows no longer
  // match the file; closing without Commit rolls back as well.
  // With AppendedRows::LastOnly the new rows are written and not kept: the
  // table holds only the row posted last (its AutoInc reads back), so a load
  // of many rows costs no memory per row; Commit reads the rows afresh.
  enum class AppendedRows { Kept, LastOnly };
  void StartTransaction(AppendedRows appended = AppendedRows::Kept);
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  void ConnectionDestroyed() override;

 protected:
  void OpenCursor() override;
  void ReadStructure(std::vector<FieldDef>& defs) override;
  void CloseCursor() override;
  void LoadRecords(std::vector<Record>& rows) override;
  bool CanModify() const override { return !readOnly_; }
  void DoInsert(Record& rec, const std::vector<bool>& assigned) override;
  void DoUpdate(const Record& rec, const std::vector<bool>& changed) override;
  void DoDelete(const Record& rec) override;
  bool DoReread(Record& rec) override;
  QByteArray FetchBlob(const Record& rec, int field) override;
  bool BlobIsLazy(int field) const override;
  void DoOnNewRecord() override;
  QString Describe() const override;
  bool DataReadable() const override;
  bool IsRowKey(int field) const override;
  bool KeepsInsertedRows() const override { return !appendOnly_; }

 private:
  struct Impl;
  void CheckClosed(const char* what) const;
  void MasterChanged();
  void EnsureSchemaAccess();
  QString OrderClause();
  QString IndexExpression(const QString& tag);
  friend class TDataSet;

  TAdsConnection* conn_ = nullptr;
  QString tableName_, indexName_, indexFieldNames_, masterFields_, path_;
  bool exclusive_ = false, readOnly_ = false, encryptionEnabled_ = false, inTransaction_ = false;
  bool appendOnly_ = false;  // in a transaction started with AppendedRows::LastOnly
  TDataSource* masterSource_ = nullptr;
  std::unique_ptr<Impl> d_;
  std::unique_ptr<QObject> masterLink_;
  QStringList indexHandles_;
};
