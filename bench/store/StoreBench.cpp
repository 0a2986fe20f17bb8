#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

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

void BM_Md5_Own(benchmark::State& state) {
  const std::string data = Bytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CMD5 md5;
    md5.SetText(data.c_str());
    benchmark::DoNotOptimize(md5.GetDigestText());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Md5_Own)->Arg(64)->Arg(1 << 20);

void BM_Md5_OpenSSL(benchmark::State& state) {
  const std::string data = Bytes(static_cast<size_t>(state.range(0)));
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    MD5(reinterpret_cast<const unsigned char*>(data.c_str()), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Md5_OpenSSL)->Arg(64)->Arg(1 << 20);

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
void BM_XmlGetElement_EveryElement(benchmark::State& state) {
  const QString text = ExchangeText(state.range(0));
  int64_t elements = 0;
  for (auto _ : state) {
    const auto r = velm::ReadXmlExchangeText(text, "Velmorant", "popups", "POPUPS");
    velm::XmlElementScanner rows(r.block, u"I");
    velm::XmlElementScanner::Match row;
    while (rows.Next(&row) && row.found) {
      const QString rowText = row.inner.toString();
      benchmark::DoNotOptimize(XmlUnescape(XmlGetElement(rowText, "T")));
      benchmark::DoNotOptimize(XmlGetElement(rowText, "M"));
      elements += 3;
    }
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
  state.counters["elements"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_XmlGetElement_EveryElement)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_HtmlToText(benchmark::State& state) {
  QString page;
  while (page.size() < state.range(0))
    page += QStringLiteral("<tr><td class=c>Cell &amp; text</td><td>more&nbsp;&nbsp; words<br></td></tr><!-- n -->\n");
  for (auto _ : state) benchmark::DoNotOptimize(HtmlToText(page));
  state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_HtmlToText)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
