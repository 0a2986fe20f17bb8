#pragma once
// The records a lookup list shows: a narrow view of a data set (records, a
// current record, movement) that a table-engine data set can be adapted to,
// and an in-memory source. LookupLink keeps the window of visible records
// that follows the current record, as a data link's buffer does.

#include <QList>
#include <QObject>
#include <QStringList>
#include <vector>

namespace velm {

struct LookupField {
  QString name;
  int displayWidth = 20;  // in characters
  Qt::Alignment alignment = Qt::AlignLeft;
};

class LookupSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool IsActive() const = 0;
  virtual int RecordCount() const = 0;
  // The current record, from 0; -1 without records.
  virtual int RecNo() const = 0;
  // Moves the current record; the distance actually moved.
  virtual int MoveBy(int distance) = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual bool IsSequenced() const { return true; }
  virtual QList<LookupField> Fields() const = 0;
  virtual QString DisplayText(int record, int field) const = 0;

 signals:
  void activeChanged();   // opened or closed
  void dataSetChanged();  // records changed
  void scrolled();        // the current record moved
  void layoutChanged();   // fields changed
};

class MemoryLookupSource : public LookupSource {
  Q_OBJECT
 public:
  explicit MemoryLookupSource(QList<LookupField> fields, QObject* parent = nullptr);
  // Opens with these records, the first one current (a re-opened query).
  void Open(std::vector<QStringList> records);
  void Close();

  bool IsActive() const override { return active_; }
  int RecordCount() const override { return active_ ? int(records_.size()) : 0; }
  int RecNo() const override { return active_ && !records_.empty() ? current_ : -1; }
  int MoveBy(int distance) override;
  void First() override { MoveTo(0); }
  void Last() override { MoveTo(RecordCount() - 1); }
  QList<LookupField> Fields() const override { return fields_; }
  QString DisplayText(int record, int field) const override;

 private:
  void MoveTo(int record);
  QList<LookupField> fields_;
  std::vector<QStringList> records_;
  int current_ = 0;
  bool active_ = false;
};

// The visible window of records: BufferCount rows from FirstRecord, always
// holding the current record.
class LookupLink {
 public:
  LookupSource* Source = nullptr;
  bool Active() const { return Source && Source->IsActive(); }
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int n);
  // Moves the window so that it holds the current record.
  void Sync();
  int FirstRecord() const { return first_; }
  // The current record's row in the window, and how many rows hold a record.
  int ActiveRecord() const;
  int RecordCount() const;
  void Reset() { first_ = 0; }

 private:
  int bufferCount_ = 1;
  int first_ = 0;
};

}  // namespace velm
