// libFuzzer target: the e-mail targets file reader on any bytes.
#include "research/EmailTargetsFile.h"
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)velm::research::ParseEmailTargetsText(velm::DecodeExchangeBytes(bytes));
  return 0;
}
