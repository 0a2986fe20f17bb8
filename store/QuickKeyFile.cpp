/*
 * Turns the text of a quick-keys file into a tree of items and back into lines. ParseQuickKeyFile
 * checks the envelope, then the nesting of the whole block, and only then lets ReadLevel build the
 * tree; a refusal at any step leaves the caller's list empty. WriteQuickKeyFile walks such a tree
 * in its own order. DropUnsafeQuickKeys is a separate step on a finished tree, which parsing does
 * not call, so the importer has to run it itself.
 */
#include "store/QuickKeyFile.h"

#include "platform/web/CommandGate.h"
#include "store/Xmlu.h"

#include <QStringList>

namespace velm {
namespace {

// The raw inner text of the first element `tag` at depth 0, as XmlGetElement
// gives it, read in place: a file's blocks are not copied level by level.
QStringView Element(QStringView text, QStringView tag) {
  // The result points into `text` and must not outlive it. A missing element and an empty one both
  // give an empty view, so callers cannot tell them apart.
  XmlElementScanner scanner(text, tag);
  XmlElementScanner::Match m;
  if (!scanner.Next(&m) || !m.found) return {};
  return m.inner;
}

// Unescaped only after the element is cut out, so an escaped bracket inside a value is not taken
// for the start of a tag.
QString Value(QStringView inner, QStringView tag) { return XmlUnescape(Element(inner, tag).toString()); }

void ReadItem(QStringView inner, QuickKeyItem* item) {
  item->id = Value(inner, u"ID");
  item->url = Value(inner, u"URL");
  item->guid = Value(inner, u"GUID");
}

// One level of the block: folders first, then keys, each in file order.
// False when folders nest deeper than kMaxQuickKeyDepth.
bool ReadLevel(QStringView text, std::vector<QuickKeyItem>* out, int depth) {
  // Every folder costs one more call of this function, so the limit keeps a file from using up the
  // stack.
  if (depth > kMaxQuickKeyDepth) return false;
  XmlElementScanner::Match m;
  XmlElementScanner folders(text, u"FOLDER");
  while (folders.Next(&m)) {
    if (!m.found) break;
    QuickKeyItem item;
    item.folder = true;
    ReadItem(m.inner, &item);
    // A failure goes straight up through all levels and may leave `out` partly filled;
    // ParseQuickKeyFile clears it.
    if (!ReadLevel(m.inner, &item.children, depth + 1)) return false;
    out->push_back(std::move(item));
  }
  XmlElementScanner keys(text, u"ALIAS");
  while (keys.Next(&m)) {
    if (!m.found) break;
    QuickKeyItem item;
    ReadItem(m.inner, &item);
    out->push_back(std::move(item));
  }
  return true;
}

}  // namespace

QString QuickKeyFileStatusMessage(QuickKeyFileStatus status) {
  switch (status) {
    case QuickKeyFileStatus::Ok: return {};
    case QuickKeyFileStatus::InvalidFile: return QStringLiteral("TdmKestrova::LoadQK: Invalid file");
    case QuickKeyFileStatus::InvalidApp: return QStringLiteral("TdmKestrova::LoadQK: Invalid file (2)");
    case QuickKeyFileStatus::UnknownVersion: return QStringLiteral("TdmKestrova::LoadQK: Unknown version");
    case QuickKeyFileStatus::NoBlock: return QStringLiteral("TdmKestrova::LoadQK: Invalid file (3)");
    case QuickKeyFileStatus::Damaged:
      return QStringLiteral("TdmKestrova::LoadQK: Damaged file, nothing imported");
    case QuickKeyFileStatus::TooDeep:
      return QStringLiteral("TdmKestrova::LoadQK: ") + QLatin1String(kQuickKeysTooDeep) +
             QStringLiteral(", nothing imported");
  }
  return {};
}

// Keeps a stack of open names: a start tag is pushed, and an end tag must match the top, ignoring
// case. In "<A><B></A></B>" the "</A>" meets B on top, so the answer is false. Names left on the
// stack at the end also mean false.
bool XmlElementsNest(QStringView text) {
  std::vector<QStringView> open;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i + 1 < n; ++i) {
    if (text[i] != u'<') continue;
    const QChar next = text[i + 1];
    if (next == u'?' || next == u'#' || next == u'~') continue;
    const qsizetype close = text.indexOf(u'>', i + 1);
    if (close < 0) return false;
    const bool end = next == u'/';
    // Skips "<" or "</": for "</URL>" at 0 the ">" is at 5, so three characters from 2 on give
    // "URL". The loop below cuts the name at its first space, so attributes do not take part in
    // the match.
    QStringView name = text.mid(i + (end ? 2 : 1), close - i - (end ? 2 : 1)).trimmed();
    for (qsizetype k = 0; k < name.size(); ++k) {
      if (name[k].isSpace()) {
        name = name.left(k);
        break;
      }
    }
    if (name.isEmpty()) return false;
    if (end) {
      if (open.empty() || open.back().compare(name, Qt::CaseInsensitive) != 0) return false;
      open.pop_back();
    } else {
      open.push_back(name);
    }
    i = close;
  }
  return open.empty();
}

QuickKeyFileStatus ParseQuickKeyFile(const QString& text, std::vector<QuickKeyItem>* items) {
  items->clear();
  const QStringView content = Element(text, u"CONTENT");
  // An empty CONTENT, APP or ALIASES is refused just like a missing one.
  if (content.isEmpty()) return QuickKeyFileStatus::InvalidFile;
  const QStringView app = Element(content, u"APP");
  if (app.isEmpty() || Element(app, u"NAME") != QLatin1String("JU") ||
      Element(app, u"DATA") != QLatin1String("aliases"))
    return QuickKeyFileStatus::InvalidApp;
  if (Element(app, u"FILE_VERSION") != QLatin1String("1.00")) return QuickKeyFileStatus::UnknownVersion;
  const QStringView block = Element(content, u"ALIASES");
  if (block.isEmpty()) return QuickKeyFileStatus::NoBlock;
  // Has to come before ReadLevel, which simply stops at an element it does not find and would
  // return part of a damaged block as if it were whole.
  if (!XmlElementsNest(block)) return QuickKeyFileStatus::Damaged;
  if (!ReadLevel(block, items, 1)) {
    items->clear();
    return QuickKeyFileStatus::TooDeep;
  }
  return QuickKeyFileStatus::Ok;
}

namespace {

// "&" is replaced first; done last, it would turn the "&lt;" made from "<" into "&amp;lt;".
QString EscapeValue(QString v) {
  return v.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

void WriteLevel(const std::vector<QuickKeyItem>& items, QStringList* lines, int* keys) {
  for (const QuickKeyItem& item : items) {
    *lines << QLatin1String(item.folder ? "<FOLDER>" : "<ALIAS>") << QStringLiteral("<ID>") + EscapeValue(item.id) + QStringLiteral("</ID>")
           << QStringLiteral("<URL>") + EscapeValue(item.url) + QStringLiteral("</URL>")
           << QStringLiteral("<GUID>") + EscapeValue(item.guid) + QStringLiteral("</GUID>");
    if (item.folder) {
      WriteLevel(item.children, lines, keys);
      *lines << QStringLiteral("</FOLDER>");
    } else {
      *lines << QStringLiteral("</ALIAS>");
      ++*keys;
    }
  }
}

}  // namespace

// `keys` may be null when the caller does not need the number.
QStringList WriteQuickKeyFile(const std::vector<QuickKeyItem>& items, int* keys) {
  QStringList lines = {QStringLiteral("<?xml version=\"1.0\" ?>"), QStringLiteral("<CONTENT><APP><NAME>JU</NAME>"),
                       QStringLiteral("<DATA>aliases</DATA>"), QStringLiteral("<FILE_VERSION>1.00</FILE_VERSION></APP>"),
                       QStringLiteral("<ALIASES>")};
  int count = 0;
  WriteLevel(items, &lines, &count);
  lines << QStringLiteral("</ALIASES></CONTENT>");
  if (keys) *keys = count;
  return lines;
}

int DropUnsafeQuickKeys(std::vector<QuickKeyItem>* items, const std::function<bool(const QString& guid)>& favoriteKnown) {
  int dropped = 0;
  for (auto it = items->begin(); it != items->end();) {
    const bool command = web::IsCommandAddress(it->url);
    // An item without a GUID passes this test; without a `favoriteKnown` function, every item that
    // has a GUID counts as unknown.
    const bool unknown = !it->guid.isEmpty() && !(favoriteKnown && favoriteKnown(it->guid));
    if (command || unknown) {
      // The folder goes with its children unvisited: a refused folder holding three keys adds 1,
      // while a kept folder with two refused keys adds 2. erase already gives the next item, so
      // the iterator is not advanced.
      it = items->erase(it);
      ++dropped;
      continue;
    }
    if (it->folder) dropped += DropUnsafeQuickKeys(&it->children, favoriteKnown);
    ++it;
  }
  return dropped;
}

}  // namespace velm
