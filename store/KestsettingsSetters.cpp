// Setters of the settings values that the commands mirror, the toggle
// actions and the module's actions.
#include "platform/registry/Registry.h"
#include "platform/core/Guard.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"
#include "store/SettingsWindow.h"

#include <QAction>

namespace {

using velm::TabStripStyle;

// Chooses the log message for a failed write; Silent drops the failure without an entry.
enum class WriteLogging { Silent, SettingsSave, ScriptError };

// The owner becomes the Qt parent and deletes the action. With an empty hint the tooltip falls
// back to the caption, while the status tip stays empty.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint, int picture,
                    const QString& category = QStringLiteral("Settings")) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(hint.isEmpty() ? caption : hint);
  a->setStatusTip(hint);
  a->setProperty("Category", category);
  velm::SetActionImageIndex(a, picture);
  return a;
}

// The setters use this to replace the general hint from MakeAction with one that tells the current
// state.
void SetHint(QAction* a, const QString& hint) {
  a->setToolTip(hint);
  a->setStatusTip(hint);
}

QString BoolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// One value written at once into the base settings key, also while a
// profile is active. Opening and writing are guarded apart; a failure of the
// opening still lets the write be attempted, which then fails too.
void WriteBaseValue(const QString& name, const QString& text, WriteLogging logging) {
  auto log = [&](const std::exception& e) {
    if (logging == WriteLogging::SettingsSave)
      velm::LogSettingsError(velm::MethodLogMessage(velm::kLogSettingsSave, e));
    else if (logging == WriteLogging::ScriptError)
      velm::LogSettingsError(velm::HandlerLogMessage(8808, velm::kLogTagDmKest, e));
  };
  try {
    TRegistry reg;
    bool open = false;
    try {
      open = reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true);
      // A refused open is thrown so that it takes the same path to the log as an exception from
      // OpenKey.
      if (!open) throw ERegistryException("the settings key cannot be opened");
    } catch (const std::exception& e) {
      log(e);
    }
    try {
      // This throws again after a failed open, so one unopened key can leave two log entries.
      if (!open) throw ERegistryException("the settings key is not open");
      reg.WriteString(name, text);
    } catch (const std::exception& e) {
      log(e);
    }
  } catch (...) {
    // Reached by what the inner handlers do not cover, such as a failure while creating the
    // TRegistry or an exception not derived from std::exception.
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

}  // namespace

// Builds the actions and connects them to their handlers. Setters such as SetDefImages and
// SetPopups use the action pointers without a null check, so this has to run before any of them.
void TKestrovaSettings::CreateActions() {
  // As a child of this object alMain is deleted with it, and the actions, being children of
  // alMain, go too.
  alMain = new QObject(this);
  alMain->setObjectName(QStringLiteral("alMain"));
  sSettings = MakeAction(alMain, "sSettings", QStringLiteral("Settings"), QStringLiteral("Velmorant settings"), -1);
  aSettingsTabUseCurrent = MakeAction(alMain, "aSettingsTabUseCurrent",
                                      QStringLiteral("Use current page when opening multiple pages"), QString(), -1);
  // Picture 73 is the one SetDefImages uses for "off", which fits the field's initial false; 75
  // below plays the same part for spider pages.
  aSettingsImages = MakeAction(alMain, "aSettingsImages", QStringLiteral("Graphics for new pages"),
                               QStringLiteral("Toggles images loading for current page"), 73);
  aSettingsImagesSearch = MakeAction(alMain, "aSettingsImagesSearch", QStringLiteral("Graphics for spiders pages"),
                                     QStringLiteral("Toggles images loading for spiders pages"), 75);
  // Picture 84 lasts only until SetPopups first picks one for the actual value.
  aSettingsPopups =
      MakeAction(alMain, "aSettingsPopups", QStringLiteral("Popups"), QStringLiteral("Toggles popups opening"), 84);
  aSettingsPopupPrompt = MakeAction(alMain, "aSettingsPopupPrompt", QStringLiteral("Prompt before popup"),
                                    QStringLiteral("Prompt before popup"), -1);
  aSettingsPopupRequested = MakeAction(alMain, "aSettingsPopupRequested", QStringLiteral("Only requested popups"),
                                       QStringLiteral("Only requested popups"), 117);
  // Hidden from menus and toolbars, yet SetPopupsRequested still keeps its mark up to date.
  aSettingsPopupRequested->setVisible(false);
  aSettingsScriptError =
      MakeAction(alMain, "aSettingsScriptError", QStringLiteral("Show script error dialog"),
                 QStringLiteral("For new pages show dialog with script error description"), -1);
  aSettingsPopupBlock = MakeAction(alMain, "aSettingsPopupBlock", QStringLiteral("Popup filtering"),
                                   QStringLiteral("Popup filtering"), -1);
  aSettingsAdsBlock =
      MakeAction(alMain, "aSettingsAdsBlock", QStringLiteral("Ad blocking"), QStringLiteral("Ad blocking"), -1);
  aStatusPopupsBlocked = MakeAction(alMain, "aStatusPopupsBlocked", QStringLiteral("0"),
                                    QStringLiteral("Popups blocked (click to open Popup Manager)"), 112);
  aStatusAdsBlocked = MakeAction(alMain, "aStatusAdsBlocked", QStringLiteral("0"),
                                 QStringLiteral("Ads blocked  (click to open Ad Blocking Manager)"), 124);
  aToolsLayoutSave =
      MakeAction(alMain, "aToolsLayoutSave", QStringLiteral("Save layout"), QStringLiteral("Save current layout"), -1);
  aSettingsTollbarReset = MakeAction(alMain, "aSettingsTollbarReset", QStringLiteral("Reset toolbars"),
                                     QStringLiteral("Reset toolbars"), -1);
  aSettingsSave = MakeAction(alMain, "aSettingsSave", QStringLiteral("Add new profile..."),
                             QStringLiteral("Add new profile for current settings"), -1);
  // The image and popup actions are left out: they show their state by picture and hint, not by a
  // mark.
  for (QAction* a : {aSettingsTabUseCurrent, aSettingsPopupPrompt, aSettingsPopupRequested, aSettingsScriptError,
                     aSettingsPopupBlock, aSettingsAdsBlock}) {
    a->setCheckable(true);
  }

  // A checkable action flips its own mark before the handler runs; the
  // handlers set the mark from the value, so the flip never shows.
  auto bind = [this](QAction* a, void (TKestrovaSettings::*handler)(QObject*)) {
    // The lambda drops the checked flag that triggered carries and passes the action as sender.
    // Using this as the context ends the connection when the object is destroyed.
    connect(a, &QAction::triggered, this, [this, a, handler] { (this->*handler)(a); });
  };
  bind(sSettings, &TKestrovaSettings::sSettingsExecute);
  bind(aSettingsTabUseCurrent, &TKestrovaSettings::aSettingsTabUseCurrentExecute);
  bind(aSettingsImages, &TKestrovaSettings::aSettingsImagesExecute);
  bind(aSettingsImagesSearch, &TKestrovaSettings::aSettingsImagesSearchExecute);
  bind(aSettingsPopups, &TKestrovaSettings::aSettingsPopupsExecute);
  bind(aSettingsPopupPrompt, &TKestrovaSettings::aSettingsPopupPromptExecute);
  bind(aSettingsPopupRequested, &TKestrovaSettings::aSettingsPopupRequestedExecute);
  bind(aSettingsScriptError, &TKestrovaSettings::aSettingsScriptErrorExecute);
  bind(aSettingsPopupBlock, &TKestrovaSettings::aSettingsPopupBlockExecute);
  bind(aSettingsAdsBlock, &TKestrovaSettings::aSettingsAdsBlockExecute);
  bind(aToolsLayoutSave, &TKestrovaSettings::aToolsLayoutSaveExecute);
  bind(aSettingsTollbarReset, &TKestrovaSettings::aSettingsTollbarResetExecute);
  bind(aSettingsSave, &TKestrovaSettings::aSettingsSaveExecute);
}

// A failed write goes unreported here: the callers' fields keep the new value although the
// registry may still hold the old one.
void TKestrovaSettings::WriteBaseSettingsValue(const QString& name, const QString& text) {
  WriteBaseValue(name, text, WriteLogging::Silent);
}

// ---- Setters -----------------------------------------------------------------

void TKestrovaSettings::SetSearchOnlyText(bool value) {
  // An equal value stops here without touching the window, so this setter cannot be used to
  // refresh the box.
  if (value == search_only_text) return;
  if (MainWindow) MainWindow->SetSearchOnlyTextChecked(value);
  search_only_text = value;
}

void TKestrovaSettings::SetDefImages(bool value) {
  // Setting the value already held keeps the hint and picture as they are; after creation,
  // SetDefImages(false) leaves the general hint in place.
  if (value == def_images) return;
  def_images = value;
  SetHint(aSettingsImages, value ? QStringLiteral("Display Graphics for new pages ON")
                                 : QStringLiteral("Display Graphics for new pages OFF"));
  velm::SetActionImageIndex(aSettingsImages, value ? 74 : 73);
}

void TKestrovaSettings::SetDefImagesSearch(bool value) {
  if (value == def_images_search) return;
  def_images_search = value;
  SetHint(aSettingsImagesSearch, value ? QStringLiteral("Display Graphics for spider pages ON")
                                       : QStringLiteral("Display Graphics for spider pages OFF"));
  velm::SetActionImageIndex(aSettingsImagesSearch, value ? 76 : 75);
}

// Takes a running number and reduces it, so callers can step with popups + 1 (2 + 1 = 3 gives 0)
// or redraw with popups + 3 (2 + 3 = 5 gives 2 again). Hint and picture also depend on
// popups_mode, which must be up to date before the call.
void TKestrovaSettings::SetPopups(int value) {
  popups = value % 3;
  QString hint;
  int picture = -1;
  const bool prompt = popups_mode == 1;
  switch (popups) {
    case 0: hint = QStringLiteral("Popups disabled"); picture = 85; break;
    case 1: hint = QStringLiteral("Popups normal"); picture = prompt ? 111 : 117; break;
    case 2: hint = QStringLiteral("Popups in new tab"); picture = prompt ? 113 : 116; break;
    // In C++ the remainder keeps the sign: -1 % 3 is -1. The field holds that number, while the
    // hint and picture stay as they were.
    default: return;  // a negative remainder: no picture of its own
  }
  // Disabled popups have nothing to prompt for, so their hint and picture 85 are the same in both
  // modes.
  if (prompt && popups != 0) hint += QStringLiteral(" (with prompt)");
  SetHint(aSettingsPopups, hint);
  velm::SetActionImageIndex(aSettingsPopups, picture);
  if (MainWindow) MainWindow->SetPopupsLargeImage(picture);
}

void TKestrovaSettings::SetPopupsMode(int value) {
  popups_mode = value % 2;
  // The mode is stored first because SetPopups reads it; adding 3 keeps a popups value of 0 to 2
  // and only redraws it.
  SetPopups(popups + 3);
  SetHint(aSettingsPopupPrompt,
          popups_mode != 0 ? QStringLiteral("Popup prompt enabled") : QStringLiteral("Popup prompt disabled"));
  aSettingsPopupPrompt->setChecked(popups_mode != 0);
}

void TKestrovaSettings::SetPopupsRequested(int value) {
  popups_requested = value % 2;
  SetPopups(popups + 3);
  aSettingsPopupRequested->setChecked(popups_requested != 0);
}

void TKestrovaSettings::SetMenuAnimation(int value) {
  // A negative remainder is stored but not handed to the window, which therefore gets only 0 to 3.
  menu_animation = value % 4;
  if (MainWindow && menu_animation >= 0) MainWindow->SetMenuAnimation(menu_animation);
}

void TKestrovaSettings::SetMenuAlwaysFull(bool value) {
  menu_always_full = value;
  // The two flags have opposite senses: always showing full menus means not putting recent items
  // first.
  if (MainWindow) MainWindow->SetMenusShowRecentItemsFirst(!value);
}

void TKestrovaSettings::SetScriptErrorDialog(bool value) {
  script_error_dialog = value;
  aSettingsScriptError->setChecked(value);
}

void TKestrovaSettings::SetTabPos(int value) {
  // The position is stored as given; ApplyTabLayout reduces it when it is used.
  tab_pos = value;
  ApplyTabLayout();
}

void TKestrovaSettings::SetTabType(int value) {
  tab_type = value;
  ApplyTabLayout();
}

// Unlike SetTabPos this setter also writes its value to the base key on each call, even when the
// value is unchanged or no main window exists.
void TKestrovaSettings::SetAdvTabPos(int value) {
  adv_tab_pos = value % 4;
  if (MainWindow) {
    // Even values put the panel tabs at the top and odd ones at the bottom: 2 gives side 0, 3
    // gives side 1. A negative odd value gives -1 and leaves the window alone.
    const int side = adv_tab_pos % 2;
    if (side == 0 || side == 1) {
      MainWindow->SetPanelTabsAtBottom(side == 1);
      // Only tab type 2 has a look that depends on the side; types 0 and 1 get their style in
      // ApplyTabLayout.
      if (tab_type == 2) MainWindow->SetPanelTabStyle(side == 1 ? TabStripStyle::TabsDown : TabStripStyle::TabsUp);
    }
  }
  WriteBaseSettingsValue(QStringLiteral("adv_tab_pos"), QString::number(adv_tab_pos));
}

void TKestrovaSettings::SetPopupsBlock(bool value) {
  popups_block = value;
  // Turning filtering off hides the count without clearing it, so turning it on again shows the
  // same number.
  aStatusPopupsBlocked->setText(value ? QString::number(PopupsBlockedCount) : QStringLiteral("off"));
  aSettingsPopupBlock->setChecked(value);
}

void TKestrovaSettings::SetAdsBlock(bool value) {
  ads_block = value;
  aStatusAdsBlocked->setText(value ? QString::number(AdsBlockedCount) : QStringLiteral("off"));
  aSettingsAdsBlock->setChecked(value);
}

void TKestrovaSettings::SetFavSingleClick(bool value) {
  fav_singleclick = value;
  if (MainWindow) MainWindow->SetFavoritesTreeHotTrack(value);
}

// Derives the tab look from tab_type and tab_pos together. Types 0 and 1 use one style whatever
// the position; type 2 needs a style that points to the same side as the page tabs, so it is
// chosen along with the position.
void TKestrovaSettings::ApplyTabLayout() {
  if (!MainWindow) return;
  try {
    auto both = [this](TabStripStyle style) {
      MainWindow->SetPageTabStyle(style);
      MainWindow->SetPanelTabStyle(style);
    };
    if (tab_type == 0) both(TabStripStyle::FlatButtons);
    else if (tab_type == 1) both(TabStripStyle::Buttons);
    // A tab_pos of 5 counts as 1, the bottom. Remainders 2 and 3 match neither branch: the page
    // tabs stay where they are and type 2 sets no style.
    const int side = tab_pos % 4;
    if (side == 0) {
      if (tab_type == 2) both(TabStripStyle::TabsUp);
      MainWindow->SetPageTabsAtBottom(false);
    } else if (side == 1) {
      if (tab_type == 2) both(TabStripStyle::TabsDown);
      MainWindow->SetPageTabsAtBottom(true);
    }
  } catch (const std::exception& e) {
    velm::LogSettingsError(velm::HandlerLogMessage(5484, velm::kLogTagTdmKestrova, e));
  }
}

void TKestrovaSettings::ReapplyTabCaptions() {
  if (!MainWindow) return;
  const int count = MainWindow->PageCount();
  // Reads each title and sets it again without outer spaces. The page count is taken once before
  // the loop, so pages must not be added or removed during it.
  for (int i = 0; i < count; ++i) MainWindow->SetPageTitle(i, MainWindow->PageTitle(i).trimmed());
}

void TKestrovaSettings::ShowSearchComplete() {
  if (!msg_search_complete) return;
  // The prompt gets a null owner when there is no main window. A true result means the message
  // should not appear again.
  const bool dontAsk = UseDialogs().PromptWithCheck(MainWindow ? MainWindow->DialogOwner() : nullptr,
                                                    QStringLiteral("Message"), QStringLiteral("&Ok"),
                                                    QStringLiteral("Search complete"));
  msg_search_complete = !dontAsk;
  // Written only when the message has just been turned off; otherwise the setting is still true
  // and the registry needs no change.
  if (!msg_search_complete) WriteBaseSettingsValue(QStringLiteral("msg_search_complete"), QStringLiteral("0"));
}

// ---- Toggle actions -------------------------------------------------------------

void TKestrovaSettings::aSettingsTabUseCurrentExecute(QObject*) {
  tab_use_current = !tab_use_current;
  // The mark is set from the field because Qt has already flipped it; the new value is then saved
  // at once.
  aSettingsTabUseCurrent->setChecked(tab_use_current);
  WriteBaseSettingsValue(QStringLiteral("tab_use_current"), BoolText(tab_use_current));
}

// Passing the opposite value gets past the setter's equality test. Nothing is written to the
// registry here, unlike in the popup handlers below; the same holds for the spider images toggle.
void TKestrovaSettings::aSettingsImagesExecute(QObject*) { SetDefImages(!def_images); }

void TKestrovaSettings::aSettingsImagesSearchExecute(QObject*) { SetDefImagesSearch(!def_images_search); }

void TKestrovaSettings::aSettingsPopupsExecute(QObject*) {
  SetPopups(popups + 1);
  // The field is written, not the number passed to SetPopups: after a step from 2 the passed
  // number is 3 but the stored one is 0.
  WriteBaseValue(QStringLiteral("popups"), QString::number(popups), WriteLogging::SettingsSave);
}

void TKestrovaSettings::aSettingsPopupPromptExecute(QObject*) {
  // Adding one toggles the mode through the setter's remainder: 0 becomes 1, and 1 + 1 = 2 becomes
  // 0.
  SetPopupsMode(popups_mode + 1);
  WriteBaseValue(QStringLiteral("popups_mode"), QString::number(popups_mode), WriteLogging::SettingsSave);
}

void TKestrovaSettings::aSettingsPopupRequestedExecute(QObject*) {
  SetPopupsRequested(popups_requested + 1);
  WriteBaseValue(QStringLiteral("popups_requested"), QString::number(popups_requested), WriteLogging::SettingsSave);
}

void TKestrovaSettings::aSettingsScriptErrorExecute(QObject*) {
  SetScriptErrorDialog(!script_error_dialog);
  WriteBaseValue(QStringLiteral("script_error_dialog"), BoolText(script_error_dialog), WriteLogging::ScriptError);
}

// Changes the field, the mark and the status text but writes nothing to the registry; the ad
// blocking toggle works the same way.
void TKestrovaSettings::aSettingsPopupBlockExecute(QObject*) { SetPopupsBlock(!popups_block); }

void TKestrovaSettings::aSettingsAdsBlockExecute(QObject*) { SetAdsBlock(!ads_block); }

// Needed because values can be set before the main window exists, when the setters skip their
// window calls. Repeating them brings the window in line.
void velm::ApplySettingsToMainWindow(TKestrovaSettings& s) {
  if (!s.MainWindow) return;
  // The added 3, 2 or 4 is the setter's own modulus: it keeps a value in range, as 3 + 4 = 7 gives
  // menu animation 3 again, and lifts a small negative one into range, as -1 + 3 = 2.
  s.SetPopups(s.popups + 3);
  s.SetPopupsMode(s.popups_mode + 2);
  s.SetPopupsRequested(s.popups_requested + 2);
  s.SetMenuAnimation(s.menu_animation + 4);
  s.SetFavSingleClick(s.fav_singleclick);
  s.SetMenuAlwaysFull(s.menu_always_full);
  s.SetAdvTabPos(s.adv_tab_pos + 4);
  s.ApplyTabLayout();
  // Goes straight to the window because SetSearchOnlyText would return early on the value already
  // held.
  s.MainWindow->SetSearchOnlyTextChecked(s.search_only_text);
}
