/*
 * Keeps the process-wide list of living ports and reports a missing one. The base constructor and
 * destructor add and remove a port's address under one mutex, and DeclaredPorts copies the list
 * under that same mutex.
 */
#include "platform/core/Port.h"

#include <QtGlobal>

#include <mutex>

namespace velm {

namespace {
std::atomic<PortLogSink> portLogSink{nullptr};

// Made on the first port's construction, so it outlives every port.
struct PortList {
  std::mutex lock;
  std::vector<const PortBase*> ports;
};
PortList& Ports() {
  static PortList list;
  return list;
}
}  // namespace

PortBase::PortBase() {
  PortList& list = Ports();
  std::lock_guard<std::mutex> hold(list.lock);
  list.ports.push_back(this);
}

PortBase::~PortBase() {
  PortList& list = Ports();
  std::lock_guard<std::mutex> hold(list.lock);
  std::erase(list.ports, this);
}

std::vector<const PortBase*> DeclaredPorts() {
  PortList& list = Ports();
  std::lock_guard<std::mutex> hold(list.lock);
  // The copy holds plain pointers, so an entry is valid only as long as its port lives.
  return list.ports;
}

void SetPortLogSink(PortLogSink sink) { portLogSink.store(sink); }

void LogMissingPort(const char* name) {
  const QString line = QStringLiteral("Not connected: %1 (the feature behind it is not installed)").arg(QLatin1String(name));
  if (PortLogSink sink = portLogSink.load()) sink(line);
  else qWarning("%s", qPrintable(line));
}

}  // namespace velm
