/*
 * Sorts addresses into kinds and decides, from facts the caller passes in, whether a navigation,
 * command, link or hand-over may go ahead. InternalHost says which addresses are internal; text is
 * cleaned by AsBrowserReadsIt before it is tested for that or for a command scheme. The functions
 * in CommandGate combine these tests and only answer: loading, running and asking are left to the
 * caller. The one state kept here is the replaceable clock for gestures.
 */
#include "platform/web/CommandGate.h"

#include "platform/web/InternalHost.h"
#include "platform/web/QuestionText.h"
#include "platform/web/WebSetup.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace velm::web {

namespace {

// What the engine loads or answers itself; any other scheme would go to a
// program of the desktop.
bool EngineScheme(const QString& scheme) {
  // Compared exactly, so the caller must pass the scheme in lower case.
  static const char* const kSchemes[] = {
      "http", "https", "file", "ftp", "about", "data", "blob", "javascript", "filesystem", "view-source",
      "ws", "wss", "qrc", "chrome", "chrome-error", "chrome-untrusted", "devtools", kDialogScheme, kEmptyImageScheme};
  for (const char* s : kSchemes)
    if (scheme == QLatin1String(s)) return true;
  return false;
}

// An address as a browser reads it: tabs and line breaks inside are dropped,
// blanks and control characters at either end ignored.
QString AsBrowserReadsIt(const QString& url) {
  // " ja\tva\nscript:x " becomes "javascript:x". Blanks in the middle stay.
  QString out;
  out.reserve(url.size());
  for (const QChar c : url)
    if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) out += c;
  qsizetype from = 0, to = out.size();
  while (from < to && out[from].unicode() <= 0x20) ++from;
  while (to > from && out[to - 1].unicode() <= 0x20) --to;
  return out.mid(from, to - from);
}

}  // namespace

bool IsInternalAddress(const QUrl& url) { return InternalHost::instance().isInternalAddress(url); }

bool IsInternalAddress(const QString& url) { return IsInternalAddress(QUrl(AsBrowserReadsIt(url))); }

bool IsProgramsOwnPage(const QString& documentUrl) {
  const QUrl u(AsBrowserReadsIt(documentUrl));
  return u.scheme() == QLatin1String("http") && IsInternalAddress(u);
}

bool IsCommandAddress(const QString& url) { return ReadCommandAddress(url).has_value(); }

// " VELMORANT:op\ten " gives the command "open", the address "velmorant:open" and internal = true.
// What follows the colon keeps its letter case.
std::optional<CommandAddress> ReadCommandAddress(const QString& url) {
  const QString u = AsBrowserReadsIt(url);
  for (const QLatin1String scheme : {QLatin1String("zaziv:"), QLatin1String("velmorant:")}) {
    if (!u.startsWith(scheme, Qt::CaseInsensitive)) continue;
    CommandAddress command;
    command.internal = scheme == QLatin1String("velmorant:");
    command.command = u.mid(scheme.size());
    command.address = scheme + command.command;
    return command;
  }
  return std::nullopt;
}

bool IsWebAddress(const QString& url) {
  // Parsed strictly and without AsBrowserReadsIt, so a malformed address is refused rather than
  // repaired.
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !u.host().isEmpty() && !IsInternalAddress(u);
}

AddressKind KindOfAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("zaziv") || scheme == QLatin1String("velmorant")) return AddressKind::Command;
  if (scheme == QLatin1String("mailto")) return AddressKind::Mail;
  // A relative address has no scheme and counts as a page.
  if (scheme.isEmpty() || EngineScheme(scheme)) return AddressKind::Page;
  return AddressKind::External;
}

namespace CommandGate {

namespace {
// Read and set on the GUI thread only, where the view's input arrives.
std::function<qint64()>& GestureClock() {
  static std::function<qint64()> clock;
  return clock;
}
}  // namespace

qint64 GestureClockMs() {
  if (const auto& clock = GestureClock()) return clock();
  // Starts at the first call that finds no clock set, so its times mean something only when
  // compared with each other.
  static QElapsedTimer steady = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return steady.elapsed();
}

void SetGestureClock(std::function<qint64()> clock) { GestureClock() = std::move(clock); }

// Both ends count: a click at 1000 still holds at 6000 and no longer at 6001. A negative age,
// possible after the clock was exchanged, does not count.
bool GestureStillCounts(qint64 actedAtMs) {
  const qint64 age = GestureClockMs() - actedAtMs;
  return age >= 0 && age <= kUserGestureMs;
}

bool MayCarryAccessKey(const QUrl& initiator, bool topLevelNavigation) {
  // An opaque origin (sandboxed frame, data: document) is reported without an
  // initiator, like the program's own navigations: only a top-level
  // navigation may have none, and the window checks those itself.
  if (initiator.isEmpty()) return topLevelNavigation;
  return IsProgramsOwnInitiator(initiator);
}

bool MayNavigateToInternalHost(const NavigationFacts& f) {
  // Comes first, so that even back and reload are refused in such a window.
  if (f.openedByPage) return false;
  // During a redirect `shown` is still the old document; only `inProgress` tells which address
  // redirected.
  if (f.type == QWebEnginePage::NavigationTypeRedirect) return f.mainFrame && IsInternalAddress(f.inProgress);
  if (f.type == QWebEnginePage::NavigationTypeBackForward || f.type == QWebEnginePage::NavigationTypeReload)
    return true;
  return IsInternalAddress(f.shown);
}

bool MayAskForCommand(const NavigationFacts& f) {
  return f.mainFrame && !f.openedByPage &&
         (f.type == QWebEnginePage::NavigationTypeLinkClicked ||
          f.type == QWebEnginePage::NavigationTypeFormSubmitted) &&
         IsInternalAddress(f.shown);
}

bool IsProgramsOwnInitiator(const QUrl& initiator) {
  // An empty initiator is no proof of anything here; MayCarryAccessKey deals with that case
  // itself.
  return !initiator.isEmpty() && IsProgramsOwnPage(initiator.toString());
}

bool MayRunCommand(bool fromProgram, bool topLevel, bool fromProgramPage) {
  // The program's own navigation needs nothing more; otherwise both other facts must hold.
  return fromProgram || (topLevel && fromProgramPage);
}

bool MenuMayOpen(const QString& link, const QString& documentUrl) {
  if (IsWebAddress(link)) return true;
  // An internal http link gets this far because IsWebAddress turns it down, and then the document
  // decides.
  return IsProgramsOwnPage(documentUrl) && (IsInternalAddress(link) || IsCommandAddress(link));
}

bool ProgramPageMayLink(const QString& address) {
  if (IsCommandAddress(address)) return false;
  // Taken from the raw text, not the cleaned one: in "java\tscript:x" the tab fails the character
  // check below, and a leading blank fails the letter check.
  const QString scheme = address.section(QLatin1Char(':'), 0, 0);
  // isLetter also accepts letters beyond ASCII, hence the second limit.
  if (scheme.isEmpty() || !scheme[0].isLetter() || scheme[0].unicode() > 127) return false;
  for (const QChar c : scheme) {
    const bool ok = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('.') ||
                                          c == QLatin1Char('-'));
    if (!ok) return false;
  }
  const QString s = scheme.toLower();
  return s != QLatin1String("javascript") && s != QLatin1String("vbscript") && s != QLatin1String("data");
}

ExternalStep ExternalStepFor(const QUrl& url, bool userGesture) {
  // Checked before the kind, so without a gesture not even mail is opened.
  if (!userGesture) return ExternalStep::Refuse;
  switch (KindOfAddress(url)) {
    case AddressKind::Mail: return ExternalStep::OpenMail;
    case AddressKind::External: return ExternalStep::Ask;
    // Pages and commands are no business of the desktop's programs.
    default: return ExternalStep::Refuse;
  }
}

QString ExternalQuestion(const QString& site, const QString& scheme, const QString& programName) {
  // The program's name comes from a desktop file: cleaned as well.
  const QString name = PlainQuestionText(programName);
  const QString program = name.isEmpty() ? QStringLiteral("another program") : name;
  // One arg() call with all three texts fills the places in a single pass; with chained calls, a
  // "%2" inside the site's name would be replaced by the next text.
  return QStringLiteral("The page %1 wants to open %2: links with %3. Open it?")
      .arg(PlainQuestionText(site), PlainQuestionText(scheme), program);
}

}  // namespace CommandGate

}  // namespace velm::web
