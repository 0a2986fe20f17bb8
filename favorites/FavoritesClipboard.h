#pragma once
// The favourites' clipboard format "Velmorant links": link records of seven
// fields, each followed by the writer's separator (" \n\r" for Copy, "\n\r"
// for Cut), as 8-bit text and a closing zero byte; beside it the links'
// addresses as plain text. Headless: the commands fill and read the system
// clipboard with these bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace velm::favorites {

inline constexpr const char* kLinksFormatName = "Velmorant links";
inline constexpr const char* kLinksMimeType = "application/x-velmorant-links";
inline constexpr const char* kCopySeparator = " \n\r";
inline constexpr const char* kCutSeparator = "\n\r";
inline constexpr const char* kLaunchPrefix = "zaziv://fav/launch?";

struct ClipLink {
  QString address;      // field 1: URL, or the log-in start address of a copied log-in link
  QString title;
  QString resourceUrl;
  int key = 0;          // DBID
  int typeId = 0;
  int privacy = 0;      // PRIVATE for the owner, else 0
  QString url;          // the plain text's address
};

// The own format's block: the records and a zero byte.
QByteArray EncodeLinks(const std::vector<ClipLink>& links, bool cut);
// The plain text's block: the addresses joined by the separator and a zero byte.
QByteArray EncodeAddresses(const std::vector<ClipLink>& links, bool cut);

// A record read back from the own format (fields trimmed, numbers clamped:
// type 0..6, privacy 0..2); records whose key is 0 or not a number are left out,
// and so is an incomplete record at the end.
std::vector<ClipLink> DecodeLinks(const QByteArray& block);
// Lines of a plain text that look like addresses ("http://", "https://",
// "zaziv://", "ftp://" or "www.", exact letter case), trimmed.
QStringList AddressLines(const QString& text);

}  // namespace velm::favorites
