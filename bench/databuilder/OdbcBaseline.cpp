// The ODBC side of the Data Builder benchmark written straight on unixODBC:
// odbc_baseline <data source> <table> appends the benchmark's rows, one
// prepared INSERT with bound values per row and one transaction per thousand
// rows (as a bulk load is written), and prints the seconds it took.
#include "Rows.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sql.h>
#include <sqlext.h>
#include <string>

using namespace databuilder_bench;

constexpr int kBatchRows = 1000;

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
  sql += ") VALUES (?,?,?,?,?,?,?,?,?,?)";
  if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))) return 6;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) return 4;
  std::string values[kColumns];
  SQLLEN lengths[kColumns];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      values[c] = Cell(r, c);
      lengths[c] = SQLLEN(values[c].size());
      SQLBindParameter(st, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, values[c].size(), 0,
                       values[c].data(), 0, &lengths[c]);
    }
    if (!SQL_SUCCEEDED(SQLExecute(st))) return 5;
    SQLFreeStmt(st, SQL_CLOSE);
    if ((r + 1) % kBatchRows == 0 || r + 1 == kRows)
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) return 7;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  return 0;
}
