// libFuzzer target: an icon list read back from a stream of any bytes.
#include "components/Qeniconlist.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TqenIconList list;
  try {
    list.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const std::exception&) {
    // A damaged stream is refused with an error: that is the expected outcome.
  }
  return 0;
}
