/*
 * Keeps the highest TreePssKb reading, taken repeatedly on a thread that runs until destruction.
 */
#include "bench/spider/MemorySampler.h"

#include "bench/support/BenchPair.h"

#include <chrono>
#include <unistd.h>

namespace velm::bench {

MemorySampler::MemorySampler(int intervalMs) {
  thread_ = std::thread([this, intervalMs] {
    const long pid = getpid();
    while (!stop_.load()) {
      const double kb = TreePssKb(pid);
      if (kb > peak_.load()) peak_.store(kb);
      // Waits in 10 ms slices so that the destructor's join need not sit out a whole interval.
      for (int waited = 0; waited < intervalMs && !stop_.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

MemorySampler::~MemorySampler() {
  stop_.store(true);
  thread_.join();
}

}  // namespace velm::bench
