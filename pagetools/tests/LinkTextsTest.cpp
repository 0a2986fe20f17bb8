// The text rules of the link commands, as tables of cases.
#include "pagetools/LinkTexts.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(LinkTexts, ClipboardScanner) {
  const struct {
    const char* text;
    QStringList expected;
  } cases[] = {
      {"see http://a.com/x. and www.b.org/y", {"http://a.com/x.", "www.b.org/y"}},  // the full stop stays
      {"HTTP://UP.com/ and http://up.com/", {"http://up.com/"}},  // capitals are no marker
      {"http://a.com/ then HTTP://A.COM/", {"http://a.com/"}},
      {"Go to WWW.X.COM or https://www.x.com", {"https://www.x.com"}},
      {"ftp://f.net/file\thttps://s.net/é", {"ftp://f.net/file", "https://s.net/"}},
      {"no addresses here", {}},
      {"", {}},
      {"http://a.com/1 http://A.com/1 www.a.com/1", {"http://a.com/1", "www.a.com/1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanClipboardLinks(QString::fromUtf8(c.text)), c.expected) << c.text;

  // A run longer than 255 characters is cut, and the scan goes on behind it.
  const QString longRun = "http://l.com/" + QString(300, 'a') + "www.next.com";
  const QStringList found = ScanClipboardLinks(longRun);
  // Must stop the test on failure, since the next lines index into the list.
  ASSERT_EQ(found.size(), 2);
  EXPECT_EQ(found[0].size(), 255);
  EXPECT_EQ(found[1], "www.next.com");
}

TEST(LinkTexts, AddressInASelectedText) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  visit http://a.com/page now", "http://a.com/page"},
      {"https://secure.com/x?y=1\nnext line", "https://secure.com/x?y=1"},
      {"ann@example.com", "www.example.com"},
      {" \tbob.smith@mail.example.org\n", "www.mail.example.org"},
      {"http://user@host.com/path", "http://user@host.com/path"},
      {"see <http://x.com/a>", "http://x.com/a"},
      {"www.plain.com", "www.plain.com"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlFromSelectedText(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LinkTexts, ExclusionHostsAndProposals) {
  // The host runs from behind "//" to the next slash, with user, port and letter case kept.
  // Without "//" the text up to the first slash counts, or all of it if there is none.
  EXPECT_EQ(BaseDomainOf("http://User@Host.com:8080/a/b"), "User@Host.com:8080");
  EXPECT_EQ(BaseDomainOf("http://host.com"), "host.com");
  EXPECT_EQ(BaseDomainOf("about:blank"), "about:blank");
  EXPECT_EQ(BaseDomainOf("file:/x/y"), "file:");

  // A query is cut off first and the page stays. Otherwise the last path part goes, so a folder
  // address moves up one level. Slashes behind "#" do not count: "b.html#top/x" is cut before
  // "b.html".
  const struct {
    const char* link;
    const char* proposal;
  } cases[] = {
      {"http://h.com/dir/page.html", "http://h.com/dir/"},
      {"http://h.com/dir/", "http://h.com/"},
      {"http://h.com/dir/list.asp?id=3", "http://h.com/dir/list.asp"},
      {"http://h.com", "http://"},
      {"http://h.com/", "http://"},
      {"http://h.com/a/b.html#top/x", "http://h.com/a/"},
      {"http://h.com/Mixed/Case.html", "http://h.com/Mixed/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExclusionProposal(c.link), c.proposal) << c.link;

  EXPECT_TRUE(IsExcludedLink("http://h.com/ads/1", {"http://x.com/", "http://h.com/ads"}));
  EXPECT_FALSE(IsExcludedLink("http://h.com/ads/1", {"http://h.com/ADS"}));  // letter case counts
  // This holds for the host as well, although host names themselves ignore letter case.
  EXPECT_FALSE(IsExcludedLink("http://H.com/ads/1", {"http://h.com/ads"}));
  EXPECT_TRUE(IsExcludedLink("anything", {""}));  // an empty part excludes all
}

TEST(LinkTexts, LongHostsKeepTheirWholeIdentityInTheRuleField) {
  const QString shortHost = QString(40, 'h');
  EXPECT_EQ(RuleDomainKey(shortHost), shortHost);
  // Both hosts have 57 characters and differ only in the last three, so a key made by plain
  // shortening would mix up their rules.
  const QString a = QString(45, 'a') + ".example.com", b = QString(45, 'a') + ".example.org";
  EXPECT_EQ(RuleDomainKey(a).size(), kRuleDomainSize);
  EXPECT_NE(RuleDomainKey(a), RuleDomainKey(b));
  EXPECT_EQ(RuleDomainKey(a), RuleDomainKey(QString(a)));
  // The first 24 characters stay readable in front of the "~".
  EXPECT_TRUE(RuleDomainKey(a).startsWith(a.left(24) + "~"));
}

TEST(LinkTexts, CutPositionsOfLinkTargeting) {
  const QString url = "http://h.com/list.asp?cat=2&id=7";
  // Forward from a cut reaches the next one or the end; back reaches the previous one or 0.
  EXPECT_EQ(NextCutPosition(url, 12, true), 13);  // "…h.com/" ends at 13
  // A start that is itself a cut moves on to the following one, so repeated calls always advance
  // until the end.
  EXPECT_EQ(NextCutPosition(url, 13, true), 22);  // "…list.asp?"
  EXPECT_EQ(NextCutPosition(url, 22, true), 26);  // "…cat="
  EXPECT_EQ(NextCutPosition(url, 31, true), 32);  // the end
  EXPECT_EQ(NextCutPosition(url, 32, true), 32);
  EXPECT_EQ(NextCutPosition(url, 22, false), 13);
  EXPECT_EQ(NextCutPosition(url, 6, false), 0);
  EXPECT_EQ(NextCutPosition(url, 0, false), 0);

  const struct {
    const char* address;
    QStringList links;
    const char* proposal;
  } cases[] = {
      // Two links equal to the selection: the whole address.
      {"http://h.com/a/1.html", {"http://h.com/a/1.html", "http://h.com/a/1.html"}, "http://h.com/a/1.html"},
      // The longest cut another link shares.
      {"http://h.com/a/1.html", {"http://h.com/a/1.html", "http://h.com/a/2.html", "http://h.com/b/"},
       "http://h.com/a/"},
      // Sharing the query's start.
      {"http://h.com/l.asp?cat=2&id=7",
       {"http://h.com/l.asp?cat=2&id=7", "http://h.com/l.asp?cat=2&id=8", "http://h.com/l.asp?cat=3"},
       "http://h.com/l.asp?cat=2&id="},
      // No cut shared: the first character.
      {"http://h.com/a", {"http://h.com/a", "ftp://other/"}, "h"},
      // Letter case counts.
      {"http://h.com/A/1", {"http://h.com/A/1", "http://h.com/a/2"}, "http://h.com/"},
  };
  for (const auto& c : cases) {
    const QString address = c.address;
    EXPECT_EQ(address.left(LikeUrlCutPosition(address, c.links)), c.proposal) << c.address;
  }
}

TEST(LinkTexts, MailBodiesAreFullyEscaped) {
  // The comma between links stays as it is, but the space behind it is escaped like those inside a
  // link.
  EXPECT_EQ("mailto:?subject=links&body=" + MailLinkListBody({"a b", "c?d&e"}),
            "mailto:?subject=links&body=a%20b,%20c%3fd%26e");
  // A link cannot add mail fields or headers.
  EXPECT_EQ(MailEscape("http://x.com/?a=1&cc=evil@x.com#f"), "http://x.com/%3fa%3d1%26cc%3devil%40x.com%23f");
  // The percent sign is escaped too, otherwise decoding would change the text. With the line break
  // encoded, "Bcc:" remains part of the body.
  EXPECT_EQ(MailEscape("100%\r\nBcc: z"), "100%25%0d%0aBcc:%20z");
  // Each UTF-8 byte is escaped by itself, so one letter can give two groups.
  EXPECT_EQ(MailEscape("é"), "%c3%a9");
  EXPECT_EQ(MailLinkListBody({}), "");
}

// Separators and each pair of dots become "_", and only then is a leading dot dropped. So
// "..hidden" keeps a "_" where ".profile" just loses its dot, and "..." leaves "_.".
TEST(LinkTexts, SafeFileNames) {
  const struct {
    const char* title;
    const char* name;
  } cases[] = {
      {"../../x", "____x"},
      {"News: today/tomorrow", "News_ today_tomorrow"},
      {"a\\b\tc", "a_b_c"},
      {"..hidden", "_hidden"},
      {".profile", "profile"},
      {"", "page"},
      {"...", "_."},
      {"Plain title", "Plain title"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(QString::fromUtf8(c.title)), c.name) << c.title;
  EXPECT_EQ(SafeFileName(QString(500, 'x')).size(), 120);
}

}  // namespace
}  // namespace velm
