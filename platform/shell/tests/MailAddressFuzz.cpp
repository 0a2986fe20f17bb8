// libFuzzer target: a page's mailto: address, any bytes, with the scheme put
// in front and as given. What would reach the mail program carries no
// attachment field, however often it is decoded, and a second pass changes
// nothing.
#include "platform/shell/Mail.h"

#include <QByteArray>
#include <cstdlib>

namespace {

void Check(const QString& address) {
  const QString once = velm::desktop::WithoutAttachments(address);
  if (once.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive) && velm::desktop::CarriesAttachment(once.mid(7)))
    std::abort();
  if (velm::desktop::WithoutAttachments(once) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString given = QString::fromUtf8(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  Check(QStringLiteral("mailto:") + given);
  Check(given);
  return 0;
}
