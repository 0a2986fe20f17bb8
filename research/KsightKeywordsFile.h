#pragma once
// The keyword-tree exchange file (kind "ks_keywords"): a whole tree with its
// label, or one branch with its root. Each item is "<I>", one line with its
// text and flags, its children, "</I>". Besides the text (T), alias (A) and
// group (C) flags, an item carries its case flag (S) and proximity (P), so a
// tree comes back as it was saved; readers that do not know S and P skip them.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velm::research {

// Deeper files are refused, and deeper trees are not written.
inline constexpr int kMaxKeywordDepth = 64;
inline constexpr const char* kKeywordsTooDeep = "Invalid file: keywords nested deeper than 64 levels";
inline constexpr int kKeywordTextSize = 40;  // TEXT of ks_keywords

struct KeywordItem {
  QString text;
  bool alias = false;
  bool group = false;
  bool caseSensitive = false;
  int proximity = 0;
  std::vector<KeywordItem> children;
};

// Items and everything below them.
int CountKeywordItems(const std::vector<KeywordItem>& items);
// Levels of the deepest item (1 for items without children, 0 for none).
int DepthOfKeywordItems(const std::vector<KeywordItem>& items);

// The whole file. `label` is written for a whole tree; `branchRoot` wraps the
// items for a branch.
QStringList KeywordTreeFileLines(const std::optional<QString>& label, const KeywordItem* branchRoot,
                                 const std::vector<KeywordItem>& items);

struct KeywordTreeFile {
  QString error;  // "Invalid file", "Unknown version", kKeywordsTooDeep; empty when read
  QString label;  // the tree's label (empty for a branch file)
  std::vector<KeywordItem> items;
  int depth = 0;  // levels of the deepest item
  bool ok() const { return error.isEmpty(); }
};

// Checks the envelope and reads every item; nothing is returned for a file
// that nests deeper than kMaxKeywordDepth. Texts are cut to the field's size.
KeywordTreeFile ParseKeywordTreeText(const QString& text);
// The same for a file; a file that cannot be read is an "Invalid file".
KeywordTreeFile ReadKeywordTreeFile(const QString& path);

}  // namespace velm::research
