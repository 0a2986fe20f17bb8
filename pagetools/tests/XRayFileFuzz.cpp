// libFuzzer target: the X-Ray file reader on any bytes.
#include "pagetools/XRay.h"
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>

// No result is checked, so a run fails through a crash, a hang or a sanitizer report. Size 0 goes
// through the same calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velm::DecodeExchangeBytes(bytes);
  const velm::XRayFile file = velm::ReadXRayText(text);
  (void)velm::XRayPages(velm::NormaliseXRayDomain(text.left(300)), file.prefixes);
  return 0;
}
