/*
 * Runs the whole-file work on a table kept as one SQLite file with SQLCipher encryption: giving a
 * password, encrypting, packing, checking, indexing and creating. The member functions share the
 * state in Impl, chiefly the database handle, the file lock and the cached statements. Encrypting
 * and packing refuse during an edit, upgrade the lock, drop the cached statements, run the SQL,
 * then settle the lock and reload the rows. Encryption and creation build the new file under a
 * temporary name beside the target.
 */
#include "platform/ads/AdsTableImpl.h"
#include "platform/core/Guard.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm::ads;

// ---- encryption ---

void TAdsTable::AdsEnableEncryption(const QString& password) {
  CheckActive();
  Impl& d = *d_;
  const QByteArray key = KeyForPassword(password);
  // Repeating the password in force does nothing. Another password on an open encrypted table goes
  // through the whole check again, and a wrong one leaves the table closed.
  if (encryptionEnabled_ && key == d.key) return;
  if (d.kind == FileKind::Plain) {
    // A plain table stays readable; the key waits for AdsEncryptTable.
    d.key = key;
    encryptionEnabled_ = true;
    return;
  }
  const QString canonical = CanonicalTablePath(path_);
  bool ok = false;
  try {
    d.ResetStatements();
    if (!d.preparedKey.isEmpty() && d.preparedKey == key) {
      ok = true;   // the open took a handle already read with this key
    } else {
      // The key goes on a handle that has read nothing yet. One that tried
      // the file without a key keeps what it took from the file's first
      // bytes, which are random in an encrypted file; now and then they read
      // as a page size, and that handle then fails to read the file with any key.
      if (!d.unread) d.db.Open(path_, false, d.ctx);
      d.unread = false;
      ok = d.db.KeyAndVerify(key);
      if (ok) SetConnectionPragmas(d.db, d.ctx);
    }
    d.preparedKey.clear();
  } catch (const EADSDatabaseError&) {
    Close();   // a lock or an I/O fault is reported as itself, not as a wrong password
    throw;
  }
  if (!ok) {
    const QString path = path_;
    Close();   // nothing half-open stays behind; the file is not touched
    throw EADSDatabaseError(QStringLiteral("Table %1 cannot be read: wrong password or damaged file").arg(path),
                            kErrWrongKey);
  }
  // Recorded only once the key has read the file, so a mistyped password is not remembered for it.
  RememberFileKey(canonical, key);
  d.key = key;
  d.keyed = true;
  encryptionEnabled_ = true;
  try {
    DataBecameReadable();
  } catch (...) {
    Close();
    throw;
  }
}

// Forgets the password only. An encrypted table that is already open goes on reading, because its
// handle has the key and keyed is untouched; a plain one cannot be encrypted until a password is
// given again.
void TAdsTable::AdsDisableEncryption() {
  encryptionEnabled_ = false;
  d_->key.clear();
}

// Answers for the file, not for the password: a plain table whose key is waiting gives false until
// AdsEncryptTable has replaced the file.
bool TAdsTable::AdsIsTableEncrypted() const {
  CheckActive();
  return d_->kind == FileKind::Encrypted;
}

// Exports the rows into an encrypted copy and renames that over the table. Up to the rename the
// plain file keeps its rows, so a failure in the export removes the copy and the plain table stays
// open.
void TAdsTable::AdsEncryptTable() {
  CheckActive();
  Impl& d = *d_;
  if (d.kind == FileKind::Encrypted) return;
  if (!encryptionEnabled_ || d.key.isEmpty())
    Fail(QStringLiteral("cannot be encrypted before its password is given"), kErrNotReadable);
  if (State() == dsEdit || State() == dsInsert) Fail(QStringLiteral("cannot be encrypted while a record is edited"));
  // Programs holding the old file would go on with it after the rename, hence the upgraded lock.
  if (!d.lock.TryUpgrade())
    Fail(QStringLiteral("is in use by another program; it cannot be encrypted now"), kErrLocked);
  const QString tmp = path_ + QStringLiteral(".encrypting");
  QFile::remove(tmp);
  d.ResetStatements();
  try {
    {
      // The handle opens without create rights; the empty file is a new database.
      QFile empty(tmp);
      if (!empty.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot be encrypted: %1 cannot be written").arg(tmp), kErrLocked);
    }
    // Moves the journal's content into the main file. If work stops after -wal is removed below
    // but before the rename, the plain table is still complete.
    d.db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), d.ctx);
    {
      Statement at(d.db.get(), QStringLiteral("ATTACH DATABASE ? AS velm_enc KEY ?"), d.ctx);
      at.Bind(1, tmp);
      at.Bind(2, QString::fromLatin1(d.key));
      at.Step();
    }
    d.db.Exec(QStringLiteral("SELECT sqlcipher_export('velm_enc')"), d.ctx);
    // WAL mode is stored in the database file, so setting it here makes the copy open in it later.
    d.db.Exec(QStringLiteral("PRAGMA velm_enc.journal_mode=WAL"), d.ctx);
    d.db.Exec(QStringLiteral("DETACH DATABASE velm_enc"), d.ctx);
  } catch (...) {
    velm::Guard(__LINE__, ": TAdsTable:: Exception:\n",
                [&] { d.db.Exec(QStringLiteral("DETACH DATABASE velm_enc"), d.ctx); });
    QFile::remove(tmp);
    if (!exclusive_) d.lock.Downgrade();
    throw;
  }
  d.LetGo();
  d.db.Close();
  // SQLite finds a journal by the database's name, so one left from the plain file would be taken
  // for the encrypted file's.
  QFile::remove(path_ + QStringLiteral("-wal"));
  QFile::remove(path_ + QStringLiteral("-shm"));
  // The encrypted copy takes the rights of the table it replaces.
  struct stat original {};
  // The mask drops the file type and keeps the mode bits: 0100660 becomes 0660.
  if (::stat(QFile::encodeName(path_).constData(), &original) == 0)
    ::chmod(QFile::encodeName(tmp).constData(), original.st_mode & 07777);
  // rename swaps the file in one step. If it fails the plain table is still in place, but its
  // handle is already closed, so the table is closed too.
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path_).constData()) != 0) {
    QFile::remove(tmp);
    const QString path = path_;
    Close();
    throw EADSDatabaseError(QStringLiteral("Table %1 could not be replaced by its encrypted copy").arg(path), kErrLocked);
  }
  // The lock followed the old file: take it on the new one.
  d.lock.Acquire(path_, exclusive_);
  d.db.Open(path_, false, d.ctx);
  if (!d.db.KeyAndVerify(d.key)) {
    const QString path = path_;
    Close();
    throw EADSDatabaseError(QStringLiteral("Table %1 does not read after encryption").arg(path), kErrWrongKey);
  }
  SetConnectionPragmas(d.db, d.ctx);
  d.Hold(path_, exclusive_);
  RememberFileKey(CanonicalTablePath(path_), d.key);
  d.kind = FileKind::Encrypted;
  d.keyed = true;
  ReloadKeepingPosition();
}

void TAdsTable::AdsPackTable() {
  CheckActive();
  Impl& d = *d_;
  if (State() == dsEdit || State() == dsInsert) Fail(QStringLiteral("cannot be packed while a record is edited"));
  EnsureSchemaAccess();
  if (!d.lock.TryUpgrade())
    Fail(QStringLiteral("is in use by another program; it cannot be packed"), kErrLocked);
  d.ResetStatements();
  try {
    d.db.Exec(QStringLiteral("VACUUM"), d.ctx);
    // In WAL mode the rebuilt pages land in the journal; the truncating checkpoint brings them
    // into the table file, which only then shrinks.
    d.db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), d.ctx);
  } catch (...) {
    if (!exclusive_) d.lock.Downgrade();
    throw;
  }
  // The lock goes back to its shared level before the reload, so it is not held exclusively while
  // the rows are read.
  if (!exclusive_) d.lock.Downgrade();
  if (DataReadable()) ReloadKeepingPosition();
}

// An empty result means no problem was found. quick_check yields at most ten problems here, or a
// single 'ok'; a database error during the check is added to the text instead of being thrown.
QString TAdsTable::AdsCheckIntegrity() {
  CheckActive();
  Impl& d = *d_;
  QStringList problems;
  try {
    Statement st(d.db.get(), QStringLiteral("PRAGMA quick_check(10)"), d.ctx);
    while (st.Step()) {
      const QString line = st.Text(0);
      if (line != QLatin1String("ok")) problems << line;
    }
  } catch (const EADSDatabaseError& e) {
    problems << QString::fromUtf8(e.what());
  }
  return problems.join(QStringLiteral("; "));
}

// ---- indexes ---

void TAdsTable::AdsCreateIndex(const QString& fileName, const QString& tag, const QString& expression,
                               const QString& condition, const QString& whileExpression, unsigned options) {
  CheckActive();
  Impl& d = *d_;
  // Just the base name counts, not folder or extension: for inner table orders, Orders.adi passes
  // and orders.old.adi does not, its base name being orders.old.
  if (!fileName.isEmpty() && QFileInfo(fileName).completeBaseName().compare(d.inner, Qt::CaseInsensitive) != 0)
    Fail(QStringLiteral("indexes live in the table's own file; '%1' is not supported").arg(fileName), kErrBadDefinition);
  if (!condition.trimmed().isEmpty() || !whileExpression.trimmed().isEmpty() || options != 0)
    Fail(QStringLiteral("index '%1': conditions and options are not supported").arg(tag), kErrBadDefinition);
  if (!ValidName(tag)) Fail(QStringLiteral("bad index tag '%1'").arg(tag), kErrBadDefinition);
  EnsureSchemaAccess();
  // Columns of the file, read directly: the data may still be unreadable.
  QStringList columns;
  {
    Statement st(d.db.get(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(d.inner)), d.ctx);
    while (st.Step()) columns << st.Text(1);
  }
  auto column = [&](const QString& name) -> QString {
    for (const QString& c : columns)
      if (c.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return QuoteIdent(c);
    Fail(QStringLiteral("index '%1': unknown field '%2'").arg(tag, name.trimmed()), kErrBadDefinition);
  };
  static const QRegularExpression fn(QStringLiteral("^\\s*(LOWER|UPPER)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  QStringList keys;
  // Both ; and + separate keys: 'Name;UPPER( City )' gives the column Name and upper(City), while
  // a lone separator gives none and fails below.
  for (const QString& part : expression.split(QRegularExpression(QStringLiteral("[;+]")), Qt::SkipEmptyParts)) {
    auto m = fn.match(part);
    if (m.hasMatch()) keys << m.captured(1).toLower() + QLatin1Char('(') + column(m.captured(2)) + QLatin1Char(')');
    else if (ValidName(part.trimmed())) keys << column(part);
    else Fail(QStringLiteral("index '%1': key expression '%2' is not supported").arg(tag, expression), kErrBadDefinition);
  }
  if (keys.isEmpty()) Fail(QStringLiteral("index '%1' has no key").arg(tag), kErrBadDefinition);
  for (const QString& existing : IndexNames())
    if (existing.compare(tag, Qt::CaseInsensitive) == 0)
      Fail(QStringLiteral("index tag '%1' already exists").arg(tag), kErrBadDefinition);
  d.ResetStatements();
  d.db.Exec(QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                .arg(QuoteIdent(kIndexPrefix + tag), QuoteIdent(d.inner), keys.join(QStringLiteral(", "))),
            d.ctx);
}

// Returns the tags without their stored prefix; indexes lacking it, such as those SQLite makes
// itself, are left out. The match on tbl_name is case-sensitive, so inner must be spelled as in
// the file.
QStringList TAdsTable::IndexNames() {
  CheckActive();
  EnsureSchemaAccess();
  Impl& d = *d_;
  QStringList out;
  Statement st(d.db.get(),
               QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=? ORDER BY rowid"), d.ctx);
  st.Bind(1, d.inner);
  while (st.Step()) {
    const QString n = st.Text(0);
    if (n.startsWith(kIndexPrefix)) out << n.mid(kIndexPrefix.size());
  }
  return out;
}

// A handle is the position in the list plus one, so 0 stays invalid. The list is replaced at each
// call, and handles count against the newest. With three indexes and maxCount 2 the result is 1
// and 2, yet AdsGetIndexName also takes 3.
std::vector<ADSHANDLE> TAdsTable::AdsGetAllIndexes(int maxCount) {
  indexHandles_ = IndexNames();
  std::vector<ADSHANDLE> out;
  for (int i = 0; i < indexHandles_.size() && i < maxCount; ++i) out.push_back(ADSHANDLE(i + 1));
  return out;
}

QString TAdsTable::AdsGetIndexName(ADSHANDLE index) const {
  if (index == 0 || index > ADSHANDLE(indexHandles_.size()))
    Fail(QStringLiteral("invalid index handle"), kErrBadDefinition);
  return indexHandles_[int(index - 1)];
}

// ---- creating tables ---

void AdsCreateTable(const QString& path, int tableType, int /*charType*/, int /*memoBlockSize*/,
                    const QString& fields) {
  if (tableType != ADS_ADT)
    throw EADSDatabaseError(QStringLiteral("Table %1: only ADT tables are supported").arg(path), kErrBadDefinition);
  const QFileInfo fi(path);
  if (fi.exists())
    throw EADSDatabaseError(QStringLiteral("Table %1 already exists").arg(path), kErrBadDefinition);
  if (!fi.dir().exists())
    throw EADSDatabaseError(QStringLiteral("Table %1: folder %2 not found").arg(path, fi.dir().path()), kErrTableNotFound);
  QStringList cols;
  QSet<QString> seen;
  bool autoInc = false;
  for (const QString& entry : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (entry.trimmed().isEmpty()) continue;
    const QStringList parts = entry.split(QLatin1Char(','));
    const QString name = parts.value(0).trimmed();
    const QString typeText = parts.value(1).trimmed();
    bool sizeOk = true;
    // A missing size counts as 0; text that is no number is rejected. 'Name,Char,30' gives size
    // 30, 'Name,Char,x' clears sizeOk.
    const int size = parts.size() > 2 ? parts[2].trimmed().toInt(&sizeOk) : 0;
    if (!ValidName(name) || parts.size() < 2 || !sizeOk || size < 0)
      throw EADSDatabaseError(QStringLiteral("Table %1: bad field definition '%2'").arg(path, entry), kErrBadDefinition);
    if (seen.contains(name.toUpper()))
      throw EADSDatabaseError(QStringLiteral("Table %1: field %2 defined twice").arg(path, name), kErrBadDefinition);
    seen.insert(name.toUpper());
    TFieldType type = ftUnknown;
    const QString decl = DeclForType(typeText, size, &type);
    if (decl.isEmpty())
      throw EADSDatabaseError(QStringLiteral("Table %1: field %2 has unknown type '%3'").arg(path, name, typeText), kErrBadDefinition);
    if (type == ftString && size <= 0)
      throw EADSDatabaseError(QStringLiteral("Table %1: field %2 needs a size").arg(path, name), kErrBadDefinition);
    if (type == ftAutoInc) {
      if (autoInc)
        throw EADSDatabaseError(QStringLiteral("Table %1: only one AutoInc field is allowed").arg(path), kErrBadDefinition);
      autoInc = true;
    }
    cols << QuoteIdent(name) + QLatin1Char(' ') + decl;
  }
  if (cols.isEmpty())
    throw EADSDatabaseError(QStringLiteral("Table %1: no fields given").arg(path), kErrBadDefinition);
  // Built beside the target and renamed into place: no half-made table stays.
  const QString tmp = path + QStringLiteral(".creating");
  QFile::remove(tmp);
  {
    Database db;
    const QString ctx = QStringLiteral("Table ") + path;
    try {
      db.Open(tmp, true, ctx);
      db.Exec(QStringLiteral("PRAGMA journal_mode=WAL"), ctx);
      // The inner name comes from the final path, not from the temporary one, so it fits the file
      // once that has its real name.
      db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteIdent(InnerTableName(path)), cols.join(QStringLiteral(", "))), ctx);
      db.Close();
    } catch (...) {
      db.Close();
      QFile::remove(tmp);
      QFile::remove(tmp + QStringLiteral("-wal"));
      QFile::remove(tmp + QStringLiteral("-shm"));
      throw;
    }
  }
  QFile::remove(tmp + QStringLiteral("-wal"));
  QFile::remove(tmp + QStringLiteral("-shm"));
  // The program's users share the data folder through its group: a new table
  // is theirs to read and write, whatever the creator's umask says, and
  // nobody else's. SQLite gives the table's journals the same rights.
  ::chmod(QFile::encodeName(tmp).constData(), kNewTableFileMode);
  // Unlike rename, link fails when the target exists, so a table made meanwhile by another program
  // is not overwritten.
  if (::link(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(tmp);
    throw EADSDatabaseError(QStringLiteral("Table %1 could not be created (it may exist already)").arg(path), kErrBadDefinition);
  }
  QFile::remove(tmp);
}
