#pragma once
// The Data Builder's registered target tables: under HKEY_CURRENT_USER one
// key per kind, "Software\Quillmarsh\Velmorant\Tables\<kind name>", one
// string value per table named by its ordinal ("0000", "0001", ...; from
// 10000 on unpadded) holding the table's full file path.
#include <QList>
#include <QString>
#include <QStringList>

class TRegistry;

namespace velm::research {

enum ExportTableKind { etkNone = 0, etkAdvantage = 1, etkDBase = 2, etkParadox = 3, etkAlias = 4, etkAccess = 5 };

// "adv", "dbase", "paradox", "access"; empty for the other kinds.
QString KindName(int kind);
// "adt", "dbf", "db", "mdb"; empty for the other kinds.
QString KindExtension(int kind);
QString TablesKey(int kind);
QString TableValueName(int ordinal);

// One entry of LocalTables.
struct LocalTable {
  QString path;
  int kind = etkNone;
  bool operator==(const LocalTable&) const = default;
};

// The kind's registered paths in the registry's order, trimmed, empty ones
// left out; the key is created when missing. A value that cannot be read is
// skipped; a key that cannot be opened gives nothing.
QStringList ReadRegisteredTables(TRegistry& registry, int kind);
// Rewrites the kind's key from the entries of that kind, in list order.
// False when the key could not be written.
bool WriteRegisteredTables(TRegistry& registry, int kind, const QList<LocalTable>& tables);

}  // namespace velm::research
