#pragma once
// The peak memory of this process and its descendants (WebEngine's helper
// processes) while a run lasts, sampled on a thread of its own so that the
// GUI thread being measured pays nothing for it.
#include <atomic>
#include <thread>

namespace velm::bench {

class MemorySampler {
 public:
  explicit MemorySampler(int intervalMs = 200);
  ~MemorySampler();  // stops sampling
  double PeakKb() const { return peak_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

}  // namespace velm::bench
