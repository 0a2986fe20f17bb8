#pragma once
// Text that a page or a server chose (a title, an address, a file name, a
// script's message), made fit for a question the program asks: plain text,
// no line separators that could forge a line of the program's own, no
// bidirectional controls that could turn the sentence around. Show it with
// Qt::PlainText, beside the name of the site that started the action.
#include <QString>
#include <QUrl>

namespace velm::web {

// One line: line separators (CR, LF, VT, FF, NEL, U+2028, U+2029) and tabs
// become a space, bidirectional controls (U+200E/200F, U+202A-202E,
// U+2066-2069, U+061C), other invisible format characters and control
// characters go; blanks at either end are dropped.
QString PlainQuestionText(const QString& text);

// A message of several lines (a script's alert): its own line breaks stay,
// as "\n", each line cleaned as above.
QString PlainQuestionLines(const QString& text);

// An address a page chose, as a question shows it: one plain line as
// PlainQuestionText makes it, with its host in its ASCII form when the
// host's letters could pass for another's (ShownHost).
QString PlainQuestionAddress(const QString& address);

// The name of the site of the document that started an action, the one
// rule every question follows: the site of its origin (its host as
// ShownHost shows it, or for a local file its address without query or
// fragment); for a document without
// an origin of its own (sandboxed, or a local file) the site its `address`
// came from; for one whose address names none either (about:blank, data:)
// `fallbackSite`, a site named already by this rule (never the site of
// another document, such as the opener of its window); else "(no site)",
// which no host can spell. A blob: or filesystem: address names the site
// that made it. Cleaned like PlainQuestionText, bounded, never empty.
QString InitiatorSiteName(const QUrl& origin, const QUrl& address, const QString& fallbackSite = {});
inline QString InitiatorSiteName(const QUrl& origin, const QString& fallbackSite = {}) {
  return InitiatorSiteName(origin, QUrl(), fallbackSite);
}

}  // namespace velm::web
