// Baselines: QStackedWidget for pages without tabs, QTabBar for tabs, and
// QImageReader decoding the same icon files for the icon-list stream.
#include "components/Qeniconlist.h"
#include "components/Qenpagecontrol.h"
#include "components/tests/IconFixtures.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QStackedWidget>
#include <QTabBar>
#include <benchmark/benchmark.h>

namespace {

// The browser's pages: sheets without tabs, each activated once, then closed.
void BM_PageControlPages(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    TqenPageControl pc;
    pc.resize(800, 600);
    QList<TqenTabSheet*> sheets;
    for (int i = 0; i < n; ++i) {
      auto* s = new TqenTabSheet;
      s->SetTabVisible(false);
      s->SetPageControl(&pc);
      sheets << s;
    }
    for (TqenTabSheet* s : sheets) pc.SetActivePage(s);
    for (int i = n - 1; i >= 0; --i) delete sheets[i];
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_StackedWidgetPages(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    QStackedWidget stack;
    stack.resize(800, 600);
    QList<QWidget*> pages;
    for (int i = 0; i < n; ++i) {
      auto* w = new QWidget;
      stack.addWidget(w);
      pages << w;
    }
    for (QWidget* w : pages) stack.setCurrentWidget(w);
    for (int i = n - 1; i >= 0; --i) delete pages[i];
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Sheets with tabs: added, then every tab selected by the user's way.
void BM_PageControlTabs(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    TqenPageControl pc;
    pc.resize(800, 600);
    for (int i = 0; i < n; ++i) {
      auto* s = new TqenTabSheet(&pc);
      s->SetCaption(QString("Page %1").arg(i));
    }
    for (int i = 0; i < n; ++i) pc.SetActivePageIndex(i);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TabBarTabs(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    QTabBar bar;
    bar.resize(800, 30);
    for (int i = 0; i < n; ++i) bar.addTab(QString("Page %1").arg(i));
    for (int i = 0; i < n; ++i) bar.setCurrentIndex(i);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

QByteArray TrayFrames() {
  QByteArray stream = velm::test::Int32(19) + velm::test::Int32(318) + velm::test::MakeIconFile(4, 1);
  for (int i = 1; i < 19; ++i) stream += velm::test::Int32(1406) + velm::test::MakeIconFile(8, quint8(i));
  return stream;
}

void BM_IconListLoad(benchmark::State& state) {
  const QByteArray stream = TrayFrames();
  for (auto _ : state) {
    TqenIconList list;
    list.LoadFromBytes(stream);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_IcoDecodeOnly(benchmark::State& state) {
  QList<QByteArray> files{velm::test::MakeIconFile(4, 1)};
  for (int i = 1; i < 19; ++i) files << velm::test::MakeIconFile(8, quint8(i));
  qint64 bytes = 0;
  for (const QByteArray& f : files) bytes += f.size();
  for (auto _ : state) {
    for (const QByteArray& f : files) {
      QBuffer buffer;
      buffer.setData(f);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer, "ico");
      benchmark::DoNotOptimize(reader.read());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_PageControlPages)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackedWidgetPages)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageControlTabs)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabBarTabs)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconListLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IcoDecodeOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
