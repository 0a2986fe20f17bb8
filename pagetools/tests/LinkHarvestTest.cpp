// The link walks over loopback pages with frames, on both engines: order,
// duplicates by letter case, the address box's link, unreadable frames, the
// selection in a frame and the links inside it.
#include "pagetools/KestdmLinks.h"

#include "platform/core/Guard.h"
#include "platform/web/Dom.h"
#include "platform/web/tests/WebTestSupport.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

using web::Document;
using web::Selection;
using web::test::Engine;

// KeepGuardLine is a free function without a fixture to write to, so the lines go into a global,
// which SetUp empties for each test.
QStringList g_guardLines;
void KeepGuardLine(const QString& line) { g_guardLines << line; }

// Two loopback servers give two origins: a frame served by "other" inside a page of "server"
// belongs to a foreign site, and its document cannot be read. Each test runs once per engine.
class LinkHarvestTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    other.setPage("/x", "<html><body><a href='/foreign'>foreign</a></body></html>");
    // The link /a2 stands after the frames in the markup, which shows whether a walk finishes the
    // page's own links before it enters a frame.
    server.setPage("/top", "<html><body><a href='/a1'>one</a> <a href='/A1'>again</a> <a href='/self'>self</a>"
                           "<iframe src='/fa'></iframe><iframe src='" + other.url("/x").toUtf8() +
                           "'></iframe><iframe src='/fb'></iframe><a href='/a2'>two</a></body></html>");
    server.setPage("/fa", "<html><body><a href='/fa1'>fa1</a><iframe src='/fa-inner'></iframe></body></html>");
    server.setPage("/fa-inner", "<html><body><a href='/inner'>inner</a></body></html>");
    server.setPage("/fb", "<html><body><a href='/fb1'>fb1</a> <a href='/a1'>one again</a>"
                          "<div id='pick'>see <a href='/fb/Mixed/Case'>M</a></div></body></html>");
    server.setPage("/sel", "<html><body><p id='plain'>just words</p>"
                           "<div id='pick'>see <a href='/Path/One'>One</a> and <a href='/two'>Two</a></div>"
                           "<p><a href='/three'>Three</a> <a href='/self'>self</a></p></body></html>");
    browser = web::test::MakeBrowser(GetParam());
    events = std::make_unique<web::test::EventLog>(browser.get());
    // The address box is set to /self, which the pages also link to; the two walks treat that link
    // differently.
    box = server.url("/self");
    LinkWalkAddressBox = [this] { return box; };
    g_guardLines.clear();
    SetGuardLogSink(&KeepGuardLine);
  }
  void TearDown() override {
    SetGuardLogSink(nullptr);
    // The hook's lambda holds this fixture, so it must not outlive the test.
    LinkWalkAddressBox = nullptr;
    // The event log was made on the browser's pointer and therefore goes first.
    events.reset();
    browser.reset();
  }
  // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value;
  // callers test the document for null where it matters.
  Document Load(const char* path) {
    EXPECT_TRUE(web::test::NavigateAndWait(browser.get(), *events, server.url(path)));
    // Frames may complete after the top document on the rendering engine.
    web::test::WaitUntil([&] {
      // The document is fetched anew in each round. The wait ends when the page and its direct
      // frames list as many frames as they have iframe elements, which covers /fa-inner inside
      // /fa. A null frame is passed over, since it cannot be asked for its own frames.
      const Document d = browser->refreshDocument();
      const QList<Document> frames = d.isNull() ? QList<Document>() : d.frames();
      return !d.isNull() && frames.size() == d.getElementsByTagName("iframe").length() &&
             std::all_of(frames.begin(), frames.end(), [](const Document& f) {
               return f.isNull() || f.frames().size() == f.getElementsByTagName("iframe").length();
             });
    });
    return browser->refreshDocument();
  }
  QStringList Urls(const QStringList& paths) {
    QStringList urls;
    for (const QString& p : paths) urls << server.url(p);
    return urls;
  }
  // Selects the element's content as a user would by dragging; false when the range cannot be
  // moved there or the selection fails.
  bool SelectElement(const Document& document, const QString& id) {
    web::TextRange range = document.createTextRange();
    return range.moveToElementText(document.getElementById(id)) && range.select();
  }

  LoopbackHttpServer server, other;
  std::unique_ptr<web::WebBrowser> browser;
  std::unique_ptr<web::test::EventLog> events;
  QString box;
};

TEST_P(LinkHarvestTest, FramesAreWalkedDepthFirstWithoutCaseDuplicates) {
  const Document top = Load("/top");
  ASSERT_FALSE(top.isNull());

  QStringList list{server.url("/FB1")};  // entries already there count as duplicates
  GetAllLinks(top, list);
  // /A1 and the /a1 in /fb repeat /a1, /fb1 repeats the /FB1 put in beforehand, and /self is the
  // address box's link. The page's own links come first, then each frame followed at once by the
  // frames inside it.
  EXPECT_EQ(list, Urls({"/FB1", "/a1", "/a2", "/fa1", "/inner", "/fb/Mixed/Case"}));
  EXPECT_TRUE(g_guardLines.isEmpty()) << "an unreadable frame is skipped quietly";

  // These lists start empty, so /fb1 is now new and is kept.
  QStringList addresses, inner, outer;
  GetAllLinksFull(top, addresses, inner, outer);
  // The page's own link stays; the other site's frame is skipped with one log line.
  EXPECT_EQ(addresses, Urls({"/a1", "/self", "/a2", "/fa1", "/inner", "/fb1", "/fb/Mixed/Case"}));
  // The three lists run in parallel, so a skipped duplicate must be left out of each of them;
  // otherwise texts would slip to the wrong address.
  ASSERT_EQ(inner.size(), addresses.size());
  ASSERT_EQ(outer.size(), addresses.size());
  EXPECT_EQ(inner[0], "one") << "the first of the case duplicates gives the texts";
  // The markup comes from the document, not from the bytes served: the page was written with
  // single quotes.
  EXPECT_EQ(outer[0], "<a href=\"/a1\">one</a>");
  // Index 5 lies in the last frame, behind two dropped links of the top page, and still has its
  // own text.
  EXPECT_EQ(inner[5], "fb1");
  EXPECT_EQ(g_guardLines.size(), 1);
  EXPECT_TRUE(g_guardLines.value(0).contains("GetAllLinksFull("));

  // A null document adds nothing and clears nothing.
  QStringList untouched{"x"};
  GetAllLinks(Document(), untouched);
  GetAllLinksFull(Document(), untouched, inner, outer);
  EXPECT_EQ(untouched, QStringList{"x"});
}

TEST_P(LinkHarvestTest, SelectedLinksAreThoseWhoseTagLiesInTheSelection) {
  const Document page = Load("/sel");
  Selection selection;
  Document owner;
  // Nothing is selected yet, so both searches fail.
  EXPECT_FALSE(FindSelection(page, selection));
  EXPECT_FALSE(FindSelectionDocument(page, owner, selection));
  EXPECT_TRUE(owner.isNull()) << "nothing found leaves the out values";

  ASSERT_TRUE(SelectElement(page, "pick"));
  ASSERT_TRUE(FindSelection(page, selection));
  EXPECT_EQ(selection.type(), "Text");
  QStringList harvested;
  // Letter case is kept: paths on the server may depend on it.
  EXPECT_EQ(GetSelectedLinks(page, selection, &harvested), Urls({"/Path/One", "/two"}));
  // The optional list receives the links of the whole page, not just the selected ones, and /self
  // is among them although it is the address box's link.
  EXPECT_EQ(harvested, Urls({"/Path/One", "/two", "/three", "/self"}));

  // The new selection replaces the first one. It holds words without a link, which gives an empty
  // list even though the page has links.
  ASSERT_TRUE(SelectElement(page, "plain"));
  ASSERT_TRUE(FindSelection(page, selection));
  EXPECT_TRUE(GetSelectedLinks(page, selection).isEmpty());
}

TEST_P(LinkHarvestTest, ASelectionInAFrameIsFoundWithItsDocument) {
  const Document top = Load("/top");
  const QList<Document> frames = top.frames();
  // The unreadable frame keeps its place in the list, so /fb is at index 2.
  ASSERT_EQ(frames.size(), 3);
  ASSERT_FALSE(frames[2].isNull());
  ASSERT_TRUE(SelectElement(frames[2], "pick"));
  // The search starts from a newly fetched top document and has to go down into the frames, as the
  // top page itself has no selection.
  const Document refreshed = browser->refreshDocument();
  Selection selection;
  Document owner;
  ASSERT_TRUE(FindSelectionDocument(refreshed, owner, selection));
  // The owner is the frame's document, not the one the search began with.
  EXPECT_EQ(owner.URL(), server.url("/fb"));
  ASSERT_TRUE(FindSelection(refreshed, selection));
  EXPECT_EQ(GetSelectedLinks(refreshed, selection), Urls({"/fb/Mixed/Case"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, LinkHarvestTest, ::testing::Values(Engine::Headless, Engine::WebEngine),
                         [](const auto& info) { return web::test::EngineName(info.param); });

}  // namespace
}  // namespace velm::test
