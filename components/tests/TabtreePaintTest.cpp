// Node measuring, hot tracking, the child switch under the mouse, hints,
// background and borders.
#include "components/Tabtree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>

namespace {

// Checks node geometry in two ways: Measure runs Build on a single node and compares widths and
// positions, and Render reads pixels back from a painted controller.
class TabtreePaint : public ::testing::Test {
 protected:
  TTabTreeController c;

  void SetUp() override {
    // The strip and the row are both 25 high, which BorderPixelsPerStyle relies on with B = 25.
    c.resize(1000, 25);
    c.SetRowHeight(25);
  }
  TCustomTabTreeNode* Add(const QString& key, TCustomTabTreeNode* parent = nullptr) {
    auto* node = new TCustomTabTreeNode(&c, key);
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  }
  static int Measure(TCustomTabTreeNode* n) {
    int w = n->Width(), h = n->Height();
    // The previous measure is discarded first, then Build writes the new size into w and h, which
    // start from the node's current size.
    n->InvalidateMeasure();
    n->Build(w, h);
    return w;
  }
  // Uses the node's own canvas font, so the expected widths follow whatever font the platform
  // supplies.
  static int TextWidth(TCustomTabTreeNode* n) { return QFontMetrics(n->CanvasFont).horizontalAdvance(n->Caption()); }
  QImage Render() { return c.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(TabtreePaint, WidthsFromContents) {
  auto* n = Add("Research page");
  // The 9 is three gaps of 3, one of them the caption margin.
  EXPECT_EQ(Measure(n), TextWidth(n) + 9);
  Add("child", n);
  // The child switch starts at text width + 9 and is 10 wide, with 3 left before the right edge:
  // 10 + 3 = 13 more.
  EXPECT_EQ(Measure(n), TextWidth(n) + 9 + 13);
  EXPECT_TRUE(n->ChildSwitchShown);
  EXPECT_EQ(n->ChildSwitchPos.x(), 3 + TextWidth(n) + 3 + 3);

  auto* m = Add("minimized");
  m->SetMinimized(true);
  // Without a caption the width no longer depends on the font. The collapsed minimum set below
  // then raises 6 to 12.
  EXPECT_EQ(Measure(m), 6);
  EXPECT_FALSE(m->CaptionShown);
  c.SetMinimumCollapsedTabWidth(12);
  EXPECT_EQ(Measure(m), 12);

  // A minimum width moves the child switch to the right end; the caption stays.
  const int natural = Measure(n);
  // Both positions are copied now because the next Measure rewrites them. All 60 extra pixels must
  // end up between the caption and the switch.
  const QPoint caption = n->CaptionPos;
  const QPoint childSwitch = n->ChildSwitchPos;
  c.SetMinimumTabWidth(natural + 60);
  EXPECT_EQ(Measure(n), natural + 60);
  EXPECT_EQ(n->ChildSwitchPos, childSwitch + QPoint(60, 0));
  EXPECT_EQ(n->CaptionPos, caption);
}

TEST_F(TabtreePaint, LayoutFollowsEveryChangeOfWhatAWidthDependsOn) {
  auto* n = Add("Page");
  c.Arrange();
  const int base = n->Width();
  c.SetCaptionMargin(10);  // a controller setting: every node measured again
  // The caption margin goes from 3 to 10, hence 7 more. No Arrange is called here: the setter
  // itself must have laid the nodes out.
  EXPECT_EQ(n->Width(), base + 7);
  n->SetCaption("Longer page title");
  EXPECT_EQ(n->Width(), TextWidth(n) + 3 + 10 + 3);
  Add("child", n);  // a first child brings the child switch
  EXPECT_EQ(n->Width(), TextWidth(n) + 3 + 10 + 3 + 13);
  n->FirstChild()->Kill();
  EXPECT_EQ(n->Width(), TextWidth(n) + 3 + 10 + 3);

  // A new font reaches the nodes at once and their widths at the next paint.
  const int before = n->Width();
  QFont font = c.font();
  font.setPixelSize(40);
  c.SetFont(font);
  c.grab();
  // The grab paints and finds the new width; the layout that follows from it needs the event loop
  // to run before Width() is read.
  QCoreApplication::processEvents();
  EXPECT_GT(n->Width(), before);
  EXPECT_EQ(n->Width(), TextWidth(n) + 3 + 10 + 3);
}

TEST_F(TabtreePaint, IconsAndSwitchImagesWiden) {
  velm::TabImageList icons(16, 16), switches(8, 12);
  c.SetIconImages(&icons);
  auto* n = Add("N");
  const int plain = Measure(n);
  n->FrontIcons()->Add(0);
  n->FrontIcons()->Add(1);
  n->RearIcons()->Add(2);
  // front: margin 3 + 2 icons + spacing 2; rear: margin 3 + 1 icon.
  EXPECT_EQ(Measure(n), plain + 3 + 32 + 2 + 3 + 16);
  // The left margin of 3, then the front icon margin of 3.
  EXPECT_EQ(n->FrontIconsPos.x(), 3 + 3);
  c.SetSwitchImages(&switches);
  EXPECT_EQ(Measure(n), plain + 3 + 32 + 2 + 3 + 16 + 8);
  // The image is 12 high, so going up 6 from the middle centres it: at height 25 that is 12 - 6 =
  // 6.
  EXPECT_EQ(n->SwitchPos, QPoint(3, n->Height() / 2 - 6));
  // An image list that goes away is dropped.
  c.SetIconImages(new velm::TabImageList(16, 16));
  delete c.IconImages();
  EXPECT_EQ(c.IconImages(), nullptr);
  // The node still holds its three icon indexes, but without an image list they take no width,
  // leaving only the 8 of the switch image.
  EXPECT_EQ(Measure(n), plain + 8);
}

TEST_F(TabtreePaint, HotTrackingMarksTheSubtree) {
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  auto* b = Add("B");
  c.Arrange();
  ASSERT_EQ(a1->Height(), 25);
  // Measured while nothing is hovered, so the saved caption position is the one without the
  // vertical offset.
  Measure(a1);
  const QPoint before = a1->CaptionPos;

  // Calls the enter handler directly, so no window has to be shown and no mouse moved.
  a->CMMouseEnter();
  EXPECT_TRUE(a->InDomain() && a1->InDomain());
  EXPECT_FALSE(b->InDomain());
  a->SetCaptionFont();
  EXPECT_EQ(a->CanvasFontColor, QColor(Qt::blue));
  EXPECT_TRUE(a->CanvasFont.underline());
  // Only the nodes below the hovered one are shifted, by 3 pixels; the hovered node is marked by
  // its blue, underlined caption instead.
  EXPECT_EQ(a->GetNodeVerticalOffset(), 0);
  EXPECT_EQ(a1->GetNodeVerticalOffset(), 3);
  Measure(a1);
  EXPECT_EQ(a1->CaptionPos, before + QPoint(0, 3));
  a1->SetCaptionFont();
  EXPECT_FALSE(a1->CanvasFont.underline());

  a->CMMouseLeave();
  EXPECT_FALSE(a->InDomain() || a1->InDomain());
  a->SetCaptionFont();
  EXPECT_EQ(a->CanvasFontColor, c.FontColor());
  EXPECT_FALSE(a->CanvasFont.underline());

  c.SetHotTrack(false);
  a->CMMouseEnter();
  EXPECT_EQ(a1->GetNodeVerticalOffset(), 0);
}

TEST_F(TabtreePaint, DomainSwitchImage) {
  velm::TabImageList switches(8, 8);
  c.SetSwitchImages(&switches);
  auto* a = Add("A");
  auto* a1 = Add("A1", a);
  a1->SetSwitchIndex(4);
  c.SetDisplayDomainSwitchIndex(7);
  a->CMMouseEnter();
  // The hovered node keeps its own index; the domain index 7 replaces only that of its descendant,
  // whose stored 4 comes back once the option is off.
  EXPECT_EQ(a->GetSwitchIndex(), 0);
  EXPECT_EQ(a1->GetSwitchIndex(), 7);
  c.SetDisplayDomainSwitchImage(false);
  EXPECT_EQ(a1->GetSwitchIndex(), 4);
}

TEST_F(TabtreePaint, ChildSwitchHitArea) {
  auto* a = Add("A");
  Add("A1", a);
  c.Arrange();
  // Valid only after Arrange has placed the switch. Points are relative to the node, as MouseDown
  // expects them, and folding A1 does not move the switch of A.
  const QPoint p = a->ChildSwitchPos;
  struct Case {
    Qt::MouseButton button;
    QPoint at;
    bool cycles;
  } cases[] = {
      {Qt::RightButton, p, false},
      {Qt::LeftButton, p, true},
      {Qt::LeftButton, p + QPoint(9, 9), true},
      {Qt::LeftButton, p + QPoint(10, 5), false},
      {Qt::LeftButton, p + QPoint(5, 10), false},
      {Qt::LeftButton, p - QPoint(1, 0), false},
  };
  for (const Case& k : cases) {
    // Read afresh for each case since the state carries over: the first left click on the switch
    // takes it from 1 to 0, the second from 0 back to 1. Offset 9 still hits and offset 10 misses,
    // so the area is 10 by 10.
    const int state = a->ChildrenState();
    a->MouseDown(k.button, Qt::NoModifier, k.at.x(), k.at.y());
    EXPECT_EQ(a->ChildrenState() != state, k.cycles) << k.at.x() << "," << k.at.y();
  }
  auto* leaf = Add("leaf");
  c.Arrange();
  EXPECT_FALSE(leaf->ChildSwitchShown);
}

TEST_F(TabtreePaint, HintsOnlyForMinimizedNodes) {
  auto* n = Add("N");
  // 1 holds the hint back and 0 lets it show. A node at full size gives 1 until
  // SupressMaximizedHints is cleared.
  EXPECT_EQ(n->CMHintShow(), 1);
  n->SetMinimized(true);
  EXPECT_EQ(n->CMHintShow(), 0);
  n->SetMinimized(false);
  c.SupressMaximizedHints = false;
  EXPECT_EQ(n->CMHintShow(), 0);
}

TEST_F(TabtreePaint, BackgroundFrameOnlyWhenColourDiffers) {
  c.SetMinimumTabWidth(40);
  c.SetColor(QColor(200, 200, 200));
  // The empty caption keeps text off the sampled pixels, and the minimum width of 40 puts x = 20
  // in the middle.
  auto* n = new TCustomTabTreeNode(&c, "n", "");
  c.Tree()->AddChild(n);
  c.Arrange();
  QImage image = Render();
  EXPECT_EQ(QColor(image.pixel(20, 12)), QColor(200, 200, 200));
  n->SetColor(QColor(10, 150, 10));
  image = Render();
  EXPECT_EQ(QColor(image.pixel(20, 12)), QColor(10, 150, 10));
  // The node's colour fills an inner frame only, so the column next to the edge keeps the
  // controller's colour.
  EXPECT_EQ(QColor(image.pixel(1, 12)), QColor(200, 200, 200));
  EXPECT_EQ(QColor(image.pixel(20, 1)), QColor(0xD6, 0xD6, 0xD6));  // the border lies over the frame
}

TEST_F(TabtreePaint, BorderPixelsPerStyle) {
  c.SetMinimumTabWidth(40);
  // A colour that no border uses, so finding it at a point proves that the border left that pixel
  // alone.
  c.SetColor(QColor(1, 2, 3));
  auto* n = new TCustomTabTreeNode(&c, "n", "");
  c.Tree()->AddChild(n);
  c.Arrange();
  // Width and height of the node, so the last column is R - 1 = 39 and the last row B - 1 = 24.
  const int R = 40, B = 25;
  const QColor white(255, 255, 255), light(0xD6, 0xD6, 0xD6), mid(0x84, 0x84, 0x84), dark(0x42, 0x42, 0x42),
      none(1, 2, 3);
  struct Case {
    TTabTreeNodeStyle style;
    bool active;
    QPoint at;
    QColor colour;
  } cases[] = {
      {ttnsTabsDown, true, {0, 0}, white},          {ttnsTabsDown, true, {R - 1, 1}, dark},
      {ttnsTabsDown, true, {R - 1, 0}, none},       {ttnsTabsDown, false, {0, 0}, dark},
      {ttnsTabsDown, false, {2, 1}, light},         {ttnsTabsDown, false, {5, B - 4}, mid},
      {ttnsTabsUp, true, {0, B - 1}, white},        {ttnsTabsUp, false, {5, B - 1}, light},
      {ttnsTabsUp, false, {5, 4}, mid},            {ttnsTabsUp, false, {5, 3}, dark},             {ttnsButtons, false, {1, 1}, white},
      {ttnsButtons, false, {R - 2, B - 2}, dark},   {ttnsButtons, true, {1, 1}, dark},
      {ttnsButtons, true, {R - 2, B - 2}, white},   {ttnsFlatButtons, true, {2, 2}, dark},
      {ttnsFlatButtons, false, {1, 5}, mid},        {ttnsFlatButtons, false, {2, 5}, white},
      {ttnsFlatButtons, false, {R - 2, B - 2}, none},
  };
  for (const Case& k : cases) {
    c.SetTabStyle(k.style);
    // One node serves all cases, so activating null is needed to clear the active state that an
    // earlier case left behind.
    c.ActivateNode(k.active ? n : nullptr);
    const QImage image = Render();
    EXPECT_EQ(QColor(image.pixel(k.at)), k.colour)
        << "style " << k.style << " active " << k.active << " at " << k.at.x() << "," << k.at.y();
  }
}

}  // namespace
