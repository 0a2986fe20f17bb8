// registry_test_writer <store file> <prefix> <count>
// Writes the string values <prefix>0 … <prefix><count-1> (each holding its
// number) into one shared key, a fresh accessor per value as the program's
// helpers do, and after each one the value "last" that the other copy writes
// too. Exit status 0 when every write succeeded.
#include "platform/registry/Registry.h"

#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: registry_test_writer <store file> <prefix> <count>\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  const QString prefix = QString::fromLocal8Bit(argv[2]);
  const int count = QString::fromLocal8Bit(argv[3]).toInt();
  try {
    for (int i = 0; i < count; ++i) {
      TRegistry reg(file);
      if (!reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\Shared"), true)) {
        std::fprintf(stderr, "cannot open the shared key\n");
        return 1;
      }
      reg.WriteString(prefix + QString::number(i), QString::number(i));
      reg.WriteString(QStringLiteral("last"), prefix + QString::number(i));  // both write this one
    }
  } catch (const ERegistryException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
