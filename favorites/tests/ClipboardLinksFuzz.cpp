// libFuzzer target: links pasted from the clipboard, in the program's own
// format and as plain text.
#include "favorites/FavoritesClipboard.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)velm::favorites::DecodeLinks(bytes);
  (void)velm::favorites::AddressLines(QString::fromUtf8(bytes));
  return 0;
}
