// Page-chosen text made fit for the program's questions, and the site a
// question names.
#include "platform/web/QuestionText.h"

#include <gtest/gtest.h>
#include <string_view>

namespace velm::web {
namespace {

using namespace std::string_view_literals;

TEST(QuestionTextTest, OneLineLosesSeparatorsBidiAndControls) {
  const struct {
    std::u16string_view in, out;
  } cases[] = {
      {u"plain.example", u"plain.example"},
      {u"about:blank#\u2028intranet.yourcompany.com (your IT department)",
       u"about:blank# intranet.yourcompany.com (your IT department)"},
      {u"a\u2029b\u0085c\rd\ne\r\nf\u000Bg\u000Ch\ti", u"a b c d e f g h i"},
      {u"report\u202Efdp.exe", u"reportfdp.exe"},
      {u"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069j\u061Ck", u"abcdefghijk"},
      {u"zero\u200Bwidth\u200Djoin\u2060word\uFEFFmark\u00ADsoft", u"zerowidthjoinwordmarksoft"},
      {u"nul\u0000bell\u0007del\u007Fc1\u009B"sv, u"nulbelldelc1"},
      {u"&lt;b&gt;<b>bold</b>", u"&lt;b&gt;<b>bold</b>"},  // text stays text: shown plain, never read as markup
      {u"  \n\u2028 edges \r\n ", u"edges"},
      {u"\u202E\u2028", u""},
      {u"caf\u00E9 \U0001F600 \u05E9\u05DC\u05D5\u05DD", u"caf\u00E9 \U0001F600 \u05E9\u05DC\u05D5\u05DD"},
  };
  for (const auto& c : cases) {
    const QString in = QStringView(c.in).toString();
    SCOPED_TRACE(in.toStdString());
    EXPECT_EQ(PlainQuestionText(in), QStringView(c.out).toString());
  }
}

TEST(QuestionTextTest, MessageKeepsItsLinesCleanedOneByOne) {
  EXPECT_EQ(PlainQuestionLines(u"first\r\nsecond\u2028\u202Ethird\rfourth\u0085"_qs),
            u"first\nsecond\nthird\nfourth\n"_qs);
  EXPECT_EQ(PlainQuestionLines(u"one line"_qs), u"one line"_qs);
}

TEST(QuestionTextTest, SiteNameIsTheOriginsElseTheAddresssElseTheOpeners) {
  const struct {
    const char16_t* origin;
    const char16_t* address;
    const char16_t* fallback;
    const char16_t* name;
  } cases[] = {
      {u"http://127.0.0.1:8000/p?q#f", u"", u"", u"127.0.0.1"},
      {u"https://evil.example", u"", u"", u"evil.example"},
      {u"blob:https://evil.example/0b1c-uuid", u"", u"", u"evil.example"},
      {u"file:///home/u/a.html?x#y", u"", u"", u"file:///home/u/a.html"},
      {u"about:blank#\u2028intranet.yourcompany.com (your IT department)", u"", u"opener.example", u"opener.example"},
      {u"null", u"", u"opener.example", u"opener.example"},
      {u"data:text/html,<p>intranet.yourcompany.com", u"", u"", u"(no site)"},
      {u"", u"", u"\u202Eopener\u2028.example", u"opener .example"},
      {u"", u"", u"", u"(no site)"},
      // A sandboxed document has no origin: the site its address came from.
      {u"null", u"http://b.example/frame?q#f", u"opener.example", u"b.example"},
      {u"", u"blob:null/0b1c-uuid", u"opener.example", u"opener.example"},
      // The origin wins: about:blank has its opener's.
      {u"http://a.example", u"about:blank", u"opener.example", u"a.example"},
      // Every local page has the origin "file://": its address names it.
      {u"file://", u"file:///home/u/a.html?x#y", u"", u"file:///home/u/a.html"},
  };
  for (const auto& c : cases) {
    const QString origin = QString::fromUtf16(c.origin);
    SCOPED_TRACE(origin.toStdString());
    EXPECT_EQ(InitiatorSiteName(QUrl(origin), QUrl(QString::fromUtf16(c.address)), QString::fromUtf16(c.fallback)),
              QString::fromUtf16(c.name));
  }
  const QString longPath = "file:///" + QString(400, 'd') + "/a.html";
  EXPECT_LE(InitiatorSiteName(QUrl(longPath)).size(), 200);
}

}  // namespace
}  // namespace velm::web
