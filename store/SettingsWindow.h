#pragma once
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// What the settings code needs of the main window and of dialogs that other
// parts of the program own. The main window implements SettingsMainWindow and
// hands itself to TKestrovaSettings::MainWindow when it exists; tests pass
// fakes.
namespace velm {

class PictureList;

// Styles of the two tab strips, in the order of the tab tree's
// TTabTreeNodeStyle, so the main window converts them with a cast.
enum class TabStripStyle { TabsDown, TabsUp, Buttons, FlatButtons };

enum class MainWindowState { Normal, Minimized, Maximized };

// Dock controls of the main window's bars.
enum class BarDock { Main, Status, Favorites, SpiderRun, SpiderTabs };

// Bars of the main window's bar manager, by index.
inline constexpr int kBarMainMenu = 0;
inline constexpr int kBarMainSmall = 1;
inline constexpr int kBarMainLarge = 2;
inline constexpr int kBarAddress = 3;
inline constexpr int kBarStatus = 4;
inline constexpr int kBarFavorites = 5;
inline constexpr int kBarSpiderRun = 6;
inline constexpr int kBarSpiderTabs = 7;

class SettingsMainWindow {
 public:
  virtual ~SettingsMainWindow() = default;

  // Setters' targets.
  virtual void SetSearchOnlyTextChecked(bool checked) = 0;  // chbSearchOnlyText
  virtual void SetPopupsLargeImage(int index) = 0;          // dxmiPopups
  virtual void SetMenuAnimation(int animation) = 0;         // 0 none, 1 random, 2 slide, 3 unfold
  virtual void SetMenusShowRecentItemsFirst(bool on) = 0;
  // Favourites tree: hot tracking on and text editing off, or the reverse.
  virtual void SetFavoritesTreeHotTrack(bool hotTrack) = 0;
  virtual void SetPageTabsAtBottom(bool bottom) = 0;   // pTabs alignment
  virtual void SetPanelTabsAtBottom(bool bottom) = 0;  // pPanelsTabs alignment
  virtual void SetPageTabStyle(TabStripStyle style) = 0;   // TabControl
  virtual void SetPanelTabStyle(TabStripStyle style) = 0;  // TabControlPanels

  // Open pages in list order, for the caption refresh.
  virtual int PageCount() const = 0;
  virtual QString PageTitle(int index) const = 0;
  virtual void SetPageTitle(int index, const QString& title) = 0;

  // Layout.
  virtual QRect Bounds() const = 0;
  virtual void SetBounds(const QRect& bounds) = 0;
  virtual MainWindowState WindowState() const = 0;
  virtual void SetWindowState(MainWindowState state) = 0;
  virtual QSize ScreenSize() const = 0;
  virtual int BarCount() const = 0;
  virtual bool BarVisible(int index) const = 0;
  virtual void SetBarVisible(int index, bool visible) = 0;
  virtual void HideAllBars() = 0;
  virtual void ResetBar(int index) = 0;  // back to its designed items
  virtual void DockBar(int index, BarDock dock, bool dockBottom) = 0;
  virtual bool AdvancedPanelShown() const = 0;
  virtual void ShowAdvancedPanel(bool shown) = 0;
  virtual int AdvancedPanelWidth() const = 0;
  virtual void SetAdvancedPanelWidth(int width) = 0;
  virtual void SetStatusBarChecked(bool checked) = 0;  // aViewStatusBar

  // Pictures: the 16-pixel list of menus, tool bars and the side panel, and
  // the large buttons' list.
  virtual void ApplyImageList(PictureList* list) = 0;
  virtual void SetLargeImages(PictureList* list) = 0;

  virtual QWidget* DialogOwner() = 0;
};

// Dialogs the settings code shows. The default implementation uses plain Qt
// dialogs; the settings dialog and the spider settings dialog belong to other
// parts of the program and stay inactive until those parts install them.
class SettingsDialogs {
 public:
  virtual ~SettingsDialogs() = default;
  // The "Settings" dialog, modal; copies applied changes into the fields.
  // Inactive (nothing shown) until the preferences install it.
  virtual void ShowSettingsDialog(QWidget* owner);
  // The "Spiders settings" dialog: true for OK; *changed tells whether a
  // value was changed. Inactive until the research tools install it:
  // answers false (no run starts).
  virtual bool ShowSpiderSettings(QWidget* owner, bool* changed);
  // A message with only one button and a "Don't prompt me for this again"
  // box; returns the state of the box.
  virtual bool PromptWithCheck(QWidget* owner, const QString& caption, const QString& button,
                               const QString& text);
  virtual bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                          QString* value);
  virtual bool ConfirmYesNo(QWidget* owner, const QString& text);
  virtual void ShowMessage(QWidget* owner, const QString& text);
  // File dialogs with the default extension "xml" and the filters *.xml and *.*;
  // empty when cancelled.
  virtual QString SaveFileName(QWidget* owner);
  virtual QString OpenFileName(QWidget* owner);
};

// The dialogs used where none are given: the plain ones above, or the ones
// installed with SetDefaultSettingsDialogs (null restores the plain ones).
SettingsDialogs& DefaultSettingsDialogs();
void SetDefaultSettingsDialogs(SettingsDialogs* dialogs);

// The two dialogs of other parts of the program, installed by them: the
// preferences install the settings dialog (ShowSettingsDialog), the research
// tools the spider settings dialog (OK -> true, *changed: a value changed).
// The default SettingsDialogs call them; until they are installed the calls
// stay inactive as described above.
void SetSettingsDialogHook(std::function<void(QWidget* owner)> show);
void SetSpiderSettingsDialogHook(std::function<bool(QWidget* owner, bool* changed)> show);

// The spider module's action list takes the 16-pixel pictures too. The
// spider module installs this hook; until then nothing receives them.
void SetSpiderPictureListHook(std::function<void(PictureList*)> hook);
void ApplySpiderPictureList(PictureList* list);

}  // namespace velm
