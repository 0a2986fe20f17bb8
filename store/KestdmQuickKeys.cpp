// The quick-key table of the current user: its events, the lookups that bind
// keys to favourites, the expansion of a typed key and the file import.
#include "platform/ads/AdsQuery.h"
#include "platform/core/Guard.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/DataModulePorts.h"
#include "store/QuickKeyFile.h"
#include "store/SettingsWindow.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QSet>

namespace {

// Maintains the user's quick keys: it reacts to edits of the key table, binds keys to favourites,
// turns typed text into an address and imports key files. An import is parsed in full, filtered
// against the visible favourites, written by QuickKeyImport over a connection of its own, and then
// shown by refreshing tblQK. Deleting a key takes two handlers that share DeletedQuickKeyId, the
// second removing the rows beneath it through the query q. A GUID counts as a link only at exactly
// kGuidLength characters in most handlers, while the delete prompt and the expansion test only
// whether it is empty.
constexpr int kGuidLength = 10;
constexpr int kIdSize = 20;
constexpr const char* kConfirmBoundDelete =
    "This Quick Key is linked to a bookmark. Are you sure you want to delete it?";
constexpr const char* kLaunchPrefix = "zaziv://fav/launch?";

// A char value as the table stores it: cut to the field's size, no trailing blanks.
QString AsStored(QString value, int size) {
  // The cut comes before the trim, so a 25-character ID with a blank as its 20th character ends up
  // 19 long. Import compares IDs in this form; an uncut one would miss its own stored row and be
  // added again on each import.
  if (value.size() > size) value.truncate(size);
  qsizetype end = value.size();
  while (end > 0 && value[end - 1] == QLatin1Char(' ')) --end;
  value.truncate(end);
  return value;
}

// Writes the items of a quick-keys file into the qk table file in one
// transaction. Keys update the user's key of the same ID anywhere in the
// tree, or are added; folders reuse the user's folder of the same name under
// the same parent, so importing a file again adds nothing twice.
class QuickKeyImport {
 public:
  // Takes the file lock before opening the table, then settles which key reads it: one already
  // known for this file, otherwise one derived from the table password, and finally none at all.
  // It throws if the file cannot be read in any of these ways.
  QuickKeyImport(const QString& path, int userId) : userId_(userId) {
    using namespace velm::ads;
    const QString ctx = QStringLiteral("Table ") + path;
    lock_.Acquire(path, false);
    db_.Open(path, false, ctx);
    QByteArray key = KnownFileKey(QFileInfo(path).canonicalFilePath());
    if (key.isEmpty()) key = KeyForPassword(TablePassword(QStringLiteral("qk")));
    if (!db_.KeyAndVerify(key)) {
      db_.Open(path, false, ctx);  // a plain table reads without a key
      if (!db_.Verify())
        throw EADSDatabaseError(ctx + QStringLiteral(" cannot be read: wrong password or damaged file"),
                                velm::ads::kErrWrongKey);
    }
    db_.Exec(QStringLiteral("PRAGMA synchronous=NORMAL"), ctx);
    // The table name is placed in the SQL text because an identifier cannot be a bound parameter,
    // hence the quoting.
    table_ = QuoteIdent(InnerTableName(path));
    ctx_ = ctx;
  }

  // Writes all items or none and returns the number of keys added; updated keys and new folders
  // are not counted.
  int Run(const std::vector<velm::QuickKeyItem>& items) {
    using namespace velm::ads;
    // IMMEDIATE takes the write lock at once, so no other connection can change the rows between
    // ReadExisting() and the writes that rely on it.
    db_.Exec(QStringLiteral("BEGIN IMMEDIATE"), ctx_);
    try {
      ReadExisting();
      insert_ = Statement(db_.get(),
                          QStringLiteral("INSERT INTO %1 (USER_ID, ID, GUID, URL, PARENT_ID, IS_FOLDER) "
                                         "VALUES (?, ?, ?, ?, ?, ?)").arg(table_), ctx_);
      update_ = Statement(db_.get(), QStringLiteral("UPDATE %1 SET URL=?, GUID=? WHERE DBID=?").arg(table_), ctx_);
      const int added = ImportLevel(0, items);
      // Both statements are released before the transaction ends, here and on the failure path, so
      // neither is still in use at COMMIT or ROLLBACK.
      insert_ = Statement();
      update_ = Statement();
      db_.Exec(QStringLiteral("COMMIT"), ctx_);
      return added;
    } catch (...) {
      insert_ = Statement();
      update_ = Statement();
      try {
        db_.Exec(QStringLiteral("ROLLBACK"), ctx_);
      } catch (...) {
        // A failed rollback is only logged, so that the caller gets the error that stopped the
        // import.
        velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
      }
      throw;
    }
  }

 private:
  // Fills the two maps that ImportLevel() consults instead of querying for each item. Rows come in
  // DBID order: of several keys with one ID the lowest DBID is kept, while for folders of one name
  // under one parent a later insert replaces the earlier.
  void ReadExisting() {
    velm::ads::Statement st(
        db_.get(), QStringLiteral("SELECT DBID, ID, PARENT_ID, IS_FOLDER FROM %1 WHERE USER_ID=? ORDER BY DBID").arg(table_),
        ctx_);
    st.Bind(1, qint64(userId_));
    while (st.Step()) {
      const qint64 dbid = st.Int64(0);
      const QString id = st.Text(1);
      if (st.Int64(3) != 0) {
        folders_.insert({st.Int64(2), id}, dbid);
      } else if (!keys_.contains(id)) {
        keys_.insert(id, dbid);
      }
    }
  }

  // Changes only the address and the GUID, so a key the user has moved to another folder stays
  // there.
  void Update(qint64 dbid, const QString& url, const QString& guid) {
    update_.Reset();
    update_.Bind(1, url);
    update_.Bind(2, guid);
    update_.Bind(3, dbid);
    update_.Step();
  }

  // Returns the new row's id, which ImportLevel() uses as the DBID and as PARENT_ID for the items
  // in a new folder. The bind numbers follow the column list in Run(), where GUID precedes URL,
  // unlike the parameters here.
  qint64 Insert(qint64 parent, const QString& id, const QString& url, const QString& guid, bool folder) {
    insert_.Reset();
    insert_.Bind(1, qint64(userId_));
    insert_.Bind(2, id);
    insert_.Bind(3, guid);
    insert_.Bind(4, url);
    insert_.Bind(5, parent);
    insert_.Bind(6, qint64(folder ? 1 : 0));
    insert_.Step();
    return sqlite3_last_insert_rowid(db_.get());
  }

  // Imports one level and recurses into folders, with parent 0 as the top. For a new folder
  // holding keys x and y, where the user already has x elsewhere, the folder is inserted, say as
  // 12, x is updated where it stands, y is inserted under 12, and the result is 1.
  int ImportLevel(qint64 parent, const std::vector<velm::QuickKeyItem>& items) {
    int added = 0;
    for (const velm::QuickKeyItem& item : items) {
      const QString id = AsStored(item.id, kIdSize);
      const QString guid = AsStored(item.guid, kGuidLength);
      if (item.folder) {
        // 0 stands for "no such folder" here, and for "no such key" in the lookup below.
        qint64 dbid = folders_.value({parent, id}, 0);
        if (dbid) {
          Update(dbid, item.url, guid);
        } else {
          dbid = Insert(parent, id, item.url, guid, true);
          folders_.insert({parent, id}, dbid);
        }
        added += ImportLevel(dbid, item.children);
      } else if (const qint64 dbid = keys_.value(id, 0)) {
        Update(dbid, item.url, guid);
      } else {
        // Recording the new key at once makes a second item with the same ID in the file update
        // this row instead of adding another.
        keys_.insert(id, Insert(parent, id, item.url, guid, false));
        ++added;
      }
    }
    return added;
  }

  int userId_;
  // Members are destroyed in reverse order, so the statements go before the database and the
  // database before the lock. Keep this order.
  velm::ads::FileLock lock_;
  velm::ads::Database db_;
  velm::ads::Statement insert_, update_;
  QString table_, ctx_;
  QHash<QString, qint64> keys_;                      // key ID -> DBID of the user's first such key
  QHash<QPair<qint64, QString>, qint64> folders_;    // (parent, name) -> folder DBID
};

bool IsFolderRow(TDataSet* ds) { return ds->FieldByName(QStringLiteral("IS_FOLDER"))->AsBoolean(); }

}  // namespace

void TdmKestrova::tblQKNewRecord(TDataSet* dataSet) {
  dataSet->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(UserId);
}

// Folders get 2, keys with a full-length GUID 1, and other keys 0; the folder test comes first, so
// a folder's GUID has no effect.
void TdmKestrova::tblQKCalcFields(TDataSet* dataSet) {
  int image = 0;
  if (IsFolderRow(dataSet)) image = 2;
  else if (dataSet->FieldByName(QStringLiteral("GUID"))->AsString().size() == kGuidLength) image = 1;
  dataSet->FieldByName(QStringLiteral("IMAGE_INDEX"))->SetAsInteger(image);
}

// Keeps the current row's parent in QuickKeyParentId and, if the form exists, enables its
// favourite view only for a key linked by a full-length GUID.
void TdmKestrova::tblQKAfterScroll(TDataSet* dataSet) {
  QuickKeyParentId = dataSet->FieldByName(QStringLiteral("PARENT_ID"))->AsInteger();
  velm::QuickKeysFormPort* form = velm::quickKeysFormPort.Get();
  if (form && form->QuickKeysFormExists()) {
    form->SetFavViewEnabled(!dataSet->IsEmpty() && !IsFolderRow(dataSet) &&
                            dataSet->FieldByName(QStringLiteral("GUID"))->AsString().size() == kGuidLength);
  }
}

void TdmKestrova::tblQKBeforeDelete(TDataSet* dataSet) {
  if (!dataSet->FieldByName(QStringLiteral("GUID"))->AsString().isEmpty() &&
      !UseDialogs().ConfirmYesNo(nullptr, QLatin1String(kConfirmBoundDelete)))
    Abort();
  // Saved now because tblQKAfterDelete runs when the row is gone and needs its DBID to find the
  // children.
  DeletedQuickKeyId = dataSet->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

void TdmKestrova::tblQKAfterDelete(TDataSet*) {
  // Breadth first over the current user's rows; a DBID is never queued twice,
  // so even a damaged table whose rows form a loop ends.
  QList<qint64> pending{DeletedQuickKeyId};
  QSet<qint64> seen{DeletedQuickKeyId};
  try {
    while (!pending.isEmpty()) {
      // The first pass handles the deleted row itself: its own delete finds nothing more to
      // remove, but its children are queued. Each later pass queues a row's children before
      // deleting that row, since they are found through its DBID.
      const qint64 p = pending.takeFirst();
      q->Close();
      q->SQL.SetText(QStringLiteral("select DBID from qk where user_id=:u and parent_id=:p"));
      q->ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
      q->ParamByName(QStringLiteral("p"))->SetAsLargeInt(p);
      q->Open();
      for (q->First(); !q->Eof(); q->Next()) {
        const qint64 child = q->Fields(0)->AsLargeInt();
        if (!seen.contains(child)) {
          seen.insert(child);
          pending.append(child);
        }
      }
      q->Close();
      q->SQL.SetText(QStringLiteral("delete from qk where user_id=:u and dbid=:p"));
      q->ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
      q->ParamByName(QStringLiteral("p"))->SetAsLargeInt(p);
      q->ExecSQL();
    }
  } catch (...) {
    q->Close();
    // Some rows may already be gone when a step fails, so the table is re-read on this path too.
    tblQK->Refresh();
    throw;
  }
  tblQK->Refresh();
}

// Gives an empty string for a GUID of the wrong length or one with no key. Locate moves the
// table's cursor to the row found.
QString TdmKestrova::QuickKeyOfGuid(const QString& guid) {
  if (guid.size() != kGuidLength) return {};
  if (!tblQK->Locate(QStringLiteral("GUID"), guid)) return {};
  return tblQK->FieldByName(QStringLiteral("ID"))->AsString();
}

bool TdmKestrova::LinkQuickKey(const QString& guid, const QString& key, const QString& URL) {
  return velm::LinkQuickKeyRow(*tblQK, UserId, guid, key, URL);
}

// Returns false only when the key is already taken by a row with a different GUID, an empty one
// included; such a row is left as it is. A GUID of the wrong length means there is nothing to link
// and counts as success, as does a key that already carries this GUID.
bool velm::LinkQuickKeyRow(TDataSet& qk, int userId, const QString& guid, const QString& key, const QString& url) {
  if (guid.size() != kGuidLength) return true;
  if (qk.Locate(QStringLiteral("ID"), key)) return qk.FieldByName(QStringLiteral("GUID"))->AsString() == guid;
  qk.Append();
  try {
    qk.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(userId);
    qk.FieldByName(QStringLiteral("ID"))->SetAsString(key);
    qk.FieldByName(QStringLiteral("GUID"))->SetAsString(guid);
    qk.FieldByName(QStringLiteral("URL"))->SetAsString(url);
    qk.Post();
  } catch (...) {
    // Drops the half-filled row so the table does not stay in insert mode.
    qk.Cancel();
    throw;
  }
  return true;
}

QString TdmKestrova::ExpandQuickKey(const QString& text) {
  try {
    if (!tblQK || !tblQK->Active() || text.isEmpty()) return text;
    // Looked up without moving the cursor: the Quick Keys form may stand on a row.
    const QString id = QStringLiteral("ID");
    // DBID decides whether the key exists, because an empty GUID or URL is possible in a row that
    // does.
    if (!tblQK->LookupValue(id, text, QStringLiteral("DBID")).isValid()) return text;
    const QString guid = tblQK->LookupValue(id, text, QStringLiteral("GUID")).toString();
    const QString url = tblQK->LookupValue(id, text, QStringLiteral("URL")).toString();
    // An unlinked key expands to its plain address; a linked one becomes the launch prefix, the
    // GUID, a colon and the address.
    if (guid.isEmpty()) return url;
    return QLatin1String(kLaunchPrefix) + guid + QLatin1Char(':') + url;
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
    // A failed lookup must not stop the user's input, so the text goes back as typed.
    return text;
  }
}

// Reports every outcome through the log and lets no exception out, so a caller cannot tell from
// the call whether anything was imported.
void TdmKestrova::LoadQK(const QString& fileName) {
  try {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
      WriteLog(QStringLiteral("TdmKestrova::LoadQK: Cannot read ") + fileName);
      return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    std::vector<velm::QuickKeyItem> items;
    const velm::QuickKeyFileStatus status = velm::ParseQuickKeyFile(text, &items);
    // A file that does not parse is rejected before the table is touched.
    if (status != velm::QuickKeyFileStatus::Ok) {
      WriteLog(velm::QuickKeyFileStatusMessage(status));
      return;
    }
    int skipped = 0;
    const int added = ImportQuickKeyItems(std::move(items), &skipped);
    WriteLog(QStringLiteral("TdmKestrova::LoadQK: ") + QString::number(added) + QStringLiteral(" unique items imported."));
    if (skipped > 0)
      WriteLog(QStringLiteral("TdmKestrova::LoadQK: ") + QString::number(skipped) +
               QStringLiteral(" items skipped (bound to an unknown favourite or to a command address)."));
  } catch (const std::exception& e) {
    WriteLog(velm::MethodLogMessage("TdmKestrova::LoadQK Exception:\n", e));
  } catch (...) {
    WriteLog(QStringLiteral("TdmKestrova::LoadQK: import failed, nothing imported"));
  }
}

int TdmKestrova::ImportQuickKeyItems(std::vector<velm::QuickKeyItem> items, int* skipped) {
  // A file may bind keys only to favourites this user sees, and never to a command address.
  velm::FavoriteLookupPort* favorites = velm::favoriteLookupPort.Get();
  const int dropped = velm::DropUnsafeQuickKeys(&items, [favorites](const QString& guid) {
    // With no favourites port installed, this accepts no GUID.
    return favorites && favorites->VisibleFavoriteDbidOfGuid(guid) > 0;
  });
  if (skipped) *skipped = dropped;
  if (!tblQK->Active()) OpenEncryptedTable(tblQK);
  int added = 0;
  {
    // The inner scope ends the importer, and with it its connection and lock object, before tblQK
    // is refreshed.
    QuickKeyImport import(tblQK->TableFilePath(), UserId);
    added = import.Run(items);
  }
  tblQK->Refresh();
  return added;
}

void TdmKestrova::aAliasesExecute(QObject*) {
  // The Quick Keys form belongs to the favourites; inactive until installed.
  velm::QuickKeysFormPort* form = velm::quickKeysFormPort.Get();
  if (!form) return;
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  // Without a main window the form is shown with an empty address.
  form->ShowQuickKeysForm(window ? window->ActiveURL() : QString());
}
