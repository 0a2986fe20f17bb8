/*
 * Points four environment variables at subfolders of a temporary folder while a TempHome lives,
 * then puts the old values back. The variables belong to the whole process, so overlapping objects
 * must end in reverse order of creation, or the last to end brings back another's folder.
 */
#include "testsupport/TempHome.h"

#include <QDir>

namespace velm::test {
namespace {
// An unset variable and an empty one both read as empty; `had` keeps them apart so that restore
// can unset the first.
void save(const char* name, QByteArray& value, bool& had) {
  had = qEnvironmentVariableIsSet(name);
  value = qgetenv(name);
}
void restore(const char* name, const QByteArray& value, bool had) {
  if (had) qputenv(name, value); else qunsetenv(name);
}
}  // namespace

TempHome::TempHome() {
  save("VELMORANT_HOME", oldHome_, hadHome_);
  save("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  save("XDG_DATA_HOME", oldDataHome_, hadDataHome_);
  save("XDG_CACHE_HOME", oldCacheHome_, hadCacheHome_);
  QDir root(dir_.path());
  root.mkpath("home");
  root.mkpath("config");
  root.mkpath("xdgdata");
  root.mkpath("cache");
  qputenv("VELMORANT_HOME", QFile::encodeName(programFolder()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/xdgdata"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(dir_.path() + "/cache"));
}

TempHome::~TempHome() {
  restore("VELMORANT_HOME", oldHome_, hadHome_);
  restore("XDG_CONFIG_HOME", oldConfig_, hadConfig_);
  restore("XDG_DATA_HOME", oldDataHome_, hadDataHome_);
  restore("XDG_CACHE_HOME", oldCacheHome_, hadCacheHome_);
}

QString OutputFolder() {
  QString dir = qEnvironmentVariable("VELM_TEST_OUTPUT");
  if (dir.isEmpty()) dir = QDir::tempPath() + "/velm-test-output";
  QDir().mkpath(dir);
  return dir;
}

}  // namespace velm::test
