#pragma once
// The quick-keys exchange file (kind "aliases"): its envelope and the tree of
// folders and keys in its ALIASES block, read completely before anything is
// imported, so a damaged file is refused as a whole.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace velm {

struct QuickKeyItem {
  bool folder = false;
  QString id, url, guid;                 // unescaped, as in the file
  std::vector<QuickKeyItem> children;    // folders only: their folders first, then their keys
};

enum class QuickKeyFileStatus {
  Ok,
  InvalidFile,      // no CONTENT
  InvalidApp,       // APP missing, not "JU", or not "aliases"
  UnknownVersion,   // FILE_VERSION other than "1.00"
  NoBlock,          // no ALIASES block
  Damaged,          // the block's elements do not nest properly
  TooDeep,          // folders nested deeper than kMaxQuickKeyDepth
};

// Deeper files are refused whole: the readers of the tree go level by level.
inline constexpr int kMaxQuickKeyDepth = 64;
inline constexpr const char* kQuickKeysTooDeep = "Invalid file: folders nested deeper than 64 levels";

// The log line of a refused file ("TdmKestrova::LoadQK: ..."); empty for Ok.
QString QuickKeyFileStatusMessage(QuickKeyFileStatus status);

// Checks the envelope and reads the whole block into `items` (the top level:
// folders in file order, then keys in file order).
QuickKeyFileStatus ParseQuickKeyFile(const QString& text, std::vector<QuickKeyItem>* items);

// The lines of a quick-keys file holding `items` (in their order, folders
// with their children); `keys` gets the number of keys written (folders are
// not counted). Values are written with "&", "<" and ">" escaped.
QStringList WriteQuickKeyFile(const std::vector<QuickKeyItem>& items, int* keys);

// Removes the items that an imported file may not bring in: a key or folder
// bound to a GUID that `favoriteKnown` does not accept (no favourite the user
// can see), or standing for a command address ("zaziv:", "velmorant:"). Returns how many were
// removed (a removed folder counts once, with everything inside it).
int DropUnsafeQuickKeys(std::vector<QuickKeyItem>* items, const std::function<bool(const QString& guid)>& favoriteKnown);

// Whether every element of `text` is closed by its own end tag, in order, by
// the element rules of the exchange files.
bool XmlElementsNest(QStringView text);

}  // namespace velm
