#pragma once
// The data module's interpreter of command lines from outside (this start's
// own, a second start's, a remote-open request) and its bring-to-front.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Interprets a command line (program path first, then a URL and options) and
// returns the URL it found (outer quotes removed), or "". Never throws.
QString ExecuteCommandLine(const QString& commandLine);
// Raises the main window: restored, shown and made the active window.
void BringToFront();

namespace velm {

// Splits a command line into tokens at spaces; double-quoted stretches keep
// their spaces, and the quotes stay in the tokens.
QStringList TokenizeCommandLine(const QString& text);

// Whether a lone token is the program's own path: its file name (after the
// last "/" or "\", outer quotes removed) is the program's, in any case.
bool IsProgramPathToken(const QString& token);

// This process's command line as one text for a hand-over: the program path
// in double quotes, then each argument; an argument with blanks is quoted
// (for "-name=value" only its value), so the tokenizer gives it back whole.
QString JoinCommandLine(const QString& program, const QStringList& arguments);

// The receiver's copy of a hand-over: at most `limit` bytes, up to the first
// zero byte.
inline constexpr int kHandOverLimit = 515;
QString HandOverText(const QByteArray& data, int limit = kHandOverLimit);

}  // namespace velm
