#pragma once
// The e-mail targets exchange file (kind "targets"): one ITEM per target with
// its LABEL, START and END delimiters and name ORDER, each element on a line
// of its own. And the rules of the user's target rows (table etar) that the
// file reads and writes.
#include <QList>
#include <QString>
#include <QStringList>

class TAdsTable;

namespace velm::research {

inline constexpr int kTargetLabelSize = 30;  // LABEL of etar

struct EmailTarget {
  QString label;
  QString start;
  QString end;
  QString order;  // NAME_ORDER as text: empty when the field is empty
};

QStringList EmailTargetsFileLines(const QList<EmailTarget>& targets);

struct EmailTargetsFileContent {
  QString error;  // "Invalid file", "Unknown version"; empty when read
  QList<EmailTarget> targets;
  bool ok() const { return error.isEmpty(); }
};
EmailTargetsFileContent ParseEmailTargetsText(const QString& text);
// A file that cannot be read is an "Invalid file".
EmailTargetsFileContent ReadEmailTargetsFile(const QString& path);

// The rows of the open table (the current user's), in the table's order.
QList<EmailTarget> ReadEmailTargets(TAdsTable* table);

// Appends the targets the table does not hold yet: a target is already there
// when a row has the same label (cut to 30 characters), the same delimiters
// and the same name order, letter case aside (delimiters are kept in upper
// case). The table's own events set the owner and the upper case. Returns the
// rows added.
int ImportEmailTargets(TAdsTable* table, const QList<EmailTarget>& targets);

}  // namespace velm::research
