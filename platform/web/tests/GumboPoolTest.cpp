// The parser's memory pool: blocks of any size keep their bytes while others
// are released, and released room is used again.
#include "platform/web/GumboPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velm::web {
namespace {

TEST(GumboPoolTest, BlocksKeepTheirBytesWhileOthersAreReleasedAndReused) {
  GumboPool pool;
  struct Block {
    unsigned char* data;
    size_t size;
    unsigned char fill;
  };
  std::vector<Block> held;
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 511, 512, 513, 4096, 300000};
  for (int round = 0; round < 4; ++round) {
    for (size_t size : sizes) {
      auto* data = static_cast<unsigned char*>(pool.Allocate(size));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u) << size;
      const auto fill = static_cast<unsigned char>(held.size() + 1);
      memset(data, fill, size);
      held.push_back({data, size, fill});
    }
    // Every other block goes, so the next round fills the gaps.
    std::vector<Block> kept;
    for (size_t i = 0; i < held.size(); ++i) {
      if (i % 2 == 1) pool.Release(held[i].data);
      else kept.push_back(held[i]);
    }
    held = kept;
  }
  for (const Block& b : held)
    for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(b.data[i], b.fill) << "block of " << b.size << " bytes";

  void* small = pool.Allocate(40);
  pool.Release(small);
  EXPECT_EQ(pool.Allocate(33), small);  // the same size class takes the released block
  pool.Release(nullptr);                // the parser releases lists that never got any data
}

}  // namespace
}  // namespace velm::web
