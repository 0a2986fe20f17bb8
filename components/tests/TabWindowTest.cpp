/*
 * Checks the layout, hit testing, scrolling and selection of TabWindow with a made-up text metric,
 * so that the expected rectangles can be worked out by hand. MakeWindow sets the metric and the
 * client size before it inserts the tabs; each test then changes style, selection or scroll
 * position and reads the result back.
 */
#include "components/TabWindow.h"

#include <gtest/gtest.h>

using namespace velm;

namespace {
// Every caption is 10 pixels per character, tabs 20 deep: widths are exact.
TabWindow MakeWindow(unsigned style, int width, int tabs) {
  TabWindow w(style);
  // A tab is 12 pixels wider than its text and 6 deeper than the text height: "tab0" gives 4 × 10
  // + 12 = 52 by 14 + 6 = 20.
  w.SetTextMetrics(14, [](const QString& s) { return int(s.size()) * 10; });
  w.SetClientSize(width, 200);
  for (int i = 0; i < tabs; ++i) w.InsertItem(i, TabItem{QString("tab%1").arg(i)});  // 4 chars: 52 px
  return w;
}
}  // namespace

TEST(TabWindow, InsertPastEndAppendsAndNegativeFails) {
  TabWindow w = MakeWindow(0, 400, 2);
  EXPECT_EQ(w.InsertItem(10, TabItem{"x"}), 2);
  EXPECT_EQ(w.InsertItem(-1, TabItem{"y"}), -1);
  EXPECT_EQ(w.ItemCount(), 3);
  EXPECT_EQ(w.Item(3), nullptr);
  EXPECT_FALSE(w.SetItemText(3, "z"));
  EXPECT_FALSE(w.DeleteItem(-1));
}

TEST(TabWindow, SelectionFollowsInsertAndDelete) {
  TabWindow w = MakeWindow(0, 400, 4);
  w.SetCurSel(2);
  w.InsertItem(0, TabItem{"new"});
  // The selection stays with the tab, not the index: inserting in front moves it from 2 to 3,
  // deleting in front moves it back to 2.
  EXPECT_EQ(w.CurSel(), 3);
  w.DeleteItem(1);
  EXPECT_EQ(w.CurSel(), 2);
  w.DeleteItem(2);  // the selected tab itself
  EXPECT_EQ(w.CurSel(), -1);
  EXPECT_EQ(w.SetCurSel(7), -1);  // refused: unchanged
  EXPECT_EQ(w.CurSel(), -1);
}

TEST(TabWindow, SingleRowThatDoesNotFitGetsArrowsAndScrolls) {
  TabWindow w = MakeWindow(0, 200, 6);  // 6 × 52 = 312 > 200
  ASSERT_TRUE(w.ArrowsNeeded());
  EXPECT_EQ(w.RowCount(), 1);
  EXPECT_EQ(w.ArrowsRect(), QRect(160, 0, 40, 20));
  EXPECT_EQ(w.FirstVisible(), 0);
  EXPECT_FALSE(w.ScrollBy(-1));
  // 160 pixels show the last three tabs (156 px) once the first is tab 3.
  EXPECT_TRUE(w.ScrollBy(10));
  EXPECT_EQ(w.FirstVisible(), 3);
  EXPECT_EQ(w.ItemRect(3).left(), 0);
  EXPECT_EQ(w.HitTest(5, 5), 3);
  EXPECT_EQ(w.HitTest(170, 5), -1);  // on the arrows
  w.SetCurSel(0);                     // selecting brings the tab into view
  EXPECT_EQ(w.FirstVisible(), 0);
}

TEST(TabWindow, MultiLineWrapsStretchesAndKeepsSelectedRowNextToDisplay) {
  TabWindow w = MakeWindow(tcsMultiLine, 120, 5);  // two tabs a row: 3 rows
  EXPECT_FALSE(w.ArrowsNeeded());
  EXPECT_EQ(w.RowCount(), 3);
  // Rows are stretched to the full width: 120 / 2 per tab.
  EXPECT_EQ(w.ItemRect(0), QRect(0, 40, 60, 20));
  // Tab 4 is alone in its row and gets all 120 pixels. Its row starts farthest from the display
  // area and moves down to 40 once it is selected.
  EXPECT_EQ(w.ItemRect(4), QRect(0, 0, 120, 20));
  w.SetCurSel(4);
  EXPECT_EQ(w.ItemRect(4).top(), 40);
  // Three rows of 20 make a strip of 60; with a border of 2 on each side this leaves 120 - 4 = 116
  // by 200 - 62 - 2 = 136.
  EXPECT_EQ(w.DisplayRect(), QRect(2, 62, 116, 136));
  w.SetStyle(tcsMultiLine | tcsRaggedRight);
  EXPECT_EQ(w.ItemRect(0).width(), 52);
}

TEST(TabWindow, HitTestFlagsTellIconFromLabel) {
  TabWindow w = MakeWindow(0, 400, 0);
  w.SetImageSize(16, 16);
  w.InsertItem(0, TabItem{"with", 0});
  w.InsertItem(1, TabItem{"none", -1});
  unsigned flags = 0;
  EXPECT_EQ(w.HitTest(8, 5, &flags), 0);
  EXPECT_EQ(flags, unsigned(tchtOnItemIcon));
  EXPECT_EQ(w.HitTest(40, 5, &flags), 0);
  EXPECT_EQ(flags, unsigned(tchtOnItemLabel));
  EXPECT_EQ(w.HitTest(390, 5, &flags), -1);
  EXPECT_EQ(flags, unsigned(tchtNowhere));
  // With owner drawing, icon and label are not told apart: the hit is reported for the item as a
  // whole.
  TabWindow owner = MakeWindow(tcsOwnerDrawFixed, 400, 1);
  EXPECT_EQ(owner.HitTest(3, 5, &flags), 0);
  EXPECT_EQ(flags, unsigned(tchtOnItem));
}

TEST(TabWindow, StripSidesAndFixedSize) {
  struct Case {
    unsigned style;
    // The client area is 400 by 200, so a bottom strip starts at 200 - 20 = 180. Vertical tabs
    // swap width and depth, and tcsBottom then means the right edge: 400 - 20 = 380.
    QRect firstTab;
  } cases[] = {
      {0, QRect(0, 0, 52, 20)},
      {tcsBottom, QRect(0, 180, 52, 20)},
      {tcsVertical | tcsMultiLine, QRect(0, 0, 20, 52)},
      {tcsVertical | tcsBottom | tcsMultiLine, QRect(380, 0, 20, 52)},
      {tcsFixedWidth, QRect(0, 0, 80, 30)},
  };
  for (const Case& c : cases) {
    TabWindow w = MakeWindow(c.style, 400, 2);
    if (c.style & tcsFixedWidth) w.SetItemSize(80, 30);
    EXPECT_EQ(w.ItemRect(0), c.firstTab) << c.style;
  }
}
