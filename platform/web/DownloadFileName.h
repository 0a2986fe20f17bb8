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

}  // namespace velm::web
