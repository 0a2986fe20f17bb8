#pragma once
// A menu entry kept disabled because the program lacks its feature (its
// action's "Unavailable" property holds the reason) says why when the
// pointer rests on it: the reason as a tip beside it and, as the entry's
// status tip, in the status bar of the window the menu belongs to. A menu
// passes over disabled entries on hover, so neither would come by itself.
class QMenu;

namespace velm::shell {

void ShowUnavailableHints(QMenu* menu);

}  // namespace velm::shell
