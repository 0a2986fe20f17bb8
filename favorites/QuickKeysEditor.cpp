/*
 * Edits the current user's quick keys through the data module's quick-key table and converts them
 * to and from the text of a quick-keys file. Changes go through Append or Edit followed by Post,
 * and a failure cancels the pending record before the exception goes on to the caller. Questions
 * about the rows, such as whether a key exists or a drop would close a loop, are answered by
 * scanning the table's rows anew, so no copy can go stale between calls. Saving builds a tree from
 * the flat parent links first; loading parses the whole text before the table is touched.
 */
#include "favorites/QuickKeysEditor.h"

#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"

#include <QHash>
#include <QSet>

namespace velm::favorites {

namespace {
const QString kId = QStringLiteral("ID"), kDbid = QStringLiteral("DBID"), kParent = QStringLiteral("PARENT_ID"),
              kFolder = QStringLiteral("IS_FOLDER"), kUrl = QStringLiteral("URL"), kGuid = QStringLiteral("GUID");

// Looks the column up once, so that the row scans can address it by index.
int Col(TDataSet* ds, const QString& name) { return ds->FieldByName(name)->Index(); }
}  // namespace

// The checks run before Append, so an empty or duplicate key leaves the table untouched. The
// trimmed key goes back to the caller even when it is refused.
QuickKeysEditor::AddResult QuickKeysEditor::AddItem(QString* shortcut, const QString& url) {
  *shortcut = shortcut->trimmed();
  if (shortcut->isEmpty()) return AddResult::EmptyKey;
  if (KeyExists(*shortcut)) return AddResult::Duplicate;
  const int parent = dm_->QuickKeyParentId;
  TAdsTable* t = dm_->tblQK;
  t->Append();
  try {
    t->FieldByName(kParent)->SetAsInteger(parent);
    t->FieldByName(kId)->SetAsString(*shortcut);
    t->FieldByName(kUrl)->SetAsString(url);
    t->FieldByName(kGuid)->SetAsString(QString());
    t->Post();
  } catch (...) {
    // Without this the table would stay in insert state with a half-filled record after a failed
    // Post.
    t->Cancel();
    throw;
  }
  return AddResult::Added;
}

void QuickKeysEditor::AddFolder() {
  // Read before Append, which makes a new blank record the current one.
  const int parent = dm_->QuickKeyParentId;
  TAdsTable* t = dm_->tblQK;
  t->Append();
  try {
    t->FieldByName(kFolder)->SetAsBoolean(true);
    t->FieldByName(kParent)->SetAsInteger(parent);
    t->FieldByName(kId)->SetAsString(QString::fromLatin1(kNewFolder));
    t->Post();
  } catch (...) {
    t->Cancel();
    throw;
  }
}

// The comparison is exact, so "Bank" and "bank" are two different keys.
bool QuickKeysEditor::KeyExists(const QString& id) const {
  TAdsTable* t = dm_->tblQK;
  const int col = Col(t, kId);
  for (int r = 0; r < t->RecordCount(); ++r)
    if (t->RowValue(r, col).toString() == id) return true;
  return false;
}

// One scan collects the parent links and learns whether the target is a folder; the walk upwards
// then needs no further table access. A row or target that is not in the table is refused.
bool QuickKeysEditor::AcceptsDrop(int dbid, int target) const {
  TAdsTable* t = dm_->tblQK;
  const int dbidCol = Col(t, kDbid), parentCol = Col(t, kParent), folderCol = Col(t, kFolder);
  QHash<int, int> parentOf;
  bool targetIsFolder = false;
  for (int r = 0; r < t->RecordCount(); ++r) {
    const int id = t->RowValue(r, dbidCol).toInt();
    parentOf.insert(id, t->RowValue(r, parentCol).toInt());
    if (id == target) targetIsFolder = t->RowValue(r, folderCol).toBool();
  }
  if (!targetIsFolder || !parentOf.contains(dbid)) return false;
  QSet<int> seen;
  // Climbs from the target to the root. With folder 7 inside folder 5, dropping 5 on 7 visits 7,
  // then 5, and is refused; dropping 7 on 5 visits 5, reaches 0 and is accepted. The seen set ends
  // the climb if the stored parents form a loop.
  for (int p = target; p > 0 && !seen.contains(p); p = parentOf.value(p, 0)) {
    if (p == dbid) return false;
    seen.insert(p);
  }
  return true;
}

bool QuickKeysEditor::MoveInto(int dbid, int folder) {
  if (!AcceptsDrop(dbid, folder)) return false;
  TAdsTable* t = dm_->tblQK;
  // Edit works on the current record, so the row has to be made current first.
  if (!t->Locate(kDbid, dbid)) return false;
  t->Edit();
  try {
    t->FieldByName(kParent)->SetAsInteger(folder);
    t->Post();
  } catch (...) {
    t->Cancel();
    throw;
  }
  return true;
}

std::vector<QuickKeyItem> QuickKeysEditor::ReadTree() const {
  TAdsTable* t = dm_->tblQK;
  const int dbidCol = Col(t, kDbid), parentCol = Col(t, kParent), folderCol = Col(t, kFolder);
  const int idCol = Col(t, kId), urlCol = Col(t, kUrl), guidCol = Col(t, kGuid);
  struct Row {
    int dbid, parent;
    QuickKeyItem item;
  };
  std::vector<Row> rows;
  QSet<int> ids;
  for (int r = 0; r < t->RecordCount(); ++r) {
    Row row{t->RowValue(r, dbidCol).toInt(), t->RowValue(r, parentCol).toInt(), {}};
    row.item.folder = t->RowValue(r, folderCol).toBool();
    row.item.id = t->RowValue(r, idCol).toString();
    row.item.url = t->RowValue(r, urlCol).toString();
    row.item.guid = t->RowValue(r, guidCol).toString();
    ids.insert(row.dbid);
    rows.push_back(std::move(row));
  }
  // Children of each DBID, in table order; a row whose parent is missing is at the root.
  QHash<int, std::vector<int>> children;
  for (int i = 0; i < int(rows.size()); ++i) {
    // DBID 0 stands for the root here, so a top-level row with parent 0 and a row whose parent is
    // not among the user's rows end up in the same list.
    const int p = ids.contains(rows[size_t(i)].parent) ? rows[size_t(i)].parent : 0;
    children[p].push_back(i);
  }
  QSet<int> visited;
  // Builds one level and calls itself for folders. The rows vector no longer grows at this point,
  // so the references into it stay valid through the recursion.
  std::function<std::vector<QuickKeyItem>(int)> level = [&](int parent) {
    std::vector<QuickKeyItem> out;
    for (int i : children.value(parent)) {
      Row& row = rows[size_t(i)];
      if (visited.contains(row.dbid)) continue;  // a damaged table's loop ends here
      visited.insert(row.dbid);
      QuickKeyItem item = row.item;
      if (item.folder) item.children = level(row.dbid);
      out.push_back(std::move(item));
    }
    return out;
  };
  return level(0);
}

QStringList QuickKeysEditor::SaveLines(int* keys) const { return WriteQuickKeyFile(ReadTree(), keys); }

// The import is reached only when the whole text parsed, so a file refused for its version, depth
// or form changes no key.
QString QuickKeysEditor::LoadText(const QString& text) {
  std::vector<QuickKeyItem> items;
  switch (ParseQuickKeyFile(text, &items)) {
    case QuickKeyFileStatus::Ok:
      break;
    case QuickKeyFileStatus::UnknownVersion:
      return QString::fromLatin1(kUnknownVersion);
    case QuickKeyFileStatus::TooDeep:
      return QString::fromLatin1(kQuickKeysTooDeep);
    default:
      return QString::fromLatin1(kInvalidFile);
  }
  int skipped = 0;
  // The items are moved away here and must not be used afterwards.
  const int added = dm_->ImportQuickKeyItems(std::move(items), &skipped);
  QString message = QString::number(added) + QLatin1String(kUniqueItemsImported);
  if (skipped > 0)
    message += QStringLiteral("\n") + QString::number(skipped) +
               QStringLiteral(" items skipped: bound to a favourite you cannot see, or to a command address.");
  return message;
}

}  // namespace velm::favorites
