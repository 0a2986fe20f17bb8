/*
 * Turns a path or an alias into an existing folder and tracks the data sets that work on it.
 * Connect prefers the path, falls back to the alias, and stores the folder without opening a
 * table. Disconnect closes the registered data sets before it removes lock files, and giving a new
 * path or alias disconnects first, so the folder does not change under open tables. The alias file
 * name is shared by all connections of the process and guarded by a mutex.
 */
#include "platform/ads/AdsConnection.h"
#include "platform/core/Guard.h"
#include "platform/ads/TableFile.h"
#include "platform/ads/AdsError.h"
#include "platform/core/ProgramFolder.h"
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <algorithm>

namespace {
QMutex g_aliasMutex;
QString g_aliasFile;
}  // namespace

TAdsConnection::~TAdsConnection() {
  Disconnect();
  // Data sets that outlive the connection must not call back into it.
  const auto sets = dataSets_;
  for (TDataSet* ds : sets) ds->ConnectionDestroyed();
}

void TAdsConnection::SetConnectPath(const QString& path) {
  if (path == connectPath_) return;
  Disconnect();
  connectPath_ = path;
}

void TAdsConnection::SetAliasName(const QString& alias) {
  if (alias == aliasName_) return;
  Disconnect();
  aliasName_ = alias;
}

void TAdsConnection::SetAliasFile(const QString& path) {
  QMutexLocker lock(&g_aliasMutex);
  g_aliasFile = path;
}

QString TAdsConnection::AliasFile() {
  QMutexLocker lock(&g_aliasMutex);
  return g_aliasFile.isEmpty() ? velm::JoinPath(velm::ProgramFolder(), QStringLiteral("aliases.ini")) : g_aliasFile;
}

QString TAdsConnection::ResolveAlias(const QString& alias) {
  const QString file = AliasFile();
  if (alias.isEmpty() || !QFileInfo::exists(file)) return {};
  QSettings ini(file, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("Aliases"));
  QString folder;
  // Keys match without regard to case, and with several matches the last one listed wins.
  for (const QString& key : ini.childKeys())
    if (key.compare(alias, Qt::CaseInsensitive) == 0) folder = ini.value(key).toString();
  if (folder.isEmpty()) return {};
  // Done before the test for a leading slash, so "\srv\db" counts as absolute.
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));   // Windows separators
  if (folder.startsWith(QLatin1Char('/'))) return folder;
  return QDir(velm::ProgramFolder()).filePath(folder);
}

void TAdsConnection::Connect() {
  if (connected_) return;
  QString folder;
  if (!connectPath_.isEmpty()) {
    folder = connectPath_;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  } else if (!aliasName_.isEmpty()) {
    folder = ResolveAlias(aliasName_);
    if (folder.isEmpty())
      throw EADSDatabaseError(QStringLiteral("Alias %1 is not defined in %2").arg(aliasName_, AliasFile()),
                              velm::ads::kErrNotConnected);
  } else {
    throw EADSDatabaseError(QStringLiteral("Connection %1 has neither a path nor an alias").arg(Name),
                            velm::ads::kErrNotConnected);
  }
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (!QFileInfo(folder).isDir())
    throw EADSDatabaseError(QStringLiteral("Database folder %1 not found").arg(folder), velm::ads::kErrNotConnected);
  // Reached after the checks have passed, so a throw above leaves the connection disconnected.
  // Trailing slashes are gone by now: "/srv/db//" is kept as "/srv/db", while "/" stays.
  folder_ = folder;
  connected_ = true;
}

void TAdsConnection::Disconnect() {
  if (!connected_) return;
  // Walks a copy, so a data set that unregisters while closing cannot invalidate the loop.
  const auto sets = dataSets_;
  for (TDataSet* ds : sets) {
    // Closing never keeps a connection alive; a failing close is logged.
    velm::Guard(__LINE__, ": TAdsConnection:: Exception:\n", [&] { ds->Close(); });
  }
  connected_ = false;
  // The lock files of tables nobody has open any more go with the connection.
  velm::ads::RemoveUnheldLockFiles(folder_);
  // Cleared last, because the lock file removal still needs the path.
  folder_.clear();
}

void TAdsConnection::Register(TDataSet* ds) {
  // Registering twice keeps one entry. Entries survive Disconnect, so the same data sets are
  // closed again after a later Connect.
  if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) dataSets_.push_back(ds);
}

void TAdsConnection::Unregister(TDataSet* ds) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), ds), dataSets_.end());
}
