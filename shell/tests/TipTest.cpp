// The tip window: a tip written into its blank page, and a link of the tip
// opening in a new, active page.
#include "platform/web/HeadlessBrowser.h"
#include "shell/Tipfrm.h"
#include "shell/tests/FakePages.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

using velm::test::FakePageHost;
using velm::test::ScopedTabList;

namespace {

TEST(TipTest, WritesTheTipAndOpensItsLinksInANewActivePage) {
  ScopedTabList scoped;
  TjuTabList& list = scoped.list();
  FakePageHost host(&list);
  host.NewPage(true, 0, false);

  auto* browser = new velm::web::HeadlessBrowser;
  TfrmTip form(nullptr, browser);
  ASSERT_TRUE(velm::test::WaitUntil([&] { return browser->HasDocument(); }, 60000));
  // The page the tip actions build around a tip's CONTENT.
  form.WriteTipHtml(QStringList{
      "<html><head></head><font face=\"Arial, Helvetica, sans-serif\" size=\"2\">",
      "Press <b>Ctrl+Q</b> for <a href=\"http://tips.example/keys\">Quick Keys</a>.</body></html>"});
  const velm::web::Document doc = browser->document();
  ASSERT_FALSE(doc.isNull());
  EXPECT_EQ(doc.body().innerText().simplified(), "Press Ctrl+Q for Quick Keys.");
  ASSERT_EQ(doc.links().length(), 1);
  const QString href = doc.links().item(0).getAttribute("href");
  EXPECT_EQ(href, "http://tips.example/keys");
  // The next tip replaces the page.
  form.WriteTipHtml(QStringList{"<html><head></head><body>Second tip.</body></html>"});
  EXPECT_EQ(browser->document().body().innerText().simplified(), "Second tip.");
  form.SetTag(17);
  EXPECT_EQ(form.Tag(), 17);

  // The blank page itself stays in the tip's browser; a link goes to the window.
  velm::web::BeforeNavigate2Args blank;
  blank.url = "about:blank";
  form.WebTipBeforeNavigate2(browser, &blank);
  EXPECT_FALSE(blank.cancel);
  velm::web::BeforeNavigate2Args link;
  link.url = href;
  link.postData = "a=1";
  form.WebTipBeforeNavigate2(browser, &link);
  EXPECT_TRUE(link.cancel);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ActiveId, list.Items[1]->Id);
  EXPECT_EQ(host.browserOf(list.ActiveId)->navigations, QStringList{href});
  EXPECT_EQ(form.Tag(), 17);  // the tip shown stays
}

}  // namespace
