#pragma once
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QAction;
class TRegistry;

namespace velm {
class SettingsMainWindow;
class SettingsDialogs;
class PictureList;
}  // namespace velm

// The settings half of the central data module: the 58 settings values as
// public fields named as their registry values, their load and save, the
// state value, the setters and toggle actions that keep the commands in line
// with them, the window layout, skins and settings profiles.
//
// TdmKestrova derives from it; everything here can be created and tested
// without the rest of the data module. The main window and the dialogs are
// reached through narrow interfaces (velm::SettingsMainWindow,
// velm::SettingsDialogs) that their owners install.
class TKestrovaSettings : public QObject {
  Q_OBJECT

 public:
  explicit TKestrovaSettings(QObject* owner = nullptr);
  ~TKestrovaSettings() override;

  // ---- Settings values (registry value name = field name) ------------------
  int max_links_autolaunch = 0;
  bool check_associations = false;
  bool links_autoaunch_all_prompt = false;
  int search_depth = 0;
  int email_pos = 0;
  bool startup_tips = false;
  int tab_chars = 0;
  int tab_pos = 0;
  int tab_type = 0;
  bool tab_use_current = false;
  bool session_reminder = false;
  int session_reminder_emails = 0;
  bool search_only_text = false;
  bool tabs_reopen = false;
  int parallel_threads = 0;
  bool spiders_dialog = false;
  // Seconds a spider page may take to load before it is closed as failed.
  int spider_page_timeout = 0;
  bool def_images = false;
  bool def_images_search = false;
  bool closeall_reminder = false;
  bool msg_search_complete = false;
  bool check_def_browser = false;
  int popups = 0;
  int popups_mode = 0;
  int popups_requested = 0;
  bool menu_fav_newtab = false;
  int menu_animation = 0;
  bool hide_minimized = false;
  bool login_wizard_expert = false;
  int be_prompt = 0;
  int onexit_clearcookies = 0;
  int onexit_clearhistory = 0;
  int onexit_clearcache = 0;
  int flash = 0;
  int event_visited_del = 0;
  int flash_color = 0;    // red in the lowest byte, then green, then blue
  int flash_bgcolor = 0;  // the same
  bool fav_singleclick = false;
  bool external_newpage = false;
  QString spider_memo_delim;
  bool fav_save_pass = false;
  // Key of the log-in data cipher of the favourites files (the old built-in key by default).
  QString fav_cipher_key;
  QString skin;
  bool layout_autosave = false;
  bool menu_always_full = false;
  int adv_tab_pos = 0;
  bool cookies_prompt = false;
  bool popups_block = false;
  bool ads_block = false;
  bool popups_block_message = false;
  bool script_error_dialog = false;
  bool tab_activate_external = false;
  int keensight_tree = 0;
  bool def_no_cache = false;
  bool def_no_dlactivexctls = false;
  bool def_no_runactivexctls = false;
  bool def_no_java = false;
  bool def_no_scripts = false;
  bool def_silent = false;
  bool def_script_error_dialogs = false;
  // Rows each blocking log keeps (the newest); older rows are dropped.
  int block_log_rows = 0;

  // Key name of the active settings profile; empty when none is active.
  QString SettingsProfile;
  // Whether the Keensight panel analyses pages; every settings load clears it.
  bool KeensightEnabled = false;
  // Page of the settings dialog shown last (registry key "State").
  int settings_page = 0;
  // Pop-ups and advertisements blocked in this run (shown by the status actions).
  int PopupsBlockedCount = 0;
  // Windows one page may open in any second, whatever the pop-up rules say
  // (registry value "popups_per_second" of the base key; the rest are blocked).
  static constexpr int kDefaultPopupsPerSecond = 3;
  int popups_per_second = kDefaultPopupsPerSecond;
  int AdsBlockedCount = 0;
  // A home address of the program's own and whether the first idle shows it
  // (base-key values "home_url" and "home_url_on"; none and off by default).
  QString HomeUrl;
  bool HomeUrlOn = false;
  // The server the version check asks ("https://host[:port]", base-key
  // value "version_server"); empty: the check makes no request.
  QString version_server;

  // ---- Load and save --------------------------------------------------------
  void SettingsLoad();
  void SettingsSave();
  void SettingsSaveSpiders();
  void StateLoad();
  void StateSave();

  // ---- Settings action and the spider question ------------------------------
  void sSettingsExecute(QObject* sender = nullptr);
  bool ConfirmSpiderSettings();

  // ---- Setters: store the value, update the actions and the main window -----
  void SetSearchOnlyText(bool value);
  void SetDefImages(bool value);
  void SetDefImagesSearch(bool value);
  void SetPopups(int value);
  void SetPopupsMode(int value);
  void SetPopupsRequested(int value);
  void SetMenuAnimation(int value);
  void SetMenuAlwaysFull(bool value);
  void SetScriptErrorDialog(bool value);
  void SetTabPos(int value);
  void SetTabType(int value);
  void SetAdvTabPos(int value);
  void SetPopupsBlock(bool value);
  void SetAdsBlock(bool value);
  void SetFavSingleClick(bool value);
  void ApplyTabLayout();
  void ReapplyTabCaptions();
  void ShowSearchComplete();

  // ---- Toggle actions -------------------------------------------------------
  void aSettingsTabUseCurrentExecute(QObject* sender = nullptr);
  void aSettingsImagesExecute(QObject* sender = nullptr);
  void aSettingsImagesSearchExecute(QObject* sender = nullptr);
  void aSettingsPopupsExecute(QObject* sender = nullptr);
  void aSettingsPopupPromptExecute(QObject* sender = nullptr);
  void aSettingsPopupRequestedExecute(QObject* sender = nullptr);
  void aSettingsScriptErrorExecute(QObject* sender = nullptr);
  void aSettingsPopupBlockExecute(QObject* sender = nullptr);
  void aSettingsAdsBlockExecute(QObject* sender = nullptr);

  // ---- Window layout --------------------------------------------------------
  void LayoutLoad();
  void LayoutSave();
  void aToolsLayoutSaveExecute(QObject* sender = nullptr);
  void aSettingsTollbarResetExecute(QObject* sender = nullptr);

  // ---- Skins ----------------------------------------------------------------
  // Applies the pictures of skins/<name>/ (the built-in ones for "Default" or
  // an empty name) and stores the name. A name that would leave the skins
  // folder is refused: nothing changes and false comes back.
  bool LoadSkin(const QString& name);
  void ApplyImageList(velm::PictureList* list);
  // The 16-pixel working list applied last; none at start.
  velm::PictureList* SkinImageList = nullptr;

  // ---- Settings profiles ----------------------------------------------------
  // "Add new profile...": asks for a label and makes a new active profile of
  // the current settings.
  void aSettingsSaveExecute(QObject* sender = nullptr);

  // ---- Actions of the module's action list -----------------------------------
  QObject* alMain = nullptr;  // owner of the actions below
  QAction* sSettings = nullptr;
  QAction* aSettingsTabUseCurrent = nullptr;
  QAction* aSettingsImages = nullptr;
  QAction* aSettingsImagesSearch = nullptr;
  QAction* aSettingsPopups = nullptr;
  QAction* aSettingsPopupPrompt = nullptr;
  QAction* aSettingsPopupRequested = nullptr;
  QAction* aSettingsScriptError = nullptr;
  QAction* aSettingsPopupBlock = nullptr;
  QAction* aSettingsAdsBlock = nullptr;
  QAction* aStatusPopupsBlocked = nullptr;
  QAction* aStatusAdsBlocked = nullptr;
  QAction* aToolsLayoutSave = nullptr;
  QAction* aSettingsTollbarReset = nullptr;
  QAction* aSettingsSave = nullptr;

  // ---- What the rest of the program installs ---------------------------------
  // The main window (frmMain); null until it exists. Not owned.
  velm::SettingsMainWindow* MainWindow = nullptr;
  // The dialogs; null means the program's default ones. Not owned.
  velm::SettingsDialogs* Dialogs = nullptr;

  velm::SettingsDialogs& UseDialogs() const;

 private:
  void CreateActions();
  void WriteBaseSettingsValue(const QString& name, const QString& text);
};

namespace velm {

// The program's key below HKEY_CURRENT_USER ("Software\Quillmarsh\Velmorant").
QString ProgramRegistryKey();
QString SettingsBaseKey();        // ...\Settings
QString SettingsProfilesKey();    // ...\Settings\Profiles
QString SettingsProfileKey(const QString& profile);  // ...\Settings\Profiles\<profile>
QString StateKey();               // ...\State
QString LayoutKey();              // ...\Layout

// ---- The one table of settings values ----------------------------------------

enum class SettingKind : std::uint8_t { Int, Bool, Colour, Text };

// What the load does with the number it read (or the default).
enum class SettingRule : std::uint8_t {
  None,
  NotPositive,   // n <= 0 -> default
  OutsideRange,  // outside lo..hi -> default
  Mod,           // n mod lo, with the sign of n
  Negative,      // n < 0 -> 0
  PositiveTrue,  // boolean true only when n > 0
  EmptyText,     // an empty text -> default
};

struct SettingDescriptor {
  const char* name;
  SettingKind kind;
  int defaultNumber;       // Int, Bool, Colour
  const char* defaultText; // Text
  SettingRule rule;
  int lo, hi;
  int fallbackNumber;       // taken when the value is unreadable
  const char* fallbackText;
  bool writeBack;           // the fall-back is also written into the key
  bool spider;              // saved by SettingsSaveSpiders, kept in the base key
  int TKestrovaSettings::* intField;
  bool TKestrovaSettings::* boolField;
  QString TKestrovaSettings::* textField;
  void (TKestrovaSettings::*intSetter)(int);
  void (TKestrovaSettings::*boolSetter)(bool);
};

inline constexpr int kSettingCount = 61;
// The default of fav_cipher_key, the one place the old built-in key is written.
inline constexpr const char* kDefaultFavCipherKey = "lid 8 n0t3b00k d4t4 wr4pp3r5!!";
inline constexpr int kSpiderSettingCount = 12;

// In load order.
const std::array<SettingDescriptor, kSettingCount>& SettingDescriptors();
// Indexes into SettingDescriptors() in the save orders.
const std::array<int, kSpiderSettingCount>& SpiderSaveOrder();
const std::array<int, kSettingCount - kSpiderSettingCount>& SettingsSaveOrder();
// The descriptor of a value name (any case); null when it is not a settings value.
const SettingDescriptor* FindSetting(const QString& name);

// The text a field is saved as (spider_memo_delim with its escapes).
QString SettingText(const TKestrovaSettings& s, const SettingDescriptor& d);
// spider_memo_delim: control characters <-> "\r" "\n" "\t".
QString EscapeMemoDelimiter(const QString& text);
QString UnescapeMemoDelimiter(const QString& text);
// The load's number conversion: the default when the text is not an integer.
int StrToIntDef(const QString& text, int def);

// What the main window does with the loaded values when it has been created:
// every setter that changes it runs again with the value it holds (the
// modulus added), then the tab layout, and the "Search only text" box is set.
void ApplySettingsToMainWindow(TKestrovaSettings& s);

// Writes an entry to the program log (through the data module when it exists).
void LogSettingsError(const QString& message);

// ---- Picture numbers of the actions -------------------------------------------
// Actions carry their picture number as the property "ImageIndex" (-1: none).
void SetActionImageIndex(QAction* action, int index);
int ActionImageIndex(const QAction* action);

}  // namespace velm
