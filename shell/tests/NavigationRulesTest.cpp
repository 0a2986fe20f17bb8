// Rules of the page event handlers and of the page commands.
#include "shell/MainfrmDocumentRules.h"
#include "shell/MainfrmNavigationRules.h"

#include <gtest/gtest.h>

namespace {

using velm::NewWindowTarget;

TEST(NavigationRules, ProgressPercent) {
  struct Case {
    // The percentage is cut toward zero, so -1 of 10000 gives 0 while -1 of 50 gives -2. Progress
    // past the maximum gives 0, not 150, and a maximum of zero or less gives 0. The last case
    // needs a product wider than 32 bits: 2000000000 * 100 overflows an int before the division.
    int progress, max, percent;
  } cases[] = {{50, 200, 25}, {0, 0, 0}, {5, -1, 0}, {300, 200, 0}, {200, 200, 100},
               {-1, 10000, 0}, {-1, 50, -2}, {2000000000, 2100000000, 95}};
  for (const Case& c : cases)
    EXPECT_EQ(velm::ProgressPercent(c.progress, c.max), c.percent) << c.progress << "/" << c.max;
}

TEST(NavigationRules, NewWindowTableCellByCell) {
  // Rows: opener PopupMode 0..3; columns: setting popups 0..2.
  const NewWindowTarget B = NewWindowTarget::Blocked, W = NewWindowTarget::PopupWindow, P = NewWindowTarget::Page;
  // Only opener mode 0 takes all three outcomes from the setting. Mode 1 blocks whatever the
  // setting is, modes 2 and 3 force a page or a popup window, and setting 0 blocks in every mode.
  const NewWindowTarget table[4][3] = {{B, W, P}, {B, B, B}, {B, P, P}, {B, W, W}};
  for (int mode = 0; mode < 4; ++mode)
    for (int popups = 0; popups < 3; ++popups)
      EXPECT_EQ(velm::NewWindowFor(mode, popups), table[mode][popups]) << "mode " << mode << " popups " << popups;
}

TEST(NavigationRules, EngineErrorPagesGiveWayToInternalOnes) {
  // The address after # wins over the second argument, so "loc" does not appear in the result.
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/dnserror.htm#http://gone.example/x", "loc"),
            "http://velmorant/error/dns?http://gone.example/x");
  EXPECT_EQ(velm::ErrorPageReplacement("RES://VELMORANT-ENGINE/HTTP_404.HTM#http://h/missing", ""),
            "http://velmorant/error/404?http://h/missing");
  // Without a fragment, the second argument supplies the failed address.
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/dnserror.htm", "http://asked/"),
            "http://velmorant/error/dns?http://asked/");
  // The file name alone is not enough: an ordinary http page called dnserror.htm gets an empty
  // result, meaning no replacement.
  EXPECT_EQ(velm::ErrorPageReplacement("http://h/dnserror.htm#x", "loc"), "");
  // The failed address is cut to 1000 characters; the prefix is not counted in that limit.
  const QString longUrl = "res://velmorant-engine/dnserror.htm#" + QString(1500, 'a');
  EXPECT_EQ(velm::ErrorPageReplacement(longUrl, "").size(), QString("http://velmorant/error/dns?").size() + 1000);
  // What an address cannot hold is escaped, escapes stay as they were, and
  // the error page of an error page is none: the first one stays.
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/dnserror.htm#http://bad host/a%20b?q=\"x\"", ""),
            "http://velmorant/error/dns?http://bad%20host/a%20b?q=%22x%22");
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/dnserror.htm#http://velmorant/error/dns?http://bad host/", ""), "");
  // The check against nesting error pages also covers the fallback address and ignores case.
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/http_404.htm", "HTTP://VELMORANT/ERROR/404?http://h/"), "");
  // No error page shows a command, which the address box would then hold.
  for (const char* command : {"res://velmorant-engine/http_404.htm#zaziv://app/tools/settings/",
                              "res://velmorant-engine/dnserror.htm#ZaZiv:app/pwn?case=70",
                              "res://velmorant-engine/dnserror.htm#zaziv%3A//app/", "res://velmorant-engine/http_404.htm#velmorant:x"})
    EXPECT_EQ(velm::ErrorPageReplacement(command, ""), "") << command;
  // A command is refused from the fallback argument just as from the fragment.
  EXPECT_EQ(velm::ErrorPageReplacement("res://velmorant-engine/dnserror.htm", "zaziv://app/"), "");
  EXPECT_EQ(velm::CancelledNavigationAddress("res://velmorant-engine/navcancl.htm#http://x/"),
            "http://velmorant/canceled?#http://x/");
  EXPECT_EQ(velm::CancelledNavigationAddress("http://x/"), "");
}

TEST(NavigationRules, VisitsThatCount) {
  EXPECT_TRUE(velm::CountsAsVisit("http://h/"));
  for (const char* none : {"", "  ", "about:blank", "http://velmorant/about", "HTTP://VELMORANT/ERROR/dns?x"})
    EXPECT_FALSE(velm::CountsAsVisit(none)) << none;
  // Keys are cut to 200 characters, so longer addresses that differ only after that point share a
  // key.
  EXPECT_EQ(velm::HistoryKey(QString(250, 'u')).size(), 200);
}

TEST(PageCommandRules, ScheduleAttributes) {
  int interval = 0, unit = 0;
  struct Repeat {
    const char* text;
    bool repeat;
    int interval, unit;
  } repeats[] = {{"3W", true, 3, 2}, {"h", true, 1, 1}, {"2h", true, 2, 1}, {"-3d", true, 3, 0},
                 {"xm", true, 1, 3}, {"4q", true, 4, 4}, {"5", false, 0, 0}, {"5x", false, 0, 0}, {"", false, 0, 0}};
  for (const Repeat& r : repeats) {
    // Cleared for each case so that a result left by the previous one cannot make this one pass.
    interval = unit = 0;
    EXPECT_EQ(velm::ParseRepeat(r.text, &interval, &unit), r.repeat) << r.text;
    if (r.repeat) EXPECT_EQ(std::make_pair(interval, unit), std::make_pair(r.interval, r.unit)) << r.text;
  }
  // Each digit from 1 to 7 sets bit digit - 1, in any order: "17" gives 1 + 64 = 65. With no such
  // digit, as in "" or "089", the result is 255.
  EXPECT_EQ(velm::ParseRepeatOn("17"), 65);
  EXPECT_EQ(velm::ParseRepeatOn("71"), 65);
  EXPECT_EQ(velm::ParseRepeatOn("23456"), 62);
  EXPECT_EQ(velm::ParseRepeatOn(""), 255);
  EXPECT_EQ(velm::ParseRepeatOn("089"), 255);
  // A negative delay becomes 10, while text that is no number gives 0, which a request treats as
  // no delay.
  EXPECT_EQ(velm::ParseAfter("-5"), 10);
  EXPECT_EQ(velm::ParseAfter("30"), 30);
  EXPECT_EQ(velm::ParseAfter("soon"), 0);

  EXPECT_EQ(velm::ParseEventDateTime("12/31/2026 23:59:58"), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
  // A two-digit year lands in the 2000s, and a missing time means midnight.
  EXPECT_EQ(velm::ParseEventDateTime("01/02/27"), QDateTime(QDate(2027, 1, 2), QTime(0, 0)));
  EXPECT_FALSE(velm::ParseEventDateTime("31/12/2026").isValid());  // month first
  EXPECT_FALSE(velm::ParseEventDateTime("2026-12-31").isValid());
  EXPECT_EQ(velm::ParseEventTime("07:30:05"), QTime(7, 30, 5));

  EXPECT_TRUE(velm::NavigateInNewTab("1"));
  EXPECT_TRUE(velm::NavigateInNewTab("yes"));
  for (const char* same : {"", "0", "false", "FALSE"}) EXPECT_FALSE(velm::NavigateInNewTab(same)) << same;
  EXPECT_EQ(velm::SortModeOfOrder("URL"), 1);
  EXPECT_EQ(velm::SortModeOfOrder("label"), 0);
  EXPECT_EQ(velm::SortModeOfOrder("Time"), 2);
  // An unknown order gives -1, apart from the valid modes 0 to 2.
  EXPECT_EQ(velm::SortModeOfOrder("size"), -1);
}

TEST(PageCommandRules, RequestStartsFromDatetimeOrAfter) {
  const QDateTime now(QDate(2026, 12, 14), QTime(9, 20));
  QMap<QString, QString> attributes{{"url", "http://h/"}, {"after", "-5"}};
  // Captures the map by reference, so later edits to it are seen by the next parse; an already
  // parsed request needs parsing again.
  auto read = [&](const QString& n) { return attributes.value(n); };
  velm::ScheduleRequest r = velm::ParseScheduleRequest(read);
  EXPECT_EQ(r.Start(now), now.addSecs(10));
  EXPECT_EQ(r.Description(), "http://h/");
  EXPECT_FALSE(r.repeat);
  attributes["after"] = "0";
  // With neither a datetime nor a nonzero delay there is no start, shown by an invalid QDateTime.
  EXPECT_FALSE(velm::ParseScheduleRequest(read).Start(now).isValid());
  attributes["datetime"] = "12/15/2026 08:00:00";
  attributes["event_title"] = "Morning";
  attributes["repeat"] = "3W";
  attributes["repeat_on"] = "17";
  r = velm::ParseScheduleRequest(read);
  EXPECT_EQ(r.Start(now), QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
  EXPECT_EQ(r.Description(), "Morning");
  EXPECT_TRUE(r.repeat);
  EXPECT_EQ(r.interval, 3);
  EXPECT_EQ(r.intervalUnit, 2);
  EXPECT_EQ(r.repeatOn, 65);
}

// Bytes count as signed: 0xE9 adds 233 - 256 = -23. The long run sums to 2540000000, past the int
// range, and must wrap to -1754967296; the expected value is multiplied as unsigned because signed
// overflow is undefined.
TEST(PageCommandRules, TextChecksumIsTheSignedByteSum) {
  EXPECT_EQ(velm::TextChecksum(QByteArray()), 0);
  EXPECT_EQ(velm::TextChecksum(QByteArray("abc")), 294);
  EXPECT_EQ(velm::TextChecksum(QByteArray("\xE9")), -23);
  EXPECT_EQ(velm::TextChecksum(QString("abc")), 294);
  // 32-bit wrap-around.
  EXPECT_EQ(velm::TextChecksum(QByteArray(20000000, '\x7F')), static_cast<int>(20000000u * 127u));
}

}  // namespace

namespace {
// Covers characters of one to four UTF-8 bytes and a lone surrogate, which has no valid UTF-8
// form, so the text overload must handle it exactly as toUtf8 does.
TEST(PageCommandRules, TextChecksumOfTextEqualsThatOfItsUtf8Bytes) {
  for (const QString& text : {QString("plain"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
                              QString(QChar(0xD800)) + "x"})
    EXPECT_EQ(velm::TextChecksum(text), velm::TextChecksum(text.toUtf8())) << text.toStdString();
}
}  // namespace
