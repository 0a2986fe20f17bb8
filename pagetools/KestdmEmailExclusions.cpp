/*
 * Keeps a user's exclusions text in a table row and cuts names out of page text. Loading and
 * saving both borrow the data module's scratch table through WithExclusionsTable, so neither may
 * run inside the other's callback. The target id overload of ExtractTargetName only finds the row
 * and passes its delimiters and name order to the text overload. The handlers set by
 * ConnectEmailTargetEvents fill in those rows as they are created and posted.
 */
#include "pagetools/KestdmEmailExclusions.h"

#include "checker/TableAccess.h"
#include "platform/ads/AdsTable.h"
#include "store/Kestdm.h"
#include "store/Xmlu.h"

namespace velm {

namespace {

constexpr int kLongestName = 100;

// Runs `use` on the scratch table pointed at the user's exclusions row and
// closes the table again, also when `use` throws.
template <class F>
void WithExclusionsTable(TdmKestrova& dm, int userId, F&& use) {
  TAdsTable* t = dm.tblTemporary;
  // The scratch table may still be open on another table, so it is closed before its name, index
  // and filter change.
  CloseEncryptedTable(t);
  t->SetIndexName(QString());
  t->SetTableName(QStringLiteral("emails_exclude"));
  t->SetFilter(QStringLiteral("USER_ID=") + QString::number(userId));
  t->SetFiltered(true);
  try {
    OpenEncryptedTable(t);
    t->First();
    use(*t);
  } catch (...) {
    CloseEncryptedTable(t);
    throw;
  }
  CloseEncryptedTable(t);
}

// Hyphens are not in the list, so "Anne-Marie" stays whole, while the apostrophe turns "O'Neil"
// into "O Neil".
bool IsNameBreak(QChar c) {
  static const QString breaks = QStringLiteral("<>!~`#$%^&*()+=][}{'\";:?/,.@");
  return c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160) || breaks.contains(c);
}

}  // namespace

QString LoadEmailExclusionsText(TdmKestrova& dm, int userId) {
  QString text;
  WithExclusionsTable(dm, userId, [&](TAdsTable& t) {
    if (!t.Eof()) text = t.FieldByName(QStringLiteral("DATA"))->AsString();
  });
  return text;
}

void SaveEmailExclusionsText(TdmKestrova& dm, int userId, const QString& text) {
  WithExclusionsTable(dm, userId, [&](TAdsTable& t) {
    // The filter leaves just this user's rows, so Eof after First means nothing is stored yet.
    if (t.Eof()) t.Append();
    else t.Edit();
    t.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(userId);
    t.FieldByName(QStringLiteral("DATA"))->SetAsString(text);
    t.Post();
  });
}

QString ExtractTargetName(const QString& text, const QString& delimStart, const QString& delimEnd, int nameOrder) {
  if (delimStart.isEmpty() || delimEnd.isEmpty()) return {};
  const qsizetype start = text.indexOf(delimStart, 0, Qt::CaseInsensitive);
  if (start < 0) return {};
  const qsizetype from = start + delimStart.size();
  // Searching from behind the start delimiter lets both delimiters be the same text.
  const qsizetype end = text.indexOf(delimEnd, from, Qt::CaseInsensitive);
  if (end < 0) return {};
  QString name = HtmlToText(text.mid(from, end - from)).trimmed();
  if (name.size() > kLongestName) return {};
  for (QChar& c : name)
    if (IsNameBreak(c)) c = QLatin1Char(' ');
  name = name.trimmed();
  // With order 1, "Smith, John" has become "Smith  John" with two blanks; the cut at the first one
  // and the trimming give "John Smith".
  if (nameOrder == 1) {
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    name = blank < 0 ? name + QLatin1Char(' ')
                     : name.mid(blank + 1).trimmed() + QLatin1Char(' ') + name.left(blank).trimmed();
  }
  return name;
}

QString ExtractTargetName(TdmKestrova& dm, int targetId, const QString& text) {
  TAdsTable* t = dm.tblEmailsTarget;
  if (targetId < 1 || !t || !t->Active()) return {};
  // A cursor already on the wanted row saves the Locate; otherwise Locate moves the table's
  // current row.
  if (t->Eof() || t->FieldByName(QStringLiteral("DBID"))->AsInteger() != targetId)
    if (!t->Locate(QStringLiteral("DBID"), targetId)) return {};
  return ExtractTargetName(text, t->FieldByName(QStringLiteral("DELIM_START"))->AsString(),
                           t->FieldByName(QStringLiteral("DELIM_END"))->AsString(),
                           t->FieldByName(QStringLiteral("NAME_ORDER"))->AsInteger());
}

void ConnectEmailTargetEvents(TdmKestrova& dm) {
  TAdsTable* t = dm.tblEmailsTarget;
  if (!t) return;
  TdmKestrova* module = &dm;
  // UserId is read when the event fires, so a later change of user is picked up; the module must
  // outlive these handlers.
  t->OnNewRecord = [module](TDataSet* rows) {
    rows->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(module->UserId);
    rows->FieldByName(QStringLiteral("NAME_ORDER"))->SetAsInteger(0);
  };
  t->BeforePost = [module](TDataSet* rows) {
    rows->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(module->UserId);
    for (const char* name : {"DELIM_START", "DELIM_END"}) {
      TField* f = rows->FieldByName(QLatin1String(name));
      // Upper case loses nothing for matching, since ExtractTargetName ignores case.
      f->SetAsString(f->AsString().toUpper());
    }
  };
}

}  // namespace velm
