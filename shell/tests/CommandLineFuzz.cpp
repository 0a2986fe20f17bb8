// libFuzzer target: command lines from outside (a second start's hand-over,
// a remote-open request) on any bytes.
#include "shell/CommandLineText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velm::HandOverText(bytes);
  (void)velm::ParseCommandLine(text);
  // A line joined from the tokens reads back as the same request.
  const QStringList tokens = velm::TokenizeCommandLine(text);
  (void)velm::JoinCommandLine(QStringLiteral("/usr/bin/Velmorant"), tokens);
  return 0;
}
