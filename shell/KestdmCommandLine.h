#pragma once
// The data module's interpreter of command lines from outside (this start's
// own, a second start's, a remote-open request) and its bring-to-front.
#include "shell/CommandLineText.h"

#include <QString>

// Interprets a command line (program path first, then a URL and options) and
// returns the URL it found (outer quotes removed), or "". Never throws.
QString ExecuteCommandLine(const QString& commandLine);
// Raises the main window: restored, shown and made the active window.
void BringToFront();
