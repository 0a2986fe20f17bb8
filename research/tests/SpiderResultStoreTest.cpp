// The result tabs' storage per user: the item text, a round trip through
// search_folder, and a save that fails half-way.
#include <gtest/gtest.h>

#include "research/SpiderResultStore.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

using research::ResultRow;
using research::ResultTab;

// Fixture whose tests run with ann stored as a user and signed in, so they can use her id and dm
// directly.
class SpiderResultStoreTest : public DataModuleTest {
 protected:
  // The user and the queued login attempt come before Start(), because the started module is
  // expected to be signed in as ann already.
  void SetUp() override {
    DataModuleTest::SetUp();
    ann = AddUser("ann", "pw");
    login.attempts = {{"ann", "pw"}};
    Start();
    // A fatal failure here makes GoogleTest skip the test body, so no test saves tabs under a
    // wrong user id.
    ASSERT_EQ(dm->UserId, ann);
  }
  int ann = 0;
};

TEST(SpiderResultItemsTest, ItemsEscapeTheirTextsAndClampTheirKinds) {
  const QList<ResultRow> rows = {{"Ann<ann@x.org>", "http://x.org/?a=1&b=\"2\"", "A & B", 1},
                                 {"(555)123-4567", "http://x.org/", "", 2}};
  const QString data = research::EncodeResultItems(rows);
  EXPECT_EQ(data, "<I><V>Ann&lt;ann@x.org&gt;</V><U>http://x.org/?a=1&amp;b=&quot;2&quot;</U><L>A &amp; B</L>"
                  "<T>1</T></I><I><V>(555)123-4567</V><U>http://x.org/</U><L></L><T>2</T></I>");
  EXPECT_EQ(research::DecodeResultItems(data), rows);
  // Kinds are forced into 0..2: 7 becomes 2, -1 becomes 0, and the unreadable "x" also gives 0. An
  // item with only a U part still counts as a row, while the empty fifth item ends the list, so
  // "lost" is not read.
  const QList<ResultRow> odd = research::DecodeResultItems(
      "<I><V>a</V><T>7</T></I><I><V>b</V><T>-1</T></I><I><V>c</V><T>x</T></I><I><U>u</U></I><I></I><I><V>lost</V></I>");
  ASSERT_EQ(odd.size(), 4);  // up to the first empty item
  EXPECT_EQ(odd[0].kind, 2);
  EXPECT_EQ(odd[1].kind, 0);
  EXPECT_EQ(odd[2].kind, 0);
  EXPECT_EQ(odd[3], (ResultRow{"", "u", "", 0}));
  EXPECT_TRUE(research::DecodeResultItems("").isEmpty());
}

TEST_F(SpiderResultStoreTest, TabsRoundTripInOrderPerUserWithLabelsCutTo100) {
  // At 120 characters the label is 20 over the limit, so the loaded one must equal its first 100.
  const QString longLabel(120, QLatin1Char('L'));
  const QList<ResultTab> tabs = {{"first", {{"ann@x.org", "http://x.org/", "X", 1}, {"(555)123-4567", "u", "t", 2}}},
                                 {longLabel, {}},
                                 {"third", {{"http://x.org/", "http://x.org/", "X", 0}}}};
  research::SaveResultTabs(*dm, ann, tabs);
  // Only ann is added by the fixture; ann + 1 merely serves as a second owner, to show that loads
  // and saves keep to one id.
  research::SaveResultTabs(*dm, ann + 1, {{"other user", {}}});
  QList<ResultTab> loaded = research::LoadResultTabs(*dm, ann);
  ASSERT_EQ(loaded.size(), 3);
  EXPECT_EQ(loaded[0].label, "first");
  EXPECT_EQ(loaded[0].rows, tabs[0].rows);
  EXPECT_EQ(loaded[1].label, longLabel.left(100));
  EXPECT_TRUE(loaded[1].rows.isEmpty());
  EXPECT_EQ(loaded[2].rows, tabs[2].rows);

  // A later save replaces all of the user's tabs, and only the user's.
  research::SaveResultTabs(*dm, ann, {{"only", {}}});
  loaded = research::LoadResultTabs(*dm, ann);
  ASSERT_EQ(loaded.size(), 1);
  EXPECT_EQ(loaded[0].label, "only");
  EXPECT_EQ(research::LoadResultTabs(*dm, ann + 1).size(), 1);
  EXPECT_TRUE(research::LoadResultTabs(*dm, ann + 2).isEmpty());
}

TEST_F(SpiderResultStoreTest, ASaveFailingHalfWayKeepsTheStoredTabs) {
  research::SaveResultTabs(*dm, ann, {{"kept 1", {{"a@x.org", "u", "p", 1}}}, {"kept 2", {}}});
  const QList<ResultTab> replacement = {{"new 1", {}}, {"new 2", {}}, {"new 3", {}}};
  // The callback receives a tab number and throws at 2, so the save breaks off with part of the
  // three new tabs handled. The exception must reach the caller, and both old tabs must still load
  // afterwards.
  EXPECT_THROW(research::SaveResultTabs(*dm, ann, replacement,
                                        [](int tab) {
                                          if (tab == 2) throw std::runtime_error("disk full");
                                        }),
               std::runtime_error);
  const QList<ResultTab> loaded = research::LoadResultTabs(*dm, ann);
  ASSERT_EQ(loaded.size(), 2);
  EXPECT_EQ(loaded[0].label, "kept 1");
  EXPECT_EQ(loaded[0].rows.size(), 1);
  EXPECT_EQ(loaded[1].label, "kept 2");
  // The scratch table is free again: the next save goes through.
  research::SaveResultTabs(*dm, ann, replacement);
  EXPECT_EQ(research::LoadResultTabs(*dm, ann).size(), 3);
}

}  // namespace
}  // namespace velm::test
