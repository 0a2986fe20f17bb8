// Rules of the console without tables: the argument rule, the log-in hours
// grid against the browser's own reading of the mask, the password rule and
// the statistics texts and dates.
#include "admin/AdminStatistics.h"
#include "admin/Admin_conndm.h"
#include "admin/Admin_maindm.h"
#include "admin/LoginHoursMask.h"
#include "store/Kestdm.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velm::admin;

TEST(AdminArguments, OnlyAFirstArgumentNetInAnyCaseUsesTheAlias) {
  const struct {
    QStringList args;
    bool alias;
  } cases[] = {
      {{"AdminVelm"}, false},         {{"AdminVelm", "net"}, true},        {{"AdminVelm", "NET"}, true},
      {{"AdminVelm", "Net"}, true},   {{"AdminVelm", "network"}, false},   {{"AdminVelm", "x", "net"}, false},
      {{"AdminVelm", "net", "x"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(UsesNetAlias(c.args), c.alias) << c.args.join(' ').toStdString();
}

namespace {

// A grid over a mask held in memory, counting the stores.
struct MemoryGrid {
  QString mask;
  int stores = 0;
  LoginHoursGrid grid;
  explicit MemoryGrid(QString m = {}) : mask(std::move(m)) {
    grid.ReadMask = [this] { return mask; };
    grid.StoreMask = [this](const QString& s) {
      mask = s;
      ++stores;
    };
  }
};

// A moment of the week (day 0 = Sunday) in a week that starts on Sunday 13 Dec 2026.
QDateTime Moment(int day, int hour, int minute) {
  return QDateTime(QDate(2026, 12, 13).addDays(day), QTime(hour, minute));
}

// The grid drawn in the quarter view must deny exactly where the browser refuses.
void ExpectGridAgreesWithBrowser(const QString& mask) {
  for (int day = 0; day < 7; ++day)
    for (int hour = 0; hour < 24; ++hour)
      for (int q = 0; q < 4; ++q) {
        const auto parts = CellParts(mask, hour * 4 + q + 1, day + 1, 2);
        ASSERT_EQ(parts.size(), 1u);
        ASSERT_EQ(parts[0].denied, !velm::IsTimeAllowedByMask(mask, Moment(day, hour, q * 15 + 7)))
            << "day " << day << " hour " << hour << " quarter " << q;
      }
}

}  // namespace

TEST(LoginHoursGrid, ClicksStoreTheCharactersTheBrowserReads) {
  const struct {
    int mode, column, row;
    int at;          // 0-based position in the mask
    char expected;
  } cases[] = {
      {1, 2, 2, 24, 'M'},    // half-hour view, Monday 0:30-1:00
      {2, 4, 1, 0, 'I'},     // quarter view, Sunday 0:45-1:00
      {0, 1, 1, 0, 'P'},     // hour view, Sunday 0:00-1:00
      {2, 96, 7, 167, 'I'},  // quarter view, Saturday 23:45-24:00
      {1, 47, 4, 95, 'D'},   // half-hour view, Wednesday 23:00-23:30
  };
  for (const auto& c : cases) {
    MemoryGrid g;
    g.grid.SetGridView(c.mode);
    g.grid.MouseDown(c.column, c.row);
    ASSERT_EQ(g.mask.size(), kMaskLength);
    EXPECT_EQ(g.mask.at(c.at), QLatin1Char(c.expected)) << c.mode << "/" << c.column << "/" << c.row;
    EXPECT_EQ(QString(g.mask).remove(c.at, 1), QString(167, 'A'));
    ExpectGridAgreesWithBrowser(g.mask);
  }
}

TEST(LoginHoursGrid, ShortAndOddMasksAreDrawnAndWrittenWhole) {
  // 100 characters: the hours after them are permitted; a change writes all 168.
  QString stored = QString(100, 'P');
  stored[5] = QChar('z');   // outside "A" to "P": drawn permitted
  ExpectGridAgreesWithBrowser(PadMask(stored).replace(5, 1, "A"));
  EXPECT_FALSE(CellParts(stored, 6, 1, 0)[0].denied);
  MemoryGrid g(stored);
  g.grid.MouseDown(1, 7);   // Saturday 0:00, beyond the stored text
  EXPECT_EQ(g.mask.size(), kMaskLength);
  EXPECT_EQ(g.mask.mid(100, 44), QString(44, 'A'));
  EXPECT_EQ(g.mask.at(144), QChar('P'));
  // An odd character keeps its low four bits when it is changed: 'z' = 65 + 57 -> 57 & 15 = 9.
  MemoryGrid odd(stored);
  odd.grid.SetGridView(2);
  odd.grid.MouseDown(5 * 4 + 2, 1);   // Sunday 5:15-5:30, bit 1
  EXPECT_EQ(odd.mask.at(5), QChar('A' + (9 | 2)));
}

TEST(LoginHoursGrid, AllDayAndHeaderSwitchBothWays) {
  MemoryGrid g;
  g.grid.MouseDown(0, 0);
  EXPECT_EQ(g.mask, QString(168, 'P'));
  g.grid.MouseDown(0, 0);
  EXPECT_EQ(g.mask, QString(168, 'A'));
  // A week not fully denied becomes fully denied.
  g.mask[30] = 'B';
  g.grid.MouseDown(0, 0);
  EXPECT_EQ(g.mask, QString(168, 'P'));

  // Day label: Tuesday all "P" <-> all "A", the other days stay.
  MemoryGrid d;
  d.grid.MouseDown(0, 3);
  EXPECT_EQ(d.mask.mid(48, 24), QString(24, 'P'));
  EXPECT_EQ(QString(d.mask).remove(48, 24), QString(144, 'A'));
  d.grid.MouseDown(0, 3);
  EXPECT_EQ(d.mask, QString(168, 'A'));

  // Header of hour 0 with Sunday "B": not every day has a denied quarter -> all "P"; again -> all "A".
  MemoryGrid h(QString(168, 'A').replace(0, 1, "B"));
  h.grid.MouseDown(1, 0);
  for (int day = 0; day < 7; ++day) EXPECT_EQ(h.mask.at(day * 24), QChar('P')) << day;
  h.grid.MouseDown(1, 0);
  EXPECT_EQ(h.mask, QString(168, 'A'));
  ExpectGridAgreesWithBrowser(h.mask);
}

TEST(LoginHoursGrid, ADragRepeatsTheFirstCellsOperation) {
  QString start(168, 'A');
  start[1] = 'C';   // Sunday 1:00 partly denied
  MemoryGrid g(start);
  g.grid.MouseDown(1, 1);   // permitted span -> the drag denies
  EXPECT_TRUE(g.grid.Painting);
  EXPECT_TRUE(g.grid.PaintDenies);
  EXPECT_TRUE(g.grid.MouseMove(2, 1));
  EXPECT_FALSE(g.grid.MouseMove(2, 0));   // header row: nothing
  EXPECT_FALSE(g.grid.MouseMove(0, 1));   // label column: nothing
  EXPECT_TRUE(g.grid.MouseMove(3, 2));
  EXPECT_EQ(g.mask.left(3), "PPA");   // the partly denied hour 1 is denied whole
  EXPECT_EQ(g.mask.at(26), QChar('P'));
  const int stores = g.stores;
  g.grid.MouseUp();
  EXPECT_FALSE(g.grid.MouseMove(4, 1));
  EXPECT_EQ(g.stores, stores);

  // Starting on a partly denied span permits everything passed over.
  MemoryGrid p(start);
  p.grid.MouseDown(2, 1);
  EXPECT_FALSE(p.grid.PaintDenies);
  p.grid.MouseMove(3, 1);
  EXPECT_EQ(p.mask, QString(168, 'A'));
}

TEST(LoginHoursGrid, HintsAndViewModes) {
  const struct {
    int mode, column, row;
    const char* hint;
  } cases[] = {
      {0, 1, 1, "0:00 - 1:00"},   {0, 24, 3, "23:00 - 24:00"},  {1, 47, 1, "23:00 - 23:30"},
      {1, 48, 1, "23:30 - 24:00"}, {2, 96, 1, "23:45 - 24:00"}, {2, 2, 1, "0:15 - 0:30"},
      {2, 3, 2, "0:30 - 0:45"},    {0, 6, 0, "5:00 - 6:00 for all days"},
      {0, 0, 0, "Switch all time"}, {0, 0, 2, "  Monday"},
  };
  for (const auto& c : cases) EXPECT_EQ(GridHint(c.column, c.row, c.mode), QString(c.hint)) << c.hint;
  LoginHoursGrid g;
  g.SetGridView(7);
  EXPECT_EQ(g.GridViewMode, 2);
  EXPECT_EQ(g.ColumnCount(), 97);
  g.SetGridView(-1);
  EXPECT_EQ(g.ColumnCount(), 25);
}

TEST(AdminPasswords, NewUserPasswordRule) {
  const struct {
    const char *password, *confirmation, *message;
    bool focusConfirmation;
  } cases[] = {
      {"abcde", "abcde", "Password should have at least 6 characters length", false},
      {"abcde", "other", "Password should have at least 6 characters length", false},
      {"abcdef", "abcdeF", "Passwords do not match", true},
      {"abcdef", "abcdef", "", false},
  };
  for (const auto& c : cases) {
    bool focus = !c.focusConfirmation;
    EXPECT_EQ(TdmMain::CheckNewPassword(c.password, c.confirmation, &focus), QString(c.message)) << c.password;
    EXPECT_EQ(focus, c.focusConfirmation) << c.password;
  }
}

TEST(AdminStatistics, DurationTextEventNamesAndPeriods) {
  const struct {
    double days;
    const char* text;
  } durations[] = {{1.5, "1 days 12:00:00"}, {0.25, "06:00:00"}, {2, "2 days 00:00:00"},
                   {0, "00:00:00"},        {1.0 / 86400 * 61, "00:01:01"}, {0.99999999, "1 days 00:00:00"}};
  for (const auto& d : durations) EXPECT_EQ(DurationText(d.days), QString(d.text)) << d.days;

  const std::pair<int, const char*> names[] = {{1, "ok"},          {100, "first start"}, {101, "start"},
                                               {102, "end"},       {103, "login ok"},    {104, "login error"},
                                               {105, "end of permitted hours"},          {7, "unknown"}};
  for (auto [id, name] : names) EXPECT_EQ(EventName(id), QString(name)) << id;

  EXPECT_EQ(WeekStart(QDate(2026, 12, 19)), QDate(2026, 12, 13));   // Saturday: six days back
  EXPECT_EQ(WeekStart(QDate(2026, 12, 13)), QDate(2026, 12, 13));   // Sunday: today
  EXPECT_EQ(WeekStart(QDate(2026, 12, 14)), QDate(2026, 12, 13));
  EXPECT_EQ(MonthStart(QDate(2026, 12, 19)), QDate(2026, 12, 1));
}

// The desktop's short date, with fixed-width digits so the date edits can
// mask it; a short date without a numeric month or a separator reads ISO.
TEST(AdminStatistics, DateFormatFollowsTheLocalesShortDate) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "MM/dd/yyyy"}, {"de_DE", "dd.MM.yyyy"}, {"en_GB", "dd/MM/yyyy"}, {"nl_NL", "dd-MM-yyyy"},
      {"sv_SE", "yyyy-MM-dd"}, {"hu_HU", "yyyy.MM.dd"}, {"bg_BG", "dd.MM.yyyy"}, {"ar_EG", "dd/MM/yyyy"},
      {"C", "yyyy-MM-dd"},
  };
  for (auto [locale, format] : cases) EXPECT_EQ(DateFormatOf(QLocale(locale)), QString(format)) << locale;
  EXPECT_EQ(ConsoleDateFormat(), DateFormatOf(QLocale::system()));
}
