/*
 * Checks the clipboard text of favourite links in both directions: the encoders against exact
 * bytes, the decoder on the encoders' output and on damaged records. A link is seven fields, each
 * followed by a separator, which is space, LF, CR for Copy and LF, CR alone for Cut. The fourth
 * field is written as 0 and has no counterpart in ClipLink.
 */
#include "favorites/FavoritesClipboard.h"

#include <gtest/gtest.h>

namespace velm::favorites {
namespace {

// The closing zero byte is part of the data and is added by hand, since QByteArray(text) stops
// before the literal's terminator.
QByteArray Z(const char* text) { return QByteArray(text) + QByteArray(1, '\0'); }

std::vector<ClipLink> TwoLinks() {
  return {{"http://a.example/login", "A", "", 7, 2, 1, "http://a.example/"},
          {"http://b.example/", "B b", "http://res/", 9, 0, 0, "http://b.example/"}};
}

TEST(FavoritesClipboardTest, CopyAndCutWriteTheirSeparatorsByteForByte) {
  EXPECT_EQ(EncodeLinks(TwoLinks(), false),
            Z("http://a.example/login \n\rA \n\r \n\r0 \n\r7 \n\r2 \n\r1 \n\r"
              "http://b.example/ \n\rB b \n\rhttp://res/ \n\r0 \n\r9 \n\r0 \n\r0 \n\r"));
  // The link's last member is written here, not its address, so the first entry has no "login".
  // The separator stands between entries, with none after the last.
  EXPECT_EQ(EncodeAddresses(TwoLinks(), false), Z("http://a.example/ \n\rhttp://b.example/"));
  EXPECT_EQ(EncodeLinks({TwoLinks()[1]}, true),
            Z("http://b.example/\n\rB b\n\rhttp://res/\n\r0\n\r9\n\r0\n\r0\n\r"));
  EXPECT_EQ(EncodeLinks({}, false), Z(""));
}

TEST(FavoritesClipboardTest, BothFormsReadBackIncludingEmptyFields) {
  for (bool cut : {false, true}) {
    const std::vector<ClipLink> back = DecodeLinks(EncodeLinks(TwoLinks(), cut));
    ASSERT_EQ(back.size(), 2u) << cut;
    EXPECT_EQ(back[0].address, "http://a.example/login");
    EXPECT_EQ(back[0].title, "A");
    EXPECT_EQ(back[0].resourceUrl, "");  // an empty field keeps its place in the Cut form too
    EXPECT_EQ(back[0].key, 7);
    EXPECT_EQ(back[0].typeId, 2);
    EXPECT_EQ(back[0].privacy, 1);
    EXPECT_EQ(back[1].title, "B b");
    EXPECT_EQ(back[1].resourceUrl, "http://res/");
  }
}

TEST(FavoritesClipboardTest, BadRecordsAreSkippedAndNumbersClamped) {
  // A full record has seven separators; u4 has five, so its type and privacy are missing.
  const QByteArray text("u1 \n\rt1 \n\r \n\r0 \n\r0 \n\r0 \n\r0 \n\r"      // key 0: skipped
                        "u2 \n\rt2 \n\r \n\r0 \n\rxx \n\r0 \n\r0 \n\r"     // key not a number: skipped
                        "u3 \n\rt3 \n\r \n\r0 \n\r5 \n\r99 \n\r-4 \n\r"    // type and privacy clamped
                        "u4 \n\rt4 \n\r \n\r0 \n\r6 \n\r");                // incomplete: left out
  const std::vector<ClipLink> links = DecodeLinks(text);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].title, "t3");
  EXPECT_EQ(links[0].typeId, 6);
  EXPECT_EQ(links[0].privacy, 0);
}

TEST(FavoritesClipboardTest, PlainTextKeepsOnlyAddressLines) {
  EXPECT_EQ(AddressLines(QStringLiteral("  www.example.com \r\nword\rHTTP://upper.example/\nzaziv://fav/launch?x\n"
                                        "ftp://f/\nhttps://s/")),
            QStringList({"www.example.com", "zaziv://fav/launch?x", "ftp://f/", "https://s/"}));
}

}  // namespace
}  // namespace velm::favorites
