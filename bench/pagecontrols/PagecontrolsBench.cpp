// Baselines: QStackedWidget for pages without tabs, QTabBar for tabs, and
// QImageReader decoding the same icon files for the icon-list stream, each
// pair in alternating rounds.
#include "bench/support/BenchPair.h"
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
double PageControlPages(int n) {
  // The control is built and destroyed inside the timed lambda, so its setup and teardown count
  // towards the result, as they do for the stack below.
  return velm::bench::Seconds([&] {
    TqenPageControl pc;
    pc.resize(800, 600);
    QList<TqenTabSheet*> sheets;
    for (int i = 0; i < n; ++i) {
      auto* s = new TqenTabSheet;
      // Hidden before the sheet joins the control, so it is never attached with its tab showing.
      s->SetTabVisible(false);
      s->SetPageControl(&pc);
      sheets << s;
    }
    for (TqenTabSheet* s : sheets) pc.SetActivePage(s);
    // Last to first: the final sheet was the last one activated, so closing starts at the active
    // page.
    for (int i = n - 1; i >= 0; --i) delete sheets[i];
  });
}

double StackedWidgetPages(int n) {
  return velm::bench::Seconds([&] {
    QStackedWidget stack;
    stack.resize(800, 600);
    QList<QWidget*> pages;
    for (int i = 0; i < n; ++i) {
      auto* w = new QWidget;
      // The stack becomes the widget's parent; deleting the page below also takes it out of the
      // stack, so nothing is freed twice.
      stack.addWidget(w);
      pages << w;
    }
    // The first widget added is already current, so n pages give n - 1 real switches.
    for (QWidget* w : pages) stack.setCurrentWidget(w);
    for (int i = n - 1; i >= 0; --i) delete pages[i];
  });
}

// Sheets with tabs: added, then every tab selected by the user's way.
double PageControlTabs(int n) {
  return velm::bench::Seconds([&] {
    TqenPageControl pc;
    pc.resize(800, 600);
    for (int i = 0; i < n; ++i) {
      auto* s = new TqenTabSheet(&pc);
      s->SetCaption(QString("Page %1").arg(i));
    }
    for (int i = 0; i < n; ++i) pc.SetActivePageIndex(i);
  });
}

double TabBarTabs(int n) {
  return velm::bench::Seconds([&] {
    QTabBar bar;
    bar.resize(800, 30);
    for (int i = 0; i < n; ++i) bar.addTab(QString("Page %1").arg(i));
    // Index 0 became current with the first addTab, so this too makes n - 1 changes.
    for (int i = 0; i < n; ++i) bar.setCurrentIndex(i);
  });
}

QByteArray TrayFrames() {
  // The leading 19 must match the files that follow: one here plus 18 from the loop (i = 1 to 18).
  // The number before each file is a literal, not computed from the file.
  QByteArray stream = velm::test::Int32(19) + velm::test::Int32(318) + velm::test::MakeIconFile(4, 1);
  for (int i = 1; i < 19; ++i) stream += velm::test::Int32(1406) + velm::test::MakeIconFile(8, quint8(i));
  return stream;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; a value
  // already in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velm::bench::PairOptions options;
  options.rounds = 11;
  velm::bench::Pair("pages_2000", [] { return PageControlPages(2000); }, [] { return StackedWidgetPages(2000); }, options);
  velm::bench::Pair("tabs_500", [] { return PageControlTabs(500); }, [] { return TabBarTabs(500); }, options);
  // The tray's frames as one icon-list stream against decoding the same icon files.
  const QByteArray stream = TrayFrames();
  // Must repeat the MakeIconFile calls of TrayFrames, so that both sides decode the same 19
  // images. Built here, outside the timed lambdas.
  QList<QByteArray> files{velm::test::MakeIconFile(4, 1)};
  for (int i = 1; i < 19; ++i) files << velm::test::MakeIconFile(8, quint8(i));
  options.rounds = 21;
  options.unit = velm::bench::Unit::Microseconds;
  velm::bench::Pair("icon_list_load",
                    [&] {
                      return velm::bench::SecondsPerCall(50, [&] {
                        // A new list per call, so every load starts from an empty one.
                        TqenIconList list;
                        list.LoadFromBytes(stream);
                        benchmark::DoNotOptimize(list.GetCount());
                      });
                    },
                    [&] {
                      return velm::bench::SecondsPerCall(50, [&] {
                        for (const QByteArray& f : files) {
                          QBuffer buffer;
                          // The data goes in before open, since QBuffer ignores setData while it
                          // is open.
                          buffer.setData(f);
                          buffer.open(QIODevice::ReadOnly);
                          QImageReader reader(&buffer, "ico");
                          benchmark::DoNotOptimize(reader.read());
                        }
                      });
                    },
                    options);
  return velm::bench::Main(argc, argv);
}
