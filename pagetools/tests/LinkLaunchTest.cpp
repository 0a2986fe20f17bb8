// The link commands on a page loaded by the headless engine, with the page
// model of the program: what opens, under which page, what the confirmation
// says and what the user's URL exclusions leave out.
#include <gtest/gtest.h>

#include "pagetools/KestdmLaunch.h"
#include "pagetools/KestdmLinks.h"
#include "pagetools/Excludeseditfrm.h"
#include "pagetools/LikeURLfrm.h"
#include "pagetools/LinkTexts.h"
#include "components/DBNavigator.h"
#include "platform/shell/tests/FakeMail.h"
#include "platform/web/HeadlessBrowser.h"
#include "shell/Promptwithcheckfrm.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTimer>

namespace velm::test {
namespace {

// Links are numbered from 1. The selection test below removes the 12 characters of the opening
// tags and the 14 of the closing ones by length, so a change to these tags must be carried over
// there.
QByteArray LinksPage(int count, const char* prefix = "/l") {
  QByteArray html = "<html><body>";
  for (int i = 1; i <= count; ++i)
    html += "<a href='" + QByteArray(prefix) + QByteArray::number(i) + "'>link " + QByteArray::number(i) + "</a> ";
  return html + "</body></html>";
}

// What the confirmation showed and how it was answered.
struct PromptSeen {
  // Tests that expect no question reset the whole struct first, since an earlier answer leaves
  // shown at true.
  bool shown = false;
  QString title, text;
  bool maxVisible = false;
};

// The commands run against a real data module with a logged-in user. The starting page shows a
// document in the headless browser, while the pages the commands open come from the fake host,
// which records their parent and their navigations. A test reads its result from the tab list,
// from messages and from what the confirmation showed.
class LinkLaunchTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    AddUser("ann", "pw");
    // Account and log-in attempt must be in place before Start, as the next check expects the user
    // to be logged in; the exclusion rules are kept per user.
    login.attempts = {{"ann", "pw"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
    // Both settings are fixed after Start, so the tests can count on them: 25 links are over the
    // maximum, 6 are within it.
    dm->max_links_autolaunch = 10;
    dm->links_autoaunch_all_prompt = true;
    links = std::make_unique<TKestrovaLinks>(dm.get());
    links->UpdateActions = nullptr;
    // Messages are collected in a list, so the tests can check their wording and that none came.
    links->ShowMessage = [this](const QString& text) { messages << text; };
    LinkWalkAddressBox = [] { return QString(); };
    // The page the commands start on, then one page before it that stays unrelated.
    other = host.NewPage(true, 0, false);
    // Made after the unrelated page, this one is the active page when the commands run.
    start = host.NewPage(true, 0, false);
  }
  void TearDown() override {
    LinkWalkAddressBox = nullptr;
    // The commands were built on the data module's pointer, so they go before the base class's
    // TearDown.
    links.reset();
    DataModuleTest::TearDown();
  }
  // Shows the page in the starting page's browser.
  void Show(const QByteArray& path, const QByteArray& html) {
    server.setPage(path, html);
    bool loaded = false;
    auto c = QObject::connect(&browser, &web::WebBrowser::DocumentComplete, &browser,
                              [&](web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
    browser.Navigate(server.url(path));
    // The navigation finishes in the event loop, so the document may be used only after this wait.
    ASSERT_TRUE(WaitUntil([&] { return loaded; }));
    QObject::disconnect(c);
    // From here on the list entry points at the headless browser with the loaded document, and its
    // address is set by hand to match.
    tabs.list().PageById(start)->Browser = &browser;
    tabs.list().PageById(start)->URL = server.url(path);
  }
  // Answers the next confirmation with the button ("max", "all", "cancel").
  void Answer(const QString& button, bool dontAsk = false) {
    // Must be called before the command: the dialog blocks the command in an event loop of its
    // own, and the timer fires in there. Called afterwards, it would come too late to answer.
    QTimer::singleShot(0, [this, button, dontAsk] {
      auto* prompt = qobject_cast<TfrmPromptWithCheck*>(QApplication::activeModalWidget());
      ASSERT_TRUE(prompt);
      // The texts are copied before the click, because the click ends the dialog. Asking
      // isVisibleTo the dialog tells whether the button itself was hidden.
      seen = {true, prompt->windowTitle(), prompt->l->text(), prompt->bYes->isVisibleTo(prompt)};
      prompt->chb->setChecked(dontAsk);
      (button == "max" ? prompt->bYes : button == "all" ? prompt->bAll : prompt->bNo)->click();
    });
  }
  // The addresses opened under the starting page, in order.
  QStringList Opened(int parent = -1) {
    // Called without a parent it takes pages under whatever parent; the two pages of the fixture
    // are left out in both cases. The address is the page's first navigation without the server's
    // base.
    QStringList urls;
    for (TjuTab* page : tabs.list().Items) {
      if (page->Id == start || page->Id == other) continue;
      if (parent >= 0 && page->ParentId != parent) continue;
      urls << host.browserOf(page->Id)->navigations.value(0).mid(server.baseUrl().size());
    }
    return urls;
  }
  // Pages opened by earlier commands stay in the list, so this count adds up over a test and the
  // expected numbers are running totals.
  int Children() { return static_cast<int>(Opened(start).size()); }
  // Writes the row straight into the table, past the checks and changes of the commands, for the
  // user who is logged in.
  void AddRule(const QString& host, const QString& part) {
    WithTable("linkExclude", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(dm->UserId);
      t.FieldByName("BASE_DOMAIN")->SetAsString(host);
      t.FieldByName("EXCLUDE_DOMAIN")->SetAsString(part);
      t.Post();
    });
  }
  QString Host() { return server.baseUrl().mid(7); }
  bool Select(const QString& id) {
    web::Document d = browser.document();
    web::TextRange range = d.createTextRange();
    return range.moveToElementText(d.getElementById(id)) && range.select();
  }

  LoopbackHttpServer server;
  ScopedTabList tabs;
  FakePageHost host{&tabs.list()};
  web::HeadlessBrowser browser;
  std::unique_ptr<TKestrovaLinks> links;
  int start = 0, other = 0;
  PromptSeen seen;
  QStringList messages;
};

// Makes the paths that LinksPage puts into its links, for the same prefix.
QStringList Numbered(int from, int to, const char* prefix = "/l") {
  QStringList list;
  for (int i = from; i <= to; ++i) list << QString::fromLatin1(prefix) + QString::number(i);
  return list;
}

// The running total shows each answer: Max opens 10 of the 25, All adds 25 to make 35, Cancel
// leaves it at 35.
TEST_F(LinkLaunchTest, LaunchAllAsksAndOpensBackgroundChildrenOfTheStartingPage) {
  Show("/page", LinksPage(25));
  Answer("max");
  links->aAutolaunch->trigger();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, "Launching all links");
  EXPECT_EQ(seen.text, "25 link(s) exist, but maximum links to open is set at 10");
  EXPECT_TRUE(seen.maxVisible);
  EXPECT_EQ(Opened(start), Numbered(1, 10));
  EXPECT_EQ(Children(), 10);
  EXPECT_EQ(tabs.list().ActiveId, start) << "the new pages open behind";

  // The answers: all, cancel; a count within the maximum hides "Open &Max".
  Answer("all");
  links->aAutolaunchExecute();
  EXPECT_EQ(Children(), 35);
  Answer("cancel");
  links->aAutolaunchExecute();
  EXPECT_EQ(Children(), 35);
  // A page without links still asks. Since 0 is within the maximum, the text changes and the Max
  // button is hidden.
  Show("/few", LinksPage(0));
  Answer("all");
  links->aAutolaunchExecute();
  EXPECT_EQ(seen.text, "0 link(s) exist.  Proceed to open All?");
  EXPECT_FALSE(seen.maxVisible);
  EXPECT_EQ(Children(), 35);
}

// Only addresses a page can show open as pages; a mail link goes to the
// desktop's mail program when it has one, and is neither counted nor opened
// (and the user is told) when it has none; a script link goes nowhere.
TEST_F(LinkLaunchTest, LaunchAllOpensPagesAndHandsMailLinksToTheMailProgram) {
  // Seven links: two pages, two mail addresses, two scripts and about:blank. The scripts and the
  // blank page are left out of the count, and "JavaScript:" in mixed case is recognised like the
  // small one.
  Show("/mixed", "<html><body><a href='/l1'>1</a> <a href='mailto:ann@example.com'>mail</a> "
                 "<a href='javascript:void(0)'>js</a> <a href='JavaScript:alert(1)'>js2</a> "
                 "<a href='about:blank'>blank</a> <a href='mailto:bob@example.com'>mail 2</a> "
                 "<a href='/l2'>2</a></body></html>");
  struct Case {
    bool mailProgram;
    const char* count;
    QStringList mailed, said;
  };
  // With a mail program the count is 4, two pages and two mails; without one it is 2, and a single
  // message covers both mail links.
  for (const Case& c :
       {Case{true, "4", {"mailto:ann@example.com", "mailto:bob@example.com"}, {}},
        Case{false, "2", {}, {"No mail program answered: the desktop has no program set for mail (mailto:) links."}}}) {
    SCOPED_TRACE(c.mailProgram);
    FakeMail mail(c.mailProgram);
    messages.clear();
    // The pages of the first round are still in the list, so the second round must look past them.
    const int before = Children();
    Answer("all");
    links->aAutolaunch->trigger();
    EXPECT_EQ(seen.text, QString("%1 link(s) exist.  Proceed to open All?").arg(c.count));
    EXPECT_EQ(Opened(start).mid(before), Numbered(1, 2));
    EXPECT_EQ(mail.sent, c.mailed);
    EXPECT_EQ(mail.asked, 1) << "the desktop is asked once per command";
    EXPECT_EQ(messages, c.said);
  }
}

TEST_F(LinkLaunchTest, DontPromptSwitchesTheQuestionOffAndKeepsTheMaximum) {
  Show("/page", LinksPage(25));
  // The answer All and the ticked box are given together: the 25 pages open this time, and the
  // question is off from the next command on.
  Answer("all", true);
  links->aAutolaunchExecute();
  EXPECT_EQ(Children(), 25);
  EXPECT_FALSE(dm->links_autoaunch_all_prompt);
  // Opening 25 links must not be remembered as a new maximum, neither in the field nor in the
  // stored settings.
  EXPECT_EQ(dm->max_links_autolaunch, 10);
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "links_autoaunch_all_prompt"), "0");
  EXPECT_NE(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "max_links_autolaunch"), "1000");

  // Unasked from now on: the maximum in document order.
  seen = {};
  links->aAutolaunchExecute();
  EXPECT_FALSE(seen.shown);
  // The 25 pages from before plus the first 10, now without a question.
  EXPECT_EQ(Children(), 35);
  EXPECT_EQ(Opened(start).mid(25), Numbered(1, 10));
}

TEST_F(LinkLaunchTest, ExclusionsChangeWhatOpensAndWhatIsCounted) {
  QByteArray page = "<html><body>";
  for (int i = 1; i <= 20; ++i)
    page += "<a href='" + QByteArray(i % 4 == 0 ? "/ads/" : "/l") + QByteArray::number(i) + "'>x</a>";
  // The page has 21 links: five under /ads/ (4, 8, 12, 16, 20), fifteen under /l and /L99. A rule
  // matches the beginning of an address, so /l1 takes out /l1 itself and the eight from /l10 to
  // /l19 that are not ads. With /ads/ and /l9 that makes 15 excluded and 6 left.
  Show("/page", page + "<a href='/L99'>capital</a></body></html>");
  AddRule(Host(), server.url("/ads/"));
  AddRule(Host(), server.url("/ads/"));  // the same rule twice counts once
  AddRule(Host(), server.url("/l9"));   // letter case counts: /L99 stays
  // For this page's host the rule would exclude all fifteen /l links, so the /l addresses opened
  // below show that the host is compared.
  AddRule("other.host", server.url("/l"));
  AddRule(Host(), server.url("/l1"));
  WithTable("linkExclude", [&](TAdsTable& t) {  // another user's rule
    t.Append();
    // The rule of another user must not count either; /l2 opens below in spite of it.
    t.FieldByName("USER_ID")->SetAsInteger(dm->UserId + 1);
    t.FieldByName("BASE_DOMAIN")->SetAsString(Host());
    t.FieldByName("EXCLUDE_DOMAIN")->SetAsString(server.url("/l2"));
    t.Post();
  });
  links->SetUrlExclusions(true);
  Answer("max");
  links->aAutolaunchExecute();
  // /l1, /l10../l19 and /l9 are excluded, /ads/ too; 8 are left: 2 3 5 6 7 and L99.
  EXPECT_EQ(seen.text, "6 link(s) exist.  Proceed to open All?");
  EXPECT_EQ(Opened(start), QStringList({"/l2", "/l3", "/l5", "/l6", "/l7", "/L99"}));

  // Switched off, the plain command opens the first ten of all 21.
  links->aExcludeExclusion->trigger();
  EXPECT_EQ(links->aExcludeExclusion->text(), "URL Exclusions OFF");
  EXPECT_FALSE(dm->ExclusionsOn);
  Answer("max");
  links->aAutolaunchExecute();
  EXPECT_EQ(seen.text, "21 link(s) exist, but maximum links to open is set at 10");
  // The 6 pages from before and 10 new ones; the last command then adds 6 more, which makes 22.
  EXPECT_EQ(Children(), 16);
  // "Launch all links!" applies the rules whatever the switch says.
  Answer("all");
  links->aAutoLaunchExclusions->trigger();
  EXPECT_EQ(seen.text, "6 link(s) exist.  Proceed to open All?");
  EXPECT_EQ(Children(), 22);
  links->aExcludeExclusion->trigger();
  EXPECT_EQ(links->aExcludeExclusion->text(), "URL Exclusions ON");
}

TEST_F(LinkLaunchTest, SelectedLinksOpenWithoutAskingInTheirOwnCase) {
  // The outer tags of LinksPage are cut off at both ends, so its five links stand in the same body
  // as the blocks that follow. They lie outside the selection and must not open.
  QByteArray page = "<html><body>" + LinksPage(5, "/before").mid(12);
  page.chop(14);
  page += "<div id='pick'>";
  for (int i = 1; i <= 12; ++i) page += "<a href='/Sel/" + QByteArray::number(i) + "'>s</a>";
  page += "</div><p id='text'>plain words</p><div id='three'><a href='/A'>a</a><a href='/B'>b</a><a href='/c'>c</a>"
          "</div></body></html>";
  Show("/page", page);
  links->aLaunchSelected->trigger();
  EXPECT_EQ(Children(), 0) << "nothing selected opens nothing";
  EXPECT_TRUE(messages.isEmpty());
  // Each selection replaces the one before, so the second command does not open the three links
  // again.
  ASSERT_TRUE(Select("three"));
  links->aLaunchSelectedExecute();
  EXPECT_EQ(Opened(start), QStringList({"/A", "/B", "/c"}));
  EXPECT_FALSE(seen.shown);
  ASSERT_TRUE(Select("pick"));
  links->aLaunchSelectedExecute();
  // The maximum holds without a question too: 10 of the 12 selected links open. The first three
  // entries belong to the command before.
  EXPECT_EQ(Opened(start).mid(3), Numbered(1, 10, "/Sel/"));
}

TEST_F(LinkLaunchTest, LinksLikeTheSelectedOneOpenAfterTheTargetIsConfirmed) {
  Show("/page", "<html><body><a href='/cat/Item1'>1</a> <a href='/cat/Item2'>2</a> <a href='/other/x'>x</a>"
                "<span id='pick'>3: <a href='/cat/Item3'>3</a></span> <a href='/cat/Item4'>4</a></body></html>");
  ASSERT_TRUE(Select("pick"));
  QString proposed;
  // The form is modal and blocks the command, so its handling has to be queued first, as in
  // Answer.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<velm::shell::TfrmLikeURL*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    // Read before the buttons change it: the form proposes the folder of the selected link, /cat/
    // for /cat/Item3.
    proposed = form->eSub->text();
    form->bMoreClick();  // to the whole address and back
    // Less takes the text back to the folder before OK. With the whole address left in place,
    // /cat/Item3 alone would match.
    form->bLessClick();
    form->bOK->click();
  });
  links->aLaunchLinksLikeExecute();
  EXPECT_EQ(proposed, server.url("/cat/"));
  // The matches are taken from the whole page, on both sides of the selection, in document order.
  EXPECT_EQ(Opened(start), QStringList({"/cat/Item1", "/cat/Item2", "/cat/Item3", "/cat/Item4"}));

  QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject(); });
  links->aLaunchLinksLikeExecute();
  EXPECT_EQ(Children(), 4) << "Cancel opens nothing";
}

// Three outcomes are kept apart: nothing selected asks for a link, a selected link outside a table
// says that no table was found, and selected text without a link stays silent.
TEST_F(LinkLaunchTest, RowAndColumnLinksOfTheTableThatHoldsTheSelection) {
  Show("/page", "<html><body><table>"
                "<tr><td><a href='/r0c0'>a</a></td><td><a href='/r0c1'>b</a></td></tr>"
                "<tr><td>only</td></tr>"
                "<tr><td><a href='/r2c0'>c</a><a name='anchor'>n</a></td>"
                "<td><span id='pick'>go <a href='/r2c1'>d</a></span><a href='/r2c1'>again</a></td></tr>"
                "</table><p id='outside'>go <a href='/free'>free</a></p><p id='text'>words</p></body></html>");
  links->aLaunchTableRowExecute();
  EXPECT_EQ(messages, QStringList({"Please select any link from table first!"}));

  ASSERT_TRUE(Select("pick"));
  links->aLaunchTableRowExecute();
  // The address /r2c1 stands twice in the cell and opens twice: the table commands do not drop
  // duplicates. The named anchor has no address and opens nothing.
  EXPECT_EQ(Opened(start), QStringList({"/r2c0", "/r2c1", "/r2c1"}));  // as the document reports them
  links->aLaunchTableColumnExecute();
  // The selection lies in the second cell, so the column is index 1; the row with a single cell
  // has nothing there and is passed over.
  EXPECT_EQ(Opened(start).mid(3), QStringList({"/r0c1", "/r2c1", "/r2c1"}));

  ASSERT_TRUE(Select("outside"));
  links->aLaunchTableRowExecute();
  EXPECT_EQ(messages.last(), "TABLE not found!");
  ASSERT_TRUE(Select("text"));
  messages.clear();
  links->aLaunchTableColumnExecute();
  EXPECT_TRUE(messages.isEmpty());
  // Three pages from the row and three from the column; the two commands after them opened
  // nothing.
  EXPECT_EQ(Children(), 6);
}

TEST_F(LinkLaunchTest, ClipboardAndSelectedTextOpenTheirAddresses) {
  Show("/page", "<html><body><p id='mail'>ann@example.com</p><p id='url'>see www.example.org/x?a=1 and more</p>"
                "</body></html>");
  // The clipboard is replaced through the hook, so the desktop's real one is neither read nor
  // changed.
  links->ClipboardText = [] { return QStringLiteral("one http://a.com/1, two www.b.org and HTTP://A.COM/1"); };
  Answer("all");
  links->aAutolaunchBuffer->trigger();
  EXPECT_EQ(seen.text, "2 link(s) exist.  Proceed to open All?");
  QStringList opened;
  // Opened cannot be used here, because it cuts the length of the server's base from addresses
  // that do not start with it.
  for (TjuTab* page : tabs.list().Items)
    if (page->Id != start && page->Id != other) {
      opened << host.browserOf(page->Id)->navigations.value(0);
      EXPECT_EQ(page->ParentId, 0) << "clipboard pages have no parent";
    }
  // An address runs up to the next blank, so the comma stays with the first one.
  EXPECT_EQ(opened, QStringList({"http://a.com/1,", "www.b.org"}));

  ASSERT_TRUE(Select("mail"));
  links->aLaunchTextUrl->trigger();
  ASSERT_TRUE(Select("url"));
  links->aLaunchTextUrlExecute();
  QStringList texts;
  for (TjuTab* page : tabs.list().Items)
    if (page->ParentId == start) texts << host.browserOf(page->Id)->navigations.value(0);
  EXPECT_EQ(texts, QStringList({"www.example.com", "www.example.org/x?a=1"}));
}

TEST_F(LinkLaunchTest, ExcludeSelectedUrlStoresTheTrimmedAnswerForThePagesHost) {
  Show("/dir/page", "<html><body><p id='text'>words</p><p id='pick'>go <a href='/dir/Sub/page.html'>x</a></p>"
                    "</body></html>");
  QStringList asked;
  // The replaced question notes what was proposed and gives it back with blanks and a tab around
  // it, so the stored rule shows whether the answer was trimmed.
  links->InputQuery = [&](const QString& caption, const QString& prompt, QString* value) {
    asked << caption + "|" + prompt + "|" + *value;
    *value = "  " + *value + "\t";
    return true;
  };
  ASSERT_TRUE(Select("text"));
  links->aExcludeAddSelectedExecute();
  EXPECT_TRUE(asked.isEmpty()) << "a selection without links asks nothing";
  ASSERT_TRUE(Select("pick"));
  links->aExcludeAddSelected->trigger();
  // The proposal is the folder of the selected link, /dir/Sub/ for /dir/Sub/page.html, in its own
  // letter case.
  EXPECT_EQ(asked, QStringList({"Add to exclusion list|Check url:|" + server.url("/dir/Sub/")}));
  // The rule belongs to the page's host, so it is found for another path there and not for another
  // host.
  EXPECT_EQ(links->ExcludePartsFor(server.url("/elsewhere")), QStringList({server.url("/dir/Sub/")}));
  EXPECT_TRUE(links->ExcludePartsFor("http://other.host/").isEmpty());

  links->InputQuery = [](const QString&, const QString&, QString* value) {
    *value = "   ";
    return true;
  };
  // The question is answered with OK, yet nothing is left after trimming, so the count must stay
  // at 1.
  links->aExcludeAddSelectedExecute();
  EXPECT_EQ(links->ExcludePartsFor(server.url("/")).size(), 1) << "blanks add nothing";
}

TEST_F(LinkLaunchTest, TheEditorShowsAndStoresOnlyTheUsersRules) {
  ASSERT_TRUE(AddLinkExclusion("mine.host", "http://mine.host/a"));
  WithTable("linkExclude", [&](TAdsTable& t) {
    t.Append();
    t.FieldByName("USER_ID")->SetAsInteger(dm->UserId + 1);
    t.FieldByName("BASE_DOMAIN")->SetAsString("theirs.host");
    t.FieldByName("EXCLUDE_DOMAIN")->SetAsString("x");
    t.Post();
  });
  // The rows were written outside this table object, so it has to read them again before an editor
  // opens on it.
  dm->tblLinkExclude->Refresh();
  // Opens an editor, inserts a row, fills the given cells and presses Done. The result is the
  // number of rows found before the insert, so a call shows what the previous one stored.
  const auto edit = [&](const QString& host, const QString& part) {
    velm::shell::TfrmExcludesEdit form(dm.get(), nullptr);
    QAbstractItemModel* model = form.DBGrid1->model();
    EXPECT_EQ(form.windowTitle(), "Edit Exclude list");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Base domain");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Exclude part");
    const int rows = model->rowCount();
    form.DBNavigator1->ButtonOf(velm::TDBNavigator::nbInsert)->click();
    EXPECT_EQ(model->rowCount(), rows + 1);
    // An empty argument leaves its cell untouched, which is how a row without content is made.
    if (!host.isEmpty()) model->setData(model->index(rows, 0), host);
    if (!part.isEmpty()) model->setData(model->index(rows, 1), part);
    form.bDone->click();
    return rows;
  };
  EXPECT_EQ(edit("new.host", "http://new.host/ads"), 1) << "another user's rule is not listed";
  EXPECT_EQ(links->ExcludePartsFor("http://new.host/page"), QStringList({"http://new.host/ads"}));
  // Two rows now, the first rule and the one just added. The row inserted here stays empty, and
  // the next call again finds 2.
  EXPECT_EQ(edit({}, {}), 2);
  EXPECT_EQ(edit({}, {}), 2) << "a new row left empty is not stored";

  // A host longer than the field: typed whole, shown whole, and it matches;
  // the next run finds it where this one kept it, by the key the row holds.
  const QString longHost = "reports." + QString(40, 'q') + ".example.com";
  // This host has 60 characters (8, 40 and 12). The blanks around it must be gone before its key
  // is made, or the lookup for the plain host would miss the rule.
  EXPECT_EQ(edit(" " + longHost + " ", "http://" + longHost + "/ads"), 2);
  EXPECT_EQ(links->ExcludePartsFor("http://" + longHost + "/page"), QStringList({"http://" + longHost + "/ads"}));
  const QString kept = "\\Software\\Quillmarsh\\Velmorant\\RuleHosts";
  // The row has room for the key alone, so the whole host is kept in the registry under that key.
  EXPECT_EQ(ReadRegistry(kept, RuleDomainKey(longHost)), longHost);
  // A new editor is built for each look, so the hosts are worked out again from the stored rows
  // and the registry.
  const auto shown = [&] {
    velm::shell::TfrmExcludesEdit form(dm.get(), nullptr);
    QStringList hosts;
    for (int row = 0; row < form.DBGrid1->model()->rowCount(); ++row)
      hosts << form.DBGrid1->model()->index(row, 0).data().toString();
    return hosts;
  };
  EXPECT_TRUE(shown().contains(longHost)) << shown().join(", ").toStdString();

  // A kept host that does not make the row's key (a damaged or edited
  // registry) is not shown for it: the key is.
  SetRegistry(kept, RuleDomainKey(longHost), "other.example.com");
  EXPECT_TRUE(shown().contains(RuleDomainKey(longHost))) << shown().join(", ").toStdString();
}

}  // namespace
}  // namespace velm::test
