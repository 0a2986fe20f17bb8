/*
 * Fills the process-wide start-up values and answers two lookups: the help page for a context
 * number and the program behind the desktop's http handler. InitGlobals stores the help topics as
 * "number=page" lines, the form HelpTopicPage searches. The browser lookup reads handler ids from
 * the mimeapps.list files, finds the desktop entry of an id in the application folders and passes
 * its Exec line to ExecutableFromDesktopExec. Its result goes into IEPath once, so a later change
 * of the default browser does not show there.
 */
#include "store/Constantsu.h"

// ---- Start-up globals ------------------------------------------------------
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString WindowsDir;
QString RegistryPath;
QStringList* HelpTopicMap = nullptr;
QString ProgramName;
QString IEPath;

namespace {

// Qt knows the application's path only once an application object exists; before that, the /proc
// link to the running executable is resolved instead, so InitGlobals works in both cases.
QString ExecutableFilePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Splits a colon-separated variable and keeps its order, which the callers use as precedence. An
// unset and an empty variable both give the fallback, and empty parts are dropped: "/a::/b" yields
// /a and /b.
QStringList EnvFolders(const char* name, const char* fallback) {
  QString value = QString::fromLocal8Bit(qgetenv(name));
  if (value.isEmpty()) value = QString::fromLatin1(fallback);
  QStringList out;
  for (const QString& f : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) out << f;
  return out;
}

QString EnvFolder(const char* name, const QString& fallback) {
  const QString value = QString::fromLocal8Bit(qgetenv(name));
  return value.isEmpty() ? fallback : value;
}

// Value of `key` in `group` of a desktop-entry style file; empty when missing.
QString DesktopFileValue(const QString& path, const QString& group, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  bool inGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // A header of another group ends the search in this one, so an Exec in a desktop entry's
      // action group is not taken for the main one.
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
      continue;
    }
    if (!inGroup) continue;
    // Only the first '=' splits the line, so a value may hold more of them: "Exec=env A=1 prog"
    // gives "env A=1 prog". A line without '=' or with nothing before it is passed over, and the
    // first matching key wins.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
  }
  return {};
}

}  // namespace

void InitGlobals() {
  WindowsDir.clear();
  RegistryPath = QStringLiteral("Software\\Quillmarsh\\Velmorant");
  // The pop-up rule cache needs no reset here: it lives in the pop-up
  // manager, which the data module's start makes later, without rules.
  static const struct {
    const char* number;
    const char* page;
  } kTopics[] = {
      {"0", "index"},
      {"1000", "index"},
      {"3", "configuration"},
      {"4", "copyright_and_license"},
      {"98", "favorites_overview"},
      {"100", "extended_menu"},
      {"102", "xray"},
      {"12", "installation"},
      {"13", "introduction"},
      {"17", "mail_and_news"},
      {"18", "peel_xray"},
      {"19", "phone_disk"},
      {"103", "search_spiders"},
      {"201", "launch_manager"},
      {"203", "settings"},
      {"204", "quick_keys"},
      {"205", "enx"},
      {"206", "group_details"},
      {"207", "auto_login"},
      {"208", "like_url"},
      {"209", "link_details"},
      {"210", "state_folder"},
      {"211", "email_excludes"},
      {"212", "favorites_menu"},
      {"213", "tab_menu"},
      {"214", "databuilder"},
      {"215", "page_manager"},
      {"216", "keensight"},
      {"217", "popup_manager"},
      {"218", "tip"},
      {"219", "event_manager"},
      {"220", "peel_iterate"},
      {"22", "send"},
      {"25", "system_requirements"},
      {"27", "top_features"},
      {"28", "tutorial"},
      {"29", "whats_new"},
      {"99", ""},
  };
  // A repeated call replaces the map instead of leaking it; a pointer to the earlier map must not
  // be kept across the call.
  delete HelpTopicMap;
  HelpTopicMap = new QStringList;
  for (const auto& t : kTopics) {
    HelpTopicMap->append(QLatin1String(t.number) + QLatin1Char('=') + QLatin1String(t.page));
  }
  ProgramName = QFileInfo(ExecutableFilePath()).fileName();
  if (ProgramName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) ProgramName.chop(4);
  IEPath = velm::DefaultWebBrowserExecutable();
}

void FreeHelpTopicMap() {
  delete HelpTopicMap;
  // With the pointer null, a second call deletes nothing and HelpTopicPage, given this pointer,
  // answers "index".
  HelpTopicMap = nullptr;
}

namespace velm {

QString HelpTopicPage(const QStringList* map, int context) {
  const auto value = [map](const QString& name) -> QString {
    if (!map) return {};
    // The '=' belongs to the prefix so that a number matches whole: "10=" does not match the line
    // "100=extended_menu".
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : *map) {
      if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
    }
    return {};
  };
  QString page = value(QString::number(context));
  // An entry with an empty page counts as missing: 99 is stored as "99=", so it takes the page of
  // "0", as an unlisted number does.
  if (page.isEmpty()) page = value(QStringLiteral("0"));
  return page.isEmpty() ? QStringLiteral("index") : page;
}

QString ExecutableFromDesktopExec(const QString& exec) {
  // The first word of the Exec line; double quotes group, backslash escapes.
  QString program;
  bool quoted = false;
  qsizetype i = 0;
  while (i < exec.size() && exec[i].isSpace()) ++i;
  for (; i < exec.size(); ++i) {
    const QChar c = exec[i];
    // A backslash escapes only inside quotes and only when a character follows; elsewhere it is
    // kept as it stands. The line "/opt/My App/run" %u, with its quotes, gives /opt/My App/run,
    // because the space inside them does not end the word.
    if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
      program += exec[++i];
    } else if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (!quoted && c.isSpace()) {
      break;
    } else {
      program += c;
    }
  }
  // A percent sign marks a field code such as %u, which stands for an argument and cannot name the
  // program; the whole line is refused.
  if (program.isEmpty() || program.contains(QLatin1Char('%'))) return {};
  // A full path must be an existing executable file, which rules out a folder, and is not searched
  // for elsewhere. Other names are looked up on PATH, and an unknown one gives an empty string.
  if (QDir::isAbsolutePath(program)) {
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? program : QString();
  }
  return QStandardPaths::findExecutable(program);
}

QString DefaultWebBrowserExecutable() {
  const QString home = QDir::homePath();
  const QString configHome = EnvFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
  const QString dataHome = EnvFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
  const QStringList dataDirs = EnvFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share");

  // The order of this list is the precedence: the user's configuration, the system's
  // configuration, the user's data folder, then the system's data folders.
  QStringList listFiles{configHome + QStringLiteral("/mimeapps.list")};
  for (const QString& d : EnvFolders("XDG_CONFIG_DIRS", "/etc/xdg")) listFiles << d + QStringLiteral("/mimeapps.list");
  listFiles << dataHome + QStringLiteral("/applications/mimeapps.list");
  for (const QString& d : dataDirs) listFiles << d + QStringLiteral("/applications/mimeapps.list");

  QStringList appDirs{dataHome + QStringLiteral("/applications")};
  for (const QString& d : dataDirs) appDirs << d + QStringLiteral("/applications");

  for (const QString& list : listFiles) {
    const QString ids = DesktopFileValue(list, QStringLiteral("Default Applications"),
                                         QStringLiteral("x-scheme-handler/http"));
    for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      // The id is joined to each application folder below, so a slash in it would lead to a file
      // outside that folder's top level.
      if (id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.'))) continue;  // a bare id only
      for (const QString& dir : appDirs) {
        const QString file = dir + QLatin1Char('/') + id.trimmed();
        if (!QFileInfo::exists(file)) continue;
        const QString exe = ExecutableFromDesktopExec(
            DesktopFileValue(file, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
        // The first entry that yields a runnable program ends the search. An entry whose program
        // is gone does not: the next folder is tried, then the next id, then the next list.
        if (!exe.isEmpty()) return exe;
      }
    }
  }
  return {};
}

}  // namespace velm
