/*
 * Moves block rules between a user's table, lists of RuleRow and XML exchange files. The file
 * functions convert between text and rows without touching a table, while the table functions work
 * on one that is already open. Rows read from a file enter the table through ImportRules, which
 * skips those already present or too long.
 */
#include "prefs/BlockRules.h"

#include "platform/ads/AdsTable.h"
#include "store/Xmlu.h"

#include <QFile>

namespace velm {

namespace {
const QString kText = QStringLiteral("TEXT");
const QString kMode = QStringLiteral("MODE");
const QString kUserId = QStringLiteral("USER_ID");
const QString kProgram = QStringLiteral("Velmorant");
}  // namespace

RulesFileContent ReadRulesText(const QString& text, const QString& kind) {
  RulesFileContent result;
  const XmlExchangeContent c = ReadXmlExchangeText(text, kProgram, kind, kind.toUpper());
  if (!c.ok()) {
    result.error = c.error;
    return result;
  }
  for (const QString& item : XmlElements(c.block, QStringLiteral("I")))
    result.rows.append({XmlUnescape(XmlGetElement(item, QStringLiteral("T"))),
                        XmlUnescape(XmlGetElement(item, QStringLiteral("M")))});
  return result;
}

RulesFileContent ReadRulesFile(const QString& path, const QString& kind) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    RulesFileContent result;
    // Sets a file that could not be opened apart from one with bad content, so that the caller can
    // treat them differently.
    result.unreadable = true;
    result.error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
    return result;
  }
  return ReadRulesText(DecodeExchangeBytes(file.readAll()), kind);
}

QStringList RulesFileLines(const QString& kind, const QList<RuleRow>& rows) {
  QStringList lines;
  lines.reserve(rows.size());
  // The mode is written unescaped, which relies on it being decimal text or empty, as ReadRuleRows
  // makes it.
  for (const RuleRow& r : rows)
    lines << QStringLiteral("<I><T>") + XmlEscape(r.text) + QStringLiteral("</T><M>") + r.mode +
                 QStringLiteral("</M></I>");
  return XmlExchangeLines(kProgram, kind, kind.toUpper(), lines);
}

bool SaveRulesFile(const QString& path, const QString& kind, const QList<RuleRow>& rows, QString* error) {
  return SaveXmlExchangeFile(path, RulesFileLines(kind, rows), error);
}

QStringList ReadRuleTexts(TAdsTable* table) {
  QStringList texts;
  const int field = table->FieldByName(kText)->Index();
  const int n = table->RecordCount();
  texts.reserve(n);
  for (int row = 0; row < n; ++row) texts << table->RowValue(row, field).toString();
  return texts;
}

QList<RuleRow> ReadRuleRows(TAdsTable* table) {
  QList<RuleRow> rows;
  const int text = table->FieldByName(kText)->Index();
  const int mode = table->FieldByName(kMode)->Index();
  for (int row = 0, n = table->RecordCount(); row < n; ++row) {
    const QVariant m = table->RowValue(row, mode);
    // A null MODE becomes an empty string and not "0", so the saved file keeps the difference.
    rows.append({table->RowValue(row, text).toString(), m.isValid() && !m.isNull() ? QString::number(m.toInt()) : QString()});
  }
  return rows;
}

bool HasRule(TAdsTable* table, const QString& text) {
  const int field = table->FieldByName(kText)->Index();
  for (int row = 0, n = table->RecordCount(); row < n; ++row)
    if (table->RowValue(row, field).toString() == text) return true;
  return false;
}

AddRuleResult AddRule(TAdsTable* table, const QString& text) {
  const QString rule = text.trimmed();
  if (rule.isEmpty()) return AddRuleResult::Empty;
  // The length is measured after trimming, so 100 characters with spaces around them still fit.
  if (rule.size() > kRuleTextSize) return AddRuleResult::TooLong;
  if (HasRule(table, rule)) return AddRuleResult::Exists;
  table->Append();
  table->FieldByName(kText)->SetAsString(rule);
  table->Post();
  return AddRuleResult::Added;
}

ImportResult ImportRules(TAdsTable* table, const QList<RuleRow>& rows, int userId) {
  ImportResult result;
  QSet<QString> have;
  // Collected once, so each row of the file costs a set lookup and not a scan of the table.
  for (const QString& t : ReadRuleTexts(table)) have.insert(t);
  for (const RuleRow& r : rows) {
    if (have.contains(r.text)) continue;
    if (r.text.size() > kRuleTextSize) {
      ++result.tooLong;
      continue;
    }
    bool isNumber = false;
    // "2" is stored as 2, while an empty or non-numeric mode is stored as 0.
    const int mode = r.mode.trimmed().toInt(&isNumber);
    table->Append();
    table->FieldByName(kUserId)->SetAsInteger(userId);
    table->FieldByName(kText)->SetAsString(r.text);
    table->FieldByName(kMode)->SetAsInteger(isNumber ? mode : 0);
    table->Post();
    // Makes a repeat within the same file count as present: the texts A, B, A add two rows to an
    // empty table.
    have.insert(r.text);
    ++result.added;
  }
  return result;
}

}  // namespace velm
