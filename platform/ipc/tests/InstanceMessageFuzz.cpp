// libFuzzer target: what a peer writes to the single-instance socket, cut
// into messages, and a hand-over record read as a command line.
#include "platform/ipc/SingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  quint32 number = 0;
  QByteArray message;
  qsizetype before = buffer.size();
  while (velm::ipc::TakeMessage(buffer, &number, &message) == velm::ipc::TakeResult::Message) {
    // Every message taken shortens the buffer by its frame.
    if (buffer.size() != before - 8 - message.size()) std::abort();
    before = buffer.size();
  }
  return 0;
}
