/*
 * Checks what happens when single settings change: the field, the action's hint, picture and check
 * mark, the registry value and the main window must all follow. Tests trigger an action or call a
 * setter, then compare those places through Stored, ActionImageIndex and the fake window. Toggles
 * such as popups write at once, and to the base key even under a profile, while def_images waits
 * for a full save. The later tests cover the dialogs that lead to a save and the step that gives a
 * new window the values loaded before it existed. Tests that set MainWindow clear it again at
 * their end.
 */
#include "store/Kestsettings.h"
#include "store/tests/FakeSettingsWindow.h"
#include "store/tests/SettingsTestSupport.h"

#include "components/TabtreeNode.h"

#include <QAction>
#include <QFile>

using namespace velm::test;
using velm::ActionImageIndex;
using velm::TabStripStyle;

namespace {

class SettersTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    s_.Dialogs = &dialogs_;
    s_.SettingsLoad();
  }
  TKestrovaSettings s_;
  FakeSettingsDialogs dialogs_;
  FakeSettingsWindow window_;
};

}  // namespace

// The mode advances by one and wraps after 2, so from the loaded 1 the three triggers give 2, 0
// and 1. The expected hints, stored texts and pictures are listed in that order.
TEST_F(SettersTest, PopupsToggleCyclesThroughTheThreeModes) {
  ASSERT_EQ(s_.popups, 1);
  EXPECT_EQ(s_.aSettingsPopups->toolTip(), "Popups normal");
  const std::pair<const char*, const char*> expected[] = {
      {"Popups in new tab", "2"}, {"Popups disabled", "0"}, {"Popups normal", "1"}};
  const int pictures[] = {116, 85, 117};
  for (int i = 0; i < 3; ++i) {
    s_.aSettingsPopups->trigger();
    EXPECT_EQ(s_.aSettingsPopups->toolTip(), expected[i].first);
    EXPECT_EQ(Stored(kBaseKey, "popups"), expected[i].second);
    EXPECT_EQ(ActionImageIndex(s_.aSettingsPopups), pictures[i]);
  }
}

// The prompt is a separate flag, popups_mode, on top of the popup mode. With mode 2 it swaps
// picture 116 for 113 and extends the hint; switching it off brings the plain hint back.
TEST_F(SettersTest, PromptChangesHintAndPictureButNotTheMode) {
  s_.MainWindow = &window_;
  s_.SetPopups(2);
  s_.aSettingsPopupPrompt->trigger();
  EXPECT_EQ(s_.popups, 2);
  EXPECT_EQ(s_.popups_mode, 1);
  EXPECT_EQ(s_.aSettingsPopups->toolTip(), "Popups in new tab (with prompt)");
  EXPECT_EQ(ActionImageIndex(s_.aSettingsPopups), 113);
  EXPECT_EQ(window_.popupsLargeImage, 113);
  EXPECT_TRUE(s_.aSettingsPopupPrompt->isChecked());
  EXPECT_EQ(s_.aSettingsPopupPrompt->toolTip(), "Popup prompt enabled");
  EXPECT_EQ(Stored(kBaseKey, "popups_mode"), "1");
  s_.aSettingsPopupPrompt->trigger();
  EXPECT_FALSE(s_.aSettingsPopupPrompt->isChecked());
  EXPECT_EQ(s_.aSettingsPopups->toolTip(), "Popups in new tab");
}

TEST_F(SettersTest, ImageHintsKeepTheirDesignUntilTheValueChanges) {
  // A new object on which SettingsLoad has not run still has the designed hints and pictures.
  // Setting the value it already has must leave them alone; the first real change replaces them.
  TKestrovaSettings fresh;
  fresh.SetDefImages(false);
  EXPECT_EQ(fresh.aSettingsImages->toolTip(), "Toggles images loading for current page");
  EXPECT_EQ(ActionImageIndex(fresh.aSettingsImages), 73);
  fresh.aSettingsImages->trigger();
  EXPECT_EQ(fresh.aSettingsImages->toolTip(), "Display Graphics for new pages ON");
  EXPECT_EQ(ActionImageIndex(fresh.aSettingsImages), 74);
  fresh.aSettingsImagesSearch->trigger();
  EXPECT_EQ(fresh.aSettingsImagesSearch->toolTip(), "Display Graphics for spider pages ON");
  fresh.aSettingsImagesSearch->trigger();
  EXPECT_EQ(fresh.aSettingsImagesSearch->toolTip(), "Display Graphics for spider pages OFF");
  EXPECT_EQ(ActionImageIndex(fresh.aSettingsImagesSearch), 75);
  EXPECT_EQ(Stored(kBaseKey, "def_images"), std::nullopt);  // written only by the settings save
}

// Blocking is on after the load, so the first trigger switches it off. The counter is kept
// meanwhile, and 7 appears again when blocking returns.
TEST_F(SettersTest, BlockingShowsTheCounterOrOff) {
  s_.PopupsBlockedCount = 7;
  s_.aSettingsPopupBlock->trigger();
  EXPECT_EQ(s_.aStatusPopupsBlocked->text(), "off");
  EXPECT_FALSE(s_.aSettingsPopupBlock->isChecked());
  s_.aSettingsPopupBlock->trigger();
  EXPECT_EQ(s_.aStatusPopupsBlocked->text(), "7");
  EXPECT_TRUE(s_.aSettingsPopupBlock->isChecked());
  s_.AdsBlockedCount = 3;
  s_.SetAdsBlock(true);
  EXPECT_EQ(s_.aStatusAdsBlocked->text(), "3");
}

TEST_F(SettersTest, ImmediateWritesGoToTheBaseKeyUnderAProfile) {
  // Only the field is set and no profile key exists, so a write sent to the profile would create
  // the key and fail the last check.
  s_.SettingsProfile = "0000000002";
  s_.aSettingsPopups->trigger();
  s_.aSettingsScriptError->trigger();
  s_.aSettingsTabUseCurrent->trigger();
  EXPECT_EQ(Stored(kBaseKey, "popups"), "2");
  EXPECT_EQ(Stored(kBaseKey, "script_error_dialog"), "0");
  EXPECT_FALSE(s_.aSettingsScriptError->isChecked());
  EXPECT_EQ(Stored(kBaseKey, "tab_use_current"), "1");
  EXPECT_TRUE(s_.aSettingsTabUseCurrent->isChecked());
  EXPECT_FALSE(TRegistry().KeyExists("\\" + ProfileKey("0000000002")));
}

// The two enumerations must keep equal numbers so that a style can be carried over as an int.
// Renumbering either one stops the build here.
static_assert(int(TabStripStyle::TabsDown) == ttnsTabsDown && int(TabStripStyle::TabsUp) == ttnsTabsUp &&
              int(TabStripStyle::Buttons) == ttnsButtons && int(TabStripStyle::FlatButtons) == ttnsFlatButtons);

TEST_F(SettersTest, TabLayoutFollowsTypeAndPosition) {
  struct Case {
    int type, pos;
    std::optional<TabStripStyle> style;
    std::optional<bool> bottom;
  };
  // Type 2 gives real tabs whose direction follows the position: 1 is the bottom with TabsDown, 0
  // the top with TabsUp. Types 0 and 1 are button styles that stay the same at either position.
  const Case cases[] = {
      {2, 1, TabStripStyle::TabsDown, true},
      {2, 0, TabStripStyle::TabsUp, false},
      {0, 1, TabStripStyle::FlatButtons, true},
      {1, 0, TabStripStyle::Buttons, false},
      {2, 2, std::nullopt, std::nullopt},  // no position of its own: nothing changes
      {2, -1, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new window for each case starts with empty optionals, so a setter that changes nothing is
    // seen as nullopt and not as a leftover of the previous case.
    FakeSettingsWindow w;
    s_.MainWindow = &w;
    // The type must be in place first, because SetTabPos derives the style from it.
    s_.tab_type = c.type;
    s_.SetTabPos(c.pos);
    EXPECT_EQ(w.pageStyle, c.style) << c.type << "/" << c.pos;
    EXPECT_EQ(w.panelStyle, c.style) << c.type << "/" << c.pos;
    EXPECT_EQ(w.pageTabsBottom, c.bottom) << c.type << "/" << c.pos;
  }
  s_.MainWindow = nullptr;
}

TEST_F(SettersTest, SidePanelTabsAndMainWindowTargets) {
  s_.MainWindow = &window_;
  s_.tab_type = 2;
  // Out-of-range input is brought back to one of the two positions: 5 ends as 1, the bottom, and
  // the corrected number is what gets stored.
  s_.SetAdvTabPos(5);
  EXPECT_EQ(s_.adv_tab_pos, 1);
  EXPECT_EQ(window_.panelTabsBottom, true);
  EXPECT_EQ(window_.panelStyle, TabStripStyle::TabsDown);
  EXPECT_EQ(Stored(kBaseKey, "adv_tab_pos"), "1");

  // The value is reduced modulo 4, so 6 becomes 2. In C++ the remainder of -3 is -3, which selects
  // no animation; the -1 set below shows that the window was not touched.
  s_.SetMenuAnimation(6);
  EXPECT_EQ(window_.menuAnimation, 2);
  window_.menuAnimation = -1;
  s_.SetMenuAnimation(-3);
  EXPECT_EQ(window_.menuAnimation, -1);  // a negative remainder changes nothing
  s_.SetMenuAlwaysFull(true);
  EXPECT_FALSE(window_.recentFirst);
  s_.SetFavSingleClick(true);
  EXPECT_TRUE(window_.hotTrack);
  s_.SetSearchOnlyText(true);
  EXPECT_TRUE(window_.searchOnlyText);
  s_.MainWindow = nullptr;
}

TEST_F(SettersTest, SearchCompleteNoticeCanBeSwitchedOff) {
  s_.ShowSearchComplete();
  EXPECT_EQ(dialogs_.promptTexts, QStringList{"Message|&Ok|Search complete"});
  EXPECT_EQ(Stored(kBaseKey, "msg_search_complete"), std::nullopt);
  // Ticking the box in the notice clears the setting and stores "0" at once. The third call then
  // shows nothing, so the count stays at 2, and a new object reads the choice back from the
  // registry.
  dialogs_.promptChecked = true;
  s_.ShowSearchComplete();
  EXPECT_FALSE(s_.msg_search_complete);
  EXPECT_EQ(Stored(kBaseKey, "msg_search_complete"), "0");
  s_.ShowSearchComplete();
  EXPECT_EQ(dialogs_.prompts, 2);
  TKestrovaSettings later;
  later.SettingsLoad();
  EXPECT_FALSE(later.msg_search_complete);
}

TEST_F(SettersTest, SpiderSettingsConfirmation) {
  // With the dialog switched off the run is confirmed without asking, so this call does not count
  // among the three shown at the end.
  s_.spiders_dialog = false;
  EXPECT_TRUE(s_.ConfirmSpiderSettings());
  EXPECT_EQ(dialogs_.spiderShown, 0);

  s_.spiders_dialog = true;
  s_.search_depth = 6;
  EXPECT_TRUE(s_.ConfirmSpiderSettings());  // OK without a change writes nothing
  EXPECT_EQ(Stored(kBaseKey, "search_depth"), std::nullopt);
  // The dialog's own report of a change decides whether to write. The depth was already 6 in
  // memory before this call, yet it is stored only now.
  dialogs_.spiderChanged = true;
  EXPECT_TRUE(s_.ConfirmSpiderSettings());
  EXPECT_EQ(Stored(kBaseKey, "search_depth"), "6");
  // Cancelling refuses the run and stores nothing, even though the dialog still reports a change:
  // memory holds 8 while the registry keeps 6.
  dialogs_.spiderOk = false;
  s_.search_depth = 8;
  EXPECT_FALSE(s_.ConfirmSpiderSettings());
  EXPECT_EQ(Stored(kBaseKey, "search_depth"), "6");
  EXPECT_EQ(dialogs_.spiderShown, 3);
}

TEST_F(SettersTest, InstalledDialogsAreUsedAndNoRunWithoutThem) {
  // With neither a Dialogs object nor a hook there is nobody to ask, so the answer is no. The
  // hooks installed below take over that role.
  s_.Dialogs = nullptr;
  s_.spiders_dialog = true;
  EXPECT_FALSE(s_.ConfirmSpiderSettings());

  int shown = 0;
  velm::SetSpiderSettingsDialogHook([&](QWidget*, bool* changed) {
    ++shown;
    s_.search_depth = 9;
    *changed = true;
    return true;
  });
  velm::SetSettingsDialogHook([&](QWidget*) { s_.tab_chars = 21; });
  EXPECT_TRUE(s_.ConfirmSpiderSettings());
  s_.sSettingsExecute();
  // The hooks capture locals of this test by reference and are held globally, so they must be
  // removed before it returns.
  velm::SetSpiderSettingsDialogHook(nullptr);
  velm::SetSettingsDialogHook(nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Stored(kBaseKey, "search_depth"), "9");
  EXPECT_EQ(Stored(kBaseKey, "tab_chars"), "21");
}

// Closing the settings dialog saves the full set to the base key, spider settings included and
// without a label, so the count is exactly kSettingCount. The page number goes to the State key
// instead. Titles are set again and come back trimmed, and the check mark picks up the field that
// was set directly.
TEST_F(SettersTest, SettingsActionSavesEverythingAndRefreshesCaptions) {
  s_.MainWindow = &window_;
  window_.titles = QStringList{"  Home page ", "News"};
  s_.settings_page = 2;
  s_.tab_use_current = true;
  s_.sSettings->trigger();
  EXPECT_EQ(dialogs_.settingsShown, 1);
  EXPECT_EQ(ValueNames(kBaseKey).size(), velm::kSettingCount);
  EXPECT_EQ(Stored("Software\\Quillmarsh\\Velmorant\\State", "settings_page"), "2");
  EXPECT_EQ(window_.titles, (QStringList{"Home page", "News"}));
  EXPECT_TRUE(s_.aSettingsTabUseCurrent->isChecked());
  s_.MainWindow = nullptr;
}

TEST_F(SettersTest, NewMainWindowTakesTheLoadedValues) {
  PutString(kBaseKey, "popups", "2");
  PutString(kBaseKey, "tab_type", "2");
  PutString(kBaseKey, "tab_pos", "1");
  PutString(kBaseKey, "adv_tab_pos", "0");
  PutString(kBaseKey, "menu_animation", "3");
  PutString(kBaseKey, "search_only_text", "1");
  PutString(kBaseKey, "fav_singleclick", "1");
  // Without a window the load can update only fields and actions. ApplySettingsToMainWindow later
  // hands the same values to the window and must not alter the fields.
  s_.SettingsLoad();  // before the window exists: only the actions follow
  EXPECT_EQ(s_.aSettingsPopups->toolTip(), "Popups in new tab");
  s_.MainWindow = &window_;
  velm::ApplySettingsToMainWindow(s_);
  EXPECT_EQ(window_.popupsLargeImage, 116);
  EXPECT_EQ(window_.menuAnimation, 3);
  EXPECT_TRUE(window_.hotTrack);
  EXPECT_TRUE(window_.searchOnlyText);
  EXPECT_EQ(window_.pageTabsBottom, true);
  EXPECT_EQ(window_.panelTabsBottom, false);
  // A top position for the side panel alone would give it TabsUp, but the page tab layout sets the
  // style of both strips. With tab_pos 1 both therefore end as TabsDown, while the panel's tabs
  // stay at the top.
  EXPECT_EQ(window_.pageStyle, TabStripStyle::TabsDown);
  EXPECT_EQ(window_.panelStyle, TabStripStyle::TabsDown);  // the tab layout runs last
  EXPECT_EQ(s_.popups, 2);
  EXPECT_EQ(s_.adv_tab_pos, 0);
  s_.MainWindow = nullptr;
}
