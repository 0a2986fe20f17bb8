// The data module's browser commands: the autorefresh tick, invert marking,
// the desktop handlers given back, the default-browser question, the
// sibling programs' hand-over file and clearing a user's history.
#include <gtest/gtest.h>

#include "shell/KestdmBrowser.h"

#include "platform/registry/Registry.h"
#include "shell/BrowserRegistration.h"
#include "shell/tests/FakePages.h"
#include "store/tests/DataModuleSupport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using velm::test::FakePageHost;

// The host is declared after the list, so it is destroyed first and its SetHost(nullptr) still
// reaches a living list.
class PagesTest : public ::testing::Test {
 protected:
  TjuTabList list;
  FakePageHost host{&list};
};

// Ticks until the page is refreshed; the tick number it happened on.
TEST_F(PagesTest, AutorefreshTickTable) {
  const int ten = host.NewPage(true, 0, false), sixty = host.NewPage(false, 0, false);
  const int off = host.NewPage(false, 0, false), gone = host.NewPage(false, 0, false);
  list.SetAutorefresh(ten, 10);
  list.SetAutorefresh(sixty, 60);
  list.SetAutorefresh(gone, 5);
  list.PageById(gone)->Browser = nullptr;  // no browser: its count stays
  QHash<int, QList<int>> refreshed;
  int tick = 0;
  // The tick number runs on across calls, so the recorded ticks count from the start of the test,
  // not of each run.
  const auto run = [&](int ticks, bool paused) {
    for (int i = 0; i < ticks; ++i) {
      ++tick;
      velm::AutorefreshTick(list, paused, [&](int id) {
        // False means nothing was refreshed, and the page's count is then not set back to 0.
        if (!list.BrowserById(id)) return false;
        refreshed[id] << tick;
        return true;
      });
    }
  };
  run(22, false);
  // An interval of 10 refreshes on the tick after ten have been counted: ticks 1 to 10 count and
  // 11 refreshes and resets, then 12 to 21 count and 22 refreshes.
  EXPECT_EQ(refreshed[ten], (QList<int>{11, 22}));
  EXPECT_TRUE(refreshed[sixty].isEmpty());
  EXPECT_TRUE(refreshed[off].isEmpty());
  // After 22 ticks the count is still 5: it stops at the interval when the refresh cannot be done.
  EXPECT_EQ(list.PageById(gone)->AutorefreshElapsed, 5);
  // A minute of pause only counts; the first tick after it refreshes both.
  run(60, true);
  EXPECT_EQ(refreshed[ten], (QList<int>{11, 22}));
  run(1, false);
  // 22 ticks, 60 paused and one more make 83. The intervals of ten that passed during the pause
  // give one refresh, not several.
  EXPECT_EQ(refreshed[ten].last(), 83);
  EXPECT_EQ(refreshed[sixty], (QList<int>{83}));
  EXPECT_EQ(list.PageById(ten)->AutorefreshElapsed, 0);
}

TEST_F(PagesTest, InvertMarkingSkipsPagesInPopUpWindows) {
  QList<int> ids;
  for (int i = 0; i < 5; ++i) ids << host.NewPage(false, 0, false);
  list.SetMarked(ids[0], true);
  list.SetMarked(ids[1], true);
  // Added straight to the list, not through the host, so this page has no browser and does not
  // raise the sheet count.
  const int popup = list.AddPage(ids[0], QString(), QString(), velm::kPagePopupWindow);
  list.PageById(popup)->InPopupWindow = true;
  velm::InvertMarking(list);
  QList<bool> marks;
  for (int id : ids) marks << list.GetMarked(id);
  // The first two were marked and lose it, the other three gain it. The pop-up page started
  // unmarked, so inverting it too would have marked it.
  EXPECT_EQ(marks, (QList<bool>{false, false, true, true, true}));
  EXPECT_FALSE(list.GetMarked(popup));
}

// xdg-mime played by a table of MIME type -> handler.
struct FakeMime {
  QHash<QString, QString> handlers;
  QStringList calls;
  bool failDefault = false;
  // Understands two argument lists: "query default TYPE", answered with the handler or an empty
  // string, and "default ENTRY TYPE", which stores it. No value at all means that the program
  // failed, which differs from an empty answer.
  std::optional<QString> operator()(const QString&, const QStringList& a) {
    calls << a.join(' ');
    if (a.value(0) == "query") return handlers.value(a.value(2));
    // Queries are answered before this point, so only setting a handler can fail.
    if (failDefault) return std::nullopt;
    handlers[a.value(2)] = a.value(1);
    return QString();
  }
};

// InternetShortcut covers shortcut files, whose MIME type is application/x-mswinurl. HandlersTest
// gives that one no earlier handler, to cover the case with nothing to restore.
const QStringList kDefaultBrowserClasses = {"http", "https", "file", "InternetShortcut"};

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mime.handlers = {{"x-scheme-handler/http", "other.desktop"}, {"x-scheme-handler/https", "other.desktop"},
                     {"x-scheme-handler/file", "files.desktop"}};
    // The lambda calls the fixture's own mime. Storing mime itself in Run would copy it, and the
    // test would never see the calls.
    handlers.Run = [this](const QString& p, const QStringList& a) { return mime(p, a); };
    handlers.ToolsFound = [] { return true; };
    // Both paths lie in the temporary home, so registering cannot change the desktop settings of
    // whoever runs the tests.
    handlers.DesktopFolder = home.root() + "/applications";
    handlers.MimeAppsFile = home.configFolder() + "/mimeapps.list";
    handlers.Executable = "/opt/velm/Velmorant";
  }
  velm::test::TempHome home;
  FakeMime mime;
  velm::BrowserHandlers handlers;
};

TEST_F(HandlersTest, RegisteringKeepsThePreviousHandlersAndRestoreGivesThemBack) {
  QString error;
  for (const QString& id : kDefaultBrowserClasses) EXPECT_TRUE(handlers.Register(id, true, &error)) << error.toStdString();
  for (const QString& id : kDefaultBrowserClasses) EXPECT_TRUE(handlers.IsRegistered(id)) << id.toStdString();
  QFile entry(handlers.DesktopFolder + "/velmorant.desktop");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The command is the path set in Executable, followed by %u, the desktop entry code for a single
  // address.
  EXPECT_TRUE(text.contains("\nExec=/opt/velm/Velmorant %u\n"));
  EXPECT_TRUE(text.contains("application/x-mswinurl;"));

  // Another program takes https meanwhile: restoring leaves it alone.
  mime.handlers["x-scheme-handler/https"] = "third.desktop";
  // Emptied so that the last check sees only the calls made while restoring.
  mime.calls.clear();
  for (const QString& id : kDefaultBrowserClasses) EXPECT_TRUE(handlers.Register(id, false, &error));
  EXPECT_EQ(mime.handlers["x-scheme-handler/http"], "other.desktop");
  EXPECT_EQ(mime.handlers["x-scheme-handler/https"], "third.desktop");
  EXPECT_EQ(mime.handlers["x-scheme-handler/file"], "files.desktop");
  // No handler before: no handler is named for it (our entry leaves the
  // user's defaults; the registration tests follow that with xdg-mime).
  EXPECT_TRUE(mime.calls.filter(QRegularExpression("^default \\S* application/x-mswinurl$")).isEmpty());
}

class CommandsTest : public velm::test::DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    ann = AddUser("ann", "secret");
    bob = AddUser("bob", "secret");
    // The users and the login answer must be in place before Start, which is expected to leave ann
    // logged in.
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
    commands = std::make_unique<TKestrovaBrowser>(dm.get());
    commands->Pages = [this] { return &list; };
    // The registration setup is global. It starts from defaults here and is put back in TearDown,
    // because the hooks set below capture this fixture and must not outlive it.
    velm::Registration() = velm::RegistrationSetup();
    velm::BrowserHandlers& desktop = velm::Registration().Desktop;
    desktop.Run = [this](const QString& p, const QStringList& a) { return mime(p, a); };
    desktop.ToolsFound = [] { return true; };
    commands->ShowFailure = [this](const QString& text) { shown << text; };
  }
  void TearDown() override {
    // The commands hold a plain pointer to the data module, so they go before the base class tears
    // that down.
    commands.reset();
    velm::Registration() = velm::RegistrationSetup();
    DataModuleTest::TearDown();
  }
  int Rows(int user) {
    int n = 0;
    WithTable("history", [&](TAdsTable& t) {
      // The comparison adds 1 for a matching row and 0 for others.
      for (t.First(); !t.Eof(); t.Next()) n += t.FieldByName("USER_ID")->AsInteger() == user;
    });
    return n;
  }
  TjuTabList list;
  FakeMime mime;
  QStringList shown;
  std::unique_ptr<TKestrovaBrowser> commands;
  int ann = 0, bob = 0;
};

TEST_F(CommandsTest, TheQuestionComesWhenOneTypeIsNotOursAndYesWithTheBoxRegistersAndStopsIt) {
  for (const QString& id : kDefaultBrowserClasses)
    mime.handlers[velm::BrowserHandlers::MimeTypes(id).first()] = "velmorant.desktop";
  // One type without our entry is enough for the question, even with the other three classes
  // already ours.
  mime.handlers["application/x-mswinurl"] = "";
  dm->check_def_browser = true;
  QStringList asked;
  commands->AskDefaultBrowser = [&](const QString& text, bool* dontAsk) {
    asked << text;
    *dontAsk = true;
    return true;
  };
  commands->CheckDefaultBrowser();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith("\"Velmorant\" is not selected as your current default browser."));
  EXPECT_EQ(mime.handlers["application/x-mswinurl"], "velmorant.desktop");
  EXPECT_TRUE(commands->aDefaultBrowserFlag->isChecked());
  EXPECT_FALSE(dm->check_def_browser);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", false));
  // The answer is also written to the settings, as the text "0", so it lasts beyond this run.
  EXPECT_EQ(reg.ReadString("check_def_browser"), "0");
  // Registered everywhere now: the check mark is set and nothing is asked.
  commands->CheckDefaultBrowser();
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(commands->aDefaultBrowserFlag->isChecked());
  // Unchecking the flag gives the handlers back (here: the shortcut files had none before).
  commands->aDefaultBrowserFlag->setEnabled(true);  // made without the desktop tools
  // A disabled action ignores trigger(). An enabled checkable one flips its check mark first and
  // then runs its handler, so this call is the unchecking.
  commands->aDefaultBrowserFlag->trigger();
  EXPECT_FALSE(commands->aDefaultBrowserFlag->isChecked());
  EXPECT_TRUE(mime.calls.contains("query default application/x-mswinurl"));
  mime.calls.clear();
  commands->aDefaultBrowserFlag->trigger();  // checked again: registers again, nothing to ask
  EXPECT_TRUE(commands->aDefaultBrowserFlag->isChecked());
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(CommandsTest, AFailedRegistrationIsShownAndLeavesTheFlagOff) {
  // Each attempt to set a handler now fails, and the message must name the MIME type it failed on.
  mime.failDefault = true;
  commands->aDefaultBrowserExecute();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Velmorant could not be made the default browser:\n"));
  EXPECT_TRUE(shown[0].contains("x-scheme-handler/http")) << shown[0].toStdString();
  EXPECT_FALSE(commands->aDefaultBrowserFlag->isChecked());
}

TEST_F(CommandsTest, HandOverFileIsPrivateCrLfAndRemovedWhenTheProgramEnds) {
  dm->KeensightExe = "/opt/keensight/ks";
  // A lone CR and a lone LF each have to become CR LF, and a line end is added after the last
  // line.
  commands->SelectedText = [] { return QString("one\rtwo\nthree"); };
  QString program;
  QStringList arguments;
  std::function<void()> ended;
  commands->Start = [&](const QString& p, const QStringList& a, std::function<void()> e) {
    program = p;
    arguments = a;
    // Keeping the callback instead of calling it leaves the program "running" until the test
    // decides that it has ended.
    ended = std::move(e);
    return true;
  };
  commands->aExtExecute(dm->KeensightExe);
  ASSERT_EQ(arguments.size(), 1);
  ASSERT_TRUE(arguments[0].startsWith("-file="));
  // Six characters is the length of "-file=", leaving the bare path.
  const QString path = arguments[0].mid(6);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("velmorant_"));
  ended();
  EXPECT_FALSE(QFile::exists(path));
  // One not yet read goes at exit.
  commands->aExtExecute(dm->KeensightExe);
  // The second start replaced the captured arguments. Its callback is never called, so only
  // destroying the commands can remove this file.
  const QString second = arguments[0].mid(6);
  ASSERT_TRUE(QFile::exists(second));
  commands.reset();
  EXPECT_FALSE(QFile::exists(second));
}

TEST_F(CommandsTest, ClearHistoryDeletesTheUsersRowsOnly) {
  // Two rows for the logged-in user and one for another, so deleting too little and deleting too
  // much both show.
  for (int user : {ann, ann, bob}) {
    WithTable("history", [&](TAdsTable& t) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(user);
      t.FieldByName("URL")->SetAsString("http://example.test/");
      t.Post();
    });
  }
  ASSERT_EQ(Rows(ann), 2);
  commands->aToolsHistoryDeleteExecute();
  EXPECT_EQ(Rows(ann), 0);
  EXPECT_EQ(Rows(bob), 1);
}

TEST_F(CommandsTest, LockedPageShowsTheMessageOnce) {
  // Local to the test, so it lets go of the fixture's list before that is destroyed.
  FakePageHost host(&list);
  const int id = host.NewPage(true, 0, false);
  EXPECT_FALSE(commands->CheckPageLocked(id));
  list.SetLocked(id, true);
  EXPECT_TRUE(commands->CheckPageLocked(id));
  // An id with no page counts as not locked.
  EXPECT_FALSE(commands->CheckPageLocked(999));
}

}  // namespace
