#pragma once
// Command lines from outside as text: tokens, the program's own path, the
// hand-over record, and what a line asks for. No page or window is touched
// here; ExecuteCommandLine carries the request out.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velm {

// Splits a command line into tokens at spaces; double-quoted stretches keep
// their spaces, and the quotes stay in the tokens.
QStringList TokenizeCommandLine(const QString& text);

// The file: address of a local path: absolute ("/…") or in the user's home
// ("~", "~/…"); empty for any other text. The command line, the address box
// and File › Open open paths by this one rule.
QString LocalPathAddress(const QString& path);

// Whether a lone token is the program's own path: its file name (after the
// last "/" or "\", outer quotes removed) is the program's, in any case.
bool IsProgramPathToken(const QString& token);

// This process's command line as one text for a hand-over: the program path
// in double quotes, then each argument; an argument with blanks is quoted
// (for "-name=value" only its value), so the tokenizer gives it back whole.
// A local path (absolute, or a file that is there) becomes its file: URL;
// double quotes in an address are percent-encoded, so no address can close
// the quotes and add options.
QString JoinCommandLine(const QString& program, const QStringList& arguments);

// The receiver's copy of a hand-over: the whole text, up to the first zero
// byte. A cut address would open another page, so nothing is cut here: the
// channel bounds the message (ipc::kMaxMessageBytes) and the sender refuses
// a longer one.
QString HandOverText(const QByteArray& data);

// What a command line asks for: a URL (outer quotes removed) and options.
struct CommandLineRequest {
  QString url;
  int externalId = 0;        // -id=<n>
  int parentExternalId = 0;  // -parent_id=<n>
  QString sticky;            // -sticky=<label>
  bool lock = false, unlock = false, close = false, child = false;
  std::optional<bool> newPage;   // -new / -current
  std::optional<bool> activate;  // -active / -deactive
};
CommandLineRequest ParseCommandLine(const QString& commandLine);

}  // namespace velm
