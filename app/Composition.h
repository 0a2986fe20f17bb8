#pragma once
// The composition root of Velmorant: the one place where the modules are
// put together. Every feature folder exports Create and Connect in its
// Install.h; InstallFeatures calls every Create, then every Connect, before
// the start's modules are made, so each port a module calls is installed
// before it is first called.

#include "platform/core/Port.h"

#include <QList>
#include <QStringList>

namespace velm::app {

// Every feature's create phase, then every feature's connect phase. Safe to
// call again (nothing is made or installed twice).
void InstallFeatures();

// A port the program must have installed once the features are connected.
struct RequiredPort {
  const char* name;
  const PortBase* port;
  bool installed() const { return port->Installed(); }
};
// Every port the program declares: each must have its provider.
QList<RequiredPort> RequiredPorts();
// The names of the required ports that are not installed.
QStringList MissingPorts();

}  // namespace velm::app
