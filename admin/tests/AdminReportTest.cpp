// The three audit reports written as PDF and read back as text.
#include "admin/Admin_qrauditcharthitfrm.h"
#include "admin/Admin_qrauditcharttimefrm.h"
#include "admin/Admin_qrauditgridfrm.h"
#include "admin/AdminStatistics.h"
#include "admin/tests/AdminTestSupport.h"

#include <QRegularExpression>

using namespace velm::admin;
using namespace velm::admin::test;

class AdminReports : public AdminFolderTest {
 protected:
  // The base set-up has to come first, since the rows and the data module need its folder and
  // connection.
  void SetUp() override {
    AdminFolderTest::SetUp();
    const QDateTime day(QDate(2026, 12, 10), QTime(10, 0));
    AddAudit(1, "alpha.example/news", day, 7, 1.5);
    AddAudit(2, "beta.example", day, 12, 0.25);
    dm = std::make_unique<TdmMain>(&conn);
    // Ordered by time spent, alpha (1.5 days, 7 hits) precedes beta (0.25 days, 12 hits); by hits
    // it would be the other way round, so the row order in a report shows which one was used.
    dm->RefreshStatistics(0, -1, day.date(), day.date(), false);
  }
  QString Render(TfrmQRAudit& form) {
    // A fixed print time keeps the text independent of the clock, so the header's date and time
    // can be compared exactly.
    form.PrintedAt = QDateTime(QDate(2026, 12, 11), QTime(8, 30));
    return PdfTextOf(form, home.root() + "/report.pdf");
  }
  std::unique_ptr<TdmMain> dm;
  const AuditPeriod period{QDate(2026, 12, 10), QDate(2026, 12, 10)};
};

TEST_F(AdminReports, GridReportPrintsTitleCaptionsRowsAndPage) {
  TfrmQRAuditGrid form(dm->qStatAudit, "all users", period);
  const QString text = Render(form);
  for (const QString& s : {QString("Audit report: grid mode"), QString("Position"), QString("Hits"),
                           QString("Time spend"), QString("Path"), QString("all users"),
                           DateText(QDate(2026, 12, 11)) + " 08:30:00", QString("Page 1")})
    EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
  // One line per row, in the query's order (time spent first), numbered.
  const QRegularExpression first(R"(1\s+7\s+1 days 12:00:00\s+alpha\.example/news)");
  // Position, hits, time and path must follow one another with nothing but white space between
  // them, which ties the values to one row.
  const QRegularExpression second(R"(2\s+12\s+06:00:00\s+beta\.example)");
  EXPECT_TRUE(text.contains(first)) << text.toStdString();
  EXPECT_TRUE(text.contains(second)) << text.toStdString();
  EXPECT_LT(text.indexOf(first), text.indexOf(second));
}

// Both charts are rendered to the same path one after the other; each text is read back before the
// next report replaces the file.
TEST_F(AdminReports, ChartReportsPrintTitleUserAndBarLabels) {
  TfrmQRAuditChartHit hits(dm->qStatAudit, "ann", period);
  const QString h = Render(hits);
  TfrmQRAuditChartTime time(dm->qStatAudit, "ann", period);
  const QString t = Render(time);
  EXPECT_TRUE(h.contains("Audit report: chart mode (Hits)")) << h.toStdString();
  EXPECT_TRUE(t.contains("Audit report: chart mode (Time spend)")) << t.toStdString();
  for (const QString& text : {h, t})
    for (const char* s : {"ann", "alpha.example/news", "beta.example", "Page 1"})
      EXPECT_TRUE(text.contains(s)) << s << "\n" << text.toStdString();
}

TEST_F(AdminReports, AnEmptyPeriodStillPrintsHeaderAndFooterAndManyRowsMakePages) {
  // "From" lies a day after "To", so the query returns no rows, and the report has to manage
  // without any.
  dm->RefreshStatistics(0, -1, QDate(2026, 12, 11), QDate(2026, 12, 10), false);
  TfrmQRAuditGrid empty(dm->qStatAudit, "all users", {QDate(2026, 12, 11), QDate(2026, 12, 10)});
  const QString text = Render(empty);
  EXPECT_TRUE(text.contains("Audit report: grid mode"));
  EXPECT_TRUE(text.contains("Page 1"));
  EXPECT_FALSE(text.contains("alpha.example"));

  const QDateTime day(QDate(2026, 12, 12), QTime(9, 0));
  // Row i has i thousandths of a day, so the order by time runs from p119 down to p000, which has
  // no time at all and must come out at position 120.
  for (int i = 0; i < 120; ++i) AddAudit(3, QString("p%1.example").arg(i, 3, 10, QChar('0')), day, 1, i / 1000.0);
  dm->RefreshStatistics(0, -1, day.date(), day.date(), false);
  TfrmQRAuditGrid many(dm->qStatAudit, "all users", {day.date(), day.date()});
  const QString pages = Render(many);
  EXPECT_TRUE(pages.contains("Page 3")) << pages.toStdString();
  // Every page's header says which days the rows cover.
  EXPECT_EQ(pages.count(AuditPeriodText({day.date(), day.date()})), 3) << pages.toStdString();
  EXPECT_TRUE(pages.contains("p000.example"));
  EXPECT_TRUE(pages.contains(QRegularExpression(R"(120\s+1\s+00:00:00\s+p000\.example)")));
}
