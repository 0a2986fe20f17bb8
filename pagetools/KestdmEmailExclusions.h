#pragma once
// The per-user lists that steer every e-mail harvest: the e-mail exclusions
// (one `emails_exclude` row per user holding the memo's text) and the e-mail
// targets (`etar` rows that cut a person's name out of a page).
#include <QString>

class TdmKestrova;

namespace velm {

// The exclusions text stored for the user, empty when the user has none.
// Throws when the table cannot be read; the scratch table is closed again.
QString LoadEmailExclusionsText(TdmKestrova& dm, int userId);
// Stores the text as the user's one row (inserted the first time). Throws on failure.
void SaveEmailExclusionsText(TdmKestrova& dm, int userId, const QString& text);

// The name between the first `delimStart` and the next `delimEnd` (letters'
// case ignored), as plain text, trimmed; control characters and punctuation
// become blanks, letters of every alphabet stay. Empty when a delimiter is
// missing or the piece is longer than 100 characters. With `nameOrder` 1 the
// first word moves to the end.
QString ExtractTargetName(const QString& text, const QString& delimStart, const QString& delimEnd, int nameOrder);
// The same with the target row `targetId` of `tblEmailsTarget`; empty when
// the id is below 1 or names no row of the current user.
QString ExtractTargetName(TdmKestrova& dm, int targetId, const QString& text);

// New target rows belong to the current user with NAME_ORDER 0; each post
// sets the owner again and stores the delimiters in upper case.
void ConnectEmailTargetEvents(TdmKestrova& dm);

}  // namespace velm
