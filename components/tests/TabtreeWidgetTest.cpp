// The controller as a widget on the offscreen platform: a tree of pages in
// every tab style (saved as PNG for a look), mouse input and hints.
#include "components/Tabtree.h"
#include "components/tests/TabtreePicture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <vector>

namespace {

std::vector<TCustomTabTreeNode*> AllNodes(TTabTreeController& c) {
  std::vector<TCustomTabTreeNode*> nodes;
  c.Tree()->Iterate([&](TCustomTabTreeNode* n, bool&) { nodes.push_back(n); });
  return nodes;
}

// 4 pages, each with 2 pages opened from it, each of those with one more: 20.
void BuildPages(TTabTreeController& c) {
  c.BeginAddGroup();
  int number = 0;
  auto add = [&](TCustomTabTreeNode* parent) {
    auto* node = new TCustomTabTreeNode(&c, QString("Page %1").arg(++number));
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  };
  for (int i = 0; i < 4; ++i) {
    auto* root = add(nullptr);
    // Pages are created in pre-order: Page 1 holds Page 2 with Page 3 below it, then Page 4 with
    // Page 5. So nodes[k] in the tests is Page k + 1, and the roots are nodes[0], [5], [10] and
    // [15].
    for (int j = 0; j < 2; ++j) add(add(root));
  }
  c.EndAddGroup();
}

QString OutputPath(const QString& name) {
  QString dir = qEnvironmentVariable("VELM_TEST_OUTPUT", QDir::tempPath());
  // Saving an image does not create missing directories, so the path is made first. The temporary
  // directory serves when the variable is not set.
  QDir().mkpath(dir);
  return dir + "/" + name;
}

class TabtreeWidget : public ::testing::TestWithParam<TTabTreeNodeStyle> {};

TEST_P(TabtreeWidget, TwentyPagesInThreeLevelsAllShownWithoutOverlap) {
  TTabTreeController c;
  c.SetScrollMode(ttsmVertical);
  c.SetRowHeight(25);
  // With a maximum of 0 the control may grow past one row as far as it needs, which the height and
  // Overflowed checks below rely on.
  c.SetMaxHeight(0);
  c.SetTabStyle(GetParam());
  c.SetMinimumTabWidth(12);
  c.Loaded();
  c.resize(520, 25);
  BuildPages(c);
  c.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&c, 60000));
  auto nodes = AllNodes(c);
  // 4 * (1 + 2 * 2) = 20. It is asserted before nodes[7] is used, which is Page 8 on the third
  // level.
  ASSERT_EQ(nodes.size(), 20u);
  c.ActivateNode(nodes[7]);
  QCoreApplication::processEvents();

  const QImage image = c.grab().toImage();
  // The style's number in the name keeps the four pictures from overwriting each other.
  ASSERT_TRUE(image.save(OutputPath(QString("tabtree-style-%1.png").arg(GetParam()))));
  QCoreApplication::processEvents();  // a size found while painting lays out again

  EXPECT_GT(c.height(), 25);
  EXPECT_FALSE(c.Overflowed());
  for (size_t i = 0; i < nodes.size(); ++i) {
    TCustomTabTreeNode* n = nodes[i];
    SCOPED_TRACE(n->Caption().toStdString());
    ASSERT_TRUE(n->HandleAllocated());
    EXPECT_TRUE(c.rect().contains(n->BoundsRect()));
    EXPECT_EQ(c.NodeAt(n->BoundsRect().center()), n);
    // The whole caption lies inside its node.
    ASSERT_TRUE(n->CaptionShown);
    const QFontMetrics metrics(n->CanvasFont);
    // CaptionPos is relative to the node, so the rectangle is compared with ClientRect and not
    // with BoundsRect.
    const QRect caption(n->CaptionPos, QSize(metrics.horizontalAdvance(n->Caption()), metrics.height()));
    EXPECT_TRUE(n->ClientRect().contains(caption)) << caption.x() << "," << caption.y();
    // Starting at i + 1 tests each pair once.
    for (size_t j = i + 1; j < nodes.size(); ++j) EXPECT_FALSE(n->BoundsRect().intersects(nodes[j]->BoundsRect()));
    EXPECT_EQ(n->Active(), i == 7);
  }
  // Pre-order runs left to right, row after row.
  for (size_t i = 1; i < nodes.size(); ++i) {
    const QRect a = nodes[i - 1]->BoundsRect(), b = nodes[i]->BoundsRect();
    EXPECT_TRUE(b.top() > a.top() || (b.top() == a.top() && b.left() >= a.right()));
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, TabtreeWidget,
                         ::testing::Values(ttnsTabsDown, ttnsTabsUp, ttnsButtons, ttnsFlatButtons));

class TabtreeInput : public ::testing::Test {
 protected:
  TTabTreeController c;
  std::vector<TCustomTabTreeNode*> nodes;
  void SetUp() override {
    c.SetRowHeight(25);
    // Wide enough to leave an empty strip behind the last page, which the tests reach at width -
    // 5.
    c.resize(2000, 25);
    BuildPages(c);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c, 60000));
    nodes = AllNodes(c);
  }
  static QPoint Centre(TCustomTabTreeNode* n) { return n->BoundsRect().center(); }
};

TEST_F(TabtreeInput, ClickActivatesAndSwitchCycles) {
  QTest::mouseClick(&c, Qt::LeftButton, {}, Centre(nodes[2]));
  EXPECT_EQ(c.ActiveNode(), nodes[2]);
  QTest::mouseClick(&c, Qt::RightButton, {}, Centre(nodes[3]));
  EXPECT_EQ(c.ActiveNode(), nodes[2]);

  // A left click on the child switch folds the children and also activates.
  TCustomTabTreeNode* root = nodes[0];
  ASSERT_TRUE(root->ChildSwitchShown);
  // The switch position is relative to the node, so the node's corner is added; 2 pixels further
  // in is well inside the 10 by 10 switch.
  QTest::mouseClick(&c, Qt::LeftButton, {}, root->BoundsRect().topLeft() + root->ChildSwitchPos + QPoint(2, 2));
  // Hidden state is not allowed by default, so the cycle goes straight from 1 to 0 and skips 2.
  EXPECT_EQ(root->ChildrenState(), 0);
  EXPECT_TRUE(nodes[1]->Minimized());
  EXPECT_EQ(c.ActiveNode(), root);

  // Beyond the last node the click is the control's own.
  int stripClicks = 0;
  c.OnClick = [&](TTabTreeController*) { ++stripClicks; };
  QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(c.width() - 5, 5));
  EXPECT_EQ(stripClicks, 1);
  EXPECT_EQ(c.ActiveNode(), root);
}

TEST_F(TabtreeInput, DropsGoToTheNodeUnderThePointOrTheControl) {
  QStringList got;
  // The handler gets the point relative to the node: 4,5 from its corner, wherever the node lies
  // in the control.
  nodes[3]->OnDragOver = [&](TCustomTabTreeNode* n, QObject*, int x, int y, bool& accept) {
    got << QString("over %1 %2,%3").arg(n->Key()).arg(x).arg(y);
    accept = true;
  };
  nodes[3]->OnDragDrop = [&](TCustomTabTreeNode* n, QObject*, int, int) { got << "drop " + n->Key(); };
  c.OnDragOver = [&](TTabTreeController*, QObject*, int, int, bool& accept) {
    got << "over strip";
    accept = false;
  };
  QMimeData data;
  data.setText("x");
  // Straight to the control's handlers: outside a real drag Qt does not route these.
  QObject& strip = c;
  const QPoint onNode = nodes[3]->BoundsRect().topLeft() + QPoint(4, 5);
  QDragMoveEvent over(onNode, Qt::CopyAction, &data, Qt::LeftButton, {});
  strip.event(&over);
  EXPECT_TRUE(over.isAccepted());
  QDropEvent drop(QPointF(onNode), Qt::CopyAction, &data, Qt::LeftButton, {});
  strip.event(&drop);
  QDragMoveEvent overStrip(QPoint(c.width() - 5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
  strip.event(&overStrip);
  EXPECT_FALSE(overStrip.isAccepted());
  EXPECT_EQ(got, QStringList({"over Page 4 4,5", "drop Page 4", "over strip"}));
}

TEST_F(TabtreeInput, HoverMarksDomainAndLeaving) {
  QTest::mouseMove(&c, Centre(nodes[0]));
  EXPECT_TRUE(nodes[0]->MouseInside());
  // nodes[2] is Page 3, two levels below the hovered Page 1, while nodes[5] is the next root and
  // outside that domain.
  EXPECT_TRUE(nodes[2]->InDomain());
  EXPECT_FALSE(nodes[5]->InDomain());
  QTest::mouseMove(&c, Centre(nodes[5]));
  EXPECT_FALSE(nodes[0]->MouseInside());
  EXPECT_FALSE(nodes[2]->InDomain());
  EXPECT_TRUE(nodes[5]->MouseInside());

  c.SetHomeNode(nodes[6]);  // scrolled away from under the mouse
  EXPECT_FALSE(nodes[5]->MouseInside());
  // Page 7 is a child of Page 6, so its domain mark has to go together with the hover on its
  // parent.
  EXPECT_FALSE(nodes[6]->InDomain());
}

TEST_F(TabtreeInput, HintsShowCaptionsOfMinimizedNodesOnly) {
  auto hint = [&](TCustomTabTreeNode* n) {
    // Clears a tip left by an earlier call, so whatever is visible afterwards came from this
    // event.
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, Centre(n), c.mapToGlobal(Centre(n)));
    QApplication::sendEvent(&c, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(hint(nodes[0]), "");
  nodes[0]->SetMinimized(true);
  EXPECT_EQ(hint(nodes[0]), "Page 1");
  // The tip belongs to the whole application and would otherwise outlast this test.
  QToolTip::hideText();
}

TEST_F(TabtreeInput, SizeFoundWhilePaintingLaysOutAgain) {
  TCustomTabTreeNode* n = nodes[1];
  const int wide = n->Width();
  n->SetMinimized(true);  // repaints only; the paint measures the new width
  EXPECT_EQ(n->Width(), wide);
  c.grab();
  // The paint only discovers the narrower width; the new layout is in place once the pending
  // events have run.
  QCoreApplication::processEvents();
  EXPECT_LT(n->Width(), wide);
  // QRect::right() is left + width - 1, so the neighbour starts one pixel after it. This shows
  // that Page 3 moved up as well.
  EXPECT_EQ(nodes[2]->Left(), n->BoundsRect().right() + 1);
}

TEST_F(TabtreeInput, HandlerRemovingPressedNodeIsSafe) {
  // The node is destroyed while its own mouse handling is still under way.
  nodes[4]->OnMouseUp = [&](TCustomTabTreeNode* n, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { n->Kill(); };
  QTest::mouseClick(&c, Qt::LeftButton, {}, Centre(nodes[4]));
  // nodes[4] dangles from here on, so the node is looked up by key along its path instead. The
  // control must not keep it as its active node either.
  EXPECT_EQ(c.Tree()->FindChild("Page 1")->FindChild("Page 4")->FindChild("Page 5"), nullptr);
  EXPECT_EQ(c.ActiveNode(), nullptr);
}

}  // namespace
