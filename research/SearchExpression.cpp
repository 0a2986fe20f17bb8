/*
 * Evaluates keyword expressions against page text and keeps them in the registry, one key per
 * label. Matching folds the line results together from left to right, each result coming from
 * LineMatches. Saving and loading use the same caption functions as the dialog's buttons, so a
 * caption text is also a stored value. Saving and matching look at the lines that UsedLines
 * counts, and loading stops at the same kind of gap. A registry exception is logged and turned
 * into a false or empty result.
 */
#include "research/SearchExpression.h"

#include "pagetools/CaptureSession.h"
#include "platform/registry/Registry.h"
#include "store/Kestsettings.h"

#include <QtDebug>

namespace velm::research {

namespace {

const QString kDelimiters = QStringLiteral(" ,.;");

// A line without words gives false for AnyWord but true for AllWords, so hasWords tells the caller
// when the result means nothing. Words are found as substrings: "car" also matches a page with
// "scarf".
bool LineMatches(const QString& line, KeywordMode mode, const QString& text, bool* hasWords) {
  QStringList words;
  if (mode == KeywordMode::Phrase)
    words << line;
  else
    SplitByChars(line, kDelimiters, &words);
  *hasWords = !words.isEmpty();
  if (mode == KeywordMode::AnyWord) {
    for (const QString& w : words)
      if (text.contains(w)) return true;
    return false;
  }
  for (const QString& w : words)
    if (!text.contains(w)) return false;
  return true;
}

QString Numbered(const char* name, int i) { return QLatin1String(name) + QString::number(i); }

// The label enters the path as it stands, so callers check it with IsValidSearchExpressionLabel
// first.
QString LabelKey(const QString& label) { return QLatin1Char('\\') + SearchExpressionsKey() + QLatin1Char('\\') + label; }

}  // namespace

QString KeywordModeCaption(KeywordMode mode) {
  switch (mode) {
    case KeywordMode::AllWords: return QStringLiteral("AND Keywords");
    case KeywordMode::AnyWord: return QStringLiteral("OR Keywords");
    case KeywordMode::Phrase: break;
  }
  return QStringLiteral("Phrase");
}

// The comparison is exact: if a caption text changed, expressions saved with the old one would
// load as phrases.
KeywordMode KeywordModeOfCaption(const QString& caption) {
  if (caption == QLatin1String("AND Keywords")) return KeywordMode::AllWords;
  if (caption == QLatin1String("OR Keywords")) return KeywordMode::AnyWord;
  return KeywordMode::Phrase;
}

QString LineJoinCaption(LineJoin join) { return join == LineJoin::Or ? QStringLiteral(" OR") : QStringLiteral(" AND"); }

LineJoin LineJoinOfCaption(const QString& caption) {
  // Trimming accepts both the button caption " OR" and a stored "OR".
  return caption.trimmed() == QLatin1String("OR") ? LineJoin::Or : LineJoin::And;
}

KeywordMode NextKeywordMode(KeywordMode mode) {
  switch (mode) {
    case KeywordMode::Phrase: return KeywordMode::AllWords;
    case KeywordMode::AllWords: return KeywordMode::AnyWord;
    case KeywordMode::AnyWord: break;
  }
  return KeywordMode::Phrase;
}

int SearchExpression::UsedLines() const {
  // The bound is tested before the index, so five filled lines end the loop without reading a
  // sixth. Lines "a", "", "c" count as 1.
  int n = 0;
  while (n < kSearchExpressionLines && !lines[n].isEmpty()) ++n;
  return n;
}

// AND does not bind tighter than OR. Line results true, false, false joined by OR, then AND, give
// (true or false) and false, which is false.
bool MatchSearchExpression(const SearchExpression& e, const QString& pageText) {
  const QString text = e.caseSensitive ? pageText : pageText.toLower();
  bool result = true;
  const int used = e.UsedLines();
  for (int i = 0; i < used; ++i) {
    const QString line = e.caseSensitive ? e.lines[i] : e.lines[i].toLower();
    bool hasWords = false;
    const bool lineResult = LineMatches(line, e.modes[i], text, &hasWords);
    // The join in front of a line without words is skipped together with the line.
    if (!hasWords) continue;
    if (i == 0)
      result = lineResult;
    else if (e.joins[i - 1] == LineJoin::Or)
      result = result || lineResult;
    else
      result = result && lineResult;
  }
  return result;
}

QString SearchExpressionsKey() { return SettingsBaseKey() + QStringLiteral("\\Search Expressions"); }

bool IsValidSearchExpressionLabel(const QString& label) {
  // Trimming serves the test alone; a label with outer blanks passes and is stored with them.
  return !label.trimmed().isEmpty() && !label.contains(QLatin1Char('\\'));
}

QStringList SearchExpressionLabels() {
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1Char('\\') + SearchExpressionsKey(), true)) return {};
    return reg.GetKeyNames();
  } catch (const ERegistryException& e) {
    qWarning("Search expressions cannot be listed: %s", e.what());
    return {};
  }
}

bool SaveSearchExpression(const QString& label, const SearchExpression& e) {
  if (!IsValidSearchExpressionLabel(label)) return false;
  try {
    TRegistry reg;
    if (!reg.OpenKey(LabelKey(label), true)) return false;
    const int n = e.UsedLines();
    for (int i = 1; i <= n; ++i) reg.WriteString(Numbered("KW", i), e.lines[i - 1]);
    reg.WriteString(QStringLiteral("N"), QString::number(n));
    for (int i = 1; i <= n; ++i) reg.WriteString(Numbered("KEY", i), KeywordModeCaption(e.modes[i - 1]));
    // One join fewer than lines is written, since BOOLi stands between KWi and KW(i+1).
    for (int i = 1; i < n; ++i) reg.WriteString(Numbered("BOOL", i), LineJoinCaption(e.joins[i - 1]));
    reg.WriteString(QStringLiteral("Case"), e.caseSensitive ? QStringLiteral("1") : QStringLiteral("0"));
    // A longer expression saved earlier under this label must not come back
    // as further lines when the label is loaded.
    for (int i = n + 1; i <= kSearchExpressionLines; ++i) {
      reg.DeleteValue(Numbered("KW", i));
      reg.DeleteValue(Numbered("KEY", i));
    }
    // With n = 3 this removes BOOL3 and BOOL4. With n = 0 the lower bound of 1 makes the names
    // start at BOOL1.
    for (int i = qMax(n, 1); i < kSearchExpressionLines; ++i) reg.DeleteValue(Numbered("BOOL", i));
    return true;
  } catch (const ERegistryException& ex) {
    qWarning("The search expression \"%s\" cannot be saved: %s", qUtf8Printable(label), ex.what());
    return false;
  }
}

bool LoadSearchExpression(const QString& label, SearchExpression* expression) {
  if (!expression) return false;
  // Reading goes into a copy that is assigned back at the end, so an exception halfway through
  // cannot leave the caller with a mixture of two expressions.
  SearchExpression e = *expression;
  for (QString& line : e.lines) line.clear();
  try {
    TRegistry reg;
    // A label that is no longer there loads as an empty expression.
    if (IsValidSearchExpressionLabel(label) && reg.OpenKeyReadOnly(LabelKey(label))) {
      // A value that is missing or not a string reads as empty, without a call to ReadString.
      auto text = [&reg](const QString& name) {
        return reg.GetDataType(name) == TRegDataType::rdString ? reg.ReadString(name) : QString();
      };
      for (int i = 1; i <= kSearchExpressionLines; ++i) {
        const QString line = text(Numbered("KW", i));
        if (line.isEmpty()) break;
        e.lines[i - 1] = line;
        const QString key = text(Numbered("KEY", i));
        if (!key.isEmpty()) e.modes[i - 1] = KeywordModeOfCaption(key);
        // Five lines have four joins: joins[4] would lie past the end of the array.
        if (i < kSearchExpressionLines) {
          const QString join = text(Numbered("BOOL", i));
          if (!join.isEmpty()) e.joins[i - 1] = LineJoinOfCaption(join);
        }
      }
      if (reg.GetDataType(QStringLiteral("Case")) == TRegDataType::rdString)
        e.caseSensitive = reg.ReadString(QStringLiteral("Case")) == QLatin1String("1");
    }
  } catch (const ERegistryException& ex) {
    qWarning("The search expression \"%s\" cannot be loaded: %s", qUtf8Printable(label), ex.what());
    return false;
  }
  *expression = e;
  return true;
}

bool DeleteSearchExpression(const QString& label) {
  // With an empty label the path would lead to the key that holds all saved expressions, and the
  // delete would be aimed at that.
  if (!IsValidSearchExpressionLabel(label)) return false;
  try {
    TRegistry reg;
    return reg.DeleteKey(LabelKey(label));
  } catch (const ERegistryException& ex) {
    qWarning("The search expression \"%s\" cannot be deleted: %s", qUtf8Printable(label), ex.what());
    return false;
  }
}

}  // namespace velm::research
