// Prepares a program folder for trying Velmorant by hand, as the app tests
// start it: tables made by the checker, one user "tester" (password
// "tester") whose saved session the start takes up without asking, and the
// registry values of a finished first start under $XDG_CONFIG_HOME, and two
// tips of the day.
// Usage: app_demo_home <program folder>
#include "app/tests/PreparedHome.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_demo_home <program folder>\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const int id = velm::test::PrepareLoggedInHome(folder + "/data");
  if (id <= 0) {
    std::fprintf(stderr, "the folder could not be prepared\n");
    return 1;
  }
  // Two tips of the day, one with a link.
  TAdsConnection conn;
  conn.SetConnectPath(folder + "/data");
  conn.Connect();
  for (const char* tip : {"Press <b>Ctrl+Q</b> to edit your <a href=\"http://127.0.0.1:8765/two.html\">Quick Keys</a>.",
                          "Pages opened from a page appear under it in the tab tree."})
    velm::test::EditTable(conn, "ju_panel_item", true, [&](TAdsTable& t) {
      t.FieldByName("PANEL_ID")->SetAsInteger(1);
      t.FieldByName("DELETED")->SetAsBoolean(false);
      t.FieldByName("CONTENT")->SetAsString(QString::fromUtf8(tip));
    });
  std::printf("user tester, id %d\n", id);
  return 0;
}
