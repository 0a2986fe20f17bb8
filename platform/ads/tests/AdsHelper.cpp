// A second program for the multi-process tests of the table layer.
//   append <folder> <table> <password> <count>   appends rows, prints each DBID after its Post
//   hold <folder> <table> <password> <exclusive>  opens the table, prints "ready", waits for a line on stdin
#include "platform/ads/AdsTable.h"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: ads_helper append|hold folder table password arg\n");
    return 2;
  }
  const std::string cmd = argv[1];
  try {
    TAdsConnection conn;
    conn.SetConnectPath(QString::fromLocal8Bit(argv[2]));
    TAdsTable t(&conn);
    t.SetTableName(QString::fromLocal8Bit(argv[3]));
    if (cmd == "hold") t.SetExclusive(std::strcmp(argv[5], "1") == 0);
    t.Open();
    t.AdsEnableEncryption(QString::fromLocal8Bit(argv[4]));
    if (cmd == "append") {
      const int count = std::atoi(argv[5]);
      for (int i = 0; i < count; ++i) {
        t.Append();
        t.FieldByName("USER_ID")->SetAsInteger(i % 3);
        t.FieldByName("URL")->SetAsString(QStringLiteral("http://row/%1").arg(i));
        t.Post();
        std::printf("%d\n", t.FieldByName("DBID")->AsInteger());
        std::fflush(stdout);
      }
      return 0;
    }
    if (cmd == "hold") {
      std::printf("ready\n");
      std::fflush(stdout);
      std::string line;
      std::getline(std::cin, line);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 2;
}
