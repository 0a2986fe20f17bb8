// libFuzzer target: the version server's answer on any bytes.
#include "shell/Inetupdateu.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)velm::VersionNumberText(velm::ParseVersionAnswer(bytes));
  return 0;
}
