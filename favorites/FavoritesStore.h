#pragma once
// The shared favourites table: who may see and change a row, the rows of one
// folder, the order of a folder's rows, the row's GUID and the defaults of a
// new row. Headless: it works on a connection to the data folder and asks for
// the current user each time, so it follows log-ins.
//
//   FavoritesStore store(conn, [] { return FavoriteUser{dm->UserId, dm->UserAdmin}; });
//   for (const FavoriteLevelRow& r : store.SubItems(0)) …
//   store.RenumberFavoriteOrder(moved, reference, false, parent, false);
#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TAdsConnection;
class TAdsQuery;
class TAdsTable;
class TDataSet;

namespace velm::favorites {

// FavoritePrivacy, the values of PRIVATE (an empty PRIVATE counts as public).
enum FavoritePrivacy : int { fpPublic = 0, fpProtected = 1, fpPrivate = 2 };

// FavoriteNodeFlags: the folder bit and the own-code in its two low bits.
inline constexpr int kFolderFlag = 4;
inline constexpr int kOwnCodeMask = 3;

struct FavoriteUser {
  int id = 0;
  bool admin = false;
};

// One row of a folder as qSubItems gives it, with the values its readers
// use. firstChild tells whether the item holds at least one row (the
// query's DBID2).
struct FavoriteLevelRow {
  int dbid = 0;
  int userId = 0;
  QVariant isFolder;  // invalid when IS_FOLDER is empty
  QString title, url;
  QVariant privacy;   // invalid when PRIVATE is empty
  int firstChild = 0;  // DBID2: a child's DBID, 0 when none
};

// A stored PRIVATE value as a number (0 when empty), and a stored flag
// (IS_FOLDER, LOGIN) as true or false; whole numbers are read directly.
int PrivacyValue(const QVariant& privacy);
bool FlagValue(const QVariant& flag);
// The own-code of a row for a user: 0 for another user's row; for an own
// link 1 + PRIVATE clamped to 0..2; for an own folder 3 private, 2 protected, else 1.
int OwnCode(bool folder, int ownerId, const QVariant& privacy, int userId);
// FavoriteNodeFlags as stored in a node: 4 + own-code for a folder.
int NodeFlags(bool folder, int ownerId, const QVariant& privacy, int userId);
// Whether the user sees the row in trees and menus (qSubItems).
bool VisibleInTree(int ownerId, const QVariant& privacy, const FavoriteUser& user);
// Whether qItemInfo gives the row to the user: his own rows, public rows, and
// for an administrator every row he sees in the tree.
bool GivenByItemInfo(int ownerId, const QVariant& privacy, const FavoriteUser& user);
// Whether the user may move the row: its owner, an administrator, or anyone for a public row.
bool MayMove(int ownerId, const QVariant& privacy, const FavoriteUser& user);

// The 62 characters of a GUID and the GUID drawn from `random`, redrawn while
// `taken` says a GUID exists already.
inline constexpr const char* kGuidAlphabet = "QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm1234567890";
inline constexpr int kGuidLength = 10;
QString DrawGuid(QRandomGenerator& random, const std::function<bool(const QString&)>& taken);

// A write that found the row changed since it was read: nothing was written.
inline constexpr const char* kMsgChangedMeanwhile =
    "This favourite was changed by another user after it was read; nothing was saved. Reopen it and try again.";
class EFavoriteChanged : public std::runtime_error {
 public:
  explicit EFavoriteChanged(int dbid);
  const char* ClassName() const { return "EFavoriteChanged"; }
  int dbid;
};

// A row's stored values as a dialog or a command read them, to check a
// later write of the row against.
struct FavoriteRowRead {
  int dbid = 0;
  QVariantMap values;  // field name in upper case -> stored value; empty: no row
};

// Whether two values of a column of that type (TFieldType) hold the same
// stored value: text without its trailing blanks, numbers and flags by
// value, times as times, whether stored as day numbers or as text.
bool SameStoredValue(int fieldType, const QVariant& a, const QVariant& b);

class FavoritesStore {
 public:
  using UserSource = std::function<FavoriteUser()>;
  FavoritesStore(TAdsConnection* connection, UserSource user);
  ~FavoritesStore();
  FavoritesStore(const FavoritesStore&) = delete;
  FavoritesStore& operator=(const FavoritesStore&) = delete;

  FavoriteUser User() const { return user_(); }
  // The generator behind MakeGuid; the system's cryptographic one unless a
  // test gives a seeded one.
  void SetRandom(QRandomGenerator* random) { random_ = random; }

  // qSubItems: the visible children of a folder (0 the top level) in ORDER,
  // each item once. The tree shows no addresses: it reads a level without
  // them (`withUrls` false, url empty).
  std::vector<FavoriteLevelRow> SubItems(int folder, bool withUrls = true);
  // qItemInfo: one row's fields by name when the user may work on it; empty otherwise.
  QVariantMap ItemInfo(int dbid);
  // qSubItemsNotMyCount: children of a folder that block a change of the folder.
  int SubItemsNotMyCount(int folder);
  // qSubItemsCount (own and public children), qSubItemsCountAll (all children).
  int SubItemsCount(int folder);
  int SubItemsCountAll(int folder);
  // qMakePrivate / qMakeProtected / qMakeNonPrivate and qDeleteItem.
  void SetPrivacy(int dbid, FavoritePrivacy privacy);
  // Deletes the row with its log-in data (log-in row, learned forms, the
  // users' own log-in values) in one transaction.
  void DeleteItem(int dbid);
  // Whether a row with the DBID exists, whoever may see it.
  bool Exists(int dbid);
  // The visit of a link: LAST_USERID and LAST_VISIT_TIME.
  void RecordVisit(int dbid, int user, const QDateTime& when);

  // A query that fails is logged and thrown, never read as an answer.
  int MaxFavoriteOrder(int parent);
  bool IsFavoriteFolder(int dbid);  // true also for a row that is gone
  // Puts `moved` directly before or after `reference` among the folder's rows
  // of the same kind and numbers them from 0. False when a row of the folder
  // changed meanwhile (nothing from that row on is written then).
  bool RenumberFavoriteOrder(int moved, int reference, bool isFolder, int parent, bool placeBefore);
  // A GUID that no row has.
  QString MakeGuid();
  bool GuidExists(const QString& guid);
  // DBID of the row with that GUID (exact), 0 for a malformed or unknown GUID.
  int FavoriteDbidOfGuid(const QString& guid);
  // The same, only for a row the user sees.
  int VisibleFavoriteDbidOfGuid(const QString& guid);
  // URL of a row, empty when none.
  QString FavoriteUrl(int dbid);

  // Gives a table component on `favorites` the rules of its rows: defaults
  // for new rows, a GUID on post, and a check that an edited row still holds
  // the values it was read with.
  void AttachTable(TAdsTable* table);
  void DetachTable(TAdsTable* table);
  // The rules themselves (also for tests).
  void NewRecordDefaults(TDataSet* row, bool typeDefault);
  // The row as it is stored now (read when a dialog or command shows it).
  FavoriteRowRead ReadRow(int dbid);
  // Throws EFavoriteChanged when the row is gone or no longer holds the
  // values read in `columns` (the columns a write sets; others, such as the
  // visit that every launch records, are no conflict).
  void CheckUnchanged(const FavoriteRowRead& read, const QStringList& columns);
  // Of `columns`, those whose stored value differs between two reads of a row.
  QStringList ChangedColumns(const FavoriteRowRead& before, const FavoriteRowRead& now, const QStringList& columns);
  // The next edit of that row through `table` is checked against `read`
  // instead of the values the table holds when the edit begins.
  void EditAsRead(TDataSet* table, const FavoriteRowRead& read);
  // Edits the table's current row with `change` and posts it, checked against
  // `read` when given; on any failure nothing is kept and the error passes on.
  void EditRow(TDataSet* table, const FavoriteRowRead* read, const std::function<void()>& change);
  void BeforeEdit(TDataSet* row);
  void BeforePost(TDataSet* row);

  std::function<QDateTime()> Now;

 private:
  TAdsQuery& Query(const QString& sql);
  TAdsConnection* conn_;
  UserSource user_;
  QRandomGenerator* random_ = nullptr;
  std::unique_ptr<TAdsQuery> q_;
  QHash<QString, int> types_;  // column (upper case) -> TFieldType, as the last read found them
  struct Snapshot;
  std::vector<std::unique_ptr<Snapshot>> snapshots_;
  Snapshot* SnapshotFor(TDataSet* row);
};

}  // namespace velm::favorites
