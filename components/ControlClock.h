#pragma once
// Time source for the input controls: the tick count and the timers they run.
// Controls take a clock so that tests can drive repeat buttons, auto-scroll
// and typing pauses without waiting.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace velm {

class ControlTimer {
 public:
  virtual ~ControlTimer() = default;
  // (Re)starts the timer: it fires every interval milliseconds until stopped.
  virtual void start(int intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual int interval() const = 0;
};

class ControlClock {
 public:
  virtual ~ControlClock() = default;
  virtual qint64 nowMs() const = 0;
  virtual std::unique_ptr<ControlTimer> createTimer(std::function<void()> onTimeout) = 0;
  // The process clock on QElapsedTimer and QTimer.
  static ControlClock& system();
};

// A clock that moves only when told: advance() fires every timer that falls due,
// in time order, as often as its interval allows.
class ManualControlClock : public ControlClock {
 public:
  ManualControlClock();
  ~ManualControlClock() override;
  qint64 nowMs() const override { return now_; }
  std::unique_ptr<ControlTimer> createTimer(std::function<void()> onTimeout) override;
  void advance(qint64 ms);

 private:
  class Timer;
  friend class Timer;
  qint64 now_ = 1'000'000;
  std::vector<Timer*> timers_;
};

}  // namespace velm
