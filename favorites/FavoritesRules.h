#pragma once
// Rules of the favourites panel and menus without widgets: which commands a
// selected node enables, where a drop goes, the texts of the delete prompt
// and the search, the ranks of the Add dialog and the fixed menu tables.
#include <QString>
#include <QStringList>

#include <vector>

namespace velm::favorites {

struct FavoriteNode;

// What a selected node enables (selection changed, pop-up menu).
struct SelectionActions {
  bool privacyEnabled = false;     // Make private / public / protected
  bool makePrivateVisible = false; // "Make public" shows exactly when this is false
  bool deleteEnabled = false;      // links
  bool deleteFolderEnabled = false;
  bool deleteFolderVisible = false;  // "Delete" of links shows exactly when this is false
  bool renameEnabled = false;
  bool saveEnabled = false;
};
// image: the node's image index (1 root, 2..3 folder, above 3 link);
// ownCode: FavoriteNodeFlags AND 3.
SelectionActions ActionsForSelection(int image, int ownCode, bool admin);
// Whether the node's caption may be edited in place.
bool MayRenameInPlace(int ownCode, bool admin);

// Drop positions over a node.
enum DropPosition : int { dpNone = 0, dpAbove = 1, dpBelow = 2, dpInto = 3 };
// The position for a pointer at y over a node whose display rectangle runs
// from top to bottom: thirds over a link, always "into" over a folder or the root.
int DropPositionAt(int y, int top, int bottom, bool link);
// Where a drop over a link goes: links hold no children, so its middle third
// counts as below it.
int EffectiveDropPosition(int position, bool overLink);
// Whether `moved` may go into `target`: never into itself or its own subtree.
bool DropKeepsTreeSound(const FavoriteNode* moved, const FavoriteNode* target);

// The name in the delete prompt: cut to 18 characters and "..." when over 20.
QString DeletePromptName(const QString& caption);

// The Add dialog's ranks and their stored RATING (5 minus the position; none: 0).
QStringList RankCaptions();
int RatingOfRank(int index);

// A LIKE pattern matching `text` literally anywhere, with '\' as escape.
QString ContainsPattern(const QString& text);

struct MenuValue {
  const char* caption;
  int value;
};
// Colour entries (Windows colour values 0x00BBGGRR; "Custom" is -1).
const std::vector<MenuValue>& ColorEntries();
// Rating entries of the pop-up: caption, stored RATING (image = RATING + 8).
const std::vector<MenuValue>& RatingEntries();
// "Rating - " + rating, or "Rating - not rated".
QString RatingMenuCaption(int rating);
// "Autorefresh every n sec", or "No Autorefresh".
QString AutorefreshMenuCaption(int seconds);
// Windows colour value to RGB and back.
unsigned ColorRefToRgb(int colorRef);
int RgbToColorRef(unsigned rgb);

// Hints of the status bar's eight panels.
const QStringList& StatusPanelHints();
// The panel under x for panels of the given widths; -1 beyond the last.
int StatusPanelAt(int x, const std::vector<int>& widths);

}  // namespace velm::favorites
