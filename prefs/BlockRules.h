#pragma once
// The rule lists of the pop-up and advertisement blockers as stored: the
// per-user tables `popups` and `ads` (TEXT character 100, MODE kept for the
// exchange files) and the XML exchange files of the kinds "popups" and "ads".
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TAdsTable;

namespace velm {

inline constexpr int kRuleTextSize = 100;
inline constexpr const char* kRuleTooLong = "A rule may be at most 100 characters long; this one was not added.";
inline constexpr const char* kRulesFileFilter = "Popups(*.xml)|*.xml|All files (*.*)|*.*";

struct RuleRow {
  QString text;
  QString mode;  // decimal text; empty for an empty field
};

struct RulesFileContent {
  QString error;  // "Invalid file" / "Unknown version" / a read error; empty when read
  QList<RuleRow> rows;
  bool unreadable = false;  // the file could not be read at all
  bool ok() const { return error.isEmpty(); }
};

// `kind` is "popups" or "ads"; the block element is its upper-case name.
RulesFileContent ReadRulesText(const QString& text, const QString& kind);
RulesFileContent ReadRulesFile(const QString& path, const QString& kind);
QStringList RulesFileLines(const QString& kind, const QList<RuleRow>& rows);
// Writes the whole file or leaves the old one; false with "File creation failed".
bool SaveRulesFile(const QString& path, const QString& kind, const QList<RuleRow>& rows, QString* error);

// ---- The open, user-filtered rules table -----------------------------------

// TEXT of every row from the first to the end, as stored. Throws what the table throws.
QStringList ReadRuleTexts(TAdsTable* table);
QList<RuleRow> ReadRuleRows(TAdsTable* table);
// Whether a row has exactly this TEXT (letter case counts). The cursor stays.
bool HasRule(TAdsTable* table, const QString& text);

enum class AddRuleResult { Added, Empty, Exists, TooLong };
// Trims the text and inserts it as a new row (MODE 0) unless it is empty,
// already there or longer than the field.
AddRuleResult AddRule(TAdsTable* table, const QString& text);

struct ImportResult {
  int added = 0;
  int tooLong = 0;  // rows longer than the field, left out
};
// Inserts the rows whose TEXT the user does not have yet, with their MODE
// (0 when not a number) and USER_ID = userId; existing rows stay as they are.
ImportResult ImportRules(TAdsTable* table, const QList<RuleRow>& rows, int userId);

}  // namespace velm
