// The node tree as text pictures before and after each operation, the child
// switch cycle, icon lists and the node settings.
#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

#include <QStringList>

using velm::test::TreePicture;

namespace {

class TabtreeNodes : public ::testing::Test {
 protected:
  TTabTreeController c;

  // Adds a node with that key (and caption) under parent, or as a root.
  TCustomTabTreeNode* Add(const QString& key, TCustomTabTreeNode* parent = nullptr) {
    auto* node = new TCustomTabTreeNode(&c, key);
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  }

  QStringList destroyed;
  void RecordDestroys() {
    c.OnNodeDestroy = [this](TTabTreeController*, TCustomTabTreeNode* n) { destroyed << n->Key(); };
  }
};

QString Lines(std::initializer_list<const char*> lines) {
  QStringList list;
  for (const char* line : lines) list << line;
  return list.join('\n');
}

TEST_F(TabtreeNodes, RemoveAndAdoptPutsChildrenInPlaceInOrder) {
  auto* a = Add("A");
  auto* b = Add("B");
  auto* b1 = Add("B1", b);
  Add("B1a", b1);
  Add("B2", b);
  Add("B3", b);
  Add("C");
  ASSERT_EQ(TreePicture(c), Lines({"A", "B", "  B1", "    B1a", "  B2", "  B3", "C"}));

  c.Tree()->RemoveAndAdopt(b);
  EXPECT_EQ(TreePicture(c), Lines({"A", "B1", "  B1a", "B2", "B3", "C"}));
  EXPECT_EQ(c.Tree()->Count(), 5);
  EXPECT_EQ(b1->ParentNode(), nullptr);

  // A child taken out of the middle: its own children move up under its parent.
  auto* b1a = b1->FindChild("B1a");
  Add("x", b1a);
  Add("y", b1a);
  Add("z", b1);
  b1a->KillAndAdopt();
  EXPECT_EQ(TreePicture(c), Lines({"A", "B1", "  x", "  y", "  z", "B2", "B3", "C"}));
  EXPECT_EQ(b1->Count(), 3);

  // Without children it is a plain removal; the last node keeps the list's end right.
  auto* last = c.Tree()->FindChild("C");
  c.Tree()->RemoveAndAdopt(last);
  Add("D");
  EXPECT_EQ(TreePicture(c), Lines({"A", "B1", "  x", "  y", "  z", "B2", "B3", "D"}));
  (void)a;
}

TEST_F(TabtreeNodes, RemovalDestroysSubtreeDescendantsFirst) {
  RecordDestroys();
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  Add("A1x", a1);
  Add("A2", a);
  Add("B");
  a->Kill();
  EXPECT_EQ(TreePicture(c), "B");
  EXPECT_EQ(destroyed, QStringList({"A1x", "A1", "A2", "A"}));

  // Null or a node of another list changes nothing.
  auto* b = c.Tree()->FirstChild();
  auto* b1 = Add("B1", b);
  c.Tree()->RemoveChild(nullptr);
  c.Tree()->RemoveChild(b1);
  c.Tree()->RemoveAndAdopt(b1);
  EXPECT_EQ(TreePicture(c), Lines({"B", "  B1"}));
}

TEST_F(TabtreeNodes, FindAndGetChild) {
  EXPECT_EQ(c.Tree()->FindChild("a"), nullptr);
  auto* first = Add("page");
  Add("Page");
  Add("page");
  EXPECT_EQ(c.Tree()->FindChild("page"), first);
  EXPECT_EQ(c.Tree()->FindChild("PAGE"), nullptr);
  EXPECT_EQ(c.Tree()->FindChild("Page")->Key(), "Page");

  EXPECT_EQ(c.Tree()->GetChild(-1), first);
  EXPECT_EQ(c.Tree()->GetChild(0), first);
  EXPECT_EQ(c.Tree()->GetChild(1)->Key(), "Page");
  EXPECT_EQ(c.Tree()->GetChild(3), nullptr);

  // FindChild looks at direct children only.
  auto* deep = Add("deep", Add("inner", first));
  EXPECT_EQ(first->FindChild("deep"), nullptr);
  EXPECT_EQ(first->FindChild("inner")->FindChild("deep"), deep);
}

TEST_F(TabtreeNodes, IterateIsPreOrderAndStops) {
  auto* a = Add("A");
  Add("A2", Add("A1", a));
  Add("B");
  QStringList seen;
  c.Tree()->Iterate([&](TCustomTabTreeNode* n, bool&) { seen << n->Key(); });
  EXPECT_EQ(seen, QStringList({"A", "A1", "A2", "B"}));

  seen.clear();
  c.Tree()->Iterate([&](TCustomTabTreeNode* n, bool& stop) {
    seen << n->Key();
    stop = n->Key() == "A1";
  });
  EXPECT_EQ(seen, QStringList({"A", "A1"}));
  c.Tree()->Iterate(nullptr);  // visits nothing
}

TEST_F(TabtreeNodes, SortByCaptionBytewiseAndRecursive) {
  auto* b = Add("beta");
  Add("Zulu");
  Add("alpha");
  Add("y", b);
  Add("X", b);
  c.Tree()->Sort(nullptr, true);
  EXPECT_EQ(TreePicture(c), Lines({"Zulu", "alpha", "beta", "  X", "  y"}));

  c.Tree()->Sort([](TCustomTabTreeNode* l, TCustomTabTreeNode* r) { return -QString::compare(l->Caption(), r->Caption()); });
  EXPECT_EQ(TreePicture(c), Lines({"beta", "  X", "  y", "alpha", "Zulu"}));
  Add("last");  // the list's end is still right after relinking
  EXPECT_EQ(c.Tree()->GetChild(3)->Key(), "last");
}

TEST_F(TabtreeNodes, CaptionAndHint) {
  auto* n = new TCustomTabTreeNode(&c, "key", "caption");
  c.Tree()->AddChild(n);
  EXPECT_EQ(n->Hint, "caption");
  const int passes = c.ArrangeCount();
  n->SetCaption("caption");
  EXPECT_EQ(c.ArrangeCount(), passes);
  n->SetCaption("new");
  EXPECT_EQ(n->Hint, "new");
  EXPECT_EQ(n->Key(), "key");
  EXPECT_EQ(c.ArrangeCount(), passes + 1);
}

TEST_F(TabtreeNodes, OwnerMustBeController) {
  QWidget notController;
  try {
    TCustomTabTreeNode node(&notController, "x");
    FAIL() << "created";
  } catch (const ETabTree& e) {
    EXPECT_STREQ(e.what(), "Tab node must be owner by TTabTreeController");
  }
  EXPECT_THROW(TCustomTabTreeNode(nullptr, "x"), ETabTree);
}

TEST_F(TabtreeNodes, PlainDeleteOfLinkedNodeUnlinksIt) {
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  Add("A2", a);
  delete a1;
  EXPECT_EQ(TreePicture(c), Lines({"A", "  A2"}));
  delete a;
  EXPECT_EQ(TreePicture(c), "");
}

// Adding a node that is already in a list moves it; adding it under itself or
// its own subtree is refused. Either way no link is lost or doubled, and the
// next layout pass ends.
TEST_F(TabtreeNodes, AddChildOfALinkedNodeMovesItOrRefuses) {
  auto* a = Add("A");
  auto* b = Add("B");
  auto* b1 = Add("B1", b);
  auto* c1 = Add("C");
  struct Step {
    TCustomTabTreeNode* node;
    TCustomTabTreeNode* under;  // null: the root list
    QString picture;
  } steps[] = {
      {c1, nullptr, Lines({"A", "B", "  B1", "C"})},             // the last root again: stays last
      {a, nullptr, Lines({"B", "  B1", "C", "A"})},              // a root to the end of the roots
      {b, a, Lines({"C", "A", "  B", "    B1"})},                // a root under another root
      {b1, c1, Lines({"C", "  B1", "A", "  B"})},                // a child under another parent
      {b1, nullptr, Lines({"C", "A", "  B", "B1"})},             // a child up to the roots
      {a, b, Lines({"C", "A", "  B", "B1"})},                    // under its own child: refused
      {a, a, Lines({"C", "A", "  B", "B1"})},                    // under itself: refused
  };
  for (const Step& step : steps) {
    if (step.under)
      step.under->AddChild(step.node);
    else
      c.Tree()->AddChild(step.node);
    c.Perform(TT_REARRANGE);
    EXPECT_EQ(TreePicture(c), step.picture) << step.node->Key().toStdString();
  }
  EXPECT_EQ(c.Tree()->Count(), 3);
  EXPECT_EQ(b1->ParentNode(), nullptr);
}

TEST_F(TabtreeNodes, ControllerDestructionFreesNodesWithoutEvents) {
  auto* other = new TTabTreeController;
  int events = 0;
  other->OnNodeDestroy = [&](TTabTreeController*, TCustomTabTreeNode*) { ++events; };
  other->OnNodeActivate = [&](TTabTreeController*, TCustomTabTreeNode*, TCustomTabTreeNode*) { ++events; };
  auto* root = new TCustomTabTreeNode(other, "r");
  other->Tree()->AddChild(root);
  root->AddChild(new TCustomTabTreeNode(other, "c"));
  new TCustomTabTreeNode(other, "loose");  // in no list, still owned
  other->ActivateNode(root);
  events = 0;
  delete other;
  EXPECT_EQ(events, 0);
}

// ---------------------------------------------------------------- child switch

TEST_F(TabtreeNodes, ChildSwitchCycle) {
  auto* p = Add("P");
  auto* k = Add("K", p);
  Add("G", k);
  EXPECT_EQ(p->ChildrenState(), 1);

  c.SetAllowHiddenState(true);
  p->CycleChildren();
  EXPECT_EQ(p->ChildrenState(), 2);
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K min", "    G min"}));
  p->CycleChildren();
  EXPECT_EQ(p->ChildrenState(), 0);
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K min hidden", "    G min hidden"}));
  p->CycleChildren();
  EXPECT_EQ(p->ChildrenState(), 1);
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K", "    G"}));
  EXPECT_EQ(k->ChildrenState(), 1);  // descendants keep their own state

  c.SetAllowHiddenState(false);
  p->CycleChildren();
  EXPECT_EQ(p->ChildrenState(), 0);
  p->CycleChildren();
  EXPECT_EQ(p->ChildrenState(), 1);
}

TEST_F(TabtreeNodes, SetChildrenStateShowsHiddenGrandchildren) {
  auto* p = Add("P");
  auto* k = Add("K", p);
  Add("G", k);
  k->HideAllChildren();
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K", "    G hidden"}));
  p->SetChildrenState(true);
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K min", "    G min"}));
}

TEST_F(TabtreeNodes, SwitchingHiddenStateOffShowsEverything) {
  c.SetAllowHiddenState(true);
  auto* p = Add("P");
  Add("K", p);
  p->CycleChildren();  // 1 -> 2: minimized
  auto* q = Add("Q");
  Add("L", q);
  q->HideAllChildren();
  q->SetVisible(false);
  c.SetAllowHiddenState(false);
  EXPECT_EQ(TreePicture(c), Lines({"P", "  K min", "Q", "  L"}));
  EXPECT_EQ(p->ChildrenState(), 0);
}

TEST_F(TabtreeNodes, StateChangesReportEachNodeAndLayOutOnce) {
  auto* p = Add("P");
  Add("K2", Add("K1", p));
  QStringList changes;
  c.OnNodeStateChange = [&](TTabTreeController*, TCustomTabTreeNode* n, bool minimized, bool hidden) {
    changes << QString("%1:%2%3").arg(n->Key()).arg(minimized).arg(hidden);
  };
  const int passes = c.ArrangeCount();
  p->SetChildrenState(true);
  EXPECT_EQ(changes, QStringList({"K1:10", "K2:10"}));
  EXPECT_EQ(c.ArrangeCount(), passes + 1);
  changes.clear();
  p->HideAllChildren();
  EXPECT_EQ(changes, QStringList({"K1:11", "K2:11"}));
}

// ---------------------------------------------------------------- icon lists

TEST_F(TabtreeNodes, IconListEditsAndGrowth) {
  auto* n = Add("N");
  TTabTreeIconList* icons = n->FrontIcons();
  EXPECT_EQ(icons->Capacity(), 12);
  for (int i = 0; i < 13; ++i) icons->Add(i);
  EXPECT_EQ(icons->Count(), 13);
  EXPECT_EQ(icons->Capacity(), 24);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(icons->GetIconIndex(i), i);

  TTabTreeIconList list(nullptr);
  list.Add(1);
  list.Add(2);
  list.Insert(10, 3);   // past the end appends
  list.Insert(-4, 0);   // before the start inserts first
  list.Insert(2, 9);
  list.Delete(5);       // outside: nothing
  list.Delete(1);
  std::vector<int> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(list.GetIconIndex(i));
  EXPECT_EQ(got, std::vector<int>({0, 9, 2, 3}));
  list.SetCount(-1);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(TabtreeNodes, IconListTellsItsNodeOnlyOfChanges) {
  // A node whose icons change re-measures; with an image list that changes its width.
  velm::TabImageList images(16, 16);
  c.SetIconImages(&images);
  auto* n = Add("N");
  c.resize(400, 30);
  c.Arrange();
  const int before = c.ArrangeCount();
  n->RearIcons()->Add(0);
  EXPECT_EQ(c.ArrangeCount(), before + 1);
  n->RearIcons()->Delete(5);
  n->RearIcons()->SetIconIndex(0, 0);
  EXPECT_EQ(c.ArrangeCount(), before + 1);
  c.SetIconImages(nullptr);
}

// ---------------------------------------------------------------- own settings

TEST_F(TabtreeNodes, OwnSettingsClampAndFollowParentFlag) {
  auto* n = Add("N");
  n->SetCaptionMargin(-5);
  EXPECT_EQ(n->CaptionMargin(), 3);  // the controller's value while the flag is set
  n->SetParentCaptionProperties(false);
  EXPECT_EQ(n->CaptionMargin(), 0);
  n->SetCaptionMargin(7);
  EXPECT_EQ(n->CaptionMargin(), 7);
  n->SetParentCaptionProperties(true);
  EXPECT_EQ(n->CaptionMargin(), c.CaptionMargin());

  n->SetIconSpacing(-1);
  n->SetLeftMargin(-2);
  n->SetParentIconProperties(false);
  n->SetParentMarginProperties(false);
  EXPECT_EQ(n->IconSpacing(), 0);
  EXPECT_EQ(n->LeftMargin(), 0);
  n->SetSwitchVerticalOffset(-3);  // not clamped
  n->SetParentSwitchProperties(false);
  EXPECT_EQ(n->SwitchVerticalOffset(), -3);

  EXPECT_EQ(n->TabStyle(), c.TabStyle());
  n->SetTabStyle(ttnsButtons);
  c.SetTabStyle(ttnsTabsUp);
  EXPECT_EQ(n->TabStyle(), ttnsTabsUp);
  n->SetParentTabStyle(false);
  EXPECT_EQ(n->TabStyle(), ttnsButtons);

  // The node's colour follows the controller's until set; ParentColor picks the controller's.
  c.SetColor(QColor(10, 20, 30));
  EXPECT_EQ(n->BackgroundColor(), QColor(10, 20, 30));
  n->SetColor(Qt::yellow);
  EXPECT_EQ(n->BackgroundColor(), QColor(Qt::yellow));
  n->SetParentColor(true);
  EXPECT_EQ(n->BackgroundColor(), QColor(10, 20, 30));
}

}  // namespace
