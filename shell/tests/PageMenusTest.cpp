// The page's context menus and history menus of the main window, on the
// headless engine with fixture pages served over loopback.
#include "shell/Mainfrm.h"

#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/AdRulePort.h"
#include "shell/PageMenusRules.h"
#include "shell/tests/FakePages.h"
#include "store/Kestdm.h"
#include "store/Utilsu.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestMain.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

// The initialiser runs while the program's globals are set up, which registers the hook before
// main can create the application. Both steps belong there: Qt WebEngine reads the sandbox
// variable when it starts, and the engine's set-up has to come before the application object.
const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  // Chromium refuses to start as root with its sandbox on, which is the usual case in a container.
  // A value already in the environment is left as it is.
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
});

using velm::web::HeadlessBrowser;

// Each id stands for one situation under the pointer. The image lies inside a link inside a table
// cell, so a click on it must find both by walking up its parents. MAILTO is in capitals, so a
// case-sensitive scheme check would miss it. The paragraph of blanks can be selected and still
// yields no usable text.
const QByteArray kFixture =
    "<html><body><p id='plain'>plain text</p>"
    "<a id='link' href='/x'>x</a> <a id='mail' href='MAILTO:someone@example.com'>mail</a>"
    "<table><tr><td id='cell'>cell <a href='/y'><img id='img' src='/i.gif'></a></td></tr></table>"
    "<p id='blanks'>   </p></body></html>";

// Runs the real main window against one page whose browser is created here and entered in the tab
// list by hand. The window's menu and key hooks are replaced, so a test sets the held keys in
// `keys` and finds the menus that would have opened in `shown`.
class PageMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Q_UNUSED(kPrepared);
    // The data module is created and published in the global before the window is built, so code
    // that reaches for dmKestrova during construction finds it.
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    window = std::make_unique<TfrmMain>(&tabs.list());
    // The menu is recorded instead of opened, as a real popup would wait for a user. The pointers
    // belong to the window and are valid only until TearDown.
    window->ShowMenuAt = [this](QMenu* menu, const QPoint&) { shown << menu; };
    window->ContextMenuKeys = [this] { return keys; };
    server.setPage("/page", kFixture);
    id = tabs.list().AddPage(0, QString(), QString(), velm::kPageOrdinary);
    browser = std::make_unique<HeadlessBrowser>();
    // Tag and Browser tie the two together in both directions: the browser carries the page's id,
    // and the page points back to the browser. The page is made active because the menu handler
    // shows nothing without an active page.
    browser->Tag = id;
    tabs.list().PageById(id)->Browser = browser.get();
    tabs.list().SetActivePage(id);
  }
  // The window goes first, while the browser and the data module still exist. The global is
  // cleared while dm still owns the module, which is destroyed later with the fixture, so it never
  // points at a dead object.
  void TearDown() override {
    window.reset();
    browser.reset();
    dmKestrova = nullptr;
  }
  // Returns false when the top document does not complete within 60 seconds. Completions of inner
  // documents arrive with top false and do not end the wait.
  bool Load(const QString& url) {
    bool done = false;
    // Connected before Navigate so that a fast completion is not missed. The lambda holds a
    // reference to the local `done`, so it must be disconnected before the function returns, or a
    // later load would write to a dead variable.
    auto c = QObject::connect(browser.get(), &velm::web::WebBrowser::DocumentComplete,
                              [&](velm::web::WebBrowser*, const QString&, bool top) { done = done || top; });
    browser->Navigate(url);
    const bool ok = velm::test::WaitUntil([&] { return done; }, 60000);
    QObject::disconnect(c);
    return ok;
  }
  // Right-clicks the element with the keys held; the captions the shown menu offers.
  QStringList RightClick(const char* elementId, Qt::KeyboardModifiers held, int* result = nullptr) {
    keys = held;
    // Emptied for each click, so the list afterwards tells what this click alone opened.
    shown.clear();
    velm::web::ShowContextMenuArgs args;
    args.element = browser->document().getElementById(elementId);
    window->WebTempShowContextMenu(browser.get(), &args);
    // Written before the early return below, so a caller gets the result even when no menu was
    // shown.
    if (result) *result = args.result;
    QStringList captions;
    if (shown.isEmpty()) return captions;
    // Hidden entries are left out, while disabled ones stay and carry " (off)", so one list checks
    // visibility, order and state together.
    for (QAction* a : shown.last()->actions())
      if (!a->isSeparator() && a->isVisible()) captions << a->text() + (a->isEnabled() ? "" : " (off)");
    return captions;
  }

  velm::test::TempHome home;
  velm::test::LoopbackHttpServer server;
  velm::test::ScopedTabList tabs;
  std::unique_ptr<TdmKestrova> dm;
  std::unique_ptr<TfrmMain> window;
  std::unique_ptr<HeadlessBrowser> browser;
  QList<QMenu*> shown;
  Qt::KeyboardModifiers keys;
  int id = 0;
};

// Removes only the mark, not the disabled entries: the comparison is then about which entries are
// visible and in what order, whatever their state.
QStringList Enabled(QStringList captions) {
  for (QString& c : captions) c.remove(" (off)");
  return captions;
}

TEST_F(PageMenusTest, TheLinkMenuOffersWhatLiesUnderThePointer) {
  ASSERT_TRUE(Load(server.url("/page")));
  const QStringList always = {"Launch selected links ", "Launch links from clipboard", "Launch all links!",
                              "Exclude link",           "Edit URL exclusions",          "Exclusion OFF",
                              "X-Ray",                  "      --- Launch Manager ---"};
  // Filters the full menu, which is listed in its real order, so the expected list has that order
  // however `extra` is arranged. For example, with(table) puts the column and row entries between
  // "Launch selected links " and "Launch links from clipboard".
  auto with = [&](const QStringList& extra) {
    QStringList all;
    for (const char* c : {"Launch link in new page", "Launch URL from selected text", "Launch selected links ",
                          "Launch links like this", "Launch column links", "Launch row links",
                          "Launch links from clipboard", "Launch all links!", "Launch email URL", "Exclude link",
                          "Edit URL exclusions", "Exclusion OFF", "Peel", "Peel all", "Peel && Iterate", "X-Ray",
                          "      --- Launch Manager ---"})
      if (always.contains(c) || extra.contains(c)) all << c;
    return all;
  };
  const QStringList link = {"Launch link in new page", "Launch links like this", "Peel", "Peel all", "Peel && Iterate"};
  const QStringList table = {"Launch column links", "Launch row links"};
  struct Row {
    const char* element;
    QStringList shown;
  } rows[] = {
      {"plain", with({})},
      {"link", with(link)},
      {"mail", with(link + QStringList{"Launch email URL"})},
      {"cell", with(table)},
      {"img", with(link + table)},
      {"nothing", with({})},
  };
  // The last row names an id the page does not have; the menu must then open with the same entries
  // as over plain text.
  for (const Row& r : rows) {
    int result = -1;
    EXPECT_EQ(Enabled(RightClick(r.element, Qt::ControlModifier, &result)), r.shown) << r.element;
    // S_OK tells the engine that the program has dealt with the click, so the engine's own menu
    // stays away.
    EXPECT_EQ(result, velm::web::S_OK_RESULT);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.last(), window->pmMain);
  }

  // A selection with text offers its URL; one of blanks does not.
  QString error;
  velm::web::TextRange range = browser->document().createTextRange();
  ASSERT_TRUE(range.moveToElementText(browser->document().getElementById("plain")));
  ASSERT_TRUE(range.select(&error)) << error.toStdString();
  // The first row above clicked this same element without a selection and did not get the entry,
  // so the selection alone brings it in.
  EXPECT_TRUE(Enabled(RightClick("plain", Qt::ControlModifier)).contains("Launch URL from selected text"));
  ASSERT_TRUE(range.moveToElementText(browser->document().getElementById("blanks")));
  range.select();
  EXPECT_FALSE(Enabled(RightClick("plain", Qt::ControlModifier)).contains("Launch URL from selected text"));
}

TEST_F(PageMenusTest, TheTableMenuWithShiftAndTheEnginesMenuOtherwise) {
  ASSERT_TRUE(Load(server.url("/page")));
  int result = -1;
  // Over plain text the Shift menu still lists its four entries, each disabled, rather than
  // leaving them out.
  EXPECT_EQ(RightClick("plain", Qt::ShiftModifier, &result),
            QStringList({"Copy table (off)", "Append table (off)", "Append links (off)", "Data Builder (off)"}));
  EXPECT_EQ(result, velm::web::S_OK_RESULT);
  EXPECT_EQ(shown.last(), window->pmMain2);

  // Ctrl and Shift together count as neither menu and must act like no key at all. S_FALSE hands
  // the click to the engine, which then shows its own menu.
  for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(), Qt::ControlModifier | Qt::ShiftModifier}) {
    // Cleared in each round, so the hint left by the first round cannot satisfy the second.
    window->aStatusText->setText(QString());
    EXPECT_TRUE(RightClick("link", held, &result).isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(result, velm::web::S_FALSE_RESULT);
    EXPECT_EQ(window->aStatusText->text(), "Hold Ctrl Key + Right Click for advanced menu");
  }

  // No active page: no menu at all.
  tabs.list().ActiveId = 0;
  // `result` still holds S_FALSE from the loop, so S_OK here was set by this click. It also keeps
  // the engine's menu away, though none of the program's menus opened.
  EXPECT_TRUE(RightClick("link", Qt::ControlModifier, &result).isEmpty());
  EXPECT_EQ(result, velm::web::S_OK_RESULT);
}

// Over a link the pointer's link text shows; a plain right click there shows
// the hint as over text, and the engine's clearing of the link's text as its
// own menu opens leaves the hint; the next text replaces it.
TEST_F(PageMenusTest, ThePlainRightClickHintShowsOverALinkToo) {
  ASSERT_TRUE(Load(server.url("/page")));
  window->WebTempStatusTextChange(browser.get(), server.url("/x"));
  EXPECT_EQ(window->aStatusText->text(), server.url("/x"));
  RightClick("link", {});
  EXPECT_EQ(window->aStatusText->text(), velm::kAdvancedMenuHint);
  // An empty text is ignored while the hint is showing; otherwise the hint would vanish as soon as
  // the engine's menu opened.
  window->WebTempStatusTextChange(browser.get(), QString());
  EXPECT_EQ(window->aStatusText->text(), velm::kAdvancedMenuHint);
  window->WebTempStatusTextChange(browser.get(), server.url("/y"));
  EXPECT_EQ(window->aStatusText->text(), server.url("/y"));
  // Link text has replaced the hint by now, so an empty text clears the status as usual.
  window->WebTempStatusTextChange(browser.get(), QString());
  EXPECT_EQ(window->aStatusText->text(), "");
}

TEST(HistoryMenu, AtMost21EntriesAndTheSiteJump) {
  QList<velm::web::TravelEntry> travel;
  // The list runs from the nearest entry outwards: i is the number of steps away. Entry 3 has no
  // title, to bring out the fallback caption.
  for (int i = 1; i <= 25; ++i) travel.append({i == 3 ? QString() : QString("Page %1").arg(i), QString("http://h%1.test/").arg(i)});
  const QList<velm::HistoryMenuEntry> back = velm::HistoryMenuEntries(travel, true);
  // 21 pages plus the site jump in front; entries 22 to 25 are cut off.
  ASSERT_EQ(back.size(), 22);
  EXPECT_EQ(back[0].caption, "Back 1 site");
  // The jump's tag lies outside the step range of -1 to -21, so it cannot be mistaken for a step
  // count.
  EXPECT_EQ(back[0].tag, -1000);
  // The hint names the farthest listed page, number 21, not the farthest of the 25 travelled.
  EXPECT_EQ(back[0].hint, "http://h21.test/");
  EXPECT_TRUE(back[0].beginGroup && back[1].beginGroup && !back[2].beginGroup);
  // With the jump at index 0, a page's index equals its distance. Tags are negative for back and
  // positive for forward.
  EXPECT_EQ(back[1].tag, -1);
  EXPECT_EQ(back[3].caption, "http://h3.test/");  // no title: the address
  EXPECT_EQ(back[21].tag, -21);
  const QList<velm::HistoryMenuEntry> forward = velm::HistoryMenuEntries(travel.mid(0, 2), false);
  EXPECT_EQ(forward[0].caption, "Forward 1 site");
  EXPECT_EQ(forward[2].tag, 2);
  EXPECT_EQ(velm::HistoryMenuEntries(travel.mid(0, 1), true).size(), 1);  // one entry: no site jump

  auto domain = [](const QString& url) { return RegisteredDomain(url); };
  // Builds a back menu from addresses alone, nearest first. SiteJumpOffset works on these entries,
  // so it can only reach pages the menu lists.
  auto menu = [](const QStringList& urls) {
    QList<velm::web::TravelEntry> t;
    for (const QString& u : urls) t.append({QString(), u});
    return velm::HistoryMenuEntries(t, true);
  };
  // Another host of the same registered domain is skipped; the next site is two steps back.
  EXPECT_EQ(velm::SiteJumpOffset(menu({"http://www.a.com/1", "http://news.a.com/", "http://b.org/"}),
                                 "http://a.com/now", domain), -3);
  // The news host shares a.com with the current page, so it is passed over. b.org at step 2 is the
  // first other site, which gives -2, and c.org is not considered.
  EXPECT_EQ(velm::SiteJumpOffset(menu({"http://news.a.com/", "http://b.org/", "http://c.org/"}),
                                 "http://www.a.com/", domain), -2);
  // All on this site: the farthest listed entry.
  EXPECT_EQ(velm::SiteJumpOffset(menu({"http://a.com/1", "http://x.a.com/2"}), "http://a.com/", domain), -2);
}

TEST_F(PageMenusTest, TheBackMenuListsTheHistoryAndTravels) {
  // Each page is served before it is loaded, and every load adds a history step. After the loop
  // P25 is current, with P24 one step back.
  for (int i = 1; i <= 25; ++i) {
    server.setPage(QString("/p%1").arg(i).toUtf8(), QString("<html><head><title>P%1</title></head></html>").arg(i).toUtf8());
    ASSERT_TRUE(Load(server.url(QString("/p%1").arg(i))));
  }
  QMenu* menu = window->HistoryMenu(true);
  // The popup handler fills the menu, so it is called by hand before the actions are read; nothing
  // opens the menu here.
  window->pmWebForwardPopup(menu);
  QStringList captions;
  QAction* site = nullptr;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) {
      captions << a->text();
      if (a->text() == "Back 1 site") site = a;
    }
  ASSERT_EQ(captions.size(), 22);
  EXPECT_EQ(captions[1], "P24");
  // 21 steps back from P25 is P4, so P1 to P3 do not appear.
  EXPECT_EQ(captions.last(), "P4");
  // Every entry is on this loopback site: the jump goes to the farthest listed entry.
  ASSERT_TRUE(site);
  site->trigger();
  // The travel finishes later, so the address is polled rather than read at once.
  EXPECT_TRUE(velm::test::WaitUntil([&] { return browser->LocationURL() == server.url("/p4"); }, 60000));
  window->pmWebForwardPopup(window->HistoryMenu(false));
  // From p4 the pages p5 to p25 lie ahead, exactly the 21 the menu can hold.
  EXPECT_EQ(window->HistoryMenu(false)->actions().size(), 23);  // 21 entries, the site jump, one separator
}

// ---- Ad rules dropped on the tool bar ---------------------------------------------------

class ScriptedInput : public velm::MainWindowDialogs, public velm::AdRulePort {
 public:
  QStringList asked, rules;
  QList<std::optional<QString>> answers;  // nullopt: Cancel; empty: keep the proposed text
  // `value` arrives with the proposed text and leaves with the answer. Once the script of answers
  // is used up, each further question accepts its proposal.
  bool InputQuery(QWidget*, const QString& caption, const QString& prompt, QString& value) override {
    asked << caption + " | " + prompt + " | " + value;
    if (answers.isEmpty()) return true;
    const std::optional<QString> a = answers.takeFirst();
    if (!a) return false;
    // Only a null QString keeps the proposal. A blank but non-null one such as "   " is passed on
    // as what the user typed.
    if (!a->isNull()) value = *a;
    return true;
  }
  bool AddAdRule(const QString& text) override {
    rules << text;
    return true;
  }
};

TEST_F(PageMenusTest, ImagesOfThePageDroppedOnTheAdButtonBecomeRules) {
  ScriptedInput input;
  window->Dialogs = &input;
  // Declared after `input`, so it is destroyed first and never outlives the object it refers to.
  velm::PortInstallation<velm::AdRulePort> rules(velm::adRulePort, &input);
  // The second image is nested in a paragraph, yet the questions must follow document order.
  server.setPage("/images", "<html><body><img src='/a.gif'><p><img src='/b.gif'></p><img src='/c.gif'></body></html>");
  ASSERT_TRUE(Load(server.url("/images")));
  const QString prompt = "Ad blocking | Full URL or URL part to block: | ";
  window->dropUrlDrop();
  // The proposal is the full address: src "/a.gif" is resolved against the server's address.
  EXPECT_EQ(input.asked, QStringList({prompt + server.url("/a.gif"), prompt + server.url("/b.gif"),
                                      prompt + server.url("/c.gif")}));
  EXPECT_EQ(input.rules, QStringList({server.url("/a.gif"), server.url("/b.gif"), server.url("/c.gif")}));

  // An edited answer is stored trimmed; Cancel at the second image ends the drop.
  input.asked.clear();
  input.rules.clear();
  input.answers = {QString("  /a.gif "), std::nullopt};
  window->dropUrlDrop();
  // The page has three images, but Cancel at the second means the third is never asked about. The
  // rule accepted before the Cancel stays.
  EXPECT_EQ(input.asked.size(), 2);
  EXPECT_EQ(input.rules, QStringList{"/a.gif"});
  // An empty answer ends it too.
  input.asked.clear();
  input.rules.clear();
  // Only one answer is scripted, and an exhausted script accepts proposals. A drop that went on
  // after the blank answer would therefore show up as more questions and stored rules.
  input.answers = {QString("   ")};
  window->dropUrlDrop();
  EXPECT_EQ(input.asked.size(), 1);
  EXPECT_TRUE(input.rules.isEmpty());

  // A page without images asks nothing.
  ASSERT_TRUE(Load(server.url("/page") + "?none"));
  server.setPage("/empty", "<html><body>no images</body></html>");
  ASSERT_TRUE(Load(server.url("/empty")));
  input.asked.clear();
  window->dropUrlDrop();
  EXPECT_TRUE(input.asked.isEmpty());
  // The window lives until TearDown, longer than the local `input`, so it must not keep the
  // pointer.
  window->Dialogs = nullptr;
}

TEST_F(PageMenusTest, ADragIsRefusedOnTheToolBarOutsideTheAdButton) {
  window->resize(1000, 700);
  window->show();
  // The button has its final place only after the window is shown and its layout events have run;
  // the points below depend on it.
  QApplication::processEvents();
  QToolButton* button = window->bAdsDrop;
  ASSERT_TRUE(button->isVisible());
  const QPoint inside = button->mapTo(window->tbExp, button->rect().center());
  // x = 0 is the button's own leftmost column, yet it counts as outside: the accepted area does
  // not reach that edge.
  const QPoint outside = button->mapTo(window->tbExp, QPoint(0, button->height() / 2));
  // The handler leaves the effect alone to accept a drag and sets it to 0 to refuse it. Starting
  // at 1 makes the two distinguishable.
  int effect = 1;
  window->dropUrlDragOver(inside, effect);
  EXPECT_EQ(effect, 1);
  window->dropUrlDragOver(outside, effect);
  EXPECT_EQ(effect, 0);
}

}  // namespace
