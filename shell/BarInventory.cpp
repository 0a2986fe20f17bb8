/*
 * Keeps the contents of the bars as one constant table and hands them out as Qt lists. The compact
 * rows are turned into BarEntry values once, on the first call of BarInventory(), and later calls
 * return the same list. The menu tree is not stored as a tree: an entry names its parent by a path
 * of captions, and SubmenuPath() gives the path that a submenu's own entries carry, so the two are
 * matched as text. The bar number ties a row to its caption in BarCaptions(), so both must use the
 * same numbering.
 */
#include "shell/BarInventory.h"

namespace velm {

namespace {

using K = BarEntryKind;
using O = ActionOwner;
// Rows of the other kinds spell the kind out, as in K::List or K::Check.
constexpr K A = K::Action, S = K::Submenu;
// N goes with the rows that are not actions, such as submenus, lists and check items; each Action
// row has one of the other three owners. The owner is a matter of the single row, not of its menu:
// the File menu mixes aFileOpen from M with aAutolaunchBuffer from D, and bar 7 mixes D with P.
constexpr O M = O::Main, D = O::Kestrova, P = O::Spider, N = O::None;
// Stands in the seventh place of a row. A row that ends after its owner gets no separator, since
// the field defaults to false.
constexpr bool G = true;  // a separator before the entry

// Submenu paths of bar 0.
#define FILE_ "&File   "
// The trailing blanks are part of the caption and therefore part of the path. Each of these macros
// is used both as the caption of the top-level submenu row and as the start of its entries' paths,
// so a changed caption stays in step in both places. They have to be macros and not constants,
// because the rows rely on the compiler joining neighbouring literals: EDIT_ "|Find ..." becomes
// "&Edit   |Find ...".
#define EDIT_ "&Edit   "
#define VIEW_ "&View   "
#define FAVS_ "&Favorites   "
#define TOOLS_ "&Tools   "
// Has no trailing blanks, unlike the other top-level captions, so a path below it starts with
// "&Settings|".
#define SETS_ "&Settings"
#define HELP_ "&Help   "

// The rows fill this by position, so the order of the fields is fixed by the table, and a new
// field belongs at the end with a default value. The texts are plain pointers to literals; no
// QString is made until BarInventory() is first called.
struct Row {
  int bar;
  // An empty text puts the entry on the bar itself. Otherwise it must equal, character for
  // character, the path of a Submenu row of the same bar, with access keys and blanks included:
  // the entries under Go need "&View   |&Go", not "View|Go".
  const char* menu;
  K kind;
  // Not a unique key. The same action may stand in several places: aAutolaunchBuffer is in File
  // and in Tools under Links, and aFileNewTab is on bars 0, 1 and 2. A search by name alone can
  // therefore find more than one row.
  const char* name;
  // A single "&" marks the access key and "&&" shows one real ampersand, as in "Peel && Iterate".
  // It may be empty, as for the address box and the progress item. For a Submenu row it is also
  // the last part of the path its entries use, so renaming such a row means changing the menu text
  // of those entries too.
  const char* caption;
  O owner;
  // Belongs to the place and not to the action: aHelpTips has a separator before it in Help but
  // none in View.
  bool group = false;
  // Comes after group, so a row that sets it has to write group out as well, as aFavoritesDelete
  // does with "false, true".
  bool hidden = false;
};

// The order of the rows is the order of the entries, and each submenu row stands before the rows
// that name it, so a single pass from top to bottom meets a parent before its children. Keep that
// when adding or moving rows. Only bar 0 has submenus; the rows of the other bars leave the menu
// text empty. Bars 1 and 2 come from one macro, so a change there reaches both, and they differ in
// nothing but the bar number.
const Row kRows[] = {
    // ---- Bar 0 "Main Menu" ----
    {0, "", S, "miFile", FILE_, N},
    {0, FILE_, S, "miFileNew", "New ...", N},
    {0, FILE_ "|New ...", A, "aFileNewTab", "New Page", M},
    {0, FILE_ "|New ...", A, "aFileNewWinfow", "&New window", M},
    {0, FILE_, A, "aFileOpen", "&Open", M},
    {0, FILE_, A, "aAutolaunchBuffer", "Launch links from clipboard", D},
    {0, FILE_, A, "aFileSave", "&Save", M},
    {0, FILE_, A, "aFileSaveAs", "Save &as ...", M},
    {0, FILE_, A, "aFilePageSetup", "Page Setup", M, G},
    {0, FILE_, A, "aFilePrintPreview", "Print preview...", M},
    {0, FILE_, S, "miFilePrint", "Print ...", N},
    {0, FILE_ "|Print ...", A, "aFilePrint", "Print", M},
    {0, FILE_ "|Print ...", A, "aFilePrintAllTabs", "Print all pages", M},
    {0, FILE_ "|Print ...", A, "aFilePrintFrame", "Print frame", M},
    {0, FILE_, S, "miFileSend", "Send ...", N, G},
    {0, FILE_ "|Send ...", A, "aToolsMailSendPage", "Send Page", M},
    {0, FILE_ "|Send ...", A, "aToolsMailSendLink", "Send Link", M},
    {0, FILE_ "|Send ...", A, "aToolsMailSendLinksSelected", "Send Selected Links", M},
    {0, FILE_ "|Send ...", A, "aToolsMailSendLinksAll", "Send All Page Links", M},
    {0, FILE_ "|Send ...", A, "aSendShortcatToDesktop", "Shortcut to desktop", M},
    {0, FILE_ "|Send ...", A, "aSendPageToDesctop", "Page to desktop", M},
    {0, FILE_, A, "aFileProperties", "&Properties", M, G},
    {0, FILE_, A, "aFileOffline", "Work offline", M},
    {0, FILE_, S, "miFileClose", "Close ...", N},
    {0, FILE_ "|Close ...", A, "aFileCloseTab", "Close Page", M},
    {0, FILE_ "|Close ...", A, "aFileCloseAllTabs", "Close all pages", M},
    {0, FILE_ "|Close ...", A, "aFileCloseAllUnmarkedTabs", "Close unmarked pages", M},
    {0, FILE_, A, "aFileExit", "&Exit", M, G},

    {0, "", S, "miEdit", EDIT_, N},
    {0, EDIT_, A, "aEditUndo", "&Undo", M},
    {0, EDIT_, A, "aEditCut", "Cut", M, G},
    {0, EDIT_, A, "aEditPaste", "Paste", M},
    {0, EDIT_, A, "aEditCopy", "&Copy", M},
    {0, EDIT_, S, "miEditSelect", "Select ...", N, G},
    {0, EDIT_ "|Select ...", A, "aEditSelectAll", "Select all", M},
    {0, EDIT_ "|Select ...", A, "aSelectCell", "Select Cell", M},
    {0, EDIT_ "|Select ...", A, "aSelectRow", "Select Row", M},
    {0, EDIT_ "|Select ...", A, "aSelectTable", "Select table", M},
    {0, EDIT_, S, "miEditFind", "Find ...", N, G},
    {0, EDIT_ "|Find ...", A, "aEditFind", "Find", M},
    {0, EDIT_ "|Find ...", A, "aKestrovaLookup", "Lookup", M},

    {0, "", S, "miView", VIEW_, N},
    {0, VIEW_, A, "aViewTray", "Minimize to tray", M},
    {0, VIEW_, K::List, "miToolbars", "Toolbars", N, G},
    {0, VIEW_, A, "aViewStatusBar", "Status bar", M},
    {0, VIEW_, S, "miPanels", "Velmorant Panels", N},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaFavorites", "Favorites", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaPages", "Page manager", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaSpider", "Search", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaPhoneDisc", "PhoneDisc", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaKeensight", "Keensight", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaHistory", "History", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaFolders", "Folders", M},
    {0, VIEW_ "|Velmorant Panels", A, "aKestrovaSearchPanel", "Search", M, G},
    {0, VIEW_ "|Velmorant Panels", K::Check, "miPhonesSpider", "Phones Spider", N},
    {0, VIEW_ "|Velmorant Panels", K::Check, "miEmailsSpider", "Emails Spider", N},
    {0, VIEW_, S, "miSortPages", "Sort pages...", N},
    {0, VIEW_ "|Sort pages...", A, "aTabsSortLabel", "Sort pages by label", M},
    {0, VIEW_ "|Sort pages...", A, "aTabsSortURL", "Sort pages by URL", M},
    {0, VIEW_ "|Sort pages...", A, "aTabsSortTime", "Sort pages by time", M},
    {0, VIEW_, A, "aViewOutlook", "Advanced", M},
    {0, VIEW_, A, "aHelpTips", "Tip of the day", M},
    {0, VIEW_, S, "miSkinsMenu", "Skins", N},
    {0, VIEW_ "|Skins", K::List, "miSkins", "Skins", N},
    {0, VIEW_, S, "miGo", "&Go", N, G},
    {0, VIEW_ "|&Go", A, "aWebBack", "Back", M},
    {0, VIEW_ "|&Go", A, "aWebForward", "Forward", M},
    {0, VIEW_ "|&Go", A, "aWebHome", "Home", M, G},
    {0, VIEW_, A, "aWebRefresh", "Refresh", M},
    {0, VIEW_, A, "aWebRefreshAll", "Refresh all pages", M},
    {0, VIEW_, S, "miTextSize", "Text size", N},
    {0, VIEW_ "|Text size", A, "aFontLargest", "Largest", M},
    {0, VIEW_ "|Text size", A, "aFontLarger", "Larger", M},
    {0, VIEW_ "|Text size", A, "aFontMedium", "Medium", M},
    {0, VIEW_ "|Text size", A, "aFontSmaller", "Smaller", M},
    {0, VIEW_ "|Text size", A, "aFontSmallest", "Smallest", M},
    {0, VIEW_, S, "miEncoding", "Encoding", N},
    {0, VIEW_ "|Encoding", A, "aEncodingAuto", "Auto-Select", M},
    {0, VIEW_, S, "miSource", "Source...", N, G},
    {0, VIEW_ "|Source...", A, "aViewSource", "View page &source", M},
    {0, VIEW_ "|Source...", A, "aViewSourceFrame", "Frame source", M},
    {0, VIEW_ "|Source...", A, "aViewSourceTable", "Table source", M},

    {0, "", S, "miFavorites", FAVS_, N},
    {0, FAVS_, A, "aFavoritesAdd", "Add", D},
    {0, FAVS_, A, "aToolsSaveStateFolder", "Save open pages as folder", D, G},
    {0, FAVS_, A, "aToolsSaveMarkedFolder", "Save marked pages as folder", D},
    {0, FAVS_, A, "aFavouritesImport", "Import favorites", D, G},
    {0, FAVS_, A, "aFavoritesExport", "Export favorites to IE", D},
    {0, FAVS_, A, "aFavoritesLoad", "Load", D},
    {0, FAVS_, A, "aFavoritesSave", "Save", D},
    {0, FAVS_, A, "aServiceManageSubscriptions", "Manage Subscriptions", M, G},
    {0, FAVS_, A, "aServiceUpdateSubscriptions", "Update Subscriptions", M},
    {0, "", K::Container, "miFav", "F&avorites", N},

    {0, "", S, "miTools", TOOLS_, N},
    {0, TOOLS_, A, "aAliases", "Quick Keys", D},
    {0, TOOLS_, A, "aSchedule", "Event Manager", D},
    {0, TOOLS_, A, "aExportGrigShow", "Data Builder", D},
    {0, TOOLS_, A, "aToolsXray", "X-Ray", D},
    {0, TOOLS_, A, "aPopupManager", "Popup Manager", D, G},
    {0, TOOLS_, A, "aPopupLog", "Popup Log", D},
    {0, TOOLS_, A, "aAdsManager", "Ad blocking manager", D, G},
    {0, TOOLS_, A, "aAdsLog", "Ad blocking log", D},
    {0, TOOLS_, A, "aToolsCookiesDelete", "Clear cookies", D, G},
    {0, TOOLS_, A, "aToolsHistoryDelete", "Clear history", D},
    {0, TOOLS_, A, "aToolsCacheDelete", "Clear cache", D},
    {0, TOOLS_, S, "miLinks", "Links", N, G},
    {0, TOOLS_ "|Links", A, "aAutolaunch", "Launch all links", D},
    {0, TOOLS_ "|Links", A, "aLaunchSelected", "Launch selected links ", D},
    {0, TOOLS_ "|Links", A, "aLaunchTableColumn", "Launch column links", D},
    {0, TOOLS_ "|Links", A, "aLaunchTableRow", "Launch row links", D},
    {0, TOOLS_ "|Links", A, "aLaunchLinksLike", "Launch links like selected", D},
    {0, TOOLS_ "|Links", A, "aAutolaunchBuffer", "Launch links from clipboard", D},
    {0, TOOLS_ "|Links", A, "aLaunchTextUrl", "Launch URL from selected text", D, G},
    {0, TOOLS_, S, "miExclusions", "Exclusions", N},
    {0, TOOLS_ "|Exclusions", A, "aExcludeAddSelected", "Exclude selected URL", D},
    {0, TOOLS_ "|Exclusions", A, "aExcludeEditList", "Edit URL exclusions", D},
    {0, TOOLS_ "|Exclusions", A, "aExcludeExclusion", "Exclusion OFF", D},
    {0, TOOLS_, S, "miPeel", "Peel", N},
    {0, TOOLS_ "|Peel", A, "aFlipOne", "Peel", D},
    {0, TOOLS_ "|Peel", A, "aFlipAll", "Peel all", D},
    {0, TOOLS_ "|Peel", A, "aFlipIterate", "Peel && Iterate", D},
    {0, TOOLS_, S, "miPhoneDisc", "PhoneDisc", N},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscRun", "Run PhoneDisc", D},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscClose", "Close PhoneDisc", D},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscLookupPhone", "Lookup phone number", D, G},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscLookupCompany", "Lookup company name", D},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscLookupZip", "Lookup ZIP code", D},
    {0, TOOLS_ "|PhoneDisc", A, "aPhoneDiscLookupArea", "Lookup Area code", D},
    {0, TOOLS_, S, "miSearch", "Search", N},
    {0, TOOLS_ "|Search", A, "aKestrovaSpiderScan", "Scan current page", M},
    {0, TOOLS_ "|Search", A, "aKestrovaSpiderRun", "Run spider", M, G},
    {0, TOOLS_, S, "miCaptureSession", "Capture session", N},
    {0, TOOLS_ "|Capture session", A, "aCaptureSessionStart", "Start session", D},
    {0, TOOLS_ "|Capture session", A, "aCaptureSessionStop", "Stop session", D},
    {0, TOOLS_, S, "miMailNews", "Mail and News", N, G},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailReadMail", "Read Mail", M},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailNewMessage", "New Message", M},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailSendLink", "Send Link", M},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailSendLinksSelected", "Send Selected Links", M},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailSendLinksAll", "Send All Page Links", M},
    {0, TOOLS_ "|Mail and News", A, "aToolsMailCalendar", "Calendar", M, G},
    {0, TOOLS_ "|Mail and News", A, "aToolMailContacts", "Address Book", M},

    {0, "", S, "miSettings", SETS_, N},
    {0, SETS_, A, "aFileGraphics", "Graphics", M},
    {0, SETS_, A, "aSettingsImages", "Graphics for new pages", D},
    {0, SETS_, A, "aSettingsImagesSearch", "Graphics for spiders pages", D},
    {0, SETS_, A, "aFileMultimedia", "Multimedia", M},
    {0, SETS_, S, "miSecurity", "Security", N},
    {0, SETS_ "|Security", A, "aFileSecurityAXDownload", "Download ActiveX", M},
    {0, SETS_ "|Security", A, "aFileSecurityAXRun", "Run ActiveX", M},
    {0, SETS_ "|Security", A, "aFileSecurityJava", "Java applets", M},
    {0, SETS_ "|Security", A, "aFileSecurityNoCache", "Get fresh pages", M},
    {0, SETS_ "|Security", A, "aFileSecurityScript", "Run scripts on the page", M},
    {0, SETS_ "|Security", A, "aFileSecuritySilent", "Do not show dialogs (login,error,etc)", M},
    {0, SETS_, A, "aSettingsScriptError", "Show script error dialog", D},
    {0, SETS_, A, "aAutorefreshPause", "Pause all autorefresh", D},
    {0, SETS_, A, "aSettingsPopupBlock", "Popup filtering", D, G},
    {0, SETS_, A, "aSettingsAdsBlock", "Ad blocking", D},
    {0, SETS_, A, "aServiceInetProperties", "IE sett.", M, G},
    {0, SETS_, A, "sSettings", "Settings", D},
    {0, SETS_, A, "aDefaultBrowserFlag", "Velmorant as default browser", D, G},
    {0, SETS_, A, "aToolsLayoutSave", "Save layout", D, G},
    {0, SETS_, A, "aSettingsTollbarReset", "Reset toolbars", D},

    {0, "", K::List, "dxmiPages", "&Pages", N},

    {0, "", S, "miHelp", HELP_, N},
    {0, HELP_, A, "aHelpHelp", "Contents && Index", M},
    {0, HELP_, A, "aHelpShortcuts", "Keyboard shortcuts", M},
    {0, HELP_, A, "aHelpReportBug", "Report bug", M, G},
    {0, HELP_, A, "aHelpFeedback", "Send us feedback", M},
    {0, HELP_, A, "aHelpForum", "Support forum", M},
    {0, HELP_, A, "aHelpHomepage", "Homepage", M},
    {0, HELP_, A, "aHelpTips", "Tip of the day", M, G},
    {0, HELP_, A, "aLogin", "Login", D},
    {0, HELP_, A, "aLogout", "Logout", D},
    {0, HELP_, A, "aHelpIEVersion", "Show IE Version", M},
    {0, HELP_, A, "aHelpAbout", "&About", M},
    {0, "", A, "aTop10", "top features", D},

    // ---- Bars 1 "Main small" and 2 "Main large": the same commands ----
#define MAIN_BAR(n)                                        \
  {n, "", A, "aWebBack", "Back", M},                       \
      {n, "", A, "aWebForward", "Forward", M},             \
      {n, "", A, "aWebRefresh", "Refresh", M},             \
      {n, "", A, "aWebHome", "Home", M},                   \
      {n, "", A, "aViewOutlook", "Advanced", M},           \
      {n, "", A, "aFilePrint", "Print", M, G},             \
      {n, "", A, "aFileGraphics", "Graphics", M, G},       \
      {n, "", A, "aSettingsPopups", "Popups", D},          \
      {n, "", A, "sSettings", "Settings", D, G},           \
      {n, "", A, "aServiceInetProperties", "IE sett.", M}, \
      {n, "", A, "aExtPlovercrest", "Plovermede", D, G},   \
      {n, "", A, "aFileNewTab", "New Page", M, G},         \
      {n, "", A, "aFileCloseTab", "Close Page", M}
    MAIN_BAR(1),
    MAIN_BAR(2),
#undef MAIN_BAR

    // ---- Bar 3 "Address" ----
    {3, "", K::Widget, "cbAddress", "", N},
    {3, "", A, "aWebGo", "Go", M},

    // ---- Bar 4 "Status bar" ----
    {4, "", A, "aStatusText", "Status", D},
    {4, "", K::Progress, "dxmiStatusProgress", "", N},
    {4, "", A, "aStatusAdsBlocked", "0", D},
    {4, "", A, "aStatusPopupsBlocked", "0", D},
    {4, "", A, "aStatusHttps", "", D},
    {4, "", K::Static, "dxmiStatusZone", "Security Zone", N},

    // ---- Bar 5 "Small - favorites" ----
    {5, "", A, "aFavoritesAdd", "Add", D},
    {5, "", A, "aFavoritesNewFolder", "New folder", D},
    {5, "", A, "aFavoritesDelete", "Delete", D, false, true},
    {5, "", A, "aFavoritesDeleteFolder", "Delete", D},
    {5, "", A, "aLinkDetails", "Properties", D},
    {5, "", A, "aFavoritesLoad", "Load", D, G},
    {5, "", A, "aFavoritesSave", "Save", D},
    {5, "", A, "aLoginInfoVCL", "Login page Wizard", D, G},
    {5, "", A, "aFavoritesSearch", "Search", D, G},

    // ---- Bar 6 "Spider - run" ----
    {6, "", A, "aRun", "Run spider", P},
    {6, "", A, "aRunCurrent", "One page", P, G},
    {6, "", A, "aStop", "Stop", P, G},

    // ---- Bar 7 "Spider - tabs" ----
    {7, "", A, "aCaptureSessionStart", "Start session", D},
    {7, "", A, "aCaptureSessionStop", "Stop session", D},
    {7, "", A, "aTabNew", "Add new page", P, G},
    {7, "", A, "aTabDelete", "Delete current page", P},
    {7, "", A, "aTabRename", "Rename", P},
    {7, "", A, "aTabClear", "Clear text area", P},
    {7, "", A, "aPopupMemoAll", "Get all", P, G},
    {7, "", A, "aEmailExclusions", "Exclusions", P},
};

}  // namespace

// The position in the list is the bar number used in the table. Index 6 gives "Spider - run", and
// the rows that start with 6 are aRun, aRunCurrent and aStop. A caption inserted in the middle
// would shift the later ones away from their rows, so a new bar goes at the end, with the next
// free number.
const QStringList& BarCaptions() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // returned reference.
  static const QStringList captions = {QStringLiteral("Main Menu"),   QStringLiteral("Main small"),
                                       QStringLiteral("Main large"),  QStringLiteral("Address"),
                                       QStringLiteral("Status bar"),  QStringLiteral("Small - favorites"),
                                       QStringLiteral("Spider - run"), QStringLiteral("Spider - tabs")};
  return captions;
}

const QList<BarEntry>& BarInventory() {
  // The lambda runs once, when the static is first initialised; it lets the list be filled in a
  // loop and still be const afterwards.
  static const QList<BarEntry> entries = [] {
    QList<BarEntry> out;
    // Fields are copied by position into BarEntry, whose order matches Row. Swapping two
    // neighbours of the same type, such as name and caption or group and hidden, would still
    // compile. fromLatin1 turns each byte into one character, so the literals should stay within
    // plain ASCII; a character stored as several UTF-8 bytes would come out as several wrong ones.
    for (const Row& r : kRows)
      out << BarEntry{r.bar,
                      QString::fromLatin1(r.menu),
                      r.kind,
                      QString::fromLatin1(r.name),
                      QString::fromLatin1(r.caption),
                      r.owner,
                      r.group,
                      r.hidden};
    return out;
  }();
  return entries;
}

// For miFile, with an empty menu, this gives "&File   "; for miFileNew it gives "&File   |New
// ...", which is exactly the menu text of aFileNewTab. The kind is not checked, so the result
// means something only for a Submenu row. For cbAddress, where both texts are empty, it would be
// an empty path, the same as the bar itself.
QString SubmenuPath(const BarEntry& entry) {
  // The first level gets no leading '|', because the paths in the table have none: "|&File   "
  // would match no row.
  return entry.menu.isEmpty() ? entry.caption : entry.menu + QLatin1Char('|') + entry.caption;
}

}  // namespace velm
