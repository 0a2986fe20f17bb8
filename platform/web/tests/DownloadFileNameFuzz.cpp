// libFuzzer target: a server's or a page's name for a download, made safe,
// and shown in a question within its bound.
#include "platform/web/DownloadFileName.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString proposed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString name = velm::web::SafeDownloadFileName(proposed);
  if (name.isEmpty() || name.toUtf8().size() > velm::web::kMaxDownloadNameBytes || name.startsWith(u'.') ||
      name.contains(u'/'))
    std::abort();
  if (velm::web::ShownDownloadFileName(proposed).toUcs4().size() > velm::web::kMaxShownNameChars) std::abort();
  return 0;
}
