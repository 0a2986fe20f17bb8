/*
 * Turns keyword trees into the lines of an XML exchange file and back. Writing flattens the items
 * recursively into rows and wraps them in the envelope; reading checks the envelope first and then
 * parses the block level by level, passing the greatest depth seen back through a pointer. A
 * failed read is reported in the error field, so a caller tests ok() before using the items.
 * Nothing is shared between calls.
 */
#include "research/KsightKeywordsFile.h"

#include "store/Xmlu.h"

#include <QFile>

namespace velm::research {

namespace {

const QString kName = QStringLiteral("Velmorant");
const QString kKind = QStringLiteral("ks_keywords");
const QString kBlock = QStringLiteral("TREE");

// Flags that are off and a proximity of 0 are left out, and the reader takes their absence as the
// same values. An item "cats" with the case flag and proximity 3 gives T, S and P only.
QString ItemLine(const KeywordItem& item) {
  QString line = QStringLiteral("<T>") + XmlEscape(item.text) + QStringLiteral("</T>");
  if (item.alias) line += QStringLiteral("<A>1</A>");
  if (item.group) line += QStringLiteral("<C>1</C>");
  if (item.caseSensitive) line += QStringLiteral("<S>1</S>");
  if (item.proximity != 0) line += QStringLiteral("<P>") + QString::number(item.proximity) + QStringLiteral("</P>");
  return line;
}

void AddItems(QStringList& lines, const std::vector<KeywordItem>& items) {
  for (const KeywordItem& item : items) {
    lines << QStringLiteral("<I>") << ItemLine(item);
    // KeywordTreeStore::Read refuses trees deeper than kMaxKeywordDepth, which bounds this
    // recursion for trees that come from the tables.
    AddItems(lines, item.children);
    lines << QStringLiteral("</I>");
  }
}

// An element's integer value; 0 when absent or not a number.
int IntegerOf(const QString& itemText, const char* tag) {
  bool ok = false;
  const int value = XmlUnescape(XmlGetElement(itemText, QLatin1String(tag))).trimmed().toInt(&ok);
  return ok ? value : 0;
}

// Reads the items at depth 0 of `text` as level `level`; false when an item
// lies deeper than the limit (the rest is not read).
bool ParseItems(const QString& text, int level, std::vector<KeywordItem>& items, int* depth) {
  velm::XmlElementScanner scanner(text, u"I");
  velm::XmlElementScanner::Match m;
  while (scanner.Next(&m) && m.found && !m.inner.isEmpty()) {  // the first empty item ends the list
    // Tested inside the loop, so level 65 fails only when an item is really there; a childless
    // item at level 64 is accepted.
    if (level > kMaxKeywordDepth) return false;
    *depth = std::max(*depth, level);
    const QString inner = m.inner.toString();
    KeywordItem item;
    // Unescaped before the cut, so an escaped ampersand counts as one of the 40 characters and is
    // not split.
    item.text = XmlUnescape(XmlGetElement(inner, QStringLiteral("T"))).left(kKeywordTextSize);
    item.alias = IntegerOf(inner, "A") > 0;
    item.group = IntegerOf(inner, "C") > 0;
    item.caseSensitive = IntegerOf(inner, "S") > 0;
    item.proximity = IntegerOf(inner, "P");
    if (!ParseItems(inner, level + 1, item.children, depth)) return false;
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace

int CountKeywordItems(const std::vector<KeywordItem>& items) {
  int n = 0;
  for (const KeywordItem& item : items) n += 1 + CountKeywordItems(item.children);
  return n;
}

int DepthOfKeywordItems(const std::vector<KeywordItem>& items) {
  int depth = 0;
  for (const KeywordItem& item : items) depth = std::max(depth, 1 + DepthOfKeywordItems(item.children));
  return depth;
}

// The branch root's own children are not looked at: the caller passes them as items, and they land
// between the root's opening and closing rows.
QStringList KeywordTreeFileLines(const std::optional<QString>& label, const KeywordItem* branchRoot,
                                 const std::vector<KeywordItem>& items) {
  QStringList rows;
  if (label) rows << QStringLiteral("<LABEL>") + XmlEscape(*label) + QStringLiteral("</LABEL>");
  if (branchRoot) {
    rows << QStringLiteral("<I>");
    if (branchRoot->alias) rows << QStringLiteral("<A>1</A>");
    if (branchRoot->group) rows << QStringLiteral("<C>1</C>");
    if (branchRoot->caseSensitive) rows << QStringLiteral("<S>1</S>");
    if (branchRoot->proximity != 0)
      rows << QStringLiteral("<P>") + QString::number(branchRoot->proximity) + QStringLiteral("</P>");
    rows << QStringLiteral("<T>") + XmlEscape(branchRoot->text) + QStringLiteral("</T>");
  }
  AddItems(rows, items);
  if (branchRoot) rows << QStringLiteral("</I>");
  return velm::XmlExchangeLines(kName, kKind, kBlock, rows);
}

KeywordTreeFile ParseKeywordTreeText(const QString& text) {
  KeywordTreeFile file;
  const velm::XmlExchangeContent content = velm::ReadXmlExchangeText(text, kName, kKind, kBlock);
  if (!content.ok()) {
    file.error = content.error;
    return file;
  }
  file.label = XmlUnescape(XmlGetElement(content.block, QStringLiteral("LABEL")));
  if (!ParseItems(content.block, 1, file.items, &file.depth)) {
    // Items finished before the deep one was met are already in the list, so they are dropped to
    // keep a refused file from being half used.
    file.items.clear();
    file.error = QLatin1String(kKeywordsTooDeep);
  }
  return file;
}

KeywordTreeFile ReadKeywordTreeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    KeywordTreeFile file;
    file.error = QLatin1String(kXmlInvalidFile);
    return file;
  }
  return ParseKeywordTreeText(velm::DecodeExchangeBytes(f.readAll()));
}

}  // namespace velm::research
