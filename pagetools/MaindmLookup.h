#pragma once
// The Lookup command's reading of a text: a telephone number, an e-mail
// address, a ZIP code, an area code or a company name.
#include <QString>

namespace velm {

enum class LookupKind { None, Phone, Email, Zip, Area, Company };

struct LookupChoice {
  LookupKind kind = LookupKind::None;
  // Phone: the number in normal form; Email: the address as it stands in the
  // text; the others: the trimmed text.
  QString value;
};

// In this order: a telephone number anywhere in the text; an "@" with
// something on both sides; then the number its first five characters form
// (anything else reads 0): above 1000 a ZIP code, above 100 an area code,
// otherwise a company name. An empty text is nothing to look up.
LookupChoice ClassifyLookup(const QString& text);

}  // namespace velm
