/*
 * Moves program settings between the registry and the fields of TKestrovaSettings. One table of
 * descriptors drives both directions: a load walks it in row order, turns stored text into a
 * checked value and puts that in a field or through a setter, while a save picks rows by name and
 * writes them as text. The spider group stays in the base key; the other rows go to the key of the
 * active profile when there is one. The load picks that profile and the saves reuse it, so a load
 * belongs before the first save. Most failures are handled value by value, so one bad entry seldom
 * affects the rest.
 */
#include "store/Kestsettings.h"
#include "platform/core/Guard.h"

#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QAction>

#include <memory>

namespace velm {

// A non-empty RegistryPath replaces the whole default path, and the keys built below move with it.
// The result has no leading backslash; the code that opens a key adds one.
QString ProgramRegistryKey() {
  return RegistryPath.isEmpty() ? QStringLiteral("Software\\Quillmarsh\\Velmorant") : RegistryPath;
}
QString SettingsBaseKey() { return ProgramRegistryKey() + QStringLiteral("\\Settings"); }
QString SettingsProfilesKey() { return SettingsBaseKey() + QStringLiteral("\\Profiles"); }
// For a profile named Work the path ends in \Settings\Profiles\Work. An empty name would leave a
// trailing backslash, so callers test for an empty profile first and use the base key instead.
QString SettingsProfileKey(const QString& profile) { return SettingsProfilesKey() + QLatin1Char('\\') + profile; }
QString StateKey() { return ProgramRegistryKey() + QStringLiteral("\\State"); }
QString LayoutKey() { return ProgramRegistryKey() + QStringLiteral("\\Layout"); }

namespace {

using S = TKestrovaSettings;
using K = SettingKind;
using R = SettingRule;

// The descriptor is filled by position, so this list must follow the member order of
// SettingDescriptor. def serves a missing or rejected value; fallback serves a value that could
// not be read or applied. Under R::Mod, lo is the divisor and hi is not used.
constexpr SettingDescriptor Int(const char* name, int def, R rule, int lo, int hi, int fallback, bool writeBack,
                                bool spider, int S::* field, void (S::*setter)(int) = nullptr) {
  return {name, K::Int, def, "", rule, lo, hi, fallback, "", writeBack, spider, field, nullptr, nullptr, setter,
          nullptr};
}
// Colours carry no rule, so a stored integer is taken as it is. They never write the fall-back to
// the registry and have no setter.
constexpr SettingDescriptor Colour(const char* name, int def, int fallback, bool spider, int S::* field) {
  return {name, K::Colour, def, "", R::None, 0, 0, fallback, "", false, spider, field, nullptr, nullptr, nullptr,
          nullptr};
}
// Booleans travel as the numbers 1 and 0, which lets them share the integer parsing and the
// fall-back path.
constexpr SettingDescriptor Bool(const char* name, bool def, bool fallback, bool writeBack, bool spider,
                                 bool S::* field, void (S::*setter)(bool) = nullptr, R rule = R::None) {
  return {name, K::Bool, def ? 1 : 0, "", rule, 0, 0, fallback ? 1 : 0, "", writeBack, spider, nullptr, field,
          nullptr, nullptr, setter};
}
// Text rows never write back their fall-back and never belong to the spider group; both flags are
// fixed to false here.
constexpr SettingDescriptor Text(const char* name, const char* def, R rule, const char* fallback,
                                 QString S::* field) {
  return {name, K::Text, 0, def, rule, 0, 0, 0, fallback, false, false, nullptr, nullptr, field, nullptr, nullptr};
}

constexpr bool WB = true;   // fall-back written back
constexpr bool SP = true;   // spider group
constexpr int kBlue = 16711680;

// Row order is load order. The default and the fall-back can differ: check_associations is false
// when its value is missing, but true when the value has the wrong registry type, and that true is
// then written back as "1". A new row needs its name in exactly one of the two save lists below
// and the matching count raised, since the array sizes are fixed.
const std::array<SettingDescriptor, kSettingCount> kSettings = {{
    Int("max_links_autolaunch", 10, R::NotPositive, 0, 0, 10, WB, false, &S::max_links_autolaunch),
    Bool("check_associations", false, true, WB, SP, &S::check_associations),
    Bool("links_autoaunch_all_prompt", true, true, WB, false, &S::links_autoaunch_all_prompt),
    Int("search_depth", 2, R::NotPositive, 0, 0, 2, false, SP, &S::search_depth),
    Int("email_pos", 0, R::OutsideRange, 0, 2, 0, WB, SP, &S::email_pos),
    Bool("startup_tips", true, true, WB, false, &S::startup_tips),
    Int("tab_chars", 12, R::NotPositive, 0, 0, 12, WB, false, &S::tab_chars),
    Int("tab_pos", 0, R::Mod, 2, 0, 0, WB, false, &S::tab_pos, &S::SetTabPos),
    Int("tab_type", 0, R::Mod, 3, 0, 0, WB, false, &S::tab_type, &S::SetTabType),
    Bool("tab_use_current", false, false, WB, false, &S::tab_use_current, nullptr, R::PositiveTrue),
    Bool("session_reminder", true, true, false, false, &S::session_reminder),
    Int("session_reminder_emails", 10, R::NotPositive, 0, 0, 10, false, false, &S::session_reminder_emails),
    Bool("search_only_text", false, false, false, SP, &S::search_only_text, &S::SetSearchOnlyText),
    Bool("tabs_reopen", true, true, false, false, &S::tabs_reopen),
    Int("parallel_threads", 5, R::OutsideRange, 1, 50, 5, false, SP, &S::parallel_threads),
    Bool("spiders_dialog", true, true, false, SP, &S::spiders_dialog),
    Int("spider_page_timeout", 30, R::OutsideRange, 1, 3600, 30, false, SP, &S::spider_page_timeout),
    Bool("def_images", true, true, false, false, &S::def_images, &S::SetDefImages),
    Bool("def_images_search", false, false, false, false, &S::def_images_search, &S::SetDefImagesSearch),
    Bool("closeall_reminder", true, true, false, false, &S::closeall_reminder),
    Bool("msg_search_complete", true, true, false, false, &S::msg_search_complete),
    Bool("check_def_browser", true, true, false, false, &S::check_def_browser),
    Int("popups", 1, R::Mod, 3, 0, 1, false, false, &S::popups, &S::SetPopups),
    Int("popups_mode", 0, R::Mod, 2, 0, 0, false, false, &S::popups_mode, &S::SetPopupsMode),
    Int("popups_requested", 0, R::Mod, 2, 0, 0, false, false, &S::popups_requested, &S::SetPopupsRequested),
    Bool("menu_fav_newtab", true, true, false, false, &S::menu_fav_newtab),
    Int("menu_animation", 0, R::Mod, 4, 0, 0, false, false, &S::menu_animation, &S::SetMenuAnimation),
    Bool("hide_minimized", false, false, false, false, &S::hide_minimized),
    Bool("login_wizard_expert", false, false, false, false, &S::login_wizard_expert),
    Int("be_prompt", 1, R::OutsideRange, 0, 2, 1, false, SP, &S::be_prompt),
    Int("onexit_clearcookies", 0, R::OutsideRange, 0, 1, 0, false, false, &S::onexit_clearcookies),
    Int("onexit_clearhistory", 0, R::OutsideRange, 0, 1, 0, false, false, &S::onexit_clearhistory),
    Int("onexit_clearcache", 0, R::OutsideRange, 0, 1, 0, false, false, &S::onexit_clearcache),
    Int("flash", 1, R::OutsideRange, 0, 2, 1, false, SP, &S::flash),
    Int("event_visited_del", 0, R::OutsideRange, 0, 1, 0, false, SP, &S::event_visited_del),
    Colour("flash_color", kBlue, kBlue, SP, &S::flash_color),
    Colour("flash_bgcolor", 3394815, kBlue, SP, &S::flash_bgcolor),
    Bool("fav_singleclick", false, false, false, false, &S::fav_singleclick, &S::SetFavSingleClick),
    Bool("external_newpage", true, true, false, false, &S::external_newpage),
    Text("spider_memo_delim", ", ", R::EmptyText, ", ", &S::spider_memo_delim),
    Bool("fav_save_pass", true, true, false, false, &S::fav_save_pass),
    Text("skin", "", R::None, "", &S::skin),
    Bool("layout_autosave", true, true, false, false, &S::layout_autosave),
    Bool("menu_always_full", false, false, false, false, &S::menu_always_full, &S::SetMenuAlwaysFull),
    Int("adv_tab_pos", 0, R::Mod, 2, 0, 0, false, false, &S::adv_tab_pos, &S::SetAdvTabPos),
    Bool("cookies_prompt", true, true, false, false, &S::cookies_prompt),
    Bool("popups_block", true, true, false, false, &S::popups_block, &S::SetPopupsBlock),
    Bool("ads_block", true, true, false, false, &S::ads_block, &S::SetAdsBlock),
    Bool("popups_block_message", true, true, false, false, &S::popups_block_message),
    Bool("script_error_dialog", true, true, false, false, &S::script_error_dialog, &S::SetScriptErrorDialog),
    Bool("tab_activate_external", true, true, false, false, &S::tab_activate_external),
    Int("keensight_tree", 0, R::Negative, 0, 0, 0, false, false, &S::keensight_tree),
    Bool("def_no_cache", false, false, false, false, &S::def_no_cache),
    Bool("def_no_dlactivexctls", false, false, false, false, &S::def_no_dlactivexctls),
    Bool("def_no_runactivexctls", false, false, false, false, &S::def_no_runactivexctls),
    Bool("def_no_java", false, false, false, false, &S::def_no_java),
    Bool("def_no_scripts", false, false, false, false, &S::def_no_scripts),
    Bool("def_silent", false, false, false, false, &S::def_silent),
    Bool("def_script_error_dialogs", true, true, false, false, &S::def_script_error_dialogs),
    Int("block_log_rows", 10000, R::OutsideRange, 100, 1000000, 10000, false, false, &S::block_log_rows),
    Text("fav_cipher_key", kDefaultFavCipherKey, R::EmptyText, kDefaultFavCipherKey, &S::fav_cipher_key),
}};

// These names must be the rows flagged SP in the table. The load reads flagged rows from the base
// key and the spider save writes this list there, so a mismatch would make a value be saved in one
// key and read from another.
constexpr const char* kSpiderSaveNames[kSpiderSettingCount] = {
    "search_depth", "email_pos", "search_only_text", "parallel_threads", "spiders_dialog", "check_associations",
    "be_prompt",    "flash",     "event_visited_del", "flash_color",     "flash_bgcolor", "spider_page_timeout"};

// Holds the rows without the SP flag, written to the active profile's key or to the base key when
// no profile is set. spider_memo_delim belongs here despite its name, because its row is built by
// Text, which clears the flag.
constexpr const char* kSaveNames[kSettingCount - kSpiderSettingCount] = {
    "max_links_autolaunch", "links_autoaunch_all_prompt", "startup_tips", "tab_chars", "tab_type", "tab_pos",
    "tab_use_current", "session_reminder", "session_reminder_emails", "tabs_reopen", "def_images",
    "def_images_search", "closeall_reminder", "msg_search_complete", "check_def_browser", "popups", "popups_mode",
    "popups_requested", "menu_fav_newtab", "menu_animation", "hide_minimized", "login_wizard_expert",
    "fav_singleclick", "external_newpage", "spider_memo_delim", "fav_save_pass", "skin", "layout_autosave",
    "menu_always_full", "adv_tab_pos", "cookies_prompt", "popups_block", "ads_block", "popups_block_message",
    "script_error_dialog", "tab_activate_external", "keensight_tree", "onexit_clearcookies",
    "onexit_clearhistory", "onexit_clearcache", "def_no_cache", "def_no_dlactivexctls", "def_no_runactivexctls",
    "def_no_java", "def_no_scripts", "def_silent", "def_script_error_dialogs", "block_log_rows",
    "fav_cipher_key"};

// The match is exact, including case. The -1 for an unknown name is not tested later: WriteValues
// uses the result directly as a table index, so each name in the save lists must be spelled as in
// its row.
int IndexOf(const char* name) {
  for (int i = 0; i < kSettingCount; ++i) {
    if (qstrcmp(kSettings[i].name, name) == 0) return i;
  }
  return -1;
}

// N is deduced from the name list, so the index array has the same length and keeps the same order
// as the names.
template <std::size_t N>
std::array<int, N> Indexes(const char* const (&names)[N]) {
  std::array<int, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = IndexOf(names[i]);
  return out;
}

// A number outside its limits is replaced by the default, not moved to the nearest limit:
// parallel_threads stored as 80 becomes 5, not 50. The default passes through here too when the
// text is missing or not a number.
int ApplyNumberRule(const SettingDescriptor& d, int n) {
  switch (d.rule) {
    case R::NotPositive: return n <= 0 ? d.defaultNumber : n;
    case R::OutsideRange: return (n < d.lo || n > d.hi) ? d.defaultNumber : n;
    // With divisor 3, a stored 7 gives 1 and -4 gives -1, so a field or setter can receive a
    // negative number. The divisor must not be zero.
    case R::Mod: return n % d.lo;  // C++ keeps the sign of n, as the stored values expect
    case R::Negative: return n < 0 ? 0 : n;
    default: return n;
  }
}

// Stores a number in its field, or hands it to the field's setter.
void StoreNumber(S& s, const SettingDescriptor& d, int n) {
  if (d.kind == K::Bool) {
    // PositiveTrue is decided here because booleans skip ApplyNumberRule. A stored -1 is false for
    // tab_use_current but true for the other booleans.
    const bool b = d.rule == R::PositiveTrue ? n > 0 : n != 0;
    // A row with a setter must go through it instead of writing the field, so that whatever the
    // setter does also happens on load.
    if (d.boolSetter) (s.*d.boolSetter)(b);
    else s.*d.boolField = b;
  } else if (d.intSetter) {
    (s.*d.intSetter)(n);
  } else {
    s.*d.intField = n;
  }
}

// Applies the text read for a value (empty when missing).
void ApplyText(S& s, const SettingDescriptor& d, const QString& text) {
  if (d.kind == K::Text) {
    QString value = text;
    // Only a truly empty text is replaced; a single space counts as a value. Rows with R::None,
    // such as skin, keep the empty text.
    if (d.rule == R::EmptyText && value.isEmpty()) value = QString::fromLatin1(d.defaultText);
    s.*d.textField = value;
    return;
  }
  // Missing text is empty, fails to parse and so yields the default. The same goes for words: a
  // boolean stored as "true" gets its default, because only whole numbers are understood.
  const int n = StrToIntDef(text, d.defaultNumber);
  StoreNumber(s, d, d.kind == K::Bool ? n : ApplyNumberRule(d, n));
}

// Sets the fall-back without applying the row's number rule, so the value in the table must
// already be valid.
void ApplyFallback(S& s, const SettingDescriptor& d) {
  if (d.kind == K::Text) s.*d.textField = QString::fromLatin1(d.fallbackText);
  else StoreNumber(s, d, d.fallbackNumber);
}

// Gives the stored form of what ApplyFallback sets, so that a written-back value reads the same on
// the next load.
QString FallbackText(const SettingDescriptor& d) {
  return d.kind == K::Text ? QString::fromLatin1(d.fallbackText) : QString::number(d.fallbackNumber);
}

// A key opened for reading and writing, or nothing at all when it cannot be
// opened: then every read finds nothing and nothing is written.
struct OpenedKey {
  TRegistry reg;
  bool open = false;
  explicit OpenedKey(const QString& path) {
    reg.RootKey = TRegRoot::HKEY_CURRENT_USER;
    try {
      open = reg.OpenKey(QLatin1Char('\\') + path, true);
    } catch (...) {
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
      open = false;
    }
  }
};

// Reads and applies one value with its fall-back; an error of the fall-back
// itself reaches the caller and ends the load.
void LoadOne(S& s, const SettingDescriptor& d, OpenedKey& key) {
  const QString name = QString::fromLatin1(d.name);
  // Separates a value that is there but unusable from one that is missing. Only the first leads
  // straight to the fall-back; a missing value, or a key that is not open, leaves text empty and
  // takes the default in ApplyText.
  bool unreadable = false;
  QString text;
  if (key.open) {
    try {
      const TRegDataType type = key.reg.GetDataType(name);
      if (type == TRegDataType::rdString) text = key.reg.ReadString(name);
      else if (type != TRegDataType::rdUnknown) unreadable = true;
    } catch (...) {
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
      unreadable = true;
    }
  }
  if (!unreadable) {
    try {
      ApplyText(s, d, text);
      return;
    } catch (...) {
      // applying failed: the fall-back below
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
    }
  }
  ApplyFallback(s, d);
  // Writing text here replaces the unusable entry: max_links_autolaunch becomes the text "10", and
  // the next load reads it normally. Rows without writeBack leave the registry as it is until a
  // save.
  if (d.writeBack && key.open) {
    try {
      key.reg.WriteString(name, FallbackText(d));
    } catch (...) {
      // the load goes on
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
    }
  }
}

void WriteValues(const S& s, TRegistry& reg, bool open, const int* order, int count) {
  for (int i = 0; i < count; ++i) {
    const SettingDescriptor& d = kSettings[order[i]];
    try {
      // Thrown inside the loop on purpose of the log: with a closed key each value gets its own
      // entry, and the try around a single write lets the remaining values go on after one fails.
      if (!open) throw ERegistryException("the settings key cannot be opened");
      reg.WriteString(QString::fromLatin1(d.name), SettingText(s, d));
    } catch (const std::exception& e) {
      LogSettingsError(MethodLogMessage(kLogSettingsSave, e));
    }
  }
}

}  // namespace

const std::array<SettingDescriptor, kSettingCount>& SettingDescriptors() { return kSettings; }

const std::array<int, kSpiderSettingCount>& SpiderSaveOrder() {
  // Built on the first call and kept, so the name search runs once and the returned reference
  // stays valid for the life of the program.
  static const auto order = Indexes(kSpiderSaveNames);
  return order;
}

const std::array<int, kSettingCount - kSpiderSettingCount>& SettingsSaveOrder() {
  static const auto order = Indexes(kSaveNames);
  return order;
}

// Ignores case, unlike IndexOf. Returns null for an unknown name, so the caller must test the
// result; a found pointer refers to the shared table and is not to be freed.
const SettingDescriptor* FindSetting(const QString& name) {
  for (const SettingDescriptor& d : kSettings) {
    if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
  }
  return nullptr;
}

QString SettingText(const TKestrovaSettings& s, const SettingDescriptor& d) {
  switch (d.kind) {
    case K::Bool: return (s.*d.boolField) ? QStringLiteral("1") : QStringLiteral("0");
    case K::Text:
      // The delimiter is recognised by its member pointer, not its name. It may hold line breaks
      // and tabs, which are stored as visible escapes; SettingsLoad turns them back.
      return d.textField == &S::spider_memo_delim ? EscapeMemoDelimiter(s.*d.textField) : s.*d.textField;
    default: return QString::number(s.*d.intField);
  }
}

QString EscapeMemoDelimiter(const QString& text) {
  QString out;
  // Twice the length is the worst case, when each character becomes a backslash and a letter. A
  // carriage return and line feed pair grows from 2 characters to 4.
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    if (c == QLatin1Char('\r')) out += QLatin1String("\\r");
    else if (c == QLatin1Char('\n')) out += QLatin1String("\\n");
    else if (c == QLatin1Char('\t')) out += QLatin1String("\\t");
    else out += c;
  }
  return out;
}

QString UnescapeMemoDelimiter(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\\r"), QLatin1String("\r"));
  out.replace(QLatin1String("\\n"), QLatin1String("\n"));
  out.replace(QLatin1String("\\t"), QLatin1String("\t"));
  return out;
}

// dmKestrova may be null, for example before it is created, and then the entry is formatted and
// appended directly so that the message is not lost.
void LogSettingsError(const QString& message) {
  if (dmKestrova) {
    dmKestrova->WriteLog(message);
  } else {
    AppendToProgramLog(FormatLogEntry(QString(), QDateTime::currentDateTime(), message));
  }
}

int StrToIntDef(const QString& text, int def) {
  bool ok = false;
  // Spaces around the number are allowed and the base is fixed at 10: " 7 " gives 7, while "0x10",
  // an empty text and "3000000000", which does not fit an int, give def.
  const int n = text.trimmed().toInt(&ok, 10);
  return ok ? n : def;
}

// Qt actions have no such built-in property, so the number is kept as a dynamic property and read
// back by the same name.
void SetActionImageIndex(QAction* action, int index) { action->setProperty("ImageIndex", index); }

int ActionImageIndex(const QAction* action) {
  const QVariant v = action->property("ImageIndex");
  // An action that was never given an index reports -1, which keeps it apart from the valid index
  // 0.
  return v.isValid() ? v.toInt() : -1;
}

}  // namespace velm

using velm::SettingDescriptor;

TKestrovaSettings::TKestrovaSettings(QObject* owner) : QObject(owner) { CreateActions(); }

TKestrovaSettings::~TKestrovaSettings() = default;

// A dialog set in Dialogs takes the place of the default ones; a null pointer selects the
// defaults.
velm::SettingsDialogs& TKestrovaSettings::UseDialogs() const {
  return Dialogs ? *Dialogs : velm::DefaultSettingsDialogs();
}

namespace {
// A missing, non-integer or non-positive value gives the default.
int LoadWindowLimit(velm::OpenedKey& base) {
  const QString name = QStringLiteral("popups_per_second");
  try {
    // Unlike the table rows, this limit must be a registry integer. The text "5" is ignored and
    // the default used. As it has no row in the table, the saves here do not write it.
    if (base.open && base.reg.GetDataType(name) == TRegDataType::rdInteger) {
      const int value = base.reg.ReadInteger(name);
      if (value > 0) return value;
    }
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: popups_per_second Exception:\n");
  }
  return TKestrovaSettings::kDefaultPopupsPerSecond;
}
// Values set by the administrator in the base key only (no dialog writes
// them): a missing or mistyped value gives the default.
void LoadAdministeredValues(TKestrovaSettings& s, velm::OpenedKey& base) {
  const auto text = [&](const char* name) {
    try {
      const QString key = QString::fromLatin1(name);
      if (base.open && base.reg.GetDataType(key) == TRegDataType::rdString) return base.reg.ReadString(key).trimmed();
    } catch (...) {
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
    }
    return QString();
  };
  s.HomeUrl = text("home_url");
  // Only "1", after trimming, switches this on; a missing value, "0" or "true" leaves it off.
  s.HomeUrlOn = text("home_url_on") == QLatin1String("1");
  s.version_server = text("version_server");
}
}  // namespace

void TKestrovaSettings::SettingsLoad() {
  KeensightEnabled = false;
  try {
    velm::OpenedKey base(velm::SettingsBaseKey());
    const QString settings = QStringLiteral("settings");
    try {
      SettingsProfile.clear();
      if (base.open) {
        const TRegDataType type = base.reg.GetDataType(settings);
        // The text names the active profile, and a missing value means none. A value of another
        // type is thrown to the handler below, which clears the name and stores an empty text, so
        // the next load finds a readable entry.
        if (type == TRegDataType::rdString) SettingsProfile = base.reg.ReadString(settings);
        else if (type != TRegDataType::rdUnknown) throw ERegistryException("\"settings\" is not a text value");
      }
    } catch (...) {
      velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
      SettingsProfile.clear();
      try {
        if (base.open) base.reg.WriteString(settings, QString());
      } catch (...) {
        velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
      }
    }
    // The spider group always lives in the base key (its save writes it
    // there); every other value in the key of the active profile.
    std::unique_ptr<velm::OpenedKey> profile;
    // The pointer tells whether a profile is active, not whether its key opened. If the key cannot
    // be opened, the rows read from it take their defaults and do not borrow values from the base
    // key.
    if (!SettingsProfile.isEmpty()) profile = std::make_unique<velm::OpenedKey>(velm::SettingsProfileKey(SettingsProfile));
    for (const SettingDescriptor& d : velm::SettingDescriptors()) {
      velm::LoadOne(*this, d, (profile && !d.spider) ? *profile : base);
      // The action's check mark follows the field as soon as its row is loaded, so the action must
      // exist before this method runs. Rows of other kinds have a null boolField and never match.
      if (d.boolField == &TKestrovaSettings::tab_use_current) aSettingsTabUseCurrent->setChecked(tab_use_current);
    }
    // Reverses the escaping done by SettingText, so the field holds real control characters in
    // memory. It comes after the loop because the table stores the text unchanged.
    spider_memo_delim = velm::UnescapeMemoDelimiter(spider_memo_delim);
    popups_per_second = LoadWindowLimit(base);
    LoadAdministeredValues(*this, base);
  } catch (...) {
    // The values after the failing one keep their contents.
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::SettingsSave() {
  // The spider group is written first and to the base key, whichever profile is active; the rest
  // follows to the key chosen below.
  SettingsSaveSpiders();
  const QString path = SettingsProfile.isEmpty() ? velm::SettingsBaseKey() : velm::SettingsProfileKey(SettingsProfile);
  TRegistry reg;
  bool open = false;
  try {
    open = reg.OpenKey(QLatin1Char('\\') + path, true);
    // OpenKey can report failure by returning false, and the throw sends that through the same
    // logging as an exception. The save then goes on with open false, and WriteValues logs each
    // value it could not write.
    if (!open) throw ERegistryException("the settings key cannot be opened");
  } catch (const std::exception& e) {
    velm::LogSettingsError(velm::MethodLogMessage(velm::kLogSettingsSave, e));
  }
  const auto& order = velm::SettingsSaveOrder();
  velm::WriteValues(*this, reg, open, order.data(), int(order.size()));
}

void TKestrovaSettings::SettingsSaveSpiders() {
  try {
    TRegistry reg;
    bool open = false;
    try {
      open = reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true);
      if (!open) throw ERegistryException("the settings key cannot be opened");
    } catch (const std::exception& e) {
      velm::LogSettingsError(velm::MethodLogMessage(velm::kLogSettingsSave, e));
    }
    const auto& order = velm::SpiderSaveOrder();
    velm::WriteValues(*this, reg, open, order.data(), int(order.size()));
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::StateLoad() {
  // Set before the registry is touched, so a failure at a later step leaves page 0.
  settings_page = 0;
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + velm::StateKey(), true)) throw ERegistryException("the State key cannot be opened");
    try {
      const QString name = QStringLiteral("settings_page");
      const TRegDataType type = reg.GetDataType(name);
      if (type != TRegDataType::rdString && type != TRegDataType::rdUnknown)
        throw ERegistryException("\"settings_page\" is not a text value");
      const int n = velm::StrToIntDef(type == TRegDataType::rdString ? reg.ReadString(name) : QString(), 0);
      // Missing or non-numeric text gives 0 and so does "-3". No upper limit is applied, so code
      // using the page number must allow for one that is too large.
      settings_page = n < 0 ? 0 : n;
    } catch (const std::exception& e) {
      velm::LogSettingsError(velm::HandlerLogMessage(1493, velm::kLogTagDmKest, e));
    }
  } catch (const std::exception& e) {
    velm::LogSettingsError(velm::HandlerLogMessage(1495, velm::kLogTagDmKest, e));
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::StateSave() {
  // The state save also stores the spider group, even though those values live under the settings
  // key and not the State key.
  SettingsSaveSpiders();
  try {
    TRegistry reg;
    bool open = false;
    try {
      open = reg.OpenKey(QLatin1Char('\\') + velm::StateKey(), true);
      if (!open) throw ERegistryException("the State key cannot be opened");
    } catch (const std::exception& e) {
      velm::LogSettingsError(velm::HandlerLogMessage(1890, velm::kLogTagDmKest, e));
    }
    try {
      // Reached with a closed key after the failure above was logged, so one failed opening leaves
      // two entries, told apart by their handler numbers.
      if (!open) throw ERegistryException("the State key is not open");
      reg.WriteString(QStringLiteral("settings_page"), QString::number(settings_page));
    } catch (const std::exception& e) {
      velm::LogSettingsError(velm::HandlerLogMessage(1893, velm::kLogTagDmKest, e));
    }
  } catch (...) {
    velm::GuardCaught(__LINE__, ": dmSettings:: Exception:\n");
  }
}

void TKestrovaSettings::sSettingsExecute(QObject*) {
  // The dialog's outcome is not used: both saves run however it was closed. The captions and the
  // check mark are refreshed afterwards because the dialog can change the fields behind them.
  UseDialogs().ShowSettingsDialog(MainWindow ? MainWindow->DialogOwner() : nullptr);
  SettingsSave();
  StateSave();
  ReapplyTabCaptions();
  aSettingsTabUseCurrent->setChecked(tab_use_current);
}

// True means the caller may go on. With spiders_dialog off, nobody is asked. A false from the
// dialog stops here without saving, even if changed was set; otherwise the registry is written
// only when something changed.
bool TKestrovaSettings::ConfirmSpiderSettings() {
  if (!spiders_dialog) return true;
  bool changed = false;
  if (!UseDialogs().ShowSpiderSettings(MainWindow ? MainWindow->DialogOwner() : nullptr, &changed)) return false;
  if (changed) SettingsSaveSpiders();
  return true;
}
