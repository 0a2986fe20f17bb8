// What the request filter's notes tell of a download's own request.
#include "platform/web/RequestInterceptor.h"

#include <QWebEngineUrlRequestInfo>
#include <gtest/gtest.h>
#include <vector>

namespace velm::web {
namespace {

// A download takes the request it came of; other requests to the same
// address (another method, another document) lend it nothing they do not
// share with it, and requests alike stay for the downloads that follow.
TEST(PageRequestFlagsTest, ADownloadTakesOnlyWhatTheRequestsToItsAddressAgreeOn) {
  const QUrl a("http://a.example/"), evil("http://evil.example/");
  const QUrl file("http://a.example/export"), other("http://a.example/other");
  struct Note {
    QUrl url, initiator;
    QByteArray method;
    int navigationType = QWebEngineUrlRequestInfo::NavigationTypeLink;
  };
  const struct Case {
    const char* what;
    std::vector<Note> notes;
    std::vector<RequestStart> takes;  // what each download of `file` in turn gets
  } cases[] = {
      {"one request, taken once", {{file, a, "GET"}}, {{a, false, "GET"}, {}}},
      {"a form's POST, then a frame's GET", {{file, a, "POST"}, {file, a, "GET"}}, {{a, false, ""}, {}}},
      {"a GET, then a POST", {{file, a, "GET"}, {file, a, "POST"}}, {{a, false, ""}, {}}},
      {"another document asks too", {{file, a, "GET"}, {file, evil, "GET"}}, {{{}, false, "GET"}, {}}},
      {"the program's own and a page's",
       {{file, {}, "GET", QWebEngineUrlRequestInfo::NavigationTypeTyped}, {file, a, "GET"}},
       {{{}, false, "GET"}, {}}},
      {"the program's own", {{file, {}, "GET", QWebEngineUrlRequestInfo::NavigationTypeTyped}}, {{{}, true, "GET"}}},
      {"two alike", {{file, a, "GET"}, {other, evil, "POST"}, {file, a, "GET"}},
       {{a, false, "GET"}, {a, false, "GET"}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageRequestFlags flags;
    for (const Note& note : c.notes) flags.noteStart(note.url, note.initiator, true, note.navigationType, note.method);
    for (const RequestStart& expected : c.takes) {
      const RequestStart start = flags.takeStartOf(file);
      EXPECT_EQ(start.initiator.toString(), expected.initiator.toString());
      EXPECT_EQ(start.byProgram, expected.byProgram);
      EXPECT_EQ(start.method, expected.method);
    }
  }
}

}  // namespace
}  // namespace velm::web
