// libFuzzer target: the quick-keys exchange file on any bytes.
#include "store/QuickKeyFile.h"
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<velm::QuickKeyItem> items;
  (void)velm::ParseQuickKeyFile(velm::DecodeExchangeBytes(bytes), &items);
  return 0;
}
