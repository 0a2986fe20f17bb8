#pragma once
// Rules of the page event handlers, apart from the widgets: progress
// percentages, where a new window goes, the engine's own error pages and
// their internal replacements, which completed documents count as a visit.
// Which addresses are the program's own is CommandGate's (platform/web).
#include <QString>

namespace velm {

// Progress in percent: progress * 100 / max in integer arithmetic (toward
// zero); 0 for a maximum of 0 or less; a result above 100 becomes 0, a
// negative one stays.
int ProgressPercent(int progress, int progressMax);

// Where a new browser window goes, by the opener's PopupMode and the setting
// `popups` (0 blocked, 1 pop-up windows, 2 pages).
enum class NewWindowTarget { Blocked, PopupWindow, Page };
NewWindowTarget NewWindowFor(int openerPopupMode, int popupsSetting);

// The internal address that stands for the engine's cancelled-navigation
// page ("http://velmorant/canceled?#…"), or "" when `source` is not that page.
QString CancelledNavigationAddress(const QString& source);

// The internal error page that replaces the engine's host-not-found or
// file-not-found page ("http://velmorant/error/dns?…", ".../error/404?…"), or
// "" when `url` is neither, when the failed address is itself an internal
// error page, or when it is a command address (an error page never shows or
// links one). The failed address is the text after the "#", else the
// browser's `location`, with what a valid address cannot hold escaped.
QString ErrorPageReplacement(const QString& url, const QString& location);

// Whether a completed document at `location` counts as a visit (history and
// tracking): not blank, not the about page, not an internal error page.
bool CountsAsVisit(const QString& location);

inline constexpr int kHistoryUrlSize = 200;
// Shown when a page's browsing event could not be asked about or stored.
inline constexpr const char* kMsgBrowsingEventNotAdded = "The browsing event was not added: ";
inline constexpr int kTrackingUrlSize = 250;
// The key a history row is stored and matched under: the field's first 200
// characters, so a long address updates one row instead of adding one per visit.
QString HistoryKey(const QString& location);

}  // namespace velm
