#pragma once
// Internal: the SQL and filter dialect of the table layer.
//
// Statements: `true`/`false` outside string literals and quoted names become
// 1/0; `:name` parameters become numbered parameters (a name used twice binds
// the same value); the tables a statement reads or changes are listed so the
// query can attach just those files. Filters: the small expression grammar of
// TDataSet::Filter (field op value, and/or, NOT(...), parentheses) is parsed
// and turned into an SQL condition whose values are always bound parameters;
// anything outside the grammar, or an unknown field, is an error.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace velm::ads {

struct RewrittenSql {
  QString sql;                  // for sqlite3_prepare
  QStringList paramNames;       // distinct names, in order of first use (upper-cased)
  QStringList tables;           // table names the statement uses, as written, no duplicates
  bool isSelect = false;
};
RewrittenSql RewriteSql(const QString& sql);   // throws EADSDatabaseError on unterminated text

struct SqlCondition {
  QString sql;                  // empty = no condition
  std::vector<QVariant> binds;
};
// `fieldLookup` maps a field name to its exact stored name and a kind tag
// ('s' text, 'n' number, 'b' logical, 'd' date-time); it returns false for
// unknown fields. Throws EADSDatabaseError(kErrBadFilter) naming `table`.
using FieldLookup = std::function<bool(const QString& name, QString* stored, char* kind)>;
SqlCondition ParseFilter(const QString& filter, const FieldLookup& fieldLookup, const QString& table);

}  // namespace velm::ads
