#pragma once
// A bounded queue that many threads fill and one thread empties, without
// locks: the request threads hand their log records to the GUI thread
// through it. A full queue refuses the record and the refusal is counted, so
// the form can say how many records it never received.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace velm {

template <class T>
class BoundedLogQueue {
 public:
  // `capacity` is rounded up to a power of two.
  explicit BoundedLogQueue(size_t capacity) {
    size_t n = 2;
    while (n < capacity) n <<= 1;
    mask_ = n - 1;
    cells_ = std::make_unique<Cell[]>(n);
    for (size_t i = 0; i < n; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  BoundedLogQueue(const BoundedLogQueue&) = delete;
  BoundedLogQueue& operator=(const BoundedLogQueue&) = delete;

  // Any thread. False (and one more overflow) when the queue is full.
  bool TryPush(T&& value) {
    size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos & mask_];
      const size_t seq = cell.sequence.load(std::memory_order_acquire);
      const intptr_t diff = intptr_t(seq) - intptr_t(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.value = std::move(value);
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        overflow_.fetch_add(1, std::memory_order_relaxed);
        return false;
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // The one consuming thread. False when the queue is empty.
  bool TryPop(T& out) {
    Cell& cell = cells_[head_ & mask_];
    const size_t seq = cell.sequence.load(std::memory_order_acquire);
    if (intptr_t(seq) - intptr_t(head_ + 1) < 0) return false;
    out = std::move(cell.value);
    cell.value = T();
    cell.sequence.store(head_ + mask_ + 1, std::memory_order_release);
    ++head_;
    return true;
  }

  size_t Capacity() const { return mask_ + 1; }
  uint64_t Overflow() const { return overflow_.load(std::memory_order_relaxed); }

 private:
  struct Cell {
    std::atomic<size_t> sequence{0};
    T value{};
  };
  std::unique_ptr<Cell[]> cells_;
  size_t mask_ = 0;
  alignas(64) std::atomic<size_t> tail_{0};
  alignas(64) size_t head_ = 0;
  alignas(64) std::atomic<uint64_t> overflow_{0};
};

}  // namespace velm
