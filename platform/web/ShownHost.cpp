#include "platform/web/ShownHost.h"

#include <QStringList>
#include <QUrl>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <vector>

namespace velm::web {
namespace {

// Recommended for identifiers, yet not shown: "ß" and "ς" are read as "ss"
// and "σ" by some resolvers (the same name leads to two hosts), and "ĸ"
// passes for a "k".
constexpr UChar32 kNotShown[] = {0x00DF, 0x03C2, 0x0138};

// The checker, set up once; checking with it is safe from any thread. Null
// when ICU cannot give its data: then no international name is shown.
const USpoofChecker* Checker() {
  static const USpoofChecker* const checker = []() -> USpoofChecker* {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS | USPOOF_CHAR_LIMIT,
                     &status);
    uspoof_setRestrictionLevel(made, USPOOF_HIGHLY_RESTRICTIVE);
    const USet* recommended = uspoof_getRecommendedSet(&status);
    if (U_FAILURE(status)) {
      uspoof_close(made);
      return nullptr;
    }
    USet* allowed = uset_cloneAsThawed(recommended);
    uset_add(allowed, '-');
    for (const UChar32 c : kNotShown) uset_remove(allowed, c);
    uspoof_setAllowedChars(made, allowed, &status);  // keeps a copy
    uset_close(allowed);
    if (U_FAILURE(status)) {
      uspoof_close(made);
      return nullptr;
    }
    return made;
  }();
  return checker;
}

bool IsAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// The one script of a label's letters (digits, hyphens and combining marks
// go with any): USCRIPT_COMMON when it has none, USCRIPT_INVALID_CODE when
// it has several.
UScriptCode ScriptOf(const QString& label) {
  UScriptCode found = USCRIPT_COMMON;
  for (const char32_t c : label.toUcs4()) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &status);
    if (U_FAILURE(status)) return USCRIPT_INVALID_CODE;
    if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    if (found == USCRIPT_COMMON) found = script;
    else if (found != script) return USCRIPT_INVALID_CODE;
  }
  return found;
}

// Whether every character of `label` has a look-alike among the letters,
// digits and hyphen of ASCII, accents aside (its skeleton, by Unicode's
// table of confusable characters, is ASCII and marks): "аррӏе" looks like
// "apple", "ѕе́" like "sé".
bool LooksAscii(const QString& label) {
  const USpoofChecker* checker = Checker();
  UErrorCode status = U_ZERO_ERROR;
  const auto* text = reinterpret_cast<const UChar*>(label.utf16());
  const int32_t length = uspoof_getSkeleton(checker, 0, text, int32_t(label.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return true;
  std::vector<UChar> skeleton(size_t(length) + 1);
  status = U_ZERO_ERROR;
  uspoof_getSkeleton(checker, 0, text, int32_t(label.size()), skeleton.data(), int32_t(skeleton.size()), &status);
  if (U_FAILURE(status)) return true;
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(skeleton.data(), i, length, c);
    const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ascii && u_charType(c) != U_NON_SPACING_MARK) return false;
  }
  return true;
}

// A label whose letters could all pass for Latin ones, in a host whose
// top-level label does not say their script plainly ("аррӏе.com", but not
// "аррӏе.рф"): it reads as another, Latin host.
bool PassesForLatin(const QString& label, const QString& topLevel) {
  const UScriptCode script = ScriptOf(label);
  if (script == USCRIPT_COMMON || script == USCRIPT_LATIN || script == USCRIPT_INVALID_CODE) return false;
  if (!LooksAscii(label)) return false;
  const bool topLevelSaysScript = !IsAscii(topLevel) && ScriptOf(topLevel) == script && !LooksAscii(topLevel);
  return !topLevelSaysScript;
}

bool IsSafeLabel(const QString& label, const QString& topLevel) {
  if (IsAscii(label)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t failed = uspoof_check2(Checker(), reinterpret_cast<const UChar*>(label.utf16()),
                                       int32_t(label.size()), nullptr, &status);
  if (U_FAILURE(status) || failed != 0) return false;
  return !PassesForLatin(label, topLevel);
}

}  // namespace

QString ShownHost(const QString& host) {
  if (IsAscii(host) && !host.contains(QLatin1String("xn--"), Qt::CaseInsensitive)) return host;
  // QUrl gives only hosts that have an ASCII form.
  const QByteArray ascii = QUrl::toAce(host);
  if (ascii.isEmpty()) return host;
  if (!Checker()) return QString::fromLatin1(ascii);
  const QString own = QUrl::fromAce(ascii, QUrl::IgnoreIDNWhitelist);
  const QStringList labels = own.split(QLatin1Char('.'));
  if (labels.size() != ascii.count('.') + 1) return QString::fromLatin1(ascii);
  for (const QString& label : labels)
    if (!IsSafeLabel(label, labels.last())) return QString::fromLatin1(ascii);
  return own;
}

}  // namespace velm::web
