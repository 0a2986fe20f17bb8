// libFuzzer target: page text for a question, any bytes. The result of one
// line holds no line separator, bidirectional control or other control. As
// a host (in its ASCII form or in its own letters), the site a question
// names, and the host of a whole address as a question shows it, hold no
// label that mixes Latin letters with Cyrillic, Greek or Armenian ones, no
// "ß", "ς" or joiner, no label made only of look-alikes of Latin letters
// under an ASCII top-level label, no ASCII name with a dotless "ı" or a
// sign that reads as a Latin letter ("丨", "乂", "ㄨ", "〇") in it, and no
// Japanese sign that reads as a hyphen, a slash or a zero, nor a kana
// voicing mark, beside an ASCII letter or digit (a long sound mark or a
// voicing mark right after kana belongs to it: it may stand anywhere).
#include "platform/web/QuestionText.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <cstdlib>

namespace {

// Letters that pass for Latin ones: Cyrillic а е о р с у х і ј ѕ һ ԁ ӏ ԛ ԝ,
// Greek ο α ρ ν, Armenian ո օ հ.
bool PassesForLatin(char32_t c) {
  static constexpr char32_t kLookAlikes[] = {0x430, 0x435, 0x43E, 0x440, 0x441, 0x443, 0x445, 0x456, 0x458,
                                             0x455, 0x4BB, 0x501, 0x4CF, 0x51B, 0x51D, 0x3BF, 0x3B1, 0x3C1,
                                             0x3BD, 0x578, 0x585, 0x570};
  for (const char32_t alike : kLookAlikes)
    if (c == alike) return true;
  return false;
}

bool IsAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

bool IsAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Signs of Chinese writing that read as a Latin letter: "丨", "乂", "ㄨ", "〇".
bool ReadsAsLetter(char32_t c) { return c == 0x4E28 || c == 0x4E42 || c == 0x3128 || c == 0x3007; }

bool IsKana(char32_t c) {
  const QChar::Script script = QChar::script(c);
  return script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

bool IsJapaneseSign(char32_t c) {
  static constexpr char32_t kSigns[] = {0x30FC, 0x4E00, 0x30CE, 0x30BD, 0x30F3, 0x3007, 0x3099, 0x309A};
  for (const char32_t sign : kSigns)
    if (c == sign) return true;
  return false;
}

void CheckShownHost(const QString& name) {
  if (name.startsWith(QLatin1String("file:")) || name == QLatin1String("(no site)")) return;
  const QStringList labels = name.split(QLatin1Char('.'));
  const bool asciiTop = IsAscii(labels.last());
  for (const QString& label : labels) {
    bool latin = false, other = false, allAlike = true;
    const QList<uint> chars = label.toUcs4();
    bool dotless = false, asciiElse = true, letterSign = false, signsElse = true;
    for (qsizetype i = 0; i < chars.size(); ++i) {
      const char32_t c = chars[i];
      if (c == 0x131) dotless = true;
      else if (c >= 0x80) asciiElse = false;
      if (ReadsAsLetter(c)) letterSign = true;
      else if (c >= 0x80) signsElse = false;
      // A long sound mark or a voicing mark right after kana (voiced or
      // not) is in its place.
      const qsizetype before = i > 0 && c == 0x30FC && (chars[i - 1] == 0x3099 || chars[i - 1] == 0x309A) ? i - 1 : i;
      const bool afterKana = (c == 0x30FC || c == 0x3099 || c == 0x309A) && before > 0 && IsKana(chars[before - 1]);
      if (IsJapaneseSign(c) && !afterKana &&
          ((i > 0 && IsAsciiAlnum(chars[i - 1])) || (i + 1 < chars.size() && IsAsciiAlnum(chars[i + 1]))))
        std::abort();
      if (c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D) std::abort();
      const QChar::Script script = QChar::script(c);
      if (script == QChar::Script_Latin) latin = true;
      if (script == QChar::Script_Cyrillic || script == QChar::Script_Greek || script == QChar::Script_Armenian)
        other = true;
      const bool digitOrMark = (c >= '0' && c <= '9') || c == '-' || QChar::category(c) == QChar::Mark_NonSpacing;
      if (!digitOrMark && !PassesForLatin(c)) allAlike = false;
    }
    if (dotless && asciiElse) std::abort();
    if (latin && letterSign && signsElse) std::abort();
    if (latin && other) std::abort();
    if (other && allAlike && asciiTop) std::abort();
  }
}

// The host of an address as its text shows it: between "//" and the path,
// without a user or a port.
QString HostAsWritten(const QString& address) {
  const qsizetype slashes = address.indexOf(QLatin1String("//"));
  if (slashes < 0) return {};
  QString authority = address.mid(slashes + 2);
  for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
    if (const qsizetype at = authority.indexOf(end); at >= 0) authority.truncate(at);
  authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
  if (authority.startsWith(QLatin1Char('['))) return {};
  if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) authority.truncate(colon);
  return authority;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QString line = velm::web::PlainQuestionText(text);
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x200E ||
        u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x061C)
      std::abort();
  }
  if (velm::web::PlainQuestionLines(text).split(QLatin1Char('\n')).join(QLatin1Char(' ')).contains(QChar(0x202E)))
    std::abort();
  (void)velm::web::InitiatorSiteName(QUrl(text), text);
  if (velm::web::InitiatorSiteName(QUrl(), QUrl(text), text).isEmpty()) std::abort();
  // The text as a host, in its ASCII form or in its own letters.
  CheckShownHost(velm::web::InitiatorSiteName(QUrl(QStringLiteral("http://") + text + QStringLiteral("/"))));
  QUrl own(QStringLiteral("http://x/"));
  own.setHost(text);
  if (own.isValid()) CheckShownHost(velm::web::InitiatorSiteName(own));
  // The text as a whole address: one plain line, its host as above.
  const QString address = velm::web::PlainQuestionAddress(text);
  if (address.contains(QChar(0x202E)) || address.contains(QChar(0x2028)) || address.contains(QLatin1Char('\n')))
    std::abort();
  if (const QUrl shown(address); shown.isValid() && !shown.host().isEmpty()) CheckShownHost(HostAsWritten(address));
  return 0;
}
