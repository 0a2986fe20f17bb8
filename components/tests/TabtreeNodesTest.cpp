#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

TEST(TabtreeNodes, Builds) {
  TTabTreeController c;
  auto* a = new TCustomTabTreeNode(&c, "A");
  c.Tree()->AddChild(a);
  EXPECT_EQ(velm::test::TreePicture(c), "A");
}
