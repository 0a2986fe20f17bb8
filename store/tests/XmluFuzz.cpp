// libFuzzer target: the exchange-file reader and HtmlToText on any bytes.
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>

// Nothing is compared here: an input fails by crashing, hanging or tripping a sanitizer. The bytes
// are decoded once and the same text feeds all the readers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velm::DecodeExchangeBytes(bytes);
  const auto r = velm::ReadXmlExchangeText(text, QStringLiteral("Velmorant"), QStringLiteral("popups"),
                                           QStringLiteral("POPUPS"));
  if (r.ok()) {
    for (const QString& row : velm::XmlElements(r.block, QStringLiteral("I"))) {
      (void)XmlUnescape(XmlGetElement(row, QStringLiteral("T")));
    }
  }
  // Index 1 makes the scanner pass over a first match, and the list turns on attribute parsing.
  QStringList attributes;
  (void)XmlGetElement(text, QStringLiteral("a"), 1, &attributes);
  (void)HtmlToText(text);
  return 0;
}
