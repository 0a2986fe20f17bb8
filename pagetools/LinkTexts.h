#pragma once
// The text rules of the link commands, without pages or widgets: the
// clipboard's address scanner, the address in a selected text, the URL
// exclusions' host key, proposal and prefix test, the link-targeting cuts,
// and the escaping of the mail links.
#include <QString>
#include <QStringList>

namespace velm {

// Every address in the text that starts with "http:/", "https:/", "ftp:/" or
// "www." (letter case counts): the run of printable ASCII from there, at most
// 255 characters; duplicates (letter case ignored) are dropped.
QStringList ScanClipboardLinks(const QString& text);

// The address in a selected text: from the first of "http://", "ftp://",
// "https://", "www." on, up to the first character that cannot be part of an
// address. A text that is an e-mail address on its own gives "www." and its
// domain. Empty when the text holds nothing to open.
QString UrlFromSelectedText(const QString& text);

// The host of an address: after the first "//" up to the next "/" (port and
// user part included, letter case kept); an address without "//" gives the
// text up to its first "/".
QString BaseDomainOf(const QString& url);
// The value a rule stores for a host in its 40-character field: the host
// itself when it fits; a longer host gives its first 24 characters, "~" and
// 15 hexadecimal digits of its SHA-1, so it is still matched as a whole.
QString RuleDomainKey(const QString& host);
// Keeps a long host of a stored rule where later runs find it (the
// registry, by its key); a host that fits its field needs nothing kept.
void KeepRuleHost(const QString& host);
// The host a key stands for, when a rule with that host was kept; otherwise
// the key itself.
QString RuleHostOfKey(const QString& key);
constexpr int kRuleDomainSize = 40;

// The exclusion proposed for a link: before its "?" when it has one;
// otherwise before its "#", without one trailing "/" or "\", up to and
// including the last "/" or "\" left.
QString ExclusionProposal(const QString& link);

// True when the link begins with one of the exclude parts (letter case counts).
bool IsExcludedLink(const QString& link, const QStringList& excludeParts);

// The next cut of the address from `position` forward or back: the position
// of the next "&", "=", "/", "\" or "?" (1-based, the character included), or
// the end / 0.
int NextCutPosition(const QString& address, int position, bool forward);
// The longest cut of the address that more than one of the links begins
// with (letter case counts); 1 when none is shared.
int LikeUrlCutPosition(const QString& address, const QStringList& links);

// Percent-escapes a text for a mailto: field: everything but letters,
// digits, "-", ".", "_", "~", ",", "/" and ":" (UTF-8, lower-case hex), so
// no text can add fields to the mail.
QString MailEscape(const QString& text);
// The addresses joined with ", " and escaped, for "mailto:?subject=links&body=".
QString MailLinkListBody(const QStringList& links);
// Above this many characters of escaped body, the links go as an attachment.
constexpr int kMailBodyLimit = 4000;

// A page title as a file name: separators, "..", control characters and
// the characters desktops refuse become "_"; never empty, at most 120
// characters, never starting with ".".
QString SafeFileName(const QString& title);

}  // namespace velm
