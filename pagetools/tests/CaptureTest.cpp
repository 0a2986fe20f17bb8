// Capture sessions, e-mail targets and the text splitter.
#include <gtest/gtest.h>

#include "pagetools/CaptureSession.h"
#include "pagetools/KestdmEmailExclusions.h"

namespace velm {
namespace {

class FakeRows : public ResultRows {
 public:
  QStringList values, pages, urls;
  QList<int> kinds;
  int RowCount() const override { return int(values.size()); }
  QString Value(int row) const override { return values[row]; }
  void AddRow(const QString& value, const QString& page, const QString& url, int kind) override {
    values << value;
    pages << page;
    urls << url;
    kinds << kind;
  }
};

struct CaptureFixture : ::testing::Test {
  FakeRows rows;
  TCaptureSession session;
  CaptureSettings settings;
  QString exclusions;
  QList<int> reminders;
  void SetUp() override {
    session.Settings = [this] { return settings; };
    session.ExclusionsText = [this] { return exclusions; };
    session.Remind = [this](int count) { reminders << count; };
    session.Start(&rows);
  }
};

// Three pages of one session: repeats across pages and letter case, a mailto
// link, an address without a dot after "@", an excluded mailbox and domain.
const char* const kPages[] = {
    "<p>Write to Ann.Lee@Example.com or ann.lee@example.com.</p>\n<a href=\"mailto:sales@shop.test\">Sales</a>",
    "<div>ann.lee@example.com, bob@example.com; root@localhost noreply@site.test</div>",
    "<td>spam@junk.test</td><td>carol@firm.test</td>",
};

TEST_F(CaptureFixture, AddressesOfThePagesJoinTheListOnceEachUnderTheExclusions) {
  exclusions = " noreply@\njunk.test\n\n";
  rows.AddRow("old@before.test", {}, {}, kRowEmail);  // a row from before the session is counted by the reminder
  settings.reminderEmails = 2;
  int added = 0;
  for (const char* page : kPages) added += session.CaptureEmailsFromText(QString::fromUtf8(page));
  EXPECT_EQ(added, 4);
  EXPECT_EQ(rows.values, QStringList({"old@before.test", "ann.lee@example.com", "sales@shop.test", "bob@example.com",
                                      "carol@firm.test"}));
  EXPECT_EQ(reminders, QList<int>({3, 5}));  // after the 2nd and 4th new address, the list's row count
  EXPECT_EQ(rows.kinds, QList<int>(5, kRowEmail)) << "the spider's \"Get emails\" finds them";

  session.Stop();
  EXPECT_EQ(session.CaptureEmailsFromText("new@example.com "), 0);
}

TEST_F(CaptureFixture, TextOnlyModeMissesAddressesInsideTags) {
  settings.onlyText = true;
  session.CaptureEmailsFromText(QString::fromUtf8(kPages[0]));
  EXPECT_EQ(rows.values, QStringList({"ann.lee@example.com"}));
}

TEST(CaptureCandidates, WindowsAndStops) {
  const QString longLocal(60, 'a');
  const std::pair<QString, QStringList> cases[] = {
      {"x ann@b.com y", {"ann@b.com"}},
      {"ann@b.com", {"nn@b.com"}},  // the text's first character never belongs to a candidate
      {"<" + longLocal + "@b.com>", {QString(49, 'a') + "@b.com"}},
      {"(a@b.c)(d@e.f)", {"a@b.c", "d@e.f"}},
      {" a@b@c.d ", {"a@b"}},  // the scan resumes after the "@" that ended the first candidate
      {"@", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(CaptureCandidates(text), expected) << text.toStdString();
}

TEST(SplitByChars, TokensWithoutEmptyOnes) {
  QStringList list{"stale"};
  EXPECT_EQ(SplitByChars("alpha, beta;gamma", " ,.;", &list), 3);
  EXPECT_EQ(list, QStringList({"alpha", "beta", "gamma"}));
  EXPECT_EQ(SplitByChars("", " ,.;", &list), 0);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(SplitByChars("a b", " ", nullptr), 0);
}

TEST(ExtractTargetName, Cases) {
  struct Case {
    const char *text, *start, *end;
    int order;
    const char* name;
  } const cases[] = {
      {"<B>CONTACT:</B> <i>Jane</i> Doe<BR>", "CONTACT:</B>", "<BR>", 0, "Jane Doe"},
      {"contact:</b> Jane Doe<br>", "CONTACT:</B>", "<BR>", 0, "Jane Doe"},  // any letter case
      {"Name: Doe Jane;", "NAME:", ";", 1, "Jane Doe"},
      {"Name: Cher;", "NAME:", ";", 1, "Cher "},
      {"Name: Zoë O'Brien-Smith, Jr.;", "NAME:", ";", 0, "Zoë O Brien-Smith  Jr"},  // accents stay
      {"Name: A &amp; B<br>", "NAME:", "<BR>", 0, "A   B"},
      {"Name: Jane Doe", "NAME:", ";", 0, ""},   // no end delimiter
      {"Jane Doe;", "NAME:", ";", 0, ""},        // no start delimiter
      {"Name: X;", "", ";", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractTargetName(QString::fromUtf8(c.text), c.start, c.end, c.order), QString::fromUtf8(c.name))
        << c.text;
  EXPECT_EQ(ExtractTargetName("N:" + QString(101, 'x') + ";", "N:", ";", 0), "");
  EXPECT_EQ(ExtractTargetName("N:" + QString(100, 'x') + ";", "N:", ";", 0), QString(100, 'x'));
}

}  // namespace
}  // namespace velm
