/*
 * Checks the two duties of a port: handing out the installed implementation, with a log line when
 * there is none, and being listed in DeclaredPorts() from construction to destruction. The log
 * lines are gathered through a sink that each use must set and take away again.
 */
#include "platform/core/Port.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

namespace {

struct Greeter {
  virtual ~Greeter() = default;
  virtual int Answer() = 0;
};
struct FortyTwo : Greeter {
  int Answer() override { return 42; }
};

QStringList logged;
void Collect(const QString& line) { logged << line; }

TEST(Port, MissingPortIsLoggedOnceUntilInstalled) {
  logged.clear();
  velm::SetPortLogSink(&Collect);
  velm::Port<Greeter> port("Greeter");
  EXPECT_EQ(port.Get(), nullptr);
  EXPECT_EQ(port.Get(), nullptr);
  // Two failed Get() calls give one line, not two.
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains("Greeter"));

  FortyTwo impl;
  port.Install(&impl);
  ASSERT_NE(port.Get(), nullptr);
  EXPECT_EQ(port.Get()->Answer(), 42);

  FortyTwo other;
  port.Uninstall(&other);  // not the installed one: stays
  EXPECT_TRUE(port.Installed());
  port.Uninstall(&impl);
  EXPECT_FALSE(port.Installed());
  EXPECT_EQ(port.Get(), nullptr);
  EXPECT_EQ(logged.size(), 2);  // said again after it went away
  velm::SetPortLogSink(nullptr);
}

TEST(Port, EveryPortIsDeclaredForItsLifetime) {
  auto declared = [](const velm::PortBase* p) {
    const std::vector<const velm::PortBase*> all = velm::DeclaredPorts();
    return std::find(all.begin(), all.end(), p) != all.end();
  };
  // Holds only the address for the comparison after the block; it is not dereferenced once the
  // port is gone.
  const velm::PortBase* gone = nullptr;
  {
    velm::Port<Greeter> port("Passing");
    gone = &port;
    EXPECT_TRUE(declared(&port));
    FortyTwo impl;
    port.Install(&impl);
    // back() is this port because it was declared last.
    EXPECT_TRUE(velm::DeclaredPorts().back()->Installed());
    EXPECT_STREQ(velm::DeclaredPorts().back()->Name(), "Passing");
    port.Uninstall(&impl);
  }
  EXPECT_FALSE(declared(gone));
}

}  // namespace
