/*
 * Turns the values that favourites files carry into text and back: page settings, icon bytes as
 * hexadecimal digits, escaped text and character references. The functions keep no state and work
 * from their arguments and two constant tables, the settings and the named entities. SettingText
 * and ParseSetting mirror each other, and SettingsLine runs the first over the whole settings
 * table. DecodeEntities reads back what EscapeCipheredText writes, and the two counting functions
 * walk an item tree by recursion.
 */
#include "favorites/FavoritesFileItem.h"

namespace velm::favorites {

QString SettingText(const FavoriteSetting& setting, const std::optional<int>& value) {
  if (!value) return {};
  if (setting.type == SettingType::Bool) return *value ? QStringLiteral("True") : QStringLiteral("False");
  return QString::number(*value);
}

// A number may have blanks around it, so " 7 " gives 7, but Bool text is compared as it stands:
// "t" gives 1, "FAL" gives 0 and "1" is refused.
bool ParseSetting(const FavoriteSetting& setting, const QString& text, std::optional<int>* value) {
  // This test has to come before the Bool one: every string starts with the empty string, so empty
  // text would otherwise read as True.
  if (text.isEmpty()) {
    value->reset();
    return true;
  }
  if (setting.type == SettingType::Bool) {
    if (QStringLiteral("True").startsWith(text, Qt::CaseInsensitive)) *value = 1;
    else if (QStringLiteral("False").startsWith(text, Qt::CaseInsensitive)) *value = 0;
    else return false;
    return true;
  }
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  // Text beyond the range of int already fails in toInt. A Small has the narrower 16-bit range, so
  // 32768 is refused here but accepted for an Int.
  if (!ok || (setting.type == SettingType::Small && (n < -32768 || n > 32767))) return false;
  *value = n;
  return true;
}

QString SettingsLine(const FavoriteSettings& settings, bool htmlOnly) {
  QString line;
  for (int i = 0; i < kFavoriteSettingCount; ++i) {
    const FavoriteSetting& s = kFavoriteSettings[size_t(i)];
    if (htmlOnly && !s.inHtml) continue;
    const QString text = SettingText(s, settings[size_t(i)]);
    // A null setting writes no element at all. The text needs no escaping, as it can hold nothing
    // but digits, a minus sign, True or False.
    if (text.isEmpty()) continue;
    const QLatin1String tag(s.element);
    line += QLatin1Char('<') + tag + QLatin1Char('>') + text + QLatin1String("</") + tag + QLatin1Char('>');
  }
  return line;
}

QString FavoritesFileFaultText(FavoritesFileFault fault, const QString& fileName) {
  switch (fault) {
    case FavoritesFileFault::None: return {};
    case FavoritesFileFault::TooDeep: return QString::fromLatin1(kMsgFavoritesTooDeep).arg(fileName).arg(kMaxFavoriteDepth);
    case FavoritesFileFault::NoStructure: return QString::fromLatin1(kMsgNoBookmarkStructure).arg(fileName);
    case FavoritesFileFault::EndedEarly: return QString::fromLatin1(kMsgFileEndedEarly).arg(fileName);
  }
  return {};
}

// Folders count along with their content: a folder holding two links gives 3 here and 2 in
// CountFavoriteLinks.
int CountFavoriteItems(const std::vector<FavoriteFileItem>& items) {
  int n = 0;
  for (const FavoriteFileItem& i : items) n += 1 + CountFavoriteItems(i.children);
  return n;
}

// The walk goes below links as well as folders, since any item can have children.
int CountFavoriteLinks(const std::vector<FavoriteFileItem>& items) {
  int n = 0;
  for (const FavoriteFileItem& i : items) n += (i.folder ? 0 : 1) + CountFavoriteLinks(i.children);
  return n;
}

QString HexOfBytes(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

namespace {
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

QByteArray BytesOfHex(QStringView hex, qsizetype limit) {
  QByteArray out;
  out.reserve(hex.size() / 2);
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    if (limit >= 0 && out.size() >= limit) break;
    const int hi = HexDigit(hex[i].unicode()), lo = HexDigit(hex[i + 1].unicode());
    // A bad pair still yields a byte, so the bytes after it keep their positions: "4G41" gives
    // 0x00, 0x41.
    out.append(hi < 0 || lo < 0 ? char(0) : char(hi * 16 + lo));
  }
  return out;
}

}  // namespace velm::favorites

namespace velm::favorites {

bool LooksLikeIcon(const QByteArray& b) {
  if (b.size() < 4) return false;
  // The signature with zero bytes needs its length spelled out: built from the bare literal, the
  // array would be empty and match any input. RIFF is a container for several formats, hence the
  // second test at byte 8.
  return b.startsWith("\x89PNG") || b.startsWith("GIF8") || b.startsWith("\xFF\xD8\xFF") || b.startsWith("BM") ||
         b.startsWith(QByteArray("\x00\x00\x01\x00", 4)) || (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") ||
         b.startsWith("<svg") || b.startsWith("<?xml");
}

QString EscapeCipheredText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  // One pass over the source, so the ampersands it adds are not escaped again: "&lt;" becomes
  // "&amp;lt;" and a tab becomes "&#9;".
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) out += QStringLiteral("&#%1;").arg(int(c.unicode()));
        else out += c;
    }
  }
  return out;
}

namespace {

struct NamedEntity {
  const char* name;
  char16_t value;
};
// The entities bookmark files use, and the common Latin-1 and typographic ones.
constexpr NamedEntity kEntities[] = {
    {"amp", u'&'},      {"lt", u'<'},        {"gt", u'>'},       {"quot", u'"'},     {"apos", u'\''},
    {"nbsp", 0x00A0},   {"copy", 0x00A9},    {"reg", 0x00AE},    {"trade", 0x2122},  {"hellip", 0x2026},
    {"ndash", 0x2013},  {"mdash", 0x2014},   {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"laquo", 0x00AB},   {"raquo", 0x00BB},  {"euro", 0x20AC},   {"pound", 0x00A3},
    {"yen", 0x00A5},    {"cent", 0x00A2},    {"sect", 0x00A7},   {"deg", 0x00B0},    {"middot", 0x00B7},
    {"bull", 0x2022},   {"times", 0x00D7},   {"divide", 0x00F7}, {"shy", 0x00AD},    {"iexcl", 0x00A1},
    {"iquest", 0x00BF}, {"szlig", 0x00DF},   {"auml", 0x00E4},   {"ouml", 0x00F6},   {"uuml", 0x00FC},
    {"Auml", 0x00C4},   {"Ouml", 0x00D6},    {"Uuml", 0x00DC},   {"eacute", 0x00E9}, {"egrave", 0x00E8},
    {"ecirc", 0x00EA},  {"aacute", 0x00E1},  {"agrave", 0x00E0}, {"acirc", 0x00E2},  {"ccedil", 0x00E7},
    {"oacute", 0x00F3}, {"iacute", 0x00ED},  {"uacute", 0x00FA}, {"ntilde", 0x00F1}, {"Eacute", 0x00C9},
};

// The character a reference at text[at] ("&...;") stands for; its length in `len`.
bool Reference(QStringView text, qsizetype at, QString* out, qsizetype* len) {
  const qsizetype semi = text.indexOf(u';', at + 1);
  // The body can have at most 11 characters, so a stray ampersand is not paired with a semicolon
  // far along in the text.
  if (semi < 0 || semi - at > 12) return false;
  const QStringView body = text.mid(at + 1, semi - at - 1);
  if (body.isEmpty()) return false;
  *len = semi - at + 1;
  if (body[0] == u'#') {
    bool ok = false;
    const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
    const uint code = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
    // Surrogate halves and codes above 0x10FFFF are no characters by themselves, so they count as
    // an unknown reference.
    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    const char32_t c = char32_t(code);
    *out = QString::fromUcs4(&c, 1);
    return true;
  }
  // The comparison respects case, which keeps "Auml" and "auml" apart.
  for (const NamedEntity& e : kEntities)
    if (body == QLatin1String(e.name)) {
      *out = QChar(e.value);
      return true;
    }
  return false;
}

}  // namespace

QString DecodeEntities(QStringView text, bool strict, bool* ok) {
  if (ok) *ok = true;
  qsizetype amp = text.indexOf(u'&');
  if (amp < 0) return text.toString();
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  // Decoded characters go straight to the output and are not scanned again, so "&amp;lt;" ends as
  // "&lt;" and not as "<".
  while (amp >= 0) {
    out.append(text.mid(from, amp - from));
    QString c;
    qsizetype len = 0;
    if (Reference(text, amp, &c, &len)) {
      out += c;
      from = amp + len;
    } else if (strict) {
      if (ok) *ok = false;
      return {};
    } else {
      out += u'&';
      // Going on just after the ampersand lets a reference further on still be found: "&x &lt;"
      // gives "&x <".
      from = amp + 1;
    }
    amp = text.indexOf(u'&', from);
  }
  out.append(text.mid(from));
  return out;
}

}  // namespace velm::favorites
