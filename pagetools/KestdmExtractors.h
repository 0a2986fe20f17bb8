#pragma once
// The program's single definition of an e-mail address and of a North
// American telephone number: checking one address, and cutting the next
// address candidate or telephone number out of a page's text. Pure scans,
// linear in the text; positions are 1-based as the callers walk them. A long
// page is scanned off the GUI thread (the scans touch no shared state).
#include <QString>
#include <QStringList>
#include <QStringView>

namespace velm {

// Trims and lower-cases `address` in place (trailing "." and "@" and leading
// "." removed) and answers whether it is a valid address: letters, digits,
// "_", "-", "~", single dots, exactly one "@" with something before it, a dot
// after it, neither ".@" nor "@.". With `exclusions`, a trimmed line ending in
// "@" excludes addresses that begin with it, any other line addresses that
// contain it; letter case is ignored.
bool CheckEmail(QString& address, const QStringList* exclusions = nullptr);

// The candidate around the first "@" at or after `pos` (never the last
// character): up to 49 characters each side, bounded by the stop characters,
// normalised by CheckEmail. A candidate that fails the check is still
// returned (callers check again). `pos` is left on that "@", or at the text's
// length with an empty result when none is left.
QString ExtractEmail(QStringView text, int& pos, const QStringList* exclusions = nullptr);

// The next telephone number at or after `pos` as "(ddd)ddd-dddd", with "x"
// and three digits for an extension, or empty. `pos` is left on the second
// character after the number, or at the text's length when that lies within
// the last nine characters or nothing was found.
QString ExtractPhone(QStringView text, int& pos);

// Every valid address (checked with the exclusions) and every telephone number
// of a text, in order, repeats included, walked as the spider and the capture
// walk a page.
QStringList ExtractAllEmails(QStringView text, const QStringList* exclusions = nullptr);
QStringList ExtractAllPhones(QStringView text);

}  // namespace velm
