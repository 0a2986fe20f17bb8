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

struct Shown {
  const char16_t* given;
  const char16_t* shown;
};

template <size_t N, typename Show>
void ExpectEachShown(const Shown (&cases)[N], Show show) {
  for (const Shown& c : cases) {
    const QString given = QString::fromUtf16(c.given);
    SCOPED_TRACE(given.toStdString());
    EXPECT_EQ(show(given).toStdString(), QString::fromUtf16(c.shown).toStdString());
  }
}

// A question names a host whose letters could pass for another's in its
// ASCII form; a host in one script that reads as no Latin host keeps its own
// letters.
TEST(QuestionTextTest, AHostThatCouldPassForAnothersIsNamedInItsAsciiForm) {
  const Shown names[] = {
      // Scripts mixed in a label: a Cyrillic "а" among Latin letters.
      {u"http://xn--pple-43d.com/", u"xn--pple-43d.com"},
      {u"https://\u0430pple.com:8443/login", u"xn--pple-43d.com"},
      {u"http://xn--pple-43d.example.com/", u"xn--pple-43d.example.com"},
      {u"http://xn--pple-43d.xn--p1ai/", u"xn--pple-43d.xn--p1ai"},
      {u"blob:http://xn--pple-43d.com/0b1c-uuid", u"xn--pple-43d.com"},
      // Every letter with a Latin look-alike ("аррӏе", "раура1", "ορα"),
      // unless the top-level label is of the same script.
      {u"http://xn--80ak6aa92e.com/", u"xn--80ak6aa92e.com"},
      {u"http://xn--80ak6aa92e.ru/", u"xn--80ak6aa92e.ru"},
      {u"http://xn--1-7sba6dbr.com/", u"xn--1-7sba6dbr.com"},
      {u"http://xn--lsa91dpa7ba27f.com/", u"xn--lsa91dpa7ba27f.com"},
      {u"http://xn--mxa1ag.com/", u"xn--mxa1ag.com"},
      {u"http://xn--80ak6aa92e.xn--80ak6aa92e/", u"xn--80ak6aa92e.xn--80ak6aa92e"},
      {u"http://shop.xn--80ak6aa92e.xn--p1ai/", u"shop.\u0430\u0440\u0440\u04CF\u0435.\u0440\u0444"},
      // Characters read two ways or unfit for names: "ß", "ς", a joiner, a
      // Latin alpha, a fraction slash, "ĸ"; marks repeated; digits of two systems.
      {u"http://xn--fa-hia.de/", u"xn--fa-hia.de"},
      {u"http://xn--0xaeb.gr/", u"xn--0xaeb.gr"},
      {u"http://xn--ab-m1t.com/", u"xn--ab-m1t.com"},
      {u"http://xn--pple-p5b.com/", u"xn--pple-p5b.com"},
      {u"http://xn--xy-c6t.com/", u"xn--xy-c6t.com"},
      {u"http://xn--jfa.com/", u"xn--jfa.com"},
      {u"http://xn--ab-9tba.com/", u"xn--ab-9tba.com"},
      {u"http://xn--a1-cyd.com/", u"xn--a1-cyd.com"},
      // Readable names in their own letters.
      {u"http://xn--bcher-kva.de/", u"b\u00FCcher.de"},
      {u"http://xn--e1afmkfd.xn--p1ai/", u"\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444"},
      {u"http://xn--e1afmkfd.com/", u"\u043F\u0440\u0438\u043C\u0435\u0440.com"},
      {u"http://xn--e1afmkfd.ru/", u"\u043F\u0440\u0438\u043C\u0435\u0440.ru"},
      {u"http://xn--80ak6aa92e.xn--p1ai/", u"\u0430\u0440\u0440\u04CF\u0435.\u0440\u0444"},
      {u"http://xn--wgv71a119e.jp/", u"\u65E5\u672C\u8A9E.jp"},
      {u"http://xn--r8j3dr99h.jp/", u"\u4F8B\u3048\u3070.jp"},
      {u"http://xn--rakuten-di2mq72j.jp/", u"rakuten\u697D\u5929.jp"},
      {u"http://xn--3e0bk47br7k.kr/", u"\uD55C\uAD6D\uC5B4.kr"},
      {u"http://xn--hxargifdar.gr/", u"\u03B5\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.gr"},
      {u"http://plain.example/", u"plain.example"},
      {u"HTTP://XN--80AK6AA92E.COM/", u"xn--80ak6aa92e.com"},
  };
  ExpectEachShown(names, [](const QString& address) { return InitiatorSiteName(QUrl(address)); });
  // A whole address a page chose: its host in ASCII however written, or
  // the address as written.
  const Shown addresses[] = {
      {u"http://\u0430pple.com/sign-in?next=/\u00E4", u"http://xn--pple-43d.com/sign-in?next=/%C3%A4"},
      {u"http://%D0%B0pple.com/", u"http://xn--pple-43d.com/"},
      {u"https://xn--80ak6aa92e.com/a\u2028b", u"https://xn--80ak6aa92e.com/a b"},
      {u"http://b\u00FCcher.de/\u00E4 x", u"http://b\u00FCcher.de/\u00E4 x"},
      {u"http://a.io/\u202Efdp.exe", u"http://a.io/fdp.exe"},
      {u"not an address \u0430pple", u"not an address \u0430pple"},
  };
  ExpectEachShown(addresses, PlainQuestionAddress);
}

}  // namespace
}  // namespace velm::web
