// The layout pass: one scrolling row, wrapping rows with the height they
// need, hidden nodes, scroll targets and buttons.
#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QToolButton>

using velm::test::LayoutPicture;

namespace {

// A node of a fixed measured width, so rows can be reasoned about exactly.
class FixedNode : public TCustomTabTreeNode {
 public:
  FixedNode(TTabTreeController* c, const QString& key, int width) : TCustomTabTreeNode(c, key), FixedWidth(width) {}
  void Build(int& AWidth, int&) override { AWidth = FixedWidth; }
  int FixedWidth;
};

class TabtreeLayout : public ::testing::Test {
 protected:
  TTabTreeController c;

  void SetUp() override { c.Loaded(); }
  FixedNode* Add(const QString& key, int width, TCustomTabTreeNode* parent = nullptr) {
    auto* node = new FixedNode(&c, key, width);
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  }
  // Buttons shown, as "LR", "L", "R" or "" (the panel shows when either does).
  QString Buttons() const {
    QString s;
    if (!c.LeftScrollButton()->isHidden()) s += "L";
    if (!c.RightScrollButton()->isHidden()) s += "R";
    EXPECT_EQ(c.ScrollButtonPanel()->isHidden(), s.isEmpty());
    return s;
  }
  void Vertical(int maxHeight) {
    c.BeginStateUpdate();
    c.SetScrollMode(ttsmVertical);
    c.SetRowHeight(25);
    c.SetMaxHeight(maxHeight);
    c.EndStateUpdate();
  }
};

TEST_F(TabtreeLayout, HorizontalRowScrollsOneNodeEachWay) {
  c.SetBounds(0, 0, 100, 30);
  auto* a = Add("A", 40);
  auto* b = Add("B", 40);
  auto* d = Add("C", 40);
  EXPECT_EQ(LayoutPicture(c), "A@0,0,40x30 B@40,0,40x30");
  EXPECT_FALSE(d->HandleAllocated());
  EXPECT_EQ(c.ScrollForwardNode(), b);
  EXPECT_EQ(c.ScrollBackNode(), nullptr);
  EXPECT_EQ(Buttons(), "R");

  c.ScrollForward();
  EXPECT_EQ(c.HomeNode(), b);
  EXPECT_EQ(LayoutPicture(c), "B@0,0,40x30 C@40,0,40x30");
  EXPECT_FALSE(a->HandleAllocated());
  EXPECT_EQ(c.ScrollBackNode(), a);
  EXPECT_EQ(c.ScrollForwardNode(), nullptr);
  EXPECT_EQ(Buttons(), "L");

  c.LeftScrollClick();
  EXPECT_EQ(c.HomeNode(), a);
  c.Home();
  EXPECT_EQ(c.HomeIndex(), 0);
}

TEST_F(TabtreeLayout, HorizontalEdgeCases) {
  c.SetBounds(0, 0, 100, 30);
  Add("A", 60);
  Add("B", 40);  // would end exactly at the edge: not shown
  EXPECT_EQ(LayoutPicture(c), "A@0,0,60x30");
  c.Tree()->FirstChild()->Kill();
  c.Tree()->FirstChild()->Kill();
  Add("Wide", 150);  // wider than the control: nothing at all
  EXPECT_EQ(LayoutPicture(c), "");
  EXPECT_TRUE(c.Overflowed());
}

TEST_F(TabtreeLayout, HiddenNodesAndSubtreesAreSkipped) {
  c.SetBounds(0, 0, 500, 30);
  auto* a = Add("A", 10);
  auto* a1 = Add("A1", 10, a);
  Add("A1x", 10, a1);
  Add("B", 10);
  a1->SetVisible(false);
  // The hidden node's child counts by its own Visible.
  EXPECT_EQ(LayoutPicture(c), "A@0,0,10x30 A1x@10,0,10x30 B@20,0,10x30");
  EXPECT_FALSE(a1->HandleAllocated());
  EXPECT_EQ(c.MapCount(), 3);

  // A hidden home node: the pass starts at the first mapped node.
  c.SetHomeNode(a1);
  EXPECT_EQ(c.HomeIndex(), 0);
  EXPECT_EQ(LayoutPicture(c), "A@0,0,10x30 A1x@10,0,10x30 B@20,0,10x30");
}

TEST_F(TabtreeLayout, VerticalHeightFollowsRows) {
  c.SetBounds(0, 0, 100, 30);
  Vertical(155);
  // 100-wide nodes: the first fills row 1; after that every second node
  // starts a row and the one after it stays on that row, so r rows hold 2r - 1.
  for (int rows : {1, 3, 6}) {
    c.BeginAddGroup();
    while (c.Tree()->Count() < 2 * rows - 1) Add(QString::number(c.Tree()->Count()), 100);
    c.EndAddGroup();
    EXPECT_EQ(c.height(), rows * 25) << rows;
    EXPECT_FALSE(c.Overflowed());
  }
  EXPECT_EQ(Buttons(), "");
  auto* seventhRow = Add("11", 100);
  EXPECT_EQ(c.height(), 149);
  EXPECT_FALSE(seventhRow->HandleAllocated());
  EXPECT_TRUE(c.Overflowed());
  EXPECT_EQ(c.ScrollForwardNode()->Key(), "1");
  EXPECT_EQ(Buttons(), "R");
}

TEST_F(TabtreeLayout, VerticalRowsWrapAndKeepCutNodes) {
  c.SetBounds(0, 0, 100, 30);
  Vertical(0);
  Add("A", 60);
  Add("B", 60);  // starts row 2
  Add("C", 60);  // follows a wrapping node: stays on row 2, cut by the edge
  Add("D", 30);  // row 3
  EXPECT_EQ(LayoutPicture(c), "A@0,0,60x25 B@0,25,60x25 C@60,25,60x25 D@0,50,30x25");
  EXPECT_EQ(c.height(), 75);
  for (int i = 0; i < 20; ++i) Add("n" + QString::number(i), 100);
  EXPECT_EQ(c.height(), 13 * 25);  // no limit: grows with every row
  EXPECT_FALSE(c.Overflowed());
}

TEST_F(TabtreeLayout, VerticalScrollBackTargetsStartOfPreviousRow) {
  c.SetBounds(0, 0, 100, 30);
  Vertical(50);
  for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) Add(key, 30);  // three per row
  EXPECT_EQ(c.height(), 49);
  EXPECT_EQ(c.ScrollForwardNode()->Key(), "D");
  c.ScrollForward();
  EXPECT_EQ(LayoutPicture(c), "D@0,0,30x25 E@30,0,30x25 F@60,0,30x25 G@0,25,30x25 H@30,25,30x25 I@60,25,30x25");
  EXPECT_EQ(c.ScrollBackNode()->Key(), "A");
  EXPECT_EQ(Buttons(), "L");
  c.ScrollBack();
  EXPECT_EQ(c.HomeNode()->Key(), "A");
}

TEST_F(TabtreeLayout, VerticalRowsGrowUpwards) {
  c.SetBounds(0, 0, 100, 30);
  Vertical(50);
  c.SetNewRowDirection(nrUp);
  for (const char* key : {"A", "B", "C", "D"}) Add(key, 60);
  EXPECT_EQ(c.height(), 49);
  EXPECT_EQ(LayoutPicture(c), "A@0,24,60x25 B@0,-1,60x25 C@60,-1,60x25");
  EXPECT_EQ(c.LeftScrollButton()->y(), c.height() - 42);
  EXPECT_EQ(c.RightScrollButton()->y(), c.height() - 25);
  EXPECT_EQ(Buttons(), "L");  // the upper button scrolls forward
  c.LeftScrollClick();
  EXPECT_EQ(c.HomeNode()->Key(), "B");
}

TEST_F(TabtreeLayout, PassesOnlyWhenSomethingChanged) {
  c.SetBounds(0, 0, 100, 30);
  Add("A", 40);
  int passes = c.ArrangeCount();
  c.SetBounds(0, 0, 100, 30);
  EXPECT_EQ(c.ArrangeCount(), passes);
  c.SetRowHeight(20);  // horizontal: no pass, the next one uses it
  EXPECT_EQ(c.ArrangeCount(), passes);
  c.RefreshAll();
  EXPECT_EQ(LayoutPicture(c), "A@0,0,40x20");
  EXPECT_EQ(c.MapEntry(0).Height, 20);
}

TEST_F(TabtreeLayout, NoScrollButtonsWithoutLoading) {
  TTabTreeController plain;
  plain.SetBounds(0, 0, 50, 30);
  for (int i = 0; i < 3; ++i) plain.Tree()->AddChild(new FixedNode(&plain, QString::number(i), 40));
  EXPECT_EQ(plain.LeftScrollButton(), nullptr);
  plain.ScrollForward();
  EXPECT_EQ(plain.HomeNode()->Key(), "1");
}

}  // namespace
