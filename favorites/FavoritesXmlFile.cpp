/*
 * Turns a tree of favourites into the lines of an XML file and reads such a text back into a tree.
 * Writing goes depth first: FavoritesXmlLines puts the header before the items and
 * AppendFavoriteXmlItem calls itself for the children. Reading takes two passes: Parser checks the
 * element structure and builds Nodes, then ReadItems and ReadLogin pick out the elements they know
 * by name. Log-in values pass through the cipher with the same key both ways, so the steps of the
 * two sides must mirror each other. Failures travel as exceptions and reach the caller as an error
 * text in the result.
 */
#include "favorites/FavoritesXmlFile.h"

#include "favorites/FavoritesCipher.h"
#include "store/Xmlu.h"

namespace velm::favorites {

// ---- Writing ------------------------------------------------------------------

namespace {

void Element(QStringList& lines, const char* tag, const QString& value) {
  XmlAddElement(lines, QLatin1String(tag), value);
}

// An element holding an already escaped text, left out when that is empty.
void RawElement(QStringList& lines, const char* tag, const QString& escaped) {
  if (escaped.isEmpty()) return;
  const QLatin1String t(tag);
  lines.append(QLatin1Char('<') + t + QLatin1Char('>') + escaped + QLatin1String("</") + t + QLatin1Char('>'));
}

// Log-in values: escaped, ciphered, and escaped again, since the cipher can
// make markup and control characters of plain letters and digits.
QString SecretText(const QString& value, const QString& key) {
  // An empty value stays empty, so RawElement leaves its element out. On reading, the parser
  // undoes the outer escape and Secret the other two steps.
  return value.isEmpty() ? QString() : EscapeCipheredText(CipherLoginText(XmlEscape(value), key));
}

// Some short tags mean different things at different levels: L is a log-in value in LOGIN but a
// label in D. That works because Node::Child looks only at direct children.
void AppendLogin(QStringList& lines, const FavoriteFileLogin& login, const QString& key) {
  lines << QStringLiteral("<LOGIN>");
  Element(lines, "M", login.method);
  Element(lines, "U", login.startUrl);
  Element(lines, "F", login.formIndex);
  RawElement(lines, "L", SecretText(login.login, key));
  RawElement(lines, "L2", SecretText(login.login2, key));
  RawElement(lines, "P", SecretText(login.password, key));
  Element(lines, "LN", login.loginName);
  Element(lines, "L2N", login.login2Name);
  Element(lines, "PN", login.passwordName);
  Element(lines, "ST", login.submitType);
  Element(lines, "SN", login.submitName);
  Element(lines, "SV", login.submitValue);
  // FORM, E and D may repeat and are read back in the order written here. The single elements are
  // found by name, so their order is free.
  for (const FavoriteFileForm& form : login.forms) {
    lines << QStringLiteral("<FORM>");
    Element(lines, "N", form.formNum);
    for (const FavoriteFileElement& e : form.elements) {
      lines << QStringLiteral("<E>");
      Element(lines, "T", e.type);
      Element(lines, "TG", e.tag);
      Element(lines, "NUM", e.elementNum);
      Element(lines, "CH", e.checked ? QStringLiteral("1") : QStringLiteral("0"));
      Element(lines, "NM", e.name);
      // Unlike in SecretText, the value is not escaped before it is ciphered. ReadLogin matches
      // this by deciphering V without unescaping it; change both sides together.
      RawElement(lines, "V", e.value.isEmpty() ? QString() : EscapeCipheredText(CipherLoginText(e.value, key)));
      for (const FavoriteFileDetail& d : e.details) {
        lines << QStringLiteral("<D>");
        Element(lines, "NUM", d.elementNum);
        Element(lines, "CH", d.checked ? QStringLiteral("1") : QStringLiteral("0"));
        Element(lines, "L", d.label);
        Element(lines, "V", d.value);
        lines << QStringLiteral("</D>");
      }
      lines << QStringLiteral("</E>");
    }
    lines << QStringLiteral("</FORM>");
  }
  lines << QStringLiteral("</LOGIN>");
}

}  // namespace

void AppendFavoriteXmlItem(QStringList& lines, const FavoriteFileItem& item, const QString& key) {
  lines << QStringLiteral("<I>");
  Element(lines, "TITLE", item.title);
  lines << (item.folder ? QStringLiteral("<IS_FOLDER>1</IS_FOLDER>") : QStringLiteral("<IS_FOLDER>0</IS_FOLDER>"));
  Element(lines, "GUID", item.guid);
  // An item without an order gets no ORDER element and reads back with order 0.
  if (item.order.isValid() && !item.order.isNull()) Element(lines, "ORDER", QString::number(item.order.toInt()));
  if (!item.folder) {
    lines << QStringLiteral("<URL>") + XmlEscape(item.url) + QStringLiteral("</URL>");
    if (item.login) AppendLogin(lines, *item.login, key);
    if (item.icon) {
      lines << QStringLiteral("<ICO>");
      Element(lines, "SIZE", QString::number(item.icon->size()));
      Element(lines, "DATA", HexOfBytes(*item.icon));
      lines << QStringLiteral("</ICO>");
    }
  }
  lines << QStringLiteral("<SETTINGS>") << SettingsLine(item.settings, false) << QStringLiteral("</SETTINGS>");
  for (const FavoriteFileItem& child : item.children) AppendFavoriteXmlItem(lines, child, key);
  lines << QStringLiteral("</I>");
}

QStringList FavoritesXmlLines(const std::vector<FavoriteFileItem>& items, const QString& stamp,
                              const QString& key) {
  QStringList lines;
  // ReadFavoritesXmlText compares NAME, DATA and FILE_VERSION with exactly these texts, so a
  // change to one of them must be made there too.
  lines << QStringLiteral("<?xml version=\"1.0\" ?>") << QStringLiteral("<CONTENT><APP><NAME>Velmorant</NAME>")
        << QStringLiteral("<DATA>favorites</DATA>") << QStringLiteral("<D>") + XmlEscape(stamp) + QStringLiteral("</D>")
        << QStringLiteral("<FILE_VERSION>1.00</FILE_VERSION></APP>");
  for (const FavoriteFileItem& item : items) AppendFavoriteXmlItem(lines, item, key);
  lines << QStringLiteral("</CONTENT>");
  return lines;
}

// ---- Reading ------------------------------------------------------------------

namespace {

// An element of the file: its name, its text (entities decoded) and its
// child elements. Names point into the file's text.
struct Node {
  // A view, valid only while the parsed text lives; ReadFavoritesXmlText holds a reference to that
  // text for as long as it uses the nodes.
  QStringView name;
  QString text;
  std::vector<Node> children;

  // Gives the first direct child of that name in any letter case, or null; a second one of the
  // same name is ignored. The pointer goes into `children`, so it holds only until that vector
  // changes.
  const Node* Child(const char* tag) const {
    for (const Node& c : children)
      if (c.name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
  }
  // A missing element and an empty one both give an empty text; a reader that must tell them apart
  // asks Child.
  QString Text(const char* tag) const {
    const Node* c = Child(tag);
    return c ? c->text : QString();
  }
  bool Is(const char* tag) const { return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0; }
};

// Both end the whole parse from any depth of the recursion. TooDeep is a type of its own so that
// the result can also carry the matching fault.
struct BadFile {};
struct TooDeep {};

// Elements an item holds below itself: LOGIN, FORM, E, D and its values.
constexpr int kElementsBelowItem = 5;

// Elements whose text is taken up to their end tag as it stands: log-in
// values that files of older versions wrote ciphered without escaping.
bool RawTextElement(QStringView name) {
  // The names count at every depth, so the label and value of a D are read this way as well.
  for (const char* n : {"L", "L2", "P", "V"})
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool NameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c == u':';
}

// A strict reader of the element structure: every start tag has its end tag,
// names and references are well formed, and nothing but blanks and comments
// stands outside the one root element.
class Parser {
 public:
  explicit Parser(QStringView text) : s_(text) {}

  Node Document() {
    // A byte order mark is not a blank to SkipMisc, so left in place it would make the file bad.
    if (!s_.isEmpty() && s_[0] == QChar(0xFEFF)) pos_ = 1;
    SkipMisc(true);
    if (pos_ >= s_.size() || s_[pos_] != u'<') throw BadFile{};
    Node root = Element();
    SkipMisc(false);
    if (pos_ != s_.size()) throw BadFile{};
    return root;
  }

 private:
  // Blanks, comments and (before the root) the XML declaration.
  void SkipMisc(bool prolog) {
    for (;;) {
      while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
      if (s_.mid(pos_).startsWith(u"<!--")) {
        SkipComment();
      } else if (prolog && s_.mid(pos_).startsWith(u"<?")) {
        const qsizetype end = s_.indexOf(u"?>", pos_ + 2);
        if (end < 0) throw BadFile{};
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }
  void SkipComment() {
    // The search starts behind the four opening characters, so that their dashes cannot count as
    // part of the end mark.
    const qsizetype end = s_.indexOf(u"-->", pos_ + 4);
    if (end < 0) throw BadFile{};
    pos_ = end + 3;
  }

  QStringView Name() {
    const qsizetype start = pos_;
    while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
    // This also turns away DOCTYPE, CDATA and, inside the root, processing instructions: "!" and
    // "?" are not name characters, so the name comes out empty.
    if (pos_ == start) throw BadFile{};
    return s_.mid(start, pos_ - start);
  }

  // At "<": one element with everything inside it. Each level of nesting
  // takes a stack frame, so the depth is bounded.
  Node Element() {
    struct Level {
      // The destructor lowers the depth on every way out, early returns included, so that siblings
      // are counted from the same level.
      int& depth;
      explicit Level(int& d) : depth(++d) {}
      ~Level() { --depth; }
    } level(depth_);
    // CONTENT, then one element per item level, then what an item holds.
    if (depth_ > 1 + kMaxFavoriteDepth + kElementsBelowItem) throw TooDeep{};
    ++pos_;
    Node node;
    node.name = Name();
    // Attributes are not part of the format; a start tag may still carry them.
    const qsizetype gt = s_.indexOf(u'>', pos_);
    if (gt < 0) throw BadFile{};
    const QStringView rest = s_.mid(pos_, gt - pos_);
    // Behind the name may come nothing, a lone slash or a blank with more after it. Anything else
    // means the name stopped at a character it cannot hold.
    if (!rest.isEmpty() && !rest[0].isSpace() && rest != u"/") throw BadFile{};
    if (rest.count(u'<')) throw BadFile{};
    pos_ = gt + 1;
    // An element closed in its own start tag must return before RawText, which would otherwise
    // search on for an end tag belonging to a later element.
    if (rest.endsWith(u'/')) return node;
    if (RawTextElement(node.name)) {
      RawText(node);
      return node;
    }
    QString text;
    for (;;) {
      const qsizetype lt = s_.indexOf(u'<', pos_);
      if (lt < 0) throw BadFile{};
      if (lt > pos_) {
        bool ok = true;
        // Text on both sides of a comment is joined: "a", a comment and "b" give "ab". A reference
        // that cannot be decoded makes the whole file bad.
        text += DecodeEntities(s_.mid(pos_, lt - pos_), true, &ok);
        if (!ok) throw BadFile{};
      }
      pos_ = lt;
      if (s_.mid(pos_).startsWith(u"<!--")) {
        SkipComment();
      } else if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'/') {
        pos_ += 2;
        const QStringView end = Name();
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
        if (pos_ >= s_.size() || s_[pos_] != u'>') throw BadFile{};
        ++pos_;
        if (end.compare(node.name, Qt::CaseInsensitive) != 0) throw BadFile{};
        break;
      } else {
        // The nested call leaves pos_ just behind the child, where the loop goes on.
        node.children.push_back(Element());
      }
    }
    // Text belongs to elements that hold no others (blanks between elements aside).
    if (node.children.empty()) node.text = std::move(text);
    else if (!text.trimmed().isEmpty()) throw BadFile{};
    return node;
  }

  // Everything up to the first matching end tag is text, even "<" and comment marks. Unlike in
  // Element, no blank may stand before the end tag's ">", and a reference that fails to decode
  // does not reject the file.
  void RawText(Node& node) {
    const QString endTag = QStringLiteral("</") + node.name.toString() + QLatin1Char('>');
    const qsizetype end = s_.indexOf(endTag, pos_, Qt::CaseInsensitive);
    if (end < 0) throw BadFile{};
    node.text = DecodeEntities(s_.mid(pos_, end - pos_));
    pos_ = end + endTag.size();
  }

  QStringView s_;
  qsizetype pos_ = 0;
  int depth_ = 0;
};

// Blanks around the number are dropped; text that is no number or does not fit an int gives 0. So
// " 12 " gives 12, while "12a" and "3000000000" give 0.
int NumberOr0(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// A log-in value: deciphered, then unescaped.
QString Secret(const Node& login, const char* tag, const QString& key) {
  return XmlUnescape(CipherLoginText(login.Text(tag), key));
}

FavoriteFileLogin ReadLogin(const Node& n, const QString& key) {
  FavoriteFileLogin login;
  login.method = n.Text("M");
  login.startUrl = n.Text("U");
  login.formIndex = n.Text("F");
  login.login = Secret(n, "L", key);
  login.login2 = Secret(n, "L2", key);
  login.password = Secret(n, "P", key);
  login.loginName = n.Text("LN");
  login.login2Name = n.Text("L2N");
  login.passwordName = n.Text("PN");
  login.submitType = n.Text("ST");
  login.submitName = n.Text("SN");
  login.submitValue = n.Text("SV");
  for (const Node& f : n.children) {
    if (!f.Is("FORM")) continue;
    FavoriteFileForm form;
    form.formNum = f.Text("N");
    for (const Node& e : f.children) {
      if (!e.Is("E")) continue;
      FavoriteFileElement el;
      el.type = e.Text("T");
      el.tag = e.Text("TG");
      el.elementNum = e.Text("NUM");
      // Only a number above 0 counts as checked; a missing, empty or negative one does not.
      el.checked = NumberOr0(e.Text("CH")) > 0;
      el.name = e.Text("NM");
      el.value = CipherLoginText(e.Text("V"), key);
      for (const Node& d : e.children) {
        if (!d.Is("D")) continue;
        // The values follow the order of the struct's fields, not that of the elements in the
        // file. Three of them are texts, so a swap would still compile.
        el.details.push_back({d.Text("NUM"), d.Text("L"), d.Text("V"), NumberOr0(d.Text("CH")) > 0});
      }
      form.elements.push_back(std::move(el));
    }
    login.forms.push_back(std::move(form));
  }
  return login;
}

// Appends the items directly inside `parent` to `out` and passes over other elements, which is how
// APP is skipped at the root. A bad setting adds a line to `problems` and the item is kept.
void ReadItems(const Node& parent, const QString& key, std::vector<FavoriteFileItem>& out, QStringList& problems,
               int depth = 1) {
  for (const Node& n : parent.children) {
    // Parser bounds elements, not items: the room it leaves for a log-in's elements would let up
    // to five more item levels through, so items are counted here.
    if (n.Is("I") && depth > kMaxFavoriteDepth) throw TooDeep{};
    if (!n.Is("I")) continue;
    FavoriteFileItem item;
    item.title = n.Text("TITLE");
    item.folder = NumberOr0(n.Text("IS_FOLDER")) > 0;
    item.guid = n.Text("GUID");
    item.order = NumberOr0(n.Text("ORDER"));
    item.url = n.Text("URL");
    if (const Node* s = n.Child("SETTINGS")) {
      for (int i = 0; i < kFavoriteSettingCount; ++i) {
        const FavoriteSetting& setting = kFavoriteSettings[size_t(i)];
        if (!ParseSetting(setting, s->Text(setting.element), &item.settings[size_t(i)])) {
          // The fields after the first bad one keep their defaults.
          problems << QStringLiteral("\"%1\" is not a valid value of %2 (favourite \"%3\")")
                          .arg(s->Text(setting.element), QLatin1String(setting.field), item.title);
          break;
        }
      }
    }
    if (!item.folder) {
      // SIZE only decides whether there is an icon; the bytes come from DATA, whatever their
      // number.
      if (const Node* ico = n.Child("ICO"); ico && NumberOr0(ico->Text("SIZE")) > 0)
        item.icon = BytesOfHex(ico->Text("DATA"));
      if (const Node* login = n.Child("LOGIN")) item.login = std::make_shared<FavoriteFileLogin>(ReadLogin(*login, key));
    }
    // Done for links as well as folders, and before the item is moved into `out`.
    ReadItems(n, key, item.children, problems, depth + 1);
    out.push_back(std::move(item));
  }
}

}  // namespace

FavoritesXmlRead ReadFavoritesXmlText(const QString& text, const QString& key, const QDateTime& now) {
  FavoritesXmlRead r;
  // Stays as the creation time in a result that fails before the stamp is read.
  r.created = now;
  Node root;
  try {
    root = Parser(text).Document();
  } catch (const BadFile&) {
    r.error = QString::fromLatin1(kXmlInvalidFile);
    return r;
  } catch (const TooDeep&) {
    r.error = QString::fromLatin1(kXmlInvalidFile);
    r.fault = FavoritesFileFault::TooDeep;
    return r;
  }
  const Node* app = root.Is("CONTENT") ? root.Child("APP") : nullptr;
  if (!app || app->Text("NAME") != QLatin1String("Velmorant") || app->Text("DATA") != QLatin1String("favorites")) {
    r.error = QString::fromLatin1(kXmlInvalidFile);
    return r;
  }
  if (app->Text("FILE_VERSION") != QLatin1String("1.00")) {
    r.error = QString::fromLatin1(kXmlUnknownVersion);
    return r;
  }
  r.created = ReadFavoritesStamp(app->Text("D"), now, key);
  try {
    ReadItems(root, key, r.items, r.problems);
  } catch (const TooDeep&) {
    // Items read before the one too deep are already in the list; they are dropped so that an
    // error does not come with part of a tree.
    r.items.clear();
    r.problems.clear();
    r.error = QString::fromLatin1(kXmlInvalidFile);
    r.fault = FavoritesFileFault::TooDeep;
  }
  return r;
}

}  // namespace velm::favorites
