#pragma once
// A search expression: up to five keyword lines (a phrase, words that must
// all occur, or words of which one must occur) joined strictly from left to
// right by AND or OR, the page filter of the spider. Kept apart from its
// dialog so the matcher and the stored form can be tested without widgets.
#include <QString>
#include <QStringList>

#include <array>

namespace velm::research {

inline constexpr int kSearchExpressionLines = 5;

enum class KeywordMode { Phrase, AllWords, AnyWord };
enum class LineJoin { And, Or };

// The captions the dialog shows and the stored form keeps.
QString KeywordModeCaption(KeywordMode mode);      // "Phrase", "AND Keywords", "OR Keywords"
KeywordMode KeywordModeOfCaption(const QString& caption);  // anything else is a phrase
QString LineJoinCaption(LineJoin join);            // " AND", " OR" (with the leading blank)
LineJoin LineJoinOfCaption(const QString& caption);        // trimmed "OR" is OR, anything else AND
KeywordMode NextKeywordMode(KeywordMode mode);     // Phrase -> AND -> OR -> Phrase

struct SearchExpression {
  std::array<QString, kSearchExpressionLines> lines;
  std::array<KeywordMode, kSearchExpressionLines> modes{};
  // joins[i] stands between line i and line i + 1.
  std::array<LineJoin, kSearchExpressionLines - 1> joins{};
  bool caseSensitive = false;

  // Lines in use: those before the first empty one.
  int UsedLines() const;
  bool operator==(const SearchExpression&) const = default;
};

// Whether the page text matches. An empty first line matches every page; a
// line without words (only delimiters) leaves the result as it is.
bool MatchSearchExpression(const SearchExpression& expression, const QString& text);

// ---- Stored form: one key per label under the settings' "Search Expressions" ----
// Values N, KW1..KWn, KEY1..KEYn, BOOL1..BOOL(n-1) and Case ("1"/"0").

// "Software\Quillmarsh\Velmorant\Settings\Search Expressions".
QString SearchExpressionsKey();

// A label names one key: it must hold a visible character and no backslash
// (which would make a nested key, or with nothing else, write into the
// list's own key).
bool IsValidSearchExpressionLabel(const QString& label);

// Labels of the saved expressions in the store's order; the list's key is
// created when missing. Empty when the store cannot be used.
QStringList SearchExpressionLabels();

// Writes the expression under the label, replacing everything an earlier
// expression of that label left there. False (and nothing written) for an
// invalid label or a store that cannot be used.
bool SaveSearchExpression(const QString& label, const SearchExpression& expression);

// Loads the label's expression into *expression: every line is emptied, then
// lines are read up to the first missing or empty KW; a missing KEY or BOOL
// keeps the mode or join already there, a missing Case keeps the flag. False
// when the store cannot be used (the expression is then unchanged).
bool LoadSearchExpression(const QString& label, SearchExpression* expression);

// Deletes the label's key with its values; false when it did not exist.
bool DeleteSearchExpression(const QString& label);

}  // namespace velm::research
