#include "testsupport/TestMain.h"
#include "platform/core/BackgroundWork.h"
#include "testsupport/CrashStack.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velm::test {
namespace {
struct Hook {
  std::function<void()> run;
  std::string file;
};

std::vector<Hook>& hooks() {
  static std::vector<Hook> list;
  return list;
}

std::string FileName(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The source files of the test group this run is for, from
// "--velm_group=A.cpp,B.cpp" (taken out of the arguments); empty: all.
// CTest's test discovery passes nothing but a filter to the program, so
// there the group comes as "--gtest_filter=--velm_group=A.cpp,B.cpp".
std::set<std::string> TakeGroup(int& argc, char** argv) {
  static constexpr std::string_view kFlag = "--velm_group=";
  static constexpr std::string_view kListed = "--gtest_filter=--velm_group=";
  std::set<std::string> group;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const std::string_view flag = arg.substr(0, kListed.size()) == kListed ? kListed : kFlag;
    if (i > 0 && arg.substr(0, flag.size()) == flag) {
      std::string_view list = arg.substr(flag.size());
      while (!list.empty()) {
        const auto comma = list.find(',');
        group.insert(FileName(list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return group;
}

bool InGroup(const std::set<std::string>& group, const char* file) {
  return group.empty() || (file && group.count(FileName(file)));
}

// Without a filter of its own, a run for a group runs (or lists) the tests
// of the group's files only.
void SelectGroup(const std::set<std::string>& group) {
  if (group.empty() || GTEST_FLAG_GET(filter) != "*") return;
  std::string filter;
  const auto* unit = ::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit->total_test_suite_count(); ++s) {
    const auto* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count(); ++t) {
      const auto* info = suite->GetTestInfo(t);
      if (!InGroup(group, info->file())) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(info->test_suite_name()) + '.' + info->name();
    }
  }
  GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
}
}  // namespace

bool AddBeforeApplicationHook(std::function<void()> hook, std::source_location where) {
  hooks().push_back({std::move(hook), where.file_name()});
  return true;
}

// A web view still there when the tests end: its page would outlive the
// engine. Each is named by its chain of owners.
bool NoPageOutlivesTheTests() {
  bool none = true;
  for (const QWidget* w : QApplication::allWidgets()) {
    if (!w->inherits("QWebEngineView")) continue;
    std::string owners;
    for (const QObject* o = w; o; o = o->parent()) owners += std::string(o->metaObject()->className()) + " in ";
    std::fprintf(stderr, "A web page outlived the tests: %sno owner\n", owners.c_str());
    none = false;
  }
  return none;
}

}  // namespace velm::test

namespace {
void setDefault(const char* name, const QByteArray& value) {
  if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
}

}  // namespace

// Every test process gets its own program and config folder, so no test can
// touch a user's files, and one QApplication on the offscreen platform.
// WebEngine runs without its sandbox (tests run as root in CI) and GPU.
int main(int argc, char** argv) {
  const velm::BackgroundWorkEnd backgroundWork;
  velm::test::WriteStackOnCrashes();
  setDefault("QT_QPA_PLATFORM", "offscreen");
  setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
  setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  setDefault("VELM_TEST_OUTPUT", VELM_BUILD_DIR "/test-output");
  setDefault("VELM_BIN_DIR", VELM_BUILD_DIR "/bin");
  setDefault("VELM_SOURCE_DIR", VELM_SOURCE_DIR);
  const auto group = velm::test::TakeGroup(argc, argv);
  auto home = std::make_unique<velm::test::TempHome>();
  for (auto& hook : velm::test::hooks())
    if (velm::test::InGroup(group, hook.file.c_str())) hook.run();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velm::test::SelectGroup(group);
  const int rc = RUN_ALL_TESTS();
  // What the tests closed last deletes itself on a turn of the event loop
  // that never comes: it goes now, while the web engine runs, as it does at
  // the program's end. A page left to the application's end outlives its
  // profile, which the engine then tears out from under it after its own
  // shutdown ("Expect troubles").
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return velm::test::NoPageOutlivesTheTests() ? rc : 1;
}
