#pragma once
// The files of testsupport/fixtures/: the loopback server's certificate and
// key, and one-glyph.ttf, a font whose one glyph ("X") is a box (made with
// fontTools' FontBuilder), for pages that load a font.
#include <QByteArray>

namespace velm::test {

// The fixture's bytes; empty when it cannot be read.
QByteArray ReadFixture(const char* name);

}  // namespace velm::test
