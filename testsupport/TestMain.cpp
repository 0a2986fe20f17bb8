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

namespace {
void setDefault(const char* name, const QByteArray& value) {
  if (!qEnvironmentVariableIsSet(name)) qputenv(name, value);
}
}  // namespace

// Every test process gets its own program and config folder, so no test can
// touch a user's files, and one QApplication on the offscreen platform.
// WebEngine runs without its sandbox (tests run as root in CI) and GPU.
int main(int argc, char** argv) {
  setDefault("QT_QPA_PLATFORM", "offscreen");
  setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
  setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  setDefault("VELM_TEST_OUTPUT", VELM_BUILD_DIR "/test-output");
  setDefault("VELM_BIN_DIR", VELM_BUILD_DIR "/bin");
  setDefault("VELM_SOURCE_DIR", VELM_SOURCE_DIR);
  auto home = std::make_unique<velm::test::TempHome>();
  for (auto& hook : velm::test::hooks()) hook();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  return rc;
}
