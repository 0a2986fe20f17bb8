/*
 * Page fixtures are parsed from HTML text, and tables, list boxes and selected links are captured
 * from them into an export grid. A capture first finds the enclosing element from any element
 * inside it, or collects the links of a text range, and then appends rows to the grid. The grid
 * keeps its captions and rows between captures, so what a second capture adds depends on what is
 * already there.
 */
#include "platform/web/Dom.h"
#include "platform/web/DomSnapshot.h"
#include "research/ExportGridModel.h"
#include "research/PageCapture.h"

#include <gtest/gtest.h>

using namespace velm::research;
using velm::web::Document;
using velm::web::Element;
using velm::web::TextRange;

namespace {

// The fixed page address is the base against which relative links are resolved, so the expected
// URLs in the link test depend on it.
Document Parse(const char* html) { return Document(velm::web::ParseDocument(html, "http://fixture.test/page.html")); }

// Captions come first, then one line per row. An empty cell leaves nothing between its bars, so a
// wholly empty row of three columns reads as two bars.
QString Picture(const ExportGridModel& grid) {
  QStringList lines{grid.Captions().join(u'|')};
  for (int r = 0; r < grid.RowCount(); ++r) {
    QStringList values;
    for (int c = 0; c < grid.ColumnCount(); ++c) values << grid.Value(r, c);
    lines << values.join(u'|');
  }
  return lines.join(u'\n');
}

// The outer table has five rows: a header, Ann, the same header again, Bob with a nested table in
// a third cell, and a row without cells. The paragraph before it lies in no table.
const char* kTable =
    "<p id=out>outside</p><table id=t><tr><th>Name</th><th>City</th></tr>"
    "<tr><td id=cell><b id=bold>Ann</b></td><td>Rome</td></tr>"
    "<tr><th>Name</th><th>City</th></tr>"
    "<tr><td>Bob</td><td>Oslo</td><td><table><tr><td id=inner>in</td></tr></table></td></tr>"
    "<tr></tr></table>";

}  // namespace

TEST(PageCapture, TableAroundTheElementWithTheRepeatedHeaderSkipped) {
  const Document doc = Parse(kTable);
  EXPECT_FALSE(FindCaptureTable(doc.getElementById("out")));
  EXPECT_EQ(FindCaptureTable(doc.getElementById("t")), doc.getElementById("t"));
  EXPECT_EQ(FindCaptureTable(doc.getElementById("inner")).rows().length(), 1);  // the innermost

  ExportGridModel grid;
  const Element table = FindCaptureTable(doc.getElementById("bold"));
  ASSERT_EQ(table, doc.getElementById("t"));
  // All five rows are taken, repeated header included, because the captions are still the
  // generated ones. Bob's row has three cells and sets the width; the shorter rows are filled up
  // with blanks.
  EXPECT_EQ(AppendTable(grid, table), 5);
  EXPECT_EQ(Picture(grid),
            "field 1|field 2|field 3\nName|City|\nAnn|Rome|\nName|City|\nBob|Oslo|in\n||");

  // With the first row as the header, a second capture leaves both header rows out.
  grid.SwitchHeader();
  // Switching the header moved the first row into the captions and left four rows. The second
  // capture skips both Name and City rows and adds three, so the grid has 4 + 3 = 7 and the new
  // Ann stands at index 4.
  EXPECT_EQ(AppendTable(grid, table), 3);
  EXPECT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.Value(4, 0), "Ann");
  EXPECT_EQ(grid.Captions(), (QStringList{"Name", "City", ""}));
}

TEST(PageCapture, TbodyOutsideEveryTable) {
  const Document doc = Parse("<table id=t><tbody><tr><td id=c>x</td></tr></tbody></table>");
  // The tag is changed after parsing, since an HTML parser would drop table rows written inside a
  // div.
  doc.getElementById("t").node()->tag = "div";  // what a script can leave behind
  bool orphan = false;
  // The result is empty as for an element in no table at all; only the orphan flag tells the two
  // apart.
  EXPECT_FALSE(FindCaptureTable(doc.getElementById("c"), &orphan));
  EXPECT_TRUE(orphan);
}

TEST(PageCapture, ListBoxOptionsAsValueAndText) {
  const Document doc = Parse(
      "<select id=s><option value=a>Alpha</option><option value=b id=o>Beta</option><option>Gamma</option></select>"
      "<p id=p>text</p>");
  EXPECT_FALSE(FindSelect(doc.getElementById("p")));
  const Element select = FindSelect(doc.getElementById("o"));
  ASSERT_TRUE(select);
  ExportGridModel grid;
  // Five columns exist beforehand although an option fills just two. The captions stay as they are
  // and the other cells remain blank. Gamma has no value attribute, so its text serves as the
  // value too.
  for (int i = 0; i < 5; ++i) grid.AddColumn(QStringLiteral("c%1").arg(i));
  EXPECT_EQ(AppendSelect(grid, select), 3);
  EXPECT_EQ(Picture(grid), "c0|c1|c2|c3|c4\na|Alpha|||\nb|Beta|||\nGamma|Gamma|||");
}

TEST(PageCapture, LinksInsideTheSelectionWithTheirCleanedText) {
  const Document doc = Parse(
      "<p>See: (<a id=one href=\"/a\">First\nlink</a>), and <a id=two href=\"/b\">Second</a>! then "
      "<a id=three href=\"/c\">Third</a>.</p>");
  TextRange first = doc.createTextRange(), second = first, third = first;
  first.moveToElementText(doc.getElementById("one"));
  second.moveToElementText(doc.getElementById("two"));
  third.moveToElementText(doc.getElementById("three"));
  // From the first link to the middle of the third.
  const TextRange range(doc.data(), first.start(), third.start() + 2);
  SelectedLinks links;
  QStringList logged;
  CollectSelectedLinks(doc, range, links, [&](const QString&, const QString& m) { logged << m; });
  EXPECT_EQ(links.urls, (QStringList{"http://fixture.test/a", "http://fixture.test/b"}));
  EXPECT_EQ(links.titles, (QStringList{"First link", "Second"}));
  // The text between two links counts for both, so "and" is what follows the first and what
  // precedes the second.
  EXPECT_EQ(links.before, (QStringList{"See", "and"}));
  EXPECT_EQ(links.after, (QStringList{"and", "then"}));
  EXPECT_TRUE(logged.isEmpty());

  ExportGridModel grid;
  grid.AddColumn("Mine");
  // The link columns are added to the right of the existing one, which stays empty, so the URL is
  // in column 1.
  EXPECT_EQ(AppendLinks(grid, links), 2);
  EXPECT_EQ(grid.Captions(), (QStringList{"Mine", "URL", "Title", "Text After"}));
  EXPECT_EQ(grid.Value(1, 1), "http://fixture.test/b");
}

TEST(PageCapture, CleaningOfTheTextAroundALink) {
  const struct {
    const char* raw;
    const char* clean;
  } cases[] = {
      {"Price list: (", "Price list"},  // trailing bracket, blank and colon
      {"), see below.", "see below."},  // leading marks go, the final period stays
      {"(Note", "Note"},
      {"Really!", "Really!"},
      {"Why?", "Why?"},
      {"\r\n  -- ", ""},
      {"two\nlines", "two lines"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanAdjacentText(c.raw), c.clean) << c.raw;
}
