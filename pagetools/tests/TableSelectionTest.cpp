// Select Cell, Row and Table from the focused element of a page read by the
// headless engine: nested tables, header cells, and focus outside tables.
#include "pagetools/MaindmTables.h"

#include "platform/web/Dom.h"
#include "platform/web/HeadlessBrowser.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

const char kPage[] =
    "<html><body><a id='out' href='#'>outside</a>"
    "<table id='outer'><tr><td>left</td><td>"
    "  <table id='inner'><tr><th><a id='head' href='#'>Head</a></th></tr>"
    "  <tr><td>one</td><td><a id='deep' href='#'>deep</a> cell</td></tr></table>"
    "</td></tr></table></body></html>";

class TableSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setPage("/t", kPage);
    bool loaded = false;
    QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                     [&](velm::web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
    browser.Navigate(server.url("/t"));
    ASSERT_TRUE(velm::test::WaitUntil([&] { return loaded; }));
    doc = browser.document();
  }
  // The selected text after focusing `id` (none: the body) and selecting `tag`.
  QString SelectFrom(const char* id, const char* tag) {
    if (id) EXPECT_TRUE(doc.getElementById(id).focus());
    if (!velm::SelectEnclosingElement(doc, tag)) return "(nothing)";
    const velm::web::Selection selection = doc.selection();
    return selection.type() == "None" ? "(none)" : selection.createRange().text().simplified();
  }
  QString Text(const char* id, int row = -1) {
    velm::web::Element e = doc.getElementById(id);
    if (row >= 0) e = e.rows().item(row);
    return e.textContent().simplified();
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::web::HeadlessBrowser browser;
  velm::web::Document doc;
};

TEST_F(TableSelectionTest, TheInnermostCellRowAndTableAroundTheFocus) {
  EXPECT_EQ(SelectFrom("deep", "TD"), "deep cell");
  EXPECT_EQ(SelectFrom("deep", "TR"), Text("inner", 1));
  EXPECT_EQ(SelectFrom("deep", "TABLE"), Text("inner"));
  EXPECT_EQ(SelectFrom("deep", "TD"), "deep cell");  // again: the same cell
}

TEST_F(TableSelectionTest, AHeaderCellIsNoCell) {
  // From a header cell "Select Cell" climbs to the outer table's cell.
  EXPECT_EQ(SelectFrom("head", "TD"), Text("inner"));
  EXPECT_EQ(SelectFrom("head", "TR"), "Head");
  EXPECT_EQ(SelectFrom("head", "TABLE"), Text("inner"));
}

TEST_F(TableSelectionTest, OutsideAnyTableNothingIsSelected) {
  for (const char* tag : {"TD", "TR", "TABLE"}) {
    EXPECT_EQ(SelectFrom("out", tag), "(nothing)") << tag;
    EXPECT_EQ(SelectFrom(nullptr, tag), "(nothing)") << tag;  // focus on nothing but the body
  }
  EXPECT_FALSE(velm::SelectEnclosingElement(velm::web::Document(), "TD"));
}

}  // namespace
