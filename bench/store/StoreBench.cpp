// MD5 against OpenSSL's; element extraction and text conversion at 1 MB and
// 10 MB to show linear growth.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "bench/support/BenchPair.h"
#include "store/Xmlu.h"
#include "store/md5class.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Bytes(size_t size) {
  std::string s(size, '\0');
  unsigned x = 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(1 + (x >> 16) % 255);
  }
  return s;
}

// An exchange file of pop-up rules of about `size` bytes.
QString ExchangeText(qsizetype size) {
  QStringList rows;
  qsizetype total = 0;
  for (int i = 0; total < size; ++i) {
    const QString row = QStringLiteral("<I><T>ads%1.example.com/banner?x=1&amp;y=2</T><M>%2</M></I>").arg(i).arg(i % 3);
    total += row.size() + 2;
    rows << row;
  }
  return velm::XmlExchangeLines("Velmorant", "popups", "POPUPS", rows).join("\r\n");
}

// Every element of the file: the envelope, each row and each field of a row.
void EveryElement(const QString& text) {
  const auto r = velm::ReadXmlExchangeText(text, "Velmorant", "popups", "POPUPS");
  velm::XmlElementScanner rows(r.block, u"I");
  velm::XmlElementScanner::Match row;
  while (rows.Next(&row) && row.found) {
    const QString rowText = row.inner.toString();
    benchmark::DoNotOptimize(XmlUnescape(XmlGetElement(rowText, "T")));
    benchmark::DoNotOptimize(XmlGetElement(rowText, "M"));
  }
}

QString Page(qsizetype size) {
  QString page;
  while (page.size() < size)
    page += QStringLiteral("<tr><td class=c>Cell &amp; text</td><td>more&nbsp;&nbsp; words<br></td></tr><!-- n -->\n");
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  using velm::bench::Seconds;
  const std::string megabyte = Bytes(1 << 20);
  velm::bench::PairOptions options;
  options.rounds = 21;
  velm::bench::Pair("md5_1mb",
      [&] {
        return velm::bench::SecondsPerCall(5, [&] {
          CMD5 md5;
          md5.SetText(megabyte.c_str());
          benchmark::DoNotOptimize(md5.GetDigestText());
        });
      },
      [&] {
        unsigned char digest[MD5_DIGEST_LENGTH];
        return velm::bench::SecondsPerCall(5, [&] {
          MD5(reinterpret_cast<const unsigned char*>(megabyte.c_str()), megabyte.size(), digest);
          benchmark::DoNotOptimize(digest);
        });
      }, options);
  // Growth: ten times the text should take about ten times as long.
  const QString small = ExchangeText(1 << 20), large = ExchangeText(10 << 20);
  options.rounds = 5;
  velm::bench::Pair("growth_xml_every_element_10mb_over_1mb", [&] { return Seconds([&] { EveryElement(large); }); },
                    [&] { return Seconds([&] { EveryElement(small); }); }, options);
  const QString smallPage = Page(1 << 20), largePage = Page(10 << 20);
  velm::bench::Pair("growth_html_to_text_10mb_over_1mb",
                    [&] { return Seconds([&] { benchmark::DoNotOptimize(HtmlToText(largePage)); }); },
                    [&] { return Seconds([&] { benchmark::DoNotOptimize(HtmlToText(smallPage)); }); }, options);
  return velm::bench::Main(argc, argv);
}
