/*
 * Checks the start-up globals, the help topic lookup and the search for the default browser.
 * XdgFolders redirects the system-wide XDG folders into a temporary tree, the tests write
 * mimeapps.list and .desktop files there, and the results are compared with fixed paths. The
 * globals outlive a test, so those that call InitGlobals free the help map at the end.
 */
#include "store/Constantsu.h"

#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this helper, and the
// calling test runs on.
void WriteFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Points the XDG search folders at a temporary tree, so the machine's own
// browser settings do not leak in.
class XdgFolders {
 public:
  // The old values are read before the body overwrites them. A variable that was unset is later
  // restored as empty, which the XDG rules treat alike.
  XdgFolders() : oldConfigDirs_(qgetenv("XDG_CONFIG_DIRS")), oldDataDirs_(qgetenv("XDG_DATA_DIRS")) {
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home_.root() + "/etc-xdg"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home_.root() + "/usr-share"));
  }
  ~XdgFolders() {
    qputenv("XDG_CONFIG_DIRS", oldConfigDirs_);
    qputenv("XDG_DATA_DIRS", oldDataDirs_);
  }
  const velm::test::TempHome& home() const { return home_; }

 private:
  // Outlives the destructor body, so the variables are restored before the temporary tree goes.
  velm::test::TempHome home_;
  QByteArray oldConfigDirs_, oldDataDirs_;
};

TEST(StartupGlobals, InitGlobalsSetsEveryGlobal) {
  XdgFolders xdg;
  InitGlobals();
  EXPECT_EQ(RegistryPath, "Software\\Quillmarsh\\Velmorant");
  EXPECT_EQ(WindowsDir, "");
  // The test executable has no ".exe": its whole name is the program name.
  EXPECT_EQ(ProgramName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(IEPath, "");  // no default browser configured
  ASSERT_NE(HelpTopicMap, nullptr);
  ASSERT_EQ(HelpTopicMap->size(), 38);
  EXPECT_EQ(HelpTopicMap->first(), "0=index");
  EXPECT_EQ(HelpTopicMap->at(27), "216=keensight");
  EXPECT_EQ(HelpTopicMap->last(), "99=");

  const struct {
    int context;
    const char* page;
  } kLookups[] = {{216, "keensight"}, {22, "send"}, {1000, "index"}, {500, "index"}, {99, "index"}};
  // 99 has an entry with no page ("99=") and still leads to "index", the fallback page.
  for (const auto& l : kLookups) EXPECT_EQ(velm::HelpTopicPage(HelpTopicMap, l.context), l.page) << l.context;

  InitGlobals();  // a second call replaces the map
  EXPECT_EQ(HelpTopicMap->size(), 38);
  FreeHelpTopicMap();
  EXPECT_EQ(HelpTopicMap, nullptr);
  EXPECT_EQ(velm::HelpTopicPage(HelpTopicMap, 216), "index");
}

// The user's [Default Applications] entry wins over [Added Associations]. missing.desktop has no
// file, so the next name in the list, browser.desktop, is used, and its quoted Exec gives /bin/sh.
TEST(StartupGlobals, DefaultBrowserFromXdgMimeApps) {
  XdgFolders xdg;
  const QString configHome = xdg.home().configFolder();
  const QString apps = xdg.home().root() + "/xdgdata/applications";
  WriteFile(configHome + "/mimeapps.list",
            "[Added Associations]\nx-scheme-handler/http=other.desktop;\n"
            "[Default Applications]\nx-scheme-handler/http=missing.desktop;browser.desktop;\n");
  WriteFile(apps + "/browser.desktop", "[Desktop Entry]\nName=B\nExec=\"/bin/sh\" --new %u\n");
  WriteFile(apps + "/other.desktop", "[Desktop Entry]\nExec=/bin/true %u\n");
  EXPECT_EQ(velm::DefaultWebBrowserExecutable(), "/bin/sh");
  InitGlobals();
  EXPECT_EQ(IEPath, "/bin/sh");

  // A system-wide default applies when the user has none.
  QFile::remove(configHome + "/mimeapps.list");
  WriteFile(xdg.home().root() + "/etc-xdg/mimeapps.list",
            "[Default Applications]\nx-scheme-handler/http=other.desktop\n");
  EXPECT_EQ(velm::DefaultWebBrowserExecutable(), "/bin/true");
  FreeHelpTopicMap();
}

TEST(StartupGlobals, ExecutableFromExecLine) {
  // A bare program name is expected to resolve through the search path, so the expected value is
  // looked up the same way, not fixed.
  const QString sh = QStandardPaths::findExecutable("sh");
  ASSERT_FALSE(sh.isEmpty());
  const struct {
    QString exec;
    QString program;
  } kCases[] = {
      {"/bin/sh %u", "/bin/sh"},
      {"  \"/bin/sh\" -c x", "/bin/sh"},
      {"sh --private %U", sh},
      {"/no/such/browser %u", ""},
      {"%u", ""},
      {"", ""},
  };
  // Only the program part counts: leading blanks, quotes and arguments fall away. A program that
  // does not exist, or a lone field code such as %u, gives an empty text.
  for (const auto& c : kCases) EXPECT_EQ(velm::ExecutableFromDesktopExec(c.exec), c.program) << c.exec.toStdString();
}

}  // namespace
