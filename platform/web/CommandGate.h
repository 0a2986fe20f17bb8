#pragma once
// The rules of the program's own address, in one place: which addresses are
// the program's, who may enter the internal host, who may run a command,
// which links a page's menu may open and what a page may hand to the
// desktop's other programs. Every caller asks here and keeps no copy.
//
// The rule behind them all: a privileged step asks who started it (the
// request's initiator, the window's opener, the user's own click or key),
// never only what the window shows now; nothing a page wrote (a frame's
// address, a title, a fragment) drives the program's own pages, its commands
// or its address box.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velm::web {

// ---- Addresses ------------------------------------------------------------------------

// The internal host: http or https, the host in any case, any port and any
// user part; everything the engine's resolver rule sends to the program's
// server. A document there is one of the program's own pages.
bool IsInternalAddress(const QUrl& url);
bool IsInternalAddress(const QString& url);
// One of the program's own pages: a document at an http address of the
// internal host (nothing is served there over https). Its embedded page
// commands run in full, and its links and forms may ask for commands.
bool IsProgramsOwnPage(const QString& documentUrl);
// The command schemes "zaziv:" and "velmorant:", in any case: never loaded.
bool IsCommandAddress(const QString& url);
// A command address as the engine reads it: blanks and control characters at
// either end dropped, tabs and line breaks inside dropped, the scheme in
// lower case. Whoever runs a command runs this text, never the one it was given.
struct CommandAddress {
  bool internal = false;  // "velmorant:", the program's internal commands; otherwise "zaziv:"
  QString address;        // the whole address, normalised
  QString command;        // what follows the scheme's colon
};
std::optional<CommandAddress> ReadCommandAddress(const QString& url);
// http or https with a host that is not the internal host, on any port: the
// only addresses a web page may have the program open for it (never file:,
// data:, javascript:, a command or the internal host).
bool IsWebAddress(const QString& url);

enum class AddressKind {
  Page,      // the engine loads it itself: http, https, file, about:, data:, blob:, …
  Command,   // the program's own commands
  Mail,      // mailto:, the desktop's mail program
  External,  // any other scheme: another program of the desktop would get it
};
AddressKind KindOfAddress(const QUrl& url);

// What the engine tells of a navigation it asks about (it names no initiator).
struct NavigationFacts {
  int type = 0;               // QWebEnginePage::NavigationType
  bool mainFrame = true;
  bool openedByPage = false;  // the window is one a page opened (or one such a window opened)
  QUrl shown;                 // the address of the window's document now
  QUrl inProgress;            // the address of the navigation under way (where a redirect started)
};

namespace CommandGate {

// ---- Who may enter the internal host ------------------------------------------------------

// A request to the internal host is answered (it carries the host's access
// key) only when the program sent it (a top-level navigation that names no
// initiator: the program's own load, reload or history step) or one of the
// program's own documents did. A web page's image, script, fetch or frame
// gets nothing, whatever the letter case or port; so does a document with no
// origin of its own (a sandboxed frame, a data: document), whose requests
// name no initiator.
bool MayCarryAccessKey(const QUrl& initiator, bool topLevelNavigation);
// A navigation to the internal host that the program did not ask for: never
// in a window a page opened; a redirect only when the internal host itself
// redirects; back, forward and reload return to what the window held;
// anything else only from one of the program's own pages in this window
// (the request filter checks its initiator as well).
bool MayNavigateToInternalHost(const NavigationFacts& facts);

// ---- Who may run a command ---------------------------------------------------------------

// A command navigation goes on to the command scheme's request, which alone
// tells who started it, only as a link or form of the top document, in a
// window no page opened, that shows one of the program's own pages. The
// rest is refused at once.
bool MayAskForCommand(const NavigationFacts& facts);
// The initiator that makes a command request the program's own: one of its
// documents.
bool IsProgramsOwnInitiator(const QUrl& initiator);
// A command runs when the program itself navigated to it, or when the engine
// said one of the program's own documents started it in its own window.
bool MayRunCommand(bool fromProgram, bool topLevel, bool fromProgramPage);

// ---- Which links a page's menu may open --------------------------------------------------------

// A link the page's menu may open (in a new page, with the links like it, a
// table's links, its peeled addresses): a web address from any page; the
// program's own addresses and commands only from one of the program's own
// pages. `documentUrl` is the document the link is in, not the window's
// address. Never file:, data:, javascript: or another program's scheme.
bool MenuMayOpen(const QString& link, const QString& documentUrl);

// A link the program writes into its own page from an address (the
// not-found page's link to the failed site's home): never a command (its
// own pages' links run) and never a scheme that runs script (javascript:,
// vbscript:, data:); the scheme must be well formed.
bool ProgramPageMayLink(const QString& address);

// ---- What a page may hand to the desktop --------------------------------------------------------

enum class ExternalStep { Refuse, OpenMail, Ask };
// An address for another program (KindOfAddress Mail or External): nothing
// without the user's own click or key on the page; mail goes to the mail
// program; any other scheme is asked about first.
ExternalStep ExternalStepFor(const QUrl& url, bool userGesture);
// How long after the user's click or key on a page its request counts as
// his (the engine's own rule is as long).
inline constexpr int kUserGestureMs = 5000;
// Whether a click or key at `actedAtMs` (GestureClockMs) still counts now.
bool GestureStillCounts(qint64 actedAtMs);
// The clock clicks and keys are timed by, in milliseconds. A test may give
// its own to hold or age a gesture; an empty one restores the steady clock.
qint64 GestureClockMs();
void SetGestureClock(std::function<qint64()> clock);
// "The page <site> wants to open <scheme:> links with <program>. Open it?"
// `site` names the site whose document asked (InitiatorSiteName); an empty
// program name says "another program". Plain text, one line.
QString ExternalQuestion(const QString& site, const QString& scheme, const QString& programName);

}  // namespace CommandGate

}  // namespace velm::web
