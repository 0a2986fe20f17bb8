/*
 * Writes and reads the tagged text of the exchange files and reduces HTML to plain text. Reading
 * rests on XmlElementScanner, which walks the text once, counts open tags and reports the
 * outermost elements of one name; nested elements are reached by scanning the inner text of a
 * match again. ReadXmlExchangeText uses this to check a file's name, kind and version before it
 * hands out the content. Inner text stays escaped until the caller unescapes the final value.
 */
#include "store/Xmlu.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

inline bool IsSpaceOrControl(QChar c) { return c.unicode() <= ' '; }

// Trims characters up to the blank, as the exchange files were always trimmed.
QStringView TrimView(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsSpaceOrControl(s[b])) ++b;
  while (e > b && IsSpaceOrControl(s[e - 1])) --e;
  return s.mid(b, e - b);
}

inline bool SameName(QStringView a, QStringView b) {
  return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

inline bool IsAttributeSeparator(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Replaces every occurrence of `from` (any case) by `to`, building the result
// in one pass (QString::replace moves the tail once per batch of matches,
// which grows with the square of the text on long pages).
void ReplaceAllNoCase(QString& s, QStringView from, QStringView to) {
  qsizetype hit = s.indexOf(from, 0, Qt::CaseInsensitive);
  if (hit < 0) return;
  QString out;
  out.reserve(s.size());
  qsizetype pos = 0;
  while (hit >= 0) {
    out.append(QStringView(s).mid(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
    hit = s.indexOf(from, pos, Qt::CaseInsensitive);
  }
  out.append(QStringView(s).mid(pos));
  s = std::move(out);
}

// Copies `s` without the spans that start with `open` and end with `close`
// (inclusive); an unclosed span runs to the end. One pass.
QString RemoveSpans(const QString& s, QStringView open, QStringView close) {
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype start = s.indexOf(open, from);
    if (start < 0) break;
    out.append(QStringView(s).mid(from, start - from));
    // Searched from behind the opening mark, so the two marks cannot overlap. With brackets as
    // marks, "a[b]c" gives "ac" and the unclosed "a[b" gives "a".
    const qsizetype end = s.indexOf(close, start + open.size());
    if (end < 0) return out;
    from = end + close.size();
  }
  if (from == 0) return s;
  out.append(QStringView(s).mid(from));
  return out;
}

}  // namespace

QString XmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

QString XmlUnescape(const QString& text) {
  if (!text.contains(u'&')) return text;
  QString s = text;
  ReplaceAllNoCase(s, u"&lt;", u"<");
  ReplaceAllNoCase(s, u"&gt;", u">");
  ReplaceAllNoCase(s, u"&quot;", u"\"");
  // The ampersand comes last: "&amp;lt;" has to give the text "&lt;". Replaced first, it would be
  // turned into a less-than sign by the other passes.
  ReplaceAllNoCase(s, u"&amp;", u"&");
  return s;
}

void XmlAddElement(QStringList& list, const QString& tag, const QString& value) {
  const QString t = TrimView(tag).toString();
  if (t.isEmpty() || value.isEmpty()) return;
  list.append(QLatin1Char('<') + t + QLatin1Char('>') + XmlEscape(value) + QLatin1String("</") + t +
              QLatin1Char('>'));
}

// The index counts from 0, and a malformed element uses up a number too. The inner text comes back
// still escaped, so it can be searched for nested elements. Attributes are cleared first, so a
// failed search leaves no old ones behind.
QString XmlGetElement(const QString& text, const QString& tag, int index, QStringList* attributes) {
  if (attributes) attributes->clear();
  if (index < 0) return {};
  velm::XmlElementScanner scanner(text, tag);
  velm::XmlElementScanner::Match m;
  for (int k = 0; k <= index; ++k) {
    if (!scanner.Next(&m)) return {};
  }
  if (!m.found) return {};
  if (attributes) *attributes = velm::XmlParseAttributes(m.attributes);
  return m.inner.toString();
}

// The order of steps matters. Line-break and cell-end tags become line feeds before the remaining
// tags go. Comments go before tags, because a greater-than sign inside a comment would end the tag
// span early. Entities are decoded after that, so an escaped less-than sign survives as text.
// Last, runs of blanks shrink to one.
QString HtmlToText(const QString& html) {
  QString s = html;
  ReplaceAllNoCase(s, u"<br>", u"\n");
  ReplaceAllNoCase(s, u"</td>", u"\n");
  s = RemoveSpans(s, u"<!--", u"-->");
  s = RemoveSpans(s, u"<", u">");
  static const struct {
    const char16_t* from;
    const char16_t* to;
  } kEntities[] = {
      {u"&lt;", u"<"},    {u"&gt;", u">"},      {u"&quot;", u"\""},   {u"&shy;", u" "},
      {u"&nbsp;", u" "},  {u"&copy;", u" C "},  {u"&reg;", u" reg "}, {u"&#153;", u" tm "},
      {u"&#151;", u" "},  {u"&#150;", u" "},    {u"&amp;", u"&"},
  };
  if (s.contains(u'&')) {
    for (const auto& e : kEntities) ReplaceAllNoCase(s, e.from, e.to);
  }
  QString out;
  out.reserve(s.size());
  bool lastBlank = false;
  for (QChar c : std::as_const(s)) {
    const bool blank = c == u' ';
    if (blank && lastBlank) continue;
    out += c;
    lastBlank = blank;
  }
  return out;
}

namespace velm {

// Matches are spans of the text given here, so it must outlive them. An empty tag name can match
// no element, so the scan starts out stopped.
XmlElementScanner::XmlElementScanner(QStringView text, QStringView tag)
    : text_(text), tag_(TrimView(tag)) {
  if (tag_.isEmpty()) stopped_ = true;
}

// Ends the scan; an element still open gives an empty result first.
bool XmlElementScanner::Finish(Match* match) {
  stopped_ = true;
  *match = Match{};
  if (!pending_) return false;
  pending_ = false;
  return true;
}

// Returns false at the end, true with `found` for a complete element and true without it for a
// malformed one. Only tags opened at depth 0 can start a match. Scanning for V over a V that holds
// N: V raises the depth to 1 and is pending, N takes it to 2 and back, and the closing V meets
// depth 1 and yields the inner text. A V nested inside is part of that text.
bool XmlElementScanner::Next(Match* match) {
  if (stopped_) return Finish(match);
  const qsizetype len = text_.size();
  for (;;) {
    const qsizetype lt = text_.indexOf(u'<', pos_);
    if (lt < 0 || lt >= len - 1) return Finish(match);
    const QChar next = text_[lt + 1];
    pos_ = lt + 1;
    if (next == u'/') {
      const int before = depth_--;
      // A closing tag with nothing open ends the scan, as the depth can no longer be relied on.
      if (depth_ < 0) return Finish(match);
      if (before == 1 && pending_) {
        const qsizetype gt = text_.indexOf(u'>', lt + 2);
        const QStringView name =
            TrimView(text_.mid(lt + 2, (gt < 0 ? len : gt) - (lt + 2)));
        if (name.isEmpty()) {  // "</>" spoils the open element only
          pending_ = false;
          *match = Match{};
          return true;
        }
        // Another name here leaves the element pending at depth 0; it waits for a later closing
        // tag that fits or ends up as an empty result.
        if (SameName(name, tag_)) {
          pending_ = false;
          match->found = true;
          match->inner = text_.mid(innerStart_, lt - innerStart_);
          match->attributes = pendingAttributes_;
          return true;
        }
      }
    } else if (next == u'?' || next == u'#' || next == u'~') {
      // processing instructions and the like are not tags
    } else {
      // Tags inside an open element are counted but not parsed.
      if (depth_++ != 0) continue;
      qsizetype nameEnd = lt + 1;
      while (nameEnd < len) {
        const QChar c = text_[nameEnd];
        if (c == u' ' || c == u'>' || c == u'\n') break;
        ++nameEnd;
      }
      const QStringView name = TrimView(text_.mid(lt + 1, nameEnd - (lt + 1)));
      if (name.isEmpty()) return Finish(match);
      const qsizetype gt = nameEnd < len && text_[nameEnd] == u'>' ? nameEnd
                                                                  : text_.indexOf(u'>', nameEnd);
      if (gt < 0) return Finish(match);
      // Skips the whole tag, so a less-than sign among its attributes is not taken for another
      // tag.
      pos_ = gt + 1;
      if (SameName(name, tag_)) {
        // A second element opened before the first was closed: the first gives nothing.
        const bool spoiled = pending_;
        pending_ = true;
        innerStart_ = gt + 1;
        pendingAttributes_ = text_.mid(nameEnd, gt - nameEnd);
        if (spoiled) {
          *match = Match{};
          return true;
        }
      }
    }
  }
}

// Gives one name=value entry per attribute, with the name in lower case and the value unescaped:
// Size="10" Mode=a becomes size=10 and mode=a. A quote without an end takes the rest of the text,
// and a name without an equals sign gets an empty value.
QStringList XmlParseAttributes(QStringView a) {
  QStringList out;
  const qsizetype len = a.size();
  qsizetype i = 0;
  while (i < len) {
    while (i < len && IsAttributeSeparator(a[i])) ++i;
    if (i >= len) break;
    const qsizetype nameStart = i;
    while (i < len && a[i] != u'=') ++i;
    const QString name = TrimView(a.mid(nameStart, i - nameStart)).toString().toLower();
    QString value;
    if (i < len) {
      ++i;  // "="
      while (i < len && (a[i] == u' ' || a[i] == u'\t')) ++i;
      if (i < len && a[i] == u'"') {
        const qsizetype close = a.indexOf(u'"', i + 1);
        const qsizetype end = close < 0 ? len : close;
        value = a.mid(i + 1, end - i - 1).toString();
        i = close < 0 ? len : close + 1;
      } else {
        const qsizetype start = i;
        while (i < len && !IsAttributeSeparator(a[i])) ++i;
        value = a.mid(start, i - start).toString();
      }
    }
    out.append(name + QLatin1Char('=') + XmlUnescape(value));
  }
  return out;
}

// Stops at the first element that is empty or malformed: of three with the second empty, the first
// alone is returned.
QStringList XmlElements(const QString& text, const QString& tag) {
  QStringList out;
  XmlElementScanner scanner(text, tag);
  XmlElementScanner::Match m;
  while (scanner.Next(&m) && !m.inner.isEmpty()) out.append(m.inner.toString());
  return out;
}

const XmlExchangeKind* FindXmlExchangeKind(QStringView data) {
  static const XmlExchangeKind kKinds[] = {
      {"favorites", "Velmorant", ""},        {"settings_profiles", "Velmorant", "PROFILE"},
      {"popups", "Velmorant", "POPUPS"},     {"ads", "Velmorant", "ADS"},
      {"ks_keywords", "Velmorant", "TREE"},  {"xray", "JU", "XRAYS"},
      {"targets", "JU", "TARGETS"},          {"aliases", "JU", "ALIASES"},
  };
  for (const auto& k : kKinds) {
    if (data == QLatin1String(k.data)) return &k;
  }
  return nullptr;
}

QStringList XmlExchangeLines(const QString& name, const QString& kind, const QString& block,
                             const QStringList& rows, const QStringList& extraApp) {
  QStringList lines;
  lines.reserve(rows.size() + 6);
  lines << QStringLiteral("<?xml version=\"1.0\" ?>")
        << QStringLiteral("<CONTENT><APP><NAME>") + name + QStringLiteral("</NAME>")
        << QStringLiteral("<DATA>") + kind + QStringLiteral("</DATA>");
  lines << extraApp;
  lines << QStringLiteral("<FILE_VERSION>1.00</FILE_VERSION></APP>");
  if (block.isEmpty()) {  // favorites: the items stand directly in CONTENT
    lines << rows;
    lines << QStringLiteral("</CONTENT>");
    return lines;
  }
  lines << QLatin1Char('<') + block + QLatin1Char('>');
  lines << rows;
  lines << QStringLiteral("</") + block + QStringLiteral("></CONTENT>");
  return lines;
}

bool SaveXmlExchangeFile(const QString& path, const QStringList& lines, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = QLatin1String(kXmlFileCreationFailed);
    return false;
  }
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  // QSaveFile writes to a temporary file and puts it in place on commit. After a short write
  // commit is not called, and the old file stays.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = QLatin1String(kXmlFileCreationFailed);
    return false;
  }
  return true;
}

// Narrows the text step by step, each search running inside the element found before. Name and
// kind are checked before the version, so a foreign file is reported as invalid. Fields found so
// far stay filled after a failure, so go by `error`.
XmlExchangeContent ReadXmlExchangeText(const QString& text, const QString& name,
                                       const QString& kind, const QString& block) {
  XmlExchangeContent r;
  const auto fail = [&r](const char* message) {
    r.error = QLatin1String(message);
    return r;
  };
  r.content = XmlGetElement(text, QStringLiteral("CONTENT"));
  if (r.content.isEmpty()) return fail(kXmlInvalidFile);
  r.app = XmlGetElement(r.content, QStringLiteral("APP"));
  if (r.app.isEmpty()) return fail(kXmlInvalidFile);
  if (XmlGetElement(r.app, QStringLiteral("NAME")) != name ||
      XmlGetElement(r.app, QStringLiteral("DATA")) != kind) {
    return fail(kXmlInvalidFile);
  }
  if (XmlGetElement(r.app, QStringLiteral("FILE_VERSION")) != QLatin1String("1.00")) {
    return fail(kXmlUnknownVersion);
  }
  r.block = block.isEmpty() ? r.content : XmlGetElement(r.content, block);
  if (r.block.isEmpty()) return fail(kXmlInvalidFile);
  return r;
}

QString DecodeExchangeBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding takes place in this assignment, so hasError has to be asked afterwards. Bytes
  // that are not valid UTF-8, such as E9 before a plain letter, are read again as Latin-1, which
  // accepts any byte.
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

XmlExchangeContent ReadXmlExchangeFile(const QString& path, const QString& name,
                                       const QString& kind, const QString& block) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    XmlExchangeContent r;
    r.error = QLatin1String(kXmlInvalidFile);
    return r;
  }
  return ReadXmlExchangeText(DecodeExchangeBytes(file.readAll()), name, kind, block);
}

}  // namespace velm
