/*
 * Moves trees of favourites between the database tables and the items of the exchange files.
 * Reading takes whole tables into memory, groups the rows by parent, sorts each group and builds
 * the items by recursion from the asked folder. Writing first settles which items fit their
 * fields, then inserts depth first, because a child row needs the new DBID of its parent. The
 * writer opens a table at its first use and starts a transaction on it at once. Write ends in
 * Finish, which commits, or on an exception in Abort, which rolls back.
 */
#include "favorites/FavoritesFileRows.h"

#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "store/Constantsu.h"

#include <QHash>

#include <algorithm>

namespace velm::favorites {

// ---- Reading the tables ----------------------------------------------------------

namespace {

// Gives every column type the text form the files use. A Double loses its fraction, so 3.7 becomes
// "3"; null and invalid values become empty.
QString Text(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (v.typeId() == QMetaType::Double) return QString::number(qint64(v.toDouble()));
  return v.toString();
}
bool IsTrue(const QVariant& v) { return v.isValid() && !v.isNull() && v.toBool(); }

// Rows of a query as maps of upper-case field names, keyed by one field.
class Rows {
 public:
  Rows(TAdsConnection* conn, const QString& table, const QString& sql) : q_(conn) {
    q_.AdsStmtSetTablePassword(table, TablePassword(table));
    q_.SQL.SetText(sql);
    q_.Open();
    // Names are stored in upper case, so callers of Value have to pass upper-case names whatever
    // the table's own spelling is.
    for (int i = 0; i < q_.FieldCount(); ++i) index_.insert(q_.Fields(i)->FieldName().toUpper(), i);
  }
  ~Rows() { q_.Close(); }
  TAdsQuery& Query() { return q_; }
  QVariant Value(const char* field) const {
    const int i = index_.value(QLatin1String(field), -1);
    // A column the table does not have gives an invalid value, which Text reads as empty, IsTrue
    // as false and toInt as 0, just as a null would be.
    return i < 0 ? QVariant() : q_.Fields(i)->Value();
  }

 private:
  TAdsQuery q_;
  QHash<QString, int> index_;
};

// Rows are kept in this form first, because the order among siblings is known only once the whole
// table has been read.
struct FavoriteRow {
  int dbid = 0, parent = 0, owner = 0;
  QVariant privacy, order;
  bool folder = false, login = false;
  QString title, url, guid;
  FavoriteSettings settings;
};

// Log-in data of the links that have it, read once for a whole export.
struct LoginData {
  QHash<int, FavoriteFileLogin> rows;                      // by LINK_ID
  // The DBID travels beside the form because FavoriteFileForm has no place for it, and For needs
  // it to find the form's elements.
  QHash<int, std::vector<std::pair<int, FavoriteFileForm>>> forms;  // by LINK_ID: (DBID, form)
  QHash<int, std::vector<std::pair<int, FavoriteFileElement>>> elements;  // by FORM_ID
  QHash<int, std::vector<FavoriteFileDetail>> details;     // by ELEMENT_ID

  // Each query lives in its own block, so it is closed before the next one opens. The rows are
  // joined later, in For, by hash lookups instead of a query for each link.
  void Load(TAdsConnection* conn) {
    {
      Rows r(conn, QStringLiteral("favorites_login"), QStringLiteral("select * from favorites_login"));
      for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next()) {
        const int link = r.Value("LINK_ID").toInt();
        if (rows.contains(link)) continue;  // the first row of a link counts
        FavoriteFileLogin l;
        l.method = Text(r.Value("METHOD"));
        l.startUrl = Text(r.Value("START_URL"));
        l.formIndex = Text(r.Value("FORM_INDEX"));
        l.login = Text(r.Value("LOGIN"));
        l.login2 = Text(r.Value("LOGIN2"));
        l.password = Text(r.Value("PASSWORD"));
        l.loginName = Text(r.Value("LOGIN_NAME"));
        l.login2Name = Text(r.Value("LOGIN2_NAME"));
        l.passwordName = Text(r.Value("PASSWORD_NAME"));
        l.submitType = Text(r.Value("SUBMIT_TYPE"));
        l.submitName = Text(r.Value("SUBMIT_NAME"));
        l.submitValue = Text(r.Value("SUBMIT_VALUE"));
        rows.insert(link, l);
      }
    }
    {
      // Forms without SUBMIT are not wanted. Their elements and details are still loaded below,
      // but For reaches elements through the forms, so they stay unused.
      Rows r(conn, QStringLiteral("link_form"), QStringLiteral("select DBID, LINK_ID, FORM_NUM from link_form where SUBMIT=true order by DBID"));
      for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next())
        forms[r.Value("LINK_ID").toInt()].push_back({r.Value("DBID").toInt(), {Text(r.Value("FORM_NUM")), {}}});
    }
    {
      // Ordering by DBID makes the elements of a form come out in ascending key order, as For
      // keeps the order of this list.
      Rows r(conn, QStringLiteral("link_element"), QStringLiteral("select * from link_element order by DBID"));
      for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next()) {
        FavoriteFileElement e;
        e.type = Text(r.Value("TYPE"));
        e.tag = Text(r.Value("TAG"));
        e.elementNum = Text(r.Value("ELEMENT_NUM"));
        e.checked = IsTrue(r.Value("CHECKED"));
        e.name = Text(r.Value("NAME"));
        e.value = Text(r.Value("VALUE"));
        elements[r.Value("FORM_ID").toInt()].push_back({r.Value("DBID").toInt(), std::move(e)});
      }
    }
    {
      Rows r(conn, QStringLiteral("link_detail"), QStringLiteral("select * from link_detail order by DBID"));
      for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next())
        details[r.Value("ELEMENT_ID").toInt()].push_back(
            {Text(r.Value("ELEMENT_NUM")), Text(r.Value("LABEL")), Text(r.Value("VALUE")), IsTrue(r.Value("CHECKED"))});
    }
  }

  // The block of one link; `smart` puts "#smart#" in place of the values.
  FavoriteFileLogin For(int link, bool smart) const {
    // A link without a favorites_login row gets an empty block with hasRow false, and any learned
    // forms are still attached to it.
    FavoriteFileLogin l;
    const auto row = rows.constFind(link);
    if (row != rows.constEnd()) l = *row;
    else l.hasRow = false;
    if (smart) {
      // The marker is set even where the stored value is empty or the row is missing. Method,
      // start address and field names go out as they are.
      l.login = l.login2 = l.password = QString::fromLatin1(kSmartValue);
    }
    for (const auto& [formId, form] : forms.value(link)) {
      FavoriteFileForm f = form;
      for (const auto& [elementId, element] : elements.value(formId)) {
        FavoriteFileElement e = element;
        if (smart && (e.type == QLatin1String("password") || e.type == QLatin1String("text")))
          e.value = QString::fromLatin1(kSmartValue);
        e.details = details.value(elementId);
        f.elements.push_back(std::move(e));
      }
      l.forms.push_back(std::move(f));
    }
    return l;
  }
};

}  // namespace

// Returns what lies below `folder`, not the folder itself. The tree is walked from the top, so
// items under a hidden folder are not reached, even if they would be visible by themselves.
std::vector<FavoriteFileItem> ReadFavoriteItems(TAdsConnection* conn, int folder, const FavoritesReadRules& rules) {
  QHash<int, std::vector<FavoriteRow>> children;
  bool anyLogin = false;
  {
    Rows r(conn, QStringLiteral("favorites"), QStringLiteral("select * from favorites"));
    for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next()) {
      FavoriteRow row;
      row.dbid = r.Value("DBID").toInt();
      row.parent = r.Value("PARENTID").toInt();
      row.owner = r.Value("USERID").toInt();
      row.privacy = r.Value("PRIVATE");
      const bool mine = rules.user.admin || row.owner == rules.user.id;
      // A null PARENTID would turn into 0 through toInt and put the row among the children of
      // folder 0, so it is tested on the raw value.
      if (row.dbid <= 0 || r.Value("PARENTID").isNull()) continue;
      // Under Own an administrator counts as the owner of every row. For user 5 without that
      // right, a row of user 7 is dropped there, while the other modes leave the decision to
      // VisibleInTree.
      if (rules.visibility == FileVisibility::Own ? !mine : !VisibleInTree(row.owner, row.privacy, rules.user)) continue;
      row.order = r.Value("ORDER");
      row.folder = IsTrue(r.Value("IS_FOLDER"));
      row.login = IsTrue(r.Value("LOGIN"));
      row.title = Text(r.Value("TITLE"));
      row.url = Text(r.Value("URL"));
      row.guid = Text(r.Value("GUID"));
      for (int i = 0; i < kFavoriteSettingCount; ++i) {
        const QVariant v = r.Value(kFavoriteSettings[size_t(i)].field);
        // A null column leaves the setting without a value, which is not the same as 0 or False.
        // Bool columns become 0 or 1 through toInt.
        if (v.isValid() && !v.isNull()) row.settings[size_t(i)] = v.toInt();
      }
      // The log-in tables are read only if at least one link needs them; the flag on a folder does
      // not count.
      anyLogin = anyLogin || (row.login && !row.folder);
      children[row.parent].push_back(std::move(row));
    }
  }
  // Folders come before links, then ORDER decides, then DBID. A link with ORDER 1, a folder with 5
  // and a folder without one end up as: folder without, folder with 5, link.
  for (auto& level : children)
    std::stable_sort(level.begin(), level.end(), [](const FavoriteRow& a, const FavoriteRow& b) {
      if (a.folder != b.folder) return a.folder;
      const bool an = !a.order.isValid() || a.order.isNull(), bn = !b.order.isValid() || b.order.isNull();
      if (an != bn) return an;  // empty ORDER first, as the engine sorts it
      if (!an && a.order.toInt() != b.order.toInt()) return a.order.toInt() < b.order.toInt();
      return a.dbid < b.dbid;
    });
  LoginData logins;
  if (anyLogin) logins.Load(conn);
  QHash<int, QByteArray> icons;
  {
    Rows r(conn, QStringLiteral("fav_ico"), QStringLiteral("select FAV_ID, ICO from fav_ico"));
    for (TAdsQuery& q = r.Query(); !q.Eof(); q.Next()) {
      const int id = r.Value("FAV_ID").toInt();
      // Where several icon rows name the same favourite, the first one read is kept.
      if (!icons.contains(id)) icons.insert(id, r.Value("ICO").toByteArray());
    }
  }

  QSet<int> seen;  // a damaged table may hold a cycle of parents
  // A std::function, because the lambda has to call itself by name. `children` is not changed
  // during the walk, so the references into it stay valid through the recursion.
  std::function<std::vector<FavoriteFileItem>(int)> level = [&](int parent) {
    std::vector<FavoriteFileItem> items;
    const auto it = children.constFind(parent);
    if (it == children.constEnd()) return items;
    for (const FavoriteRow& row : *it) {
      // Say 2 and 3 name each other as parent and folder 2 is read: 3 is taken, then 2 below it,
      // then 3 is found in `seen` and the recursion ends.
      if (seen.contains(row.dbid)) continue;
      seen.insert(row.dbid);
      FavoriteFileItem item;
      item.title = row.title;
      item.folder = row.folder;
      item.guid = row.guid;
      item.order = row.order;
      item.url = row.url;
      item.settings = row.settings;
      if (!row.folder) {
        if (row.login) {
          // Real log-in values need both the rule and ownership of the row. An administrator
          // reading another user's link gets the marker.
          const bool smart = !(rules.savePasswords && row.owner == rules.user.id);
          item.login = std::make_shared<FavoriteFileLogin>(logins.For(row.dbid, smart));
        }
        if (const auto icon = icons.constFind(row.dbid); icon != icons.constEnd()) item.icon = *icon;
      }
      item.children = level(row.dbid);
      items.push_back(std::move(item));
    }
    return items;
  };
  return level(folder);
}

// ---- Writing rows ----------------------------------------------------------------

struct FavoriteRowsWriter::Tables {
  // A pointer is null until Table opens that table, and Finish and Abort set it back to null. A
  // file without log-in data or icons therefore may leave those tables unopened.
  std::unique_ptr<TAdsTable> favorites, login, forms, elements, details, icons;
  std::vector<TField*> settings;
  // These fields belong to the `favorites` table object above and must not be used once it has
  // been reset.
  TField *parent = nullptr, *title = nullptr, *url = nullptr, *isFolder = nullptr, *user = nullptr,
         *created = nullptr, *privacy = nullptr, *lastUser = nullptr, *lastVisit = nullptr, *guid = nullptr,
         *order = nullptr, *loginFlag = nullptr, *dbid = nullptr;
};

// nowDays_ is computed from rules_, as the parameter has already been moved from. Members are
// initialised in the order the class declares them, so rules_ must be declared before nowDays_.
FavoriteRowsWriter::FavoriteRowsWriter(TAdsConnection* conn, FavoritesLoadRules rules)
    : conn_(conn), rules_(std::move(rules)), t_(std::make_unique<Tables>()), nowDays_(ToDayNumber(rules_.now)) {}

// After a Finish that went through, the pointers are null and this does nothing. Otherwise it
// rolls back what is still open.
FavoriteRowsWriter::~FavoriteRowsWriter() { Abort(); }

// Later calls return the open table and ignore `emptyFilter`. The filters compare a key with -1,
// which relies on no row having that key.
TAdsTable& FavoriteRowsWriter::Table(std::unique_ptr<TAdsTable>& table, const char* name, const char* emptyFilter) {
  if (!table) {
    table = std::make_unique<TAdsTable>(conn_);
    table->Name = QStringLiteral("tblFavoritesFile_") + QLatin1String(name);
    table->SetTableName(QLatin1String(name));
    // Only new rows are wanted: the table's present rows are not read in. The
    // filter matches no row through the key's index (a range would read every row).
    table->SetFilter(QLatin1String(emptyFilter));
    table->SetFiltered(true);
    OpenEncryptedTable(*table);
    // Rows written are not kept in memory: only each new DBID is read back.
    table->StartTransaction(TAdsTable::AppendedRows::LastOnly);
  }
  return *table;
}

// All commits come before the first close: if one throws, the tables are still held, and the Abort
// that Write then calls can roll back those not yet committed.
void FavoriteRowsWriter::Finish() {
  for (auto* t : {&t_->favorites, &t_->login, &t_->forms, &t_->elements, &t_->details, &t_->icons})
    if (*t && (*t)->InTransaction()) (*t)->Commit();
  for (auto* t : {&t_->favorites, &t_->login, &t_->forms, &t_->elements, &t_->details, &t_->icons}) {
    if (*t) CloseEncryptedTable(t->get());
    t->reset();
  }
}

void FavoriteRowsWriter::Abort() {
  for (auto* t : {&t_->favorites, &t_->login, &t_->forms, &t_->elements, &t_->details, &t_->icons}) {
    if (*t) {
      // This runs in the destructor and while Write handles an exception, so nothing may escape.
      // The try is inside the loop, so trouble with one table does not keep the others from being
      // rolled back.
      try {
        (*t)->Cancel();
        (*t)->Rollback();
        if ((*t)->Active()) CloseEncryptedTable(t->get());
      } catch (...) {
        // the table closes with the component: its transaction ends with it
      }
    }
    t->reset();
  }
}

QString FavoriteRowsWriter::GuidFor(const QString& wanted) {
  // The stored GUIDs are read once, at the first item, and the set is then kept up to date in
  // memory.
  if (guids_.isEmpty()) {
    TAdsQuery q(conn_);
    q.AdsStmtSetTablePassword(QStringLiteral("favorites"), TablePassword(QStringLiteral("favorites")));
    q.SQL.SetText(QStringLiteral("select GUID from favorites"));
    q.Open();
    for (; !q.Eof(); q.Next()) guids_.insert(q.Fields(0)->AsString());
    q.Close();
    // The empty string counts as taken, so an item without a GUID gets a new one. It also keeps
    // the set from being empty, so a store without rows is not queried again for each item.
    guids_.insert(QString());
  }
  QString guid = wanted;
  // A GUID the store holds already, or one that came twice, gets a new one.
  if (guid.size() > kGuidLength || guids_.contains(guid)) {
    QRandomGenerator* random = random_ ? random_ : &seeded_;
    guid = DrawGuid(*random, [this](const QString& g) { return guids_.contains(g); });
  }
  // Remembered at once, so that a second item in the same file with this GUID is given another.
  guids_.insert(guid);
  return guid;
}

void FavoriteRowsWriter::OpenFavorites() {
  Tables& t = *t_;
  if (!t.favorites) {
    TAdsTable& f = Table(t.favorites, "favorites", "DBID=-1");
    const auto field = [&](const char* name) { return f.FieldByName(QLatin1String(name)); };
    t.parent = field("PARENTID");
    t.title = field("TITLE");
    t.url = field("URL");
    t.isFolder = field("IS_FOLDER");
    t.user = field("USERID");
    t.created = field("CREATION_TIME");
    t.privacy = field("PRIVATE");
    t.lastUser = field("LAST_USERID");
    t.lastVisit = field("LAST_VISIT_TIME");
    t.guid = field("GUID");
    t.order = field("ORDER");
    t.loginFlag = field("LOGIN");
    t.dbid = field("DBID");
    for (const FavoriteSetting& s : kFavoriteSettings) t.settings.push_back(field(s.field));
  }
}

int FavoriteRowsWriter::InsertFavorite(int parent, const FavoriteFileItem& item) {
  // Has to come first, as it opens the table and fills the field pointers used below.
  OpenFavorites();
  Tables& t = *t_;
  TAdsTable& f = *t.favorites;
  f.Append();
  t.parent->SetAsInteger(parent);
  QString title = item.title;
  // A title is the one text that may be cut, since it only labels the item; addresses and log-in
  // values are tested by Fits instead.
  if (!FitsField(t.title, title)) {
    title.truncate(t.title->Size());
    // The cut may fall inside a surrogate pair. With a field of 100 and a pair at positions 99 and
    // 100, the first half would be left at the end, so it is dropped and 99 units remain. The
    // title is not empty here, as FitsField passes any text when the size is 0.
    if (title.back().isHighSurrogate()) title.chop(1);
    ++shortened_;
  }
  t.title->SetAsString(title);
  t.isFolder->SetAsBoolean(item.folder);
  if (!item.folder) t.url->SetAsString(item.url);
  t.user->SetAsInteger(rules_.user.id);
  t.lastUser->SetAsInteger(rules_.user.id);
  const QDateTime& created = item.created ? *item.created : rules_.created;
  // Items in a row with the same time share one conversion, which is the usual case when they fall
  // back to rules_.created.
  if (created != lastCreated_ || !lastCreated_.isValid()) {
    lastCreated_ = created;
    lastCreatedDays_ = ToDayNumber(created);
  }
  t.created->SetAsFloat(lastCreatedDays_);
  t.lastVisit->SetAsFloat(nowDays_);
  t.guid->SetAsString(GuidFor(item.guid));
  // An item without an order is stored with 0, not null.
  t.order->SetAsInteger(item.order.isValid() && !item.order.isNull() ? item.order.toInt() : 0);
  for (int i = 0; i < kFavoriteSettingCount; ++i) {
    const FavoriteSetting& s = kFavoriteSettings[size_t(i)];
    std::optional<int> v = item.settings[size_t(i)];
    // PRIVATE always gets a value: the file's if the rules allow it and there is one, otherwise
    // fpPrivate. The other setting outside the bookmark file, STICKY_TITLE, is taken only under
    // stickyFromFile.
    if (i == kPrivateSetting) v = rules_.privacyFromFile && v ? *v : int(fpPrivate);
    else if (!s.inHtml && !rules_.stickyFromFile) continue;
    if (!v) continue;
    if (s.type == SettingType::Bool) t.settings[size_t(i)]->SetAsBoolean(*v != 0);
    else t.settings[size_t(i)]->SetAsInteger(*v);
  }
  if (item.login && !item.folder) t.loginFlag->SetAsBoolean(true);
  f.Post();
  // Read after Post, when the new row has its DBID; child rows and log-in data refer to it.
  return t.dbid->AsInteger();
}

namespace {

// The text fields of the log-in rows, each with the value of the file's item it takes.
constexpr std::pair<const char*, QString FavoriteFileLogin::*> kLoginTexts[] = {
    {"METHOD", &FavoriteFileLogin::method},          {"START_URL", &FavoriteFileLogin::startUrl},
    {"FORM_INDEX", &FavoriteFileLogin::formIndex},   {"LOGIN", &FavoriteFileLogin::login},
    {"LOGIN2", &FavoriteFileLogin::login2},          {"PASSWORD", &FavoriteFileLogin::password},
    {"LOGIN_NAME", &FavoriteFileLogin::loginName},   {"LOGIN2_NAME", &FavoriteFileLogin::login2Name},
    {"PASSWORD_NAME", &FavoriteFileLogin::passwordName}, {"SUBMIT_TYPE", &FavoriteFileLogin::submitType},
    {"SUBMIT_NAME", &FavoriteFileLogin::submitName}, {"SUBMIT_VALUE", &FavoriteFileLogin::submitValue}};
// These lists drive both WriteLogin and LoginFits, so a column added here is checked for length
// and written alike. CHECKED is absent because it is a bool in the items and is set directly.
constexpr std::pair<const char*, QString FavoriteFileElement::*> kElementTexts[] = {
    {"TYPE", &FavoriteFileElement::type}, {"TAG", &FavoriteFileElement::tag},
    {"ELEMENT_NUM", &FavoriteFileElement::elementNum}, {"NAME", &FavoriteFileElement::name},
    {"VALUE", &FavoriteFileElement::value}};
constexpr std::pair<const char*, QString FavoriteFileDetail::*> kDetailTexts[] = {
    {"ELEMENT_NUM", &FavoriteFileDetail::elementNum}, {"LABEL", &FavoriteFileDetail::label},
    {"VALUE", &FavoriteFileDetail::value}};

// A value by the files' text rules: empty is null, a number field takes a
// number; other text leaves the field empty.
void SetText(TField* field, const QString& text) {
  // Also keeps empty text away from the Boolean case, where it would pass as a prefix of "True".
  if (text.isEmpty()) return;
  switch (field->DataType()) {
    case ftInteger:
    case ftSmallint: {
      bool ok = false;
      const int n = text.trimmed().toInt(&ok);
      // Text that is no number is passed over without an error, so one odd value does not stop the
      // load.
      if (ok) field->SetAsInteger(n);
      break;
    }
    case ftBoolean:
      if (QStringLiteral("True").startsWith(text, Qt::CaseInsensitive)) field->SetAsBoolean(true);
      else if (QStringLiteral("False").startsWith(text, Qt::CaseInsensitive)) field->SetAsBoolean(false);
      break;
    default:
      field->SetAsString(text);
  }
}
}  // namespace

// Works from the top down: each row is posted before the rows below it, because they store its new
// DBID as their FORM_ID or ELEMENT_ID.
void FavoriteRowsWriter::WriteLogin(int link, const FavoriteFileLogin& l) {
  Tables& t = *t_;
  TAdsTable& login = Table(t.login, "favorites_login", "LINK_ID=-1");
  login.Append();
  login.FieldByName(QStringLiteral("LINK_ID"))->SetAsInteger(link);
  for (const auto& [name, value] : kLoginTexts) SetText(login.FieldByName(QLatin1String(name)), l.*value);
  login.Post();
  for (const FavoriteFileForm& form : l.forms) {
    TAdsTable& forms = Table(t.forms, "link_form", "DBID=-1");
    forms.Append();
    forms.FieldByName(QStringLiteral("LINK_ID"))->SetAsInteger(link);
    // LoginData::Load reads back only forms with SUBMIT set, so a form without it would be lost at
    // the next export.
    forms.FieldByName(QStringLiteral("SUBMIT"))->SetAsBoolean(true);
    forms.FieldByName(QStringLiteral("PAGE_ID"))->SetAsInteger(0);
    SetText(forms.FieldByName(QStringLiteral("FORM_NUM")), form.formNum);
    forms.Post();
    // Taken before the next Append, while the posted row is still the current one.
    const int formId = forms.FieldByName(QStringLiteral("DBID"))->AsInteger();
    for (const FavoriteFileElement& e : form.elements) {
      TAdsTable& elements = Table(t.elements, "link_element", "DBID=-1");
      elements.Append();
      elements.FieldByName(QStringLiteral("FORM_ID"))->SetAsInteger(formId);
      for (const auto& [name, value] : kElementTexts) SetText(elements.FieldByName(QLatin1String(name)), e.*value);
      elements.FieldByName(QStringLiteral("CHECKED"))->SetAsBoolean(e.checked);
      elements.Post();
      const int elementId = elements.FieldByName(QStringLiteral("DBID"))->AsInteger();
      for (const FavoriteFileDetail& d : e.details) {
        TAdsTable& details = Table(t.details, "link_detail", "DBID=-1");
        details.Append();
        details.FieldByName(QStringLiteral("ELEMENT_ID"))->SetAsInteger(elementId);
        for (const auto& [name, value] : kDetailTexts) SetText(details.FieldByName(QLatin1String(name)), d.*value);
        details.FieldByName(QStringLiteral("CHECKED"))->SetAsBoolean(d.checked);
        details.Post();
      }
    }
  }
}

// Reports on the last Write, with one line for items left out and one for shortened titles; empty
// if there were neither.
QString FavoriteRowsWriter::FitNotice() const {
  QStringList lines;
  if (skipped_) {
    QStringList named;
    for (const QString& t : skippedTitles_.mid(0, kNamedSkippedItems)) named << QLatin1Char('"') + t + QLatin1Char('"');
    // This counts the titles not named, not the items. Were the limit 10, then 12 titles would
    // give ten names and a remainder of 2.
    if (skippedTitles_.size() > kNamedSkippedItems)
      named << QString::fromLatin1(kMsgMoreSkipped).arg(skippedTitles_.size() - kNamedSkippedItems);
    lines << (skipped_ == 1 ? QString::fromLatin1(kMsgItemSkipped) : QString::fromLatin1(kMsgItemsSkipped).arg(skipped_)) +
                 QStringLiteral(" (") + named.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  if (shortened_)
    lines << (shortened_ == 1 ? QString::fromLatin1(kMsgTitleShortened) : QString::fromLatin1(kMsgTitlesShortened).arg(shortened_));
  return lines.join(u'\n');
}

// Only string fields with a positive size set a limit, counted in UTF-16 units. Other types pass
// here, and SetText deals with text they cannot take.
bool FavoriteRowsWriter::FitsField(TField* field, const QString& text) {
  return field->DataType() != ftString || field->Size() <= 0 || text.size() <= field->Size();
}

// The field sizes come from the tables themselves, so this opens them, and with that starts their
// transactions, before any log-in row is written.
bool FavoriteRowsWriter::LoginFits(const FavoriteFileLogin& l) {
  Tables& t = *t_;
  TAdsTable& login = Table(t.login, "favorites_login", "LINK_ID=-1");
  for (const auto& [name, value] : kLoginTexts)
    if (!FitsField(login.FieldByName(QLatin1String(name)), l.*value)) return false;
  for (const FavoriteFileForm& form : l.forms) {
    if (!FitsField(Table(t.forms, "link_form", "DBID=-1").FieldByName(QStringLiteral("FORM_NUM")), form.formNum)) return false;
    for (const FavoriteFileElement& e : form.elements) {
      TAdsTable& elements = Table(t.elements, "link_element", "DBID=-1");
      for (const auto& [name, value] : kElementTexts)
        if (!FitsField(elements.FieldByName(QLatin1String(name)), e.*value)) return false;
      for (const FavoriteFileDetail& d : e.details) {
        TAdsTable& details = Table(t.details, "link_detail", "DBID=-1");
        for (const auto& [name, value] : kDetailTexts)
          if (!FitsField(details.FieldByName(QLatin1String(name)), d.*value)) return false;
      }
    }
  }
  return true;
}

bool FavoriteRowsWriter::Fits(const FavoriteFileItem& item) {
  // A folder stores no address and no log-in data. Its title needs no test, as InsertFavorite
  // shortens it.
  if (item.folder) return true;
  OpenFavorites();
  return FitsField(t_->url, item.url) && (!item.login || LoginFits(*item.login));
}

bool FavoriteRowsWriter::Kept(const FavoriteFileItem& item) {
  // Answers are kept by the item's address, so the items must not move or be freed during a Write.
  // Without them, WriteItem would judge a whole subtree again at each level of nesting.
  if (const auto hit = kept_.constFind(&item); hit != kept_.constEnd()) return *hit;
  bool kept;
  if (!item.folder) {
    kept = Fits(item);
  } else {
    // Depth is bounded by the readers of the files (kMaxFavoriteDepth).
    kept = item.children.empty();
    // An empty folder is kept, one whose children all fail is not, and a single kept child is
    // enough. Kept(child) stands first so that it runs for every child even once `kept` is true.
    for (const FavoriteFileItem& child : item.children) kept = Kept(child) || kept;
  }
  kept_.insert(&item, kept);
  return kept;
}

void FavoriteRowsWriter::Skip(const FavoriteFileItem& item) {
  if (item.folder) {
    // A folder is left out for its items, which are counted and named.
    for (const FavoriteFileItem& child : item.children) Skip(child);
    return;
  }
  // A link takes everything below it along: with two children it adds 3 to the count, but only its
  // own title is named.
  skipped_ += 1 + CountFavoriteItems(item.children);
  skippedTitles_ << item.title;
}

int FavoriteRowsWriter::WriteItem(int parent, const FavoriteFileItem& item) {
  // An address or log-in value cut to its field would point elsewhere or log
  // in wrongly: such an item is left out with everything below it, and so is
  // a folder left with nothing in it.
  if (!Kept(item)) {
    Skip(item);
    // 0 stands for an item that was not written, so it is not a usable parent.
    return 0;
  }
  const int dbid = InsertFavorite(parent, item);
  if (!item.folder) {
    if (item.login) WriteLogin(dbid, *item.login);
    // Bytes with an unknown signature are left out without a notice, and the item itself stays.
    if (item.icon && LooksLikeIcon(*item.icon)) {
      TAdsTable& icons = Table(t_->icons, "fav_ico", "FAV_ID=-1");
      icons.Append();
      icons.FieldByName(QStringLiteral("FAV_ID"))->SetAsInteger(dbid);
      icons.FieldByName(QStringLiteral("ICO"))->SetAsBytes(*item.icon);
      icons.Post();
    }
  } else {
    ++writtenFolders_;
  }
  // Counts links and folders from the file. The folder Write may put around them goes through
  // InsertFavorite directly and is not included.
  ++written_;
  if (Progress) Progress(written_);
  for (const FavoriteFileItem& child : item.children) WriteItem(dbid, child);
  return dbid;
}

int FavoriteRowsWriter::Write(int parent, const std::vector<FavoriteFileItem>& items, const QString& folder) {
  // Reset for each call, so that FitNotice and the counts speak of this load alone.
  written_ = skipped_ = shortened_ = writtenFolders_ = 0;
  skippedTitles_.clear();
  kept_.clear();
  newFolder_ = 0;
  // Makes room for one GUID per item and one for the surrounding folder. Reserving adds no entry,
  // so GuidFor still sees an empty set and loads the stored ones.
  guids_.reserve(guids_.size() + CountFavoriteItems(items) + 1);
  try {
    // No folder is made if every item would be left out, but a file without items still gets its
    // folder.
    const bool anyKept = items.empty() || std::any_of(items.begin(), items.end(), [this](const FavoriteFileItem& i) { return Kept(i); });
    if (!folder.isEmpty() && anyKept) {
      FavoriteFileItem f;
      f.title = folder;
      f.folder = true;
      FavoritesLoadRules keep = rules_;
      rules_.privacyFromFile = false;
      f.created = rules_.now;
      {
        TAdsQuery q(conn_);
        q.AdsStmtSetTablePassword(QStringLiteral("favorites"), TablePassword(QStringLiteral("favorites")));
        q.SQL.SetText(QStringLiteral("select max(\"ORDER\") from favorites where PARENTID=:p and IS_FOLDER=true"));
        q.ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
        q.Open();
        // Puts the new folder behind its sibling folders: a highest ORDER of 7 gives 8. With no
        // folders there, max returns a single null row, and the result is 0.
        f.order = q.IsEmpty() || q.Fields(0)->IsNull() ? 0 : q.Fields(0)->AsInteger() + 1;
        q.Close();
      }
      newFolder_ = InsertFavorite(parent, f);
      rules_ = keep;
      // From here on the top items of the file go into the new folder.
      parent = newFolder_;
    }
    for (const FavoriteFileItem& item : items) WriteItem(parent, item);
    // Inside the try, so that a failing commit also ends in Abort.
    Finish();
  } catch (...) {
    Abort();
    newFolder_ = 0;
    // The set holds GUIDs of rows that were just rolled back, so it is emptied and the next load
    // reads the store again.
    guids_.clear();
    throw;
  }
  return written_;
}

}  // namespace velm::favorites
