/*
 * Checks how the saved window layout travels between the registry's Layout key and a main window.
 * The tests seed the key with PutString or PutDword, or set the fields of a FakeSettingsWindow,
 * then run LayoutLoad or LayoutSave and look at the other side. The settings object reaches the
 * window through its MainWindow pointer, so the fixture sets that before each test; with a null
 * pointer a save creates no key. The toolbar reset is checked here too, since a save afterwards
 * stores what it changed.
 */
#include "store/Kestsettings.h"
#include "store/tests/FakeSettingsWindow.h"
#include "store/tests/SettingsTestSupport.h"

#include <QAction>

using namespace velm::test;
using velm::MainWindowState;

namespace {

const QString kLayout = "Software\\Quillmarsh\\Velmorant\\Layout";

class LayoutTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    s_.MainWindow = &w_;
  }
  TKestrovaSettings s_;
  FakeSettingsWindow w_;
};

}  // namespace

TEST_F(LayoutTest, FirstStartOpensMaximisedWithDefaults) {
  s_.LayoutLoad();
  EXPECT_EQ(w_.state, MainWindowState::Maximized);
  // Its normal bounds fit the screen, centred; a small screen is filled.
  EXPECT_EQ(w_.screen, QSize(1920, 1080));
  // Four fifths of the screen each way: 1920 gives 1536 and 1080 gives 864. Half of the remainder,
  // 192 and 108, becomes left and top.
  EXPECT_EQ(w_.bounds, QRect(192, 108, 1536, 864));
  w_.screen = QSize(800, 500);
  s_.LayoutLoad();
  EXPECT_EQ(w_.bounds, QRect(0, 0, 800, 500));
  w_.screen = QSize(1920, 1080);
  EXPECT_TRUE(w_.bars[velm::kBarMainLarge]);
  EXPECT_FALSE(w_.bars[velm::kBarMainSmall]);
  EXPECT_TRUE(w_.advanced);
  EXPECT_EQ(w_.advancedWidth, 200);  // 0 becomes 10, which is not applied
  EXPECT_TRUE(w_.bars[velm::kBarStatus]);
  EXPECT_TRUE(w_.statusChecked);
}

TEST_F(LayoutTest, ClampsOfTheStoredBounds) {
  struct Case {
    const char* name;
    QString text;
    QRect expected;
  };
  // Each case stores one value, so the other three show their fallbacks: left 1, top 1, width 800,
  // height 600. A left of 1920 equals the screen width and becomes 0, while 1919 is still on the
  // screen and stays. A width of 99 falls back to 800, but 100 is accepted; text that is not a
  // number also takes the fallback.
  const Case cases[] = {
      {"left", "1920", {0, 1, 800, 600}}, {"left", "1919", {1919, 1, 800, 600}}, {"left", "-1", {0, 1, 800, 600}},
      {"top", "1080", {1, 0, 800, 600}},  {"width", "99", {1, 1, 800, 600}},     {"width", "100", {1, 1, 100, 600}},
      {"height", "99", {1, 1, 800, 600}}, {"height", "x", {1, 1, 800, 600}},
  };
  for (const Case& c : cases) {
    // Without this the value of the previous case would still be stored and would distort the next
    // result.
    TRegistry().DeleteKey("\\" + kLayout);
    PutString(kLayout, c.name, c.text);
    s_.LayoutLoad();
    EXPECT_EQ(w_.bounds, c.expected) << c.name << "=" << c.text.toStdString();
  }
}

TEST_F(LayoutTest, SidePanelWidthAppliedOnlyAboveTen) {
  PutString(kLayout, "advanced_width", "10");
  s_.LayoutLoad();
  EXPECT_EQ(w_.advancedWidth, 200);
  PutString(kLayout, "advanced_width", "11");
  s_.LayoutLoad();
  EXPECT_EQ(w_.advancedWidth, 11);
}

TEST_F(LayoutTest, SaveAndLoadRoundTrip) {
  w_.bounds = QRect(10, 20, 1000, 700);
  w_.state = MainWindowState::Minimized;
  w_.advanced = false;
  w_.advancedWidth = 250;
  w_.bars[velm::kBarMainLarge] = false;
  w_.bars[velm::kBarStatus] = false;
  s_.LayoutSave();
  EXPECT_EQ(ValueNames(kLayout), (QStringList{"advanced", "advanced_width", "statusbar", "left", "top", "width",
                                              "height", "state", "toolbar_large"}));
  EXPECT_EQ(Stored(kLayout, "state"), "2");
  EXPECT_EQ(Stored(kLayout, "toolbar_large"), "0");

  // A second window with opposite values proves that the results come from the registry and not
  // from the window that was saved.
  FakeSettingsWindow other;
  other.bars[velm::kBarMainLarge] = true;  // as the bar manager restored it
  other.advanced = true;
  s_.MainWindow = &other;
  s_.LayoutLoad();
  EXPECT_EQ(other.bounds, QRect(10, 20, 1000, 700));
  EXPECT_EQ(other.state, MainWindowState::Minimized);
  EXPECT_TRUE(other.bars[velm::kBarMainSmall]);
  EXPECT_TRUE(other.bars[velm::kBarMainLarge]);  // not hidden by the load
  EXPECT_FALSE(other.advanced);
  EXPECT_EQ(other.advancedWidth, 250);
  EXPECT_FALSE(other.bars[velm::kBarStatus]);
  EXPECT_FALSE(other.statusChecked);
}

TEST_F(LayoutTest, ValueOfAnotherTypeSkipsOnlyItsBlock) {
  // A number where text is expected makes the load give up the bounds and the state together. The
  // side panel is read separately, so its "0" still takes effect, and the status bar still gets
  // its default.
  PutDword(kLayout, "left", 5);
  PutString(kLayout, "advanced", "0");
  s_.LayoutLoad();
  EXPECT_EQ(w_.bounds, QRect(50, 50, 640, 480));  // designed bounds stay
  EXPECT_EQ(w_.state, MainWindowState::Normal);
  EXPECT_FALSE(w_.advanced);
  EXPECT_TRUE(w_.bars[velm::kBarStatus]);
}

TEST_F(LayoutTest, ResetShowsAndDocksEveryBar) {
  s_.aSettingsTollbarReset->trigger();
  EXPECT_EQ(w_.bars, std::vector<bool>(8, true));
  EXPECT_EQ(w_.resets, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(w_.docks[4], std::make_pair(velm::BarDock::Status, true));
  EXPECT_EQ(w_.docks[6], std::make_pair(velm::BarDock::SpiderRun, false));
  EXPECT_EQ(w_.docks[2], std::make_pair(velm::BarDock::Main, false));
  s_.aToolsLayoutSave->trigger();
  EXPECT_EQ(Stored(kLayout, "toolbar_large"), "1");
}

TEST_F(LayoutTest, NothingWithoutTheMainWindow) {
  s_.MainWindow = nullptr;
  s_.LayoutLoad();
  s_.LayoutSave();
  s_.aSettingsTollbarResetExecute();
  EXPECT_FALSE(TRegistry().KeyExists("\\" + kLayout));
}
