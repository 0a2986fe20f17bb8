/*
 * Turns a typed domain and a list of prefixes into page addresses, and keeps those prefixes in a
 * table and in XML text. Reading a file only parses and filters; rows change when the result goes
 * through the store, whose Import hands each prefix to Add. The store's methods share one table
 * cursor and move it, and with a missing or inactive table they return an empty or zero result.
 */
#include "pagetools/XRay.h"

#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"
#include "store/Xmlu.h"

namespace velm {

namespace {

constexpr int kLongestPrefix = 50;
const QString kSubdomain = QStringLiteral("SUBDOMAIN");

}  // namespace

QString NormaliseXRayDomain(const QString& typed) {
  QString domain = typed.trimmed().toLower();
  if (domain.startsWith(QLatin1String("www.")) || domain.startsWith(QLatin1String("ftp."))) domain.remove(0, 4);
  while (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
  if (domain.isEmpty()) return {};
  if (!domain.contains(QLatin1Char('.'))) domain += QLatin1String(".com");
  return domain;
}

QStringList XRayPages(const QString& domain, const QStringList& prefixes) {
  QStringList pages{QStringLiteral("http://") + domain + QLatin1Char('/')};
  for (const QString& prefix : prefixes) pages << QStringLiteral("http://") + prefix + QLatin1Char('.') + domain + QLatin1Char('/');
  return pages;
}

bool IsXRayPrefix(const QString& prefix) {
  if (prefix.isEmpty() || prefix.size() > kLongestPrefix) return false;
  // A dot fails here too, so "a.b" is refused and a prefix stays a single label.
  for (QChar c : prefix)
    if (!c.isLetterOrNumber() && c != QLatin1Char('-')) return false;
  return true;
}

QStringList XRayFileLines(const QStringList& prefixes) {
  QStringList rows;
  for (const QString& prefix : prefixes)
    rows << QStringLiteral("<ITEM><SUBDOMAIN>") + XmlEscape(prefix) + QStringLiteral("</SUBDOMAIN></ITEM>");
  return XmlExchangeLines(QStringLiteral("JU"), QStringLiteral("xray"), QStringLiteral("XRAYS"), rows);
}

XRayFile ReadXRayText(const QString& text) {
  XRayFile file;
  const XmlExchangeContent content =
      ReadXmlExchangeText(text, QStringLiteral("JU"), QStringLiteral("xray"), QStringLiteral("XRAYS"));
  if (!content.ok()) {
    file.error = content.error;
    return file;
  }
  for (const QString& item : XmlElements(content.block, QStringLiteral("ITEM"))) {
    const QString prefix = XmlUnescape(XmlGetElement(item, kSubdomain)).trimmed();
    // An empty item is passed over without counting as skipped.
    if (prefix.isEmpty()) continue;
    if (IsXRayPrefix(prefix)) file.prefixes << prefix;
    else ++file.skipped;
  }
  return file;
}

QStringList XRayStore::Prefixes() const {
  QStringList out;
  TAdsTable* t = dm_.tblXRay;
  if (!t || !t->Active()) return out;
  for (t->First(); !t->Eof(); t->Next()) out << t->FieldByName(kSubdomain)->AsString();
  return out;
}

bool XRayStore::Add(const QString& typed, bool lowerCase) {
  TAdsTable* t = dm_.tblXRay;
  const QString prefix = lowerCase ? typed.trimmed().toLower() : typed.trimmed();
  if (!t || !t->Active() || prefix.isEmpty()) return false;
  // The match ignores case, so "Mail" is refused when "mail" is stored, even with lowerCase off.
  if (t->Locate(kSubdomain, prefix, loCaseInsensitive)) return false;
  t->Append();
  t->FieldByName(kSubdomain)->SetAsString(prefix);
  // Delete compares this owner with the current user.
  t->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm_.UserId);
  t->Post();
  return true;
}

int XRayStore::Import(const QStringList& prefixes) {
  int added = 0;
  // Keeps the file's letter case; a prefix repeated in the list is added once, as Locate finds the
  // first row.
  for (const QString& prefix : prefixes)
    if (Add(prefix, false)) ++added;
  return added;
}

int XRayStore::Delete(const QStringList& prefixes) {
  TAdsTable* t = dm_.tblXRay;
  if (!t || !t->Active()) return 0;
  int refused = 0;
  for (const QString& prefix : prefixes) {
    if (!t->Locate(kSubdomain, prefix, loCaseInsensitive)) continue;
    const int owner = t->FieldByName(QStringLiteral("USER_ID"))->AsInteger();
    // A row with owner 0 is left to administrators, even if the current user's id is 0.
    if (!dm_.UserAdmin && (owner == 0 || owner != dm_.UserId)) {
      ++refused;
      continue;
    }
    try {
      t->Delete();
    } catch (const std::exception&) {  // a row that cannot be deleted is skipped
    }
  }
  return refused;
}

}  // namespace velm
