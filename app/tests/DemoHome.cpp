// Prepares a program folder for trying Velmorant by hand, as the app tests
// start it: tables made by the checker, one user "tester" (password
// "tester") whose saved session the start takes up without asking, and the
// registry values of a finished first start under $XDG_CONFIG_HOME.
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
  std::printf("user tester, id %d\n", id);
  return 0;
}
