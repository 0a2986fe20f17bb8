/*
 * The window fake is plain storage: what the settings code sets is kept in a public field, and the
 * matching getter returns that field, so a test can prepare a state, run the code and compare. The
 * dialogs fake opens nothing; it counts or records the call and returns the answer the test has
 * put in a field beforehand. The two share no state, and neither checks the order of calls.
 */
#pragma once
// A main window and dialogs for the settings code, recording what is done to them.
#include "store/SettingsWindow.h"

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace velm::test {

class FakeSettingsWindow : public SettingsMainWindow {
 public:
  bool searchOnlyText = false;
  // Both start at -1, so a test can tell a value of 0 that was set from a setter that was not
  // called.
  int popupsLargeImage = -1;
  int menuAnimation = -1;
  bool recentFirst = true;
  bool hotTrack = false;
  // Empty until the setter runs, which keeps "set to false" apart from "not touched"; the styles
  // below work the same way.
  std::optional<bool> pageTabsBottom, panelTabsBottom;
  std::optional<TabStripStyle> pageStyle, panelStyle;
  QStringList titles;
  QRect bounds{50, 50, 640, 480};
  MainWindowState state = MainWindowState::Normal;
  QSize screen{1920, 1080};
  // BarCount() is this vector's size, so a test changes the number of bars by resizing it. With
  // the eight given here, indexes 0 to 7 are valid and at() throws for 8.
  std::vector<bool> bars = std::vector<bool>(8, false);
  // Bar index to its dock side and bottom flag; docking the same bar again replaces the entry, so
  // the last call is what a test sees.
  std::map<int, std::pair<BarDock, bool>> docks;
  // Kept in call order with repeats, unlike the docks, so resetting a bar twice shows up as two
  // entries.
  std::vector<int> resets;
  bool advanced = false;
  int advancedWidth = 200;
  bool statusChecked = false;
  // Borrowed pointers, kept for comparison and not deleted here.
  PictureList* small = nullptr;
  PictureList* large = nullptr;

  void SetSearchOnlyTextChecked(bool c) override { searchOnlyText = c; }
  void SetPopupsLargeImage(int i) override { popupsLargeImage = i; }
  void SetMenuAnimation(int a) override { menuAnimation = a; }
  void SetMenusShowRecentItemsFirst(bool on) override { recentFirst = on; }
  void SetFavoritesTreeHotTrack(bool h) override { hotTrack = h; }
  void SetPageTabsAtBottom(bool b) override { pageTabsBottom = b; }
  void SetPanelTabsAtBottom(bool b) override { panelTabsBottom = b; }
  void SetPageTabStyle(TabStripStyle s) override { pageStyle = s; }
  void SetPanelTabStyle(TabStripStyle s) override { panelStyle = s; }
  int PageCount() const override { return int(titles.size()); }
  QString PageTitle(int i) const override { return titles.at(i); }
  // Replaces the title of an existing page and adds none, so i must lie between 0 and PageCount()
  // - 1.
  void SetPageTitle(int i, const QString& t) override { titles[i] = t; }
  QRect Bounds() const override { return bounds; }
  void SetBounds(const QRect& b) override { bounds = b; }
  MainWindowState WindowState() const override { return state; }
  void SetWindowState(MainWindowState s) override { state = s; }
  QSize ScreenSize() const override { return screen; }
  int BarCount() const override { return int(bars.size()); }
  bool BarVisible(int i) const override { return bars.at(i); }
  void SetBarVisible(int i, bool v) override { bars.at(i) = v; }
  // Assigns as many false values as there are bars now, so BarCount() stays the same.
  void HideAllBars() override { bars.assign(bars.size(), false); }
  void ResetBar(int i) override { resets.push_back(i); }
  void DockBar(int i, BarDock d, bool bottom) override { docks[i] = {d, bottom}; }
  bool AdvancedPanelShown() const override { return advanced; }
  void ShowAdvancedPanel(bool s) override { advanced = s; }
  int AdvancedPanelWidth() const override { return advancedWidth; }
  void SetAdvancedPanelWidth(int w) override { advancedWidth = w; }
  void SetStatusBarChecked(bool c) override { statusChecked = c; }
  void ApplyImageList(PictureList* l) override { small = l; }
  void SetLargeImages(PictureList* l) override { large = l; }
  QWidget* DialogOwner() override { return nullptr; }
};

// Scripted answers; records every question and message.
class FakeSettingsDialogs : public SettingsDialogs {
 public:
  int settingsShown = 0;
  int spiderShown = 0;
  bool spiderOk = true;
  bool spiderChanged = false;
  bool promptChecked = false;
  int prompts = 0;
  QStringList promptTexts;
  std::optional<QString> inputAnswer;  // nothing: cancelled
  bool confirmAnswer = true;
  QStringList confirmations;
  QStringList messages;
  QString saveFile, openFile;

  void ShowSettingsDialog(QWidget*) override { ++settingsShown; }
  // Writes `changed` whatever the answer is, so a test can also script a cancelled dialog that
  // reports a change. The pointer must not be null.
  bool ShowSpiderSettings(QWidget*, bool* changed) override {
    ++spiderShown;
    *changed = spiderChanged;
    return spiderOk;
  }
  // Joins the three texts into one entry, such as "caption|button|text", so one comparison covers
  // the whole prompt.
  bool PromptWithCheck(QWidget*, const QString& caption, const QString& button, const QString& text) override {
    ++prompts;
    promptTexts << caption + "|" + button + "|" + text;
    return promptChecked;
  }
  // Tests whether an answer is present, not whether it has text: an empty string is still an
  // accepted answer. When cancelled, `value` keeps what the caller put there.
  bool InputQuery(QWidget*, const QString&, const QString&, QString* value) override {
    if (!inputAnswer) return false;
    *value = *inputAnswer;
    return true;
  }
  bool ConfirmYesNo(QWidget*, const QString& text) override {
    confirmations << text;
    return confirmAnswer;
  }
  void ShowMessage(QWidget*, const QString& text) override { messages << text; }
  QString SaveFileName(QWidget*) override { return saveFile; }
  QString OpenFileName(QWidget*) override { return openFile; }
};

}  // namespace velm::test
