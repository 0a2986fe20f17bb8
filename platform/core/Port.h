#pragma once
// A port is a small typed interface through which a lower module calls a
// higher one (the data module asking the main window, the page model asking
// the blocking rules). The higher module implements it; the composition root
// installs it at start-up. A caller that finds its port empty says so in the
// log once and carries on, so a missing connection is never silent.

#include <QString>

#include <atomic>
#include <type_traits>
#include <vector>

namespace velm {

// Where "port not installed" lines go. The composition root points it at the
// program log; until then they go to Qt's warning channel.
using PortLogSink = void (*)(const QString& line);
void SetPortLogSink(PortLogSink sink);
void LogMissingPort(const char* name);

// What every port answers whatever its interface; each port is on the list
// of declared ports from its construction to its end.
class PortBase {
 public:
  virtual bool Installed() const = 0;
  virtual const char* Name() const = 0;

 protected:
  PortBase();
  ~PortBase();
  PortBase(const PortBase&) = delete;
  PortBase& operator=(const PortBase&) = delete;
};
// The ports of the program, in the order they were made.
std::vector<const PortBase*> DeclaredPorts();

template <class Interface>
class Port final : public PortBase {
 public:
  explicit Port(const char* name) : name_(name) {}

  void Install(Interface* implementation) {
    impl_.store(implementation, std::memory_order_release);
    if (implementation) warned_.store(false, std::memory_order_relaxed);
  }
  // Removes the implementation only when it is still the one installed.
  void Uninstall(Interface* implementation) {
    impl_.compare_exchange_strong(implementation, nullptr, std::memory_order_acq_rel);
  }
  bool Installed() const override { return impl_.load(std::memory_order_acquire) != nullptr; }
  // The implementation, or null after one log line naming the port.
  Interface* Get() const {
    Interface* p = impl_.load(std::memory_order_acquire);
    if (!p && !warned_.exchange(true, std::memory_order_relaxed)) LogMissingPort(name_);
    return p;
  }
  const char* Name() const override { return name_; }

 private:
  const char* name_;
  std::atomic<Interface*> impl_{nullptr};
  mutable std::atomic<bool> warned_{false};
};

// An implementation installed for the lifetime of this object (tests, and
// providers that live for part of the run).
template <class Interface>
class PortInstallation {
 public:
  PortInstallation(Port<Interface>& port, std::type_identity_t<Interface>* implementation)
      : port_(port), impl_(implementation) {
    port_.Install(impl_);
  }
  ~PortInstallation() { port_.Uninstall(impl_); }
  PortInstallation(const PortInstallation&) = delete;
  PortInstallation& operator=(const PortInstallation&) = delete;

 private:
  Port<Interface>& port_;
  Interface* impl_;
};

}  // namespace velm
