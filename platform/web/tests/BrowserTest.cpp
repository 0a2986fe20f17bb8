// The same cases on both engines, against fixture pages on a loopback server.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/FindBox.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/InternalHost.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineView>
#include <atomic>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

using velm::test::LoopbackHttpServer;

// Runs every TEST_P below once for each engine named in the list at the end, so an expectation
// written here has to hold for both. Each test gets a fresh server, browser and log, and nothing
// carries over from one test to the next except process-wide state such as the internal host.
class BrowserTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    browser_ = MakeBrowser(GetParam());
    // The log takes the browser's pointer, so the browser is made first; and it is attached before
    // any navigation, so the events of a test's first load are in it too.
    log_ = std::make_unique<EventLog>(browser_.get());
  }
  QString url(const QString& path) const { return server_.url(path); }
  bool open(const QString& path) { return NavigateAndWait(browser_.get(), *log_, url(path)); }

  // Members go in reverse order: the log, then the browser, then the server. Unless a test resets
  // the browser itself, the log is gone before the browser it watches, and the server still
  // answers while the browser shuts down.
  LoopbackHttpServer server_;
  std::unique_ptr<WebBrowser> browser_;
  std::unique_ptr<EventLog> log_;
};

TEST_P(BrowserTest, PlainPageRaisesEventsInOrder) {
  server_.setPage("/plain", "<html><head><title>Plain</title></head><body><p>Hello</p></body></html>");
  ASSERT_TRUE(open("/plain"));
  const QString u = url("/plain");
  // The download lines are left out here because their exact place among the others is not fixed;
  // the checks further down only pin that they begin before NavComplete and end before
  // DocComplete.
  QStringList main;
  for (const QString& l : log_->lines)
    if (!l.startsWith("Download")) main << l;
  EXPECT_EQ(main, (QStringList{"Before " + u, "NavComplete " + u, "DocComplete " + u + " top"}));
  EXPECT_EQ(log_->lines.first(), "Before " + u);
  EXPECT_TRUE(log_->lines.indexOf("DownloadBegin") < log_->lines.indexOf("NavComplete " + u));
  EXPECT_TRUE(log_->lines.indexOf("DownloadComplete") < log_->lines.indexOf("DocComplete " + u + " top"));
  EXPECT_EQ(log_->readyStateAtTopComplete, READYSTATE_COMPLETE);
  EXPECT_FALSE(log_->busyAtTopComplete);
  EXPECT_EQ(browser_->LocationURL(), u);
  EXPECT_EQ(browser_->LocationName(), "Plain");
  Document doc = browser_->document();
  ASSERT_FALSE(doc.isNull());
  EXPECT_EQ(doc.title(), "Plain");
  EXPECT_EQ(doc.body().innerText(), "Hello");
}

// The order of the two frames against each other is left open, as they load side by side. What is
// fixed is the order of events within a frame, and that the top document's completion is the last
// event.
TEST_P(BrowserTest, FramesCompleteBeforeTheTopDocument) {
  server_.setPage("/frames", "<html><frameset cols='50%,50%'><frame name='a' src='/fa'><frame name='b' src='/fb'></frameset></html>");
  server_.setPage("/fa", "<html><body><a href='/x'>left link</a></body></html>");
  server_.setPage("/fb", "<html><body><p id='r'>right</p></body></html>");
  ASSERT_TRUE(open("/frames"));
  for (const QString& f : {url("/fa"), url("/fb")}) {
    // A missing line gives -1. As `before` must be at least 0, `nav` greater than `before` and
    // `doc` greater than `nav`, the three checks together also prove that all three events were
    // raised.
    const qsizetype before = log_->lines.indexOf("Before " + f);
    const qsizetype nav = log_->lines.indexOf("NavComplete " + f);
    const qsizetype doc = log_->lines.indexOf("DocComplete " + f + " frame");
    EXPECT_GE(before, 0) << f.toStdString();
    EXPECT_GT(nav, before) << f.toStdString();
    EXPECT_GT(doc, nav) << f.toStdString();
  }
  EXPECT_EQ(log_->lines.last(), "DocComplete " + url("/frames") + " top");
  const QList<Document> frames = browser_->document().frames();
  ASSERT_EQ(frames.size(), 2);
  ASSERT_FALSE(frames[0].isNull());
  ASSERT_FALSE(frames[1].isNull());
  EXPECT_EQ(frames[0].links().item(0).href(), url("/x"));
  EXPECT_EQ(frames[1].getElementById("r").innerText(), "right");
  // Reaches the second frame by the other road, from its element, and must land on the same
  // document as `frames[1]` above.
  Element frameElement = browser_->document().getElementsByTagName("FRAME").item(1);
  EXPECT_EQ(frameElement.frameDocument().URL(), url("/fb"));
}

TEST_P(BrowserTest, FrameOfAnotherOriginCannotBeRead) {
  LoopbackHttpServer other;  // another port: another origin
  other.setPage("/foreign", "<html><body><p id='secret'>theirs</p></body></html>");
  server_.setPage("/mixed", ("<html><body><iframe src='/own'></iframe><iframe src='" + other.url("/foreign") +
                             "'></iframe></body></html>").toUtf8());
  server_.setPage("/own", "<html><body><p id='mine'>ours</p></body></html>");
  ASSERT_TRUE(open("/mixed"));
  // The foreign frame keeps its place in the list as a null Document instead of being dropped, so
  // an index into `frames()` still matches the order of the iframes on the page. Its completion is
  // reported all the same: only its content is closed to the reader.
  const QList<Document> frames = browser_->document().frames();
  ASSERT_EQ(frames.size(), 2);
  ASSERT_FALSE(frames[0].isNull());
  EXPECT_EQ(frames[0].getElementById("mine").innerText(), "ours");
  EXPECT_TRUE(frames[1].isNull());
  EXPECT_TRUE(browser_->document().getElementsByTagName("iframe").item(1).frameDocument().isNull());
  EXPECT_TRUE(log_->lines.contains("DocComplete " + other.url("/foreign") + " frame"));
}

// One navigation stays one navigation through a redirect: Before carries the address asked for,
// /moved, and the events after it the address arrived at, /target. The lists are compared whole,
// so a second Before for /target would fail the test.
TEST_P(BrowserTest, RedirectReportsTheFinalAddress) {
  server_.setRedirect("/moved", "/target");
  server_.setPage("/target", "<html><head><title>Target</title></head><body>here</body></html>");
  ASSERT_TRUE(open("/moved"));
  EXPECT_EQ(log_->only("Before"), QStringList{"Before " + url("/moved")});
  EXPECT_EQ(log_->only("NavComplete"), QStringList{"NavComplete " + url("/target")});
  EXPECT_EQ(log_->only("DocComplete"), QStringList{"DocComplete " + url("/target") + " top"});
  EXPECT_EQ(browser_->LocationURL(), url("/target"));
}

TEST_P(BrowserTest, UnknownHostGivesTheErrorPage) {
  // The top-level name "invalid" is reserved and resolves nowhere, so the test gives the same
  // answer with or without a network.
  const QString bad = "http://no-such-host.invalid/page";
  // True is expected here although the host is unknown: the error page completes like any other
  // page, and the wait ends on that. Its address is the error page's own, then "#", then the
  // address that failed.
  ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, bad));
  EXPECT_EQ(log_->only("Error"), QStringList{"Error " + QString::number(int(NavigateErrorKind::HostNotFound)) + " " + bad});
  const QString errorPage = QString(kErrorPageDns) + "#" + bad;
  EXPECT_EQ(log_->only("NavComplete"), QStringList{"NavComplete " + errorPage});
  EXPECT_EQ(log_->only("DocComplete"), QStringList{"DocComplete " + errorPage + " top"});
  EXPECT_FALSE(browser_->Busy());
}

TEST_P(BrowserTest, AnErrorAnswerShowsTheServersPageAndAnEmptyOneTheErrorPage) {
  // The server's own page for an error status is the document, as a user
  // expects; only an answer with nothing to show gets the error page.
  for (int status : {404, 500}) {
    LoopbackHttpServer::Response answer;
    answer.status = status;
    answer.body = "<html><head><title>Not here</title></head><body>Write to lost@fixture.test "
                  "<a href='/elsewhere'>elsewhere</a></body></html>";
    const QByteArray path = "/gone" + QByteArray::number(status);
    server_.setRoute(path, answer);
    // The log gathers lines over all loads of a test. Emptied in each round, it lets the exact
    // lists below speak of this round's address alone.
    log_->lines.clear();
    ASSERT_TRUE(open(path)) << status;
    EXPECT_TRUE(log_->only("Error").isEmpty()) << status;
    EXPECT_EQ(log_->only("DocComplete"), QStringList{"DocComplete " + url(path) + " top"}) << status;
    EXPECT_EQ(browser_->LocationURL(), url(path));
    EXPECT_EQ(browser_->LocationName(), "Not here");
    const Document doc = browser_->document();
    ASSERT_FALSE(doc.isNull());
    EXPECT_TRUE(doc.body().innerText().contains("lost@fixture.test")) << status;
    ASSERT_EQ(doc.links().length(), 1);
    EXPECT_EQ(doc.links().item(0).href(), url("/elsewhere"));
  }

  // No body is set, which is what sets this 404 apart from the one in the loop: the same status
  // now raises HttpError and completes the error page with the failed address after the "#".
  LoopbackHttpServer::Response empty;
  empty.status = 404;
  server_.setRoute("/empty", empty);
  log_->lines.clear();
  ASSERT_TRUE(open("/empty"));
  EXPECT_EQ(log_->only("Error"), QStringList{"Error " + QString::number(int(NavigateErrorKind::HttpError)) + " " + url("/empty")});
  EXPECT_EQ(log_->only("DocComplete"), QStringList{"DocComplete " + QString(kErrorPage404) + "#" + url("/empty") + " top"});
}

TEST_P(BrowserTest, CancelledNavigationLoadsNothing) {
  server_.setPage("/never", "<html><body>no</body></html>");
  log_->onBefore = [](BeforeNavigate2Args* a) { a->cancel = true; };
  browser_->Navigate(url("/never"));
  // The condition never holds, so this simply runs the event loop for 300 ms. A load that went
  // ahead in spite of the cancel gets time to show itself in the log or at the server before the
  // checks.
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(log_->lines, QStringList{"Before " + url("/never")});
  EXPECT_EQ(server_.requestCount("/never"), 0);
  EXPECT_TRUE(browser_->document().isNull());
}

// The popup's address is reported before anything of it is fetched, so a cancel in the handler
// leaves the server without a request and the opener where it was.
TEST_P(BrowserTest, PopupIsOfferedToNewWindowAndCancelled) {
  server_.setPage("/opener", "<html><body><a id='pop' href='/popup' target='_blank'>pop</a></body></html>");
  server_.setPage("/popup", "<html><body>popup</body></html>");
  ASSERT_TRUE(open("/opener"));
  log_->onNewWindow = [](NewWindow2Args* a) { a->cancel = true; };
  QString error;
  ASSERT_TRUE(browser_->document().getElementById("pop").click(&error)) << error.toStdString();
  // The click only has to be accepted by the time it returns; the offer of the window may come
  // later, so it is waited for.
  ASSERT_TRUE(WaitUntil([&] { return !log_->only("NewWindow").isEmpty(); }));
  EXPECT_EQ(log_->only("NewWindow"), QStringList{"NewWindow " + url("/popup")});
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(server_.requestCount("/popup"), 0);
  EXPECT_EQ(browser_->LocationURL(), url("/opener"));
}

TEST_P(BrowserTest, CommandSchemeReachesBeforeNavigateAndIsNeverLoaded) {
  server_.setPage("/cmd", "<html><body><a id='z' href='zaziv:flash?id=3'>run</a></body></html>");
  ASSERT_TRUE(open("/cmd"));
  QStringList seen;
  // Set after the page has been opened, so `seen` holds the click's address alone. Only `zaziv:`
  // addresses are cancelled here; `velmorant:about` is let through on purpose and must still not
  // replace the page.
  log_->onBefore = [&](BeforeNavigate2Args* a) {
    seen << a->url;
    if (a->url.startsWith("zaziv:")) a->cancel = true;
  };
  ASSERT_TRUE(browser_->document().getElementById("z").click());
  ASSERT_TRUE(WaitUntil([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen, QStringList{"zaziv:flash?id=3"});
  browser_->Navigate("velmorant:about");
  // Read straight after Navigate with no wait between: the handler has to run inside the call, not
  // from the event loop later.
  EXPECT_EQ(seen.last(), "velmorant:about");
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(browser_->LocationURL(), url("/cmd"));
  // The single completion is that of /cmd itself, so neither command address brought a document
  // with it.
  EXPECT_EQ(log_->topCompletes, 1);
}

// The internal host and the advertisement check, with providers set for the test.
class InternalPages {
 public:
  // InternalHost is one object for the whole process, so what is set here would outlive the test
  // if the destructor did not take it back. The providers come before activate(true), so the host
  // is never switched on without them. They capture `this`: the object must stay alive as long as
  // the host may call them, which is why tests hold it as a local for their whole length.
  InternalPages() {
    InternalHost& host = InternalHost::instance();
    host.setPageProvider([this](const QString& path, bool& complete, QByteArray& content, QString&) {
      ++pageCalls;
      content = "<html><head><title>Internal " + path.toUtf8() + "</title></head><body>internal</body></html>";
      complete = true;
    });
    host.setEmptyImageProvider([this](const QString&, bool& complete, QByteArray& content, QString&) {
      ++emptyImageCalls;
      content = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
      complete = true;
    });
    // Any address with "/ads/" in it counts as an advertisement: /ads/banner.html and /ads/b.gif
    // do, the page /withad that holds them does not.
    host.setAdCheck([](const QString& u) { return u.contains("/ads/"); });
    host.activate(true);
  }
  // Switches the host off first and only then clears the providers, the reverse of the
  // constructor, so an active host is not left with cleared ones.
  ~InternalPages() {
    InternalHost& host = InternalHost::instance();
    host.activate(false);
    host.setPageProvider(nullptr);
    host.setEmptyImageProvider(nullptr);
    host.setAdCheck(nullptr);
  }
  // Atomic, so the counts hold even when a provider is called on another thread than the one
  // reading them.
  std::atomic<int> pageCalls{0}, emptyImageCalls{0};
};

TEST_P(BrowserTest, InternalHostServedInAnyCaseButNotLookalikes) {
  InternalPages pages;
  for (const QString& address : {QString("http://velmorant/about"), QString("HTTP://VELMORANT/about")}) {
    ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, address)) << address.toStdString();
    // The provider builds the title from the path it is given. "Internal about" therefore also
    // shows that the path arrives without its leading slash, and that the upper-case spelling of
    // scheme and host leads to the same page.
    EXPECT_EQ(browser_->document().title(), "Internal about") << address.toStdString();
  }
  EXPECT_EQ(log_->errors, 0);
  // One letter longer than the internal host: a comparison by prefix would serve it. It must fail
  // like any unknown name, which takes the error count from 0 to 1.
  ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, "http://velmorantx/"));
  EXPECT_EQ(log_->errors, 1);
  EXPECT_NE(browser_->document().title(), "Internal ");
}

TEST_P(BrowserTest, AdvertisementGetsTheEmptyImage) {
  InternalPages pages;
  server_.setPage("/withad", "<html><body><iframe src='/ads/banner.html'></iframe><img src='/ads/b.gif'></body></html>");
  server_.setPage("/ads/banner.html", "<html><body>advert</body></html>");
  ASSERT_TRUE(open("/withad"));
  EXPECT_EQ(server_.requestCount("/ads/banner.html"), 0);
  EXPECT_EQ(server_.requestCount("/ads/b.gif"), 0);
  // Only a lower bound: how many times an engine asks for the image is left to it. That the
  // advertisements themselves were not fetched is proved by the two request counts above.
  EXPECT_GE(pages.emptyImageCalls.load(), 1);
}

TEST_P(BrowserTest, LoginFormFilledAndSubmitted) {
  server_.setPage("/login", R"(<html><body><form id='f' method='post' action='/check'>
      <input name='user'><input type='password' name='pass'>
      <input type='checkbox' name='remember' value='yes'>
      <select name='lang'><option value='en'>English</option><option value='de'>Deutsch</option></select>
      <input type='submit' id='go' name='go' value='Log in'></form></body></html>)");
  // Answers /check, which has no page set, by echoing the posted fields joined with "|", so one
  // string shows everything the form sent.
  server_.setHandler([](const LoopbackHttpServer::Request& r) {
    LoopbackHttpServer::Response resp;
    // A form body writes a space as "+", which QUrlQuery leaves as it is. Turned into %20 first,
    // "Log+in" is decoded to "Log in". The replacement works on a copy, as the request is const.
    const QUrlQuery q(QString::fromUtf8(QByteArray(r.body).replace('+', "%20")));
    resp.body = ("<html><head><title>Result</title></head><body><p id='who'>" + q.queryItemValue("user") + "|" +
                 q.queryItemValue("pass") + "|" + q.queryItemValue("remember") + "|" + q.queryItemValue("lang") +
                 "|" + q.queryItemValue("go") + "</p></body></html>").toUtf8();
    return resp;
  });
  ASSERT_TRUE(open("/login"));
  Document doc = browser_->document();
  Element form = doc.forms().item(0);
  ASSERT_EQ(form.elements().length(), 5);
  QString error;
  ASSERT_TRUE(form.elements().namedItem("user").setValue("alice", &error)) << error.toStdString();
  ASSERT_TRUE(form.elements().namedItem("pass").setValue("s3cret", &error));
  ASSERT_TRUE(form.elements().namedItem("remember").setChecked(true, &error));
  // Indexes start at 0, so 1 picks the second option, whose value "de" is what the form sends
  // rather than its text "Deutsch".
  ASSERT_TRUE(form.elements().namedItem("lang").setSelectedIndex(1, &error));
  EXPECT_EQ(form.elements().namedItem("user").value(), "alice");
  EXPECT_TRUE(form.elements().namedItem("remember").checked());
  EXPECT_EQ(form.elements().namedItem("lang").value(), "de");
  // Clicks the button instead of submitting the form by other means, because a submit button's own
  // name and value are sent only when it is the one pressed; the last field of the answer, "Log
  // in", depends on it.
  ASSERT_TRUE(doc.getElementById("go").click(&error)) << error.toStdString();
  // The count runs over the whole test: completion 1 was the login page, 2 is the answer to the
  // form.
  ASSERT_TRUE(log_->waitForTopComplete(2));
  EXPECT_EQ(browser_->LocationURL(), url("/check"));
  EXPECT_EQ(browser_->document().getElementById("who").innerText(), "alice|s3cret|yes|de|Log in");
}

TEST_P(BrowserTest, ReadsLinksTablesAndForms) {
  server_.setPage("/read", R"(<html><head><title>Read</title></head><body>
    <a href='one.html'>One</a> <a name='anchor'>A</a> <a href='http://other.test/two'>Two</a>
    <table id='t'><tr><th>h1</th><th>h2</th></tr><tr><td>a</td><td id='c'>b <b>bold</b></td></tr></table>
    <form name='s'><select name='pick' multiple><option selected>x</option><option value='v2' selected>y</option></select>
    <textarea name='note'>text here</textarea><input type='radio' name='r' value='1' checked><input type='radio' name='r' value='2'></form>
    </body></html>)");
  ASSERT_TRUE(open("/read"));
  Document doc = browser_->document();
  // Three anchors are on the page, but `links` holds those with an href, so 2, and `anchors` those
  // with a name, so 1. The relative one.html is read back as a full address.
  ASSERT_EQ(doc.links().length(), 2);
  EXPECT_EQ(doc.links().item(0).href(), url("/one.html"));
  EXPECT_EQ(doc.links().item(1).href(), "http://other.test/two");
  EXPECT_EQ(doc.anchors().length(), 1);
  Element table = doc.getElementById("t");
  ASSERT_EQ(table.rows().length(), 2);
  EXPECT_EQ(table.rows().item(1).cells().length(), 2);
  Element cell = doc.getElementById("c");
  // Both indexes count from 0, and the header row counts as a row: the cell is second in its row,
  // and its row second in the table.
  EXPECT_EQ(cell.cellIndex(), 1);
  EXPECT_EQ(cell.parentElement().rowIndex(), 1);
  EXPECT_EQ(cell.innerText(), "b bold");
  EXPECT_EQ(cell.innerHTML(), "b <b>bold</b>");
  // The markup has no tbody; an HTML parser puts one between table and rows, so two steps up from
  // a cell is TBODY and not TABLE.
  EXPECT_EQ(cell.parentElement().parentElement().tagName(), "TBODY");
  Element form = doc.forms().item(0);
  Element pick = form.elements().namedItem("pick");
  EXPECT_EQ(pick.type(), "select-multiple");
  ASSERT_EQ(pick.options().length(), 2);
  EXPECT_EQ(pick.options().item(1).value(), "v2");
  EXPECT_TRUE(pick.options().item(1).selected());
  EXPECT_EQ(form.elements().namedItem("note").value(), "text here");
  // The controls count in page order from 0: the select, the textarea, then the two radio buttons
  // as 2 and 3.
  EXPECT_TRUE(form.elements().item(2).checked());
  EXPECT_FALSE(form.elements().item(3).checked());
}

TEST_P(BrowserTest, WriteOnAnElementThatHasGoneAwayFails) {
  server_.setPage("/one", "<html><body><input id='i'></body></html>");
  server_.setPage("/two", "<html><body><p>other</p></body></html>");
  ASSERT_TRUE(open("/one"));
  // This handle is kept past the life of its page and then of its browser. In both cases a write
  // must return false with a reason, and must neither reach into the page now shown nor touch the
  // destroyed browser.
  Element input = browser_->document().getElementById("i");
  ASSERT_TRUE(open("/two"));
  QString error;
  EXPECT_FALSE(input.setValue("x", &error));
  EXPECT_FALSE(error.isEmpty());
  browser_.reset();
  // Without the clearing, the message left from the first failure would satisfy the last check
  // even if the click gave none.
  error.clear();
  EXPECT_FALSE(input.click(&error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_P(BrowserTest, HostileInputGetsClearAnswers) {
  // A 5 MB page.
  QByteArray big = "<html><body>";
  while (big.size() < 5 * 1024 * 1024) big += "<div class='row'><span>cell</span> some text &amp; more</div>\n";
  big += "<p id='end'>the end</p></body></html>";
  server_.setPage("/big", big);
  // The check is that it reads, not how fast: a machine busy with other work
  // may take longer than the browser's own minute.
  browser_->NavigationTimeoutMs = 180000;
  // Two limits apply, the browser's own and the one passed to the wait, so both are raised to 180
  // seconds; the shorter of them would decide.
  ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, url("/big"), 180000));
  EXPECT_EQ(browser_->document().getElementById("end").innerText(), "the end");

  // Malformed markup.
  server_.setPage("/bad", "<html><body><table><tr><td>a<td>b</tr><p>x<b><i>y</b></i></div></span><<>>&bogus;<td>c");
  ASSERT_TRUE(open("/bad"));
  Element table = browser_->document().getElementsByTagName("table").item(0);
  ASSERT_FALSE(table.isNull());
  // An unclosed td ends where the next td starts, so `<td>a<td>b` reads as two cells and the
  // second holds "b" alone.
  EXPECT_EQ(table.rows().item(0).cells().item(1).innerText(), "b");

  // A control character in the address.
  const int errors = log_->errors;
  // The literal is split because a \x escape takes in every hex digit that follows: "\x01b" in one
  // piece would be the single character 0x1B, not 0x01 and then "b".
  browser_->Navigate(url("/a\x01" "b"));
  ASSERT_TRUE(WaitUntil([&] { return log_->errors > errors; }));
  // An error line reads "Error", kind, address, parted by spaces. Field 1, counted from 0, is the
  // kind; the address is left out of the comparison.
  EXPECT_EQ(log_->only("Error").last().section(' ', 1, 1), QString::number(int(NavigateErrorKind::BadAddress)));
  EXPECT_FALSE(browser_->Busy());
}

TEST_P(BrowserTest, PageThatNeverFinishesTimesOut) {
  LoopbackHttpServer::Response stall;
  stall.body = "<html><body><p>partial";
  stall.neverFinish = true;
  server_.setRoute("/stall", stall);
  // Shortened to 2 seconds because the server never ends the answer: only this limit can bring the
  // load to an end.
  browser_->NavigationTimeoutMs = 2000;
  browser_->Navigate(url("/stall"));
  ASSERT_TRUE(WaitUntil([&] { return log_->errors > 0; }));
  EXPECT_EQ(log_->only("Error").first(), "Error " + QString::number(int(NavigateErrorKind::TimedOut)) + " " + url("/stall"));
  // Waited for on its own, since the error may be reported a little before the browser stops being
  // busy.
  ASSERT_TRUE(WaitUntil([&] { return !browser_->Busy(); }));
}

TEST_P(BrowserTest, FiveHundredFrames) {
  const int kFrames = 500;
  QByteArray page = "<html><body>";
  // The number in the query gives each frame an address of its own; the handler answers them all
  // alike.
  for (int i = 0; i < kFrames; ++i) page += "<iframe src='/small?" + QByteArray::number(i) + "'></iframe>";
  page += "</body></html>";
  server_.setPage("/many", page);
  server_.setHandler([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response r;
    r.body = "<html><body>f</body></html>";
    return r;
  });
  // The program's own time-out would cut a slow machine's load short: the
  // frames are what is checked, so it waits as long as the test does.
  browser_->NavigationTimeoutMs = 120000;
  ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, url("/many"), 120000));
  ASSERT_EQ(log_->errors, 0);
  const QList<Document> frames = browser_->document().frames();
  ASSERT_EQ(frames.size(), kFrames);
  // The size of the list is not enough, because a frame that cannot be read is in it as a null
  // Document. This counts the ones with content, adding 1 for each that is not null.
  int readable = 0;
  for (const Document& f : frames) readable += !f.isNull();
  EXPECT_EQ(readable, kFrames);
}

TEST_P(BrowserTest, TravelLogAndCommandStates) {
  server_.setPage("/a", "<html><head><title>A</title></head><body>a</body></html>");
  server_.setPage("/b", "<html><head><title>B</title></head><body>b</body></html>");
  QList<QPair<int, bool>> states;
  QObject::connect(browser_.get(), &WebBrowser::CommandStateChange, log_.get(),
          [&](WebBrowser*, int command, bool enable) { states.append({command, enable}); });
  ASSERT_TRUE(open("/a"));
  ASSERT_TRUE(open("/b"));
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_TRUE(states.contains({CSC_NAVIGATEBACK, true}));
  const QList<TravelEntry> back = browser_->travelEntries(TLEF_RELATIVE_BACK);
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].url, url("/a"));
  EXPECT_EQ(back[0].title, "A");
  EXPECT_TRUE(browser_->travelEntries(TLEF_RELATIVE_FORE).isEmpty());
  // Taken before the step back, so the wait is for one completion more than now, however many
  // there were.
  const int completes = log_->topCompletes;
  ASSERT_TRUE(browser_->travelTo(-1));
  ASSERT_TRUE(log_->waitForTopComplete(completes + 1));
  EXPECT_EQ(browser_->LocationURL(), url("/a"));
  EXPECT_TRUE(browser_->CanGoForward());
  EXPECT_TRUE(states.contains({CSC_NAVIGATEFORWARD, true}));
  // The browser is back on /a with nothing behind it, so five steps back must be refused with
  // false instead of being cut down to what is there.
  EXPECT_FALSE(browser_->travelTo(-5));
  browser_->GoBack();  // nothing further back: swallowed
}

TEST_P(BrowserTest, PerPageOptionsReachTheRequests) {
  server_.setPage("/fresh", "<html><body><img src='/pic.png'></body></html>");
  // The flag is added to the defaults, not put in their place, so the other options stay as they
  // were.
  browser_->setDownloadOptions(kDefaultDownloadOptions | DLCTL_PRAGMA_NO_CACHE);
  ASSERT_TRUE(open("/fresh"));
  const auto requests = server_.requests();
  ASSERT_FALSE(requests.isEmpty());
  // The first request the server saw is the page itself; its picture can only be asked for once
  // the page has been read.
  EXPECT_EQ(requests.first().headers.value("pragma"), "no-cache");

  browser_->setOffline(true);
  // The query makes this an address of its own, so its count cannot be mixed up with the earlier
  // request for /fresh: 0 proves that nothing left the browser.
  ASSERT_TRUE(NavigateAndWait(browser_.get(), *log_, url("/fresh?offline")));
  EXPECT_EQ(server_.requestCount("/fresh?offline"), 0);
  EXPECT_EQ(log_->errors, 1);
  browser_->setOffline(false);

  // The process id keeps test programs running at the same time from writing to the same file.
  const QString file = QDir::temp().filePath("velm-source-" + QString::number(QCoreApplication::applicationPid()) + ".html");
  // Opened again because the offline attempt left an error as the last load, and the source to be
  // saved is that of /fresh.
  ASSERT_TRUE(open("/fresh"));
  QString error;
  ASSERT_TRUE(browser_->saveSource(file, &error)) << error.toStdString();
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The picture's name stands only in the markup, not in any text shown, so finding it proves that
  // the source was saved and not the visible text.
  EXPECT_TRUE(saved.readAll().contains("pic.png"));
  saved.remove();
  EXPECT_FALSE(browser_->saveSource("/nonexistent-folder/x.html", &error));
}

TEST_P(BrowserTest, SelectAllSelectsTheDocument) {
  server_.setPage("/sel", "<html><body><p>first</p><p>second</p></body></html>");
  ASSERT_TRUE(open("/sel"));
  ASSERT_TRUE(browser_->ExecWB(OLECMDID_SELECTALL, OLECMDEXECOPT_DONTPROMPTUSER));
  // The command may return before the engine has made the selection, so the selection is waited
  // for before its text is read.
  ASSERT_TRUE(WaitUntil([&] { return browser_->document().selection().type() == "Text"; }));
  const QString text = browser_->document().selection().createRange().text();
  EXPECT_TRUE(text.contains("first"));
  EXPECT_TRUE(text.contains("second"));
}

// The find command opens the browser's own find box; its buttons walk the
// matches both ways, wrapping, with the count, and Match case narrows them.
TEST_P(BrowserTest, FindBoxWalksTheMatchesWithTheirCount) {
  server_.setPage("/find", "<html><body><p>Cat one</p><p>cat two</p><p>dog</p><p>CAT three</p></body></html>");
  ASSERT_TRUE(open("/find"));
  // A child widget counts as visible only while its window is shown, so without this the check of
  // `isVisible()` on the box would fail.
  browser_->show();
  ASSERT_TRUE(browser_->ExecWB(OLECMDID_FIND, OLECMDEXECOPT_DONTPROMPTUSER));
  FindBox* box = browser_->findChild<FindBox*>("FindBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(browser_->ShowFindBox(), box) << "one box per browser";

  QList<QPair<int, int>> answers;
  QObject::connect(box, &FindBox::Found, box, [&](int active, int count) { answers << qMakePair(active, count); });
  // Presses a button and gives the answer that press brought. Counting the answers beforehand
  // keeps an earlier one from being taken for it; if none comes, the pair (-1, -1) matches no
  // expected result and the comparison fails.
  auto press = [&](QPushButton* button) {
    const qsizetype before = answers.size();
    button->click();
    return WaitUntil([&] { return answers.size() > before; }) ? answers.last() : qMakePair(-1, -1);
  };
  box->eFind->setText("cat");
  EXPECT_EQ(press(box->bNext), qMakePair(1, 3));
  EXPECT_EQ(press(box->bNext), qMakePair(2, 3));
  EXPECT_EQ(press(box->bNext), qMakePair(3, 3));
  EXPECT_EQ(press(box->bNext), qMakePair(1, 3)) << "wraps at the end";
  EXPECT_EQ(press(box->bPrevious), qMakePair(3, 3)) << "and back at the start";
  EXPECT_EQ(box->lMatches->text(), "3 of 3 matches");
  box->chbMatchCase->setChecked(true);
  // No button is pressed here: the change of the box alone must start a new search. Of "Cat",
  // "cat" and "CAT" only the second is left, so the count falls from 3 to 1.
  ASSERT_TRUE(WaitUntil([&] { return answers.last().second == 1; }));
  EXPECT_EQ(box->lMatches->text(), "1 of 1 matches");
  box->eFind->setText("horse");
  EXPECT_EQ(press(box->bNext), qMakePair(0, 0));
  EXPECT_EQ(box->lMatches->text(), "No matches");
}

// Closing the find box clears the highlights of the matches on the page, as
// browsers do; open again, it finds afresh.
TEST(FindBoxMarks, ClosingTheBoxClearsTheHighlights) {
  // Not one of the cases run on both engines: the highlights are looked for in the pixels of the
  // WebEngine view, so that engine is made directly.
  LoopbackHttpServer server;
  server.setPage("/marks", "<html><body style='background:#fff;color:#000;font:40px monospace'>"
                           "<p>cat dog cat dog cat</p><p>cat</p></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  browser->resize(600, 300);
  browser->show();
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/marks")));
  auto* view = static_cast<TEmbeddedWB*>(browser.get())->view();
  // Pixels of the engine's match colours (yellow, orange): none on a black and white page.
  const auto marked = [&] {
    // Takes a new picture on each call, so it can be polled. Pure yellow (255, 255, 0) passes the
    // test below; white fails on its blue of 255, black on its red of 0, and a grey cannot pass,
    // as its red and blue are equal.
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        n += qRed(p) > 200 && qGreen(p) > 120 && qBlue(p) < 100;
      }
    return n;
  };
  // A load can complete before the page is painted. Waiting for the white background at the edge
  // makes the zero count that follows say something about the page.
  ASSERT_TRUE(velm::test::WaitUntil([&] { return view->grab().toImage().pixel(5, 5) == qRgb(255, 255, 255); }, 60000));
  EXPECT_EQ(marked(), 0);
  FindBox* box = browser->ShowFindBox("cat");
  // Three matches in the first paragraph and one in the second make 4. The box searches at once
  // for the text it is opened with.
  ASSERT_TRUE(velm::test::WaitUntil([&] { return box->lMatches->text() == "1 of 4 matches"; }, 60000));
  ASSERT_TRUE(velm::test::WaitUntil([&] { return marked() > 0; }, 60000)) << "no highlights seen";
  box->bClose->click();
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(velm::test::WaitUntil([&] { return marked() == 0; }, 60000)) << "the highlights stayed";
  // Open again, it keeps its text and finds it again (from the match last shown).
  EXPECT_EQ(browser->ShowFindBox(), box);
  EXPECT_EQ(box->eFind->text(), "cat");
  box->bNext->click();
  EXPECT_TRUE(velm::test::WaitUntil([&] { return box->lMatches->text() == "2 of 4 matches" && marked() > 0; }, 60000))
      << box->lMatches->text().toStdString() << " " << marked();
  // Esc closes it too.
  QTest::keyClick(box->eFind, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(velm::test::WaitUntil([&] { return marked() == 0; }, 60000)) << "the highlights stayed after Esc";
}

TEST_P(BrowserTest, PopupOpensInTheBrowserTheHandlerGives) {
  server_.setPage("/opener", "<html><body><a id='pop' href='/popup' target='_blank'>pop</a></body></html>");
  server_.setPage("/popup", "<html><head><title>Popup</title></head><body>popup</body></html>");
  ASSERT_TRUE(open("/opener"));
  auto second = MakeBrowser(GetParam());
  EventLog secondLog(second.get());
  // Giving a browser instead of cancelling sends the popup there: its Before and its completion
  // are raised by the second browser, and the opener keeps its own address.
  log_->onNewWindow = [&](NewWindow2Args* a) { a->browser = second.get(); };
  ASSERT_TRUE(browser_->document().getElementById("pop").click());
  ASSERT_TRUE(secondLog.waitForTopComplete());
  EXPECT_EQ(secondLog.only("Before"), QStringList{"Before " + url("/popup")});
  EXPECT_EQ(second->LocationName(), "Popup");
  EXPECT_EQ(browser_->LocationURL(), url("/opener"));
}

TEST_P(BrowserTest, StopAndRefresh) {
  LoopbackHttpServer::Response stall;
  stall.body = "<html><body>partial";
  stall.neverFinish = true;
  server_.setRoute("/stall", stall);
  server_.setPage("/again", "<html><body>again</body></html>");
  browser_->Navigate(url("/stall"));
  // Waits until the server has the request as well, so that Stop meets a load truly under way and
  // not one that has yet to leave.
  ASSERT_TRUE(WaitUntil([&] { return browser_->Busy() && server_.requestCount("/stall") > 0; }));
  // Starts at -1, a value the handler cannot produce from ordinary progress, so the 0 expected
  // after Stop must come from an event. A maximum of 0 is read as 0 percent, which also avoids
  // dividing by it.
  int lastPercent = -1;
  QObject::connect(browser_.get(), &WebBrowser::ProgressChange, browser_.get(),
                   [&](WebBrowser*, int progress, int progressMax) { lastPercent = progressMax > 0 ? progress * 100 / progressMax : 0; });
  browser_->Stop();
  EXPECT_FALSE(browser_->Busy());
  EXPECT_EQ(lastPercent, 0) << "a stopped load leaves no progress behind";
  EXPECT_TRUE(log_->lines.contains("DownloadComplete"));
  EXPECT_EQ(log_->topCompletes, 0);

  // The end of the stopped load, however late it comes, completes neither
  // this load nor the refresh.
  ASSERT_TRUE(open("/again"));
  // The first completion in the log must be that of /again, which shows that the stalled page
  // added none. With an empty list value(0) gives an empty string, so the check fails instead of
  // reading past the end.
  EXPECT_EQ(log_->only("DocComplete").value(0), "DocComplete " + url("/again") + " top");
  EXPECT_EQ(browser_->document().body().innerText(), "again");
  // The stopped page stays in the history when it had shown something.
  const auto entries = browser_->travelEntries(TLEF_RELATIVE_BACK).size();
  browser_->Refresh2(REFRESH_COMPLETELY);
  ASSERT_TRUE(log_->waitForTopComplete(2));
  EXPECT_EQ(log_->only("DocComplete").size(), 2);
  // One request from opening and one from the refresh: a complete refresh has to go back to the
  // server and not show a kept copy.
  EXPECT_EQ(server_.requestCount("/again"), 2);
  EXPECT_EQ(browser_->travelEntries(TLEF_RELATIVE_BACK).size(), entries);  // a refresh adds no entry
}

// The engine's name becomes the last part of each test's name, so a failure tells which engine it
// was. The test library wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, BrowserTest, ::testing::Values(Engine::Headless, Engine::WebEngine),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace velm::web::test
