// The ODBC side of the Data Builder benchmark written straight on unixODBC:
// odbc_baseline <data source> <table> appends the benchmark's rows, one
// prepared INSERT of fifty rows with bound values (as the program's export
// helper writes them) and one transaction per thousand rows (as a bulk load
// is written), and prints the seconds it took.
#include "Rows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sql.h>
#include <sqlext.h>
#include <string>

using namespace databuilder_bench;

constexpr int kBatchRows = 1000;
constexpr int kRowsPerInsert = 50;  // kRows and kBatchRows are multiples of it

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (void*)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const auto start = std::chrono::steady_clock::now();
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)argv[1], SQL_NTS, nullptr, 0, nullptr, 0))) return 3;
  std::string sql = std::string("INSERT INTO \"") + argv[2] + "\" (";
  for (int c = 0; c < kColumns; ++c) sql += (c ? ",\"F" : "\"F") + std::to_string(c) + "\"";
  sql += ") VALUES ";
  for (int r = 0; r < kRowsPerInsert; ++r) sql += r ? ",(?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?)";
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))) return 6;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) return 4;
  constexpr int kValues = kRowsPerInsert * kColumns;
  static std::string values[kValues];
  static SQLLEN lengths[kValues];
  for (int first = 0; first < kRows; first += kRowsPerInsert) {
    for (int i = 0; i < kValues; ++i) {
      values[i] = Cell(first + i / kColumns, i % kColumns);
      lengths[i] = SQLLEN(values[i].size());
      SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, values[i].size(), 0,
                       values[i].data(), 0, &lengths[i]);
    }
    if (!SQL_SUCCEEDED(SQLExecute(st))) return 5;
    SQLFreeStmt(st, SQL_CLOSE);
    if ((first + kRowsPerInsert) % kBatchRows == 0)
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) return 7;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  return 0;
}
