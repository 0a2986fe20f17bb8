#pragma once
// A Paradox file as a data set of the table layer: the Data Builder's
// "Paradox" targets, read and appended through pxlib. Alpha fields take
// text (converted to the file's code page), short, long and auto-increment
// fields whole numbers, number and currency fields decimals, logical fields
// booleans and date fields dates; other field types are read-only here.
#include "platform/ads/DataSet.h"

namespace velm::research {

class TParadoxTable : public TDataSet {
 public:
  TParadoxTable() = default;
  ~TParadoxTable() override;
  QString TableName() const { return path_; }
  void SetTableName(const QString& path);  // only while closed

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
  QByteArray Encode(const Record& rec);
  QString path_;
  void* doc_ = nullptr;  // pxdoc_t
  struct Column {
    char type = 0;
    int length = 0, offset = 0;
  };
  std::vector<Column> columns_;
  int recordSize_ = 0;
};

}  // namespace velm::research
