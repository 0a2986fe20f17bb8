#pragma once
// What the page's menus offer: the entries of the link and table menus for
// the element under the pointer, and the entries of the back and forward
// history menus with their site jump.
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"

#include <QList>
#include <QString>
#include <functional>

namespace velm {

// The element under the pointer: inside a link (A), a "mailto:" link (any
// letter case), inside a table.
struct LinkMenuTargets {
  bool link = false;
  bool mail = false;
  bool table = false;
};
LinkMenuTargets LinkMenuTargetsAt(const web::Element& element);

// The status hint of a right click that shows the engine's own menu.
inline constexpr const char* kAdvancedMenuHint = "Hold Ctrl Key + Right Click for advanced menu";

inline constexpr int kHistoryMenuMaxEntries = 21;
inline constexpr int kSiteJumpBack = -1000;
inline constexpr int kSiteJumpForward = 1000;

struct HistoryMenuEntry {
  QString caption;
  QString hint;  // the entry's address
  int tag = 0;   // relative position, or the site jump's ±1000
  int image = -1;
  bool beginGroup = false;
};
// The menu's entries, in order, for the travel log's entries nearest first:
// at most 21 of them, and before them "Back 1 site"/"Forward 1 site" when there are two or more.
QList<HistoryMenuEntry> HistoryMenuEntries(const QList<web::TravelEntry>& travel, bool back);
// Where the site entry leads: the nearest listed entry whose registered
// domain differs from the current page's, else the farthest listed one. 0
// when the menu lists no history entry.
int SiteJumpOffset(const QList<HistoryMenuEntry>& menu, const QString& currentUrl,
                   const std::function<QString(const QString&)>& registeredDomain);

}  // namespace velm
