/*
 * Checks the main window's rules as plain calls with no window built: closing texts, hosts,
 * refresh intervals, sheet order, bar docking, skins and help addresses. The larger rule sets run
 * through tables of input and expected result, and a failing row prints its input. The tests share
 * no state and can run in any order. Only the skins test writes to disk, in a temporary folder
 * that goes away with its object.
 */
#include "shell/MainfrmRules.h"
#include "store/AutorefreshIntervals.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velm;

TEST(MainfrmRules, CloseQueryTexts) {
  // A single page has wording of its own without a number; the count appears only in the plural
  // text.
  EXPECT_EQ(LockedPagesMessage(1),
            "You currently have a locked page open. You must unlock the page before closing this program");
  EXPECT_EQ(LockedPagesMessage(3),
            "You currently have 3 locked pages open. You must unlock these pages before closing this program");
  EXPECT_EQ(RunningDownloadsQuestion(2),
            "You have 2 files currenly downloading. Are you sure you want to cancel them?");
}

TEST(MainfrmRules, CloseAllHostOfAddresses) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://www.example.com/a/b.htm", "www.example.com"},
      {"https://Example.com/", "Example.com"},
      {"file:///C:/docs/page.htm", "C:"},
      {"http://example.com", ""},       // no "/" after the host
      {"about:blank", ""},              // neither "//" nor "/"
      {"", ""},
      {"http://127.0.0.1:8080/x", "127.0.0.1:8080"},
  };
  // The host keeps its case and port as written. A file address gives its drive, "C:", and an
  // address with no slash after the host gives nothing.
  for (const auto& c : cases) EXPECT_EQ(CloseAllHost(QString::fromLatin1(c.url)), QString::fromLatin1(c.host)) << c.url;
}

TEST(MainfrmRules, AutorefreshIntervals) {
  const auto& items = AutorefreshIntervals();
  // Fatal on a mismatch, because the lines below index the list and read its ends.
  ASSERT_EQ(items.size(), 19u);
  EXPECT_EQ(items.front().seconds, 0);
  EXPECT_EQ(items.back().seconds, 21600);
  EXPECT_STREQ(items[12].caption, "autorefresh every 45 min");
  EXPECT_EQ(items[12].seconds, 2700);
  // Strictly rising, so no interval may appear twice.
  for (size_t i = 1; i < items.size(); ++i) EXPECT_LT(items[i - 1].seconds, items[i].seconds);
  // The menu caption counts in seconds where the list says minutes: 45 min is 2700 sec.
  EXPECT_EQ(AutorefreshMenuCaption(2700), "Autorefresh every 2700 sec");
  EXPECT_EQ(AutorefreshMenuCaption(0), "No Autorefresh");
}

TEST(MainfrmRules, SortKeysAndOrder) {
  // Opening order: ids compared as equal-length digit strings, so 10 follows 9.
  QStringList keys;
  for (int id : {10, 2, 12, 9, 1, 11}) keys << SheetSortKey(SortMode::Opening, {}, {}, id);
  EXPECT_EQ(keys[0].size(), 100);
  QList<int> ids;
  // SortedOrder returns positions, not ids, so this array must repeat the order in which the keys
  // were made.
  const int source[] = {10, 2, 12, 9, 1, 11};
  for (int i : SortedOrder(keys)) ids << source[i];
  EXPECT_EQ(ids, (QList<int>{1, 2, 9, 10, 11, 12}));

  // Titles sort without regard to case; equal keys keep their order.
  EXPECT_EQ(SortedOrder({"beta", "Alpha", "alpha", "Gamma"}), (QList<int>{1, 2, 0, 3}));
  EXPECT_EQ(SheetSortKey(SortMode::Url, "t", "http://u/", 3), "http://u/");
  EXPECT_EQ(SheetSortKey(SortMode::Title, "t", "http://u/", 3), "t");
}

TEST(MainfrmRules, DockingRules) {
  const struct {
    int bar;
    const char* dock;
    DockingStyle style;
    bool allowed;
  } cases[] = {
      {4, "dockStatus", DockingStyle::Bottom, true},
      {4, "dockStatus", DockingStyle::Top, false},
      {4, "dockMain", DockingStyle::Bottom, false},
      {4, "", DockingStyle::Floating, false},
      {5, "dockFavorites", DockingStyle::Top, true},
      {5, "dockMain", DockingStyle::Top, false},
      {5, "", DockingStyle::Floating, false},
      {2, "", DockingStyle::Floating, true},
      {2, "dockSpiderRun", DockingStyle::Top, true},
      {2, "", DockingStyle::Left, false},  // the bar manager's own edge docks
      {0, "dockMain", DockingStyle::Top, true},
  };
  // An empty dock name leaves the decision to the style: bar 2 may float but not sit at the left
  // edge. Bars 4 and 5 are refused floating and accepted in their own docks, dockStatus and
  // dockFavorites.
  for (const auto& c : cases)
    EXPECT_EQ(BarDockingAllowed(c.bar, QString::fromLatin1(c.dock), c.style), c.allowed) << c.bar << " " << c.dock;
  // Bars 1 and 2 take each other's place; -1 means that no bar has to be hidden.
  EXPECT_EQ(BarHiddenByShowing(1), 2);
  EXPECT_EQ(BarHiddenByShowing(2), 1);
  EXPECT_EQ(BarHiddenByShowing(3), -1);
}

TEST(MainfrmRules, SkinsList) {
  QTemporaryDir dir;
  int selected = -1;
  // Without a skins folder the list still holds Default, and a wanted skin that is not found
  // selects it.
  EXPECT_EQ(SkinNames(dir.filePath("skins"), "Blue", &selected), QStringList{"Default"});
  EXPECT_EQ(selected, 0);

  // A folder named like the built-in entry in other letter case must not add a second one.
  QDir(dir.path()).mkpath("skins/DEFAULT");
  QDir(dir.path()).mkpath("skins/Blue");
  QDir(dir.path()).mkpath("skins/Green");
  EXPECT_EQ(SkinNames(dir.filePath("skins"), "Green", &selected), (QStringList{"Default", "Blue", "Green"}));
  EXPECT_EQ(selected, 2);
  SkinNames(dir.filePath("skins"), "green", &selected);  // exact case only
  EXPECT_EQ(selected, 0);
}

TEST(MainfrmRules, HelpTopicsAndPages) {
  const QStringList map{"0=index0", "1000=browser", "201=launch_manager"};
  EXPECT_EQ(HelpTopic(map, 201), "launch_manager");
  // A number not in the map falls back to the topic of entry 0, and to "index" when the map has no
  // such entry.
  EXPECT_EQ(HelpTopic(map, 4242), "index0");
  EXPECT_EQ(HelpTopic({"1000=browser"}, 4242), "index");
  const QString url = HelpUrl("browser", "123");
  // The second argument becomes the nocache value, and the topic gets the prefix "help_".
  EXPECT_TRUE(url.startsWith(HelpEndpoint() + "?nocache=123&m=help&m2=help_browser"));
  EXPECT_TRUE(IsHelpPage(url));
  // Both parts are needed: this address has m=help at another place, the next has the right
  // endpoint but another m.
  EXPECT_FALSE(IsHelpPage("http://other.example/z.dll?m=help"));
  EXPECT_FALSE(IsHelpPage(HelpEndpoint() + "?m=download"));
}
