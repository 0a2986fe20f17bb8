/*
 * Turns the rows of the audit query into a paged A4 report, either a table or bar charts.
 * ReadAuditRows copies the data set into plain AuditRow values, and PrintAuditReport paints them
 * through Page, which converts millimetres to device pixels. Preview and SaveAsPdf pass different
 * printers to the same painting code. A page gets its footer before newPage is called, since
 * painting cannot return to it.
 */
#include "admin/AuditReport.h"

#include "admin/AdminStatistics.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace velm::admin {

QString AuditReportTitle(AuditReportKind kind) {
  switch (kind) {
    case AuditReportKind::Grid: return QStringLiteral("Audit report: grid mode");
    case AuditReportKind::ChartHits: return QStringLiteral("Audit report: chart mode (Hits)");
    default: return QStringLiteral("Audit report: chart mode (Time spend)");
  }
}

QString AuditPeriodText(const AuditPeriod& period) {
  return QStringLiteral("Period: %1 - %2").arg(DateText(period.from), DateText(period.to));
}

// A null or inactive data set, or one lacking any of the three columns, gives an empty list, and
// the report then prints without rows.
std::vector<AuditRow> ReadAuditRows(TDataSet* audit) {
  std::vector<AuditRow> rows;
  if (!audit || !audit->Active()) return rows;
  TField* a = audit->FindField(QStringLiteral("SUM_A"));
  TField* t = audit->FindField(QStringLiteral("SUM_T"));
  TField* p = audit->FindField(QStringLiteral("PATH"));
  if (!a || !t || !p) return rows;
  for (int r = 0; r < audit->RecordCount(); ++r)
    rows.push_back({audit->RowValue(r, a->Index()).toLongLong(), audit->RowValue(r, t->Index()).toDouble(),
                    audit->RowValue(r, p->Index()).toString()});
  return rows;
}

namespace {

constexpr double kHeaderMm = 30, kFooterMm = 10, kLineMm = 5.5, kChartBarMm = 6;
constexpr int kMaxBarsPerPage = 36;

class Page {
 public:
  // Must be built after the page layout is set, because the size is taken once. At 1200 dpi a
  // millimetre is 1200 / 25.4, about 47.2 pixels. The size is the area inside the margins, 190 x
  // 277 mm here.
  Page(QPrinter* printer, QPainter* p) : p_(p) {
    dpmm_ = printer->resolution() / 25.4;
    const QRectF r = printer->pageLayout().paintRectPixels(printer->resolution());
    width_ = r.width();
    height_ = r.height();
  }
  double mm(double v) const { return v * dpmm_; }
  double width() const { return width_; }
  double height() const { return height_; }
  QPainter* painter() const { return p_; }
  // Draws a single line; text too wide for its box ends in an ellipsis. The metrics are taken for
  // the painter's device, since screen metrics would cut at the wrong width.
  void Text(double xMm, double yMm, double wMm, const QString& text, double pt, bool bold = false,
            Qt::Alignment align = Qt::AlignLeft) {
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSizeF(pt);
    f.setBold(bold);
    p_->setFont(f);
    const QRectF box(mm(xMm), mm(yMm), mm(wMm), mm(kLineMm));
    const QString shown = QFontMetricsF(f, p_->device()).elidedText(text, Qt::ElideRight, box.width());
    p_->drawText(box, int(align | Qt::AlignVCenter), shown);
  }

 private:
  QPainter* p_;
  double dpmm_ = 1, width_ = 0, height_ = 0;
};

struct Column {
  double x, w;
  const char* caption;
};
// Positions and widths are in millimetres. The last column ends at 82 + 106 = 188, inside the 190
// mm printable width.
const Column kColumns[] = {{2, 20, "Position"}, {24, 20, "Hits"}, {46, 34, "Time spend"}, {82, 106, "Path"}};

void Header(Page& pg, AuditReportKind kind, const QString& user, const AuditPeriod& period, const QDateTime& at) {
  QPainter* p = pg.painter();
  p->setPen(QPen(Qt::black, pg.mm(0.3)));
  p->drawRect(QRectF(0, 0, pg.width(), pg.mm(kHeaderMm)));
  // Printable width back in millimetres, 190 on this page, so the right-hand texts run from 122 to
  // 187.
  const double right = pg.width() / pg.mm(1);
  pg.Text(3, 3, right - 70, AuditReportTitle(kind), 14, true);
  pg.Text(3, 10, right - 70, AuditPeriodText(period), 10);
  pg.Text(right - 68, 3, 65, DateTimeText(at), 9, false, Qt::AlignRight);
  pg.Text(right - 68, 9, 65, user, 9, false, Qt::AlignRight);
  if (kind == AuditReportKind::Grid)
    for (const Column& c : kColumns) pg.Text(c.x, kHeaderMm - 7, c.w, QLatin1String(c.caption), 10, true);
}

void Footer(Page& pg, int page) {
  QPainter* p = pg.painter();
  const QRectF box(0, pg.height() - pg.mm(kFooterMm), pg.width(), pg.mm(kFooterMm));
  p->setPen(QPen(Qt::black, pg.mm(0.3)));
  p->drawRect(box);
  pg.Text(3, (pg.height() - pg.mm(kFooterMm)) / pg.mm(1) + 2, 60, QStringLiteral("Page %1").arg(page), 9);
}

// A horizontal bar chart of the rows [from, to): the path at the left, a
// black bar without outline scaled to the largest value, and a value axis.
void Chart(Page& pg, AuditReportKind kind, const std::vector<AuditRow>& rows, size_t from, size_t to,
           const QRectF& target) {
  const auto value = [&](size_t i) { return kind == AuditReportKind::ChartHits ? double(rows[i].hits) : rows[i].timeSpend; };
  double top = 0;
  // The scale covers only the rows of this page, so equal bars on two pages can stand for
  // different values.
  for (size_t i = from; i < to; ++i) top = std::max(top, value(i));
  // Avoids dividing by zero when there are no rows or all values are 0; the axis then runs from 0
  // to 1.
  if (top <= 0) top = 1;
  QPainter* p = pg.painter();
  const double topMm = target.top() / pg.mm(1);
  const double labelMm = 62, barLeftMm = labelMm + 2;
  // With 190 mm this leaves 190 - 64 - 12 = 114 mm for the longest bar. The 12 mm at the right
  // make room for half of the last, centred axis label.
  const double barWidthMm = target.width() / pg.mm(1) - barLeftMm - 12;
  double y = topMm + 2;
  for (size_t i = from; i < to; ++i) {
    pg.Text(0, y, labelMm, rows[i].path, 8, false, Qt::AlignRight);
    const double len = barWidthMm * value(i) / top;
    p->fillRect(QRectF(pg.mm(barLeftMm), pg.mm(y + 1), pg.mm(len), pg.mm(kChartBarMm - 2.5)), Qt::black);
    y += kChartBarMm;
  }
  // The value axis: a line with five marks.
  p->setPen(QPen(Qt::black, pg.mm(0.2)));
  p->drawLine(QPointF(pg.mm(barLeftMm), pg.mm(topMm + 1)), QPointF(pg.mm(barLeftMm), pg.mm(y + 0.5)));
  p->drawLine(QPointF(pg.mm(barLeftMm), pg.mm(y + 0.5)), QPointF(pg.mm(barLeftMm + barWidthMm), pg.mm(y + 0.5)));
  for (int m = 0; m <= 4; ++m) {
    const double x = barLeftMm + barWidthMm * m / 4;
    p->drawLine(QPointF(pg.mm(x), pg.mm(y + 0.5)), QPointF(pg.mm(x), pg.mm(y + 1.5)));
    const double v = top * m / 4;
    const QString text = kind == AuditReportKind::ChartHits ? QString::number(v, 'f', v == std::floor(v) ? 0 : 1)
                                                            : QString::number(v, 'f', 2);
    pg.Text(x - 10, y + 1.5, 20, text, 7, false, Qt::AlignHCenter);
  }
}

}  // namespace

void PrintAuditReport(QPrinter* printer, AuditReportKind kind, const std::vector<AuditRow>& rows,
                      const QString& userText, const AuditPeriod& period, const QDateTime& printedAt) {
  // Set before the painter starts, so the first page already has this size and these margins.
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
  QPainter painter(printer);
  Page pg(printer, &painter);
  int page = 1;
  Header(pg, kind, userText, period, printedAt);
  const double bodyTop = kHeaderMm + 2;
  const double bodyBottom = pg.height() / pg.mm(1) - kFooterMm - 2;
  if (kind == AuditReportKind::Grid) {
    double y = bodyTop;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (y + kLineMm > bodyBottom) {
        Footer(pg, page);
        printer->newPage();
        ++page;
        Header(pg, kind, userText, period, printedAt);
        y = bodyTop;
      }
      // The position counts through the whole report and does not restart on a new page.
      const QString cells[] = {QString::number(i + 1), QString::number(rows[i].hits),
                               DurationText(rows[i].timeSpend), rows[i].path};
      for (int c = 0; c < 4; ++c) pg.Text(kColumns[c].x, y, kColumns[c].w, cells[c], 9);
      y += kLineMm;
    }
  } else {
    // The 15 mm are kept for the axis and its labels: (265 - 32 - 15) / 6 gives 36 bars. The lower
    // bound of 1 keeps the loop below advancing.
    const int perPage =
        std::max(1, std::min(kMaxBarsPerPage, int((bodyBottom - bodyTop - 15) / kChartBarMm)));
    size_t from = 0;
    // Runs at least once, so an empty report still shows its axis. With 80 rows the pages hold 36,
    // 36 and 8 bars.
    do {
      if (from > 0) {
        Footer(pg, page);
        printer->newPage();
        ++page;
        Header(pg, kind, userText, period, printedAt);
      }
      const size_t to = std::min(rows.size(), from + size_t(perPage));
      const double h = double(to - from) * kChartBarMm + 10;
      Chart(pg, kind, rows, from, to, QRectF(0, pg.mm(bodyTop), pg.width(), pg.mm(h)));
      from = to;
    } while (from < rows.size());
  }
  Footer(pg, page);
}

TfrmQRAudit::TfrmQRAudit(AuditReportKind kind, TDataSet* audit, QString userText, AuditPeriod period)
    : kind_(kind), audit_(audit), userText_(std::move(userText)), period_(period) {}

void TfrmQRAudit::Preview(QWidget* owner) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog rep(&printer, owner);
  rep.setWindowTitle(AuditReportTitle(kind_));
  const std::vector<AuditRow> rows = ReadAuditRows(audit_);
  // The preview can request painting repeatedly, so the rows are read once beforehand. Capturing
  // by reference works because exec() blocks while these locals live.
  QObject::connect(&rep, &QPrintPreviewDialog::paintRequested, &rep,
                   [&](QPrinter* p) { PrintAuditReport(p, kind_, rows, userText_, period_, PrintedAt); });
  rep.exec();
}

bool TfrmQRAudit::SaveAsPdf(const QString& fileName) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(fileName);
  PrintAuditReport(&printer, kind_, ReadAuditRows(audit_), userText_, period_, PrintedAt);
  // The painter ends when PrintAuditReport returns, which finishes the PDF before its size is
  // read.
  return QFileInfo(fileName).size() > 0;
}

}  // namespace velm::admin
