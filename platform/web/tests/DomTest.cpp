// The document model over a parsed snapshot, without an engine behind it.
#include "platform/web/Dom.h"
#include "platform/web/DomSnapshot.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

Document Parse(const QByteArray& html, const QString& url = "http://site.test/dir/page.html") {
  return Document(ParseDocument(html, url));
}

TEST(DomTest, ElementsTextAndMarkup) {
  Document doc = Parse(R"(<html><head><title> A  title </title><base href="http://base.test/b/"></head>
    <body><div id="d">before<span id="s">in <i>side</i></span>after</div>
    <a id="rel" href="x.html">x</a><img id="img" src="/i.png"><p>one<br>two</p>
    <script>var hidden = 1;</script></body></html>)");
  EXPECT_EQ(doc.title(), "A title");
  Element span = doc.getElementById("s");
  EXPECT_EQ(span.tagName(), "SPAN");
  EXPECT_EQ(span.parentElement().id(), "d");
  EXPECT_EQ(span.outerHTML(), "<span id=\"s\">in <i>side</i></span>");
  EXPECT_EQ(span.innerText(), "in side");
  EXPECT_EQ(span.getAdjacentText("beforeBegin"), "before");
  EXPECT_EQ(span.getAdjacentText("afterEnd"), "after");
  EXPECT_EQ(doc.getElementById("rel").href(), "http://base.test/b/x.html");
  EXPECT_EQ(doc.getElementById("img").src(), "http://base.test/i.png");
  EXPECT_EQ(doc.getElementsByTagName("P").item(0).innerText(), "one\ntwo");
  EXPECT_FALSE(doc.body().innerText().contains("hidden"));
  EXPECT_EQ(doc.documentElement().tagName().toLower(), "html");
  EXPECT_TRUE(doc.all().item(999).isNull());
}

TEST(DomTest, ControlTypesAndMarkupValues) {
  Document doc = Parse(R"(<form><input name="a"><input type="PASSWORD" name="b"><input type="weird" name="c">
    <input type="checkbox" name="d" checked><input type="image" name="e"><button name="f">go</button>
    <select name="g"><option>first</option><option value="2">second</option></select>
    <select name="h" multiple><option>m</option></select><textarea name="i">t</textarea></form>)");
  Element form = doc.forms().item(0);
  QStringList types;
  for (const Element& e : form.elements()) types << e.type();
  EXPECT_EQ(types, (QStringList{"text", "password", "text", "checkbox", "submit", "select-one", "select-multiple", "textarea"}));
  Element select = form.elements().namedItem("g");
  EXPECT_EQ(select.selectedIndex(), 0);  // nothing selected: a drop-down shows its first option
  EXPECT_EQ(select.value(), "first");
  EXPECT_EQ(form.elements().namedItem("h").selectedIndex(), -1);
  EXPECT_TRUE(form.elements().namedItem("d").checked());
  EXPECT_EQ(form.elements().namedItem("d").value(), "on");
  // Form.all keeps the image input that form.elements leaves out.
  EXPECT_EQ(form.getElementsByTagName("input").length(), 5);
}

TEST(DomTest, TextRangesCompareByPosition) {
  Document doc = Parse("<html><body><p id='a'>alpha</p><p id='b'>beta <b id='c'>gamma</b></p></body></html>");
  TextRange body = doc.createTextRange();
  TextRange c = body.duplicate();
  ASSERT_TRUE(c.moveToElementText(doc.getElementById("c")));
  TextRange b = body.duplicate();
  ASSERT_TRUE(b.moveToElementText(doc.getElementById("b")));
  EXPECT_EQ(c.text(), "gamma");
  EXPECT_EQ(b.htmlText(), "<p id=\"b\">beta <b id=\"c\">gamma</b></p>");
  EXPECT_EQ(b.compareEndPoints("StartToStart", c), -1);  // c lies inside b
  EXPECT_EQ(b.compareEndPoints("EndToEnd", c), 0);
  EXPECT_EQ(c.compareEndPoints("StartToEnd", b), -1);
  TextRange a = body.duplicate();
  a.moveToElementText(doc.getElementById("a"));
  EXPECT_EQ(a.compareEndPoints("EndToStart", b), 0);
}

TEST(DomTest, ARangeGivesTheMarkupItCovers) {
  // As a browser's range: elements cut at either end keep their tags.
  Document doc = Parse("<html><body><p id='a'>alpha</p><p id='b'>beta <b id='c'>gamma</b></p></body></html>");
  EXPECT_EQ(TextRange(doc.data(), 2, 13).htmlText(), "<p id=\"a\">pha</p><p id=\"b\">beta <b id=\"c\">gam</b></p>");
  EXPECT_EQ(TextRange(doc.data(), 6, 9).htmlText(), "eta");  // inside one text: no tags
  EXPECT_EQ(TextRange(doc.data(), 5, 15).htmlText(), "beta <b id=\"c\">gamma</b>");
  EXPECT_EQ(TextRange(doc.data(), 3, 3).htmlText(), "");
  // A tag cut at the range's start is written whole, whatever its values hold.
  Document quoted = Parse("<p id='q' title='1>2'>alpha</p><p>beta</p>");
  EXPECT_EQ(TextRange(quoted.data(), 2, 7).htmlText(), "<p id=\"q\" title=\"1>2\">pha</p><p>be</p>");
}

// Deep markup is written and read without a call per level: here on a
// thread with a small stack, which a walk by recursion overflows.
TEST(DomTest, DeepMarkupIsWrittenAndReadOnASmallStack) {
  QByteArray deep;
  for (int i = 0; i < 5000; ++i) deep += "<div><span>";
  deep += "bottom";
  Document doc = Parse(deep);
  QString outer, inner, text, range;
  QThread* reader = QThread::create([&] {
    outer = doc.body().outerHTML();
    inner = doc.body().innerHTML();
    text = doc.body().innerText();
    range = TextRange(doc.data(), 0, doc.data()->textLength).htmlText();
  });
  reader->setStackSize(256 * 1024);
  reader->start();
  ASSERT_TRUE(reader->wait(60000));
  delete reader;
  EXPECT_TRUE(outer.startsWith("<body><div><span><div><span>"));
  EXPECT_TRUE(outer.endsWith("</span></div></span></div></body>"));
  EXPECT_EQ(outer.count("<div>"), outer.count("</div>"));  // cut deep down, but every tag closed
  EXPECT_EQ(inner, outer.mid(6, outer.size() - 13));
  EXPECT_EQ(text, "");  // the text lies below the cut
  EXPECT_EQ(range, "bottom");  // the innermost element holding it all
}

TEST(DomTest, LiveCallsWithoutAnEngineFailWithAMessage) {
  Document doc = Parse("<input id='i' value='v'>");
  Element input = doc.getElementById("i");
  QString error;
  EXPECT_FALSE(input.setValue("x", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(input.value(), "v");  // falls back to the markup
  EXPECT_EQ(doc.selection().type(), "None");
  EXPECT_TRUE(doc.activeElement().isNull());
  EXPECT_FALSE(Element().click(&error));
}

TEST(DomTest, HostileMarkupParses) {
  QByteArray deep;
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  deep += "bottom";
  Document doc = Parse(deep);
  EXPECT_EQ(doc.getElementsByTagName("div").length(), 20000);
  EXPECT_FALSE(doc.body().outerHTML().isEmpty());
  EXPECT_EQ(doc.body().textContent(), "bottom");

  Document binary = Parse(QByteArray("\x00\xff\xfe<html\x01><body>\x00x</body>", 24));
  EXPECT_FALSE(binary.body().isNull());
}

TEST(DomTest, ALargePageKeepsEveryChildTextAndAttribute) {
  // More children than one run of slots, texts longer than the parser's
  // small blocks, and more attribute names than are kept at hand.
  const QString longText = QString("long text ").repeated(100);
  QByteArray html = "<body>";
  for (int i = 0; i < 5000; ++i)
    html += "<p id='p" + QByteArray::number(i) + "' DATA-N" + QByteArray::number(i % 150) + "='" + QByteArray::number(i) +
            "'>" + (i % 1000 == 0 ? longText.toUtf8() : QByteArray("t")) + "</p>";
  Document doc = Parse(html);
  const Collection paragraphs = doc.body().children();
  ASSERT_EQ(paragraphs.length(), 5000);
  for (int i : {0, 1, 149, 150, 4095, 4096, 4097, 4999}) {
    const Element p = paragraphs.item(i);
    EXPECT_EQ(p.id(), "p" + QString::number(i));
    EXPECT_EQ(p.getAttribute("data-n" + QString::number(i % 150)), QString::number(i));
    EXPECT_EQ(p.textContent(), i % 1000 == 0 ? longText : "t");
  }
  EXPECT_EQ(paragraphs.item(4096).outerHTML(), "<p id=\"p4096\" data-n46=\"4096\">t</p>");
}

// Live selection and document writes, on both engines.
class LiveDomTest : public ::testing::TestWithParam<test::Engine> {};

TEST_P(LiveDomTest, SelectionFocusAndDocumentWrites) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/live", "<html><body><p id='a'>alpha</p><p id='b'>beta</p><input id='i'></body></html>");
  auto browser = test::MakeBrowser(GetParam());
  test::EventLog log(browser.get());
  ASSERT_TRUE(test::NavigateAndWait(browser.get(), log, server.url("/live")));
  Document doc = browser->document();
  EXPECT_EQ(doc.readyState(), "complete");
  EXPECT_EQ(doc.selection().type(), "None");
  TextRange range = doc.createTextRange();
  ASSERT_TRUE(range.moveToElementText(doc.getElementById("b")));
  QString error;
  ASSERT_TRUE(range.select(&error)) << error.toStdString();
  Selection selection = doc.selection();
  EXPECT_EQ(selection.type(), "Text");
  EXPECT_EQ(selection.createRange().text(), "beta");
  EXPECT_EQ(selection.createRange().compareEndPoints("StartToStart", range), 0);

  ASSERT_TRUE(doc.getElementById("i").focus(&error)) << error.toStdString();
  EXPECT_EQ(doc.activeElement().id(), "i");

  ASSERT_TRUE(doc.open("text/html", &error)) << error.toStdString();
  ASSERT_TRUE(doc.writeln("<html><head><title>Written</title></head><body><p id='w'>tip</p></body></html>", &error));
  ASSERT_TRUE(doc.close(&error)) << error.toStdString();
  ASSERT_TRUE(test::WaitUntil([&] { return !browser->refreshDocument().getElementById("w").isNull(); }));
  EXPECT_EQ(browser->document().getElementById("w").innerText(), "tip");
}

INSTANTIATE_TEST_SUITE_P(Engines, LiveDomTest, ::testing::Values(test::Engine::Headless, test::Engine::WebEngine),
                         [](const auto& info) { return test::EngineName(info.param); });

}  // namespace
}  // namespace velm::web
