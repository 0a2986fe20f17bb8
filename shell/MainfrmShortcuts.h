#pragma once
// The program's own keyboard shortcuts, seen before the actions' shortcuts:
// a pure table from key, modifiers and the window's state to a command.
#include <Qt>

namespace velm {

enum class ShortcutCommand {
  None,
  MoveFavoritesUp,
  MoveFavoritesDown,
  ResetToolbars,
  FocusAddress,
  HistoryListKey,  // Up, Down, Page Up, Page Down go to the open history list
  RefreshComplete,
  Refresh,
  QuickKeys,
  EventManager,
  PopupManager,
  DataBuilder,
  ToggleLock,
  ToggleMark,
  PreviousPage,
  NextPage,
  NewWindow,
  Lookup,
  OpenFile,
  LaunchSelected,
};

struct ShortcutState {
  bool favoritesTreeFocused = false;
  bool addressVisible = true;
  bool historyListVisible = false;
  bool pageActive = false;
  bool hasPreviousPage = false;  // in the tab tree's pre-order
  bool hasNextPage = false;
};

struct ShortcutResult {
  ShortcutCommand command = ShortcutCommand::None;
  bool handled = false;  // the key goes no further (no action shortcut, no character)
};

// The first row of the table that matches; None when none does. While the
// history list is open only the rows before it and its own keys apply.
ShortcutResult ResolveShortcut(int key, Qt::KeyboardModifiers modifiers, const ShortcutState& state);

}  // namespace velm
