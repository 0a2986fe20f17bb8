// What the spider keeps of a page: addresses by email_pos, target names,
// telephone numbers once, the seen lists without regard to case, and the
// texts of the result memos.
#include "research/SpiderHarvest.h"

#include <gtest/gtest.h>

namespace velm::research {
namespace {

struct Rows : ResultSink {
  QList<ResultRow> rows;
  void AddResultRow(const ResultRow& row) override { rows << row; }
  QStringList Values() const {
    QStringList v;
    for (const ResultRow& r : rows) v << r.value;
    return v;
  }
};

const PageHarvest kPage{"<p>Write to old@x.org, then ann@x.org (ann@x.org again) or bob@x.org.</p>",
                        "http://x.org/c", "Contact"};

TEST(SpiderHarvestTest, EmailPositionChoosesAmongTheAddressesNewToTheRun) {
  struct Case {
    int position;
    QStringList expected;
  };
  for (const Case& c : {Case{kEmailFirst, {"ann@x.org"}}, Case{kEmailLast, {"bob@x.org"}},
                        Case{kEmailAll, {"ann@x.org", "bob@x.org"}}}) {
    SeenLists seen;
    seen.emails.Append("OLD@x.org");  // seen already, in other letters: skipped even though first
    Rows sink;
    EXPECT_EQ(HarvestEmails(seen, sink, kPage, c.position, {}, {}), c.expected.size()) << c.position;
    EXPECT_EQ(sink.Values(), c.expected) << c.position;
    EXPECT_EQ(sink.rows.first().kind, kResultEmail);
    EXPECT_EQ(sink.rows.first().url, "http://x.org/c");
    EXPECT_EQ(sink.rows.first().page, "Contact");
    // A second harvest of the page adds only what the first left.
    EXPECT_EQ(HarvestEmails(seen, sink, kPage, kEmailAll, {}, {}), 2 - c.expected.size());
  }
}

TEST(SpiderHarvestTest, ExclusionsAndTargetNamesShapeTheRows) {
  SeenLists seen;
  Rows sink;
  EXPECT_EQ(HarvestEmails(seen, sink, kPage, kEmailAll, "Ann\r\nSmith", {"old@", "bob@"}), 1);
  EXPECT_EQ(sink.Values(), QStringList{"AnnSmith<ann@x.org>"});
  LoadSeenLists(seen, {{" John Doe <john@x.org> ", "u", "p", kResultEmail}, {"b@y.org", "u", "p", kResultEmail},
                       {"Odd<", "u", "p", kResultEmail}, {"(555)123-4567", "u", "p", kResultPhone},
                       {"http://x.org/", "u", "p", kResultUrl}});
  EXPECT_EQ(seen.emails.Items(), (QStringList{"john@x.org", "b@y.org"}));
  EXPECT_EQ(seen.names.Items(), (QStringList{"John Doe", ""}));
  EXPECT_EQ(seen.phones.Items(), QStringList{"(555)123-4567"});
  EXPECT_TRUE(seen.urls.Contains("HTTP://X.ORG/"));
}

TEST(SpiderHarvestTest, PhonesAndThePageAddressComeOnce) {
  SeenLists seen;
  Rows sink;
  const PageHarvest page{"Call 555-123-4567 or (555) 123-4567, fax 555-987-6543.", "http://x.org/", "Home"};
  EXPECT_EQ(HarvestPhones(seen, sink, page), 2);
  EXPECT_EQ(sink.Values(), (QStringList{"(555)123-4567", "(555)987-6543"}));
  EXPECT_EQ(HarvestPageUrl(seen, sink, page), 1);
  EXPECT_EQ(HarvestPageUrl(seen, sink, {"", "HTTP://x.org/", "Home"}), 1);
  EXPECT_EQ(sink.rows.size(), 3);
  EXPECT_EQ(sink.rows.last().kind, kResultUrl);
}

TEST(SpiderHarvestTest, MemosCollectTheirRowsAndDomains) {
  const QList<ResultRow> rows = {{"http://Example.com/a/b", "", "", kResultUrl},
                                 {"John<john@x.org>", "", "", kResultEmail},
                                 {"(555)123-4567", "", "", kResultPhone},
                                 {"ann@x.org", "", "", kResultEmail},
                                 {"https://EXAMPLE.com", "", "", kResultUrl}};
  EXPECT_EQ(MemoText(MemoKind::Emails, rows, ", "), "John<john@x.org>, ann@x.org");
  EXPECT_EQ(MemoText(MemoKind::Phones, rows, ", "), "(555)123-4567");
  EXPECT_EQ(MemoText(MemoKind::Urls, rows, ", "), "http://Example.com/a/b\r\nhttps://EXAMPLE.com");
  EXPECT_EQ(MemoText(MemoKind::Domains, rows, ", "), "example.com\r\nwww.x.org");
  EXPECT_EQ(MemoText(MemoKind::All, rows, ", ").count("\r\n"), 4);
  EXPECT_EQ(MemoText(MemoKind::Emails, {rows[0]}, ", "), "");
  EXPECT_EQ(DomainOf("//host/x", kResultUrl), "host");
  EXPECT_EQ(MemoTitle(MemoKind::Domains), "Spider results: URL list");
}

}  // namespace
}  // namespace velm::research
