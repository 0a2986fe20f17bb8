// Activation with its veto, successors of removed nodes, linear navigation
// and update grouping of the controller.
#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

#include <QStringList>

using velm::test::TreePicture;

namespace {

// Nodes are made with new and linked by AddChild; the constructor alone does not put them into the
// tree. No test deletes a node directly: they go through Kill or RemoveChild.
class TabtreeController : public ::testing::Test {
 protected:
  TTabTreeController c;
  QStringList log;

  TCustomTabTreeNode* Add(const QString& key, TCustomTabTreeNode* parent = nullptr) {
    auto* node = new TCustomTabTreeNode(&c, key);
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  }
  static QString Name(TCustomTabTreeNode* n) { return n ? n->Key() : QString("-"); }
  // Logs only from this call on, so a test can activate a node first and start with an empty log.
  // The changing event comes before the switch and may veto it through allowChange; the activate
  // event follows only when the switch went through.
  void RecordActivation(bool allow = true) {
    c.OnActiveNodeChanging = [this, allow](TTabTreeController*, TCustomTabTreeNode* n, TCustomTabTreeNode* prev,
                                          bool& allowChange) {
      log << "changing " + Name(n) + " from " + Name(prev);
      allowChange = allow;
    };
    c.OnNodeActivate = [this](TTabTreeController*, TCustomTabTreeNode* n, TCustomTabTreeNode* prev) {
      log << "activate " + Name(n) + " from " + Name(prev);
    };
  }
};

TEST_F(TabtreeController, ActivationEventsAndFlags) {
  auto* a = Add("A");
  auto* b = Add("B");
  RecordActivation();
  c.ActivateNode(a);
  c.ActivateNode(b);
  EXPECT_EQ(log, QStringList({"changing A from -", "activate A from -", "changing B from A", "activate B from A"}));
  EXPECT_FALSE(a->Active());
  EXPECT_TRUE(b->Active());

  log.clear();
  c.ActivateNode(b);  // already active: asked, not announced, stays active
  EXPECT_EQ(log, QStringList({"changing B from B"}));
  EXPECT_TRUE(b->Active());

  log.clear();
  // Clearing the active node takes the same route as activating one, so it is asked about and
  // announced too, with a null node logged as "-".
  c.SetActiveNode(nullptr);
  EXPECT_EQ(log, QStringList({"changing - from B", "activate - from B"}));
  EXPECT_FALSE(b->Active());
  EXPECT_EQ(c.ActiveNode(), nullptr);
}

TEST_F(TabtreeController, VetoChangesNothing) {
  auto* a = Add("A");
  auto* b = Add("B");
  c.ActivateNode(a);
  RecordActivation(false);
  c.ActivateNode(b);
  EXPECT_EQ(log, QStringList({"changing B from A"}));
  EXPECT_EQ(c.ActiveNode(), a);
  EXPECT_TRUE(a->Active());
  EXPECT_FALSE(b->Active());
  // One line per node, indented by level; "*" marks the active node, "min" and "hidden" the other
  // states.
  EXPECT_EQ(TreePicture(c), "A *\nB");
}

TEST_F(TabtreeController, ClickActivatesOnlyInactiveNode) {
  auto* a = Add("A");
  RecordActivation();
  int clicks = 0;
  a->OnClick = [&](TCustomTabTreeNode*) { ++clicks; };
  a->Click();
  // The second click still reaches OnClick but does not even ask for activation, unlike
  // ActivateNode on a node that is already active.
  a->Click();
  EXPECT_EQ(log, QStringList({"changing A from -", "activate A from -"}));
  EXPECT_EQ(clicks, 2);
}

TEST_F(TabtreeController, RemovedActiveNodeHandsOver) {
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  Add("B");
  c.ActivateNode(a1);
  a1->Kill();  // a child: its parent
  EXPECT_EQ(c.ActiveNode(), a);
  EXPECT_EQ(TreePicture(c), "A *\nB");

  a->Kill();  // a root: the first remaining root
  EXPECT_EQ(TreePicture(c), "B *");
  c.Tree()->FirstChild()->Kill();  // the only node: none
  EXPECT_EQ(c.ActiveNode(), nullptr);

  // A deleted active node in a subtree that goes as a whole ends on the survivor.
  auto* p = Add("P");
  auto* q = Add("Q", p);
  auto* r = Add("R", q);
  Add("S");
  c.ActivateNode(r);
  // R's parent Q and its parent P go as well, so neither may stay active; S is the only root left.
  p->Kill();
  EXPECT_EQ(TreePicture(c), "S *");
}

TEST_F(TabtreeController, RefusedSuccessorLeavesNoReferenceToRemovedNode) {
  auto* a = Add("A");
  Add("B");
  c.ActivateNode(a);
  RecordActivation(false);
  // The veto keeps B from taking over, but it cannot keep A active, as A is going away; the active
  // node becomes null instead.
  a->Kill();
  EXPECT_EQ(c.ActiveNode(), nullptr);
  EXPECT_EQ(TreePicture(c), "B");
}

TEST_F(TabtreeController, RemovedHomeNodeHandsOver) {
  c.resize(1000, 30);
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  auto* a2 = Add("A2", a);
  auto* b = Add("B");
  c.SetHomeNode(a1);
  a1->Kill();  // next sibling
  EXPECT_EQ(c.HomeNode(), a2);
  a2->Kill();  // last child: the parent
  EXPECT_EQ(c.HomeNode(), a);
  c.SetHomeNode(b);
  b->Kill();  // last root: the first node (the next pass picks it)
  EXPECT_EQ(c.HomeNode(), a);
  EXPECT_EQ(c.HomeIndex(), 0);
}

TEST_F(TabtreeController, LinearNavigationSkipsHiddenNodes) {
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  auto* a2 = Add("A2", a);
  auto* b = Add("B");
  // Hidden before any step is taken: going forward from A must pass over A1 and land on A2.
  a1->SetVisible(false);
  EXPECT_EQ(c.LinearNextNode(a), a2);
  EXPECT_EQ(c.LinearNextNode(a2), b);
  EXPECT_EQ(c.LinearNextNode(b), nullptr);
  EXPECT_EQ(c.LinearPrevNode(a2), a);
  EXPECT_EQ(c.LinearPrevNode(a), nullptr);
  EXPECT_EQ(c.LinearPrevNode(a1), a);      // a hidden target still has a previous node
  EXPECT_EQ(c.LinearNextNode(a1), nullptr);  // but no next one
  EXPECT_EQ(c.LinearNextNode(nullptr), nullptr);

  // A node scrolled out of view is still a neighbour.
  c.resize(40, 30);
  c.Arrange();
  // Makes sure B really is out of view; otherwise the next check would prove nothing.
  ASSERT_FALSE(b->HandleAllocated());
  EXPECT_EQ(c.LinearNextNode(a2), b);
}

TEST_F(TabtreeController, NestedUpdatesRunOneLayoutPass) {
  const int before = c.ArrangeCount();
  for (int i = 0; i < 5; ++i) c.BeginStateUpdate();
  for (int i = 0; i < 20; ++i) Add(QString::number(i));
  // Five levels are open and only four are closed here, so no pass may run yet.
  for (int i = 0; i < 4; ++i) c.EndStateUpdate();
  EXPECT_EQ(c.ArrangeCount(), before);
  // Closes the fifth level, which BeginStateUpdate opened: both pairs of calls share one nesting
  // count. The 20 added nodes then cost a single pass.
  c.EndAddGroup();
  EXPECT_EQ(c.ArrangeCount(), before + 1);
  EXPECT_EQ(c.MapCount(), 20);
}

TEST_F(TabtreeController, SettingsThatLayOutAndThoseThatDoNot) {
  Add("A");
  int passes = c.ArrangeCount();
  c.SetRowHeight(25);
  c.SetAutoAdjustHeight(false);
  c.SetIntegralHeight(false);
  c.SetMaxHeight(90);
  c.SetHotTrack(false);
  c.SetDisplayDomainSwitchIndex(3);
  EXPECT_EQ(c.ArrangeCount(), passes);  // horizontal mode, or stored only

  // A negative margin is stored as 0 and costs one pass; setting 0 again changes nothing and costs
  // none.
  c.SetLeftMargin(-4);
  EXPECT_EQ(c.LeftMargin(), 0);
  EXPECT_EQ(c.ArrangeCount(), passes + 1);
  c.SetLeftMargin(0);
  EXPECT_EQ(c.ArrangeCount(), passes + 1);

  c.SetScrollMode(ttsmVertical);
  // Read again because switching the mode may run passes of its own. The row height, which cost
  // nothing in horizontal mode, now has to trigger one.
  passes = c.ArrangeCount();
  c.SetRowHeight(30);
  EXPECT_EQ(c.ArrangeCount(), passes + 1);
}

TEST_F(TabtreeController, MaximizeAndMinimizeAll) {
  auto* a = Add("A");
  Add("A1", a);
  auto* b = Add("B");
  // MinimizeAll leaves the hidden state alone, but MaximizeAll also makes hidden nodes visible
  // again.
  b->SetVisible(false);
  c.MinimizeAll();
  EXPECT_EQ(TreePicture(c), "A min\n  A1 min\nB min hidden");
  c.MaximizeAll();
  EXPECT_EQ(TreePicture(c), "A\n  A1\nB");
  EXPECT_EQ(a->ChildrenState(), 1);
}

TEST_F(TabtreeController, FontChangeReachesEveryNode) {
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  QFont font = c.font();
  // Relative to the current size, so the new font differs whatever the default is.
  font.setPointSize(font.pointSize() + 5);
  c.SetFont(font);
  EXPECT_EQ(a->CanvasFont.pointSize(), font.pointSize());
  EXPECT_EQ(a1->CanvasFont.pointSize(), font.pointSize());
}

TEST_F(TabtreeController, MessagesByNumber) {
  auto* a = Add("A");
  Add("A1", a);
  // The result tells whether the receiver knows the number. Nodes and controller each have their
  // own: 2242 is taken by a node and refused by the controller, 2238 the other way round.
  EXPECT_TRUE(a->Perform(2242));
  EXPECT_TRUE(a->Active());
  a->Perform(2243);
  EXPECT_FALSE(a->Active());
  a->Perform(2245);
  EXPECT_TRUE(a->FirstChild()->InDomain());
  a->Perform(2246);
  EXPECT_FALSE(a->FirstChild()->InDomain());
  EXPECT_FALSE(a->Perform(2238));  // the controller's, not a node's
  // Taken just before the call, as the node messages above may have caused passes too.
  const int passes = c.ArrangeCount();
  EXPECT_TRUE(c.Perform(2238));
  EXPECT_EQ(c.ArrangeCount(), passes + 1);
  EXPECT_FALSE(c.Perform(2242));
}

TEST_F(TabtreeController, HandlerMayRemoveNodesDuringRemoval) {
  // A page closed by the activation handler while another one goes away.
  auto* a = Add("A");
  auto* b = Add("B");
  Add("C");
  c.ActivateNode(a);
  // Limits the removal to one run, should B be announced more than once.
  bool once = true;
  c.OnNodeActivate = [&](TTabTreeController*, TCustomTabTreeNode* n, TCustomTabTreeNode*) {
    if (once && n == b) {
      once = false;
      // Runs inside a->Kill(), when B is activated as the successor of A, so the list of roots
      // changes while a removal is still under way. The outer removal must not rely on positions
      // or nodes it looked up before the handler ran.
      c.Tree()->RemoveChild(c.Tree()->FindChild("C"));
    }
  };
  a->Kill();
  EXPECT_EQ(TreePicture(c), "B *");
}

}  // namespace
