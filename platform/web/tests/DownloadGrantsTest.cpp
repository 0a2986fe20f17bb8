// Whose download it is: a grant of the user's own navigation goes to one
// download of its address (the last one of the top frame's redirects), within
// its time, and not to a navigation that became a document.
#include "platform/web/DownloadGrants.h"

#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

constexpr qint64 kLife = 10000;
const QUrl kExport("http://a.test/export"), kFile("http://b.test/files/export.bin");

TEST(DownloadGrantsTest, AGrantGoesToOneDownloadOfItsAddressInItsTime) {
  DownloadGrants grants;
  const quint64 id = grants.add(QUrl("http://a.test/export#top"), 0);
  EXPECT_EQ(grants.take(kFile, 10, kLife).id, 0u);  // another address: the page's
  EXPECT_EQ(grants.take(kExport, 10, kLife).id, id);
  EXPECT_EQ(grants.take(kExport, 20, kLife).id, 0u);  // one download a grant

  grants.add(kExport, 100);
  EXPECT_EQ(grants.take(kExport, 100 + kLife + 1, kLife).id, 0u);  // too late
  EXPECT_EQ(grants.size(), 0);
}

// The engine names a download by its last address: a redirect of the top
// frame's navigation carries its grant; one of another navigation of the top
// (the page's own, started since) does not.
TEST(DownloadGrantsTest, TheTopFramesRedirectCarriesItsNavigationsGrant) {
  struct Case {
    const char* name;
    bool pageNavigatesBetween;
    bool his;
  };
  for (const Case c : {Case{"his", false, true}, Case{"the page's between", true, false}}) {
    SCOPED_TRACE(c.name);
    DownloadGrants grants;
    const quint64 id = grants.add(kExport, 0);
    grants.topStarted(kExport);
    if (c.pageNavigatesBetween) grants.topStarted(QUrl("http://a.test/elsewhere"));
    grants.topRedirected(kFile);
    EXPECT_EQ(grants.take(kFile, 10, kLife).id, c.his ? id : 0u);
  }
}

TEST(DownloadGrantsTest, ANavigationThatBecameADocumentGivesItsGrantBack) {
  DownloadGrants grants;
  const quint64 id = grants.add(kExport, 0);
  grants.add(kFile, 0);
  const auto gone = grants.committed(QUrl("http://a.test/export#section"));
  ASSERT_EQ(gone.size(), 1);
  EXPECT_EQ(gone[0].id, id);
  EXPECT_EQ(grants.take(kExport, 10, kLife).id, 0u);
  EXPECT_NE(grants.take(kFile, 10, kLife).id, 0u);
}

}  // namespace
}  // namespace velm::web::test
