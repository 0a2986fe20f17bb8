#include "store/Utilsu.h"

#include <gtest/gtest.h>

namespace {

TEST(Utilsu, RegisteredDomain) {
  const struct {
    const char* url;
    const char* domain;
  } kCases[] = {
      {"http://www.news.example.com/a/b.html", "example.com"},
      {"www.example.com/path", "example.com"},   // no scheme: read from the start
      {"http://localhost/x", "localhost"},        // no dot
      {"http://example.com", "example.com"},      // one dot
      {"http://www.bbc.co.uk/news", "co.uk"},     // two labels only, by design
      {"http://user@www.Example.COM:8080/", "Example.COM:8080"},
      {"ftp://a.b.c/d://e.f.g", "b.c"},           // the first "://" counts
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(RegisteredDomain(c.url), c.domain) << c.url;
  // Only the first 100 characters after the scheme are looked at.
  const QString longHost = "http://" + QString(98, 'a') + ".b.c.d";
  EXPECT_EQ(RegisteredDomain(longHost), QString(98, 'a') + ".b");
}

}  // namespace
