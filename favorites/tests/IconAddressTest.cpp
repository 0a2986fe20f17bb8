/*
 * Checks the address rules behind site icons: the host key of an address, an icon's address made
 * absolute against its page, and which addresses may be fetched at all. The functions work on
 * strings alone, so each test is a table of inputs and answers.
 */
#include "favorites/IconAddress.h"

#include <gtest/gtest.h>

namespace velm::favorites {
namespace {

TEST(IconAddressTest, HostKeysOfAddresses) {
  // The key is the host in lower case, without port, path, query or fragment. Extra slashes are
  // skipped, a > stays in the host, and no host gives an empty key.
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://Shop.Test:8080/a/b?x=1", "shop.test"},
      {"https://a.test?q#f", "a.test"},
      {"http://a.test#frag", "a.test"},
      {"www.plain.test/x", "www.plain.test"},
      {"http:///x.test/", "x.test"},
      {"http://a>b.test/p", "a>b.test"},
      {"http://", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(DomainOfAddress(address), host) << address.toStdString();
}

TEST(IconAddressTest, IconAddressesMadeAbsoluteAgainstThePage) {
  // A relative address replaces what follows the last slash of the page's path. In the last row
  // the slash inside the query must not count, so f.ico lands in /d/.
  const std::vector<std::tuple<QString, QString, QString>> cases = {
      {"http://host/dir/page.html", "img/fav.ico", "http://host/dir/img/fav.ico"},
      {"http://host/dir/page.html", "/fav.ico", "http://host/fav.ico"},
      {"http://host/dir/", "img/fav.ico", "http://host/dir/img/fav.ico"},
      {"http://host/dir/page.html", "http://cdn.test/i.ico", "http://cdn.test/i.ico"},
      {"http://host", "fav.ico", "http://host/fav.ico"},
      {"http://host/d/p?x=/y#z", "f.ico", "http://host/d/f.ico"},
  };
  for (const auto& [key, href, absolute] : cases)
    EXPECT_EQ(AbsoluteIconAddress(key, href), absolute) << key.toStdString() << " " << href.toStdString();
}

TEST(IconAddressTest, OnlyWebAddressesOutsideTheProgramAreFetched) {
  EXPECT_TRUE(FetchableIconAddress("http://shop.test/favicon.ico"));
  EXPECT_TRUE(FetchableIconAddress("https://shop.test/i.png"));
  // Refused for their scheme, for the program's own host name velmorant, or for a > in the host.
  for (const char* refused : {"file:///etc/passwd", "http://velmorant/favicon.ico", "ftp://a.test/i.ico",
                              "zaziv://fav/launch?x", "http://a>b.test/favicon.ico", "javascript:alert(1)"})
    EXPECT_FALSE(FetchableIconAddress(refused)) << refused;
  EXPECT_FALSE(SiteOfAddressFetchable("file:///home/user/page.html"));
  EXPECT_FALSE(SiteOfAddressFetchable("http://velmorant/shortcuts.html"));
  EXPECT_TRUE(SiteOfAddressFetchable("HTTP://Shop.Test/"));
}

}  // namespace
}  // namespace velm::favorites
