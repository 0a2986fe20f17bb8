#pragma once
// X-Ray: a domain's home page and those of chosen sub-domain prefixes opened
// at once; the prefixes kept in the shared `xray` table and exchanged as XML
// files of the kind "xray". Headless rules and table work of the X-Ray window.
#include <QString>
#include <QStringList>

class TdmKestrova;

namespace velm {

// The domain as typed, trimmed and lower-cased, without a leading "www." or
// "ftp." and leading dots; ".com" added when no dot is left. Empty when
// nothing is left.
QString NormaliseXRayDomain(const QString& typed);
// The pages to open: the domain's, then one per prefix in the order given.
QStringList XRayPages(const QString& domain, const QStringList& prefixes);
// Whether a prefix can stand in front of a domain: letters, digits and "-",
// 1 to 50 characters.
bool IsXRayPrefix(const QString& prefix);

// The lines of an X-Ray file holding the prefixes (escaped).
QStringList XRayFileLines(const QStringList& prefixes);
struct XRayFile {
  QString error;         // "Invalid file" or "Unknown version"; empty when read
  QStringList prefixes;  // trimmed, valid host labels, in file order
  int skipped = 0;       // items that are no host label
};
XRayFile ReadXRayText(const QString& text);

// Table work on tblXRay (shared by all users).
class XRayStore {
 public:
  explicit XRayStore(TdmKestrova& dm) : dm_(dm) {}
  // Every stored prefix, in the table's order.
  QStringList Prefixes() const;
  // Stores the prefix (lower-cased when asked) unless a row holds it in any
  // case; true when a row was added.
  bool Add(const QString& prefix, bool lowerCase = true);
  // Adds each prefix; returns how many rows were added.
  int Import(const QStringList& prefixes);
  // Deletes the row of each prefix the user may delete (the row's owner or an
  // administrator); returns how many were refused.
  int Delete(const QStringList& prefixes);

 private:
  TdmKestrova& dm_;
};

}  // namespace velm
