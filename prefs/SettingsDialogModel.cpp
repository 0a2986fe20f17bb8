/*
 * Describes the settings dialog as a table of control descriptors and keeps the edits made in it
 * until they are applied. A descriptor ties a control name to a settings field through a member
 * pointer, an optional setter and a mapping, so ControlValue and StoreControlValue can convert
 * both ways without code per control. SettingsDialogModel holds pending values in the order of
 * that table. Fill must run first to load them from the settings and the registry; SetValue and
 * the two Checked methods change the pending copies, and Apply writes them back. The page shown is
 * saved apart from this, by Close.
 */
#include "prefs/SettingsDialogModel.h"

#include "platform/web/WebBrowser.h"
#include "shell/BrowserRegistration.h"
#include "store/Kestsettings.h"

namespace velm::prefs {

namespace {

using S = TKestrovaSettings;
using K = ControlKind;
using M = ControlMapping;

// Without a setter the field is assigned directly when the value is stored; with one, the setter
// does the storing. The same holds for the other helpers that take a setter.
SettingsControl Check(const char* name, int page, const char* caption, bool S::* field,
                      void (S::*setter)(bool) = nullptr) {
  SettingsControl c{name, page, K::Check, caption};
  c.boolField = field;
  c.boolSetter = setter;
  return c;
}
// For a caption that says the opposite of its field: the box is ticked when the field is false. It
// takes and returns the descriptor by value, so it can be wrapped round Check and the other
// wrappers.
SettingsControl Inverted(SettingsControl c) {
  c.mapping = M::Inverted;
  return c;
}
// Marks a setting whose change makes Apply raise needsRestart_.
SettingsControl NextStart(SettingsControl c) {
  c.nextStart = true;
  return c;
}
// A non-null reason makes ControlValue show 0 and Apply leave the stored field alone. A null one
// leaves the control working as usual.
SettingsControl Missing(SettingsControl c, const char* why) {
  c.missing = why;
  return c;
}
// A modulus above 0 folds the stored number into the item range before an item is picked; with 0
// the number is used as the item index directly. The nullptr in the initializer fills the
// trailing-text slot that Number uses.
SettingsControl Choice(const char* name, int page, K kind, const char* caption, QStringList items, int columns,
                       int S::* field, void (S::*setter)(int) = nullptr, int modulus = 0) {
  SettingsControl c{name, page, kind, caption, nullptr, std::move(items), columns};
  c.intField = field;
  c.intSetter = setter;
  if (modulus > 0) {
    c.mapping = M::Mod;
    c.modulus = modulus;
  }
  return c;
}
// Two items for one bool: the first item stands for false and the second for true, so the order of
// the items matters.
SettingsControl BoolChoice(const char* name, int page, const char* caption, QStringList items, bool S::* field,
                           void (S::*setter)(bool)) {
  SettingsControl c{name, page, K::RadioGroup, caption, nullptr, std::move(items)};
  c.mapping = M::ItemOneWhenTrue;
  c.boolField = field;
  c.boolSetter = setter;
  return c;
}
// The bounds apply when the value is shown and when it is edited, so a stored number outside them
// is replaced by the nearest bound on the next Apply.
SettingsControl Number(const char* name, int page, const char* caption, int lo, int hi, int S::* field,
                       const char* after = nullptr) {
  SettingsControl c{name, page, K::Number, caption, after};
  c.lo = lo;
  c.hi = hi;
  c.intField = field;
  return c;
}

// These lists are built during static initialization and copied by MakeControls, so the control
// table must not be asked for before that has finished.
const QStringList kOnExit = {QStringLiteral("-"), QStringLiteral("Clear on program exit")};
const QStringList kTopBottom = {QStringLiteral("Top"), QStringLiteral("Bottom")};

// The position of a descriptor here is also its index in the model's values_. Names must be
// unique, because the lookups stop at the first match. The page argument is the page number, not
// the row in the tree.
std::vector<SettingsControl> MakeControls() {
  std::vector<SettingsControl> c;
  // General
  c.push_back(NextStart(Check("chbStartupTips", 0, "Show \"Tip of the day\" on startup", &S::startup_tips)));
  c.push_back(Check("chbHideMinimized", 0, "Place in icon tray when minimized", &S::hide_minimized));
  c.push_back(Check("chbLayoutAutosave", 0, "Save layout before exit", &S::layout_autosave));
  // With menu_always_full true the box is unticked; ticking it calls SetMenuAlwaysFull(false).
  c.push_back(Inverted(
      Check("chbMenuAlwaysFullNot", 0, "Show recent items first in menu", &S::menu_always_full, &S::SetMenuAlwaysFull)));
  c.push_back(
      Check("chbScriptError", 0, "Display script error dialogs", &S::script_error_dialog, &S::SetScriptErrorDialog));
  c.push_back(Check("chbCookiesPrompt", 0, "Cookies state change prompt", &S::cookies_prompt));
  // With modulus 4 a stored 5 shows item 1, "Random", and the next Apply writes back 1 instead of
  // 5.
  c.push_back(Choice("cbMenuAnimation", 0, K::List, "Menu animation", {"None", "Random", "Slide", "Unfold"}, 1,
                     &S::menu_animation, &S::SetMenuAnimation, 4));
  // No modulus here, so a stored 7 selects the last item, "Pattern drawing", by the radio group
  // rule in ItemOf.
  c.push_back(Choice("rgFlash", 0, K::RadioGroup, "ZAZIV flash", {"Blink exterior", "Flash overlay", "Pattern drawing"},
                     2, &S::flash));
  {
    // Filled in by hand, as no helper makes this kind. The colour passes through as a plain int,
    // with no range check.
    SettingsControl colour{"cbFlashBgColor", 0, K::Colour, "Flash Color"};
    colour.intField = &S::flash_bgcolor;
    c.push_back(colour);
  }
  // Spiders
  c.push_back(Check("chbSpidersDialog", 1, "Show settings dialog before search", &S::spiders_dialog));
  c.push_back(Check("chbMsgSearchComplete", 1, "Show \"Search complete\" message", &S::msg_search_complete));
  c.push_back(
      Check("chbSearchImages", 1, "Display images for search pages", &S::def_images_search, &S::SetDefImagesSearch));
  c.push_back(Number("speSearchDepth", 1, "Default search depth", 1, 1000000, &S::search_depth));
  c.push_back(Choice("rgEmailPosition", 1, K::RadioGroup, "Target email position(s) for search spider",
                     {"First", "Last", "All"}, 3, &S::email_pos));
  c.push_back(BoolChoice("rgScanOnlyText", 1, "Spider Scan Mode",
                         {"HTML - Searches everything", "Text only - Search only visible text"}, &S::search_only_text,
                         &S::SetSearchOnlyText));
  c.push_back(Number("speParallelThreads", 1, "Parallel threads", 1, 50, &S::parallel_threads));
  {
    // Line breaks and the like are shown as escapes in the edit field, and turned back into
    // characters when stored.
    SettingsControl delim{"eSpiderMemoDelim", 1, K::Text,
                          "Email export delimeters (examples: \", \", \"; \", \"\\r\\n\")"};
    delim.mapping = M::Escaped;
    delim.textField = &S::spider_memo_delim;
    c.push_back(delim);
  }
  // Links
  c.push_back(Check("chbLinksAutolaunchAllPrompt", 2, "Prompt before opening all links", &S::links_autoaunch_all_prompt));
  c.push_back(Check("chbExternalNewpage", 2, "Show external links in new tab", &S::external_newpage));
  c.push_back(Check("chbLoginWizardExpert", 2, "Login wizard - expert mode", &S::login_wizard_expert));
  c.push_back(Number("speMaxLinksLaunch", 2, "Maximum number of links to launch", 1, 1000, &S::max_links_autolaunch));
  // Sessions
  c.push_back(Check("chbSessionReminder", 3, "Remind user of sessions", &S::session_reminder));
  c.push_back(Number("speSessionReminderPeriod", 3, "Session reminder every", 1, 1000, &S::session_reminder_emails,
                     "scanned emails"));
  // Tabs
  c.push_back(Check("chbTabUseCurrent", 4, "Use current page when opening multiple pages", &S::tab_use_current));
  c.push_back(NextStart(Check("chbTabsReopen", 4, "Save open pages when Velmorant is closed", &S::tabs_reopen)));
  c.push_back(Check("chbCloseAllReminder", 4, "\"Close all pages?\" confirmation message", &S::closeall_reminder));
  c.push_back(Check("chbMenuFavNewtab", 4, "Favorites menu: open link in new page", &S::menu_fav_newtab));
  c.push_back(Check("chbDefImages", 4, "Display images for new tabs", &S::def_images, &S::SetDefImages));
  c.push_back(Check("chbTabActivateExternal", 4, "Activate page opened from external program", &S::tab_activate_external));
  c.push_back(Number("speTabChars", 4, "Maximum characters in page label", 1, 1000000, &S::tab_chars));
  c.push_back(Choice("rgTabPosition", 4, K::RadioGroup, "Tab location", kTopBottom, 2, &S::tab_pos, &S::SetTabPos, 2));
  c.push_back(Choice("rgTabType", 4, K::RadioGroup, "Tab style", {"Flat buttons", "Buttons", "Tabs"}, 3, &S::tab_type,
                     &S::SetTabType, 3));
  c.push_back(Choice("rbAdvTabPos", 4, K::RadioGroup, "Advanced panel tab location", kTopBottom, 2, &S::adv_tab_pos,
                     &S::SetAdvTabPos, 2));
  // Browser Events
  {
    // Has its own mapping because a stored value outside 0 to 2 must select no button, while the
    // radio group rule would select the last one.
    SettingsControl be{"rbBEPrompt", 5, K::RadioButtons,
                       "How do you want to treat events added to the event manager through ZAZIV on web pages?",
                       nullptr,
                       {"Don't prompt me before adding event ", "Prompt me one time per page, before adding event ",
                        "Prompt me before each event is added "}};
    be.mapping = M::BePrompt;
    be.intField = &S::be_prompt;
    c.push_back(be);
  }
  c.push_back(Choice("rgEventVisitedDel", 5, K::RadioGroup, "Visited events",
                     {"I will delete visited events myself", "Delete visited events for me"}, 1,
                     &S::event_visited_del));
  // Favorites
  c.push_back(BoolChoice("rgFavSingleClick", 6, "Link selection",
                         {"Double-click to open an item (single-click to select)",
                          "Single-click to open an item (point to select)"},
                         &S::fav_singleclick, &S::SetFavSingleClick));
  // Popups
  c.push_back(Check("chbPopupsBlock", 7, "Enable popup blocking", &S::popups_block, &S::SetPopupsBlock));
  c.push_back(Check("chbPopupsBlockMessage", 7, "Enable popup blocking message", &S::popups_block_message));
  c.push_back(Choice("cbPopups", 7, K::List, "Popups", {"Popups disabled", "Popups normal", "Popups in new tab"}, 1,
                     &S::popups, &S::SetPopups, 3));
  c.push_back(Choice("cbPopupsMode", 7, K::List, "Popup prompt", {"Popup prompt disabled", "Popup prompt enabled"}, 1,
                     &S::popups_mode, &S::SetPopupsMode, 2));
  // Default Browser
  c.push_back(NextStart(
      Check("chbCheckDefBrowser", 8, "Check that Velmorant is default browser on startup", &S::check_def_browser)));
  // Content Filtering
  c.push_back(Check("chbAdFiltering", 9, "Ad filtering", &S::ads_block, &S::SetAdsBlock));
  // Security
  c.push_back(Missing(Inverted(Check("chbDefDlactivexctls", 10, "Download ActiveX controls", &S::def_no_dlactivexctls)),
                      web::MissingDownloadOptionHint(web::DLCTL_NO_DLACTIVEXCTLS)));
  c.push_back(Missing(Inverted(Check("chbDefRunactivexctls", 10, "Run ActiveX controls", &S::def_no_runactivexctls)),
                      web::MissingDownloadOptionHint(web::DLCTL_NO_RUNACTIVEXCTLS)));
  c.push_back(Check("chbDefSilent", 10, "Do not show dialogs (login,error,etc)", &S::def_silent));
  c.push_back(Missing(Inverted(Check("chbDefJava", 10, "Java applets", &S::def_no_java)),
                      web::MissingDownloadOptionHint(web::DLCTL_NO_JAVA)));
  c.push_back(Inverted(Check("chbDefScripts", 10, "Run scripts", &S::def_no_scripts)));
  c.push_back(Check("chbDefNocache", 10, "Get fresh pages", &S::def_no_cache));
  c.push_back(Check("chbDefScriptError", 10, "Allow script error dialogs", &S::def_script_error_dialogs));
  // The nullptr only holds the setter's place so that the modulus can be given; the field is
  // assigned directly.
  c.push_back(Choice("cbOnexitClearCookies", 10, K::List, "Cookies", kOnExit, 1, &S::onexit_clearcookies, nullptr, 2));
  c.push_back(Choice("cbOnexitClearHistory", 10, K::List, "History", kOnExit, 1, &S::onexit_clearhistory, nullptr, 2));
  c.push_back(Choice("cbOnexitClearCache", 10, K::List, "Cache", kOnExit, 1, &S::onexit_clearcache, nullptr, 2));
  return c;
}

// The item a radio group or list selects for a number: a radio group takes
// its last item for a value beyond it, a list selects nothing.
int ItemOf(const SettingsControl& c, int value) {
  // Negative numbers select nothing in either kind, including those a modulus leaves negative.
  if (value < 0) return -1;
  if (value < c.items.size()) return value;
  // With three items, a value of 5 gives 2 for a radio group and -1 for a list.
  return c.kind == K::RadioGroup ? int(c.items.size()) - 1 : -1;
}

// Forwards the model's registry calls to the shell's free functions. The model sees the interface
// alone, so another registry can be passed to it.
class ShellRegistry : public AssociationRegistry {
 public:
  // The velm:: prefix is needed in these four methods: the member hides the free function of the
  // same name, and an unqualified call would call itself without end.
  bool IsProtocolRegistered(const QString& id) override { return velm::IsProtocolRegistered(id); }
  bool IsFileTypeRegistered(const QString& id) override { return velm::IsFileTypeRegistered(id); }
  bool RegisterProtocol(const QString& id, bool on) override { return velm::RegisterProtocol(id, on); }
  bool RegisterFileType(const QString& id, bool on) override { return velm::RegisterFileType(id, on); }
};

}  // namespace

// ---- Pages -------------------------------------------------------------------

const std::array<SettingsTreeEntry, kSettingsPageCount>& SettingsTreeEntries() {
  // The array order is the order of the rows, and the second value is the page a row opens. The
  // two differ: row 1 is "Tabs", which is page 4. Each page number from 0 to 10 occurs once, so a
  // page can be turned back into a row.
  static const std::array<SettingsTreeEntry, kSettingsPageCount> entries = {{
      {"General", 0, 10},             // gear
      {"Tabs", 4, 25},                // tabs
      {"Links", 2, 30},               // link
      {"Favorites", 6, 6},            // star
      {"Default Browser", 8, 19},     // globe
      {"Popups", 7, 84},              // windows
      {"Security", 10, 14},           // lock
      {"Content Filtering", 9, 124},  // advertisement blocked
      {"Browser Events", 5, 20},      // clock
      {"Spiders", 1, 76},             // spider
      {"Sessions", 3, 21},            // user
  }};
  return entries;
}

// A saved page outside the range, such as -1 or 11, opens page 0, "General".
int SettingsOpeningPage(int settingsPage) {
  return settingsPage >= 0 && settingsPage < kSettingsPageCount ? settingsPage : 0;
}

// Searches for the page, as row and page numbers differ: page 4 gives row 1. An unknown page gives
// -1, which the caller must handle.
int SettingsTreeRowOfPage(int page) {
  const auto& entries = SettingsTreeEntries();
  for (int i = 0; i < int(entries.size()); ++i)
    if (entries[i].page == page) return i;
  return -1;
}

// Text that is not a number gives page 0. A number is not checked against the page count here:
// "25" returns 25, which SetPage then ignores.
int SettingsPageOfEntryData(const QString& data) {
  bool ok = false;
  const int page = data.trimmed().toInt(&ok);
  return ok ? page : 0;
}

// ---- Controls ----------------------------------------------------------------

const std::vector<SettingsControl>& SettingsControls() {
  // Built once, on the first call, and not changed afterwards, so pointers and indexes into it
  // stay valid.
  static const std::vector<SettingsControl> controls = MakeControls();
  return controls;
}

// Returns a pointer into the shared table, which the caller must not delete, or null for an
// unknown name. The match is case-sensitive.
const SettingsControl* FindSettingsControl(const QString& name) {
  for (const SettingsControl& c : SettingsControls())
    if (name == QLatin1String(c.name)) return &c;
  return nullptr;
}

// The modulus must not be 0. With modulus 4, 5 gives 1 and -5 gives -1, which ItemOf keeps as
// "nothing selected".
int ModKeepSign(int value, int modulus) { return value % modulus; }  // C++ keeps the sign of the value

// Expects lo <= hi; both bounds are allowed values.
int ClampNumber(int value, int lo, int hi) { return value < lo ? lo : (value > hi ? hi : value); }

int NumberFromText(const QString& text, int lo, int hi) {
  bool ok = false;
  // Parsed as 64 bits so that a number too large for int still ends at hi: 3000000000 would
  // otherwise fail to parse and give lo. Empty text, other text and numbers beyond 64 bits do give
  // lo.
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) return lo;
  return n < lo ? lo : (n > hi ? hi : int(n));
}

// Turns the stored field into what the control shows. Mappings that decide the result by
// themselves return first; Plain goes on to the kind of control. Flags and choices come out as
// int, so Apply can compare two results of this method directly.
QVariant ControlValue(const TKestrovaSettings& s, const SettingsControl& c) {
  // What the platform lacks shows what the program does: nothing runs.
  if (c.missing) return 0;
  switch (c.mapping) {
    case M::Inverted: return int(!(s.*c.boolField));
    case M::ItemOneWhenTrue: return (s.*c.boolField) ? 1 : 0;
    case M::BePrompt: {
      const int v = s.*c.intField;
      // -1 selects no button. StoreControlValue turns that into 1, so the number shown and the
      // number stored can differ.
      return v >= 0 && v <= 2 ? v : -1;
    }
    case M::Escaped: return EscapeMemoDelimiter(s.*c.textField);
    case M::Mod: return ItemOf(c, ModKeepSign(s.*c.intField, c.modulus));
    case M::Plain: break;
  }
  switch (c.kind) {
    case K::Check: return int(s.*c.boolField);
    case K::RadioGroup:
    case K::RadioButtons:
    case K::List: return ItemOf(c, s.*c.intField);
    case K::Number: return ClampNumber(s.*c.intField, c.lo, c.hi);
    case K::Text: return s.*c.textField;
    case K::Colour: return s.*c.intField;
  }
  return {};
}

// The reverse of ControlValue. The field pointer that is set decides the type: text first, then
// bool, and otherwise int, so a descriptor with neither of the first two must have intField or an
// int setter.
void StoreControlValue(TKestrovaSettings& s, const SettingsControl& c, const QVariant& value) {
  if (c.textField) {
    const QString text = c.mapping == M::Escaped ? UnescapeMemoDelimiter(value.toString()) : value.toString();
    s.*c.textField = text;
    return;
  }
  const int n = value.toInt();
  if (c.boolField) {
    bool b = n != 0;
    if (c.mapping == M::Inverted) b = n == 0;
    // Tested with > 0 because a radio group with nothing selected gives -1, which must count as
    // false; the plain test for non-zero would make it true.
    if (c.mapping == M::ItemOneWhenTrue) b = n > 0;
    if (c.boolSetter) (s.*c.boolSetter)(b);
    else s.*c.boolField = b;
    return;
  }
  int stored = n;
  // Values other than 0 and 2 become 1. A stored 5 shows no button (-1), and applying that
  // unchanged writes 1, to prompt once per page.
  if (c.mapping == M::BePrompt) stored = n == 0 ? 0 : (n == 2 ? 2 : 1);
  if (c.intSetter) (s.*c.intSetter)(stored);
  else s.*c.intField = stored;
}

// ---- Association lists -------------------------------------------------------

const std::array<AssociationRow, 3>& ProtocolRows() {
  // The order must match protocolCells_, which is indexed by the same row. The id in the second
  // column is what the registry is asked about and what Apply reports on failure.
  static const std::array<AssociationRow, 3> rows = {{
      {"URL:HyperText Transfer Protocol", "http", "http://www.example.com/"},
      {"URL:HyperText Transfer Protocol with Privacy", "https", "https://www.example.com/"},
      {"URL:File Protocol", "file", "file:///C:/test.txt"},
  }};
  return rows;
}

const std::array<AssociationRow, 7>& FileTypeRows() {
  // Indexed in parallel with fileTypeCells_, in the same way as the protocol rows.
  static const std::array<AssociationRow, 7> rows = {{
      {"Internet Shortcut", "InternetShortcut", ""},
      {"HTML Documents", "htmlfile", ""},
      {"XML Documents", "xmlfile", ""},
      {"JPEG Images", "jpegfile", ""},
      {"GIF Images", "giffile", ""},
      {"BMP Images", "bmpfile", ""},
      {"PNG Images", "pngfile", ""},
  }};
  return rows;
}

AssociationRegistry& ShellAssociationRegistry() {
  // One shared object, made on first use and kept until the program ends, so callers may hold the
  // reference.
  static ShellRegistry registry;
  return registry;
}

// ---- The dialog's state ------------------------------------------------------

SettingsDialogModel::SettingsDialogModel(TKestrovaSettings& settings, AssociationRegistry& registry)
    : settings_(settings), registry_(registry), values_(SettingsControls().size()) {}

// Discards pending edits and reloads everything. Without it the values are still empty variants,
// and Apply would store them as 0, false or empty text.
void SettingsDialogModel::Fill() {
  page_ = SettingsOpeningPage(settings_.settings_page);
  const auto& controls = SettingsControls();
  for (std::size_t i = 0; i < controls.size(); ++i) values_[i] = ControlValue(settings_, controls[i]);
  // A cell has three states: true, false and empty. A protocol that is not registered starts empty
  // instead of false, so that Apply leaves it alone unless the user touches it.
  for (std::size_t i = 0; i < protocolCells_.size(); ++i)
    protocolCells_[i] = registry_.IsProtocolRegistered(QLatin1String(ProtocolRows()[i].id)) ? kCellTrue : QString();
  for (std::size_t i = 0; i < fileTypeCells_.size(); ++i)
    fileTypeCells_[i] = registry_.IsFileTypeRegistered(QLatin1String(FileTypeRows()[i].id)) ? kCellTrue : QString();
  applyEnabled_ = false;
}

// A page out of range is ignored and the current one stays. Changing page is not an edit, so it
// does not enable Apply.
void SettingsDialogModel::SetPage(int page) {
  if (page >= 0 && page < kSettingsPageCount) page_ = page;
}

// Gives the pending value, which may not be in the settings yet. An unknown name gives an invalid
// QVariant.
QVariant SettingsDialogModel::Value(const QString& control) const {
  const auto& controls = SettingsControls();
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (control == QLatin1String(controls[i].name)) return values_[i];
  return {};
}

// An unknown name changes nothing and does not enable Apply. A known one enables it even when the
// value is the same as before.
void SettingsDialogModel::SetValue(const QString& control, const QVariant& value) {
  const auto& controls = SettingsControls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (control != QLatin1String(controls[i].name)) continue;
    // Numbers are clamped on entry, so values_ holds what will be stored: 0 for speParallelThreads
    // becomes 1, and 80 becomes 50.
    values_[i] = controls[i].kind == K::Number ? QVariant(ClampNumber(value.toInt(), controls[i].lo, controls[i].hi))
                                               : value;
    applyEnabled_ = true;
    return;
  }
}

void SettingsDialogModel::SetProtocolChecked(int row, bool checked) {
  // Unticking writes false, not empty, so Apply will ask the registry to remove the registration.
  // The at() call throws on a bad row before anything is changed.
  protocolCells_.at(row) = checked ? kCellTrue : kCellFalse;
  applyEnabled_ = true;
}

void SettingsDialogModel::SetFileTypeChecked(int row, bool checked) {
  fileTypeCells_.at(row) = checked ? kCellTrue : kCellFalse;
  applyEnabled_ = true;
}

// Stores the settings first and then the associations, so a registry failure does not hold back
// the settings. Failures do not stop the loops; their ids are collected and returned, and an empty
// list means that all calls succeeded.
QStringList SettingsDialogModel::Apply() {
  const auto& controls = SettingsControls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const SettingsControl& c = controls[i];
    if (c.missing) continue;  // the stored value stays as the user had it
    // Must be read before the store, since the next line overwrites the field it comes from.
    const QVariant before = ControlValue(settings_, c);
    StoreControlValue(settings_, c, values_[i]);
    // Reads the field again instead of using values_[i], so that what the setter really stored is
    // compared. The flag is raised but not lowered here: putting the old value back in a later
    // Apply leaves it set.
    if (c.nextStart && ControlValue(settings_, c) != before) needsRestart_ = true;
  }
  QStringList failed;
  for (std::size_t i = 0; i < protocolCells_.size(); ++i) {
    const QString id = QLatin1String(ProtocolRows()[i].id);
    // The empty test comes first, so an untouched, unregistered row makes no registry call. A row
    // that Fill found registered is registered again on each Apply, even if it was not touched.
    if (!protocolCells_[i].isEmpty() && !registry_.RegisterProtocol(id, protocolCells_[i] == kCellTrue)) failed << id;
  }
  for (std::size_t i = 0; i < fileTypeCells_.size(); ++i) {
    const QString id = QLatin1String(FileTypeRows()[i].id);
    if (!fileTypeCells_[i].isEmpty() && !registry_.RegisterFileType(id, fileTypeCells_[i] == kCellTrue)) failed << id;
  }
  // Cleared even when some registrations failed; the cells keep their values, and the next edit
  // enables Apply again.
  applyEnabled_ = false;
  return failed;
}

// Saves the page for the next Fill. It does not store pending values, so closing without Apply
// drops the edits but keeps the page.
void SettingsDialogModel::Close() { settings_.settings_page = page_; }

const char* const kRestartNotice =
    "    Not all changes will be applied immediately;\n       some require the program to restart.\nAll changes "
    "will be applied next time program is run.";

// Meant for a non-empty result of Apply: "http" and "file" are shown as "http, file". Its claim
// that the other settings were applied holds because Apply stores them before it calls the
// registry.
QString RegistrationFailureMessage(const QStringList& ids) {
  return QStringLiteral(
             "Velmorant could not change the handler of: %1.\nThe other settings were applied; the details are in "
             "Velmorant.log.")
      .arg(ids.join(QStringLiteral(", ")));
}

}  // namespace velm::prefs
