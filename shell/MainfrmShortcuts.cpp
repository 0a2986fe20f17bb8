#include "shell/MainfrmShortcuts.h"

namespace velm {
namespace {

// Which modifiers a row asks for: Must down, MustNot up, Any not looked at.
enum Need : unsigned char { Any, Down, Up };

struct Row {
  int key;  // 0: any key
  Need ctrl, shift, alt;
  bool (*when)(const ShortcutState&);
  ShortcutCommand command;
  bool handled;
};

bool Always(const ShortcutState&) { return true; }
bool TreeFocused(const ShortcutState& s) { return s.favoritesTreeFocused; }
bool AddressShown(const ShortcutState& s) { return s.addressVisible; }
bool ListOpen(const ShortcutState& s) { return s.historyListVisible; }
bool PageActive(const ShortcutState& s) { return s.pageActive; }
bool HasPrevious(const ShortcutState& s) { return s.hasPreviousPage; }
bool HasNext(const ShortcutState& s) { return s.hasNextPage; }

using C = ShortcutCommand;
// In the order the rows are tried. The history list's row stands alone: it
// is handled in ResolveShortcut because it ends the table for every key.
const Row kRows[] = {
    {Qt::Key_Up, Down, Any, Up, TreeFocused, C::MoveFavoritesUp, true},
    {Qt::Key_Down, Down, Any, Up, TreeFocused, C::MoveFavoritesDown, true},
    {Qt::Key_T, Down, Any, Down, Always, C::ResetToolbars, false},
    // Taken: the focused edit would read Ctrl+U as "delete to the line start".
    {Qt::Key_U, Down, Any, Up, AddressShown, C::FocusAddress, true},
    {0, Any, Any, Any, ListOpen, C::HistoryListKey, true},
    {Qt::Key_F5, Any, Down, Any, PageActive, C::RefreshComplete, false},
    {Qt::Key_F5, Any, Up, Any, PageActive, C::Refresh, false},
    {Qt::Key_Q, Down, Any, Up, Always, C::QuickKeys, true},
    {Qt::Key_E, Down, Any, Up, Always, C::EventManager, true},
    {Qt::Key_P, Down, Up, Up, Always, C::PopupManager, true},
    {Qt::Key_D, Down, Any, Up, Always, C::DataBuilder, true},
    {Qt::Key_L, Down, Up, Up, Always, C::ToggleLock, true},
    {Qt::Key_M, Down, Up, Up, Always, C::ToggleMark, true},
    {Qt::Key_Left, Down, Down, Up, HasPrevious, C::PreviousPage, true},
    {Qt::Key_Right, Down, Down, Up, HasNext, C::NextPage, true},
    {Qt::Key_N, Down, Down, Up, Always, C::NewWindow, true},
    {Qt::Key_P, Down, Down, Up, Always, C::Lookup, true},
    {Qt::Key_M, Down, Down, Up, Always, C::ToggleMark, true},
    {Qt::Key_L, Down, Down, Up, Always, C::ToggleLock, true},
    {Qt::Key_O, Down, Down, Up, Always, C::OpenFile, true},
    {Qt::Key_K, Down, Down, Up, Always, C::LaunchSelected, true},
};

bool Meets(Need need, bool down) { return need == Any || (need == Down) == down; }

}  // namespace

ShortcutResult ResolveShortcut(int key, Qt::KeyboardModifiers modifiers, const ShortcutState& state) {
  const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier,
             alt = modifiers & Qt::AltModifier;
  for (const Row& row : kRows) {
    if (row.key != 0 && row.key != key) continue;
    if (!Meets(row.ctrl, ctrl) || !Meets(row.shift, shift) || !Meets(row.alt, alt) || !row.when(state)) continue;
    if (row.command == C::HistoryListKey) {
      // The open list takes its moving keys and ends the table for any other.
      const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
      return moves ? ShortcutResult{C::HistoryListKey, true} : ShortcutResult{};
    }
    return {row.command, row.handled};
  }
  return {};
}

}  // namespace velm
