/*
 * Carries out the user's edits of the favourites: each command checks ownership, changes the
 * database rows and then brings the loaded part of the tree into line. Row edits go through one
 * lazily opened table, while reads and deletions share the single query q_, so a result has to be
 * finished with before another helper runs. Levels the tree has not loaded yet are left alone,
 * because they are read from the database when opened. Cut links stay stored, with their DBIDs in
 * cut_, until a paste moves them or DropCut deletes them.
 */
#include "favorites/FavoritesCommands.h"

#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesRules.h"
#include "favorites/LoginData.h"
#include "platform/ads/AdsConnection.h"
#include "platform/core/Guard.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "store/Constantsu.h"

#include <QBuffer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace velm::favorites {

namespace {

// A missing or NULL column counts as false, so a row without IS_FOLDER is handled as a link.
bool IsTrue(const QVariant& v) { return v.isValid() && !v.isNull() && v.toBool(); }
int IntOf(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toInt() : 0; }

QByteArray BitmapBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

}  // namespace

// The first pass takes the folders and the second the links, each in the store's order: link 5,
// folder 7, link 6 come out as 7, 5, 6. A DBID that the store returns twice is listed once.
std::vector<FavoriteMenuEntry> FavoriteMenuLevel(FavoritesStore* store, int folder) {
  std::vector<FavoriteMenuEntry> entries;
  const std::vector<FavoriteLevelRow> rows = store->SubItems(folder);
  QSet<int> taken;
  for (int pass = 0; pass < 2; ++pass)
    for (const FavoriteLevelRow& r : rows) {
      const bool isFolder = IsTrue(r.isFolder);
      if (isFolder != (pass == 0) || taken.contains(r.dbid)) continue;
      taken.insert(r.dbid);
      entries.push_back({r.title.trimmed(), r.url.trimmed(), r.dbid, isFolder});
    }
  return entries;
}

// The table passwords are set on the shared query here, before any statement runs, so the methods
// below can read the encrypted tables without setting them again.
FavoritesCommands::FavoritesCommands(TAdsConnection* connection, FavoritesStore* store, FavoritesModel* model)
    : conn_(connection), store_(store), model_(model), q_(std::make_unique<TAdsQuery>(connection)) {
  q_->Name = QStringLiteral("qFavoritesCommands");
  q_->AdsStmtSetTablePassword(QStringLiteral("favorites"), TablePassword(QStringLiteral("favorites")));
  q_->AdsStmtSetTablePassword(QStringLiteral("favorites_login"), TablePassword(QStringLiteral("favorites_login")));
  LoginData::RegisterPasswords(*q_);
}

FavoritesCommands::~FavoritesCommands() {
  // A failure leaves the cut rows where they were (nothing is lost), and the log says why.
  Guard(__LINE__, ": FavoritesCommands:: Exception:\n", [this] { DropCut(); });
  if (items_) {
    // Items gave the store this raw pointer, so it is detached before the table closes and is
    // destroyed.
    store_->DetachTable(items_.get());
    CloseEncryptedTable(*items_);
  }
  if (icons_) CloseEncryptedTable(*icons_);
}

// The table is opened at first use and then kept. The refresh on each call lets the Locate that
// follows see rows changed through q_ or by other users. Callers share one cursor and must
// position it themselves.
TAdsTable& FavoritesCommands::Items() {
  if (!items_) {
    items_ = std::make_unique<TAdsTable>(conn_);
    items_->Name = QStringLiteral("tblFavoriteCommands");
    items_->SetTableName(QStringLiteral("favorites"));
    OpenEncryptedTable(*items_);
    store_->AttachTable(items_.get());
  }
  items_->Refresh();
  return *items_;
}

// Returns the shared q_, not a new query: the call closes the previous result and replaces its
// text. Parameters are set afterwards, and fields have to be read before anything else calls Query
// or DeleteRow.
TAdsQuery& FavoritesCommands::Query(const QString& sql) {
  q_->Close();
  q_->SQL.SetText(sql);
  return *q_;
}

// Reads the row straight from the database as a map of field name to value. An empty map means
// there is no such row, which callers use as their test for a favourite deleted meanwhile.
QVariantMap FavoritesCommands::Row(int dbid) {
  TAdsQuery& q = Query(QStringLiteral("select * from favorites where DBID=:id"));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(dbid);
  q.Open();
  QVariantMap row;
  if (!q.IsEmpty())
    for (int i = 0; i < q.FieldCount(); ++i) {
      TField* f = q.Fields(i);
      // Times are kept as day numbers; the row gives them as date and time.
      const bool time = f->DataType() == ftDateTime || f->DataType() == ftDate || f->DataType() == ftTime;
      row.insert(f->FieldName(), time && !f->IsNull() ? QVariant(f->AsDateTime()) : f->Value());
    }
  q.Close();
  return row;
}

// New items go into the selected folder, beside a selected link, or into the root when nothing is
// selected. The result is null only when there is no selection and the model has no root.
FavoriteNode* FavoritesCommands::TargetFolder(FavoriteNode* selected) const {
  FavoriteNode* start = selected ? selected : model_->Root();
  if (start && !start->IsFolder() && start->Parent) return start->Parent;
  return start;
}

// Gives the new row the next ORDER of its parent, so it comes last: a highest ORDER of 7 makes it
// 8. The callback `more` fills further fields before the row is posted. On an exception the append
// is cancelled, so the shared table is not left in the middle of an insert. After Post the cursor
// is on the new row, where its DBID is read.
int FavoritesCommands::InsertRow(int parent, const QString& title, const QString& url, bool folder,
                                 const std::function<void(TAdsTable&)>& more) {
  TAdsTable& t = Items();
  t.Append();
  try {
    t.FieldByName(QStringLiteral("PARENTID"))->SetAsInteger(parent);
    t.FieldByName(QStringLiteral("TITLE"))->SetAsString(title);
    t.FieldByName(QStringLiteral("URL"))->SetAsString(url);
    t.FieldByName(QStringLiteral("IS_FOLDER"))->SetAsBoolean(folder);
    t.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(store_->MaxFavoriteOrder(parent) + 1);
    if (more) more(t);
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  return t.FieldByName(QStringLiteral("DBID"))->AsInteger();
}

// A folder goes behind the leading run of folders: with two folders and a link in the level it
// gets index 2. A link is passed with -1 and goes to the end. When the level is not loaded the
// node is simply discarded, since its row is already stored.
void FavoritesCommands::PlaceInTree(FavoriteNode* target, std::unique_ptr<FavoriteNode> node) {
  if (!target || FavoritesModel::NeedsFill(target)) return;  // the level loads when it opens
  int at = -1;
  if (node->IsFolder()) {
    at = 0;
    while (at < int(target->Children.size()) && target->Children[size_t(at)]->IsFolder()) ++at;
  }
  model_->AddNode(target, std::move(node), at);
}

// A null result does not always mean that nothing was created: it is also returned when the row
// was stored but the target level is not loaded. Only a blank name stops before the insert.
FavoriteNode* FavoritesCommands::NewFolder(FavoriteNode* selected, const QString& name) {
  const QString title = name.trimmed();
  if (title.isEmpty()) return nullptr;
  FavoriteNode* target = TargetFolder(selected);
  // The root is the node without a Parent, and its children are stored with PARENTID 0.
  const int parent = target && target->Parent ? target->Data : 0;
  const int dbid = InsertRow(parent, title, QString(), true);
  auto node = model_->MakeNode(dbid, title, true, store_->User().id, fpPrivate, false);
  FavoriteNode* raw = node.get();
  // PlaceInTree would discard the node under these same conditions, which would leave `raw`
  // dangling, so the method returns before handing it over.
  if (!target || FavoritesModel::NeedsFill(target)) return nullptr;
  PlaceInTree(target, std::move(node));
  return raw;
}

// `text` goes in as the wanted title and comes out as the title to show: the node's old text after
// a refusal, the stored title after a success or a conflict. The caller can therefore put it back
// into its editor in either case.
bool FavoritesCommands::RenameFavorite(FavoriteNode* node, QString& text, QString* message, const FavoriteRowRead* read,
                                       bool* changedMeanwhile) {
  const QString wanted = text;
  if (changedMeanwhile) *changedMeanwhile = false;
  text = node ? node->Text : QString();
  if (!node) return false;
  const QVariantMap row = store_->ItemInfo(node->Data);
  const FavoriteUser user = store_->User();
  if (row.isEmpty()) {
    if (message) *message = QString::fromLatin1(kMsgNotInDb);
    return false;
  }
  if (IntOf(row.value(QStringLiteral("USERID"))) != user.id && !user.admin) {
    if (message) *message = QString::fromLatin1(kMsgNotYours);
    return false;
  }
  TAdsTable& t = Items();
  if (!t.Locate(QStringLiteral("DBID"), node->Data)) return false;
  try {
    store_->EditRow(&t, read, [&] { t.FieldByName(QStringLiteral("TITLE"))->SetAsString(wanted); });
  } catch (const EFavoriteChanged& e) {
    // The node shows the title stored meanwhile.
    const QVariantMap now = Row(node->Data);
    text = now.value(QStringLiteral("TITLE"), text).toString();
    model_->SetNodeText(node, text);
    if (message) *message = QString::fromLatin1(e.what());
    // True only while the row still exists; if it was deleted meanwhile the rename fails with the
    // message alone.
    if (changedMeanwhile) *changedMeanwhile = !now.isEmpty();
    return false;
  }
  // The title is read back from the field, so the node shows what the table holds and not what was
  // typed.
  text = t.FieldByName(QStringLiteral("TITLE"))->AsString();
  model_->SetNodeText(node, text);
  return true;
}

// Returns an empty string on success, otherwise the message to show. A folder that holds other
// users' rows is refused, even for an administrator.
QString FavoritesCommands::SetPrivacy(FavoriteNode* node, FavoritePrivacy privacy) {
  if (!node || node->Placeholder) return QString::fromLatin1(kMsgSelectFirst);
  const QVariantMap row = store_->ItemInfo(node->Data);
  const FavoriteUser user = store_->User();
  if (row.isEmpty()) return QString::fromLatin1(kMsgNotInDb);
  if (IntOf(row.value(QStringLiteral("USERID"))) != user.id && !user.admin) return QString::fromLatin1(kMsgNotYours);
  const bool folder = IsTrue(row.value(QStringLiteral("IS_FOLDER")));
  if (folder && store_->SubItemsNotMyCount(node->Data) > 0) return QString::fromLatin1(kMsgOthersInside);
  store_->SetPrivacy(node->Data, privacy);
  node->Privacy = privacy;
  // The bits under kOwnCodeMask are replaced by the privacy plus one and the other flags stay:
  // flags of 0 with a privacy of 2 become 3.
  const int flags = (node->Flags() & ~kOwnCodeMask) | (int(privacy) + 1);
  model_->SetNodeLook(node, folder ? kImageFolder : node->ImageIndex, folder ? kImageFolderOpen : node->SelectedIndex,
                      QString::number(flags));
  return QString();
}

// An owner may delete his row whatever its privacy; an administrator may delete another user's row
// only when its privacy equals fpPrivate. NULL is compared as 0.
bool FavoritesCommands::MayDelete(int ownerId, const QVariant& privacy) const {
  const FavoriteUser user = store_->User();
  return ownerId == user.id || (user.admin && IntOf(privacy) == fpPrivate);
}

// Walks the levels below `id` with a list of pending parents instead of recursion, because each
// step reuses q_. The row `id` itself is not tested here; CheckDelete does that first. `seen` ends
// the walk even if rows name each other as parents.
bool FavoritesCommands::SubtreeDeletable(int id) {
  QSet<int> seen{id};
  std::vector<int> pending{id};
  while (!pending.empty()) {
    const int parent = pending.back();
    pending.pop_back();
    TAdsQuery& q = Query(QStringLiteral("select DBID, USERID, PRIVATE from favorites where PARENTID=:p"));
    q.ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
    q.Open();
    // The verdict is kept until the level is read, so the shared query is closed before the method
    // returns.
    bool ok = true;
    for (q.First(); !q.Eof(); q.Next()) {
      if (!MayDelete(q.Fields(1)->AsInteger(), q.Fields(2)->Value())) ok = false;
      const int child = q.Fields(0)->AsInteger();
      if (!seen.contains(child)) {
        seen.insert(child);
        pending.push_back(child);
      }
    }
    q.Close();
    if (!ok) return false;
  }
  return true;
}

// An empty answer means that the deletion may start. For the root that says nothing about the rows
// in it, which DeleteFavoritesTree tests one by one.
QString FavoritesCommands::CheckDelete(FavoriteNode* node) {
  if (!node) return QStringLiteral("You must select item first!");
  if (node->Data == 0) return QString();  // the root: each branch as far as the user may
  const QVariantMap row = store_->ItemInfo(node->Data);
  const FavoriteUser user = store_->User();
  if (row.isEmpty()) return QString::fromLatin1(kMsgNotInDb);
  if (IntOf(row.value(QStringLiteral("USERID"))) != user.id && !user.admin) return QString::fromLatin1(kMsgNotYoursDelete);
  // A row the user may not delete himself is refused as such; a folder also
  // when it holds rows he may not delete.
  if (!MayDelete(IntOf(row.value(QStringLiteral("USERID"))), row.value(QStringLiteral("PRIVATE"))))
    return QString::fromLatin1(kMsgNotYoursDelete);
  if (!SubtreeDeletable(node->Data)) return QString::fromLatin1(kMsgOthersInside);
  return QString();
}

// One `id` parameter serves both the favourites row and the log-in statements that LoginData
// supplies. Children are not touched, so a folder has to be emptied first.
void FavoritesCommands::DeleteRow(int id) {
  // The row's log-in data goes with it.
  q_->Close();
  q_->ExecSQLBatch(QStringList{QStringLiteral("delete from favorites where DBID=:id")} +
                       LoginData::DeleteStatements(QStringLiteral("id"), conn_),
                   {{QStringLiteral("id"), id}});
}

// Deletes depth first, children before their parent, and leaves rows that MayDelete refuses. An id
// of 0 means the root: it has no row of its own, so only its branches go. `node` may be null where
// the tree has not loaded the level; the rows are then deleted without touching the tree.
void FavoritesCommands::DeleteFavoritesTree(int id, FavoriteNode* node, Progress& progress) {
  // The child ids are copied out first, because the recursion runs other statements on q_ and
  // would lose an open result.
  std::vector<int> children;
  {
    TAdsQuery& q = Query(QStringLiteral("select DBID from favorites where PARENTID=:p order by \"ORDER\""));
    q.ParamByName(QStringLiteral("p"))->SetAsInteger(id);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) children.push_back(q.Fields(0)->AsInteger());
    q.Close();
  }
  // The total grows as the walk finds new levels, so it can still rise after a step has been
  // reported.
  progress.total += int(children.size());
  const QVariantMap row = id ? Row(id) : QVariantMap();
  const bool mine = id && !row.isEmpty() &&
                    MayDelete(IntOf(row.value(QStringLiteral("USERID"))), row.value(QStringLiteral("PRIVATE")));
  ++progress.done;
  if (progress.step) progress.step(progress);
  for (int child : children) {
    // The node is looked up anew for each child, since deleting the previous one may have removed
    // an entry from node->Children.
    FavoriteNode* childNode = nullptr;
    if (node)
      for (auto& c : node->Children)
        if (!c->Placeholder && c->Data == child) childNode = c.get();
    // A row that is its own parent would otherwise call this method for itself without end.
    if (child != id) DeleteFavoritesTree(child, childNode, progress);
  }
  // Tested only after the children, so the user's own rows inside another user's folder are still
  // deleted.
  if (!mine) return;
  {
    TAdsQuery& q = Query(QStringLiteral("select count(*) from favorites where PARENTID=:p"));
    q.ParamByName(QStringLiteral("p"))->SetAsInteger(id);
    q.Open();
    const int left = q.Fields(0)->AsInteger();
    q.Close();
    if (left > 0) return;  // rows of others stay with their folder
  }
  DeleteRow(id);
  if (node && node->Parent) model_->RemoveNode(node);
}

// Finds favourites whose title or address contains the text in one of four letter cases: "qT docs"
// is tried as "qT docs", "Qt docs", "qt docs" and "QT DOCS". An empty text gives no rows.
std::vector<FavoriteLevelRow> FavoritesCommands::Search(const QString& text) {
  std::vector<FavoriteLevelRow> rows;
  if (text.isEmpty()) return rows;
  const FavoriteUser user = store_->User();
  // The text in four letter cases: as typed, capitalised, lower and upper case.
  const QStringList variants = {text, text.left(1).toUpper() + text.mid(1, 999).toLower(), text.toLower(), text.toUpper()};
  QStringList tests;
  for (int i = 0; i < variants.size(); ++i)
    tests << QStringLiteral("f.TITLE like :t%1 escape '\\' or f.URL like :t%1 escape '\\'").arg(i);
  // The brackets around the joined tests matter: without them an `or` among the text tests would
  // bypass the visibility condition and list other users' private rows. Administrators pass that
  // condition for every row.
  TAdsQuery& q = Query(QStringLiteral(
      "select f.DBID, f.GUID, f.USERID, f.LOGIN, f.TYPE_ID, f.IS_FOLDER, f.TITLE, f.URL, f.PRIVATE, f.\"ORDER\"\n"
      "from favorites f\n"
      "where (true=:a or f.USERID=:u or f.private=0 or f.private is null)\n"
      "and (%1)\n"
      "order by f.\"ORDER\"").arg(tests.join(QStringLiteral(" or "))));
  q.ParamByName(QStringLiteral("a"))->SetAsBoolean(user.admin);
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(user.id);
  for (int i = 0; i < variants.size(); ++i)
    q.ParamByName(QStringLiteral("t%1").arg(i))->SetAsString(ContainsPattern(variants[i]));
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    FavoriteLevelRow r;
    r.dbid = q.FieldByName(QStringLiteral("DBID"))->AsInteger();
    r.userId = q.FieldByName(QStringLiteral("USERID"))->AsInteger();
    r.isFolder = q.FieldByName(QStringLiteral("IS_FOLDER"))->Value();
    r.title = q.FieldByName(QStringLiteral("TITLE"))->AsString();
    r.url = q.FieldByName(QStringLiteral("URL"))->AsString();
    r.privacy = q.FieldByName(QStringLiteral("PRIVATE"))->Value();
    rows.push_back(r);
  }
  q.Close();
  return rows;
}

// An empty text leaves the earlier results standing. Folders are listed before links, each group
// in the order Search returned.
void FavoritesCommands::ShowSearch(FavoritesModel* results, const QString& text) {
  if (text.isEmpty()) return;
  const std::vector<FavoriteLevelRow> rows = Search(text);
  std::vector<std::unique_ptr<FavoriteNode>> nodes;
  if (rows.empty()) {
    auto none = std::make_unique<FavoriteNode>();
    none->Text = QString::fromLatin1(kNoItemsFound);
    // The message node is marked as a placeholder, so commands such as CopyLinks and SetPrivacy do
    // not take it for a favourite.
    none->Placeholder = true;
    nodes.push_back(std::move(none));
  }
  for (int pass = 0; pass < 2; ++pass)
    for (const FavoriteLevelRow& r : rows) {
      const bool folder = IsTrue(r.isFolder);
      if (folder != (pass == 0)) continue;
      nodes.push_back(results->MakeNode(r.dbid, r.title, folder, r.userId, r.privacy,
                                        folder && CountFavoriteChildren(r.dbid) > 0));
    }
  results->SetChildren(results->Root(), std::move(nodes));
}

// Administrators get the count of all rows, other users the store's restricted count. A failing
// count reads as 0, so one folder appears empty instead of the whole search failing.
int FavoritesCommands::CountFavoriteChildren(int folder) {
  try {
    return store_->User().admin ? store_->SubItemsCountAll(folder) : store_->SubItemsCount(folder);
  } catch (const std::exception&) {
    return 0;
  }
}

// Works in stages: the rows are moved in the database, then the moved nodes leave the tree, then
// the levels that turned out stale and finally the target are read again. Dropping on a link means
// its folder, with the link giving the place. The result counts the moved rows; titles refused
// because of another user's change go to `refused`.
int FavoritesCommands::DropFavorites(const std::vector<FavoriteNode*>& selection, FavoriteNode* over, int position,
                                     QStringList* refused) {
  if (!over || over->Placeholder) return 0;
  const bool overLink = over->Parent && !over->IsFolder();
  const int p = EffectiveDropPosition(position, overLink);
  FavoriteNode* target = overLink ? over->Parent : over;
  const int parent = target->Parent ? target->Data : 0;
  // The levels read again below may free the target's node (another user
  // moved or deleted a row above it meanwhile): it is found again by its row.
  const auto targetNow = [this, parent] { return parent ? model_->FindNode(parent) : model_->Root(); };
  int moved = 0;
  QSet<FavoriteNode*> taken;
  std::vector<int> movedIds;
  std::vector<int> staleLevels;  // DBIDs of the levels that showed a row moved elsewhere
  for (FavoriteNode* node : selection) {
    if (!node || node->Placeholder || !node->Parent || taken.contains(node)) continue;
    taken.insert(node);
    if (node == over || !DropKeepsTreeSound(node, target)) continue;
    bool folder = false;
    // The row is moved from where the tree shows it, or not at all.
    FavoriteRowRead shown;
    // The parent shown in the tree is handed along as the expected value. If the row has another
    // parent by now, the edit throws EFavoriteChanged and the row stays where it is.
    shown.dbid = node->Data;
    shown.values.insert(QStringLiteral("PARENTID"), node->Parent->Parent ? node->Parent->Data : 0);
    try {
      if (!MoveRow(node->Data, parent, overLink, &folder, &shown)) continue;
    } catch (const EFavoriteChanged&) {
      if (refused) *refused << node->Text;
      // -1 stands for the root level here, since the root is fetched with Root() and not found by
      // a DBID.
      staleLevels.push_back(node->Parent->Parent ? node->Parent->Data : -1);
      // The level the row is in now shows it there.
      const QVariantMap now = Row(node->Data);
      if (!now.isEmpty()) staleLevels.push_back(IntOf(now.value(QStringLiteral("PARENTID"))) ? IntOf(now.value(QStringLiteral("PARENTID"))) : -1);
      continue;
    }
    // MoveRow left the link's old ORDER in place, so its position before or after `over` is set
    // here. A folder dropped on a link is not renumbered, as MoveRow has already put it last.
    if (overLink && !folder) store_->RenumberFavoriteOrder(node->Data, over->Data, false, parent, p == dpAbove);
    // Only DBIDs are noted, and the nodes are removed after the loop. Removing a folder at once
    // would also free its children, which may come later in the selection as raw pointers.
    movedIds.push_back(node->Data);
    ++moved;
  }
  for (int id : movedIds)
    if (FavoriteNode* n = model_->FindNode(id)) model_->RemoveNode(n);
  // The levels read again show where the refused rows are now.
  std::sort(staleLevels.begin(), staleLevels.end());
  // Duplicates are dropped after the sort, so a level that lost several rows is read once.
  staleLevels.erase(std::unique(staleLevels.begin(), staleLevels.end()), staleLevels.end());
  for (int level : staleLevels) {
    FavoriteNode* n = level < 0 ? model_->Root() : model_->FindNode(level);
    // The target level is skipped because it is read again below; the root's -1 is turned into 0
    // to compare with `parent`.
    if (n && (level < 0 ? 0 : level) != parent && !FavoritesModel::NeedsFill(n)) model_->FillFavoritesLevel(n);
  }
  target = targetNow();
  if ((moved || !staleLevels.empty()) && target && !FavoritesModel::NeedsFill(target)) model_->FillFavoritesLevel(target);
  return moved;
}

// Returns false when the row is gone or the user may not move it; `folder` is then left unset.
// With `read` given, a row changed since makes the edit throw, which DropFavorites handles;
// PasteLinks passes none.
bool FavoritesCommands::MoveRow(int dbid, int parent, bool besideLink, bool* folder, const FavoriteRowRead* read) {
  TAdsTable& t = Items();
  if (!t.Locate(QStringLiteral("DBID"), dbid)) return false;
  if (!MayMove(t.FieldByName(QStringLiteral("USERID"))->AsInteger(), t.FieldByName(QStringLiteral("PRIVATE"))->Value(),
               store_->User()))
    return false;
  const bool isFolder = IsTrue(t.FieldByName(QStringLiteral("IS_FOLDER"))->Value());
  if (folder) *folder = isFolder;
  // A link placed beside another keeps its ORDER until the folder is renumbered.
  const bool keepOrder = besideLink && !isFolder;
  const int order = store_->MaxFavoriteOrder(parent) + 1;
  store_->EditRow(&t, read, [&] {
    t.FieldByName(QStringLiteral("PARENTID"))->SetAsInteger(parent);
    if (!keepOrder) t.FieldByName(QStringLiteral("ORDER"))->SetAsInteger(order);
  });
  return true;
}

// A new copy replaces an earlier cut, so rows still waiting from that cut are deleted for good at
// the start. Folders and the root, whose Data is 0, are passed over.
std::vector<ClipLink> FavoritesCommands::CopyLinks(const std::vector<FavoriteNode*>& selection) {
  DropCut();
  std::vector<ClipLink> links;
  const int user = store_->User().id;
  for (FavoriteNode* node : selection) {
    if (!node || node->Placeholder || !node->Data) continue;
    const QVariantMap row = Row(node->Data);
    if (row.isEmpty() || IsTrue(row.value(QStringLiteral("IS_FOLDER")))) continue;
    ClipLink l;
    l.url = row.value(QStringLiteral("URL")).toString();
    l.address = l.url;
    // For a log-in link the record's address becomes the start address of the log-in, while `url`,
    // used for the plain text, stays the link's own. Without a log-in row the address is empty.
    if (IsTrue(row.value(QStringLiteral("LOGIN")))) {
      TAdsQuery& q = Query(QStringLiteral("select START_URL from favorites_login where LINK_ID=:id"));
      q.ParamByName(QStringLiteral("id"))->SetAsInteger(node->Data);
      q.Open();
      l.address = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
      q.Close();
    }
    l.title = row.value(QStringLiteral("TITLE")).toString();
    l.resourceUrl = row.value(QStringLiteral("RESOURCE_URL")).toString();
    l.key = node->Data;
    l.typeId = IntOf(row.value(QStringLiteral("TYPE_ID")));
    l.privacy = IntOf(row.value(QStringLiteral("USERID"))) == user ? IntOf(row.value(QStringLiteral("PRIVATE"))) : 0;
    links.push_back(l);
  }
  return links;
}

// Goes through the selection from its end, so links selected as A, B, C are returned as C, B, A.
// Links the user may not delete are left in the tree and out of the result.
std::vector<ClipLink> FavoritesCommands::CutLinks(const std::vector<FavoriteNode*>& selection) {
  DropCut();
  std::vector<ClipLink> links;
  const int user = store_->User().id;
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    FavoriteNode* node = *it;
    if (!node || node->Placeholder || !node->Data) continue;
    const QVariantMap row = Row(node->Data);
    if (row.isEmpty() || IsTrue(row.value(QStringLiteral("IS_FOLDER")))) continue;
    if (!MayDelete(IntOf(row.value(QStringLiteral("USERID"))), row.value(QStringLiteral("PRIVATE")))) continue;
    ClipLink l;
    l.url = l.address = row.value(QStringLiteral("URL")).toString();
    l.title = row.value(QStringLiteral("TITLE")).toString();
    l.resourceUrl = row.value(QStringLiteral("RESOURCE_URL")).toString();
    l.key = node->Data;
    l.typeId = IntOf(row.value(QStringLiteral("TYPE_ID")));
    l.privacy = IntOf(row.value(QStringLiteral("USERID"))) == user ? IntOf(row.value(QStringLiteral("PRIVATE"))) : 0;
    links.push_back(l);
    // The row stays stored, out of the tree, until it is pasted (moved whole,
    // as a drop moves it) or the clipboard moves on.
    cut_.insert(node->Data);
    // Comes last, because the node may be freed by it and its Data is needed above.
    model_->RemoveNode(node);
  }
  return links;
}

void FavoritesCommands::DropCut() {
  // cut_ is emptied before the first deletion. If one fails, the rest stay stored and are not
  // tried again, and they show up when their level is next read.
  const QSet<int> cut = std::exchange(cut_, {});
  for (int id : cut) DeleteRow(id);
}

// Cut links are moved and others inserted as new rows. If a cut row can no longer be moved, the
// clipboard's fields are used to insert a copy instead. Records with key 0 are skipped.
int FavoritesCommands::PasteLinks(FavoriteNode* selected, const std::vector<ClipLink>& links) {
  if (!selected) return 0;
  FavoriteNode* target = TargetFolder(selected);
  const int parent = target->Parent ? target->Data : 0;
  int added = 0;
  bool moved = false;
  for (const ClipLink& l : links) {
    if (!l.key) continue;
    // A link cut here comes back whole: its row moves with its log-in data,
    // icon, settings and GUID (so its quick keys follow it).
    if (cut_.contains(l.key) && MoveRow(l.key, parent, false)) {
      // Once out of cut_ the row is not deleted by a later DropCut, and pasting the same block
      // again inserts a copy.
      cut_.remove(l.key);
      moved = true;
      ++added;
      continue;
    }
    const int dbid = InsertRow(parent, l.title, l.address, false, [&](TAdsTable& t) {
      t.FieldByName(QStringLiteral("PRIVATE"))->SetAsInteger(l.privacy);
      t.FieldByName(QStringLiteral("TYPE_ID"))->SetAsInteger(l.typeId);
      t.FieldByName(QStringLiteral("RESOURCE_URL"))->SetAsString(l.resourceUrl);
    });
    PlaceInTree(target, model_->MakeNode(dbid, l.title, false, store_->User().id, l.privacy, false));
    ++added;
  }
  // A moved link lost its node when it was cut, so the level is read again to show it; inserted
  // links already got theirs above.
  if (moved && !FavoritesModel::NeedsFill(target)) model_->FillFavoritesLevel(target);
  return added;
}

// Each address serves as both title and URL, and repeated addresses give separate links.
int FavoritesCommands::PasteAddresses(FavoriteNode* selected, const QStringList& addresses) {
  if (!selected) return 0;
  FavoriteNode* target = TargetFolder(selected);
  const int parent = target->Parent ? target->Data : 0;
  int added = 0;
  for (const QString& a : addresses) {
    const int dbid = InsertRow(parent, a, a, false, [](TAdsTable& t) {
      t.FieldByName(QStringLiteral("TYPE_ID"))->SetAsInteger(0);
    });
    PlaceInTree(target, model_->MakeNode(dbid, a, false, store_->User().id, fpPrivate, false));
    ++added;
  }
  return added;
}

// The link is built on the GUID and not the DBID. It is empty for the root, for no selection and
// for a row that no longer exists.
QString FavoritesCommands::DirectUrl(FavoriteNode* node) {
  if (!node || !node->Data) return QString();
  const QVariantMap row = store_->ItemInfo(node->Data);
  if (row.isEmpty()) return QString();
  return QString::fromLatin1(kLaunchPrefix) + row.value(QStringLiteral("GUID")).toString().trimmed();
}

// Replaces the favourite's existing icon row or appends one. A failure cancels the pending edit,
// so the table kept open in icons_ can be used again.
void FavoritesCommands::StoreFavoriteIcon(int dbid, const QImage& icon) {
  if (!icons_) {
    icons_ = std::make_unique<TAdsTable>(conn_);
    icons_->SetTableName(QStringLiteral("fav_ico"));
    OpenEncryptedTable(*icons_);
  }
  icons_->Refresh();
  if (icons_->Locate(QStringLiteral("FAV_ID"), dbid)) {
    icons_->Edit();
  } else {
    icons_->Append();
    icons_->FieldByName(QStringLiteral("FAV_ID"))->SetAsInteger(dbid);
  }
  try {
    icons_->FieldByName(QStringLiteral("ICO"))->SetAsBytes(BitmapBytes(icon));
    icons_->Post();
  } catch (...) {
    icons_->Cancel();
    throw;
  }
}

// With `marked` the marked pages go side by side into a new top folder; otherwise pages of every
// kind but 3 are stored nested as they were opened.
QString FavoritesCommands::SavePagesAsFolder(const QString& name, const std::vector<PageToSave>& pages, bool marked,
                                             int* folderOut) {
  if (name.trimmed().isEmpty()) return QString::fromLatin1(kMsgEmptyFolderName);
  std::vector<int> written;
  try {
    const int folder = InsertRow(0, name, QString(), true);
    written.push_back(folder);
    QHash<int, int> stored;  // page id -> DBID
    for (const PageToSave& page : pages) {
      if (marked ? !page.marked : page.kind == 3) continue;
      // Page 2 opened from page 1 goes under the row of page 1, provided that page 1 came earlier
      // in the list. If the parent was skipped or comes later, the page goes directly into the
      // folder.
      const int parent = marked ? folder : stored.value(page.parentId, folder);
      const int dbid = InsertRow(parent, page.title, page.url, false);
      written.push_back(dbid);
      QImage icon = SiteIcon ? SiteIcon(page.url) : QImage();
      if (icon.isNull()) {
        icon = QImage(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
      }
      // The copy cuts or pads the image to 16 by 16 pixels and does not scale it.
      StoreFavoriteIcon(dbid, icon.copy(0, 0, 16, 16));
      if (!marked) stored.insert(page.id, dbid);
    }
    if (folderOut) *folderOut = folder;
    if (FavoriteNode* root = model_->Root())
      PlaceInTree(root, model_->MakeNode(folder, name, true, store_->User().id, fpPrivate, written.size() > 1));
  } catch (...) {
    // All or nothing: take back what was written before the failure.
    for (int id : written) {
      // Each removal has its own guard, so one failure does not keep the others from being tried,
      // and the first exception is still the one rethrown below.
      try {
        DeleteRow(id);
        if (icons_ && icons_->Locate(QStringLiteral("FAV_ID"), id)) icons_->Delete();
      } catch (...) {
      }
    }
    throw;
  }
  return QString();
}

// Returns a message when the title or address is blank, otherwise an empty string. `dbidOut` is
// set before the icon is stored, so the caller knows the new row even if that step throws.
QString FavoritesCommands::AddFavorite(FavoriteNode* selected, const NewLink& link, int* dbidOut) {
  const QString title = link.title.trimmed(), url = link.url.trimmed();
  if (title.isEmpty()) return QString::fromLatin1(kMsgEmptyTitle);
  if (url.isEmpty()) return QString::fromLatin1(kMsgEmptyUrl);
  FavoriteNode* target = TargetFolder(selected);
  const int parent = target && target->Parent ? target->Data : 0;
  const int dbid = InsertRow(parent, title, url, false, [&](TAdsTable& t) {
    t.FieldByName(QStringLiteral("RATING"))->SetAsInteger(RatingOfRank(link.rankIndex));
    t.FieldByName(QStringLiteral("LOGIN"))->SetAsBoolean(link.login);
    t.FieldByName(QStringLiteral("STICKY_TITLE"))->SetAsBoolean(link.sticky);
  });
  if (dbidOut) *dbidOut = dbid;
  if (!link.icon.isNull()) StoreFavoriteIcon(dbid, link.icon);
  auto node = model_->MakeNode(dbid, title, false, store_->User().id, fpPrivate, false);
  PlaceInTree(target, std::move(node));
  return QString();
}

// `field` has to name a column that takes an integer. False means that the row is gone or belongs
// to another user and the caller is no administrator; a conflict with `read` comes as an exception
// instead.
bool FavoritesCommands::SetLinkValue(int dbid, const QString& field, int value, const FavoriteRowRead* read) {
  TAdsTable& t = Items();
  if (!t.Locate(QStringLiteral("DBID"), dbid)) return false;
  const FavoriteUser user = store_->User();
  if (t.FieldByName(QStringLiteral("USERID"))->AsInteger() != user.id && !user.admin) return false;
  store_->EditRow(&t, read, [&] { t.FieldByName(field)->SetAsInteger(value); });
  return true;
}

}  // namespace velm::favorites
