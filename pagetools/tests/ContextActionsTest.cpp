// The context link actions on fixture pages in the headless engine: the
// table's column and row, the links like the focused one, and the addresses
// the actions derive.
#include "pagetools/Maindm.h"

#include "platform/web/HeadlessBrowser.h"
#include "shell/tests/FakePages.h"
#include "store/Kestdm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

using velm::web::HeadlessBrowser;

// Rows of different lengths; a link outside the table.
const QByteArray kTable =
    "<html><body><a id='outside' href='/o'>outside</a>"
    "<table>"
    "<tr><td><a href='/r0c0'>a</a></td><td><a id='r0c1' href='/r0c1'>b</a><a href='/r0c1b'>b2</a></td></tr>"
    "<tr><td><a href='/r1c0'>c</a></td></tr>"
    "<tr><td><a href='/r2c0'>d</a></td><td><b><a id='deep' href='/r2c1'>e</a></b><a name='anchor'>f</a></td>"
    "<td><a href='/r2c2'>g</a><a href='zaziv://app/action/close_page'>h</a></td></tr>"
    "</table></body></html>";

// The module under test gets its page list, its browser and its page opener as callbacks. A
// request for a new page therefore becomes a line of text in opened, and a notice becomes one in
// notices; the tests compare these lists instead of looking at real pages.
class ContextActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dm = std::make_unique<TdmKestrova>();
    // The global points at a data module that the fixture owns, so TearDown has to clear it before
    // dm is destroyed together with the fixture.
    dmKestrova = dm.get();
    // Ten is more than the actions below can open from the fixture pages, so the limit plays no
    // part until a test lowers it.
    dm->max_links_autolaunch = 10;
    module = std::make_unique<TdmMain>();
    id = tabs.list().AddPage(0, QString(), QString(), velm::kPageOrdinary);
    // Page and browser are tied in both directions: the list entry points at the browser, and Tag
    // carries the page's id back.
    tabs.list().PageById(id)->Browser = &browser;
    browser.Tag = id;
    tabs.list().ActiveId = id;
    module->Pages = [this] { return &tabs.list(); };
    module->ActiveBrowser = [this] { return &browser; };
    module->OpenContextPage = [this](const QString& url, int parent, unsigned char kind) {
      // The server's base is cut off, which keeps the port out of the expected texts: a request
      // for /r0c1 under page 3 would read "/r0c1 under 3 kind 0".
      opened << QString("%1 under %2 kind %3").arg(url.mid(server.url("").size())).arg(parent).arg(kind);
    };
    module->ShowNotice = [this](const QString& text) { notices << text; };
    server.setPage("/table", kTable);
  }
  void TearDown() override { dmKestrova = nullptr; }
  // ASSERT needs a void function, and its failure leaves just this helper; the calling test goes
  // on.
  void LoadAndFocus(const char* path, const char* elementId) {
    bool done = false;
    // Once true, done stays true, whatever a later event for a frame reports in top.
    auto c = QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete,
                              [&](velm::web::WebBrowser*, const QString&, bool top) { done = done || top; });
    browser.Navigate(server.url(path));
    ASSERT_TRUE(velm::test::WaitUntil([&] { return done; }, 60000));
    // The connected lambda writes to the local variable done, which is gone after this call.
    QObject::disconnect(c);
    ASSERT_TRUE(browser.document().getElementById(elementId).focus());
  }
  // Kind 0 and the fixture's page as parent are built in, so an action that asks for another kind
  // or parent fails the comparison.
  QStringList Opened(QStringList paths) {
    for (QString& p : paths) p = QString("%1 under %2 kind 0").arg(p).arg(id);
    return paths;
  }

  // Members are destroyed from the last one up, so browser, module and dm go while the tab list,
  // the server and the temporary home still exist.
  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::test::ScopedTabList tabs;
  std::unique_ptr<TdmKestrova> dm;
  std::unique_ptr<TdmMain> module;
  HeadlessBrowser browser;
  QStringList opened, notices;
  int id = 0;
};

// The focused link sits inside a b element, so its cell has to be looked for further up than the
// link's direct parent.
TEST_F(ContextActionsTest, ColumnAndRowOfTheFocusedLinksTable) {
  LoadAndFocus("/table", "deep");
  module->aContextLinksTableColumn->trigger();
  // The second column; the row with one cell is skipped.
  EXPECT_EQ(opened, Opened({"/r0c1", "/r0c1b", "/r2c1"}));
  opened.clear();
  module->aContextLinksTableRow->trigger();
  // The named anchor opens nothing; the web page's command link is refused.
  EXPECT_EQ(opened, Opened({"/r2c0", "/r2c1", "/r2c2"}));

  // The limit stops the rest.
  opened.clear();
  // The limit counts links, not rows: the two links in the first row's second cell use it up, and
  // /r2c1 is left out.
  dm->max_links_autolaunch = 2;
  module->aContextLinksTableColumn->trigger();
  EXPECT_EQ(opened, Opened({"/r0c1", "/r0c1b"}));
  // Reaching the limit is silent, as are the named anchor and the refused command link.
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ContextActionsTest, LinksLikeTheFocusedOneUpToTheLimit) {
  server.setPage("/like",
                 "<html><body><a id='q' href='/dir/item?id=1'>1</a><a href='/dir/item?id=2'>2</a>"
                 "<a href='/dir/other'>3</a><a id='sub' href='/dir/sub/'>4</a><a href='/elsewhere/x'>5</a>"
                 "<a href='/dir/item?id=3'>6</a></body></html>");
  LoadAndFocus("/like", "q");
  module->aContextLinkLike->trigger();
  // Before the query: every link to the item, the focused one included.
  EXPECT_EQ(opened, Opened({"/dir/item?id=1", "/dir/item?id=2", "/dir/item?id=3"}));

  opened.clear();
  ASSERT_TRUE(browser.document().getElementById("sub").focus());
  // The address of "sub" ends in a slash, so the text compared is /dir/. Five links on the page
  // start with it, and the limit of 4 leaves out the last, /dir/item?id=3.
  dm->max_links_autolaunch = 4;
  module->aContextLinkLike->trigger();
  // A folder's link: its parent folder, up to the limit.
  EXPECT_EQ(opened, Opened({"/dir/item?id=1", "/dir/item?id=2", "/dir/other", "/dir/sub/"}));
}

TEST_F(ContextActionsTest, ALinkOutsideATableOrNoLinkAtAll) {
  LoadAndFocus("/table", "outside");
  module->aContextLinksTableRow->trigger();
  EXPECT_EQ(notices, QStringList{"TABLE not found!"});
  EXPECT_TRUE(opened.isEmpty());

  // The focus on the page's body: no link, nothing happens.
  browser.document().body().focus();
  for (QAction* a : {module->aContextLinksTableColumn, module->aContextLinkLike, module->aContextLaunchEmailUrl})
    a->trigger();
  // Still the one notice of the row action above: a link without a table is reported, a missing
  // link is not.
  EXPECT_EQ(notices.size(), 1);
  EXPECT_TRUE(opened.isEmpty());
}

// The scheme is matched in either letter case, a blank after it and a query are dropped, and of
// several addresses the first counts. Without an "@" the whole rest is taken as the host, and an
// address that is not a mail address comes back unchanged.
TEST(ContextLinkAddresses, TheSiteOfAMailAddress) {
  const std::pair<const char*, const char*> mail[] = {
      {"mailto:someone@example.com", "http://www.example.com"},
      {"MAILTO: someone@example.com?subject=Hello", "http://www.example.com"},
      {"mailto:a@x.com,b@y.com", "http://www.x.com"},
      {"mailto:example.org", "http://www.example.org"},
      {"http://a.test/", "http://a.test/"}};
  for (const auto& [url, site] : mail) EXPECT_EQ(velm::EmailSiteUrl(url), site) << url;
}

// The actions are not triggered here; they must be enabled straight after SetUp, before a page has
// been loaded.
TEST_F(ContextActionsTest, PeelIsReady) {
  for (QAction* a : {module->aContextPeel, module->aContextPeelAll, module->aContextPeelIterate})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

}  // namespace
