#pragma once
// What the Quick Keys window does to the current user's quick keys, without
// widgets: adding keys and folders, moving a row into a folder, and the
// quick-keys file written from and read into the table.
#include "store/QuickKeyFile.h"

#include <QString>
#include <QStringList>

class TdmKestrova;

namespace velm::favorites {

inline constexpr const char* kSpecifyShortcut = "Please specify Shortcut Key";
inline constexpr const char* kShortcutExists = "Record with this shortcut olready exist in db!";
inline constexpr const char* kNewFolder = "new folder";
inline constexpr const char* kItemsSaved = " items saved.";
inline constexpr const char* kUniqueItemsImported = " unique items imported.";
inline constexpr const char* kInvalidFile = "Invalid file";
inline constexpr const char* kUnknownVersion = "Unknown version";
inline constexpr const char* kFileCreationFailed = "File creation failed";

class QuickKeysEditor {
 public:
  explicit QuickKeysEditor(TdmKestrova* dm) : dm_(dm) {}

  enum class AddResult { Added, EmptyKey, Duplicate };
  // Adds a key beside the current row; the key is trimmed in place.
  AddResult AddItem(QString* shortcut, const QString& url);
  void AddFolder();
  // Whether a row of the user (folders included) has exactly this ID.
  bool KeyExists(const QString& id) const;
  // Whether a row may be dropped on `target`: only on a folder, never below itself.
  bool AcceptsDrop(int dbid, int target) const;
  // Makes the row a child of the folder; false when the drop is refused.
  bool MoveInto(int dbid, int folder);

  // The user's rows as a tree, in the table's order.
  std::vector<QuickKeyItem> ReadTree() const;
  // WriteAliasItems for the whole tree: the file's lines and the keys written.
  QStringList SaveLines(int* keys) const;
  // Reads a quick-keys file's text into the keys; returns the message to show.
  QString LoadText(const QString& text);

 private:
  int Field(int row, const char* name) const;
  TdmKestrova* dm_;
};

}  // namespace velm::favorites
