/*
 * Reads and writes the favorites table through one shared query, q_, and supplies the event
 * handlers for table components that edit the same rows. A method typically sets its statement
 * with Query, binds parameters, runs it and copies the result out, because the next Query call
 * discards it. What a user may see follows from User(): own rows, public rows, or everything for
 * an admin. For attached tables, BeforeEdit keeps the row's values in a Snapshot, and BeforePost
 * fills in a GUID and compares the columns being written with the stored row, throwing
 * EFavoriteChanged on a difference. EditAsRead has to come before Edit for its values to count.
 */
#include "favorites/FavoritesStore.h"

#include "favorites/LoginData.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsSettings.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/Sqlite.h"
#include "platform/core/Guard.h"
#include "store/Constantsu.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace velm::favorites {

namespace {

// The engine gives whole numbers as 64-bit values: read those directly, as
// a general conversion costs more than the rest of a row's reading.
int IntOf(const QVariant& v) {
  return v.typeId() == QMetaType::LongLong ? int(*static_cast<const qint64*>(v.constData())) : v.toInt();
}

// The same, read from a statement's row: a whole number as it is, any other
// value as its QVariant converts (text that is no number reads as 0, as the
// level's fields read it, where the table layer's reader refuses it).
int IntOf(const velm::ads::Statement& st, int column) {
  return sqlite3_column_type(st.get(), column) == SQLITE_INTEGER ? int(st.Int64(column)) : IntOf(st.Column(column));
}
bool IsPublic(const QVariant& privacy) { return PrivacyValue(privacy) == fpPublic; }

// The visible children of a folder. The first child's DBID comes from a
// sub-select instead of a join, so an item with n children is read once and
// not n times; the readers only ask whether there is a child.
constexpr const char* kSubItemsSql =
    "select f.DBID, f.GUID, f.USERID, f.LOGIN, f.TYPE_ID, \n"
    "f.IS_FOLDER, f.TITLE, f.URL, f.PRIVATE, f.\"ORDER\", \n"
    "(select f2.DBID from favorites f2 where f2.parentid=f.dbid limit 1) as DBID2\n"
    "from favorites f\n"
    "where f.parentid=:id\n"
    "and (true=:a or f.userid=:u or f.private=0 or f.private is null)\n"
    "order by f.\"ORDER\"";

}  // namespace

// An empty PRIVATE reads as 0, the same as public, which is why the visibility queries accept both
// 0 and null.
int PrivacyValue(const QVariant& privacy) { return privacy.isValid() && !privacy.isNull() ? IntOf(privacy) : 0; }

bool FlagValue(const QVariant& flag) {
  return flag.typeId() == QMetaType::LongLong ? *static_cast<const qint64*>(flag.constData()) != 0 : flag.toBool();
}

int OwnCode(bool folder, int ownerId, const QVariant& privacy, int userId) {
  // Another user's row gives 0 even to an admin; admin rights are added separately, as in
  // ActionsForSelection.
  if (ownerId != userId) return 0;
  // Clamping keeps the result within 1 to 3, so it fits the two low bits of the flags. For an own
  // link, PRIVATE null gives 1, 2 gives 3, and a stray 7 also gives 3.
  const int p = std::clamp(PrivacyValue(privacy), 0, 2);
  if (folder) return p == fpPrivate ? 3 : p == fpProtected ? 2 : 1;
  return 1 + p;
}

int NodeFlags(bool folder, int ownerId, const QVariant& privacy, int userId) {
  // FavoriteNode::OwnCode masks the code out of this sum again, so the folder flag must not share
  // bits with the mask.
  return (folder ? kFolderFlag : 0) + OwnCode(folder, ownerId, privacy, userId);
}

// The same condition stands as SQL in kSubItemsSql, ItemInfo and VisibleFavoriteDbidOfGuid; a
// change here has to be made there too.
bool VisibleInTree(int ownerId, const QVariant& privacy, const FavoriteUser& user) {
  return user.admin || ownerId == user.id || IsPublic(privacy);
}

bool GivenByItemInfo(int ownerId, const QVariant& privacy, const FavoriteUser& user) {
  return VisibleInTree(ownerId, privacy, user);
}

// Moving asks for visibility, not ownership: another user's public row may be moved.
bool MayMove(int ownerId, const QVariant& privacy, const FavoriteUser& user) {
  return VisibleInTree(ownerId, privacy, user);
}

// Draws kGuidLength characters from the alphabet and starts over while `taken` reports the result
// as used. Without a callback the first draw is returned. There is no limit on attempts, so a
// callback that never answers false would keep the loop running.
QString DrawGuid(QRandomGenerator& random, const std::function<bool(const QString&)>& taken) {
  static constexpr quint32 kAlphabetSize = std::char_traits<char>::length(kGuidAlphabet);
  for (;;) {
    char16_t chars[kGuidLength];
    for (char16_t& c : chars) c = char16_t(kGuidAlphabet[random.bounded(kAlphabetSize)]);
    QString guid = QString::fromUtf16(chars, kGuidLength);
    if (!taken || !taken(guid)) return guid;
  }
}

EFavoriteChanged::EFavoriteChanged(int id) : std::runtime_error(kMsgChangedMeanwhile), dbid(id) {}

// The values of an edited row as they were read: when the edit began, or
// earlier by a dialog or command (`expected`, for the next edit only).
struct FavoritesStore::Snapshot {
  TDataSet* table = nullptr;
  // Stays 0 until BeforeEdit has run for this table; BeforePost then has nothing to compare.
  int dbid = 0;
  QVariantMap values;
  // A dbid of 0 in here means that no earlier reading was handed over.
  FavoriteRowRead expected;
};

FavoritesStore::FavoritesStore(TAdsConnection* connection, UserSource user)
    : conn_(connection), user_(std::move(user)), q_(std::make_unique<TAdsQuery>(connection)) {
  q_->Name = QStringLiteral("qFavorites");
  LoginData::RegisterPasswords(*q_);
  Now = [] { return QDateTime::currentDateTime(); };
}

FavoritesStore::~FavoritesStore() = default;

// Hands out the one shared query, so a result is valid only until the next call, and methods that
// call each other must copy their rows first. GuidExists, and through it MakeGuid, reuses the
// query as well.
TAdsQuery& FavoritesStore::Query(const QString& sql) {
  q_->Close();
  q_->SQL.SetText(sql);
  return *q_;
}

std::vector<FavoriteLevelRow> FavoritesStore::SubItems(int folder, bool withUrls) {
  const FavoriteUser user = User();
  TAdsQuery& q = Query(QLatin1String(kSubItemsSql));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(folder);
  q.ParamByName(QStringLiteral("a"))->SetAsBoolean(user.admin);
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(user.id);
  // The rows go straight into the level's values: a level is read whole
  // and often, and nothing else wants the query's own rows and fields. Only
  // the columns a reader uses are converted.
  std::vector<FavoriteLevelRow> rows;
  q.ReadRows([&](const velm::ads::Statement& st) {
    FavoriteLevelRow& row = rows.emplace_back();
    // Column numbers follow the select list of kSubItemsSql: 0 DBID, 2 USERID, 5 IS_FOLDER, 6
    // TITLE, 7 URL, 8 PRIVATE, 10 DBID2. Reordering that list silently shifts these fields.
    row.dbid = IntOf(st, 0);
    row.userId = IntOf(st, 2);
    row.isFolder = st.Column(5);
    row.title = velm::ads::ColumnAsString(st, 6);
    if (withUrls) row.url = velm::ads::ColumnAsString(st, 7);
    row.privacy = st.Column(8);
    row.firstChild = IntOf(st, 10);
  });
  return rows;
}

// Returns the row as a map by field name. The map is empty both when the row does not exist and
// when the user may not see it, so callers cannot tell the two apart. Names keep the query's
// spelling, unlike ReadRow, which makes them upper case.
QVariantMap FavoritesStore::ItemInfo(int dbid) {
  const FavoriteUser user = User();
  TAdsQuery& q = Query(QStringLiteral(
      "select * from favorites\nwhere \n  DBID=:parentid \nand\n"
      "  ((USERID=:userid)or(private = 0)or(private is null) or (true=:is_admin))"));
  q.ParamByName(QStringLiteral("parentid"))->SetAsInteger(dbid);
  q.ParamByName(QStringLiteral("userid"))->SetAsInteger(user.id);
  q.ParamByName(QStringLiteral("is_admin"))->SetAsBoolean(user.admin);
  q.Open();
  QVariantMap row;
  if (!q.IsEmpty())
    for (int i = 0; i < q.FieldCount(); ++i) row.insert(q.Fields(i)->FieldName(), q.Fields(i)->Value());
  q.Close();
  return row;
}

namespace {
int CountOf(TAdsQuery& q) {
  q.Open();
  // Takes the first field of the first row, so it also serves MAX and the "first DBID" lookups; no
  // row gives 0.
  const int n = q.IsEmpty() ? 0 : q.Fields(0)->AsInteger();
  q.Close();
  return n;
}
}  // namespace

// Counts direct children that belong to others and are not public. For an admin, rows with PRIVATE
// 2 are left out, so of two foreign rows with PRIVATE 1 and 2 an admin gets 1 and another user 2.
// A row with an empty USERID makes the comparison null and is not counted.
int FavoritesStore::SubItemsNotMyCount(int folder) {
  const FavoriteUser user = User();
  TAdsQuery& q = Query(QStringLiteral(
      "select count(*) from favorites\nwhere\n  PARENTID=:parentid\nand\n  (NOT(USERID=:userid)AND\n"
      "   (private > 0)AND\n   NOT(private is null)AND\n   NOT((private = 2)and (true=:is_admin)))"));
  q.ParamByName(QStringLiteral("parentid"))->SetAsInteger(folder);
  q.ParamByName(QStringLiteral("userid"))->SetAsInteger(user.id);
  q.ParamByName(QStringLiteral("is_admin"))->SetAsBoolean(user.admin);
  return CountOf(q);
}

int FavoritesStore::SubItemsCount(int folder) {
  TAdsQuery& q = Query(QStringLiteral(
      "select count(*) from favorites where parentid=:p\nand ((USERID=:u)or(private = 0))"));
  q.ParamByName(QStringLiteral("p"))->SetAsInteger(folder);
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(User().id);
  return CountOf(q);
}

// Counts direct children whoever owns them, so the result can exceed what the tree shows the user.
int FavoritesStore::SubItemsCountAll(int folder) {
  TAdsQuery& q = Query(QStringLiteral("select count(*) from favorites where parentid=:p"));
  q.ParamByName(QStringLiteral("p"))->SetAsInteger(folder);
  return CountOf(q);
}

// Updates the row directly, past the table events: no snapshot is compared and no ownership is
// tested, so the caller has to settle the rights first.
void FavoritesStore::SetPrivacy(int dbid, FavoritePrivacy privacy) {
  TAdsQuery& q = Query(QStringLiteral("update favorites\nset private = :v\nwhere \n  dbid=:parentid "));
  q.ParamByName(QStringLiteral("v"))->SetAsInteger(int(privacy));
  q.ParamByName(QStringLiteral("parentid"))->SetAsInteger(dbid);
  q.ExecSQL();
}

void FavoritesStore::DeleteItem(int dbid) {
  q_->Close();
  // The row and its log-in data are deleted in one batch that shares the :parentid parameter, here
  // the item's own DBID. Children of a folder are not touched.
  q_->ExecSQLBatch(QStringList{QStringLiteral("delete from favorites\nwhere \n  dbid=:parentid ")} +
                       LoginData::DeleteStatements(QStringLiteral("parentid"), conn_),
                   {{QStringLiteral("parentid"), dbid}});
}

bool FavoritesStore::Exists(int dbid) {
  TAdsQuery& q = Query(QStringLiteral("select count(*) from favorites where DBID=:d"));
  q.ParamByName(QStringLiteral("d"))->SetAsInteger(dbid);
  q.Open();
  const bool found = q.Fields(0)->AsInteger() > 0;
  q.Close();
  return found;
}

void FavoritesStore::RecordVisit(int dbid, int user, const QDateTime& when) {
  TAdsQuery& q = Query(QStringLiteral("update favorites set LAST_USERID=:u, LAST_VISIT_TIME=:t where DBID=:d"));
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(user);
  q.ParamByName(QStringLiteral("t"))->SetAsDateTime(when);
  q.ParamByName(QStringLiteral("d"))->SetAsInteger(dbid);
  q.ExecSQL();
}

int FavoritesStore::MaxFavoriteOrder(int parent) {
  try {
    TAdsQuery& q = Query(QStringLiteral("select MAX(\"ORDER\") from favorites where PARENTID=:p"));
    q.ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
    return CountOf(q);
  } catch (...) {
    // A folder whose order cannot be read is an error: guessing 0 would put
    // the new row among the first ones.
    GuardCaught(__LINE__, ": FavoritesStore::MaxFavoriteOrder Exception:\n");
    q_->Close();
    throw;
  }
}

bool FavoritesStore::IsFavoriteFolder(int dbid) {
  try {
    TAdsQuery& q = Query(QStringLiteral("select IS_FOLDER from favorites where DBID=:d"));
    q.ParamByName(QStringLiteral("d"))->SetAsInteger(dbid);
    q.Open();
    // A DBID without a row counts as a folder. That lets the root's 0 through as a parent although
    // it has no IS_FOLDER to read.
    const bool folder = q.IsEmpty() || q.Fields(0)->AsBoolean();
    q.Close();
    return folder;
  } catch (...) {
    GuardCaught(__LINE__, ": FavoritesStore::IsFavoriteFolder Exception:\n");
    q_->Close();
    throw;
  }
}

// Places `moved` directly before or after `reference` among the rows of one kind in `parent` and
// renumbers them from 0. With rows 10, 20, 30, 40, moving 40 before 20 gives the list 10, 40, 20,
// 30, so 40 gets 1, 20 gets 2 and 30 gets 3. `moved` must already be stored under `parent`, since
// only rows read from there are updated. Returns false when a row's order changed meanwhile.
bool FavoritesStore::RenumberFavoriteOrder(int moved, int reference, bool isFolder, int parent, bool placeBefore) {
  // Rows whose IS_FOLDER is empty belong to neither kind and keep their ORDER.
  TAdsQuery& q = Query(QStringLiteral(
      "select DBID, \"ORDER\" from favorites where PARENTID=:p and IS_FOLDER=:f order by \"ORDER\", DBID"));
  q.ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
  q.ParamByName(QStringLiteral("f"))->SetAsBoolean(isFolder);
  q.Open();
  struct Row {
    int dbid;
    QVariant order;
  };
  // Copied out because the updates below run on the same shared query.
  std::vector<Row> rows;
  for (int r = 0; r < q.RecordCount(); ++r) rows.push_back({q.RowValue(r, 0).toInt(), q.RowValue(r, 1)});
  q.Close();
  std::vector<int> list;
  for (const Row& row : rows) {
    // `moved` leaves its old place here and comes back only beside `reference`. If `reference` is
    // not in the list, `moved` never returns to it and gets position -1, which sorts it before the
    // others.
    if (row.dbid == moved) continue;
    if (row.dbid == reference) {
      list.push_back(placeBefore ? moved : reference);
      list.push_back(placeBefore ? reference : moved);
    } else {
      list.push_back(row.dbid);
    }
  }
  for (const Row& row : rows) {
    const auto at = std::find(list.begin(), list.end(), row.dbid);
    const int position = at == list.end() ? -1 : int(at - list.begin());
    // Rows already in place are not written, so a move between neighbours in a well-numbered
    // folder costs two updates. An empty ORDER is always written, even for position 0, as toInt
    // alone would make it look like 0.
    if (row.order.isValid() && !row.order.isNull() && row.order.toInt() == position) continue;
    // Written only where the row still holds the order it was read with.
    TAdsQuery& u = Query(QStringLiteral(
        "update favorites set \"ORDER\"=:n where DBID=:d and (\"ORDER\"=:o or (\"ORDER\" is null and :o is null))"));
    u.ParamByName(QStringLiteral("n"))->SetAsInteger(position);
    u.ParamByName(QStringLiteral("d"))->SetAsInteger(row.dbid);
    // An empty order has to be bound as null: "ORDER"=:o is never true for null, and the second
    // half of the condition catches that case.
    u.ParamByName(QStringLiteral("o"))->SetValue(row.order.isNull() ? QVariant() : row.order);
    u.ExecSQL();
    // No row matched, so another program changed the order or deleted the row. Updates made
    // earlier in this loop are not undone here; taking them back needs a transaction around the
    // call.
    if (u.RowsAffected() == 0) return false;
  }
  return true;
}

bool FavoritesStore::GuidExists(const QString& guid) {
  TAdsQuery& q = Query(QStringLiteral("select count(*) from favorites where GUID=:g"));
  q.ParamByName(QStringLiteral("g"))->SetAsString(guid);
  return CountOf(q) > 0;
}

QString FavoritesStore::MakeGuid() {
  QRandomGenerator* random = random_ ? random_ : QRandomGenerator::system();
  // The check covers GUIDs stored at this moment and reserves nothing. It runs on the shared
  // query, so a result still open there is lost.
  return DrawGuid(*random, [this](const QString& g) { return GuidExists(g); });
}

int FavoritesStore::FavoriteDbidOfGuid(const QString& guid) {
  // Text of another length cannot be a generated GUID, so the store is not asked.
  if (guid.size() != kGuidLength) return 0;
  try {
    TAdsQuery& q = Query(QStringLiteral("select DBID from favorites where GUID=:g order by DBID"));
    q.ParamByName(QStringLiteral("g"))->SetAsString(guid);
    return CountOf(q);
  } catch (...) {
    GuardCaught(__LINE__, ": FavoritesStore::FavoriteDbidOfGuid Exception:\n");
    q_->Close();
    throw;
  }
}

// Unlike FavoriteDbidOfGuid it skips rows the user may not see. When several rows share a GUID,
// the lowest visible DBID wins, even if a hidden row has a lower one.
int FavoritesStore::VisibleFavoriteDbidOfGuid(const QString& guid) {
  if (guid.size() != kGuidLength) return 0;
  const FavoriteUser user = User();
  TAdsQuery& q = Query(QStringLiteral(
      "select DBID from favorites where GUID=:g\n"
      "and (true=:a or USERID=:u or private=0 or private is null) order by DBID"));
  q.ParamByName(QStringLiteral("g"))->SetAsString(guid);
  q.ParamByName(QStringLiteral("a"))->SetAsBoolean(user.admin);
  q.ParamByName(QStringLiteral("u"))->SetAsInteger(user.id);
  return CountOf(q);
}

QString FavoritesStore::FavoriteUrl(int dbid) {
  TAdsQuery& q = Query(QStringLiteral("select URL from favorites where DBID=:d"));
  q.ParamByName(QStringLiteral("d"))->SetAsInteger(dbid);
  q.Open();
  const QString url = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
  q.Close();
  return url;
}

// ---- Rules of the table components -------------------------------------------------

void FavoritesStore::NewRecordDefaults(TDataSet* row, bool typeDefault) {
  const int user = User().id;
  // One clock reading serves both time fields, so a new row's last visit equals its creation.
  const QDateTime now = Now();
  row->FieldByName(QStringLiteral("USERID"))->SetAsInteger(user);
  row->FieldByName(QStringLiteral("CREATION_TIME"))->SetAsDateTime(now);
  row->FieldByName(QStringLiteral("PRIVATE"))->SetAsInteger(fpPrivate);
  row->FieldByName(QStringLiteral("LAST_USERID"))->SetAsInteger(user);
  row->FieldByName(QStringLiteral("LAST_VISIT_TIME"))->SetAsDateTime(now);
  if (typeDefault) row->FieldByName(QStringLiteral("TYPE_ID"))->SetAsInteger(0);
}

// Finds the snapshot of a table or makes an empty one. Snapshots are held by pointer, so the
// address returned stays valid while the vector grows, until DetachTable drops it.
FavoritesStore::Snapshot* FavoritesStore::SnapshotFor(TDataSet* row) {
  for (auto& s : snapshots_)
    if (s->table == row) return s.get();
  snapshots_.push_back(std::make_unique<Snapshot>());
  snapshots_.back()->table = row;
  return snapshots_.back().get();
}

// Reads a row whole for a later comparison, whoever owns it. Names are stored in upper case, the
// form in which CheckUnchanged and ChangedColumns look them up. A missing row leaves `values`
// empty, which a later post takes as a reason to refuse.
FavoriteRowRead FavoritesStore::ReadRow(int dbid) {
  FavoriteRowRead read;
  read.dbid = dbid;
  TAdsQuery& q = Query(QStringLiteral("select * from favorites where DBID=:d"));
  q.ParamByName(QStringLiteral("d"))->SetAsInteger(dbid);
  q.Open();
  for (int i = 0; i < q.FieldCount(); ++i) {
    const QString name = q.Fields(i)->FieldName().toUpper();
    // Field types are noted even when no row came back, because ChangedColumns compares by them
    // without a query of its own.
    types_.insert(name, int(q.Fields(i)->DataType()));
    if (!q.IsEmpty()) read.values.insert(name, q.Fields(i)->Value());
  }
  q.Close();
  return read;
}

void FavoritesStore::EditAsRead(TDataSet* table, const FavoriteRowRead& read) { SnapshotFor(table)->expected = read; }

// Runs one complete edit: Edit, the caller's changes, Post. On an attached table Edit triggers
// BeforeEdit, which picks up `read`, and Post triggers BeforePost, which may throw
// EFavoriteChanged. Any exception from the change or the post cancels the edit, so the table is
// not left in edit state, and then goes on to the caller.
void FavoritesStore::EditRow(TDataSet* table, const FavoriteRowRead* read, const std::function<void()>& change) {
  if (read) EditAsRead(table, *read);
  table->Edit();
  try {
    change();
    table->Post();
  } catch (...) {
    table->Cancel();
    throw;
  }
}

void FavoritesStore::BeforeEdit(TDataSet* row) {
  Snapshot* s = SnapshotFor(row);
  s->dbid = row->FieldByName(QStringLiteral("DBID"))->AsInteger();
  s->values.clear();
  // Taken out and cleared in one step, even when it belongs to another row, so an old reading
  // cannot slip into a later edit.
  const FavoriteRowRead expected = std::exchange(s->expected, {});
  if (expected.dbid != 0 && expected.dbid == s->dbid) {
    s->values = expected.values;  // empty (no row when read): refused at post
    return;
  }
  for (int i = 0; i < row->FieldCount(); ++i) {
    TField* f = row->Fields(i);
    // Only fields stored in the table count; calculated and lookup fields have no column to
    // compare with.
    if (f->FieldKind() == fkData) s->values.insert(f->FieldName().toUpper(), f->Value());
  }
}

namespace {

bool IsNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A stored time as a day number: a number, a date and time, or text in
// either form (as another program may have written it); NaN when it is none.
double DayNumberOf(const QVariant& v, TFieldType type) {
  if (v.typeId() == QMetaType::QDateTime) return ToDayNumber(v.toDateTime());
  if (v.typeId() == QMetaType::QDate) return ToDayNumber(v.toDate());
  // Numbers count as day numbers already; a value that does not convert becomes NaN, and
  // SameStoredValue then falls back to comparing text.
  if (v.typeId() != QMetaType::QString) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : std::nan("");
  }
  double days = 0;
  return velm::ads::DayNumberOfText(v.toString(), type, &days) ? days : std::nan("");
}

// Text counts as true only for true, t, yes and 1, the words in any case and with blanks around
// them ignored; other text, such as "2", is false. Other types are true when they are not zero.
bool FlagOf(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed();
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0 ||
           s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
  }
  return v.toDouble() != 0 || v.toBool();
}

QString WithoutTrailingBlanks(QString s) {
  int end = int(s.size());
  while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
  s.truncate(end);
  return s;
}

}  // namespace

// Compares two values by the field's type instead of their QVariant form, since the same stored
// value may arrive as a number from one reader and as text from another. Without this, an
// untouched row could look changed and its post be refused.
bool SameStoredValue(int fieldType, const QVariant& a, const QVariant& b) {
  const bool an = IsNullValue(a), bn = IsNullValue(b);
  // Null equals only null: an emptied field differs from "" and from 0.
  if (an || bn) return an == bn;
  const auto type = TFieldType(fieldType);
  switch (type) {
    case ftString:
      // Trailing blanks do not count in a string field, so "abc" equals "abc  "; a memo is
      // compared exactly.
      return WithoutTrailingBlanks(a.toString()) == WithoutTrailingBlanks(b.toString());
    case ftMemo:
      return a.toString() == b.toString();
    case ftBoolean:
      return FlagOf(a) == FlagOf(b);
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const double x = DayNumberOf(a, type), y = DayNumberOf(b, type);
      if (std::isnan(x) || std::isnan(y)) return a.toString() == b.toString();
      // A day has 86400000 milliseconds, so times one millisecond apart differ while rounding in
      // the day number does not.
      return std::abs(x - y) < 0.5 / 86400000.0;  // within half a millisecond
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      bool ok1 = false, ok2 = false;
      const double x = a.toDouble(&ok1), y = b.toDouble(&ok2);
      if (!ok1 || !ok2) return a.toString() == b.toString();
      return std::abs(x - y) < 1e-9;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      bool ok1 = false, ok2 = false;
      // Going through trimmed text lets 42, "42 " and "42.0" compare as equal.
      const double x = a.toString().trimmed().toDouble(&ok1), y = b.toString().trimmed().toDouble(&ok2);
      if (!ok1 || !ok2) return a.toString() == b.toString();
      return std::llround(x) == std::llround(y);
    }
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
      return a.toByteArray() == b.toByteArray();
    default:
      break;
  }
  // For field types not listed above, bytes on either side force a comparison as bytes; otherwise
  // the text decides.
  if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray) return a.toByteArray() == b.toByteArray();
  return a.toString() == b.toString();
}

// Reads the row again and throws EFavoriteChanged if one of `columns` no longer holds the value in
// `read`. Only these columns matter: when another user changed URL, a post that sets TITLE still
// passes, but if TITLE changed too it is refused.
void FavoritesStore::CheckUnchanged(const FavoriteRowRead& read, const QStringList& columns) {
  TAdsQuery& q = Query(QStringLiteral("select * from favorites where DBID=:d"));
  q.ParamByName(QStringLiteral("d"))->SetAsInteger(read.dbid);
  q.Open();
  // A row deleted since, or one that was already missing when read, counts as changed.
  bool same = !q.IsEmpty() && !read.values.isEmpty();
  for (int i = 0; same && i < q.FieldCount(); ++i) {
    TField* f = q.Fields(i);
    const QString name = f->FieldName().toUpper();
    types_.insert(name, int(f->DataType()));
    // A column that the earlier reading does not contain is passed over, not reported as a change.
    if (columns.contains(name, Qt::CaseInsensitive) && read.values.contains(name))
      same = SameStoredValue(int(f->DataType()), read.values.value(name), f->Value());
  }
  q.Close();
  if (!same) throw EFavoriteChanged(read.dbid);
}

// Lists, in upper case, the columns whose values differ between two readings. Types come from
// types_, filled by ReadRow and CheckUnchanged; a column not seen there is compared as bytes or
// text. A name missing from one reading counts as null, so against a deleted row each column with
// a value is reported.
QStringList FavoritesStore::ChangedColumns(const FavoriteRowRead& before, const FavoriteRowRead& now,
                                           const QStringList& columns) {
  QStringList changed;
  for (const QString& column : columns) {
    const QString name = column.toUpper();
    const int type = types_.value(name, int(ftUnknown));
    if (!SameStoredValue(type, before.values.value(name), now.values.value(name))) changed << name;
  }
  return changed;
}

void FavoritesStore::BeforePost(TDataSet* row) {
  // The columns this write sets, before the GUID rule adds its own.
  QStringList written;
  if (row->State() == dsEdit)
    for (int i = 0; i < row->FieldCount(); ++i)
      if (row->FieldAssigned(row->Fields(i))) written << row->Fields(i)->FieldName().toUpper();
  TField* guid = row->FieldByName(QStringLiteral("GUID"));
  // Applies to inserts and edits alike, so an old row without a GUID gets one the next time it is
  // posted.
  if (guid->AsString().isEmpty()) guid->SetAsString(MakeGuid());
  // A new row has no stored counterpart to compare with.
  if (row->State() != dsEdit) return;
  Snapshot* s = SnapshotFor(row);
  if (s->dbid == 0) return;
  // Throwing from this handler stops the post before anything is written.
  CheckUnchanged({s->dbid, s->values}, written);
}

// Hooks the store's rules into a table. The handlers hold `this`, so the table has to be detached
// before the store goes away. Only the table named tblLinks gets TYPE_ID 0 in new rows.
void FavoritesStore::AttachTable(TAdsTable* table) {
  const bool typeDefault = table->Name == QLatin1String("tblLinks");
  table->OnNewRecord = [this, typeDefault](TDataSet* ds) { NewRecordDefaults(ds, typeDefault); };
  table->BeforeEdit = [this](TDataSet* ds) { BeforeEdit(ds); };
  table->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
}

void FavoritesStore::DetachTable(TAdsTable* table) {
  table->OnNewRecord = nullptr;
  table->BeforeEdit = nullptr;
  table->BeforePost = nullptr;
  // Snapshots are found by the table's address, so one left behind could be matched with a later
  // table created at the same place.
  snapshots_.erase(std::remove_if(snapshots_.begin(), snapshots_.end(),
                                  [table](const auto& s) { return s->table == table; }),
                   snapshots_.end());
}

}  // namespace velm::favorites
