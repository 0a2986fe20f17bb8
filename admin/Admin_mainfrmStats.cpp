// The page "Statistics" of the console's main window.
#include "admin/AdminStatistics.h"
#include "admin/Admin_maindm.h"
#include "admin/Admin_mainfrm.h"
#include "admin/AdminDialogs.h"
#include "admin/Admin_qrauditcharthitfrm.h"
#include "admin/Admin_qrauditcharttimefrm.h"
#include "admin/Admin_qrauditgridfrm.h"
#include "admin/TableColumns.h"
#include "components/Qendateedit.h"
#include "platform/ads/DataSetModel.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QValueAxis>

namespace velm::admin {

namespace {


// Builds the row of buttons that moves through one data set. The lambdas keep the bare ds pointer,
// so the data set must stay alive as long as the buttons can be clicked.
QWidget* Navigator(QWidget* parent, TDataSet* ds) {
  auto* bar = new QWidget(parent);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  // Both bookmark buttons share this one value. It lives on the heap because the handlers are
  // copied into the connections and run after this function has returned. The start value 0 stands
  // for no bookmark.
  auto mark = std::make_shared<TBookmark>(0);
  const std::pair<const char*, std::function<void()>> buttons[] = {
      {"|<", [ds] { ds->First(); }},        {"<<", [ds] { ds->MoveBy(-10); }}, {"<", [ds] { ds->Prior(); }},
      {">", [ds] { ds->Next(); }},          {">>", [ds] { ds->MoveBy(10); }},  {">|", [ds] { ds->Last(); }},
      {"Refresh", [ds] { ds->Refresh(); }}, {"Bookmark", [ds, mark] { *mark = ds->GetBookmark(); }},
      {"Go to bookmark", [ds, mark] {
         if (*mark && ds->BookmarkValid(*mark)) ds->GotoBookmark(*mark);
       }}};
  for (const auto& [text, action] : buttons) {
    auto* b = new QToolButton(bar);
    b->setText(QLatin1String(text));
    // Qt does not support exceptions thrown out of a slot, so errors of the data set become a
    // message here.
    QObject::connect(b, &QToolButton::clicked, bar, [action, bar] {
      try {
        if (action) action();
      } catch (const std::exception& e) {
        Dialogs().message(bar, QString::fromUtf8(e.what()));
      }
    });
    layout->addWidget(b);
  }
  layout->addStretch();
  return bar;
}

// Makes a read-only table whose current row and the data set's record follow each other. A view
// does not own its model, so the model goes into the caller's unique_ptr. The data set is taken
// from the source once, so clicks would not follow another one assigned later.
QTableView* Grid(QWidget* parent, std::unique_ptr<DataSetModel>& model, TDataSource* source, const QStringList& columns) {
  auto* view = new QTableView(parent);
  model = std::make_unique<DataSetModel>(source);
  model->ReadOnly = true;
  view->setModel(model.get());
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setWordWrap(true);
  view->verticalHeader()->hide();
  KeepColumns(view, model.get(), columns);
  DataSetModel* m = model.get();
  TDataSet* ds = source->DataSet();
  // Rows count from 0 and RecNo from 1, so row 0 is record 1. The comparisons here and in the next
  // connection stop the two from answering each other endlessly.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view, [ds](const QModelIndex& i) {
    if (i.isValid() && ds->Active() && ds->RecNo() != i.row() + 1) ds->SetRecNo(i.row() + 1);
  });
  QObject::connect(m, &DataSetModel::CurrentRowChanged, view, [view](int row) {
    if (row >= 0 && view->currentIndex().row() != row) view->selectRow(row);
  });
  return view;
}

QChartView* BarChart(QWidget* parent, const QString& title) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->legend()->hide();
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMouseTracking(true);
  return view;
}

}  // namespace

QWidget* TfrmMain::BuildStatisticsPage() {
  auto* page = new QWidget;
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("User: "), page));
  cbUser = new QComboBox(page);
  cbUser->setObjectName(QStringLiteral("cbUser"));
  cbUser->setMinimumWidth(180);
  top->addWidget(cbUser);
  // Radio buttons with the same parent exclude each other, so this box holds just the two user
  // choices together.
  auto* rgUser = new QGroupBox(page);
  auto* rgLayout = new QHBoxLayout(rgUser);
  rbDefaultUser = new QRadioButton(QStringLiteral("Default user"), rgUser);
  rbSingleUser = new QRadioButton(QStringLiteral("Single user"), rgUser);
  rgLayout->addWidget(rbDefaultUser);
  rgLayout->addWidget(rbSingleUser);
  top->addWidget(rgUser);
  top->addStretch();
  FillUserList();
  connect(rbDefaultUser, &QRadioButton::clicked, this, &TfrmMain::rgUserClick);
  connect(rbSingleUser, &QRadioButton::clicked, this, &TfrmMain::rgUserClick);
  // activated comes only from a choice by hand, not from setCurrentIndex, so FillUserList and
  // rgUserClick can change the box without starting another query.
  connect(cbUser, qOverload<int>(&QComboBox::activated), this, &TfrmMain::rgUserClick);

  auto* tabs = new QTabWidget(page);
  auto* events = new QWidget;
  auto* eventsLayout = new QVBoxLayout(events);
  eventsLayout->addWidget(Navigator(events, dm_->qStatEvent));
  gridEvents = Grid(events, eventsModel_, dm_->dsStatEvent,
                    {QStringLiteral("EVENT_ID"), QStringLiteral("NAME"), QStringLiteral("EVENT_TIME"),
                     QStringLiteral("EVENT_TEXT")});
  gridEvents->setObjectName(QStringLiteral("gridEvents"));
  eventsLayout->addWidget(gridEvents);
  tabs->addTab(events, QStringLiteral("Program events"));

  auto* tracking = new QWidget;
  auto* trackingLayout = new QVBoxLayout(tracking);
  trackingLayout->addWidget(Navigator(tracking, dm_->qStatTracking));
  gridTracking = Grid(tracking, trackingModel_, dm_->dsStatTracking, {QStringLiteral("ACCESS_TIME"), QStringLiteral("URL")});
  gridTracking->setObjectName(QStringLiteral("gridTracking"));
  trackingLayout->addWidget(gridTracking, 3);
  trackingLayout->addWidget(new QLabel(QStringLiteral("  Referer:"), tracking));
  mReferrer = new QPlainTextEdit(tracking);
  mReferrer->setReadOnly(true);
  trackingLayout->addWidget(mReferrer, 1);
  connect(dm_->dsStatTracking, &TDataSource::Scrolled, this, [this] { ShowReferrer(); });
  connect(dm_->dsStatTracking, &TDataSource::DataSetChanged, this, [this] { ShowReferrer(); });
  tabs->addTab(tracking, QStringLiteral("Tracking"));
  tabs->addTab(BuildAuditTab(), QStringLiteral("Audit"));

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addWidget(tabs, 1);
  // Connected after BuildAuditTab, because FillCharts uses both charts without checking them for
  // null.
  connect(dm_->dsStatAudit, &TDataSource::DataSetChanged, this, [this] { FillCharts(); });
  return page;
}

QWidget* TfrmMain::BuildAuditTab() {
  auto* tab = new QWidget;
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("From"), tab));
  deStatFrom = new TqenDateEdit(tab);
  deStatFrom->setObjectName(QStringLiteral("deStatFrom"));
  bar->addWidget(deStatFrom);
  bar->addWidget(new QLabel(QStringLiteral("To"), tab));
  deStatTo = new TqenDateEdit(tab);
  deStatTo->setObjectName(QStringLiteral("deStatTo"));
  bar->addWidget(deStatTo);
  const QString format = ConsoleDateFormat();
  velm::ShortDateFormat dates{format, QLatin1Char('-')};
  // The separator is the first character of the format that is not d, M or y: dd.MM.yyyy gives a
  // dot. A format without such a character keeps the dash.
  for (QChar ch : format)
    if (ch != QLatin1Char('d') && ch != QLatin1Char('M') && ch != QLatin1Char('y')) {
      dates.separator = ch;
      break;
    }
  for (TqenDateEdit* e : {deStatFrom, deStatTo}) {
    e->SetDateFormat(dates);
    e->setFixedWidth(110);
    // textChanged fires for SetDate as well as for typing. statsReady_ lets other methods set a
    // date without a query for a half-changed period.
    connect(e, &QLineEdit::textChanged, this, [this] {
      if (statsReady_) rgUserClick();
    });
  }
  const std::pair<const char*, void (TfrmMain::*)()> buttons[] = {{"Today", &TfrmMain::bStatTodayClick},
                                                                 {"This week", &TfrmMain::bStatWeekClick},
                                                                 {"This month", &TfrmMain::bStatMonthClick}};
  for (auto [caption, handler] : buttons) {
    auto* b = new QPushButton(QLatin1String(caption), tab);
    connect(b, &QPushButton::clicked, this, handler);
    bar->addWidget(b);
  }
  auto* order = new QGroupBox(QStringLiteral("order"), tab);
  auto* orderLayout = new QHBoxLayout(order);
  rbOrderTime = new QRadioButton(QStringLiteral("time spend"), order);
  rbOrderHits = new QRadioButton(QStringLiteral("page hits"), order);
  rbOrderTime->setChecked(true);
  orderLayout->addWidget(rbOrderTime);
  orderLayout->addWidget(rbOrderHits);
  connect(rbOrderTime, &QRadioButton::clicked, this, &TfrmMain::rgUserClick);
  connect(rbOrderHits, &QRadioButton::clicked, this, &TfrmMain::rgUserClick);
  bar->addWidget(order);
  bStatAuditReport = new QPushButton(QStringLiteral("Report"), tab);
  bStatAuditReport->setObjectName(QStringLiteral("bStatAuditReport"));
  connect(bStatAuditReport, &QPushButton::clicked, this, &TfrmMain::bStatAuditReportClick);
  bar->addWidget(bStatAuditReport);
  bar->addStretch();

  pcStat = new QTabWidget(tab);
  pcStat->setTabPosition(QTabWidget::West);
  auto* gridTab = new QWidget;
  auto* gridLayout = new QVBoxLayout(gridTab);
  gridLayout->addWidget(Navigator(gridTab, dm_->qStatAudit));
  gridAudit = Grid(gridTab, auditModel_, dm_->dsStatAudit,
                   {QStringLiteral("SUM_A"), QStringLiteral("SUM_T"), QStringLiteral("PATH")});
  gridAudit->setObjectName(QStringLiteral("gridAudit"));
  gridLayout->addWidget(gridAudit);
  pcStat->addTab(gridTab, QStringLiteral("Grid"));
  // MakeReport picks the report by tab number: 0 is the grid, 1 the hits and 2 the time. The order
  // of these tabs has to match it.
  auto chartTab = [&](QChartView*& view, QLabel*& label, const char* title, const char* tabName) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    view = BarChart(w, QLatin1String(title));
    label = new QLabel(QStringLiteral("Url"), w);
    l->addWidget(view, 1);
    l->addWidget(label);
    pcStat->addTab(w, QLatin1String(tabName));
  };
  chartTab(DBChart1, lStatUrlHits, "Page hits chart", "Chart hits");
  chartTab(DBChart2, lStatUrlTimes, "Time spend chart (in days)", "Chart time");

  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(bar);
  layout->addWidget(pcStat, 1);
  ShowReport = [this](TfrmQRAudit& report) { report.Preview(this); };
  return tab;
}

// The caller owns the report. It gets the audit query itself, with the user and period as the
// controls show them at this moment.
std::unique_ptr<TfrmQRAudit> TfrmMain::MakeReport() const {
  const QString user = ReportUserText();
  const AuditPeriod period{DateOf(deStatFrom), DateOf(deStatTo)};
  switch (pcStat->currentIndex()) {
    case 0: return std::make_unique<TfrmQRAuditGrid>(dm_->qStatAudit, user, period);
    case 1: return std::make_unique<TfrmQRAuditChartHit>(dm_->qStatAudit, user, period);
    default: return std::make_unique<TfrmQRAuditChartTime>(dm_->qStatAudit, user, period);
  }
}

// Rebuilds the list and keeps the chosen user by id, not by position. If id 7 was selected it is
// selected again wherever it now stands; if it is gone, findData gives -1. The index has to be set
// in either case, since a combo box filled from empty selects its first item by itself.
void TfrmMain::FillUserList() {
  if (!cbUser) return;
  const QVariant current = cbUser->currentData();
  cbUser->clear();
  TAdsTable* t = dm_->tblStatUser;
  if (t->Active()) {
    for (int r = 0; r < t->RecordCount(); ++r)
      cbUser->addItem(t->RowValue(r, t->FieldByName(QStringLiteral("USERNAME"))->Index()).toString(),
                      t->RowValue(r, t->FieldByName(QStringLiteral("USERID"))->Index()).toInt());
  }
  cbUser->setCurrentIndex(current.isValid() ? cbUser->findData(current) : -1);
}

// The typed text counts as long as it can be parsed; otherwise, as with a half-typed date, the
// edit's own Date is used.
QDate TfrmMain::DateOf(TqenDateEdit* edit) const {
  if (auto parsed = edit->DateFormat().Parse(edit->text())) return *parsed;
  return edit->Date();
}

// Reads the user, period and order from the controls and queries the statistics again. With nobody
// chosen, id is 0 and auditUser is -1; a single user with id 7 gives 7 for both.
void TfrmMain::rgUserClick() {
  const bool single = rbSingleUser->isChecked();
  cbUser->setEnabled(single);
  if (!single) cbUser->setCurrentIndex(-1);
  const int id = cbUser->currentIndex() >= 0 ? cbUser->currentData().toInt() : 0;
  // The audit sums the user the report's header names, or everyone.
  const int auditUser = single && cbUser->currentIndex() >= 0 ? id : -1;
  try {
    dm_->RefreshStatistics(id, auditUser, DateOf(deStatFrom), DateOf(deStatTo), rbOrderHits->isChecked());
  } catch (const std::exception& e) {
    Dialogs().message(this, QString::fromUtf8(e.what()));
  }
}

// The condition matches the one for auditUser in rgUserClick, so the header names a user just when
// the audit is limited to one. Change the two together.
QString TfrmMain::ReportUserText() const {
  if (rbSingleUser->isChecked() && cbUser->currentIndex() >= 0) return cbUser->currentText();
  return QLatin1String(kAllUsers);
}

void TfrmMain::bStatTodayClick() {
  const QDate today = Today();
  statsReady_ = false;
  deStatFrom->SetDate(today);
  statsReady_ = true;
  deStatTo->SetDate(today);
  rgUserClick();
}

// The period ends today, not at the end of the week. Both dates change quietly, and the call at
// the end queries even when the texts stayed the same and no signal came.
void TfrmMain::bStatWeekClick() {
  const QDate today = Today();
  statsReady_ = false;
  deStatFrom->SetDate(WeekStart(today));
  deStatTo->SetDate(today);
  statsReady_ = true;
  rgUserClick();
}

void TfrmMain::bStatMonthClick() {
  const QDate today = Today();
  statsReady_ = false;
  deStatFrom->SetDate(MonthStart(today));
  deStatTo->SetDate(today);
  statsReady_ = true;
  rgUserClick();
}

// The report is destroyed when this method returns, so ShowReport must be done with it by then and
// must not keep the reference.
void TfrmMain::bStatAuditReportClick() {
  const std::unique_ptr<TfrmQRAudit> report = MakeReport();
  if (ShowReport) ShowReport(*report);
}

// Without an open query, a row or the REFERRER column the box is cleared, so it does not keep the
// text of an earlier row.
void TfrmMain::ShowReferrer() {
  TAdsQuery* q = dm_->qStatTracking;
  const bool row = q->Active() && !q->IsEmpty() && q->FindField(QStringLiteral("REFERRER"));
  mReferrer->setPlainText(row ? q->FieldByName(QStringLiteral("REFERRER"))->AsString() : QString());
}

void TfrmMain::FillCharts() {
  const std::vector<AuditRow> rows = ReadAuditRows(dm_->qStatAudit);
  const std::pair<QChartView*, QLabel*> charts[] = {{DBChart1, lStatUrlHits}, {DBChart2, lStatUrlTimes}};
  for (int which = 0; which < 2; ++which) {
    QChart* chart = charts[which].first->chart();
    chart->removeAllSeries();
    // removeAllSeries deletes the old series, but removeAxis hands the axis back to the caller,
    // who has to delete it. Otherwise old axes would pile up in memory with each refill.
    for (QAbstractAxis* axis : chart->axes()) {
      chart->removeAxis(axis);
      delete axis;
    }
    auto* series = new QHorizontalBarSeries;
    auto* set = new QBarSet(QString());
    set->setColor(Qt::red);
    QStringList categories;
    double top = 0;
    // Runs from last to first, because a horizontal bar chart puts its first category at the
    // bottom; this way the first row ends up on top. The test before the decrement suits the
    // unsigned index: 3 rows give 2, 1, 0, and no rows give none.
    for (size_t i = rows.size(); i-- > 0;) {
      const double v = which == 0 ? double(rows[i].hits) : rows[i].timeSpend;
      *set << v;
      top = std::max(top, v);
      // A bar category axis does not take duplicate names, and a missing one would shift the
      // labels against the bars. Equal paths are told apart by trailing spaces: the second "/a"
      // becomes "/a ".
      QString label = rows[i].path;
      while (categories.contains(label)) label += QLatin1Char(' ');
      categories << label;
    }
    series->append(set);
    chart->addSeries(series);
    auto* y = new QBarCategoryAxis;
    y->append(categories);
    // Beyond 40 rows the names beside the bars are hidden; hovering over a bar still shows its
    // path below the chart.
    y->setLabelsVisible(rows.size() <= 40);
    auto* x = new QValueAxis;
    // An empty or all-zero result gets the range 0 to 1, since 0 to 0 would have no extent.
    x->setRange(0, top > 0 ? top : 1);
    x->applyNiceNumbers();
    if (which == 0) x->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(y);
    series->attachAxis(x);
    QLabel* label = charts[which].second;
    // The lambda keeps its own copy of categories, in the same order as the bars, so index fits
    // both. The connection goes away when the next refill deletes the series. trimmed drops the
    // spaces added to duplicates.
    connect(series, &QHorizontalBarSeries::hovered, label, [label, categories](bool on, int index) {
      if (on && index >= 0 && index < categories.size()) label->setText(categories.at(index).trimmed());
    });
  }
}

}  // namespace velm::admin
