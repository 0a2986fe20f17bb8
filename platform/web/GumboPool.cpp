#include "platform/web/GumboPool.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <gumbo.h>

namespace velm::web {
namespace {

// Every block starts after a header of this size (keeping malloc's 16-byte
// alignment) whose first word names its size class.
constexpr size_t kHeader = 16;
constexpr uint32_t kLargeClass = UINT32_MAX;

uint32_t& ClassOf(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - kHeader); }

void* PoolAllocate(void* pool, size_t size) { return static_cast<GumboPool*>(pool)->Allocate(size); }
void PoolRelease(void* pool, void* block) { static_cast<GumboPool*>(pool)->Release(block); }

}  // namespace

GumboPool::~GumboPool() {
  for (char* chunk : chunks_) std::free(chunk);
  while (large_) {
    Large* next = large_->next;
    std::free(large_);
    large_ = next;
  }
}

void GumboPool::Install(GumboOptions& options) {
  options.allocator = &PoolAllocate;
  options.deallocator = &PoolRelease;
  options.userdata = this;
}

void* GumboPool::Allocate(size_t size) {
  if (size > kSmallMax) return AllocateLarge(size);
  const size_t cls = size == 0 ? 0 : (size - 1) / kStep;
  if (FreeBlock* block = free_[cls]) {
    free_[cls] = block->next;
    return block;
  }
  const size_t total = kHeader + (cls + 1) * kStep;
  if (total > left_) {
    next_ = static_cast<char*>(std::malloc(kChunk));
    if (!next_) throw std::bad_alloc();
    chunks_.push_back(next_);
    left_ = kChunk;  // the old chunk's rest (under one largest block) is left unused
  }
  void* block = next_ + kHeader;
  next_ += total;
  left_ -= total;
  ClassOf(block) = static_cast<uint32_t>(cls);
  return block;
}

void* GumboPool::AllocateLarge(size_t size) {
  // A large block: links, then the common header, then the block.
  static_assert(sizeof(Large) == kHeader);
  char* raw = static_cast<char*>(std::malloc(sizeof(Large) + kHeader + size));
  if (!raw) throw std::bad_alloc();
  auto* link = reinterpret_cast<Large*>(raw);
  link->prev = nullptr;
  link->next = large_;
  if (large_) large_->prev = link;
  large_ = link;
  void* block = raw + sizeof(Large) + kHeader;
  ClassOf(block) = kLargeClass;
  return block;
}

void GumboPool::Release(void* block) {
  if (!block) return;  // gumbo frees the data of lists that never got any
  const uint32_t cls = ClassOf(block);
  if (cls == kLargeClass) {
    auto* link = reinterpret_cast<Large*>(static_cast<char*>(block) - kHeader - sizeof(Large));
    if (link->prev) link->prev->next = link->next;
    else large_ = link->next;
    if (link->next) link->next->prev = link->prev;
    std::free(link);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_[cls];
  free_[cls] = freed;
}

}  // namespace velm::web
