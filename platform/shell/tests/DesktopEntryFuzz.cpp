// libFuzzer target: the name of a desktop entry, any bytes.
#include "platform/shell/SchemeProgram.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString name = velm::desktop::DesktopEntryName(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return name.size() > 200 ? 1 : 0;
}
