#include "checker/TableAccess.h"
#include "checker/CheckRun.h"

#include "checker/Schema.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/TableFile.h"
#include "platform/ads/TableSalvage.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct PasswordSetting {
  const char* value;
  const char* fallback;
};
// The one place the default table passwords are written down.
constexpr PasswordSetting kLinkElementPassword{"link_element", "Qw8m;%"};
constexpr PasswordSetting kAdminPassword{"admin", "t7&2:P"};
constexpr PasswordSetting kCommonPassword{"common", "Nine2Ten"};
const QString kTablePasswordsKey = QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\TablePasswords");

QString ReadPassword(const PasswordSetting& setting) {
  QString value;
  try {
    TRegistry registry;
    if (registry.OpenKeyReadOnly(kTablePasswordsKey)) value = registry.ReadString(QString::fromLatin1(setting.value));
  } catch (const ERegistryException&) {
    // An unusable settings store, or a value that is no text, leaves the
    // default in force.
  }
  return value.isEmpty() ? QString::fromLatin1(setting.fallback) : value;
}

}  // namespace

QString TablePassword(const QString& tableName) {
  const QString name = tableName.toLower();
  if (name == QLatin1String("link_element")) return ReadPassword(kLinkElementPassword);
  if (name == QLatin1String("admin")) return ReadPassword(kAdminPassword);
  return ReadPassword(kCommonPassword);
}

void PrepareTableKeys() {
  velm::ads::PrepareKeys({ReadPassword(kLinkElementPassword), ReadPassword(kAdminPassword),
                          ReadPassword(kCommonPassword)});
}

QString PasswordOfTableName(const QString& tableName) {
  return TablePassword(tableName.toLower().remove(QStringLiteral(".adt")));
}

void EnableTableEncryption(TAdsTable* table) {
  if (table->AdsIsEncryptionEnabled()) return;
  table->AdsEnableEncryption(PasswordOfTableName(table->TableName()));
}

namespace {

QString UserName(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString GroupName(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

// Who may write a file by its mode: its owner, its group's members, anyone.
QString Writers(const struct stat& st) {
  QStringList who;
  if (st.st_mode & S_IWUSR) who << QStringLiteral("its owner ") + UserName(st.st_uid);
  if (st.st_mode & S_IWGRP) who << QStringLiteral("the members of the group ") + GroupName(st.st_gid);
  if (st.st_mode & S_IWOTH) who = QStringList{QStringLiteral("every account")};
  if (who.isEmpty()) return QStringLiteral("nobody (mode %1, owner %2, group %3)")
                                .arg(QString::number(st.st_mode & 07777, 8), UserName(st.st_uid), GroupName(st.st_gid));
  return who.join(QStringLiteral(" and "));
}

}  // namespace

QString TableWriteProblem(const QString& path) {
  const QFileInfo info(path);
  const QString account = UserName(::geteuid());
  struct stat st {};
  const QByteArray file = QFile::encodeName(info.absoluteFilePath());
  if (::stat(file.constData(), &st) == 0 && ::access(file.constData(), W_OK) != 0)
    return QStringLiteral("Table %1 cannot be written by this account (%2); it can be written by %3.")
        .arg(info.absoluteFilePath(), account, Writers(st));
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  if (::stat(folder.constData(), &st) == 0 && ::access(folder.constData(), W_OK | X_OK) != 0)
    return QStringLiteral("The folder %1 of table %2 cannot be written by this account (%3); it can be written by %4.")
        .arg(info.absolutePath(), info.fileName(), account, Writers(st));
  return {};
}

namespace {

// The schema's table in `folder` whose name is `name` (without regard to case,
// with or without ".adt"): its path, even when it is no file; empty when no
// table of the schema has that name or nothing is there.
QString SchemaTableIn(const QString& folder, QString name) {
  if (name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive)) name.chop(4);
  for (const QString& line : TableSchema()) {
    const QString file = velm::TableFileName(line);
    if (file.chopped(4).compare(name, Qt::CaseInsensitive) != 0) continue;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      if (entry.compare(file, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return {};
}

}  // namespace

QString DamagedTableOf(const std::exception& e, const QString& folder) {
  // SQLite's own codes for a damaged file: "database disk image is malformed"
  // and "file is not a database" (a page that fails its check).
  constexpr int kCorrupt = 11, kNotADatabase = 26;
  const auto* db = dynamic_cast<const EADSDatabaseError*>(&e);
  if (!db) return {};
  const QString text = QString::fromUtf8(e.what());
  if (db->ACEErrorCode == velm::ads::kErrTableNotFound) {
    // "[…: t]able file <folder>/<name> not found": a folder (or anything but
    // a file) with the table's name stands where the table should be.
    static const QRegularExpression missing(QStringLiteral("[Tt]able file (.+)/([^/]+) not found$"));
    const QRegularExpressionMatch m = missing.match(text);
    if (!m.hasMatch()) return {};
    const QString path = SchemaTableIn(m.captured(1), m.captured(2));
    return !path.isEmpty() && !QFileInfo(path).isFile() ? path : QString();
  }
  if (db->ACEErrorCode == velm::ads::kErrWrongKey) {
    // A file cut short reads with its password no further than its first
    // page: looked at (read only), it shows as damaged, not as one of
    // another password.
    static const QRegularExpression unread(
        QStringLiteral("^Table (.+) cannot be read: wrong password or damaged file$"));
    const QRegularExpressionMatch m = unread.match(text);
    if (!m.hasMatch() || !QFileInfo(m.captured(1)).isFile()) return {};
    const QString path = m.captured(1);
    const QString name = QFileInfo(path).fileName().remove(QStringLiteral(".adt"), Qt::CaseInsensitive);
    return velm::ads::InspectTableFile(path, TablePassword(name)) == velm::ads::TableFileState::Damaged ? path
                                                                                                        : QString();
  }
  if (db->ACEErrorCode != kCorrupt && db->ACEErrorCode != kNotADatabase) return {};
  // The table layer names the file first: "Table <path>: <engine message>".
  if (text.startsWith(QLatin1String("Table "))) {
    const qsizetype end = text.indexOf(QLatin1String(": "), 6);
    const QString path = text.mid(6, end < 0 ? -1 : end - 6);
    return QFileInfo(path).isFile() ? path : QString();
  }
  // A query names its tables in its statement, which its message quotes.
  if (folder.isEmpty()) return {};
  for (const QString& line : TableSchema()) {
    const QString file = velm::TableFileName(line);
    const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(file.chopped(4)) +
                                  QStringLiteral("(\\.adt)?\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(word)) continue;
    const QString path = SchemaTableIn(folder, file);
    if (!QFileInfo(path).isFile()) continue;
    if (velm::ads::InspectTableFile(path, TablePassword(file.chopped(4))) == velm::ads::TableFileState::Damaged)
      return path;
  }
  return {};
}

QString UnfinishedRepairOf(const std::exception& e, const QString& folder) {
  const auto* db = dynamic_cast<const EADSDatabaseError*>(&e);
  if (!db || db->ACEErrorCode != velm::ads::kErrTableNotFound || folder.isEmpty()) return {};
  const QString text = QString::fromUtf8(e.what());
  for (const QString& line : TableSchema()) {
    const QString file = velm::TableFileName(line);
    if (!text.contains(file.chopped(4), Qt::CaseInsensitive)) continue;
    const QString path = velm::UnfinishedSalvage(folder, file);
    if (!path.isEmpty()) return path;
  }
  return {};
}

QString TableFilePath(TAdsTable* table) {
  if (!table->TableFilePath().isEmpty()) return table->TableFilePath();
  TAdsConnection* conn = table->AdsConnection();
  if (!conn) return {};
  const QString folder = conn->Folder().isEmpty() ? conn->ConnectPath() : conn->Folder();
  return velm::ads::ResolveTableFile(folder, table->TableName());
}

void OpenEncryptedTable(TAdsTable* table) {
  try {
    table->Open();
    EnableTableEncryption(table);
  } catch (const EADSDatabaseError& e) {
    if (e.ACEErrorCode != velm::ads::kErrWrongKey) throw;
    const QString path = TableFilePath(table);
    const QString problem = path.isEmpty() ? QString() : TableWriteProblem(path);
    if (problem.isEmpty()) throw;
    throw EADSDatabaseError(problem, velm::ads::kErrNoWriteAccess);
  }
}

void CloseEncryptedTable(TAdsTable* table) {
  if (table->Active() && table->AdsIsEncryptionEnabled()) table->AdsDisableEncryption();
  table->Close();
}
