#pragma once
// What each of the main window's eight bars carries, in order: one row per
// entry, with the submenu it sits in, the action (or submenu, list, item) it
// shows, its caption and whether a separator goes before it. The main window
// builds its bars from this table; a reset puts a bar back to it.
#include <QList>
#include <QString>

namespace velm {

// Where an entry's action lives.
enum class ActionOwner : unsigned char { None, Main, Kestrova, Spider };

enum class BarEntryKind : unsigned char {
  Action,     // an action's item
  Submenu,    // a submenu; its entries name it in `menu`
  List,       // a list filled when it opens (toolbars, skins, pages)
  Container,  // a menu another feature fills (the favourites menu)
  Check,      // a check item with no command
  Widget,     // a control on the bar (the address box)
  Progress,   // the status bar's progress item
  Static,     // a text item
};

struct BarEntry {
  int bar;             // 0..7
  QString menu;        // the submenus that hold the entry, captions joined by '|'; empty: the bar itself
  BarEntryKind kind;
  QString name;        // action or component name
  QString caption;     // as the item shows it, access key and trailing blanks included
  ActionOwner owner;
  bool group = false;  // a separator goes before it
  bool hidden = false; // the action is invisible: the entry shows nowhere
};

// The bars' captions, by bar number.
const QStringList& BarCaptions();
// Every entry of every bar, in order.
const QList<BarEntry>& BarInventory();
// The submenu path of an entry's own submenu (menu + '|' + caption).
QString SubmenuPath(const BarEntry& entry);

}  // namespace velm
