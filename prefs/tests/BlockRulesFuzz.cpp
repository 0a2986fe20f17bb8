// libFuzzer target: the pop-up and advertisement rule files on any bytes.
#include "prefs/BlockRules.h"
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velm::DecodeExchangeBytes(bytes);
  for (const char* kind : {"popups", "ads"}) (void)velm::ReadRulesText(text, QString::fromLatin1(kind));
  return 0;
}
