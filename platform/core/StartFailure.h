#pragma once
// Why the program's start failed. The module that meets the failure records
// it (the cause and the file it concerns); the start sequence then shows it
// and ends the process with kStartFailedExitCode. A start the user stops
// (a cancelled log-in) records nothing and ends normally.
#include <QString>

namespace velm {

inline constexpr int kStartFailedExitCode = 2;

struct StartFailure {
  QString cause;  // what went wrong, in the user's words
  QString file;   // the file or folder it concerns; may be empty
  bool shown = false;  // the module told the user already
  QString Text() const;  // "cause\nfile" as shown and logged
};

// Keeps the first failure of this run; later ones add nothing.
void RecordStartFailure(const QString& cause, const QString& file, bool shown = false);
bool StartFailed();
StartFailure FirstStartFailure();
void ClearStartFailure();  // for a new start in the same process (tests)

}  // namespace velm
