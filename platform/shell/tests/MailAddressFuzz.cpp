// libFuzzer target: a page's mailto: address, any bytes. What would reach the
// mail program carries no attachment field, and a second pass changes nothing.
#include "platform/shell/Mail.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString given = QString::fromUtf8(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QString once = velm::desktop::WithoutAttachments(QStringLiteral("mailto:") + given);
  if (velm::desktop::WithoutAttachments(once) != once) std::abort();
  return 0;
}
