/*
 * Provides two time sources for the controls: one follows real time through Qt's timers, the other
 * advances only on request and runs due callbacks inside that call. The manual clock keeps raw
 * pointers to its timers while callers own them, so each side tells the other when it goes away.
 */
#include "components/ControlClock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace velm {
namespace {

class QtControlTimer : public ControlTimer {
 public:
  explicit QtControlTimer(std::function<void()> onTimeout) {
    QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(onTimeout)] { cb(); });
  }
  void start(int intervalMs) override { timer_.start(std::max(0, intervalMs)); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  int interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

class SystemClock : public ControlClock {
 public:
  SystemClock() { elapsed_.start(); }
  qint64 nowMs() const override { return elapsed_.elapsed(); }
  std::unique_ptr<ControlTimer> createTimer(std::function<void()> onTimeout) override {
    return std::make_unique<QtControlTimer>(std::move(onTimeout));
  }

 private:
  QElapsedTimer elapsed_;
};

}  // namespace

ControlClock& ControlClock::system() {
  static SystemClock clock;
  return clock;
}

class ManualControlClock::Timer : public ControlTimer {
 public:
  Timer(ManualControlClock* clock, std::function<void()> cb) : clock_(clock), cb_(std::move(cb)) {
    clock_->timers_.push_back(this);
  }
  ~Timer() override {
    if (clock_) std::erase(clock_->timers_, this);
  }
  void start(int intervalMs) override {
    interval_ = std::max(0, intervalMs);
    // The first tick falls one interval from now; once the clock is gone there is no time base and
    // nothing fires.
    due_ = clock_ ? clock_->now_ + interval_ : 0;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  int interval() const override { return interval_; }

  ManualControlClock* clock_;
  std::function<void()> cb_;
  int interval_ = 0;
  qint64 due_ = 0;
  bool active_ = false;
};

ManualControlClock::ManualControlClock() = default;

ManualControlClock::~ManualControlClock() {
  // Timers may outlive the clock; clearing the pointer keeps their destructors from touching the
  // destroyed list.
  for (Timer* t : timers_) t->clock_ = nullptr;
}

std::unique_ptr<ControlTimer> ManualControlClock::createTimer(std::function<void()> onTimeout) {
  return std::make_unique<Timer>(this, std::move(onTimeout));
}

void ManualControlClock::advance(qint64 ms) {
  const qint64 end = now_ + ms;
  for (;;) {
    // The next due timer; a zero interval fires once per advance step, like an
    // idle-time timer, so it cannot spin forever.
    Timer* next = nullptr;
    for (Timer* t : timers_)
      if (t->active_ && t->due_ <= end && (!next || t->due_ < next->due_)) next = t;
    if (!next) break;
    now_ = std::max(now_, next->due_);
    // Set before the callback so that a stop or restart inside it wins. The minimum step of 1
    // keeps time moving: a zero-interval timer started at 1000 fires at 1000, 1001 and 1002 during
    // advance(2).
    next->due_ = now_ + std::max(1, next->interval_);
    next->cb_();  // may stop, restart or destroy any timer
  }
  now_ = end;
}

}  // namespace velm
