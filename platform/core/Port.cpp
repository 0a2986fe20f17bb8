#include "platform/core/Port.h"

#include <QtGlobal>

namespace velm {

namespace {
std::atomic<PortLogSink> portLogSink{nullptr};
}

void SetPortLogSink(PortLogSink sink) { portLogSink.store(sink); }

void LogMissingPort(const char* name) {
  const QString line = QStringLiteral("Not connected: %1 (the feature behind it is not installed)").arg(QLatin1String(name));
  if (PortLogSink sink = portLogSink.load()) sink(line);
  else qWarning("%s", qPrintable(line));
}

}  // namespace velm
