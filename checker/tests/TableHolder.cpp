// Holds a table of a data folder open, as another program of the system would:
//   checker_table_holder <data folder> <table> <password>
// prints "ready" once the table is open and waits for a line on stdin.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/ads/AdsTable.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    TAdsConnection conn;
    conn.SetConnectPath(QString::fromLocal8Bit(argv[1]));
    TAdsTable table(&conn);
    table.SetTableName(QString::fromLocal8Bit(argv[2]));
    table.Open();
    table.AdsEnableEncryption(QString::fromLocal8Bit(argv[3]));
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
