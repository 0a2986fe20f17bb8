#pragma once
// The desktop's side of the browser registration. The desktop does not read
// our classes root: it starts the handler that the XDG mime-apps lists name
// for a URL scheme or a file's MIME type. Registering writes the program's
// desktop entry and makes it the default handler of the class's MIME types
// (through xdg-mime); the handler each type had before is kept in our
// registry and given back on restore, or the type is left with no handler of
// ours when it had none.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velm {

class BrowserHandlers {
 public:
  BrowserHandlers();

  // The MIME types that stand for a class id on the desktop ("http" ->
  // x-scheme-handler/http, "htmlfile" -> text/html, …); empty for any other id.
  static QStringList MimeTypes(const QString& id);
  // Every type the program's desktop entry declares.
  static QStringList AllMimeTypes();
  // The Exec value of a desktop entry that starts `program` with one URL as
  // its one argument, quoted and escaped the way desktop entries require.
  static QString ExecLine(const QString& program);

  // Runs an xdg tool with an argument vector: its trimmed standard output, or
  // nothing when it could not run or failed.
  std::function<std::optional<QString>(const QString& program, const QStringList& arguments)> Run;
  // Whether xdg-mime can be run (replaceable in tests).
  std::function<bool()> ToolsFound;
  QString DesktopId = QStringLiteral("velmorant.desktop");
  QString DesktopFolder;  // $XDG_DATA_HOME/applications
  QString MimeAppsFile;   // $XDG_CONFIG_HOME/mimeapps.list
  QString Executable;     // the running program

  bool ToolsPresent() const;
  // Whether every MIME type of the class opens with our entry; false for ids
  // without MIME types and when the tool cannot answer.
  bool IsRegistered(const QString& id);
  // Registers (on) or gives back (off) the class's MIME types. True for ids
  // without MIME types. False when a step failed; *error then says which.
  bool Register(const QString& id, bool on, QString* error);
  // Writes (or rewrites) the program's desktop entry, declaring the types it holds.
  bool WriteDesktopEntry(QString* error);
  // The MIME types registered to the program (their previous handlers are kept).
  static QStringList HeldMimeTypes();

 private:
  std::optional<QString> DefaultOf(const QString& mime);
  // Takes our entry out of the user's default applications for the type.
  bool DropDefault(const QString& mime, QString* error);
};

}  // namespace velm
