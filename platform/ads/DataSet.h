#pragma once
// Data sets, fields and data sources of the table layer.
//
// A TDataSet holds the rows of its table or query in the order of its index
// (read when it opens and on Refresh) and a cursor on one of them. Fields are
// read and written through TField; Append/Insert/Edit start a change that
// Post writes to the file at once (durable when Post returns) and Cancel drops.
//
//   tbl.First();
//   while (!tbl.Eof()) { total += tbl.FieldByName("ACCESSES")->AsInteger(); tbl.Next(); }
//   tbl.Append(); tbl.FieldByName("URL")->SetAsString(url); tbl.Post();
//   int id = tbl.FieldByName("DBID")->AsInteger();   // AutoInc, read back after Post
//
// Values: NULL stays NULL until a value is assigned (AsInteger of NULL = 0,
// AsString = ""). Char values are stored without trailing blanks and cut to
// the field's size. Date, Time and TimeStamp values are day numbers
// (DayNumber.h): AsFloat gives the day number, AsDateTime a QDateTime.
// Events are std::function members, called with the data set; Abort() inside
// BeforeDelete/BeforePost stops the operation (EAbort reaches the caller).
#include "platform/ads/AdsError.h"
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <memory_resource>
#include <vector>

class QIODevice;
class TDataSet;
class TDataSource;

// Ordinals as the class library numbers them: the schema's type codes.
enum TFieldType {
  ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4, ftBoolean = 5,
  ftFloat = 6, ftCurrency = 7, ftBCD = 8, ftDate = 9, ftTime = 10, ftDateTime = 11,
  ftBytes = 12, ftVarBytes = 13, ftAutoInc = 14, ftBlob = 15, ftMemo = 16, ftLargeint = 25
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum TFieldKind { fkData, fkCalculated, fkLookup };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

using TBookmark = qint64;   // 0 = no bookmark

class TField {
 public:
  QString FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }
  int Index() const { return index_; }
  TFieldKind FieldKind() const { return kind_; }
  TDataSet* DataSet() const { return ds_; }
  bool Calculated() const { return kind_ == fkCalculated; }
  bool Lookup() const { return kind_ == fkLookup; }

  bool IsNull() const;
  QVariant Value() const;            // NULL = invalid QVariant
  QString AsString() const;
  int AsInteger() const;
  qint64 AsLargeInt() const;
  bool AsBoolean() const;
  double AsFloat() const;            // date-time fields: the day number
  QDateTime AsDateTime() const;
  QByteArray AsBytes() const;        // Binary/Memo contents
  QString Text() const;              // OnGetText when set, else AsString
  QString DisplayText() const;

  void SetValue(const QVariant& v);  // converted to the field's type
  void SetAsString(const QString& v);
  void SetAsInteger(int v);
  void SetAsLargeInt(qint64 v);
  void SetAsBoolean(bool v);
  void SetAsFloat(double v);
  void SetAsDateTime(const QDateTime& v);
  void SetAsBytes(const QByteArray& v);
  void SetText(const QString& v);    // text in the field's own form ("True", "12", "3.5", date text)
  void Clear();
  void LoadFromStream(QIODevice& in);   // blob fields
  void SaveToStream(QIODevice& out) const;

  // (field, text, displayText): replaces the text shown for the value.
  std::function<void(TField*, QString&, bool)> OnGetText;
  QString DisplayLabel;
  int DisplayWidth = 0;
  bool Visible = true;

  // Lookup fields: KeyFields of this data set matched against LookupKeyFields
  // of LookupDataSet; the value is LookupResultField of the row found.
  TDataSet* LookupDataSet = nullptr;
  QString KeyFields, LookupKeyFields, LookupResultField;

 private:
  friend class TDataSet;
  TField(TDataSet* ds, QString name, TFieldType type, int size, int index, TFieldKind kind)
      : ds_(ds), name_(std::move(name)), type_(type), size_(size), index_(index), kind_(kind) {}
  QVariant Normalize(const QVariant& v) const;
  TDataSet* ds_;
  QString name_;
  TFieldType type_;
  int size_;
  int index_;
  TFieldKind kind_;
};

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  QString Name;   // component name, used in messages

  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool on) { on ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);    // returns the distance moved
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const;
  int RecNo() const;           // 1-based; 0 when empty
  void SetRecNo(int recNo);
  int RecordCount() const;     // rows under the filter
  virtual bool IsSequenced() const { return true; }

  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
  // The value of `resultFields` in the first row matching, without moving.
  QVariant LookupValue(const QString& keyFields, const QVariant& keyValues, const QString& resultField);

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  void CheckBrowseMode();      // posts a pending change
  bool Modified() const { return modified_; }
  // Whether the pending change assigned the field (Post writes only those).
  bool FieldAssigned(const TField* field) const;

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  TBookmark GetBookmark() const;
  void GotoBookmark(TBookmark b);
  bool BookmarkValid(TBookmark b) const;
  void FreeBookmark(TBookmark) {}

  int FieldCount() const { return int(fields_.size()); }
  TField* Fields(int i) const;
  TField* FieldByName(const QString& name) const;   // throws when missing
  TField* FindField(const QString& name) const;
  // The same for a name written in the code: no text is made for the look-up.
  TField* FieldByName(const char* name) const;
  TField* FindField(const char* name) const;
  QStringList FieldNames() const;
  // Calculated and lookup fields are added before Open.
  TField* AddCalculatedField(const QString& name, TFieldType type, int size = 0);
  TField* AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                         TDataSet* lookupDataSet, const QString& lookupKeyFields,
                         const QString& lookupResultField);

  // Value of field `field` in row `row` (0-based) without moving: for views.
  QVariant RowValue(int row, int field);
  // Display text (OnGetText applied) of a field in a row, without moving.
  QString RowText(int row, int field);
  bool CanModifyData() const { return Active() && CanModify(); }
  int CurrentRow() const { return cur_; }

  // Filter: the expression grammar of the layer (see AdsSql.h); applied
  // while Filtered is on. Setting either re-reads an open data set.
  QString Filter() const { return filter_; }
  void SetFilter(const QString& f);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);

  using Event = std::function<void(TDataSet*)>;
  Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  Event BeforePost, AfterPost, BeforeCancel, AfterCancel;
  Event BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  Event OnNewRecord, OnCalcFields, AfterRefresh;

  // Called by a connection that is destroyed while the data set is bound to it.
  virtual void ConnectionDestroyed() {}

  // Data sources attached to this data set (used by TDataSource).
  void AttachSource(TDataSource* s);
  void DetachSource(TDataSource* s);

 protected:
  // A text value of a large read may stay the stored UTF-8 bytes, kept in
  // the row block, until its row is first used (Realize): reading a table
  // then makes no string per value, and rows never looked at never make
  // theirs. Until then the value's place holds a null.
  struct PendingText {
    int field;
    int size;
    const char* bytes;
  };
  struct Record {
    Record() = default;
    explicit Record(std::pmr::memory_resource* memory) : values(memory) {}
    qint64 key = 0;                    // rowid (tables) or position (queries)
    std::pmr::vector<QVariant> values; // data fields, then calculated/lookup
    bool calcDone = false;
    int pendingCount = 0;
    PendingText* pending = nullptr;    // in the row block, as the bytes
  };
  // Makes the row's pending texts strings; every use of a row's values
  // (reading, copying, indexing) comes after it.
  static const Record& Realize(const Record& r) {
    if (r.pendingCount) MakePendingTexts(const_cast<Record&>(r));
    return r;
  }
  static Record& Realize(Record& r) {
    if (r.pendingCount) MakePendingTexts(r);
    return r;
  }
  struct FieldDef {
    QString name;
    TFieldType type;
    int size;
  };

  // Implemented by tables and queries.
  virtual void OpenCursor() = 0;                              // may leave data unreadable
  virtual void ReadStructure(std::vector<FieldDef>& defs) = 0; // once readable
  virtual void CloseCursor() = 0;
  // Data fields only; each row made as Record(RowMemory()).
  virtual void LoadRecords(std::vector<Record>& rows) = 0;
  virtual bool CanModify() const { return false; }
  virtual void DoInsert(Record& rec, const std::vector<bool>& assigned);   // sets rec.key, AutoInc
  virtual void DoUpdate(const Record& rec, const std::vector<bool>& changed);
  virtual void DoDelete(const Record& rec);
  virtual bool DoReread(Record& rec);                         // false: row is gone
  virtual QByteArray FetchBlob(const Record& rec, int field);
  virtual bool BlobIsLazy(int /*field*/) const { return false; }
  virtual void DoOnNewRecord() {}                             // master-detail keys
  virtual QString Describe() const;                           // for messages
  virtual bool DataReadable() const { return true; }
  // Whether the field's value is always its row's key (a table's AutoInc).
  virtual bool IsRowKey(int /*field*/) const { return false; }
  // False while posted new rows are written only: the data set then holds
  // just the row posted last (a bulk load reads back its key and nothing else).
  virtual bool KeepsInsertedRows() const { return true; }

  // The memory for the next row LoadRecords reads. Past a few hundred rows
  // it is one block for the rest of them, given back whole when they go, so
  // a read of many rows costs no allocation per row.
  std::pmr::memory_resource* RowMemory();
  static void MakePendingTexts(Record& r);
  // For subclasses: data becomes readable after the cursor opened (keys).
  void DataBecameReadable();
  void ReloadKeepingPosition();
  void ReloadFirst();   // re-read and go to the first row (filter, range, master changes)
  void NotifyDataSetChanged();
  void NotifyRecordChanged();
  void NotifyScrolled();
  void NotifyStateChanged();
  void CheckActive() const;
  void CheckReadable() const;
  [[noreturn]] void Fail(const QString& what, int code = velm::ads::kErrState) const;
  std::vector<std::unique_ptr<TField>>& FieldList() { return fields_; }
  static void SetFieldType(TField* f, TFieldType t) { f->type_ = t; }
  int DataFieldCount() const { return dataFieldCount_; }
  bool FilterActive() const { return filtered_ && !filter_.trimmed().isEmpty(); }
  bool opening_ = false;

 private:
  friend class TField;
  void DoScroll(int newRow, bool eof, bool bof);
  const Record* ActiveRecord() const;
  const QVariant& ValueOf(const TField* f) const;
  void SetValueOf(TField* f, const QVariant& v);
  void EnsureCalc(int row);
  void StartInsert(bool append);
  int FindRow(const std::vector<int>& fields, const QVariantList& values, TLocateOptions opts, int from) const;
  bool FindIndexedNumber(const std::vector<int>& fields, const QVariant& key, TLocateOptions opts, int* row) const;
  std::vector<int> ResolveFields(const QString& names) const;
  void InvalidateLookupIndex();
  // A text index follows a row put in at `row` (the rows after it move on
  // by one); any other index is made again.
  void KeepIndexAfterInsert(int row);
  // Whether a text index still holds for `after` in the place of `before`.
  bool IndexKeyKept(const Record& before, const Record& after) const;
  void FitRows(std::vector<Record>& rows) const;
  QString KeyText(const std::vector<int>& fields, const QVariantList& values, bool fold) const;

  TDataSetState state_ = dsInactive;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<std::unique_ptr<TField>> closedFields_;   // the data fields of the last open
  int dataFieldCount_ = 0;
  using RowBlock = std::unique_ptr<std::pmr::monotonic_buffer_resource>;
  // Runs LoadRecords into `rows`; returns the block it took for them, if any.
  // On a failure `rows` is left empty.
  RowBlock LoadInto(std::vector<Record>& rows);
  RowBlock rowsMemory_;   // before rows_: it outlives them
  RowBlock loadBlock_;    // of the read under way
  int rowsLoaded_ = 0;
  std::vector<Record> rows_;
  int cur_ = -1;
  bool eof_ = true, bof_ = true;
  bool readable_ = false;
  // Pending change.
  Record edit_;
  std::vector<bool> assigned_;
  int editRow_ = -1;             // row being edited, or insert position
  bool appendMode_ = false;
  bool modified_ = false;
  int calcRow_ = -1;             // row whose calculated fields are computed
  int disableCount_ = 0;
  bool pendingNotify_ = false;
  QString filter_;
  bool filtered_ = false;
  std::vector<TDataSource*> sources_;
  mutable QVariant scratch_;
  // Hash of key texts -> first row, built on the second Locate without changes.
  struct LocateIndex;
  std::unique_ptr<LocateIndex> locateIndex_;
  int locatesSinceChange_ = 0;
  QString locateFieldsText_;      // the key fields Locate was last given, resolved:
  std::vector<int> locateFields_;
  bool locateFieldsValid_ = false;   // until the fields change
};

// Connects a data set to controls and to detail data sets. Qt signals tell
// item models and views what changed; OnDataChange/OnStateChange are the
// callbacks the forms use.
class TDataSource : public QObject {
  Q_OBJECT
 public:
  explicit TDataSource(TDataSet* ds = nullptr, QObject* parent = nullptr);
  ~TDataSource() override;
  TDataSet* DataSet() const { return ds_; }
  void SetDataSet(TDataSet* ds);
  bool Enabled = true;
  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnStateChange;

 signals:
  void DataSetChanged();          // rows re-read, opened, closed
  void RecordChanged(int row);    // one row's values changed (posted)
  void Scrolled(int row);         // the cursor moved
  void StateChanged();

 private:
  friend class TDataSet;
  TDataSet* ds_ = nullptr;
};
