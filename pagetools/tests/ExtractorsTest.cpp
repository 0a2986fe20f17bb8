// The e-mail check, the candidate cut and the telephone scan, as tables of
// texts and what they give.
#include "pagetools/KestdmExtractors.h"

#include <gtest/gtest.h>

namespace {

using velm::CheckEmail;
using velm::ExtractEmail;
using velm::ExtractPhone;

TEST(CheckEmail, NormalisesAndValidates) {
  struct Case {
    const char* in;
    bool valid;
    const char* normal;
  };
  const Case cases[] = {
      {" John.Doe@Example.COM. ", true, "john.doe@example.com"},
      {"\t.a@b.c.@.@", true, "a@b.c"},  // trailing runs of "." and "@", a leading "."
      {"a_b-c~d@x.y", true, "a_b-c~d@x.y"},
      {"a@b.c", true, "a@b.c"},         // one letter after the last dot
      {"a@b", false, "a@b"},            // no dot after the "@"
      {"a..b@c.d", false, "a..b@c.d"},
      {"a.@b.c", false, "a.@b.c"},
      {"a@.b.c", false, "a@.b.c"},
      {"a@b@c.d", false, "a@b@c.d"},
      {"@x.com", false, "@x.com"},      // nothing before the "@"
      {"o'neil@x.com", false, "o'neil@x.com"},
      {"a+b@x.com", false, "a+b@x.com"},
      {"a%b@x.com", false, "a%b@x.com"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    QString address = QString::fromUtf8(c.in);
    EXPECT_EQ(CheckEmail(address), c.valid) << c.in;
    EXPECT_EQ(address, QString::fromUtf8(c.normal)) << c.in;
  }
}

TEST(CheckEmail, ExclusionsMatchPrefixOrAnywhereIgnoringCase) {
  const QStringList exclusions = {"  info@ ", "", "SPAM.example"};
  struct Case {
    const char* in;
    bool valid;
  };
  const Case cases[] = {
      {"info@x.com", false}, {"INFO@X.COM", false}, {"my.info@x.com", true},
      {"bob@spam.example.org", false}, {"bob@ham.example", true},
  };
  for (const Case& c : cases) {
    QString address = QString::fromUtf8(c.in);
    EXPECT_EQ(CheckEmail(address, &exclusions), c.valid) << c.in;
    QString again = QString::fromUtf8(c.in);
    EXPECT_TRUE(CheckEmail(again)) << "without exclusions " << c.in;
  }
}

TEST(ExtractEmail, CutsTheCandidateAroundTheNextAt) {
  struct Case {
    const char* text;
    int pos;
    const char* candidate;
    int posAfter;
  };
  const Case cases[] = {
      {"write to bob@corp.com today", 1, "bob@corp.com", 13},
      {"bob@corp.com", 1, "bob@corp.com", 4},
      {"<a href=\"mailto:Ann@Corp.COM\">x</a>", 1, "ann@corp.com", 20},
      {"ask me@home now", 1, "me@home", 7},             // returned unchecked; callers drop it
      {"a (@x.com) then c@d.ef", 1, "c@d.ef", 18},      // an empty mailbox name: on to the next "@"
      {"no address here", 1, "", 15},
      {"trailing@", 1, "", 9},                          // an "@" in the last place is never taken
  };
  for (const Case& c : cases) {
    int pos = c.pos;
    EXPECT_EQ(ExtractEmail(QString::fromUtf8(c.text), pos), QString::fromUtf8(c.candidate)) << c.text;
    EXPECT_EQ(pos, c.posAfter) << c.text;
  }
  // At most 49 characters on each side of the "@".
  const QString text = QString(60, u'a') + "@" + QString(60, u'b') + ".c";
  int pos = 1;
  const QString candidate = ExtractEmail(text, pos);
  EXPECT_EQ(candidate, QString(49, u'a') + "@" + QString(49, u'b'));
}

TEST(ExtractPhone, FindsNumbersInEveryWrittenForm) {
  struct Case {
    const char* text;
    const char* number;
  };
  const Case cases[] = {
      {"call 555-123-4567 ext. 123 now", "(555)123-4567x123"},
      {"(555) 123-4567", "(555)123-4567"},
      {"( 555 ) 123 - 4567 ", "(555)123-4567"},
      {"555 123 4567 ", "(555)123-4567"},
      {"555/123-4567 ", "(555)123-4567"},
      {"555 / 123-4567 ", "(555)123-4567"},
      {"555/-123-4567 ", "(555)123-4567"},  // slash then dash is a separator
      {"555-/123-4567 ", ""},               // dash then slash is not
      {"555-123-45 67 ", "(555)123-4567"},
      {"555-123-45/67 ", "(555)123-4567"},
      {"(555)123-4567", ""},                 // nothing between area code and exchange
      {"5551234567", ""},
      {"555.123.4567", ""},
      {"1-555-123-4567", "(555)123-4567"},
      {"555-123-4567 x123", "(555)123-4567x123"},
      {"555-123-4567 EXT123", "(555)123-4567x123"},
      {"555-123-4567 #123", "(555)123-4567x123"},
      {"555-123-4567, 123", "(555)123-4567x123"},
      {"555-123-4567 X123", "(555)123-4567"},
      {"555-123-4567 x1234", "(555)123-4567"},
      {"555-123-4567 x12", "(555)123-4567"},
      {"555-123-45", ""},                    // cut off by the end of the text
      {"123456789", ""},
  };
  for (const Case& c : cases) {
    int pos = 1;
    EXPECT_EQ(ExtractPhone(QString::fromUtf8(c.text), pos), QString::fromUtf8(c.number)) << c.text;
  }
}

TEST(ExtractPhone, LeavesThePositionForTheNextNumber) {
  // The next call goes on right after the first number.
  const QString text = "555-123-4567A555-987-6543 and more text";
  int pos = 1;
  EXPECT_EQ(ExtractPhone(text, pos), "(555)123-4567");
  EXPECT_EQ(pos, 14);  // the first digit of the second number
  EXPECT_EQ(ExtractPhone(text, pos), "(555)987-6543");
  EXPECT_EQ(ExtractPhone(text, pos), "");
  EXPECT_EQ(pos, text.size());

  int shortPos = 1;
  EXPECT_EQ(ExtractPhone(u"123456789", shortPos), "");
  EXPECT_EQ(shortPos, 9);
}

TEST(ExtractAll, ListsEveryNumberAndAddress) {
  // After ";" or "," a following number is a number of its own.
  EXPECT_EQ(velm::ExtractAllPhones(u"555-123-4567; 555-987-6543"),
            QStringList({"(555)123-4567", "(555)987-6543"}));
  EXPECT_EQ(velm::ExtractAllPhones(u"555-123-4567,555-987-6543 and (212) 555-0100 x101."),
            QStringList({"(555)123-4567", "(555)987-6543", "(212)555-0100x101"}));
  EXPECT_EQ(velm::ExtractAllPhones(u"555-123-4567 555-987-6543"), QStringList({"(555)123-4567", "(555)987-6543"}));
  const QStringList exclusions = {"info@"};
  EXPECT_EQ(velm::ExtractAllEmails(u"Info@a.com, Bob@A.com; x@y; @z.com <c.d@e.org>", &exclusions),
            QStringList({"bob@a.com", "c.d@e.org"}));
}

}  // namespace
