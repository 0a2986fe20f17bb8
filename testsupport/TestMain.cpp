#include "testsupport/TestMain.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace velm::test {
namespace {
std::vector<std::function<void()>>& hooks() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

bool AddBeforeApplicationHook(std::function<void()> hook) {
  hooks().push_back(std::move(hook));
  return true;
}

}  // namespace velm::test

// Every test process gets its own program and config folder, so no test can
// touch a user's files, and one QApplication on the offscreen platform.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto home = std::make_unique<velm::test::TempHome>();
  for (auto& hook : velm::test::hooks()) hook();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  return rc;
}
