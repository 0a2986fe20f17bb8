#include "platform/core/BackgroundWork.h"

#include <mutex>
#include <vector>

namespace velm {

namespace {

struct Stops {
  std::mutex mutex;
  std::vector<std::function<void()>> list;
};

// Never destroyed: a stop may be registered or run from any point of the
// process's end.
Stops& TheStops() {
  static Stops* const stops = new Stops;
  return *stops;
}

}  // namespace

void OnBackgroundWorkEnd(std::function<void()> stop) {
  Stops& stops = TheStops();
  std::lock_guard lock(stops.mutex);
  stops.list.push_back(std::move(stop));
}

void EndBackgroundWork() {
  Stops& stops = TheStops();
  std::vector<std::function<void()>> list;
  {
    // Run outside the lock: a stop waits for threads that may register work.
    std::lock_guard lock(stops.mutex);
    list = stops.list;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace velm
