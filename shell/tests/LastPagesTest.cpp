// The pages of the last run: the LastTabs format and its tag reader, the
// save and restore of a tree of pages, and the first idle's steps in order.
#include "shell/MainfrmLastPagesRules.h"
#include "shell/tests/FakePages.h"

#include <gtest/gtest.h>

using velm::LastTab;
using velm::test::FakePageHost;
using velm::test::ScopedTabList;

namespace {

TEST(TagValueTest, ReadsTheFirstValueOfTheTagAsWritten) {
  struct Case {
    const char* text;
    const char* tag;
    const char* value;
  };
  const Case cases[] = {
      {"<url>x</b>y</url>", "url", "x</b>y"},    // foreign closing tags stay in the value
      {"<url>x<b>y</url>", "url", "x<b>y"},      // and opening ones
      {"<url>abc", "url", "abc"},                // the text ends inside the value
      {"<url>abc</ur", "url", "abc"},            // a closing tag begun, not finished
      {"<id>7</id>", "url", ""},                 // the tag never opens
      {"<URL>a</Url>", "url", "a"},              // names without regard to case
      {"< \t url >a</ url >", "url", "a"},       // blanks around the name
      {"<parentid>3</parentid><id>4</id>", "id", "4"},  // names compared whole
      {"<id>1</id><id>2</id>", "id", "1"},       // only the first value
      {"<url>a<", "url", "a<"},                  // a last "<" enters the value
      {"<url", "url", ""},                       // a tag that never closes opens nothing
  };
  for (const Case& c : cases) EXPECT_EQ(velm::TagValue(c.text, c.tag), QString(c.value)) << c.text;
}

TEST(LastTabFormatTest, EncodesTheFieldsAndReadsThemBack) {
  const LastTab child{"http://one.example/two", true, 2, 1, 0, 60};
  EXPECT_EQ(velm::EncodeLastTab(child),
            "<url>http://one.example/two</url><id>2</id><parentid>1</parentid><type>0</type>"
            "<autorefresh>60</autorefresh>");
  EXPECT_EQ(velm::EncodeLastTab({"http://x/", false, 0, 0, 0, 0}), "<url>http://x/</url>");

  // An address that holds the closing tag, or entities, comes back whole.
  for (const QString& url : {QStringLiteral("http://x/?q=</url><id>9</id>"), QStringLiteral("http://x/?a=1&amp;b=&lt;")}) {
    const LastTab back = velm::DecodeLastTab(velm::EncodeLastTab({url, true, 5, 0, 0, 0}));
    EXPECT_EQ(back.url, url);
    EXPECT_EQ(back.id, 5);
  }
  // Values written without escaping read as they stand; bad numbers are 0.
  const LastTab plain = velm::DecodeLastTab("<url>http://x/?a=1&b=2</url><id>x</id><parentid>-</parentid><type>4</type>");
  EXPECT_EQ(plain.url, "http://x/?a=1&b=2");
  EXPECT_EQ(plain.id, 0);
  EXPECT_EQ(plain.parentId, 0);
  EXPECT_EQ(plain.type, 4);
}

// A page that never showed a document is saved only for an address a page
// can show: a mail or script address would load for ever at every start.
TEST(LastTabFormatTest, PagesWithoutAnAddressAreNotSaved) {
  const struct {
    const char* url;
    bool hadDocument, saved;
  } cases[] = {
      {"http://slow.example/", false, true},  // still loading its first page
      {"HTTPS://x/", false, true},
      {"file:///tmp/a.html", false, true},
      {"ftp://x/", false, true},
      {"mailto:ann@example.com", false, false},
      {"javascript:void(0)", false, false},
      {"", false, false},
      {"mailto:ann@example.com", true, true},  // it showed a document: kept as it stands
      {"zaziv://app/tools/settings/", true, false},  // a command, whatever the page showed
      {"Velmorant:about", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velm::IsSavedTab({c.url, true, 1, 0, 0, 0}, c.hadDocument), c.saved) << c.url << " " << c.hadDocument;
}

TEST(LastTabFormatTest, RestoredKindsAndHomePrefix) {
  for (int kind : {0, 2, 4, 7, 8, 9, 10}) EXPECT_EQ(velm::RestoredKind(kind), kind);
  for (int kind : {-1, 1, 3, 5, 6, 11, 255, 1000}) EXPECT_EQ(velm::RestoredKind(kind), velm::kPageOrdinary) << kind;
  EXPECT_EQ(velm::HomePrefix("http://home.example/start/page"), "http://home.example/");
  EXPECT_EQ(velm::HomePrefix("http://home.example"), "http://home.example");
  EXPECT_EQ(velm::HomePrefix("ab/cd/"), "ab/");
  EXPECT_EQ(velm::HomePrefix(""), "");
}

// Pages are made through the page model, as the main window makes them.
class LastPagesTest : public ::testing::Test {
 protected:
  int Open(const QString& url, int parent) {
    return NavigatePage(url, -1, parent, velm::kPageOrdinary, 0, false, 0);
  }
  // A restore into a fresh window with its one empty first page.
  QString Restore(const QStringList& values, const QString& homeUrl = {}, velm::RestoreState* out = nullptr) {
    ScopedTabList fresh;
    FakePageHost host(&fresh.list());
    host.NewPage(true, 0, false);
    velm::RestoreState state{QString::fromLatin1(velm::kAboutUrl), false};
    velm::RestoreLastTabEntries(
        values, homeUrl, state,
        [&](const LastTab& tab, int target, int parent, unsigned char kind) {
          const int id = NavigatePage(tab.url, target, parent, kind, 0, false, 0);
          fresh.list().SetAutorefresh(id, tab.autorefresh);
          return id;
        },
        nullptr);
    if (out) *out = state;
    QString picture = velm::PageTreePicture(fresh.list());
    for (TjuTab* page : fresh.list().Items)
      if (page->Autorefresh) picture += QStringLiteral("refresh %1: %2\n").arg(page->Id).arg(page->Autorefresh);
    return picture;
  }
};

TEST_F(LastPagesTest, ATreeOfPagesComesBackAsTheSameTree) {
  ScopedTabList scoped;
  TjuTabList& list = scoped.list();
  FakePageHost host(&list);
  const int one = Open("http://one/", 0);
  const int two = Open("http://two/", one);
  Open("http://three/", two);
  Open("http://four/", 0);
  list.SetAutorefresh(two, 60);
  list.SetActivePage(one);
  const QString before = velm::PageTreePicture(list) + "refresh 2: 60\n";
  EXPECT_EQ(before,
            "1 http://one/ *\n"
            "  2 http://two/\n"
            "    3 http://three/\n"
            "4 http://four/\n"
            "refresh 2: 60\n");

  QList<LastTab> tabs;
  for (TjuTab* page : list.Items) tabs << velm::LastTabOf(list, page->Id, QString());
  tabs << velm::LastTabOf(list, 99, "http://no-page/");  // a sheet whose browser has no page object
  ASSERT_TRUE(velm::WriteLastTabs(7, tabs));
  const QStringList saved = velm::ReadLastTabs(7);
  ASSERT_EQ(saved.size(), 5);
  EXPECT_EQ(saved[1], "<url>http://two/</url><id>2</id><parentid>1</parentid><type>0</type><autorefresh>60</autorefresh>");
  EXPECT_EQ(saved[4], "<url>http://no-page/</url>");

  EXPECT_EQ(Restore(saved),
            "1 http://one/ *\n"
            "  2 http://two/\n"
            "    3 http://three/\n"
            "4 http://four/\n"
            "5 http://no-page/\n"
            "refresh 2: 60\n");

  // A second save of fewer pages leaves no value of the first behind.
  ASSERT_TRUE(velm::WriteLastTabs(7, tabs.mid(0, 1)));
  EXPECT_EQ(velm::ReadLastTabs(7).size(), 1);
}

TEST_F(LastPagesTest, ParentsFollowTheRestoredPagesNotThePositions) {
  const QStringList values{
      "<url>http://velmorant/about</url><id>1</id><parentid>0</parentid><type>0</type>",  // not reopened
      "<url>http://a/</url>",                                                             // no id
      "<url>http://b/</url><id>5</id><parentid>0</parentid><type>0</type>",
      "<url>http://c/</url><id>6</id><parentid>5</parentid><type>3</type>",   // a window's kind: an ordinary page
      "<url>http://d/</url><id>7</id><parentid>8</parentid><type>0</type>",   // parent comes later: none
      "<url>http://e/</url><id>8</id><parentid>1</parentid><type>0</type>",   // parent not reopened: none
      "<url>about:blank</url><id>9</id><parentid>6</parentid><type>0</type>",
      "<url></url><id>10</id><parentid>6</parentid><type>0</type>",
      "<url>http:///</url><id>11</id><parentid>6</parentid><type>0</type>",
      "<url>http://f/</url><id>12</id><parentid>6</parentid><type>99</type>",
      "<url>zaziv://app/tools/settings/</url><id>13</id><parentid>0</parentid><type>10</type>",  // never run
  };
  velm::RestoreState state;
  EXPECT_EQ(Restore(values, "http://e/home", &state),
            "1 http://a/ *\n"
            "2 http://b/\n"
            "  3 http://c/\n"
            "    6 http://f/\n"
            "4 http://d/\n"
            "5 http://e/\n");
  EXPECT_EQ(state.lastOpenedUrl, "http://f/");
  EXPECT_TRUE(state.homeRestored);
}

// Records the first idle's steps; the answers are set by each case.
class RecordingSteps : public velm::FirstIdleSteps {
 public:
  QStringList calls;
  int pages = 1;
  bool homeUrlOn = false, firstStart = false, tips = true, hasTips = true;
  QString restoredUrl;  // set by the restore step when not empty
  QString* lastOpened = nullptr;
  bool* homeRestored = nullptr;  // set by the restore step for an address of the home site
  QStringList pending;

  void Pump() override {
    if (calls.isEmpty() || calls.last() != "pump") calls << "pump";
  }
  void RepaintPanels() override { calls << "repaint panels"; }
  void LoadResultTabs() override { calls << "result tabs"; }
  void LoadEmailExclusions() override { calls << "e-mail exclusions"; }
  void RestoreLastTabs() override {
    calls << "restore";
    if (!restoredUrl.isEmpty()) *lastOpened = restoredUrl;
    if (homeRestored && restoredUrl.contains("home.example")) *homeRestored = true;
  }
  int PageCount() override { return pages; }
  bool HomeUrlOn() override { return homeUrlOn; }
  int OpenInNewPage() override {
    calls << "new page";
    return 42;
  }
  void GoHome(int page) override { calls << QStringLiteral("home %1").arg(page); }
  QString ExecuteCommandLine(const QString& line) override {
    calls << "run " + line;
    return line;
  }
  void HoldPageLoads() override { calls << "hold loads"; }
  void LeadPageLoads() override { calls << "lead loads"; }
  void FollowPageLoads() override { calls << "follow loads"; }
  bool TakePendingUrl(QString* text) override {
    if (pending.isEmpty()) return false;
    *text = pending.takeFirst();
    return true;
  }
  void FirstPagesStarted() override { calls << "pages started"; }
  void CommandsReady() override { calls << "commands ready"; }
  void EnableStop() override {
    calls << "stop enabled";
    pending << "late";  // arrived while the window pumped
  }
  bool FirstStart() override { return firstStart; }
  void StartVersionCheck() override { calls << "version check"; }
  void UpdateWindow() override { calls << "update"; }
  bool StartupTips() override { return tips; }
  bool HasTips() override { return hasTips; }
  void ShowTips() override { calls << "tips"; }
  void StartScheduleTimer(int ms) override { calls << QStringLiteral("schedule %1").arg(ms); }
  QString endAt;  // the step after which the program is ending
  bool Ending() override { return !endAt.isEmpty() && calls.contains(endAt); }
};

TEST(FirstIdleTest, RunsItsStepsInOrder) {
  RecordingSteps steps;
  QString lastOpened;
  bool homeRestored = true;
  steps.lastOpened = &lastOpened;
  steps.pending = {"early 1", "early 2"};
  velm::RunFirstIdle(steps, lastOpened, homeRestored, "own line", true);
  // The command line's page loads ahead of the pages opened before it, and
  // nothing is pumped until it has started.
  EXPECT_EQ(steps.calls, (QStringList{"hold loads", "repaint panels", "restore", "home 0", "lead loads",
                                      "run own line", "run early 1", "run early 2", "follow loads", "result tabs",
                                      "pump", "e-mail exclusions", "pump", "pages started", "pump", "stop enabled",
                                      "pump", "run late", "commands ready", "pump", "version check", "pump",
                                      "update", "tips", "schedule 5000"}));
  EXPECT_EQ(lastOpened, "late");
  EXPECT_FALSE(homeRestored);

  // A first start asks for no version; no arguments, no own command line; no tips when off.
  RecordingSteps first;
  first.lastOpened = &lastOpened;
  first.firstStart = true;
  first.tips = false;
  velm::RunFirstIdle(first, lastOpened, homeRestored, "own line", false);
  EXPECT_EQ(first.calls.mid(0, 6), (QStringList{"repaint panels", "pump", "restore", "pump", "home 0", "pump"}));
  EXPECT_FALSE(first.calls.contains("hold loads"));
  EXPECT_FALSE(first.calls.contains("version check"));
  EXPECT_FALSE(first.calls.contains("run own line"));
  EXPECT_FALSE(first.calls.contains("tips"));
  EXPECT_EQ(first.calls.last(), "schedule 5000");

  // Tips on, but none in the table (a new install): no empty tip window.
  RecordingSteps none;
  none.lastOpened = &lastOpened;
  none.hasTips = false;
  velm::RunFirstIdle(none, lastOpened, homeRestored, "own line", false);
  EXPECT_FALSE(none.calls.contains("tips"));
  EXPECT_EQ(none.calls.last(), "schedule 5000");
}

// An end taken in while events are pumped stops the first idle there, and
// the restore at the page it had reached.
TEST(FirstIdleTest, AnEndStopsWhatIsStillToCome) {
  struct Case {
    const char* step;
    bool arguments;
    QStringList last;  // the calls from that step on
  };
  const Case cases[] = {
      {"repaint panels", false, {"repaint panels", "pump"}},
      {"restore", false, {"restore", "pump"}},
      // Before the command line's page nothing is pumped: the end is seen all the same.
      {"repaint panels", true, {"repaint panels"}},
      {"restore", true, {"restore"}},
      {"result tabs", true, {"result tabs", "pump"}},
      {"commands ready", true, {"commands ready", "pump"}},
  };
  for (const Case& c : cases) {
    RecordingSteps steps;
    QString lastOpened;
    bool homeRestored = false;
    steps.lastOpened = &lastOpened;
    steps.endAt = c.step;
    velm::RunFirstIdle(steps, lastOpened, homeRestored, "own line", c.arguments);
    EXPECT_EQ(steps.calls.mid(steps.calls.indexOf(c.step)), c.last) << c.step << " " << c.arguments;
  }

  const QStringList saved{"<url>http://a/</url>", "<url>http://b/</url>", "<url>http://c/</url>"};
  QStringList opened;
  const auto open = [&](const LastTab& tab, int, int, unsigned char) {
    opened << tab.url;
    return int(opened.size());
  };
  velm::RestoreState state;
  EXPECT_FALSE(velm::RestoreLastTabEntries(saved, {}, state, open, [&] { return opened.size() < 2; }));
  EXPECT_EQ(opened, (QStringList{"http://a/", "http://b/"}));
  opened.clear();
  EXPECT_TRUE(velm::RestoreLastTabEntries(saved, {}, state, open, [] { return true; }));
  EXPECT_EQ(opened.size(), 3);
}

TEST(FirstIdleTest, HomePageRules) {
  struct Case {
    bool homeUrlOn;
    int pages;
    const char* restored;  // empty: nothing restored
    const char* home;      // what the home step did, "" nothing
  };
  const Case cases[] = {
      {false, 1, "", "home 0"},
      {false, 2, "", ""},              // more than the one page: nothing
      {false, 1, "http://x/", ""},     // something was restored
      {true, 1, "", "home 0"},
      {true, 0, "", "home 0"},
      {true, 3, "http://x/", "new page,home 42"},
      {true, 1, "http://home.example/", ""},  // the restored page is the home site
  };
  for (const Case& c : cases) {
    RecordingSteps steps;
    QString lastOpened;
    bool homeRestored = false;
    steps.lastOpened = &lastOpened;
    steps.homeRestored = &homeRestored;
    steps.homeUrlOn = c.homeUrlOn;
    steps.pages = c.pages;
    steps.restoredUrl = c.restored;
    velm::RunFirstIdle(steps, lastOpened, homeRestored, {}, false);
    QStringList home;
    for (const QString& call : steps.calls)
      if (call.startsWith("home") || call == "new page") home << call;
    EXPECT_EQ(home.join(','), QString(c.home)) << c.homeUrlOn << " " << c.pages << " " << c.restored;
  }
}

}  // namespace
