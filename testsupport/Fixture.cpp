/*
 * Reads a named file under the source tree's fixtures folder, whose path is compiled in.
 */
#include "testsupport/Fixture.h"

#include <QFile>
#include <QString>

namespace velm::test {

QByteArray ReadFixture(const char* name) {
  QFile f(QStringLiteral(VELM_SOURCE_DIR "/testsupport/fixtures/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace velm::test
