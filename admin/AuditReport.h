#pragma once
// The three printed audit reports (grid, chart of hits, chart of time spent)
// over the rows of the audit query: A4 portrait, 10 mm margins, a framed page
// header with the title, the period the rows cover, the time of printing and
// the user line, and a framed page footer with the page number. Printed also
// when there are no rows.
#include "platform/ads/DataSet.h"

#include <QDateTime>
#include <QString>
#include <vector>

class QPrinter;
class QWidget;

namespace velm::admin {

enum class AuditReportKind { Grid, ChartHits, ChartTime };

struct AuditRow {
  qint64 hits = 0;
  double timeSpend = 0;
  QString path;
};

// The days whose audit rows the report sums, "From" and "To" both included.
struct AuditPeriod {
  QDate from, to;
};

QString AuditReportTitle(AuditReportKind kind);
// "Period: <from> - <to>", in the console's date format.
QString AuditPeriodText(const AuditPeriod& period);
// The rows of the audit query as they stand, in its order.
std::vector<AuditRow> ReadAuditRows(TDataSet* audit);

// Sets the printer's page (A4 portrait, 10 mm margins) and paints the report.
void PrintAuditReport(QPrinter* printer, AuditReportKind kind, const std::vector<AuditRow>& rows,
                      const QString& userText, const AuditPeriod& period, const QDateTime& printedAt);

// A report form: the report `rep` on the audit query and the header label
// `lUser`, shown in the print preview window (which prints or saves a PDF).
class TfrmQRAudit {
 public:
  TfrmQRAudit(AuditReportKind kind, TDataSet* audit, QString userText, AuditPeriod period);
  virtual ~TfrmQRAudit() = default;
  // The preview window, modal; returns when it is closed.
  void Preview(QWidget* owner);
  // The report straight into a PDF file; false when it cannot be written.
  bool SaveAsPdf(const QString& fileName);
  // The text of the header label.
  QString lUserPrint() const { return userText_; }
  AuditReportKind Kind() const { return kind_; }
  const AuditPeriod& Period() const { return period_; }
  // The clock of "printed at"; tests give their own.
  QDateTime PrintedAt = QDateTime::currentDateTime();

 private:
  AuditReportKind kind_;
  TDataSet* audit_;
  QString userText_;
  AuditPeriod period_;
};

}  // namespace velm::admin
