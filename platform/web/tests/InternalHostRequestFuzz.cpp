// libFuzzer target: requests to the internal host as they arrive, and the
// content type guessed for served bytes.
#include "platform/web/InternalHost.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const velm::web::HostRequest request = velm::web::ParseHostRequest(bytes);
  if (request.state == velm::web::HostRequest::Complete)
    (void)velm::web::GuessContentType(QString::fromUtf8(request.target), bytes);
  return 0;
}
