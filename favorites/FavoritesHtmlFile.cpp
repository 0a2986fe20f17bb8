#include "favorites/FavoritesHtmlFile.h"

#include "favorites/FavoritesCipher.h"
#include "store/Xmlu.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <deque>

namespace velm::favorites {

// ---- Writing ------------------------------------------------------------------

namespace {

const QString kIndent = QStringLiteral("    ");

int NumberOr0(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// One ciphered line of a log-in block; escaped so that no value can end the
// comment or break the line.
QString Ciphered(const char* prefix, const QString& value, const QString& key) {
  return QLatin1String(prefix) + EscapeCipheredText(CipherLoginText(value, key)) + QStringLiteral("<--");
}

void AppendLoginBlock(QStringList& lines, const FavoriteFileLogin& l, const QString& key) {
  lines << QStringLiteral("<!-- login info start");
  lines << Ciphered("1:->", QStringLiteral("%1 %2 %3").arg(NumberOr0(l.method)).arg(NumberOr0(l.formIndex)).arg(NumberOr0(l.submitType)), key);
  for (const QString* v : {&l.startUrl, &l.login, &l.login2, &l.password, &l.loginName, &l.login2Name, &l.passwordName,
                           &l.submitName, &l.submitValue})
    lines << Ciphered("1:->", *v, key);
  for (const FavoriteFileForm& form : l.forms) {
    lines << Ciphered("2:->", form.formNum, key);
    for (const FavoriteFileElement& e : form.elements) {
      lines << Ciphered("3:->", QStringList{e.type, e.tag, e.elementNum, e.checked ? QStringLiteral("1") : QStringLiteral("0")}.join(u' '), key)
            << Ciphered("3:->", e.name, key) << Ciphered("3:->", e.value, key);
      for (const FavoriteFileDetail& d : e.details)
        lines << Ciphered("4:->", d.elementNum + (d.checked ? QStringLiteral(" 1") : QStringLiteral(" 0")), key)
              << Ciphered("4:->", d.label, key) << Ciphered("4:->", d.value, key);
    }
  }
  lines << QStringLiteral("login info end -->");
}

void AppendLevel(QStringList& lines, const std::vector<FavoriteFileItem>& items, const QString& indent,
                 const QString& key) {
  const auto children = [&](const FavoriteFileItem& item) {
    if (item.children.empty()) return;
    lines << indent + QStringLiteral("<DL><p>");
    AppendLevel(lines, item.children, indent + kIndent, key);
    lines << indent + QStringLiteral("</DL><p>");
  };
  for (const FavoriteFileItem& item : items) {
    if (!item.folder) continue;
    lines << indent + QStringLiteral("<DT><H3>") + XmlEscape(item.title) + QStringLiteral("</H3>");
    children(item);
  }
  for (const FavoriteFileItem& item : items) {
    if (item.folder) continue;
    lines << indent + QStringLiteral("<DT><A HREF=\"") + XmlEscape(item.url) + QStringLiteral("\" guid=\"") +
                 XmlEscape(item.guid) + QStringLiteral("\">") + XmlEscape(item.title) + QStringLiteral("</a>");
    if (item.login && item.login->hasRow && !item.login->formIndex.isEmpty()) AppendLoginBlock(lines, *item.login, key);
    if (item.icon) {
      lines << QStringLiteral("<!-- icon start") << QStringLiteral("1:->") + QString::number(item.icon->size())
            << QStringLiteral("2:->") + HexOfBytes(*item.icon) << QStringLiteral("icon end -->");
    }
    lines << QStringLiteral("<!-- settings start") << QStringLiteral("<S>") + SettingsLine(item.settings, true) + QStringLiteral("</S>")
          << QStringLiteral("settings end -->");
    children(item);
  }
}

}  // namespace

QStringList FavoritesHtmlLines(const std::vector<FavoriteFileItem>& items, const QString& stamp,
                               const QString& key) {
  QStringList lines;
  lines << QLatin1String(kBookmarkDoctype) + stamp + QLatin1Char('>')
        << QStringLiteral("<!-- This is an automatically generated file.") << QStringLiteral("It will be read and overwritten.")
        << QStringLiteral("Do Not Edit! -->")
        << QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">")
        << QStringLiteral("<TITLE>qenJU Bookmarks</TITLE>") << QStringLiteral("<H1>Exported bookmarks</H1>")
        << QStringLiteral("<DL><p>");
  AppendLevel(lines, items, kIndent, key);
  lines << QStringLiteral("</DL><p>");
  return lines;
}

// ---- Reading ------------------------------------------------------------------

namespace {

bool StartsWithNoCase(QStringView s, qsizetype at, QLatin1String what) {
  return s.size() - at >= what.size() && s.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u':' || c == u'.'; }

struct Tag {
  QStringView name;
  QStringView attributes;
  qsizetype end = 0;  // just past ">"
};

// The start tag at s[at] == '<': its name and attribute text. Quoted values
// may hold ">".
bool ReadTag(QStringView s, qsizetype at, Tag* tag) {
  qsizetype p = at + 1;
  const qsizetype nameStart = p;
  while (p < s.size() && IsNameChar(s[p])) ++p;
  if (p == nameStart) return false;
  tag->name = s.mid(nameStart, p - nameStart);
  const qsizetype attrStart = p;
  QChar quote;
  for (; p < s.size(); ++p) {
    const QChar c = s[p];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      // A quote opens a value only after "=" (blanks between allowed).
      qsizetype b = p - 1;
      while (b > attrStart && s[b].isSpace()) --b;
      if (b >= attrStart && s[b] == u'=') quote = c;
    } else if (c == u'>') {
      break;
    }
  }
  if (p >= s.size()) return false;
  tag->attributes = s.mid(attrStart, p - attrStart);
  tag->end = p + 1;
  return true;
}

// Calls visit(name, value, hasValue) for each attribute in order, the value
// as written (entities not decoded); stops when visit returns true.
template <typename Visit>
void ForEachAttribute(QStringView attributes, Visit visit) {
  qsizetype p = 0;
  const qsizetype n = attributes.size();
  while (p < n) {
    while (p < n && (attributes[p].isSpace() || attributes[p] == u'/')) ++p;
    const qsizetype ns = p;
    while (p < n && !attributes[p].isSpace() && attributes[p] != u'=' && attributes[p] != u'/') ++p;
    const QStringView an = attributes.mid(ns, p - ns);
    while (p < n && attributes[p].isSpace()) ++p;
    QStringView value;
    bool hasValue = false;
    if (p < n && attributes[p] == u'=') {
      ++p;
      while (p < n && attributes[p].isSpace()) ++p;
      hasValue = true;
      if (p < n && (attributes[p] == u'"' || attributes[p] == u'\'')) {
        const QChar q = attributes[p];
        const qsizetype close = attributes.indexOf(q, p + 1);
        const qsizetype e = close < 0 ? n : close;
        value = attributes.mid(p + 1, e - p - 1);
        p = close < 0 ? n : close + 1;
      } else {
        const qsizetype vs = p;
        while (p < n && !attributes[p].isSpace()) ++p;
        value = attributes.mid(vs, p - vs);
      }
    }
    if (an.isEmpty()) {
      if (p < n) ++p;  // a stray character
      continue;
    }
    if (visit(an, value, hasValue)) return;
  }
}

// The attributes a link or folder carries, each the first of its name; null when missing.
struct ItemAttributes {
  std::optional<QStringView> href, guid, icon, addDate;
};

ItemAttributes ReadItemAttributes(QStringView attributes, bool link) {
  ItemAttributes a;
  const auto take = [](std::optional<QStringView>& slot, QStringView value, bool hasValue) {
    if (!slot) slot = hasValue ? value : QStringView();
  };
  ForEachAttribute(attributes, [&](QStringView name, QStringView value, bool hasValue) {
    if (name.compare(QLatin1String("ADD_DATE"), Qt::CaseInsensitive) == 0) take(a.addDate, value, hasValue);
    else if (!link) return false;
    else if (name.compare(QLatin1String("HREF"), Qt::CaseInsensitive) == 0) take(a.href, value, hasValue);
    else if (name.compare(QLatin1String("GUID"), Qt::CaseInsensitive) == 0) take(a.guid, value, hasValue);
    else if (name.compare(QLatin1String("ICON"), Qt::CaseInsensitive) == 0) take(a.icon, value, hasValue);
    return false;
  });
  return a;
}

QString Decoded(const std::optional<QStringView>& value) { return value ? DecodeEntities(*value) : QString(); }

// Tags that begin the next entry or list: a title whose end tag is missing ends before them.
bool StartsEntry(QStringView s, qsizetype at) {
  for (const char* tag : {"<dt", "<dl", "</dl", "<dd", "<!--", "<hr", "<h1", "<h3", "<a "})
    if (StartsWithNoCase(s, at, QLatin1String(tag))) return true;
  return false;
}

// Text up to the end tag `</name` (any case), over as many lines as it takes,
// or up to the next entry when the end tag is missing; entities decoded, each
// line break with the blanks round it made one blank, and the whole trimmed.
// `*next` is where reading goes on.
QString TextUntilEndTag(QStringView s, qsizetype from, QLatin1String endTag, qsizetype* next) {
  qsizetype end = s.indexOf(u'<', from);
  while (end >= 0 && !StartsWithNoCase(s, end, endTag) && !StartsEntry(s, end)) end = s.indexOf(u'<', end + 1);
  if (end < 0) {
    end = s.size();
    *next = end;
  } else if (StartsWithNoCase(s, end, endTag)) {
    const qsizetype gt = s.indexOf(u'>', end);
    *next = gt < 0 ? s.size() : gt + 1;
  } else {
    *next = end;
  }
  QString text = DecodeEntities(s.mid(from, end - from));
  if (text.contains(u'\n') || text.contains(u'\r')) {
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
      line = line.trimmed();
      if (!line.isEmpty()) lines << line.toString();
    }
    return lines.join(u' ');
  }
  return text.trimmed();
}

// ADD_DATE: seconds since 1970 (some browsers write microseconds). Most
// files repeat their dates, and making a local time is dear: the last one is kept.
class AddDates {
 public:
  explicit AddDates(const QDateTime& now) : now_(now) {}
  std::optional<QDateTime> Of(const std::optional<QStringView>& value) {
    if (!value) return std::nullopt;
    bool ok = false;
    qint64 n = DecodeEntities(*value).toLongLong(&ok);
    if (!ok || n <= 0) return std::nullopt;
    if (n > 100000000000000LL) n /= 1000000;
    else if (n > 100000000000LL) n /= 1000;
    if (n != lastSeconds_) {
      lastSeconds_ = n;
      const QDateTime t = QDateTime::fromSecsSinceEpoch(n);
      last_ = !t.isValid() || t > now_ ? std::nullopt : std::optional<QDateTime>(t);
    }
    return last_;
  }

 private:
  QDateTime now_;
  qint64 lastSeconds_ = 0;
  std::optional<QDateTime> last_;
};

// ICON="data:image/png;base64,...": the image bytes.
std::optional<QByteArray> IconOf(const std::optional<QStringView>& value) {
  if (!value) return std::nullopt;
  const QString uri = DecodeEntities(*value);
  if (!uri.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) return std::nullopt;
  const qsizetype comma = uri.indexOf(u',');
  if (comma < 0 || !uri.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return std::nullopt;
  const QByteArray bytes = QByteArray::fromBase64(QStringView(uri).mid(comma + 1).toLatin1());
  if (!LooksLikeIcon(bytes)) return std::nullopt;
  return bytes;
}

// The lines of a comment block after its first line, each trimmed.
QStringList BlockLines(QStringView comment) {
  QStringList lines;
  for (QStringView line : comment.split(u'\n')) {
    line = line.trimmed();
    if (!line.isEmpty()) lines << line.toString();
  }
  return lines;
}

// "1:->value<--": the deciphered value. Values are escaped by this version;
// files of older versions hold them as they are.
QString BlockValue(const QString& line, const QString& key) {
  QStringView v = QStringView(line).mid(4);
  if (v.endsWith(u"<--")) v.chop(3);
  return CipherLoginText(DecodeEntities(v), key);
}

QStringList Words(const QString& text) { return text.split(u' ', Qt::SkipEmptyParts); }

void ReadLoginBlock(const QStringList& lines, const QString& key, FavoriteFileItem& link) {
  FavoriteFileLogin login;
  bool any = false;
  FavoriteFileForm* form = nullptr;
  FavoriteFileElement* element = nullptr;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(QLatin1String("login info end"))) break;
    const QString prefix = line.left(4);
    // The lines that continue a record, when they carry its prefix.
    const auto next = [&](QString* field) {
      if (i + 1 < lines.size() && lines[i + 1].left(4) == prefix) *field = BlockValue(lines[++i], key);
    };
    if (prefix == QLatin1String("1:->")) {
      if (any) continue;
      any = true;
      const QStringList w = Words(BlockValue(line, key));
      login.method = QString::number(w.size() > 0 ? NumberOr0(w[0]) : 0);
      login.formIndex = QString::number(w.size() > 1 ? NumberOr0(w[1]) : 0);
      login.submitType = QString::number(w.size() > 2 ? NumberOr0(w[2]) : 0);
      for (QString* f : {&login.startUrl, &login.login, &login.login2, &login.password, &login.loginName,
                         &login.login2Name, &login.passwordName, &login.submitName, &login.submitValue})
        next(f);
    } else if (prefix == QLatin1String("2:->")) {
      login.forms.push_back({QString::number(NumberOr0(BlockValue(line, key))), {}});
      form = &login.forms.back();
      element = nullptr;
    } else if (prefix == QLatin1String("3:->") && form) {
      const QStringList w = Words(BlockValue(line, key));
      FavoriteFileElement e;
      e.type = w.value(0);
      e.tag = w.value(1);
      e.elementNum = QString::number(NumberOr0(w.value(2)));
      e.checked = w.size() > 3 && w.last() == QLatin1String("1");
      next(&e.name);
      next(&e.value);
      form->elements.push_back(std::move(e));
      element = &form->elements.back();
    } else if (prefix == QLatin1String("4:->") && element) {
      const QStringList w = Words(BlockValue(line, key));
      FavoriteFileDetail d;
      d.elementNum = QString::number(NumberOr0(w.value(0)));
      d.checked = w.size() > 1 && w.last() == QLatin1String("1");
      next(&d.label);
      next(&d.value);
      element->details.push_back(std::move(d));
    }
  }
  if (any || !login.forms.empty()) link.login = std::make_shared<FavoriteFileLogin>(std::move(login));
}

void ReadIconBlock(const QStringList& lines, FavoriteFileItem& link) {
  qsizetype size = 0;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("1:->"))) size = qMax(0, NumberOr0(line.mid(4)));
    else if (line.startsWith(QLatin1String("2:->"))) {
      const QByteArray bytes = BytesOfHex(QStringView(line).mid(4), size);
      link.icon = LooksLikeIcon(bytes) ? bytes : QByteArray();
    }
  }
}

void ReadSettingsBlock(const QStringList& lines, FavoriteFileItem& link) {
  const QString s = XmlGetElement(lines.mid(1).join(QString()), QStringLiteral("S"));
  for (int i = 0; i < kFavoriteSettingCount; ++i) {
    const FavoriteSetting& setting = kFavoriteSettings[size_t(i)];
    if (!setting.inHtml) continue;
    std::optional<int> v;
    // A value that does not convert leaves that field alone.
    if (ParseSetting(setting, XmlGetElement(s, QLatin1String(setting.element)), &v)) link.settings[size_t(i)] = v;
  }
}

// The items read in file order with the index of their parent (-1: the top).
struct Flat {
  FavoriteFileItem item;
  int parent = -1;
};

std::vector<FavoriteFileItem> Assemble(std::deque<Flat>& flat) {
  std::vector<std::vector<int>> kids(flat.size() + 1);
  for (int i = 0; i < int(flat.size()); ++i) kids[size_t(flat[size_t(i)].parent + 1)].push_back(i);
  // Children are complete before their parent takes them: file order puts
  // every child after its parent, so going backwards is enough.
  for (int i = int(flat.size()) - 1; i >= 0; --i) {
    FavoriteFileItem& item = flat[size_t(i)].item;
    item.children.reserve(kids[size_t(i + 1)].size());
    for (int c : kids[size_t(i + 1)]) item.children.push_back(std::move(flat[size_t(c)].item));
  }
  std::vector<FavoriteFileItem> top;
  top.reserve(kids[0].size());
  for (int c : kids[0]) top.push_back(std::move(flat[size_t(c)].item));
  return top;
}

// Numbers each level's folders and links in file order, as the store keeps them.
void NumberLevels(std::vector<FavoriteFileItem>& items) {
  int folders = 0, links = 0;
  for (FavoriteFileItem& i : items) {
    i.order = i.folder ? folders++ : links++;
    NumberLevels(i.children);
  }
}

}  // namespace

FavoritesHtmlRead ReadFavoritesHtmlText(const QString& text, const QString& key, const QDateTime& now,
                                        const BookmarkReadOptions& options) {
  FavoritesHtmlRead r;
  r.created = now;
  QStringView s(text);
  qsizetype pos = 0;
  while (pos < s.size() && (s[pos].isSpace() || s[pos] == QChar(0xFEFF))) ++pos;
  const QLatin1String doctype(kBookmarkDoctype);
  if (s.mid(pos).startsWith(doctype)) {
    r.created = ReadFavoritesStamp(s.mid(pos + doctype.size(), 14).toString(), now, key);
    // The stamp may hold ">": the declaration ends after it.
    const qsizetype gt = s.indexOf(u'>', pos + doctype.size() + 14);
    pos = gt < 0 ? s.size() : gt + 1;
  }
  // Everything before the first heading is the file's head.
  for (qsizetype h = s.indexOf(QLatin1String("<h1"), pos, Qt::CaseInsensitive); h >= 0;
       h = s.indexOf(QLatin1String("<h1"), h + 3, Qt::CaseInsensitive)) {
    if (h + 3 < s.size() && (s[h + 3] == u'>' || s[h + 3].isSpace())) {
      pos = h;
      break;
    }
  }

  std::deque<Flat> flat;  // grows without moving its items
  AddDates dates(now);
  std::vector<int> stack{-1};
  int last = -1;
  int lastLink = -1;  // the link whose comment blocks may follow
  // Lists opened and not closed yet; a file whose lists are still open at its
  // end was cut off, and nothing of it is taken.
  qsizetype openLists = 0;
  bool anyList = false;
  const auto refuse = [&r](FavoritesFileFault fault) {
    r.fault = fault;
    return r;
  };
  while (pos < s.size()) {
    const qsizetype lt = s.indexOf(u'<', pos);
    if (lt < 0) break;
    if (lt > pos && !s.mid(pos, lt - pos).trimmed().isEmpty()) lastLink = -1;
    pos = lt + 1;
    if (StartsWithNoCase(s, lt, QLatin1String("<!--"))) {
      const qsizetype end = s.indexOf(u"-->", lt + 4);
      if (end < 0) return refuse(FavoritesFileFault::EndedEarly);
      const QStringView comment = s.mid(lt + 4, end - lt - 4);
      pos = end + 3;
      if (lastLink < 0) continue;
      const QStringList lines = BlockLines(comment);
      if (lines.isEmpty()) continue;
      FavoriteFileItem& link = flat[size_t(lastLink)].item;
      if (lines[0] == QLatin1String("login info start")) ReadLoginBlock(lines, key, link);
      else if (lines[0] == QLatin1String("icon start")) ReadIconBlock(lines, link);
      else if (lines[0] == QLatin1String("settings start")) ReadSettingsBlock(lines, link);
      continue;
    }
    if (lt + 1 < s.size() && s[lt + 1] == u'!') {  // a declaration
      const qsizetype gt = s.indexOf(u'>', lt);
      if (gt < 0) return refuse(FavoritesFileFault::EndedEarly);
      pos = gt + 1;
      continue;
    }
    if (lt + 1 < s.size() && s[lt + 1] == u'/') {
      const qsizetype gt = s.indexOf(u'>', lt);
      if (gt < 0) return refuse(FavoritesFileFault::EndedEarly);
      pos = gt + 1;
      if (StartsWithNoCase(s, lt, QLatin1String("</dl"))) {
        if (stack.size() > 1) stack.pop_back();
        if (openLists > 0) --openLists;
      }
      if (!StartsWithNoCase(s, lt, QLatin1String("</a"))) lastLink = -1;
      continue;
    }
    Tag tag;
    if (!ReadTag(s, lt, &tag)) {
      // A start tag without its ">": the file stops inside it.
      if (lt + 1 < s.size() && IsNameChar(s[lt + 1])) return refuse(FavoritesFileFault::EndedEarly);
      continue;  // a lone "<" in text
    }
    pos = tag.end;
    const auto is = [&](const char* name) { return tag.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    const bool heading = is("H3") || (options.headingsAsFolders && is("H1"));
    if (is("DL")) {
      anyList = true;
      ++openLists;
      if (stack.back() != last) stack.push_back(last);
      lastLink = -1;
    } else if (heading || is("A")) {
      if (stack.size() > size_t(kMaxFavoriteDepth)) return refuse(FavoritesFileFault::TooDeep);
      Flat& f = flat.emplace_back();
      f.parent = stack.back();
      f.item.folder = heading;
      f.item.title = TextUntilEndTag(s, pos, heading ? (is("H1") ? QLatin1String("</h1") : QLatin1String("</h3"))
                                                     : QLatin1String("</a"), &pos);
      const ItemAttributes a = ReadItemAttributes(tag.attributes, !heading);
      f.item.created = dates.Of(a.addDate);
      if (!heading) {
        f.item.url = Decoded(a.href);
        f.item.guid = Decoded(a.guid);
        f.item.icon = IconOf(a.icon);
      }
      last = int(flat.size()) - 1;
      lastLink = heading ? -1 : last;
    } else if (is("H1") || is("TITLE") || is("DD")) {
      // Their text is no item.
      lastLink = -1;
    } else if (!is("P") && !is("DT")) {
      lastLink = -1;
    }
  }
  if (!anyList) return refuse(FavoritesFileFault::NoStructure);
  if (openLists > 0) return refuse(FavoritesFileFault::EndedEarly);
  r.items = Assemble(flat);
  NumberLevels(r.items);
  return r;
}

QString DecodeBookmarkBytes(const QByteArray& bytes) {
  if (auto bom = QStringConverter::encodingForData(bytes)) {
    QStringDecoder d(*bom, QStringConverter::Flag::Default);
    return d(bytes);
  }
  static const QRegularExpression charset(QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = charset.match(QString::fromLatin1(bytes.left(4096)));
  if (m.hasMatch()) {
    QStringDecoder d(m.captured(1).toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (d.isValid()) {
      const QString text = d(bytes);
      if (!d.hasError()) return text;
    }
  }
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder ansi("windows-1252");
  return ansi.isValid() ? ansi(bytes) : QString::fromLatin1(bytes);
}


}  // namespace velm::favorites
