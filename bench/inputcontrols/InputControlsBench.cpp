// Costs of the input controls at the sizes the program meets: a long history
// list redrawn on every key in the address box, a large pick list searched by
// prefix, a Data Builder grid typed row by row, and a link drop. Each group
// has a baseline measured in the same run (painting a plain widget of the
// same size, a linear scan over the same strings, a QString copy).

#include "components/Qendropurltarget.h"
#include "components/Qenpopuplookupcontrol.h"
#include "components/Qentypestringgrid.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <benchmark/benchmark.h>

namespace {

std::vector<QStringList> History(int n) {
  std::vector<QStringList> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) rows.push_back({QString("https://host%1.example/path/page-%2.html").arg(i % 97).arg(i)});
  return rows;
}

// A stock list widget of the same size showing the same rows.
void BM_PaintBaseline(benchmark::State& state) {
  QListWidget w;
  for (const QStringList& row : History(int(state.range(0)))) w.addItem(row.first());
  w.resize(400, 150);
  QImage image(w.size(), QImage::Format_ARGB32);
  for (auto _ : state) {
    w.setCurrentRow(w.count() - 1);
    w.render(&image);
  }
}
BENCHMARK(BM_PaintBaseline)->Arg(100);

// Re-open, refresh and paint, as the address box does on each key-up.
void BM_LookupReopenAndPaint(benchmark::State& state) {
  velm::MemoryLookupSource source({{"URL", 60, Qt::AlignLeft}});
  TqenPopupLookupControl list;
  list.SetListSource(&source);
  list.SetListFieldName("URL");
  list.SetBounds(QRect(0, 0, 400, 150));
  const auto rows = History(int(state.range(0)));
  QImage image(list.size(), QImage::Format_ARGB32);
  for (auto _ : state) {
    source.Open(rows);
    list.RefreshList();
    list.KeyDown(Qt::Key_End);
    list.render(&image);
  }
}
BENCHMARK(BM_LookupReopenAndPaint)->Arg(100)->Arg(10000);

void BM_ScanBaseline(benchmark::State& state) {
  QStringList items;
  for (int i = 0; i < state.range(0); ++i) items << QString("item %1").arg(i);
  const QString wanted = QString("item %1").arg(state.range(0) - 1);
  for (auto _ : state) {
    int found = -1;
    for (int i = 0; i < items.size(); ++i)
      if (items[i].startsWith(wanted, Qt::CaseInsensitive)) {
        found = i;
        break;
      }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanBaseline)->Arg(5000);

// Typing a prefix that matches the last item of a large pick list.
void BM_PickListPrefix(benchmark::State& state) {
  TqenTypeStringGrid grid;
  QStringList items;
  for (int i = 0; i < state.range(0); ++i) items << QString("item %1").arg(i);
  grid.SetCellType(1, 1, TqenCellData(esPickList, &items));
  grid.FocusCell(1, 1);
  grid.ShowEditor();
  auto* editor = static_cast<TTypeGridInplaceEdit*>(grid.InplaceEditor());
  const QString wanted = QString("item %1").arg(state.range(0) - 1);
  for (auto _ : state) {
    editor->PickList()->KeyPress(QChar(27));
    for (QChar ch : wanted) editor->PickList()->KeyPress(ch);
  }
}
BENCHMARK(BM_PickListPrefix)->Arg(5000);

// The export dialog's grid: one pick-list cell per target field.
void BM_GridTypeRows(benchmark::State& state) {
  QStringList columns{""};
  for (int i = 0; i < 50; ++i) columns << QString("COLUMN_%1").arg(i);
  for (auto _ : state) {
    TqenTypeStringGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(int(state.range(0)) + 1);
    for (int r = 1; r <= state.range(0); ++r) {
      grid.SetCells(0, r, QString("FIELD_%1").arg(r));
      grid.SetCellType(1, r, TqenCellData(esPickList, &columns));
    }
  }
}
BENCHMARK(BM_GridTypeRows)->Arg(1000);

void BM_CopyBaseline(benchmark::State& state) {
  const QString url = "https://example.com/some/page.html";
  for (auto _ : state) {
    QString copy = url;
    copy.detach();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyBaseline);

void BM_LinkDrop(benchmark::State& state) {
  QWidget control;
  TqenDropURLTarget target;
  target.Register(&control);
  QMimeData data;
  const QString text = "https://example.com/some/page.html\nExample page";
  data.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
  for (auto _ : state) {
    int effect = DROPEFFECT_LINK;
    target.DragEnter(&data, {}, QPoint(1, 1), effect);
    target.Drop(&data, {}, QPoint(1, 1), effect);
  }
}
BENCHMARK(BM_LinkDrop);

void BM_MoneyCheck(benchmark::State& state) {
  const velm::ShortDateFormat dates;
  for (auto _ : state) benchmark::DoNotOptimize(velm::CheckTypedCell(esMoney, " 1234.5", dates));
}
BENCHMARK(BM_MoneyCheck);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
