#include "favorites/FavoriteDetails.h"

#include "favorites/FavoritesRules.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/web/WebBrowser.h"
#include "store/AutorefreshIntervals.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"

#include <QBuffer>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace velm::favorites {

namespace {

bool IsEmpty(const QVariant& v) { return !v.isValid() || v.isNull(); }

QByteArray BitmapBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
  return bytes;
}

// The value a list position stands for, the position itself when in range.
int InRange(int value, int count) { return value >= 0 && value < count ? value : 0; }

// The tables a write needs, taken for writing one after the other before the
// first write: each begins its write transaction, so another program's lock
// stops the write before anything is written, and names its table. Nothing
// is kept unless Commit is reached: a table still taken is rolled back (and
// closed) when this goes.
int AceCodeOf(const EDatabaseError& e) {
  auto* ads = dynamic_cast<const EADSDatabaseError*>(&e);
  return ads ? ads->ACEErrorCode : 0;
}

class TakenTables {
 public:
  TakenTables() = default;
  TakenTables(const TakenTables&) = delete;
  TakenTables& operator=(const TakenTables&) = delete;
  ~TakenTables() {
    for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) {
      try {
        if ((*it)->State() == dsEdit || (*it)->State() == dsInsert) (*it)->Cancel();
        (*it)->Rollback();
      } catch (...) {  // the failure that brought us here is the one to report
      }
    }
  }
  // Takes the table and reads its rows as they are now that nobody else writes.
  void Take(TAdsTable& table) {
    table.StartTransaction();
    taken_.push_back(&table);
    table.Refresh();
  }
  // Every write went through: the tables keep it. (Their locks are held, so a
  // commit meets no other program.) The tables are separate files, so no
  // commit spans them: they commit in the reverse order of taking, and the
  // table taken first (the one that makes the change visible) commits last.
  // A commit that fails (disk full, I/O) leaves the tables committed before
  // it as they are now, and the rest as they were; the error names both.
  void Commit() {
    QStringList kept;
    while (!taken_.empty()) {
      TAdsTable* table = taken_.back();
      try {
        table->Commit();
      } catch (const EDatabaseError& e) {
        if (kept.isEmpty()) throw;
        throw EADSDatabaseError(
            QString::fromUtf8(e.what()) + QStringLiteral(". The change was kept in ") + kept.join(QStringLiteral(", ")) +
                QStringLiteral(" only; ") + table->TableName() +
                QStringLiteral(" and the tables not committed yet keep what they held."),
            AceCodeOf(e));
      }
      taken_.pop_back();
      kept << table->TableName();
    }
  }

 private:
  std::vector<TAdsTable*> taken_;
};

}  // namespace

EQuickKeyTaken::EQuickKeyTaken(const QString& key)
    : std::runtime_error(QStringLiteral("The quick key %1 is bound to another favourite").arg(key).toStdString()) {}

bool MayChange(int ownerId, const FavoriteUser& user) { return user.admin || ownerId == user.id; }

int TriStateOf(const QVariant& value) { return IsEmpty(value) ? 0 : value.toBool() ? 2 : 1; }

QVariant ValueOfTriState(int state) {
  if (state == 1) return false;
  if (state == 2) return true;
  return {};
}

const std::array<SecurityOption, kSecurityOptions>& SecurityOptions() {
  static const std::array<SecurityOption, kSecurityOptions> options = {{
      {"chb_dlactivexctls", "Download ActiveX controls", "NO_DLACTIVEXCTLS", true, web::DLCTL_NO_DLACTIVEXCTLS},
      {"chb_runactivexctls", "Run ActiveX controls", "NO_RUNACTIVEXCTLS", true, web::DLCTL_NO_RUNACTIVEXCTLS},
      {"chb_java", "Java applets", "NO_JAVA", true, web::DLCTL_NO_JAVA},
      {"chb_scripts", "Run scripts", "NO_SCRIPTS", true, web::DLCTL_NO_SCRIPTS},
      {"chb_silent", "Do not show dialogs (login,error,etc)", "SILENT", false, web::DLCTL_SILENT},
      {"chb_cache", "Get fresh pages", "NO_CACHE", false, web::DLCTL_PRAGMA_NO_CACHE},
      // The page's own flag, no download option.
      {"chbScriptError", "Allow script error dialogs", "SCRIPT_ERROR_DIALOG", false, 0},
  }};
  return options;
}

const char* MissingSecurityOption(const SecurityOption& option) {
  return web::MissingDownloadOptionHint(option.downloadOption);
}

// Box states: 0 clear, 1 grey, 2 checked (Qt::CheckState).
int BoxOfSecurity(const SecurityOption& option, int state) {
  if (MissingSecurityOption(option)) return 0;  // never runs here
  if (state == 0) return 1;
  const bool fieldTrue = state == 2;
  return fieldTrue != option.inverted ? 2 : 0;
}

int SecurityOfBox(const SecurityOption& option, int box) {
  if (box == 1) return 0;
  const bool checked = box == 2;
  return checked != option.inverted ? 2 : 1;
}

const std::vector<ListEntry>& RatingList() {
  static const std::vector<ListEntry> list = {{" Not rated", 0}, {"5 - excellent", 5}, {"4 - good", 4},
                                              {"3 - fair", 3},   {"2 - poor", 2},      {"1 - bad", 1}};
  return list;
}

const std::vector<ListEntry>& AutorefreshList() {
  static const std::vector<ListEntry> list = [] {
    std::vector<ListEntry> l;
    for (const AutorefreshInterval& v : AutorefreshIntervals()) l.push_back({v.caption, v.seconds});
    for (const ListEntry& e : {ListEntry{"autorefresh every 10 hours", 36000}, ListEntry{"autorefresh every 12 hours", 43200},
                               ListEntry{"autorefresh every 24 hours", 86400}})
      l.push_back(e);
    return l;
  }();
  return list;
}

const QStringList& GraphicsList() {
  static const QStringList list = {QStringLiteral("Default graphics mode"), QStringLiteral("Do not show graphics for page"),
                                   QStringLiteral("Show graphics for page")};
  return list;
}

const QStringList& PopupsList() {
  static const QStringList list = {QStringLiteral("Default popups mode"), QStringLiteral("Disable popups"),
                                   QStringLiteral("Show popups in new page"), QStringLiteral("Show normal popups")};
  return list;
}

const QStringList& MultimediaList() {
  static const QStringList list = {QStringLiteral("Default mode"), QStringLiteral("Video OFF, Audio OFF"),
                                   QStringLiteral("Video OFF, Audio ON"), QStringLiteral("Video ON, Audio OFF"),
                                   QStringLiteral("Video ON, Audio ON")};
  return list;
}

int PositionOfValue(const std::vector<ListEntry>& list, int value) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].value == value) return int(i);
  return -1;
}

int AccessModeOfPrivacy(int privacy) { return privacy / 2 == 1 ? 1 : 0; }

int PrivacyOfAccessMode(int mode, int storedPrivacy) {
  if (mode == AccessModeOfPrivacy(storedPrivacy)) return storedPrivacy;
  return mode == 1 ? fpPrivate : fpPublic;
}

LinkDetails LinkDetailsOfRow(const QVariantMap& row, const QString& startUrl) {
  auto value = [&](const char* f) { return row.value(QLatin1String(f)); };
  LinkDetails d;
  d.dbid = value("DBID").toInt();
  d.guid = value("GUID").toString();
  d.ownerId = value("USERID").toInt();
  d.title = value("TITLE").toString();
  d.url = value("URL").toString();
  d.graphics = TriStateOf(value("GRAPHICS"));
  d.privacy = value("PRIVATE").toInt();
  d.accessMode = AccessModeOfPrivacy(d.privacy);
  d.popups = InRange(value("POPUPS").toInt(), int(PopupsList().size()));
  d.newPage = value("NEWPAGE").toBool();
  d.lastVisit = value("LAST_VISIT_TIME").toDateTime();
  d.autoRefresh = PositionOfValue(AutorefreshList(), value("AUTO_REFRESH").toInt());
  d.rating = std::clamp(value("RATING").toInt(), 0, 5);
  d.destination = startUrl;
  // Checking "Automatic login" brings the log-in page into "URL".
  if (value("LOGIN").toBool()) SetLogin(d, true);
  d.sticky = value("STICKY_TITLE").toBool();
  d.useDestination = !d.destination.isEmpty();
  d.color = IsEmpty(value("COLOR")) ? kNoColor : value("COLOR").toInt();
  d.multimedia = std::max(0, value("MULTIMEDIA").toInt() % 5);
  for (int i = 0; i < kSecurityOptions; ++i) d.security[i] = TriStateOf(value(SecurityOptions()[i].field));
  return d;
}

void SetLogin(LinkDetails& d, bool on) {
  d.login = on;
  if (!d.destination.isEmpty()) std::swap(d.url, d.destination);
}

QString CheckLinkDetails(const LinkDetails& d) {
  if (d.login && d.useDestination && d.destination.isEmpty()) return QString::fromLatin1(kMsgChooseDestination);
  return {};
}

LinkWrite LinkWriteOfDetails(const LinkDetails& d, bool withPrivacy) {
  LinkWrite w;
  QVariantMap& f = w.fields;
  if (d.login) {
    f[QStringLiteral("URL")] = d.useDestination ? d.destination : QString();
    w.startUrl = d.url;
  } else {
    f[QStringLiteral("URL")] = d.url;
  }
  if (withPrivacy) f[QStringLiteral("PRIVATE")] = PrivacyOfAccessMode(d.accessMode, d.privacy);
  f[QStringLiteral("NEWPAGE")] = d.newPage;
  f[QStringLiteral("STICKY_TITLE")] = d.sticky;
  f[QStringLiteral("TITLE")] = d.title;
  f[QStringLiteral("LOGIN")] = d.login;
  f[QStringLiteral("AUTO_REFRESH")] = d.autoRefresh >= 0 && d.autoRefresh < int(AutorefreshList().size())
                                          ? AutorefreshList()[d.autoRefresh].value : 0;
  f[QStringLiteral("MULTIMEDIA")] = d.multimedia;
  for (int i = 0; i < kSecurityOptions; ++i)
    f[QLatin1String(SecurityOptions()[i].field)] = ValueOfTriState(d.security[i]);
  f[QStringLiteral("RATING")] = d.rating;
  if (d.color >= 0) f[QStringLiteral("COLOR")] = d.color;
  f[QStringLiteral("GRAPHICS")] = ValueOfTriState(d.graphics);
  f[QStringLiteral("POPUPS")] = d.popups;
  return w;
}

FolderDetails FolderDetailsOfRow(const QVariantMap& row) {
  auto value = [&](const char* f) { return row.value(QLatin1String(f)); };
  FolderDetails d;
  d.dbid = value("DBID").toInt();
  d.guid = value("GUID").toString();
  d.ownerId = value("USERID").toInt();
  d.title = value("TITLE").toString();
  d.graphics = TriStateOf(value("GRAPHICS"));
  d.popups = InRange(value("POPUPS").toInt(), int(PopupsList().size()));
  d.color = IsEmpty(value("COLOR")) ? kNoColor : value("COLOR").toInt();
  d.multimedia = std::max(0, value("MULTIMEDIA").toInt() % 5);
  return d;
}

QImage ColorSwatch(int colorRef) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(QColor::fromRgb(ColorRefToRgb(colorRef >= 0 ? colorRef : kSwatchNone)));
  QPainter p(&img);
  p.setPen(QColor::fromRgb(ColorRefToRgb(kSwatchBorder)));
  p.setBrush(Qt::NoBrush);
  p.drawRect(0, 0, 15, 15);
  return img;
}

QString DetailsCaption(const QString& column, bool folder) {
  static const QHash<QString, QString> captions = [] {
    QHash<QString, QString> c = {{QStringLiteral("URL"), QStringLiteral("URL")},
                                 {QStringLiteral("LOGIN"), QStringLiteral("Automatic login")},
                                 {QStringLiteral("STICKY_TITLE"), QStringLiteral("StickyLabel")},
                                 {QStringLiteral("RATING"), QStringLiteral("Rating")},
                                 {QStringLiteral("COLOR"), QStringLiteral("Page color")},
                                 {QStringLiteral("NEWPAGE"), QStringLiteral("Always open link in new page")},
                                 {QStringLiteral("GRAPHICS"), QStringLiteral("Graphics")},
                                 {QStringLiteral("POPUPS"), QStringLiteral("Popups")},
                                 {QStringLiteral("AUTO_REFRESH"), QStringLiteral("Autorefresh")},
                                 {QStringLiteral("MULTIMEDIA"), QStringLiteral("Multimedia")},
                                 {QStringLiteral("PRIVATE"), QStringLiteral("Access mode")}};
    for (const SecurityOption& o : SecurityOptions()) c.insert(QLatin1String(o.field), QLatin1String(o.caption));
    return c;
  }();
  const QString name = column.toUpper();
  if (name == QLatin1String("TITLE")) return folder ? QStringLiteral("Description") : QStringLiteral("Name");
  return captions.value(name, column);
}

QString ChangedMeanwhileMessage(const QStringList& columns, const QVariantMap& now, bool folder) {
  // In the order of the dialog's controls; a text says what it is now.
  QStringList order = {QStringLiteral("TITLE"), QStringLiteral("STICKY_TITLE"), QStringLiteral("URL"),
                       QStringLiteral("LOGIN"), QStringLiteral("RATING"), QStringLiteral("COLOR"),
                       QStringLiteral("NEWPAGE"), QStringLiteral("GRAPHICS"), QStringLiteral("POPUPS"),
                       QStringLiteral("AUTO_REFRESH"), QStringLiteral("MULTIMEDIA")};
  for (const SecurityOption& o : SecurityOptions()) order << QLatin1String(o.field);
  order << QStringLiteral("PRIVATE");
  QStringList sorted;
  for (const QString& c : order)
    if (columns.contains(c, Qt::CaseInsensitive)) sorted << c;
  for (const QString& c : columns)
    if (!order.contains(c, Qt::CaseInsensitive)) sorted << c.toUpper();
  QStringList captions;
  for (const QString& c : sorted) {
    QString caption = DetailsCaption(c, folder);
    if (c == QLatin1String("TITLE") || c == QLatin1String("URL"))
      caption += QStringLiteral(" (now \"") + now.value(c).toString().trimmed() + QStringLiteral("\")");
    if (!captions.contains(caption)) captions << caption;
  }
  QString text = QString::fromLatin1(kMsgChangedBy);
  if (!captions.isEmpty()) text += QStringLiteral("\n\n") + QString::fromLatin1(kMsgChangedFields).arg(captions.join(QStringLiteral(", ")));
  return text + QStringLiteral("\n\n") + QString::fromLatin1(kMsgStoreAgain);
}

QVariantMap FolderWriteFields(const FolderDetails& d) {
  // The title as the table keeps a text: cut to its field, without trailing blanks.
  QString title = d.title.left(100);
  while (title.endsWith(QLatin1Char(' '))) title.chop(1);
  QVariantMap fields = {{QStringLiteral("TITLE"), title},
                        {QStringLiteral("MULTIMEDIA"), d.multimedia},
                        {QStringLiteral("GRAPHICS"), ValueOfTriState(d.graphics)},
                        {QStringLiteral("POPUPS"), d.popups}};
  if (d.color >= 0) fields.insert(QStringLiteral("COLOR"), d.color);
  return fields;
}

// ---- the store ---------------------------------------------------------------

FavoriteDetailsStore::FavoriteDetailsStore(TAdsConnection* connection, FavoritesStore* store)
    : conn_(connection), store_(store), q_(std::make_unique<TAdsQuery>(connection)) {
  q_->Name = QStringLiteral("qFavoriteDetails");
  for (const char* t : {"favorites", "favorites_login", "users"})
    q_->AdsStmtSetTablePassword(QLatin1String(t), TablePassword(QLatin1String(t)));
}

FavoriteDetailsStore::~FavoriteDetailsStore() {
  if (links_) store_->DetachTable(links_.get());
  for (auto* slot : {&links_, &logins_, &icons_, &keys_}) {
    if (!*slot) continue;
    try {
      CloseEncryptedTable(**slot);
    } catch (...) {
    }
  }
}

TAdsTable& FavoriteDetailsStore::Table(std::unique_ptr<TAdsTable>& slot, const QString& name) {
  if (!slot) {
    slot = std::make_unique<TAdsTable>(conn_);
    slot->Name = QStringLiteral("tblFavoriteDetails_") + name;
    slot->SetTableName(name);
    if (&slot == &links_) store_->AttachTable(slot.get());
  }
  if (&slot == &keys_) {
    // The current user's keys only, as the program's own quick-key table.
    const QString filter = QStringLiteral("USER_ID=") + QString::number(store_->User().id);
    if (slot->Active() && slot->Filter() != filter) CloseEncryptedTable(*slot);
    slot->SetFilter(filter);
    slot->SetFiltered(true);
  }
  // A write that failed closed its tables.
  if (!slot->Active()) OpenEncryptedTable(*slot);
  else slot->Refresh();
  return *slot;
}

TAdsQuery& FavoriteDetailsStore::Query(const QString& sql) {
  q_->Close();
  q_->SQL.SetText(sql);
  return *q_;
}

QVariantMap FavoriteDetailsStore::Row(int dbid) {
  QVariantMap row;
  if (dbid < 1) return row;
  TAdsQuery& q = Query(QStringLiteral("select * from favorites where DBID=:id"));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(dbid);
  q.Open();
  if (!q.IsEmpty()) {
    for (int i = 0; i < q.FieldCount(); ++i) row.insert(q.Fields(i)->FieldName().toUpper(), q.Fields(i)->Value());
    // Times are stored as day numbers.
    for (const char* f : {"CREATION_TIME", "LAST_VISIT_TIME"})
      if (TField* field = q.FindField(QLatin1String(f))) row.insert(QLatin1String(f), field->AsDateTime());
  }
  q.Close();
  return row;
}

QString FavoriteDetailsStore::StartUrl(int dbid) {
  TAdsQuery& q = Query(QStringLiteral("select START_URL from favorites_login where LINK_ID=:id"));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(dbid);
  q.Open();
  const QString url = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
  q.Close();
  return url;
}

QString FavoriteDetailsStore::EnsureGuid(int dbid) {
  TAdsTable& t = Table(links_, QStringLiteral("favorites"));
  if (!t.Locate(QStringLiteral("DBID"), dbid)) return {};
  TField* guid = t.FieldByName(QStringLiteral("GUID"));
  if (guid->AsString().isEmpty()) {
    // The table's rules give a row its GUID when it is posted.
    t.Edit();
    try {
      t.Post();
    } catch (...) {
      t.Cancel();
      throw;
    }
  }
  return guid->AsString();
}

QString FavoriteDetailsStore::UserName(int userId) {
  if (userId == 0) return {};
  TAdsQuery& q = Query(QStringLiteral("select USERNAME from users where USERID=:id"));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(userId);
  q.Open();
  const QString name = q.IsEmpty() ? QString() : q.Fields(0)->AsString();
  q.Close();
  return name;
}

bool FavoriteDetailsStore::StoreLink(const LinkDetails& d, const LinkOptions& options) {
  const bool key = !d.quickKey.isEmpty() && d.guid.size() == kGuidLength;
  if (!options.fields && !key) return false;
  const LinkWrite w = LinkWriteOfDetails(d, options.privacy);

  // What the write needs, as read now: a link without a log-in row needs one
  // only for a log-in page.
  TAdsTable* links = options.fields ? &Table(links_, QStringLiteral("favorites")) : nullptr;
  TAdsTable* logins = nullptr;
  if (options.fields) {
    TAdsTable& t = Table(logins_, QStringLiteral("favorites_login"));
    if (!w.startUrl.isEmpty() || t.Locate(QStringLiteral("LINK_ID"), d.dbid)) logins = &t;
  }
  TAdsTable* icons = options.fields && options.storeIcon ? &Table(icons_, QStringLiteral("fav_ico")) : nullptr;
  TAdsTable* keys = key ? KeysToWrite(d.guid, d.quickKey) : nullptr;

  TakenTables taken;
  for (TAdsTable* t : {links, logins, icons, keys})
    if (t) taken.Take(*t);

  if (links) {
    if (!links->Locate(QStringLiteral("DBID"), d.dbid)) throw EFavoriteChanged(d.dbid);
    if (!MayChange(links->FieldByName(QStringLiteral("USERID"))->AsInteger(), store_->User())) return false;
  }
  if (keys) PostQuickKey(*keys, d.guid, d.quickKey, d.url.trimmed());
  if (links) {
    // Refused (EFavoriteChanged) when it changed since the dialog read it.
    PostFields(*links, w.fields, options.read);
  }
  if (logins) {
    if (logins->Locate(QStringLiteral("LINK_ID"), d.dbid)) {
      logins->Edit();
    } else {
      logins->Append();
      logins->FieldByName(QStringLiteral("LINK_ID"))->SetAsInteger(d.dbid);
    }
    logins->FieldByName(QStringLiteral("START_URL"))->SetAsString(w.startUrl);
    logins->Post();
  }
  if (icons) {
    if (icons->Locate(QStringLiteral("FAV_ID"), d.dbid)) {
      icons->Edit();
    } else {
      icons->Append();
      icons->FieldByName(QStringLiteral("FAV_ID"))->SetAsInteger(d.dbid);
    }
    icons->FieldByName(QStringLiteral("ICO"))->SetAsBytes(BitmapBytes(options.icon));
    icons->Post();
  }
  taken.Commit();
  return options.fields;
}

TAdsTable* FavoriteDetailsStore::KeysToWrite(const QString& guid, const QString& key) {
  TAdsTable& keys = Table(keys_, QStringLiteral("qk"));
  // A key already bound to the favourite needs no write.
  const bool bound = keys.Locate(QStringLiteral("ID"), key) && keys.FieldByName(QStringLiteral("GUID"))->AsString() == guid;
  return bound ? nullptr : &keys;
}

void FavoriteDetailsStore::PostQuickKey(TAdsTable& keys, const QString& guid, const QString& key, const QString& url) {
  if (!LinkQuickKeyRow(keys, store_->User().id, guid, key, url)) throw EQuickKeyTaken(key);
}

std::vector<int> FavoriteDetailsStore::Subtree(int folder) {
  std::vector<int> rows;
  std::vector<int> level = {folder};
  std::vector<int> seen = {folder};
  while (!level.empty()) {
    std::vector<int> next;
    for (int parent : level) {
      TAdsQuery& q = Query(QStringLiteral("select DBID, IS_FOLDER from favorites where PARENTID=:p"));
      q.ParamByName(QStringLiteral("p"))->SetAsInteger(parent);
      q.Open();
      for (q.First(); !q.Eof(); q.Next()) {
        const int id = q.Fields(0)->AsInteger();
        // A damaged table may loop; a row is taken once.
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        rows.push_back(id);
        if (q.Fields(1)->AsBoolean()) next.push_back(id);
      }
      q.Close();
    }
    level = std::move(next);
  }
  return rows;
}

void FavoriteDetailsStore::PostFields(TAdsTable& links, const QVariantMap& fields, const FavoriteRowRead* read) {
  store_->EditRow(&links, read, [&] {
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
      TField* f = links.FieldByName(it.key());
      if (IsEmpty(it.value())) f->Clear();
      else f->SetValue(it.value());
    }
  });
}

int FavoriteDetailsStore::StoreFolder(const FolderDetails& d, bool subtree, const FavoriteRowRead* read, bool fields) {
  const bool key = !d.quickKey.isEmpty() && d.guid.size() == kGuidLength;
  if (!fields && !key) return 0;
  // The key's table is taken and its row written first; the favourites rows
  // follow in their own transaction, and the key is kept only when they are.
  TakenTables taken;
  if (TAdsTable* keys = key ? KeysToWrite(d.guid, d.quickKey) : nullptr) {
    taken.Take(*keys);
    // A key bound to a folder carries no address.
    PostQuickKey(*keys, d.guid, d.quickKey, QString());
  }
  const int changed = fields ? WriteFolderRows(d, subtree, read) : 0;
  taken.Commit();
  return changed;
}

int FavoriteDetailsStore::WriteFolderRows(const FolderDetails& d, bool subtree, const FavoriteRowRead* read) {
  TAdsTable& links = Table(links_, QStringLiteral("favorites"));
  if (!links.Locate(QStringLiteral("DBID"), d.dbid)) return 0;
  const FavoriteUser user = store_->User();
  if (!MayChange(links.FieldByName(QStringLiteral("USERID"))->AsInteger(), user)) return 0;

  // The folder's own row is checked against what the dialog read, as a
  // link's is; the rows below take only the page settings.
  const QVariantMap fields = FolderWriteFields(d);
  if (read) store_->CheckUnchanged(*read, fields.keys());

  QVariantMap params;
  params[QStringLiteral("folder")] = d.dbid;
  QStringList sets;
  for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
    params[QStringLiteral("v_") + it.key()] = it.value();
    sets << QLatin1Char('"') + it.key() + QStringLiteral("\"=:v_") + it.key();
  }
  // Each statement runs only while the folder's row still holds what the
  // dialog read: the statements share one transaction, so a change made
  // meanwhile by another program leaves every row as it was.
  QString unchanged;
  if (read) {
    QStringList same;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
      params[QStringLiteral("w_") + it.key()] = read->values.value(it.key());
      same << QLatin1Char('"') + it.key() + QStringLiteral("\" is :w_") + it.key();
    }
    unchanged = QStringLiteral(" and exists (select 1 from favorites where DBID=:folder and ") +
                same.join(QStringLiteral(" and ")) + QLatin1Char(')');
  }

  QStringList statements;
  if (subtree) {
    params[QStringLiteral("mm")] = d.multimedia;
    params[QStringLiteral("g")] = ValueOfTriState(d.graphics);
    params[QStringLiteral("pp")] = d.popups;
    params[QStringLiteral("color")] = d.color;
    params[QStringLiteral("u")] = user.id;
    const QString settings = QStringLiteral("MULTIMEDIA=:mm, GRAPHICS=:g, POPUPS=:pp") +
                             (d.color >= 0 ? QStringLiteral(", COLOR=:color") : QString());
    const std::vector<int> rows = Subtree(d.dbid);
    // Chunks keep each statement's parameter list short.
    constexpr size_t kChunk = 200;
    for (size_t start = 0; start < rows.size(); start += kChunk) {
      QStringList names;
      for (size_t i = start; i < std::min(rows.size(), start + kChunk); ++i) {
        const QString name = QStringLiteral("r") + QString::number(i);
        params[name] = rows[i];
        names << QLatin1Char(':') + name;
      }
      statements << QStringLiteral("update favorites set ") + settings + QStringLiteral(" where DBID in (") +
                        names.join(QLatin1Char(',')) + QLatin1Char(')') +
                        (user.admin ? QString() : QStringLiteral(" and USERID=:u")) + unchanged;
    }
  }
  // The folder's row last: the rows below are checked against it as it was read.
  statements << QStringLiteral("update favorites set ") + sets.join(QStringLiteral(", ")) +
                    QStringLiteral(" where DBID=:folder") + unchanged;
  TAdsQuery& q = Query(QString());
  q.ExecSQLBatch(statements, params);
  const int changed = q.RowsAffected();
  // Nothing written at all: the folder's row changed between the check and the write.
  if (changed == 0) throw EFavoriteChanged(d.dbid);
  return changed - 1;
}

}  // namespace velm::favorites
