#include "platform/web/ShownHost.h"

#include <QStringList>
#include <QUrl>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <string>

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

// Signs of Chinese writing that read as a Latin letter among Latin ones and
// that Unicode's table of confusables (ICU's data) leaves as they are: Han
// "丨" (a vertical stroke) as an "l", Han "乂" and Bopomofo "ㄨ" (a cross)
// as an "x". This list stands only where ICU has no data; it applies to
// the skeleton, so what ICU maps onto these signs (Hangul "ㅣ" onto "丨")
// reads as the letter too.
char16_t LetterOfSign(char16_t c) {
  switch (c) {
    case 0x4E28:
      return u'l';
    case 0x4E42: case 0x3128:
      return u'x';
    default:
      return 0;
  }
}

// The skeleton of `label` by Unicode's table of confusable characters (what
// it looks like, in the plainest letters that look so), with the signs
// above read as their letters; empty when ICU fails.
std::u16string Skeleton(const QString& label) {
  const USpoofChecker* checker = Checker();
  UErrorCode status = U_ZERO_ERROR;
  const auto* text = reinterpret_cast<const UChar*>(label.utf16());
  const int32_t length = uspoof_getSkeleton(checker, 0, text, int32_t(label.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::u16string skeleton(size_t(length), u'\0');
  status = U_ZERO_ERROR;
  uspoof_getSkeleton(checker, 0, text, int32_t(label.size()), reinterpret_cast<UChar*>(skeleton.data()), length,
                     &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
  for (char16_t& c : skeleton)
    if (const char16_t letter = LetterOfSign(c)) c = letter;
  return skeleton;
}

// Letters, digits, hyphens, and the underscores some hosts have.
bool IsAsciiNameChar(UChar32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether `label` looks like a name of ASCII letters, digits and hyphens;
// with `marksToo`, accents aside ("ѕе́" looks like "sé"). A dot above an
// "i" or a "j" is not seen: "ı̇" looks like "i". A label ICU cannot judge
// counts as a look-alike.
bool LooksAscii(const QString& label, bool marksToo) {
  const std::u16string skeleton = Skeleton(label);
  if (skeleton.empty()) return true;
  const auto length = int32_t(skeleton.size());
  UChar32 previous = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(skeleton.data(), i, length, c);
    const bool unseen = c == 0x0307 && (previous == 'i' || previous == 'j');
    if (!IsAsciiNameChar(c) && !unseen && !(marksToo && u_charType(c) == U_NON_SPACING_MARK)) return false;
    previous = c;
  }
  return true;
}

// A label whose letters could all pass for Latin ones, in a host whose
// top-level label does not say their script plainly ("аррӏе.com", but not
// "аррӏе.рф"): it reads as another, Latin host.
bool PassesForLatin(const QString& label, const QString& topLevel) {
  const UScriptCode script = ScriptOf(label);
  if (script == USCRIPT_COMMON || script == USCRIPT_LATIN || script == USCRIPT_INVALID_CODE) return false;
  if (!LooksAscii(label, true)) return false;
  const bool topLevelSaysScript = !IsAscii(topLevel) && ScriptOf(topLevel) == script && !LooksAscii(topLevel, true);
  return !topLevelSaysScript;
}

// The ligatures "æ" and "œ" are letters of their own in Danish, Norwegian
// and French names ("æble.dk"); they alone do not make a name pass for one
// written in "ae" or "oe".
bool IsOwnLigature(char32_t c) { return c == 0xE6 || c == 0xC6 || c == 0x153 || c == 0x152; }

UScriptCode ScriptOfChar(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(UChar32(c), &status);
  return U_FAILURE(status) ? USCRIPT_INVALID_CODE : script;
}

bool HasLatin(const QString& label) {
  const QList<uint> chars = label.toUcs4();
  return std::any_of(chars.begin(), chars.end(), [](uint c) { return ScriptOfChar(c) == USCRIPT_LATIN; });
}

// A label with Latin letters, alone or among those of another script, that
// reads as an ASCII name but is none: a dotless "ı" passes for an "i"
// ("gıthub"), a Han "丨" for an "l" ("paypa丨"), an ideographic zero for an
// "o", whatever the script of the odd letter. Accented letters keep their
// marks in the skeleton ("münchen"), so they are not taken for ASCII.
bool PassesForAsciiName(const QString& label) {
  if (!HasLatin(label) || !LooksAscii(label, false)) return false;
  for (const char32_t c : label.toUcs4())
    if (c >= 0x80 && !IsOwnLigature(c)) return true;
  return false;
}

bool IsKana(char32_t c) {
  const UScriptCode script = ScriptOfChar(c);
  return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

// Characters of Japanese writing that pass for punctuation of an ASCII
// name: a hyphen (the long sound mark "ー", Han "一"), a slash (katakana
// "ノ", "ソ", "ゾ", "ン", Han "丿", "乀", "乁", "丶") or a zero ("〇"). Wave
// dashes, the middle dot and other such signs are outside the characters
// allowed in a name already.
bool ReadsAsPunctuation(char32_t c) {
  switch (c) {
    case 0x30FC: case 0x4E00:
    case 0x30CE: case 0x30BD: case 0x30BE: case 0x30F3: case 0x4E3F: case 0x4E40: case 0x4E41: case 0x4E36:
    case 0x3007:
      return true;
    default:
      return false;
  }
}

bool IsJapanese(char32_t c) {
  return IsKana(c) || ScriptOfChar(c) == USCRIPT_HAN || c == 0x30FC;
}

bool IsVoicingMark(char32_t c) { return c == 0x3099 || c == 0x309A; }

// Among Japanese letters a long sound mark or a "ノ" reads as what it is;
// beside a Latin letter, a digit or a hyphen, or with no Japanese letter
// around, it reads as punctuation ("googleーcom", "paypalノcom", "amazon〇").
// A long sound mark right after kana lengthens its vowel wherever it stands
// ("ソニーstore", "コーヒーcafe"); only without kana before it can it pass
// for a hyphen. A kana voicing mark belongs after kana: after another
// letter it is a mere accent ("google゙").
bool HasJapaneseLookAlike(const QString& label) {
  const QList<uint> chars = label.toUcs4();
  const auto size = chars.size();
  const auto japanese = [&](qsizetype i) { return IsJapanese(chars[i]) || IsVoicingMark(chars[i]); };
  // Kana, voiced or not ("ア゙" has no letter of its own), stands before i.
  const auto afterKana = [&](qsizetype i) {
    if (i > 0 && IsVoicingMark(chars[i - 1])) --i;
    return i > 0 && IsKana(chars[i - 1]);
  };
  const auto sign = [&](qsizetype i) { return ReadsAsPunctuation(chars[i]) && !(chars[i] == 0x30FC && afterKana(i)); };
  for (qsizetype start = 0; start < size;) {
    if (IsVoicingMark(chars[start])) return true;  // after no kana
    if (!japanese(start)) {
      ++start;
      continue;
    }
    // A run of Japanese characters: its signs must stand among its letters,
    // with nothing but the run or the label's ends beside them.
    qsizetype end = start;
    bool letter = false, signs = false;
    for (; end < size && japanese(end); ++end) {
      const char32_t c = chars[end];
      if (IsVoicingMark(c) && !IsKana(chars[end - 1])) return true;
      if (sign(end)) signs = true;
      else if (!IsVoicingMark(c)) letter = true;
    }
    const bool signAtAnEdge = (start > 0 && sign(start)) || (end < size && sign(end - 1));
    if (signs && (!letter || signAtAnEdge)) return true;
    start = end;
  }
  return false;
}

bool IsSafeLabel(const QString& label, const QString& topLevel) {
  if (IsAscii(label)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t failed = uspoof_check2(Checker(), reinterpret_cast<const UChar*>(label.utf16()),
                                       int32_t(label.size()), nullptr, &status);
  if (U_FAILURE(status) || failed != 0) return false;
  return !PassesForLatin(label, topLevel) && !PassesForAsciiName(label) && !HasJapaneseLookAlike(label);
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

QString ShownAddress(const QString& address) {
  const QUrl url(address);
  const QString ascii = url.host(QUrl::EncodeUnicode);
  if (url.isValid() && ascii.contains(QLatin1String("xn--"), Qt::CaseInsensitive) && ShownHost(ascii) == ascii)
    return url.toString(QUrl::EncodeUnicode);
  return address;
}

}  // namespace velm::web
