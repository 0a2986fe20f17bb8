#pragma once
// The schema of the shared data folder: one text line per table and one per
// index. A table's number is the position of its line in TableSchema().
#include <QString>
#include <QStringList>
#include <vector>

// Table lines: "FILE.ADT;FIELD=code/size;…;" in table-number order (29 lines).
const QStringList& TableSchema();
// Index lines: "n=TAG|key expression|condition|1|0|0|0" grouped by table (88 lines).
const QStringList& IndexSchema();
// The engine's type name of a field type code, or empty text for a code without one.
QString AdsTypeName(int code);

namespace velm {

struct SchemaField {
  QString name;
  int code = 0;
  int size = 0;
};

struct SchemaTable {
  QString fileName;
  std::vector<SchemaField> fields;
};

struct SchemaIndex {
  QString tag;
  QString expression;
  QString condition;
};

// Reads a table line: file name before the first ";", then name=code/size pairs
// (empty names skipped; numbers that do not parse read as 0).
SchemaTable ParseTableLine(const QString& line);
// File name of a table line (text before the first ";").
QString TableFileName(const QString& line);
// "NAME,Type,size;" for every field whose code has a type name, in order.
QString TableFieldList(const QString& line);
// The index lines whose number, compared as text, is tableNumber, in list order.
std::vector<SchemaIndex> TableIndexes(const QStringList& indexSchema, int tableNumber);

}  // namespace velm
