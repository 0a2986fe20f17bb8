// X-Ray: the domain, the pages it opens and the prefix files.
#include <gtest/gtest.h>

#include "pagetools/XRay.h"
#include "store/Xmlu.h"

#include <QXmlStreamReader>

namespace velm {
namespace {

TEST(XRay, DomainNormalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"  WWW.Example.COM ", "example.com"}, {"ftp.files.org", "files.org"}, {"..example.net", "example.net"},
      {"example", "example.com"},            {"www.example", "example.com"}, {"...", ""},
      {"   ", ""},                           {"Mail.Example.co.uk", "mail.example.co.uk"},
  };
  for (const auto& [typed, domain] : cases) EXPECT_EQ(NormaliseXRayDomain(typed), domain) << typed;
}

TEST(XRay, PagesOpenTheDomainThenEachPrefix) {
  EXPECT_EQ(XRayPages("example.com", {"mail", "www"}),
            QStringList({"http://example.com/", "http://mail.example.com/", "http://www.example.com/"}));
}

TEST(XRay, FileRoundTripEscapesAndChecksPrefixes) {
  const QStringList lines = XRayFileLines({"www", "a<&>b", "mail-2"});
  const QString text = lines.join("\r\n");
  EXPECT_EQ(lines.first(), "<?xml version=\"1.0\" ?>");
  EXPECT_TRUE(text.contains("<ITEM><SUBDOMAIN>a&lt;&amp;&gt;b</SUBDOMAIN></ITEM>"));
  // The reader also reports atEnd after an error, so the loop stops on malformed text and hasError
  // tells the two endings apart.
  QXmlStreamReader xml(text);  // well-formed for any XML reader
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

  const XRayFile read = ReadXRayText(text);
  EXPECT_TRUE(read.error.isEmpty());
  // A bad prefix costs just itself: two of the three written come back, and the error stays empty.
  EXPECT_EQ(read.prefixes, QStringList({"www", "mail-2"}));
  EXPECT_EQ(read.skipped, 1);  // "a<&>b" is no host name part
}

TEST(XRay, DamagedOrForeignFilesAreRefusedWhole) {
  const QString good = XRayFileLines({"www", "mail"}).join("\r\n");
  QString otherKind = good, otherName = good, otherVersion = good;
  // Each replace must find its text in the writer's output. If that format changes, the copy stays
  // a good file and its case fails below.
  otherKind.replace("<DATA>xray</DATA>", "<DATA>targets</DATA>");
  otherName.replace("<NAME>JU</NAME>", "<NAME>ju</NAME>");
  otherVersion.replace("1.00", "2.00");
  const std::pair<QString, const char*> cases[] = {
      {good.left(good.indexOf("</XRAYS>")), kXmlInvalidFile},  // cut short
      {otherKind, kXmlInvalidFile},
      {otherName, kXmlInvalidFile},
      {otherVersion, kXmlUnknownVersion},
      {"junk", kXmlInvalidFile},
  };
  for (const auto& [text, error] : cases) {
    const XRayFile read = ReadXRayText(text);
    EXPECT_EQ(read.error, error) << text.toStdString();
    EXPECT_TRUE(read.prefixes.isEmpty());
  }
}

}  // namespace
}  // namespace velm
