// The desktop's program for another scheme, as the desktop's own tools tell
// it: fake xdg-mime and xdg-open scripts first on the search path, and a
// desktop entry in a data folder of the test's own.
#include "platform/shell/SchemeProgram.h"
#include "platform/core/Guard.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace velm::test {
namespace {

// A failed ASSERT_TRUE leaves only this helper: the test is marked failed, but the caller runs on
// without the file.
void Write(const QString& path, const QByteArray& text, bool executable = false) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  if (executable) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SchemeProgramTest, NamesTheDesktopsProgramAndHandsItTheAddress) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Kept to be put back at the end, because the environment belongs to the whole process and later
  // tests read it too.
  const QByteArray path = qgetenv("PATH"), data = qgetenv("XDG_DATA_HOME");
  QDir(dir.path()).mkpath("bin");
  QDir(dir.path()).mkpath("data/applications");
  // The fake tools' folder goes in front so that they win, and the old path stays behind it for
  // whatever else is started.
  qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ':' + path);
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
  // "$*" joins the arguments, so an answer comes only for exactly this query. The closing exit 0
  // makes a scheme without a program a success with empty output; otherwise the last failed test
  // would be the script's status.
  Write(dir.filePath("bin/xdg-mime"),
        "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/velmtestext' ] && echo 'velm-viewer.desktop;other.desktop'\n"
        "[ \"$*\" = 'query default x-scheme-handler/gone' ] && echo 'missing.desktop'\n"
        "[ \"$*\" = 'query default x-scheme-handler/odd' ] && echo '../../etc/passwd'\nexit 0\n",
        true);
  // Each argument is written with a bar after it, so a split address or an extra argument would
  // show in the file.
  Write(dir.filePath("bin/xdg-open"), "#!/bin/sh\nprintf '%s|' \"$@\" > '" + dir.filePath("opened").toUtf8() + "'\n", true);
  // The German name stands first, so a reader that took any key beginning with Name would fail
  // here.
  Write(dir.filePath("data/applications/velm-viewer.desktop"),
        "[Desktop Entry]\nType=Application\nName[de]=Betrachter\nName=Test Viewer\nExec=viewer %u\n");

  desktop::SchemeProgram programs;
  // The fake tool answers however slowly a busy machine starts it.
  desktop::SchemeProgram::SetQueryLimit(kWaitLimitMs);
  EXPECT_EQ(programs.ProgramName("velmtestext"), "Test Viewer");
  // No output, an entry that does not exist, and a path leading out of the applications folder:
  // each has to give an empty name.
  for (const char* none : {"nohandler", "gone", "odd"}) EXPECT_EQ(programs.ProgramName(none), "") << none;

  // Asked on a worker, the name comes back on this thread; a context that
  // went meanwhile gets no answer.
  QObject context;
  QString later;
  programs.ProgramNameLater("velmtestext", &context, [&](const QString& name) { later = name; });
  EXPECT_TRUE(WaitUntil([&] { return later == "Test Viewer"; }));
  bool late = false;
  auto gone = std::make_unique<QObject>();
  programs.ProgramNameLater("velmtestext", gone.get(), [&](const QString&) { late = true; });
  // This thread has not been back in its event loop since the question, so an answer queued to it
  // cannot have been delivered yet.
  gone.reset();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitLimitMs));
  // With the workers done, one more turn of the event loop gives a wrongly posted answer its
  // chance to arrive before `late` is checked.
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  ASSERT_TRUE(WaitUntil([&] { return turned; }));
  EXPECT_FALSE(late);

  ASSERT_TRUE(programs.Open(QUrl("velmtestext://hello/case 46?a=b")));
  EXPECT_TRUE(WaitUntil([&] { return QFile::exists(dir.filePath("opened")); }));
  QFile opened(dir.filePath("opened"));
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll(), "velmtestext://hello/case%2046?a=b|");
  qputenv("PATH", path);
  qputenv("XDG_DATA_HOME", data);
  // The limit is static and would otherwise stay raised for later tests.
  desktop::SchemeProgram::SetQueryLimit(desktop::SchemeProgram::kQueryMs);
}

// What the look-up's worker caught reaches the program log; the question
// still gets its answer, without a name.
TEST(SchemeProgramTest, AFailedLookUpIsLoggedAndAnswersWithoutAName) {
  struct FailingDesktop : desktop::SchemeProgram {
    // The query is made without trouble and throws only when it is run, which puts the exception
    // inside the look-up itself.
    NameQuery ProgramNameQuery(const QString&) const override {
      return []() -> QString { throw std::runtime_error("the desktop's tools went away"); };
    }
  };
  // Static, so that the sink needs no captures, and locked, because it may be called on a worker's
  // thread.
  static std::mutex lock;
  static QStringList logged;
  SetGuardLogSink([](const QString& line) {
    const std::lock_guard<std::mutex> hold(lock);
    logged << line;
  });
  QObject context;
  // Tells an empty answer apart from no answer at all.
  std::optional<QString> answer;
  // The object is a temporary that ends with this statement, so the look-up must not need it
  // afterwards.
  FailingDesktop().ProgramNameLater("velmtestext", &context, [&](const QString& name) { answer = name; });
  EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }));
  SetGuardLogSink(nullptr);
  EXPECT_EQ(answer.value_or("no answer"), "");
  const std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].endsWith(": SchemeProgram:: Exception:\nstd::runtime_error: the desktop's tools went away"))
      << logged[0].toStdString();
}

TEST(SchemeProgramTest, TheNameComesFromTheEntrysOwnGroup) {
  // In the second entry the action's name is in another group and GenericName is another key, so
  // "Spaced" is left, trimmed on both sides. In the fifth, the control character and the
  // three-byte character after "and" are dropped while the blanks stay.
  const std::pair<QByteArray, QString> entries[] = {
      {"[Desktop Entry]\nName=Viewer\n", "Viewer"},
      {"# comment\n[Desktop Action x]\nName=Action\n[Desktop Entry]\nGenericName=Generic\nName = Spaced \n", "Spaced"},
      {"[Other]\nName=Elsewhere\n", ""},
      {"Name=Before any group\n", ""},
      {"[Desktop Entry]\nName=Bell\x07 and\xe2\x80\xae turn\n", "Bell and turn"},
      {"", ""},
  };
  for (const auto& [entry, name] : entries) EXPECT_EQ(desktop::DesktopEntryName(entry), name) << entry.toStdString();
}

}  // namespace
}  // namespace velm::test
