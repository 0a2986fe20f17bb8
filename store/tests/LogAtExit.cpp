// Writes one entry three times, so the log's writer holds a count of two,
// then ends as its argument says ("return" from main, or "exit"), without
// any data module.
#include <QDateTime>
#include <cstdlib>
#include <cstring>

#include "store/Kestdm.h"

int main(int argc, char** argv) {
  for (int i = 0; i < 3; ++i)
    velm::WriteProgramLog(QStringLiteral("1"), QDateTime::currentDateTime(), QStringLiteral("repeated at the end"));
  if (argc > 1 && std::strcmp(argv[1], "exit") == 0) std::exit(0);
  return 0;
}
