// Storing a link-exclusion rule of the current user.
#include <gtest/gtest.h>

#include "pagetools/KestdmLinks.h"
#include "pagetools/LinkTexts.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

class LinkExclusionStoreTest : public DataModuleTest {
 protected:
  // The rows of the table as "user|base|exclude".
  QStringList Rows() {
    QStringList rows;
    WithTable("linkExclude", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows << QString::number(t.FieldByName("USER_ID")->AsInteger()) + "|" +
                    t.FieldByName("BASE_DOMAIN")->AsString() + "|" + t.FieldByName("EXCLUDE_DOMAIN")->AsString();
    });
    return rows;
  }
};

TEST_F(LinkExclusionStoreTest, ARuleIsStoredForTheUserLoggedIn) {
  const int ann = AddUser("ann", "pw");
  login.attempts = {{"ann", "pw"}};
  Start();
  ASSERT_TRUE(dm->LoggedIn);
  ASSERT_TRUE(AddLinkExclusion("www.example.com", "http://www.example.com/ads/"));
  ASSERT_TRUE(AddLinkExclusion("www.example.com", "http://www.example.com/ads/"));  // equal rules may exist
  EXPECT_EQ(Rows(), QStringList(2, QString::number(ann) + "|www.example.com|http://www.example.com/ads/"));

  // A host longer than the field is kept as its key, so it matches whole.
  const QString longHost = QString(50, 'l') + ".example.com";
  ASSERT_TRUE(AddLinkExclusion(longHost, "http://x/"));
  EXPECT_EQ(Rows().last(), QString::number(ann) + "|" + RuleDomainKey(longHost) + "|http://x/");
}

TEST_F(LinkExclusionStoreTest, NobodyLoggedInAndTheLogInCancelledStoresNothing) {
  AddUser("ann", "pw");
  login.attempts = {{"ann", "pw"}};
  Start();
  dm->aLogoutExecute();
  ASSERT_FALSE(dm->LoggedIn);  // no attempt is left: the log-in asked for is cancelled
  EXPECT_FALSE(AddLinkExclusion("www.example.com", "http://www.example.com/"));
  EXPECT_TRUE(Rows().isEmpty());
}

}  // namespace
}  // namespace velm::test
