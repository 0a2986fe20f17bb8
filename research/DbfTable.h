#pragma once
// A dBase file as a data set of the table layer: the Data Builder's "DBase"
// targets, read and appended through shapelib's DBF code. Character fields
// hold UTF-8 text cut to the field's width; numbers are written in the
// field's width and decimals, logicals as T/F, dates as YYYYMMDD. A value
// that does not fit fails its record before anything is written.
#include "platform/ads/DataSet.h"

namespace velm::research {

class TDbfTable : public TDataSet {
 public:
  TDbfTable() = default;
  ~TDbfTable() override;
  QString TableName() const { return path_; }
  void SetTableName(const QString& path);  // only while closed
  // Writes the record count and the record still held in memory to the file.
  void Flush();

 protected:
  void OpenCursor() override;
  void ReadStructure(std::vector<FieldDef>& defs) override;
  void CloseCursor() override;
  void LoadRecords(std::vector<Record>& rows) override;
  bool CanModify() const override { return true; }
  void DoInsert(Record& rec, const std::vector<bool>& assigned) override;
  void DoUpdate(const Record& rec, const std::vector<bool>& changed) override;
  void DoDelete(const Record& rec) override;
  QString Describe() const override;

 private:
  void WriteFields(int record, const Record& rec, const std::vector<bool>& which);
  QString path_;
  void* handle_ = nullptr;  // DBFHandle
  struct Column {
    char native = 'C';
    int width = 0, decimals = 0;
  };
  std::vector<Column> columns_;
  // Reused from record to record.
  std::vector<QByteArray> texts_;
  std::vector<char> nulls_;
  std::vector<bool> all_;
};

}  // namespace velm::research
