/*
 * Keeps lists of table file paths under the current user's registry branch, one key for each table
 * kind. Reading and writing both get their key from TablesKey, which ends in the KindName text, so
 * a kind without a name is turned away before the registry is touched. A write replaces the whole
 * key. Registry exceptions are caught here and show up only as a shorter list or as false.
 */
#include "research/ExportTableRegistry.h"

#include "platform/registry/Registry.h"
#include "store/Constantsu.h"

namespace velm::research {

QString KindName(int kind) {
  switch (kind) {
    case etkAdvantage: return QStringLiteral("adv");
    case etkDBase: return QStringLiteral("dbase");
    case etkParadox: return QStringLiteral("paradox");
    case etkAccess: return QStringLiteral("access");
    default: return {};
  }
}

QString KindExtension(int kind) {
  switch (kind) {
    case etkAdvantage: return QStringLiteral("adt");
    case etkDBase: return QStringLiteral("dbf");
    case etkParadox: return QStringLiteral("db");
    case etkAccess: return QStringLiteral("mdb");
    default: return {};
  }
}

QString TablesKey(int kind) {
  const QString program = RegistryPath.isEmpty() ? QStringLiteral("Software\\Quillmarsh\\Velmorant") : RegistryPath;
  return u'\\' + program + QStringLiteral("\\Tables\\") + KindName(kind);
}

// Ordinal 7 gives "0007", so names of four digits sort as text in number order.
QString TableValueName(int ordinal) { return QStringLiteral("%1").arg(ordinal, 4, 10, QLatin1Char('0')); }

QStringList ReadRegisteredTables(TRegistry& registry, int kind) {
  QStringList paths;
  if (KindName(kind).isEmpty()) return paths;
  try {
    registry.RootKey = TRegRoot::HKEY_CURRENT_USER;
    if (!registry.OpenKey(TablesKey(kind), true)) return paths;
    for (const QString& name : registry.GetValueNames()) {
      try {
        const QString path = registry.ReadString(name).trimmed();
        if (!path.isEmpty()) paths << path;
      } catch (const ERegistryException&) {
        // Not a string: not a table of ours.
      }
    }
    registry.CloseKey();
  } catch (const ERegistryException&) {
  }
  return paths;
}

bool WriteRegisteredTables(TRegistry& registry, int kind, const QList<LocalTable>& tables) {
  if (KindName(kind).isEmpty()) return false;
  try {
    registry.RootKey = TRegRoot::HKEY_CURRENT_USER;
    if (!registry.OpenKey(TablesKey(kind), true)) return false;
    // Without this a shorter list would leave old entries behind: going from three tables to two
    // would keep "0002".
    for (const QString& name : registry.GetValueNames()) registry.DeleteValue(name);
    int ordinal = 0;
    // The ordinal moves on only for entries of this kind, so the names have no gaps: kinds 1, 2, 1
    // written for kind 1 give "0000" and "0001".
    for (const LocalTable& table : tables)
      if (table.kind == kind) registry.WriteString(TableValueName(ordinal++), table.path);
    registry.CloseKey();
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}

}  // namespace velm::research
