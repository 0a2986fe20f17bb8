// Tab tree timings: one page added, activated and removed in trees of 200
// and 2,000 pages, and one full layout of 2,000 pages against a QListWidget
// of 2,000 items laid out in the same run.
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

void BM_PageAddActivateRemove(benchmark::State& state) {
  auto c = MakeStrip();
  auto roots = FillPages(*c, static_cast<int>(state.range(0)));
  TCustomTabTreeNode* parent = roots[roots.size() / 2];
  for (auto _ : state) PageCycle(*c, parent);
  state.SetItemsProcessed(state.iterations() * 3);  // three operations each
}
BENCHMARK(BM_PageAddActivateRemove)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_PageActivate(benchmark::State& state) {
  auto c = MakeStrip();
  auto roots = FillPages(*c, static_cast<int>(state.range(0)));
  TCustomTabTreeNode* a = roots.front();
  TCustomTabTreeNode* b = roots[roots.size() / 2];
  for (auto _ : state) {
    c->ActivateNode(a);
    c->ActivateNode(b);
  }
}
BENCHMARK(BM_PageActivate)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Mean microseconds of one page cycle in a tree of that many pages.
double CycleMicros(int pages) {
  auto c = MakeStrip();
  auto roots = FillPages(*c, pages);
  TCustomTabTreeNode* parent = roots[roots.size() / 2];
  for (int i = 0; i < 200; ++i) PageCycle(*c, parent);
  std::vector<double> runs;
  for (int r = 0; r < 7; ++r) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 500; ++i) PageCycle(*c, parent);
    runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 500 / 1000);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// The growth from 200 to 2,000 pages, both measured here.
void BM_PageCycleGrowth(benchmark::State& state) {
  double small = 0, large = 0;
  for (auto _ : state) {
    small = CycleMicros(200);
    large = CycleMicros(2000);
  }
  state.counters["us_200"] = small;
  state.counters["us_2000"] = large;
  state.counters["growth"] = large / small;
}
BENCHMARK(BM_PageCycleGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

// A full pass: every node measured afresh (text included) and the rows placed.
void BM_FullLayout2000(benchmark::State& state) {
  auto c = MakeStrip();
  FillPages(*c, 2000);
  for (auto _ : state) c->RefreshAll();
}
BENCHMARK(BM_FullLayout2000)->Unit(benchmark::kMillisecond);

// A pass after a change that left the measures standing (the common case).
void BM_CachedLayout2000(benchmark::State& state) {
  auto c = MakeStrip();
  FillPages(*c, 2000);
  for (auto _ : state) c->Arrange();
}
BENCHMARK(BM_CachedLayout2000)->Unit(benchmark::kMicrosecond);

// Baseline: a QListWidget of 2,000 items in wrapping rows, laid out fully.
void BM_ListWidgetLayout2000(benchmark::State& state) {
  QListWidget list;
  list.setFlow(QListView::LeftToRight);
  list.setWrapping(true);
  list.setResizeMode(QListView::Adjust);
  list.resize(1000, 155);
  for (int i = 1; i <= 2000; ++i) list.addItem(QString("Research page %1").arg(i));
  for (auto _ : state) {
    list.doItemsLayout();
    benchmark::DoNotOptimize(list.visualItemRect(list.item(1999)));
  }
}
BENCHMARK(BM_ListWidgetLayout2000)->Unit(benchmark::kMillisecond);

// Both full layouts timed here, so the ratio compares like with like.
void BM_FullLayoutRatio(benchmark::State& state) {
  auto c = MakeStrip();
  FillPages(*c, 2000);
  QListWidget list;
  list.setFlow(QListView::LeftToRight);
  list.setWrapping(true);
  list.resize(1000, 155);
  for (int i = 1; i <= 2000; ++i) list.addItem(QString("Research page %1").arg(i));
  auto median = [](auto&& run) {
    std::vector<double> times;
    for (int r = 0; r < 15; ++r) {
      QElapsedTimer timer;
      timer.start();
      run();
      times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours = median([&] { c->RefreshAll(); });
    theirs = median([&] {
      list.doItemsLayout();
      benchmark::DoNotOptimize(list.visualItemRect(list.item(1999)));
    });
  }
  state.counters["tabtree_ms"] = ours;
  state.counters["listwidget_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_FullLayoutRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
