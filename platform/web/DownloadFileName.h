#pragma once
// The name a download is proposed and saved under, made safe from what the
// server or the page chose: no control or invisible format characters (a
// right-to-left override would show "invoice<RLO>fdp.exe" as a PDF), no line
// separators, no path separators, no leading dot (a hidden file), and short
// enough for the file system and the save dialog.
#include <QString>

namespace velm::web {

// Most file systems take a name of at most 255 bytes.
constexpr int kMaxDownloadNameBytes = 255;
// What a name with nothing usable left becomes.
inline constexpr const char* kFallbackDownloadName = "download";

// The cleaned name, at most kMaxDownloadNameBytes of UTF-8, its extension
// kept when it is shortened; never empty.
QString SafeDownloadFileName(const QString& proposed);

// The most of a name a question shows.
constexpr int kMaxShownNameChars = 200;

// A name as a question shows it: one plain line (PlainQuestionText), each
// run of blanks one space, at most kMaxShownNameChars characters. A longer
// one is cut before its extension, with "…" where it was cut: the extension
// says how the file opens and stays in sight.
QString ShownDownloadFileName(const QString& name);

}  // namespace velm::web
