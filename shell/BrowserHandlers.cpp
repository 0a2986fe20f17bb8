/*
 * Moves the desktop's default handler for a class's MIME types to the program and back again.
 * Register first asks xdg-mime what opens each type now, then updates the remembered handlers in
 * the registry, rewrites the desktop entry and finally changes the defaults. The registry values
 * serve both as the memory for a restore and as the list of types the entry declares, so they must
 * be up to date before the entry is written. Calls to xdg-mime go through the replaceable Run
 * member and block until it returns.
 */
#include "shell/BrowserHandlers.h"

#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace velm {

namespace {

// Each value here is named after a MIME type and holds the desktop id that was its default; an
// empty string marks a type the program holds with nothing to give back.
constexpr const char* kPreviousHandlersKey = "\\Software\\Quillmarsh\\Velmorant\\PreviousHandlers";
constexpr const char* kDefaultsGroup = "[Default Applications]";

std::optional<QString> RunTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  // The wait is capped at 10 seconds. A tool that could not be started also lands here, because
  // waitForFinished then returns false.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A handler we may hand a type back to: a plain desktop file id (it goes to
// xdg-mime as an argument, so nothing that could read as an option).
bool IsDesktopId(const QString& id) {
  // The suffix alone is 8 characters, so the size test asks for at least one character before it.
  // An empty id fails as well, which is how Register recognises that there is nothing to give
  // back.
  if (!id.endsWith(QLatin1String(".desktop")) || id.size() <= 8 || id.startsWith(QLatin1Char('-'))) return false;
  for (const QChar c : id)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSpace() || c.category() == QChar::Other_Control)
      return false;
  return true;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error) {
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
  // any of the three steps leaves the old file as it was.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
  if (error) *error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
  return false;
}

}  // namespace

BrowserHandlers::BrowserHandlers() : Run(RunTool) {
  DesktopFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
  MimeAppsFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
  Executable = QCoreApplication::applicationFilePath();
}

namespace {

// The classes the program registers, with their MIME types.
const QList<QPair<QString, QStringList>>& Types() {
  // The ids are matched by MimeTypes, and the order of this list becomes the order of the types in
  // the desktop entry.
  static const QList<QPair<QString, QStringList>> kTypes = {
      {QStringLiteral("http"), {QStringLiteral("x-scheme-handler/http")}},
      {QStringLiteral("https"), {QStringLiteral("x-scheme-handler/https")}},
      {QStringLiteral("file"), {QStringLiteral("x-scheme-handler/file")}},
      {QStringLiteral("InternetShortcut"), {QStringLiteral("application/x-mswinurl")}},
      {QStringLiteral("htmlfile"), {QStringLiteral("text/html"), QStringLiteral("application/xhtml+xml")}},
      {QStringLiteral("xmlfile"), {QStringLiteral("application/xml"), QStringLiteral("text/xml")}},
      {QStringLiteral("jpegfile"), {QStringLiteral("image/jpeg")}},
      {QStringLiteral("giffile"), {QStringLiteral("image/gif")}},
      {QStringLiteral("bmpfile"), {QStringLiteral("image/bmp")}},
      {QStringLiteral("pngfile"), {QStringLiteral("image/png")}},
  };
  return kTypes;
}

}  // namespace

QStringList BrowserHandlers::MimeTypes(const QString& id) {
  for (const auto& type : Types())
    if (type.first == id) return type.second;  // exact: "HTTP" is no class of ours
  return {};
}

QStringList BrowserHandlers::AllMimeTypes() {
  QStringList all;
  for (const auto& type : Types()) all << type.second;
  return all;
}

// For /a$b the quoting gives "/a\$b", the key file rule then doubles the backslash, and the result
// is "/a\\$b" %u. A path without reserved characters, such as /opt/v, simply becomes /opt/v %u.
QString BrowserHandlers::ExecLine(const QString& program) {
  // Quoting rule first (inside double quotes \ " ` $ take a backslash), then
  // the field-code rule (% doubled), then the string rule of the key file
  // (every backslash doubled, control characters escaped).
  static const QString kReserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
  QString arg = program;
  // An empty program is quoted too, so that it still stands as an argument.
  bool quote = arg.isEmpty();
  for (const QChar c : arg) quote = quote || kReserved.contains(c);
  if (quote) {
    QString escaped;
    for (const QChar c : arg) {
      if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
        escaped += QLatin1Char('\\');
      escaped += c;
    }
    arg = QLatin1Char('"') + escaped + QLatin1Char('"');
  }
  // Doubling comes before " %u" is appended; the other way round, the field code itself would turn
  // into a literal %u.
  arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
  QString line;
  for (const QChar c : arg + QStringLiteral(" %u")) {
    if (c == QLatin1Char('\\')) line += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n')) line += QStringLiteral("\\n");
    else if (c == QLatin1Char('\t')) line += QStringLiteral("\\t");
    else if (c == QLatin1Char('\r')) line += QStringLiteral("\\r");
    else line += c;
  }
  return line;
}

bool BrowserHandlers::ToolsPresent() const {
  return ToolsFound ? ToolsFound() : !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
}

// An empty string means that xdg-mime ran and named no handler, while nullopt means that it
// failed. Register stops on the second but accepts the first.
std::optional<QString> BrowserHandlers::DefaultOf(const QString& mime) {
  return Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
}

bool BrowserHandlers::IsRegistered(const QString& id) {
  const QStringList mimes = MimeTypes(id);
  if (mimes.isEmpty()) return false;
  // One type held by another program is enough for false: "htmlfile" needs both text/html and
  // application/xhtml+xml.
  for (const QString& mime : mimes) {
    const std::optional<QString> current = DefaultOf(mime);
    if (!current || *current != DesktopId) return false;
  }
  return true;
}

QStringList BrowserHandlers::HeldMimeTypes() {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(QLatin1String(kPreviousHandlersKey))) return {};
  QStringList held;
  // In the program's order, whatever order they were registered in.
  const QStringList names = reg.GetValueNames();
  for (const QString& mime : AllMimeTypes())
    if (names.contains(mime, Qt::CaseInsensitive)) held << mime;
  return held;
}

bool BrowserHandlers::WriteDesktopEntry(QString* error) {
  if (!QDir().mkpath(DesktopFolder)) {
    if (error) *error = DesktopFolder + QStringLiteral(" cannot be created");
    return false;
  }
  // The entry declares only the types it holds: a desktop that falls back on
  // any entry declaring a type would otherwise pick ours for the others,
  // and for the ones given back.
  const QStringList held = HeldMimeTypes();
  QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmorant\nComment=Research web browser\n"
                                "Exec=%1\nTerminal=false\nCategories=Network;WebBrowser;\n")
                     .arg(ExecLine(Executable));
  // With http and https held, the line reads
  // MimeType=x-scheme-handler/http;x-scheme-handler/https; and with nothing held it is left out.
  if (!held.isEmpty()) text += QStringLiteral("MimeType=") + held.join(u';') + QStringLiteral(";\n");
  return WriteWhole(DesktopFolder + u'/' + DesktopId, text.toUtf8(), error);
}

bool BrowserHandlers::Register(const QString& id, bool on, QString* error) {
  const QStringList mimes = MimeTypes(id);
  if (mimes.isEmpty()) return true;
  if (!ToolsPresent()) {
    if (error) *error = QStringLiteral("xdg-mime (xdg-utils) is not installed");
    return false;
  }
  const auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  // What each type opens with now; a restore gives back the kept handler.
  QStringList current, previous;
  // Every type is queried before anything is written, so a failing query leaves the registry, the
  // entry and the defaults untouched.
  for (const QString& mime : mimes) {
    const std::optional<QString> now = DefaultOf(mime);
    if (!now) return fail(QStringLiteral("xdg-mime cannot tell the default handler of ") + mime);
    current << *now;
  }
  try {
    TRegistry reg;
    if (!reg.OpenKey(QLatin1String(kPreviousHandlersKey), true))
      return fail(QStringLiteral("the previous handlers cannot be kept in the registry"));
    for (qsizetype i = 0; i < mimes.size(); ++i) {
      const QString& mime = mimes[i];
      // The kept handler has to be read before the lines below overwrite or delete it; the restore
      // loop further down needs it.
      previous << (reg.ValueExists(mime) ? reg.ReadString(mime) : QString());
      // Registering over other.desktop keeps that id. Registering again finds our own id as
      // current and a value already there, so neither branch writes and other.desktop survives.
      if (on && current[i] != DesktopId) reg.WriteString(mime, current[i]);  // the one to give back
      else if (on && !reg.ValueExists(mime)) reg.WriteString(mime, QString());  // ours already: none to give back
      else if (!on) reg.DeleteValue(mime);
    }
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  // Rewritten every time: the program may have moved, and the types it holds changed.
  if (!WriteDesktopEntry(error)) return false;
  bool ok = true;
  // A failing type does not stop the others; *error ends up with the message of the last one that
  // failed.
  for (qsizetype i = 0; i < mimes.size(); ++i) {
    const QString& mime = mimes[i];
    QString text;
    if (on) {
      if (!Run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), DesktopId, mime}))
        text = QStringLiteral("xdg-mime cannot make Velmorant the handler of ") + mime;
    } else if (current[i] == DesktopId) {  // else another program holds it now: it keeps it
      // A kept value that is empty, malformed or our own id cannot be handed to xdg-mime, so our
      // entry is taken out of the list instead.
      if (IsDesktopId(previous[i]) && previous[i] != DesktopId) {
        if (!Run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), previous[i], mime}))
          text = QStringLiteral("xdg-mime cannot give %1 back to %2").arg(mime, previous[i]);
      } else {
        DropDefault(mime, &text);
      }
    }
    if (!text.isEmpty()) ok = fail(text);
  }
  return ok;
}

bool BrowserHandlers::DropDefault(const QString& mime, QString* error) {
  QFile file(MimeAppsFile);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("%1 cannot be read: %2").arg(MimeAppsFile, file.errorString());
    return false;
  }
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  file.close();
  const QString prefix = mime + u'=';
  QStringList out;
  bool inDefaults = false, changed = false;
  for (const QString& line : lines) {
    if (line.startsWith(u'[')) inDefaults = line.trimmed() == QLatin1String(kDefaultsGroup);
    // The prefix includes the equals sign, so only the whole type name matches. For image/png,
    // "image/png=velmorant.desktop;other.desktop;" becomes "image/png=other.desktop;", and a line
    // naming only our entry disappears. The same key in other groups is copied unchanged.
    if (inDefaults && line.startsWith(prefix)) {
      QStringList apps = line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
      if (apps.removeAll(DesktopId) > 0) {
        changed = true;
        if (apps.isEmpty()) continue;
        out << prefix + apps.join(u';') + u';';
        continue;
      }
    }
    out << line;
  }
  // A file that does not name our entry for this type is not rewritten at all.
  return !changed || WriteWhole(MimeAppsFile, out.join(u'\n').toUtf8(), error);
}

}  // namespace velm
