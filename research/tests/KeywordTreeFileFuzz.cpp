// libFuzzer target: the keyword-tree file reader on any bytes.
#include "research/KsightKeywordsFile.h"
#include "store/Xmlu.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto file = velm::research::ParseKeywordTreeText(velm::DecodeExchangeBytes(bytes));
  // What was read is written back as the editor would save it.
  if (file.ok()) (void)velm::research::KeywordTreeFileLines(file.label, nullptr, file.items);
  return 0;
}
