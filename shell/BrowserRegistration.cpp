/*
 * Writes the shell verbs under the registry's classes root that make the program open web
 * addresses and documents, or puts the previous browser's verbs back. Registering by id takes a
 * Program snapshot, sends its writes through one Steps object, and ends in Finish, which changes
 * the desktop's handlers and stores the failures. A failing step is logged and the rest still run,
 * so a call that returns false may have changed some keys. The set-up and the last failure text
 * are static and shared between calls.
 */
#include "shell/BrowserRegistration.h"

#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velm {

namespace {

constexpr const char* kLogTag = ": dmSettings:: Exception:\n";
// This is the default value of a registered class's shell key, which IsRegistered looks for, and
// also the name of the verb subkey that PutOwnVerb creates.
constexpr const char* kOwnVerb = "Velmorant";
constexpr const char* kTopic = "WWW_OpenURL";
// Each mapped extension has a subkey here, with the values "default" and "shell" where it had them
// before. The subkey's existence marks the extension as mapped, even when it holds no values.
// HeldMimeTypes lists only value names of the parent key, so this subkey does not show up there.
constexpr const char* kSavedExtensionsKey = "\\Software\\Quillmarsh\\Velmorant\\PreviousHandlers\\Extensions";
// Ids are compared with regard to case. They also have to match the ids in BrowserHandlers: one
// without MIME types there would get its verbs but no change of the desktop's handler.
const QStringList kProtocols = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
const QStringList kFileTypes = {QStringLiteral("InternetShortcut"), QStringLiteral("htmlfile"),
                                QStringLiteral("xmlfile"),          QStringLiteral("jpegfile"),
                                QStringLiteral("giffile"),          QStringLiteral("bmpfile"),
                                QStringLiteral("pngfile")};
const QStringList kHtmlExtensions = {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".htw"),
                                     QStringLiteral(".htx"), QStringLiteral(".shm")};

QString& LastFailure() {
  static QString text;
  return text;
}

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

// The values of one call, taken from the set-up or the running program.
struct Program {
  QString path, name, previous;
};

// Canonical paths resolve symbolic links, so a link to the program counts as the program. They are
// empty for a file that does not exist; then only the cleaned texts are compared, where /a/../b
// equals /b.
bool SameFile(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

Program CurrentProgram() {
  const RegistrationSetup& setup = Registration();
  Program p;
  p.path = setup.ProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : setup.ProgramPath;
  p.name = setup.ProgramName;
  // The set-up's name wins, then the global one, then the file name of the program path, so a name
  // is found whenever the path has one.
  if (p.name.isEmpty()) p.name = ::ProgramName;
  if (p.name.isEmpty()) p.name = QFileInfo(p.path).fileName();
  // An unset optional falls back on the global path, but one set to an empty string does not: it
  // says that there is no previous browser.
  p.previous = setup.PreviousBrowser ? *setup.PreviousBrowser : ::IEPath;
  // Started while it was the desktop's browser itself: there is nobody to
  // give the role back to.
  if (!p.previous.isEmpty() && SameFile(p.previous, p.path)) p.previous.clear();
  return p;
}

// One registry accessor on the classes root. Each step opens its key, does
// one thing and closes it; a failing step is logged and the next one runs.
class Steps {
 public:
  // Only reg_ is moved to the classes root. The separate accessor lets the kept mappings be open
  // while a step opens and closes its own key.
  Steps() : reg_(Store()), saved_(Store()) { reg_.RootKey = TRegRoot::HKEY_CLASSES_ROOT; }

  bool Ok() const { return failures_.isEmpty(); }
  const QStringList& Failures() const { return failures_; }
  TRegistry& Saved() { return saved_; }  // the program's own key (previous values)

  // Callers pass __LINE__, so the log tells which step failed; the text also goes into the list
  // that becomes LastRegistrationFailure.
  void Fail(int line, const std::exception& e) {
    WriteGuardLine(GuardLogLine(line, kLogTag, &e));
    failures_ << QString::fromUtf8(e.what());
  }
  void Fail(int line, const QString& text) { Fail(line, std::runtime_error(text.toStdString())); }

  // The key's default value becomes `value`; missing keys are made.
  void Put(int line, const QString& key, const QString& value) {
    reg_.CloseKey();
    try {
      // OpenKey reports failure through its result, so it is turned into an exception to be logged
      // like any other. The empty name in the next call stands for the key's default value.
      if (!reg_.OpenKey(u'\\' + key, true)) throw ERegistryException(("The key " + key + " cannot be opened").toStdString());
      reg_.WriteString(QString(), value);
    } catch (const std::exception& e) {
      Fail(line, e);
    }
    reg_.CloseKey();
  }
  // The key's default value; empty when the key or value is missing. Makes nothing.
  QString Read(int line, const QString& key, bool* exists = nullptr) {
    reg_.CloseKey();
    QString value;
    // Cleared before anything can throw, so a failed read counts as missing. With it a caller can
    // tell an empty value from an absent one, which the returned string alone cannot show.
    if (exists) *exists = false;
    try {
      if (reg_.OpenKeyReadOnly(u'\\' + key)) {
        if (exists) *exists = reg_.ValueExists(QString());
        value = reg_.ReadString(QString());
      }
    } catch (const std::exception& e) {
      Fail(line, e);
    }
    reg_.CloseKey();
    return value;
  }
  // Removes the key with its tree.
  void Drop(int line, const QString& key) {
    reg_.CloseKey();
    try {
      reg_.DeleteKey(u'\\' + key);
      // Looking the key up again decides the outcome; the result of DeleteKey is not used.
      if (reg_.KeyExists(u'\\' + key)) throw ERegistryException(("The key " + key + " cannot be deleted").toStdString());
    } catch (const std::exception& e) {
      Fail(line, e);
    }
  }
  // Removes the key's default value, and the key when nothing is left in it.
  void Unset(int line, const QString& key) {
    reg_.CloseKey();
    try {
      // A missing key has nothing to unset and is no failure.
      if (!reg_.OpenKey(u'\\' + key, false)) return;
      reg_.DeleteValue(QString());
      if (reg_.ValueExists(QString())) throw ERegistryException(("The value of " + key + " cannot be deleted").toStdString());
      // This has to be found out while the key is still open. A key that keeps other values or
      // subkeys stays, so unsetting a shell key does not take the verbs below it along.
      const bool empty = reg_.GetValueNames().isEmpty() && reg_.GetKeyNames().isEmpty();
      reg_.CloseKey();
      if (empty) reg_.DeleteKey(u'\\' + key);
    } catch (const std::exception& e) {
      Fail(line, e);
    }
    reg_.CloseKey();
  }

 private:
  static QString Store() {
    const QString file = Registration().StoreFile;
    return file.isEmpty() ? TRegistry::DefaultStoreFile() : file;
  }
  TRegistry reg_;
  TRegistry saved_;
  QStringList failures_;
};

// The program's own verb, kept by a restore too.
void PutOwnVerb(Steps& s, const QString& id, const Program& p, const QString& ddeText) {
  s.Put(__LINE__, id + QStringLiteral("\\shell\\Velmorant"), QStringLiteral("Open with Velmorant"));
  s.Put(__LINE__, id + QStringLiteral("\\shell\\Velmorant\\command"), Quoted(p.path));
  s.Put(__LINE__, id + QStringLiteral("\\shell\\Velmorant\\ddeexec"), ddeText);
  s.Put(__LINE__, id + QStringLiteral("\\shell\\Velmorant\\ddeexec\\Application"), p.name);
  s.Put(__LINE__, id + QStringLiteral("\\shell\\Velmorant\\ddeexec\\Topic"), QLatin1String(kTopic));
}

// Without a previous handler the class is left with none: no default verb,
// no "open" or "opennew" verb, no icon of somebody else's.
void PutNoHandler(Steps& s, const QString& id, bool withIcon) {
  if (withIcon) s.Drop(__LINE__, id + QStringLiteral("\\DefaultIcon"));
  s.Unset(__LINE__, id + QStringLiteral("\\shell"));
  s.Drop(__LINE__, id + QStringLiteral("\\shell\\open"));
  s.Drop(__LINE__, id + QStringLiteral("\\shell\\opennew"));
}

// The desktop's half of a registering call, then the call's outcome.
bool Finish(Steps& s, const QString& id, bool doRegister) {
  QString error;
  if (!Registration().Desktop.Register(id, doRegister, &error))
    s.Fail(__LINE__, QStringLiteral("The desktop's handler of %1 cannot be changed: %2").arg(id, error));
  LastFailure() = s.Failures().join(u'\n');
  return s.Ok();
}

void MapHtmlExtensions(Steps& s) {
  for (const QString& ext : kHtmlExtensions) {
    // What the extension had before the first mapping, given back on restore.
    try {
      TRegistry& saved = s.Saved();
      const QString savedKey = QLatin1String(kSavedExtensionsKey) + u'\\' + ext;
      // Only the first mapping is recorded. A second one would read back our own "htmlfile" and
      // overwrite what a restore has to return.
      if (!saved.KeyExists(savedKey)) {
        bool had = false, hadShell = false;
        const QString value = s.Read(__LINE__, ext, &had);
        const QString shell = s.Read(__LINE__, ext + QStringLiteral("\\shell"), &hadShell);
        // The key is made even when the extension had neither value, since UnmapHtmlExtensions
        // skips extensions without one.
        if (!saved.OpenKey(savedKey, true)) throw ERegistryException("The previous mapping cannot be kept");
        if (had) saved.WriteString(QStringLiteral("default"), value);
        if (hadShell) saved.WriteString(QStringLiteral("shell"), shell);
        saved.CloseKey();
      }
    } catch (const std::exception& e) {
      s.Fail(__LINE__, e);
    }
    s.Put(__LINE__, ext, QStringLiteral("htmlfile"));
    s.Put(__LINE__, ext + QStringLiteral("\\shell"), QStringLiteral("htmlfile"));
  }
}

void UnmapHtmlExtensions(Steps& s) {
  for (const QString& ext : kHtmlExtensions) {
    try {
      TRegistry& saved = s.Saved();
      const QString savedKey = QLatin1String(kSavedExtensionsKey) + u'\\' + ext;
      if (!saved.OpenKey(savedKey, false)) continue;  // never mapped by us
      // Presence is kept apart from content: a value that was there but empty is written back
      // empty, while one that was absent is removed.
      const bool hadDefault = saved.ValueExists(QStringLiteral("default"));
      const bool hadShell = saved.ValueExists(QStringLiteral("shell"));
      const QString value = hadDefault ? saved.ReadString(QStringLiteral("default")) : QString();
      const QString shell = hadShell ? saved.ReadString(QStringLiteral("shell")) : QString();
      saved.CloseKey();
      // Only what still is our mapping goes back; a later change stays.
      const QString shellKey = ext + QStringLiteral("\\shell");
      // The shell subkey goes first. Once Unset has removed it, the extension key may be left
      // empty, and the Unset below can then remove that as well.
      if (s.Read(__LINE__, shellKey) == QLatin1String("htmlfile")) {
        if (hadShell) s.Put(__LINE__, shellKey, shell);
        else s.Unset(__LINE__, shellKey);
      }
      if (s.Read(__LINE__, ext) == QLatin1String("htmlfile")) {
        if (hadDefault) s.Put(__LINE__, ext, value);
        else s.Unset(__LINE__, ext);
      }
      // With the record gone, the next mapping saves the extension's state afresh.
      if (!saved.DeleteKey(savedKey)) throw ERegistryException("The kept mapping cannot be removed");
    } catch (const std::exception& e) {
      s.Fail(__LINE__, e);
    }
  }
}

bool IsRegistered(const QString& id) {
  const Program p = CurrentProgram();
  const QString own = Quoted(p.path);
  Steps s;
  // All three reads are made; each one that differs makes the answer false.
  bool answer = true;
  if (s.Read(__LINE__, id + QStringLiteral("\\shell")) != QLatin1String(kOwnVerb)) answer = false;
  if (s.Read(__LINE__, id + QStringLiteral("\\shell\\open\\command")) != own) answer = false;
  if (s.Read(__LINE__, id + QStringLiteral("\\shell\\opennew\\command")) != own) answer = false;
  // The desktop decides what really opens the class.
  BrowserHandlers& desktop = Registration().Desktop;
  // The desktop is asked only when the registry already says yes, the class has MIME types and
  // xdg-mime can be found; otherwise the registry's answer stands alone.
  if (answer && !BrowserHandlers::MimeTypes(id).isEmpty() && desktop.ToolsPresent()) answer = desktop.IsRegistered(id);
  return answer;
}

}  // namespace

// The set-up is built on the first call, and the BrowserHandlers in it reads the application's
// file path then, so QCoreApplication must exist by that time.
RegistrationSetup& Registration() {
  static RegistrationSetup setup;
  return setup;
}

QString LastRegistrationFailure() { return LastFailure(); }

bool RegisterProtocol(const QString& id, bool doRegister) {
  // Cleared before the id is checked, so an ignored id does not leave an earlier call's failure
  // behind.
  LastFailure().clear();
  if (!kProtocols.contains(id)) return true;
  const Program p = CurrentProgram();
  const QString k = id + QStringLiteral("\\shell");
  const QString dde = Quoted(QStringLiteral("%1"));
  Steps s;
  if (doRegister) {
    // The default verb, "open" and "opennew" are all written because IsRegistered requires all
    // three to point to this program.
    s.Put(__LINE__, k, QLatin1String(kOwnVerb));
    s.Put(__LINE__, k + QStringLiteral("\\open\\command"), Quoted(p.path));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\command"), Quoted(p.path));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec"), dde);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec"), dde);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Application"), p.name);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Application"), p.name);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Topic"), QLatin1String(kTopic));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Topic"), QLatin1String(kTopic));
  } else if (!p.previous.isEmpty()) {
    // With /opt/old as the previous browser the command is "/opt/old" -nohome, quotes included,
    // and the DDE text below it is "%1",,-1,0,,,,
    const QString command = Quoted(p.previous) + QStringLiteral(" -nohome");
    const QString previousDde = dde + QStringLiteral(",,-1,0,,,,");
    s.Put(__LINE__, k, QStringLiteral("opennew"));
    s.Put(__LINE__, k + QStringLiteral("\\open\\command"), command);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\command"), command);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec"), previousDde);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec"), previousDde);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Application"), QStringLiteral("IExplore"));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Application"), QStringLiteral("IExplore"));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Topic"), QLatin1String(kTopic));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Topic"), QLatin1String(kTopic));
  } else {
    // Icons are left alone here, since registering a protocol writes none.
    PutNoHandler(s, id, false);
  }
  PutOwnVerb(s, id, p, dde);
  return Finish(s, id, doRegister);
}

bool RegisterFileType(const QString& id, bool doRegister) {
  LastFailure().clear();
  if (!kFileTypes.contains(id)) return true;
  const Program p = CurrentProgram();
  const QString k = id + QStringLiteral("\\shell");
  const QString dde = Quoted(QStringLiteral("file://%1"));
  Steps s;
  // Only "htmlfile" owns the extensions; their earlier values are saved here and returned by the
  // matching restore at the end.
  if (doRegister && id == QLatin1String("htmlfile")) MapHtmlExtensions(s);
  if (doRegister) {
    // For /opt/v the value is /opt/v,4 for "xmlfile" and /opt/v,2 for the other types, with the
    // path unquoted.
    s.Put(__LINE__, id + QStringLiteral("\\DefaultIcon"),
          p.path + (id == QLatin1String("xmlfile") ? QStringLiteral(",4") : QStringLiteral(",2")));
    s.Put(__LINE__, k, QLatin1String(kOwnVerb));
    s.Put(__LINE__, k + QStringLiteral("\\open\\command"), Quoted(p.path));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\command"), Quoted(p.path));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec"), dde);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec"), dde);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Application"), p.name);
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Application"), p.name);
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Topic"), QLatin1String(kTopic));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Topic"), QLatin1String(kTopic));
  } else if (!p.previous.isEmpty()) {
    s.Put(__LINE__, id + QStringLiteral("\\DefaultIcon"), p.previous + QStringLiteral(",1"));
    s.Put(__LINE__, k, QStringLiteral("opennew"));
    s.Put(__LINE__, k + QStringLiteral("\\open\\command"), Quoted(p.previous) + QStringLiteral(" -nohome"));
    // Unlike for protocols, the two verbs differ here: "opennew" has no -nohome and gets its own
    // DDE command, application and topic.
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\command"), Quoted(p.previous));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec"), dde + QStringLiteral(",,-1,,,,,"));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec"), QStringLiteral("[ViewFolder(\"%l\",\"%l\",%S)]"));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Application"), QStringLiteral("IExplore"));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Application"), QStringLiteral("Folders"));
    s.Put(__LINE__, k + QStringLiteral("\\open\\ddeexec\\Topic"), QLatin1String(kTopic));
    s.Put(__LINE__, k + QStringLiteral("\\opennew\\ddeexec\\Topic"), QStringLiteral("AppProperties"));
  } else {
    PutNoHandler(s, id, true);
  }
  PutOwnVerb(s, id, p, dde);
  if (!doRegister && id == QLatin1String("htmlfile")) UnmapHtmlExtensions(s);
  return Finish(s, id, doRegister);
}

// Maps the extensions without touching verbs or desktop handlers. The earlier values are kept in
// the same place, so restoring "htmlfile" through RegisterFileType undoes this too.
bool RegisterHtmlExtensions() {
  LastFailure().clear();
  Steps s;
  MapHtmlExtensions(s);
  LastFailure() = s.Failures().join(u'\n');
  return s.Ok();
}

bool IsProtocolRegistered(const QString& id) { return IsRegistered(id); }
bool IsFileTypeRegistered(const QString& id) { return IsRegistered(id); }

}  // namespace velm
