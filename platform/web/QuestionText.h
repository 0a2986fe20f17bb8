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

// The name of the site that started an action, from the origin (or the
// address) of the document that did: its host, or for a local file its
// address. A document without an origin of its own (about:blank, data:,
// an opaque "null" origin, none at all) is named by `fallbackSite` (its
// opener's site, already a name), or else as "(no site)", which no host
// can spell. Cleaned like PlainQuestionText and never empty.
QString InitiatorSiteName(const QUrl& initiator, const QString& fallbackSite = {});

}  // namespace velm::web
