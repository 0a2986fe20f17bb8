/*
 * Checks how a tree node shows its page and reacts to the mouse. Free functions turn the client
 * rectangle and the page's flags into positions, colours and icon numbers, and Draw is checked
 * against the same positions on an image. Clicks change the page's mark or fold the node, and
 * favourites dropped on it open as children of its page. Page and PageId are set by hand after the
 * node is made.
 */
#include "shell/TabuNode.h"

#include "components/Tabtree.h"
#include "shell/Tabu.h"
#include "shell/tests/FakeFavorites.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using velm::LoadBand;

TEST(TabuNode, LoadBand) {
  // A width of 106 less 3 pixels at each side leaves 100, so one percent of progress is one pixel.
  // With the flag true the band starts at 25 - 6 = 19, otherwise at 3.
  const QRect client(0, 0, 106, 25);
  EXPECT_TRUE(LoadBand(client, true, 1, 0).rect.isEmpty());   // nothing at 0
  EXPECT_TRUE(LoadBand(client, true, 0, 50).rect.isEmpty());  // not loading
  EXPECT_TRUE(LoadBand(client, true, -1, 50).rect.isEmpty());
  // Progress above 100 draws the full band.
  EXPECT_EQ(LoadBand(client, true, 1, 150).rect, QRect(3, 19, 100, 3));
  EXPECT_EQ(LoadBand(client, true, 1, 150).color, QColor(Qt::red));
  // Half way: (right - 3) - 50 * 100 / 100.
  EXPECT_EQ(LoadBand(client, true, 2, 50).rect, QRect(3, 19, 50, 3));
  EXPECT_EQ(LoadBand(client, true, 2, 50).color, QColor(Qt::yellow));
  // Any other style draws at the top edge; state 3 and above is green.
  EXPECT_EQ(LoadBand(client, false, 4, 100).rect, QRect(3, 3, 100, 3));
  EXPECT_EQ(LoadBand(client, false, 4, 100).color, QColor(Qt::green));
  EXPECT_EQ(velm::MarkBar(client, true), QRect(3, 22, 100, 1));
  EXPECT_EQ(velm::MarkBar(client, false), QRect(3, 2, 100, 1));
}

TEST(TabuNode, MarkIconsInOrder) {
  TjuTabList list;
  TjuTab page(&list);
  EXPECT_TRUE(velm::MarkIcons(page).isEmpty());
  page.Locked = true;
  page.Marked = true;
  page.Autorefresh = 60;
  EXPECT_EQ(velm::MarkIcons(page), (QList<int>{0, 1}));  // the lock icon is drawn first, rightmost
  // Slots count from the right edge, so slot 2 lies to the left of slot 1.
  EXPECT_GT(velm::MarkIconLeft(QRect(0, 0, 100, 25), 1), velm::MarkIconLeft(QRect(0, 0, 100, 25), 2));
  TjuTab event(&list);
  event.EventId = 7;
  EXPECT_EQ(velm::MarkIcons(event), QList<int>{6});
  // Loading the event swaps icon 6 for icon 5; it does not add a second one.
  event.EventLoaded = true;
  EXPECT_EQ(velm::MarkIcons(event), QList<int>{5});
  TjuTab all(&list);
  all.SpiderEmailMark = all.SpiderPhoneMark = all.SpiderUrlMark = all.XRayMark = true;
  EXPECT_EQ(velm::MarkIcons(all), (QList<int>{2, 3, 4, 7}));
}

TEST(TabuNode, ClicksMarkAndFold) {
  TjuTabList list;
  TTabTreeController controller;
  const int id = list.AddPage(0, "http://a/", "A", 0);
  TjuTab* page = list.PageById(id);
  auto* node = new TjuNode(&controller, "A");
  node->Page = page;
  node->PageId = id;
  controller.Tree()->AddChild(node);
  EXPECT_TRUE(node->Key().isEmpty());
  EXPECT_EQ(node->Caption(), "A");

  node->MouseDown(Qt::LeftButton, Qt::ControlModifier, 5, 5);
  EXPECT_TRUE(page->Marked);
  node->MouseDown(Qt::RightButton, Qt::ControlModifier, 5, 5);  // any button
  EXPECT_FALSE(page->Marked);
  node->MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 5);
  EXPECT_FALSE(page->Marked);

  node->DblClick();
  EXPECT_TRUE(node->Minimized());
  node->DblClick();
  EXPECT_FALSE(node->Minimized());
  EXPECT_EQ(node->GetNodeVerticalOffset(), 0);

  // Drawing a node with every mark does not fail (and needs no page to draw the base).
  page->Locked = page->Marked = true;
  page->LoadState = 1;
  page->Progress = 40;
  QImage image(120, 30, QImage::Format_ARGB32);
  QPainter painter(&image);
  node->Canvas = &painter;
  node->SetBounds(0, 0, 120, 25);
  node->SetMinimized(true);
  node->Draw();
  // The painter is destroyed before the controller, so the node must let go of it here or it would
  // hold a dangling pointer.
  node->Canvas = nullptr;
  // Rows 19 and 22 are the tops that LoadBand and MarkBar give for a height of 25, and load state
  // 1 is red.
  EXPECT_EQ(image.pixelColor(3, 25 - 6), QColor(Qt::red));      // load band at the bottom
  EXPECT_EQ(image.pixelColor(10, 25 - 3), QColor(Qt::blue));    // mark bar
}

TEST(TabuNode, DroppedFavoritesOpenUnderThePage) {
  TjuTabList list;
  TTabTreeController controller;
  const int id = list.AddPage(0, "http://a/", "A", 0);
  auto* node = new TjuNode(&controller, "A");
  node->Page = list.PageById(id);
  node->PageId = id;
  controller.Tree()->AddChild(node);

  QObject tree, search, other;
  velm::test::FakeFavorites favorites({&tree, &search}, {"12", "x", "0", "7", "3"});
  const auto& launches = favorites.launches;

  // Starting from true shows that the handler itself writes the refusal instead of leaving the
  // value alone.
  bool accept = true;
  node->NodeDragOver(node, &other, 0, 0, accept);
  EXPECT_FALSE(accept);
  node->NodeDragOver(node, &search, 0, 0, accept);
  EXPECT_TRUE(accept);

  node->NodeDragDrop(node, &other, 0, 0);
  EXPECT_TRUE(launches.isEmpty());
  node->NodeDragDrop(node, &search, 0, 0);  // the favourites tree's selection is used
  // Of the selection 12, x, 0, 7, 3 the text and the zero are dropped. The others keep their order
  // and are passed negated, with this page's id as the third number.
  EXPECT_EQ(launches, (QList<QList<int>>{{-12, 0, id, 0}, {-7, 0, id, 0}, {-3, 0, id, 0}}));

  // A node without a page takes nothing.
  auto* bare = new TjuNode(&controller, "B");
  controller.Tree()->AddChild(bare);
  bare->NodeDragOver(bare, &tree, 0, 0, accept);
  EXPECT_FALSE(accept);
}
