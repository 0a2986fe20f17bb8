#pragma once
// Memory for one gumbo parse. Gumbo makes a block for every node, string and
// list of a page (over a million for a 2 MB page) and frees them one by one;
// here they come from large chunks with a free list per size, and the whole
// tree is let go at once when the pool goes. Internal to the web layer.
#include <cstddef>
#include <vector>

struct GumboInternalOptions;

namespace velm::web {

class GumboPool {
 public:
  GumboPool() = default;
  GumboPool(const GumboPool&) = delete;
  GumboPool& operator=(const GumboPool&) = delete;
  ~GumboPool();  // frees every block still held: gumbo's output needs no teardown of its own

  // Points the options' allocator and deallocator at this pool.
  void Install(GumboInternalOptions& options);

  void* Allocate(size_t size);
  void Release(void* block);

 private:
  static constexpr size_t kStep = 16;        // small sizes are kept in steps of this
  static constexpr size_t kSmallMax = 512;   // larger blocks come from malloc
  static constexpr size_t kClasses = kSmallMax / kStep;
  static constexpr size_t kChunk = 64 * 1024;  // below malloc's own threshold for a mapping of its own

  struct FreeBlock {
    FreeBlock* next;
  };
  struct Large {
    Large* prev;
    Large* next;
  };
  void* AllocateLarge(size_t size);

  FreeBlock* free_[kClasses] = {};
  char* next_ = nullptr;
  size_t left_ = 0;
  std::vector<char*> chunks_;
  Large* large_ = nullptr;  // every large block still held
};

}  // namespace velm::web
