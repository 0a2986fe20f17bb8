// Costs of the input controls at the sizes the program meets: a long history
// list refilled and redrawn on every key in the address box, a large pick
// list searched by prefix, and a link drop. Each against a baseline doing the
// same work with plain Qt, in alternating rounds.
#include "bench/support/BenchPair.h"

#include "components/Qendropurltarget.h"
#include "components/Qenpopuplookupcontrol.h"
#include "components/Qentypestringgrid.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QDropEvent>
#include <QMimeData>
#include <benchmark/benchmark.h>

namespace {

std::vector<QStringList> History(int n) {
  std::vector<QStringList> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) rows.push_back({QString("https://host%1.example/path/page-%2.html").arg(i % 97).arg(i)});
  return rows;
}

// The plain way: a widget that accepts a drag carrying the link format and
// reads the record on the drop.
class PlainLinkDrop : public QWidget {
 public:
  PlainLinkDrop() { setAcceptDrops(true); }
  QString url, title;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat("text/x-moz-url")) e->acceptProposedAction();
    else e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const QByteArray bytes = e->mimeData()->data("text/x-moz-url");
    const QString record = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const qsizetype nl = record.indexOf(QLatin1Char('\n'));
    url = record.left(nl).trimmed();
    title = record.mid(nl + 1).trimmed();
    e->acceptProposedAction();
  }
};

}  // namespace

int main(int argc, char** argv) {
  using velm::bench::SecondsPerCall;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velm::bench::PairOptions options;
  options.rounds = 15;

  // The address box on each key-up: the history list refilled, its last row
  // selected and the list painted, against a list widget doing the same.
  const auto rows = History(10000);
  QStringList texts;
  for (const QStringList& row : rows) texts << row.first();
  velm::MemoryLookupSource source({{"URL", 60, Qt::AlignLeft}});
  TqenPopupLookupControl lookup;
  lookup.SetListSource(&source);
  lookup.SetListFieldName("URL");
  lookup.SetBounds(QRect(0, 0, 400, 150));
  QListWidget plain;
  plain.resize(400, 150);
  QImage image(QSize(400, 150), QImage::Format_ARGB32);
  velm::bench::Pair("lookup_paint_10000",
                    [&] {
                      return SecondsPerCall(3, [&] {
                        source.Open(rows);
                        lookup.RefreshList();
                        lookup.KeyDown(Qt::Key_End);
                        lookup.render(&image);
                      });
                    },
                    [&] {
                      return SecondsPerCall(3, [&] {
                        plain.clear();
                        plain.addItems(texts);
                        plain.setCurrentRow(plain.count() - 1);
                        plain.render(&image);
                      });
                    },
                    options);

  // Typing a prefix that matches the last item of a 5,000-item pick list,
  // against a scan for each typed prefix over the same strings.
  TqenTypeStringGrid grid;
  QStringList items;
  for (int i = 0; i < 5000; ++i) items << QString("item %1").arg(i);
  grid.SetCellType(1, 1, TqenCellData(esPickList, &items));
  grid.FocusCell(1, 1);
  grid.ShowEditor();
  auto* editor = static_cast<TTypeGridInplaceEdit*>(grid.InplaceEditor());
  const QString wanted = QString("item %1").arg(4999);
  options.unit = velm::bench::Unit::Microseconds;
  velm::bench::Pair("pick_list_prefix_5000",
                    [&] {
                      return SecondsPerCall(20, [&] {
                        editor->PickList()->KeyPress(QChar(27));
                        for (QChar ch : wanted) editor->PickList()->KeyPress(ch);
                      });
                    },
                    [&] {
                      return SecondsPerCall(20, [&] {
                        for (qsizetype n = 1; n <= wanted.size(); ++n) {
                          const QString prefix = wanted.left(n);
                          int found = -1;
                          for (int i = 0; i < items.size(); ++i)
                            if (items[i].startsWith(prefix, Qt::CaseInsensitive)) {
                              found = i;
                              break;
                            }
                          benchmark::DoNotOptimize(found);
                        }
                      });
                    },
                    options);

  // A browser's link drag dropped on the target: the drag's entry and its drop
  // sent as Qt's events to the control the target watches (the format looked
  // for on entry, the link and its title read on the drop), against a plain
  // widget taking the same two events and reading the same UTF-16
  // "URL\ntitle" record.
  QWidget control;
  TqenDropURLTarget target;
  target.Register(&control);
  QString dropped, droppedTitle;  // the target clears both after its drop handler
  target.OnDrop = [&](QObject*, Qt::KeyboardModifiers, const QPoint&, int&) {
    dropped = target.URL;
    droppedTitle = target.Title;
  };
  PlainLinkDrop plainDrop;
  QMimeData data;
  const QString text = "https://example.com/some/page.html\nExample page";
  data.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
  const auto dragAndDrop = [&](QWidget* widget) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(1, 1), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) throw velm::bench::Failed("the drag was refused");
    QDropEvent drop(QPointF(1, 1), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
  };
  options.unit = velm::bench::Unit::Nanoseconds;
  velm::bench::Pair("link_drop",
                    [&] {
                      return SecondsPerCall(2000, [&] {
                        dropped.clear();
                        dragAndDrop(&control);
                        if (dropped != "https://example.com/some/page.html" || droppedTitle != "Example page")
                          throw velm::bench::Failed("the drop gave no link");
                      });
                    },
                    [&] {
                      return SecondsPerCall(2000, [&] {
                        plainDrop.url.clear();
                        dragAndDrop(&plainDrop);
                        if (plainDrop.url != "https://example.com/some/page.html" || plainDrop.title != "Example page")
                          throw velm::bench::Failed("the plain drop gave no link");
                      });
                    },
                    options);
  return velm::bench::Main(argc, argv);
}
