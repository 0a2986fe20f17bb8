// Tab tree timings: one page added, activated and removed in a tree of 2,000
// pages against one of 200, and one full layout of 2,000 pages against a
// QListWidget of 2,000 items, in alternating rounds.
#include "bench/support/BenchPair.h"
#include "components/Tabtree.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The page tab strip as the main window sets it up.
std::unique_ptr<TTabTreeController> MakeStrip() {
  auto c = std::make_unique<TTabTreeController>();
  c->SetScrollMode(ttsmVertical);
  c->SetRowHeight(25);
  c->SetMaxHeight(155);
  c->SetTabStyle(ttnsFlatButtons);
  c->SetMinimumTabWidth(12);
  c->SetMinimumCollapsedTabWidth(12);
  c->SetChildSwitchVerticalOffset(6);
  c->Loaded();
  c->SetBounds(0, 0, 1000, 25);
  return c;
}

// Pages in three levels: each root with 3 children with 2 children each.
std::vector<TCustomTabTreeNode*> FillPages(TTabTreeController& c, int pages) {
  std::vector<TCustomTabTreeNode*> roots;
  int n = 0;
  auto add = [&](TCustomTabTreeNode* parent) {
    auto* node = new TCustomTabTreeNode(&c, QString("Research page %1").arg(++n));
    if (parent)
      parent->AddChild(node);
    else
      c.Tree()->AddChild(node);
    return node;
  };
  c.BeginAddGroup();
  while (n < pages) {
    auto* root = add(nullptr);
    roots.push_back(root);
    for (int i = 0; i < 3 && n < pages; ++i) {
      auto* child = add(root);
      for (int j = 0; j < 2 && n < pages; ++j) add(child);
    }
  }
  c.EndAddGroup();
  return roots;
}

// One page opened from a page in the middle of the tree, shown, then closed
// the way pages close (its children would stay).
void PageCycle(TTabTreeController& c, TCustomTabTreeNode* parent) {
  auto* page = new TCustomTabTreeNode(&c, QString(), QStringLiteral("New research page"));
  parent->AddChild(page);
  c.ActivateNode(page);
  page->KillAndAdopt();
}

// A strip of `pages` pages made once, and the node new pages open under.
struct Strip {
  explicit Strip(int pages) : c(MakeStrip()) {
    auto roots = FillPages(*c, pages);
    parent = roots[roots.size() / 2];
    for (int i = 0; i < 200; ++i) PageCycle(*c, parent);  // settled before the rounds
  }
  std::unique_ptr<TTabTreeController> c;
  TCustomTabTreeNode* parent = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Growth: a page cycle in ten times the pages may take at most three times as long.
  Strip small(200), large(2000);
  velm::bench::PairOptions options;
  options.rounds = 21;
  options.unit = velm::bench::Unit::Microseconds;
  velm::bench::Pair("growth_page_cycle_2000_over_200",
                    [&] { return velm::bench::SecondsPerCall(500, [&] { PageCycle(*large.c, large.parent); }); },
                    [&] { return velm::bench::SecondsPerCall(500, [&] { PageCycle(*small.c, small.parent); }); },
                    options);
  // A full pass (every node measured afresh, rows placed) against a
  // QListWidget of 2,000 items in wrapping rows laid out fully.
  auto strip = MakeStrip();
  FillPages(*strip, 2000);
  QListWidget list;
  list.setFlow(QListView::LeftToRight);
  list.setWrapping(true);
  list.resize(1000, 155);
  for (int i = 1; i <= 2000; ++i) list.addItem(QString("Research page %1").arg(i));
  options.unit = velm::bench::Unit::Milliseconds;
  velm::bench::Pair("full_layout_2000", [&] { return velm::bench::Seconds([&] { strip->RefreshAll(); }); },
                    [&] {
                      return velm::bench::Seconds([&] {
                        list.doItemsLayout();
                        benchmark::DoNotOptimize(list.visualItemRect(list.item(1999)));
                      });
                    },
                    options);
  return velm::bench::Main(argc, argv);
}
