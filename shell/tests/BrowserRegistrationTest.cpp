// Registering the program as the handler of web addresses and documents:
// the verbs under the classes root, the test that reads them back, the
// restore with and without a previous handler, the HTML extensions, failures
// reported to the caller, and the desktop's own defaults through xdg-mime.
#include <gtest/gtest.h>

#include "shell/BrowserRegistration.h"

#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

// xdg-mime played by a table of MIME type -> handler.
struct FakeMime {
  // A type without an entry answers with an empty string, which means that it has no handler; that
  // is not an error.
  QHash<QString, QString> handlers;
  // Counts failed calls as well, so zero proves that the desktop was never asked.
  int calls = 0;
  bool fail = false;
  // Plays the two forms the command takes. For "query default TYPE" the type is argument 2 and its
  // handler comes back; for "default HANDLER TYPE" the handler in argument 1 is stored under the
  // type in argument 2. nullopt stands for a command that failed, as opposed to one that had
  // nothing to say.
  std::optional<QString> operator()(const QString&, const QStringList& a) {
    ++calls;
    if (fail) return std::nullopt;
    if (a.value(0) == "query") return handlers.value(a.value(2));
    handlers[a.value(2)] = a.value(1);
    return QString();
  }
};

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    velm::RegistrationSetup& setup = velm::Registration();
    // The setup is shared by the whole process, so it is put back to its defaults before this
    // test's values go in.
    setup = velm::RegistrationSetup();
    setup.ProgramPath = "/opt/velm/Velmorant";
    setup.ProgramName = "Velmorant";
    setup.PreviousBrowser = QString("/usr/bin/webby");
    // The stored function points into this fixture, so TearDown has to replace the setup before
    // the fixture is destroyed.
    setup.Desktop.Run = [this](const QString& p, const QStringList& a) { return mime(p, a); };
    setup.Desktop.ToolsFound = [] { return true; };
    setup.Desktop.Executable = "/opt/velm/Velmorant";
    // http starts with a handler, which a later restore must bring back.
    mime.handlers["x-scheme-handler/http"] = "other.desktop";
  }
  // Drops the functions that refer to this fixture along with its paths, so that the next test
  // starts from the defaults.
  void TearDown() override { velm::Registration() = velm::RegistrationSetup(); }

  // The default value of a key under the classes root; "<none>" when the key is missing.
  static QString Value(const QString& key) {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
    if (!reg.OpenKeyReadOnly("\\" + key)) return "<none>";
    // The empty name stands for the key's default value. "<no value>" tells a key that exists
    // without one from a key that is missing, a difference the restore tests depend on.
    return reg.ValueExists("") ? reg.ReadString("") : "<no value>";
  }
  // No key is opened first, so the names are those directly under the classes root; an empty list
  // means that nothing was written.
  static QStringList Classes() {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
    return reg.GetKeyNames();
  }

  velm::test::TempHome home;
  FakeMime mime;
};

// Follows one protocol through both directions. The second argument true makes the program the
// handler, false gives the role back to the previous browser. The default value of the shell key
// names the verb to use, and so moves from "Velmorant" to "opennew".
TEST_F(RegistrationTest, RegisterThenRestoreAProtocol) {
  ASSERT_TRUE(velm::RegisterProtocol("http", true));
  EXPECT_TRUE(velm::IsProtocolRegistered("http"));
  EXPECT_EQ(Value("http\\shell"), "Velmorant");
  EXPECT_EQ(Value("http\\shell\\opennew\\command"), "\"/opt/velm/Velmorant\"");
  EXPECT_EQ(Value("http\\shell\\open\\ddeexec"), "\"%1\"");
  EXPECT_EQ(Value("http\\shell\\open\\ddeexec\\Application"), "Velmorant");
  EXPECT_EQ(Value("http\\shell\\open\\ddeexec\\Topic"), "WWW_OpenURL");
  EXPECT_EQ(mime.handlers["x-scheme-handler/http"], "velmorant.desktop");

  ASSERT_TRUE(velm::RegisterProtocol("http", false));
  EXPECT_FALSE(velm::IsProtocolRegistered("http"));
  EXPECT_EQ(Value("http\\shell"), "opennew");
  // The previous browser's command is built from its path, put in quotes, with "-nohome" behind
  // it; for a protocol both verbs get the same one.
  EXPECT_EQ(Value("http\\shell\\open\\command"), "\"/usr/bin/webby\" -nohome");
  EXPECT_EQ(Value("http\\shell\\opennew\\command"), "\"/usr/bin/webby\" -nohome");
  EXPECT_EQ(Value("http\\shell\\opennew\\ddeexec"), "\"%1\",,-1,0,,,,");
  EXPECT_EQ(Value("http\\shell\\open\\ddeexec\\Application"), "IExplore");
  // The program's own verb stays in the menu.
  EXPECT_EQ(Value("http\\shell\\Velmorant"), "Open with Velmorant");
  EXPECT_EQ(Value("http\\shell\\Velmorant\\command"), "\"/opt/velm/Velmorant\"");
  // The desktop's handler goes back to the one found before registering, not to one derived from
  // PreviousBrowser.
  EXPECT_EQ(mime.handlers["x-scheme-handler/http"], "other.desktop");
  EXPECT_TRUE(velm::LastRegistrationFailure().isEmpty());
}

// A restored file type differs from a protocol: "opennew" gets the folder values and a command
// without "-nohome", and the icon moves from the program's number 4 to the previous browser's
// number 1.
TEST_F(RegistrationTest, RestoredFileTypeTakesTheFolderValues) {
  ASSERT_TRUE(velm::RegisterFileType("xmlfile", true));
  EXPECT_EQ(Value("xmlfile\\DefaultIcon"), "/opt/velm/Velmorant,4");
  EXPECT_EQ(Value("xmlfile\\shell\\open\\ddeexec"), "\"file://%1\"");
  EXPECT_TRUE(velm::IsFileTypeRegistered("xmlfile"));
  EXPECT_EQ(mime.handlers["text/xml"], "velmorant.desktop");
  ASSERT_TRUE(velm::RegisterFileType("xmlfile", false));
  EXPECT_FALSE(velm::IsFileTypeRegistered("xmlfile"));
  EXPECT_EQ(Value("xmlfile\\DefaultIcon"), "/usr/bin/webby,1");
  EXPECT_EQ(Value("xmlfile\\shell\\open\\command"), "\"/usr/bin/webby\" -nohome");
  EXPECT_EQ(Value("xmlfile\\shell\\opennew\\command"), "\"/usr/bin/webby\"");
  EXPECT_EQ(Value("xmlfile\\shell\\opennew\\ddeexec"), "[ViewFolder(\"%l\",\"%l\",%S)]");
  EXPECT_EQ(Value("xmlfile\\shell\\opennew\\ddeexec\\Application"), "Folders");
  EXPECT_EQ(Value("xmlfile\\shell\\opennew\\ddeexec\\Topic"), "AppProperties");
  EXPECT_EQ(Value("xmlfile\\shell\\Velmorant\\ddeexec"), "\"file://%1\"");
}

// An id outside the known set is no failure: the call returns true and writes nothing. Ids are
// compared with their letter case, so "HTTP" and "HTMLFILE" are unknown, and "http" is a protocol
// but not a file type.
TEST_F(RegistrationTest, OtherIdsWriteNothingAndMissingClassesTestFalse) {
  for (const char* id : {"ftp", "HTTP", "mailto", ""}) EXPECT_TRUE(velm::RegisterProtocol(id, true)) << id;
  for (const char* id : {"txtfile", "HTMLFILE", "http"}) EXPECT_TRUE(velm::RegisterFileType(id, true)) << id;
  EXPECT_TRUE(Classes().isEmpty()) << Classes().join(',').toStdString();
  EXPECT_EQ(mime.calls, 0);
  EXPECT_FALSE(velm::IsProtocolRegistered("ftp"));
  EXPECT_FALSE(velm::IsFileTypeRegistered("pngfile"));
  // Asked again after the two queries, because testing a missing class must not create its key.
  EXPECT_TRUE(Classes().isEmpty());
}

// The test reads three values and compares them exactly.
TEST_F(RegistrationTest, OnlyTheExactValuesTestTrue) {
  ASSERT_TRUE(velm::RegisterProtocol("https", true));
  struct Case {
    const char* key;
    QString value;
  } cases[] = {
      {"https\\shell\\open\\command", "\"/opt/velm/Velmorant\" %1"},
      {"https\\shell\\opennew\\command", "\"/opt/velm/velmorant\""},
      {"https\\shell\\opennew\\command", "/opt/velm/Velmorant"},
      {"https\\shell", "velmorant"},
  };
  // Each round spoils one value, expects false, then puts the value back and expects true. That
  // shows the spoiled value alone made the difference, and leaves the next round a complete
  // registration. An added argument, a changed letter case or missing quotes are each enough.
  for (const Case& c : cases) {
    const QString before = Value(c.key);
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
    // The false asks not to create the key, so a wrong path in the table fails here and does not
    // quietly add a key.
    ASSERT_TRUE(reg.OpenKey(QString("\\") + c.key, false));
    reg.WriteString("", c.value);
    EXPECT_FALSE(velm::IsProtocolRegistered("https")) << c.key << " = " << c.value.toStdString();
    reg.WriteString("", before);
    EXPECT_TRUE(velm::IsProtocolRegistered("https"));
  }
  // Moved elsewhere: registered no more until registered again.
  velm::Registration().ProgramPath = "/usr/local/bin/Velmorant";
  EXPECT_FALSE(velm::IsProtocolRegistered("https"));
  // The desktop's default is part of the answer.
  ASSERT_TRUE(velm::RegisterProtocol("https", true));
  // The registry values still fit at this point; only the desktop's choice has changed, and that
  // alone turns the answer to false.
  mime.handlers["x-scheme-handler/https"] = "other.desktop";
  EXPECT_FALSE(velm::IsProtocolRegistered("https"));
  // InternetShortcut: either test answers the same.
  ASSERT_TRUE(velm::RegisterFileType("InternetShortcut", true));
  EXPECT_TRUE(velm::IsProtocolRegistered("InternetShortcut"));
  EXPECT_TRUE(velm::IsFileTypeRegistered("InternetShortcut"));
}

// With nobody to give the role back to, a restore leaves the class without
// a handler instead of writing an empty command.
TEST_F(RegistrationTest, NoPreviousHandlerRestoresNoHandler) {
  // The second value is the program's own path. Giving the role back to the program itself would
  // leave it registered, so this case must end without a handler too.
  for (const QString& previous : {QString(""), QString("/opt/velm/Velmorant")}) {
    velm::Registration().PreviousBrowser = previous;
    ASSERT_TRUE(velm::RegisterProtocol("file", true));
    ASSERT_TRUE(velm::RegisterFileType("pngfile", true));
    ASSERT_TRUE(velm::RegisterProtocol("file", false));
    ASSERT_TRUE(velm::RegisterFileType("pngfile", false));
    for (const QString id : {"file", "pngfile"}) {
      EXPECT_FALSE(velm::IsProtocolRegistered(id));
      // The shell key itself stays, because the program's own verb lives under it, but it names no
      // default verb, and "open" and "opennew" are gone with their commands.
      EXPECT_EQ(Value(id + "\\shell"), "<no value>") << id.toStdString();
      EXPECT_EQ(Value(id + "\\shell\\open"), "<none>");
      EXPECT_EQ(Value(id + "\\shell\\opennew"), "<none>");
      EXPECT_EQ(Value(id + "\\shell\\Velmorant\\command"), "\"/opt/velm/Velmorant\"");
    }
    EXPECT_EQ(Value("pngfile\\DefaultIcon"), "<none>");
  }
}

// Covers an extension that belonged to someone before, ".htm", and four that had no key. The first
// must get its old value back, the others must vanish.
TEST_F(RegistrationTest, HtmlExtensionsAreMappedAndGivenBack) {
  {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\.htm", true));
    reg.WriteString("", "oldhtm");
    reg.WriteString("Content Type", "text/html");
  }
  ASSERT_TRUE(velm::RegisterFileType("htmlfile", true));
  // If the second call saved the state again, it would record "htmlfile" as the previous value of
  // ".htm", and the restore could no longer find "oldhtm".
  ASSERT_TRUE(velm::RegisterFileType("htmlfile", true));  // twice: the first state is kept
  for (const QString ext : {".html", ".htm", ".htw", ".htx", ".shm"}) {
    EXPECT_EQ(Value(ext), "htmlfile") << ext.toStdString();
    EXPECT_EQ(Value(ext + "\\shell"), "htmlfile");
  }
  EXPECT_EQ(mime.handlers["application/xhtml+xml"], "velmorant.desktop");
  ASSERT_TRUE(velm::RegisterFileType("htmlfile", false));
  EXPECT_EQ(Value(".htm"), "oldhtm");
  EXPECT_EQ(Value(".htm\\shell"), "<none>");
  for (const QString ext : {".html", ".htw", ".htx", ".shm"}) EXPECT_EQ(Value(ext), "<none>") << ext.toStdString();
  TRegistry reg;
  reg.RootKey = TRegRoot::HKEY_CLASSES_ROOT;
  ASSERT_TRUE(reg.OpenKey("\\.htm", false));
  // Only the default value of an extension is swapped; other values in its key have to survive
  // both directions.
  EXPECT_EQ(reg.ReadString("Content Type"), "text/html");
}

TEST_F(RegistrationTest, FailuresAreReportedToTheCaller) {
  // The desktop refuses.
  mime.fail = true;
  EXPECT_FALSE(velm::RegisterProtocol("http", true));
  EXPECT_TRUE(velm::LastRegistrationFailure().contains("x-scheme-handler/http"))
      << velm::LastRegistrationFailure().toStdString();
  // The desktop's answer counts in the test, so a registration it refused does not read as done.
  EXPECT_FALSE(velm::IsProtocolRegistered("http"));
  // No desktop tools.
  mime.fail = false;
  velm::Registration().Desktop.ToolsFound = [] { return false; };
  EXPECT_FALSE(velm::RegisterFileType("giffile", true));
  EXPECT_TRUE(velm::LastRegistrationFailure().contains("xdg-mime")) << velm::LastRegistrationFailure().toStdString();
  // A registry that cannot be written: every step fails, none throws.
  velm::Registration().Desktop.ToolsFound = [] { return true; };
  // A plain file sits where a folder would be needed, so no registry file can be created below it,
  // whatever rights the test runs with.
  QFile blocker(home.root() + "/not-a-folder");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  velm::Registration().StoreFile = blocker.fileName() + "/registry.sqlite";
  EXPECT_FALSE(velm::RegisterProtocol("https", true));
  // The failures are gathered one to a line, and a failed step does not stop the ones after it. At
  // least 13 line breaks prove that the work went on.
  EXPECT_GE(velm::LastRegistrationFailure().count('\n'), 13);
  EXPECT_FALSE(velm::RegisterFileType("htmlfile", false));
  EXPECT_FALSE(velm::IsProtocolRegistered("https"));
  // A success clears the report.
  velm::Registration().StoreFile.clear();
  // With the store path back at its default, the same call succeeds, and the report it leaves must
  // be empty and not hold the earlier lines.
  EXPECT_TRUE(velm::RegisterProtocol("https", true));
  EXPECT_TRUE(velm::LastRegistrationFailure().isEmpty());
}

// A space, a quote or a line break puts the program in quotes, while a percent sign alone is just
// doubled, since a single one starts a field code such as %u. Because of the two rounds of
// escaping inside quotes, one backslash in the path ends up as four, and a double quote gets two
// backslashes in front.
TEST(DesktopEntry, ExecLineQuotesAndEscapesTheProgram) {
  const struct {
    QString program, exec;
  } cases[] = {
      {"/usr/bin/Velmorant", "/usr/bin/Velmorant %u"},
      {"/opt/my apps/Velmorant", "\"/opt/my apps/Velmorant\" %u"},
      {"/opt/100%/Velm", "/opt/100%%/Velm %u"},
      // Inside the quotes \ " ` $ take a backslash; then every backslash is doubled.
      {"/o/a\"b$c`d\\e", "\"/o/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\" %u"},
      {"/o/new\nline", "\"/o/new\\nline\" %u"},
  };
  for (const auto& c : cases) EXPECT_EQ(velm::BrowserHandlers::ExecLine(c.program), c.exec) << c.program.toStdString();
}

// The real xdg-mime, in a desktop made of temporary folders and no session.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, but TearDown still runs; the list of saved variables is empty
    // then, so the environment stays as it was.
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty()) GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    // qgetenv gives a null array for a variable that is not set, and TearDown uses that to unset
    // it again where it would otherwise set it to nothing.
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) saved[name] = qgetenv(name);
    QDir(home.root()).mkpath("sysdata/applications");
    QDir(home.root()).mkpath("sysconfig");
    // Both search paths lead to temporary folders, so the applications and defaults installed on
    // the machine cannot influence the answers.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.root() + "/sysdata"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home.root() + "/sysconfig"));
    qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
    // Another browser, the http handler before us.
    QDir().mkpath(Applications());
    QFile other(Applications() + "/other.desktop");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=x-scheme-handler/http;\n");
    other.close();
    // Makes an explicit choice for http. Together with https, which is only declared by an
    // installed entry, and file, which nobody handles, this gives the three starting points that a
    // restore has to tell apart.
    ASSERT_TRUE(Xdg({"default", "other.desktop", "x-scheme-handler/http"}).has_value());
    // One the desktop falls back on for https: it declares the type, nobody chose it.
    QFile fallback(home.root() + "/sysdata/applications/sysbrowser.desktop");
    ASSERT_TRUE(fallback.open(QIODevice::WriteOnly));
    fallback.write("[Desktop Entry]\nType=Application\nName=Sys\nExec=/bin/true %u\nMimeType=x-scheme-handler/https;\n");
    fallback.close();
    velm::Registration() = velm::RegistrationSetup();  // the real desktop, the test program as the browser
    velm::Registration().PreviousBrowser = QString("/bin/true");
  }
  void TearDown() override {
    for (auto it = saved.begin(); it != saved.end(); ++it)
      if (it.value().isNull()) qunsetenv(it.key()); else qputenv(it.key(), it.value());
    velm::Registration() = velm::RegistrationSetup();
  }
  QString Applications() const { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/applications"; }
  // Gives nullopt when the tool does not start, does not finish within a minute or exits with an
  // error. An empty answer is a success and means that the type has no handler.
  static std::optional<QString> Xdg(const QStringList& arguments) {
    QProcess p;
    p.start("xdg-mime", arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  static QString DefaultOf(const QString& mime) { return Xdg({"query", "default", mime}).value_or("<failed>"); }

  velm::test::TempHome home;
  // The keys are pointers to string literals, which stay valid for the whole run; the hash is only
  // filled and walked through, never searched by text.
  QHash<const char*, QByteArray> saved;
};

TEST_F(DesktopTest, RegisteringMakesXdgMimeAnswerUsAndRestoreGivesThePreviousAnswerBack) {
  const QStringList ids = {"http", "https", "file"};
  QStringList before;
  for (const QString& id : ids) before << DefaultOf("x-scheme-handler/" + id);
  // Makes sure the three starting points really differ, as the comparison after the restore would
  // otherwise prove little.
  ASSERT_EQ(before, (QStringList{"other.desktop", "sysbrowser.desktop", ""}));
  for (const QString& id : ids)
    ASSERT_TRUE(velm::RegisterProtocol(id, true)) << velm::LastRegistrationFailure().toStdString();

  QFile entry(Applications() + "/velmorant.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  entry.close();
  EXPECT_TRUE(text.contains("\nExec=" + velm::BrowserHandlers::ExecLine(QCoreApplication::applicationFilePath()) + "\n"))
      << text.toStdString();
  // The three calls share one desktop entry, and each adds its type to the list and keeps those
  // already there, in the order of registration.
  EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/file;\n"))
      << text.toStdString();
  for (const QString& id : ids) {
    EXPECT_EQ(DefaultOf("x-scheme-handler/" + id), "velmorant.desktop") << id.toStdString();
    EXPECT_TRUE(velm::IsProtocolRegistered(id)) << id.toStdString();
  }

  for (const QString& id : ids)
    ASSERT_TRUE(velm::RegisterProtocol(id, false)) << velm::LastRegistrationFailure().toStdString();
  QStringList after;
  for (const QString& id : ids) after << DefaultOf("x-scheme-handler/" + id);
  // Comparing the answers, not the files, shows that https falls back on the installed browser
  // again and file has no handler again.
  EXPECT_EQ(after, before);
  EXPECT_FALSE(velm::IsProtocolRegistered("http"));
  // The types that had no chosen handler are named in the user's list no more.
  QFile list(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  const QString defaults = QString::fromUtf8(list.readAll());
  EXPECT_FALSE(defaults.contains("velmorant.desktop")) << defaults.toStdString();
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The entry file remains but declares no types; if it still did, the desktop could fall back on
  // the program for a type that has no chosen handler.
  EXPECT_FALSE(QString::fromUtf8(entry.readAll()).contains("MimeType="));
}

}  // namespace
