#pragma once
// A bounded queue that many threads fill and one thread empties, without
// locks: the request threads hand their log records to the GUI thread
// through it. A full queue refuses the record and the refusal is counted, so
// the form can say how many records it never received.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace velm {

template <class T>
class BoundedLogQueue {
 public:
  // `capacity` is rounded up to a power of two. The cells are made a block
  // at a time as the queue first reaches them: a queue that is seldom full
  // costs the program's start nothing.
  explicit BoundedLogQueue(size_t capacity) {
    size_t n = 2;
    while (n < capacity) n <<= 1;
    mask_ = n - 1;
    blockCells_ = std::min(n, kBlockCells);
    blocks_ = std::make_unique<std::atomic<Cell*>[]>(n / blockCells_);
    for (size_t b = 0; b < n / blockCells_; ++b) blocks_[b].store(nullptr, std::memory_order_relaxed);
  }
  ~BoundedLogQueue() {
    for (size_t b = 0; b <= mask_ / blockCells_; ++b) delete[] blocks_[b].load(std::memory_order_relaxed);
  }
  BoundedLogQueue(const BoundedLogQueue&) = delete;
  BoundedLogQueue& operator=(const BoundedLogQueue&) = delete;

  // Any thread. False (and one more overflow) when the queue is full.
  bool TryPush(T&& value) {
    size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = CellAt(pos);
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
    // A block nobody has reached holds nothing yet.
    Cell* block = blocks_[(head_ & mask_) / blockCells_].load(std::memory_order_acquire);
    if (!block) return false;
    Cell& cell = block[head_ & (blockCells_ - 1)];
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
  static constexpr size_t kBlockCells = 1024;

  // The cell of `pos`, making its block when no thread has yet. A block's
  // cells start as in a queue made whole: cell i waits for position i.
  Cell& CellAt(size_t pos) {
    const size_t index = pos & mask_;
    std::atomic<Cell*>& slot = blocks_[index / blockCells_];
    Cell* block = slot.load(std::memory_order_acquire);
    if (!block) {
      auto* made = new Cell[blockCells_];
      const size_t first = index - index % blockCells_;
      for (size_t i = 0; i < blockCells_; ++i) made[i].sequence.store(first + i, std::memory_order_relaxed);
      if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel, std::memory_order_acquire))
        block = made;
      else
        delete[] made;  // another thread made it first
    }
    return block[index % blockCells_];
  }

  std::unique_ptr<std::atomic<Cell*>[]> blocks_;
  size_t mask_ = 0;
  size_t blockCells_ = 0;
  alignas(64) std::atomic<size_t> tail_{0};
  alignas(64) size_t head_ = 0;
  alignas(64) std::atomic<uint64_t> overflow_{0};
};

}  // namespace velm
