#pragma once
// What the internal host http://velmorant/ serves: the about page, the error
// pages that replace the browser's own, the shortcut-key page and the
// pictures they use; and the receiver of "velmorant:" navigations.
#include <QByteArray>
#include <QObject>
#include <QString>

// The page provider of the internal host. `path` is the address after
// "http://velmorant/"; the whole content is appended to `content` and
// `fullyAvailable` set. Safe on any thread.
void ProvidePage(const QString& path, bool& fullyAvailable, QByteArray& content, QString& text);

// A "velmorant:" navigation (the part after the scheme) of a browser control.
// No command has an action yet; the caller cancels the navigation.
void RunInternalCommand(const QString& command, QObject* sender);

namespace velm {

// The product title and version the about page shows (the data module's
// ProductTitle and the version of the build by default).
void SetAboutPageIdentity(const QString& productTitle, const QString& version);
// "2.01.05.30" for 2, 1, 5, 30.
QString AboutVersionText(int major, int minor, int release, int build);

// The parts of an internal request.
struct InternalRequest {
  QString name;    // up to the first "?" or "#", lower case
  QString query;   // after it
  QString scheme;  // query up to "://"
  QString host;    // after "://", up to "/", "#" or "?", at most 1000 characters
};
InternalRequest SplitInternalPath(const QString& path);

// The bytes of a page or picture of the program by resource name (any case);
// empty when there is none.
QByteArray PageResource(const QString& name);

// HTML escaping of text from an address.
QString HtmlEscape(const QString& text);

// The parts of a "velmorant:" command.
struct InternalCommand {
  QString word, path, argument;
};
InternalCommand ParseInternalCommand(const QString& command);

}  // namespace velm
