// Random bursts of tree operations, checking after each that the lists,
// the active and home node and the last layout still agree with the tree.
#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// A snapshot of raw pointers: any operation that destroys nodes makes it stale, so it is taken
// anew for every step.
std::vector<TCustomTabTreeNode*> Linked(TTabTreeController& c) {
  std::vector<TCustomTabTreeNode*> nodes;
  c.Tree()->Iterate([&](TCustomTabTreeNode* n, bool&) { nodes.push_back(n); });
  return nodes;
}

void CheckInvariants(TTabTreeController& c) {
  const QString picture = velm::test::TreePicture(c);
  // Keys here are "n" and a number, so an exclamation mark can only come from a broken link or a
  // wrong count.
  ASSERT_FALSE(picture.contains('!')) << picture.toStdString();
  const auto nodes = Linked(c);
  const std::set<TCustomTabTreeNode*> inTree(nodes.begin(), nodes.end());
  if (c.ActiveNode()) {
    EXPECT_TRUE(inTree.count(c.ActiveNode()));
    EXPECT_TRUE(c.ActiveNode()->Active());
  }
  int active = 0, visible = 0;
  for (auto* n : nodes) {
    active += n->Active();
    visible += n->Visible();
  }
  EXPECT_LE(active, 1);
  // The map is compared with the tree only when no state update is open.
  if (c.UpdateCount() == 0) {
    EXPECT_EQ(c.MapCount(), visible);
    if (c.HomeNode()) {
      EXPECT_TRUE(inTree.count(c.HomeNode()));
    }
    for (auto* m = c.NodeMap(); m; m = m->Next) {
      ASSERT_TRUE(m->Node);
      EXPECT_TRUE(inTree.count(m->Node));
      EXPECT_TRUE(m->Node->Visible());
    }
    // One direction only: a hidden node must have no handle, but a visible one may lack it too.
    for (auto* n : nodes) EXPECT_TRUE(!n->HandleAllocated() || n->Visible()) << n->Key().toStdString();
  }
}

class TabtreeRandom : public ::testing::TestWithParam<TTabTreeScrollMode> {};

TEST_P(TabtreeRandom, OperationsKeepTheTreeConsistent) {
  TTabTreeController c;
  c.SetScrollMode(GetParam());
  c.SetRowHeight(25);
  c.SetMaxHeight(100);
  c.SetAllowHiddenState(true);
  c.Loaded();
  c.SetBounds(0, 0, 400, 25);
  // The fixed seed makes a failing step repeat on the next run.
  std::mt19937 random(20261213);
  int number = 0;
  size_t largest = 0;
  auto pick = [&](const std::vector<TCustomTabTreeNode*>& nodes) {
    return nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(random)];
  };
  for (int step = 0; step < 3000; ++step) {
    const auto nodes = Linked(c);
    largest = std::max(largest, nodes.size());
    // Five of the fourteen values add a node, so the tree tends to grow. An empty tree always gets
    // a root, which also keeps pick from being called on an empty list.
    const int op = nodes.empty() ? 0 : std::uniform_int_distribution<int>(-2, 11)(random);
    switch (op) {
      case -2:
      case -1:
      case 0:
      case 1:
      case 2: {
        auto* node = new TCustomTabTreeNode(&c, QString("n%1").arg(++number));
        if (nodes.empty() || op == 0)
          c.Tree()->AddChild(node);
        else
          pick(nodes)->AddChild(node);
        break;
      }
      case 3: pick(nodes)->Kill(); break;
      case 4: pick(nodes)->KillAndAdopt(); break;
      case 5: c.ActivateNode(pick(nodes)); break;
      case 6: pick(nodes)->CycleChildren(); break;
      case 7: pick(nodes)->SetVisible(random() % 2); break;
      case 8: c.SetHomeNode(pick(nodes)); break;
      case 9: (random() % 2 ? c.ScrollForward() : c.ScrollBack()); break;
      case 10: c.Tree()->Sort(nullptr, true); break;
      case 11:
        if (random() % 2) {
          c.BeginStateUpdate();
          pick(nodes)->HideAllChildren();
          // Both picks use the snapshot taken before this step, so the one that destroys nodes has
          // to come last.
          pick(nodes)->Kill();
          c.EndStateUpdate();
        } else {
          pick(nodes)->SetMinimized(random() % 2);
        }
        break;
    }
    CheckInvariants(c);
    // An ASSERT inside CheckInvariants leaves only that function, so the failure state is tested
    // here to stop at the first bad step and name it.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) FAIL() << "step " << step;
  }
  EXPECT_GT(largest, 40u);  // big enough to scroll
}

INSTANTIATE_TEST_SUITE_P(Modes, TabtreeRandom, ::testing::Values(ttsmHorizontal, ttsmVertical));

}  // namespace
