// GetAllLinks over a page of about 2 MB holding 5,000 links and 20 frames of
// 250 links each (10,000 in all, one in ten a duplicate in other letter case):
// the walk of the headless engine's parsed documents against the same walk
// over gumbo's trees of the same 21 documents (parsed before either timer),
// each link resolved against its document's address, duplicates in other
// letter case left out, frames after their document; both sides' link lists
// are compared. On WebEngine (a fresh read of the live documents and the
// walk), reported.
#include "bench/support/BenchPair.h"
#include "pagetools/KestdmLinks.h"
#include "platform/web/Dom.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/InternalHost.h"
#include "platform/web/WebSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kFrames = 20;

QByteArray Links(const QByteArray& prefix, int count) {
  QByteArray html;
  for (int i = 0; i < count; ++i) {
    // Every tenth link repeats an earlier one in capitals.
    const bool repeat = i % 10 == 9;
    const int n = repeat ? i - 1 : i;
    QByteArray path = prefix + QByteArray::number(n) + "?q=" + QByteArray::number(n % 7);
    if (repeat) path = path.toUpper();
    html += "<li><a href='" + path + "'>entry " + QByteArray::number(i) + "</a></li>";
  }
  return html;
}

const QByteArray& TopPage() {
  static const QByteArray page = [] {
    QByteArray html = "<!DOCTYPE html><html><head><title>Links</title></head><body><ul>" + Links("/top/", 5000) + "</ul>";
    for (int i = 0; i < kFrames; ++i) html += "<iframe src='/frame" + QByteArray::number(i) + "'></iframe>";
    const QByteArray filler = "<p>Words of an ordinary page with <b>some</b> markup and text around the links.</p>\n";
    while (html.size() < 2 * 1024 * 1024) html += filler;
    return html + "</body></html>";
  }();
  return page;
}

QByteArray FramePage(int i) {
  return "<html><body><ul>" + Links("/f" + QByteArray::number(i) + "/", 250) + "</ul></body></html>";
}

const GumboOptions& Options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

bool LoadAndWait(velm::web::WebBrowser& browser, const QString& url) {
  QEventLoop loop;
  bool done = false;
  auto c = QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &loop,
                            [&](velm::web::WebBrowser*, const QString&, bool top) {
                              if (top) {
                                done = true;
                                loop.quit();
                              }
                            });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  browser.Navigate(url);
  if (!done) loop.exec();
  QObject::disconnect(c);
  return done;
}

// One document as gumbo parsed it, with the address its links resolve against.
struct ParsedDocument {
  QString url;
  GumboOutput* output = nullptr;
};

// The plain walk: every A and AREA with an href of a document, resolved
// against its address and kept unless an earlier link has it in other
// letter case; then the documents of its FRAME and IFRAME elements, in
// document order. Iterative over the tree (a stack of nodes).
void PlainWalk(const std::vector<ParsedDocument>& documents, QStringList& list) {
  QSet<QString> seen;
  std::vector<const ParsedDocument*> pendingDocuments{&documents.front()};
  while (!pendingDocuments.empty()) {
    const ParsedDocument* document = pendingDocuments.back();
    pendingDocuments.pop_back();
    const QUrl base(document->url);
    std::vector<const ParsedDocument*> frames;
    std::vector<const GumboNode*> stack{document->output->root};
    while (!stack.empty()) {
      const GumboNode* node = stack.back();
      stack.pop_back();
      if (node->type != GUMBO_NODE_ELEMENT) continue;
      const GumboElement& e = node->v.element;
      if (e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA) {
        if (const GumboAttribute* href = gumbo_get_attribute(&e.attributes, "href")) {
          const QString address = base.resolved(QUrl(QString::fromUtf8(href->value).trimmed())).toString();
          const qsizetype before = seen.size();
          seen.insert(address.toCaseFolded());
          if (seen.size() != before) list.append(address);
        }
      } else if (e.tag == GUMBO_TAG_IFRAME || e.tag == GUMBO_TAG_FRAME) {
        if (const GumboAttribute* src = gumbo_get_attribute(&e.attributes, "src")) {
          const QString address = base.resolved(QUrl(QString::fromUtf8(src->value).trimmed())).toString();
          for (const ParsedDocument& d : documents)
            if (d.url == address) frames.push_back(&d);
        }
      }
      for (unsigned i = e.children.length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(e.children.data[i - 1]));
    }
    // Depth first, in document order: the first frame is walked next.
    pendingDocuments.insert(pendingDocuments.end(), frames.rbegin(), frames.rend());
  }
}

// "equal", or where the two lists first differ.
std::string CompareLists(const QStringList& ours, const QStringList& plain) {
  for (qsizetype i = 0; i < std::min(ours.size(), plain.size()); ++i)
    if (ours[i] != plain[i])
      return "link " + std::to_string(i) + ": ours " + ours[i].toStdString() + ", plain " + plain[i].toStdString();
  if (ours.size() != plain.size())
    return "ours " + std::to_string(ours.size()) + " links, plain " + std::to_string(plain.size());
  return "equal";
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  options.extraChromiumFlags << "--disable-gpu";
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  velm::web::InternalHost& host = velm::web::InternalHost::instance();
  host.setPageProvider([](const QString& path, bool& complete, QByteArray& content, QString&) {
    content = path.contains(QLatin1String("frame")) ? FramePage(path.section(QLatin1String("frame"), 1).toInt())
                                                    : TopPage();
    complete = true;
  });
  host.activate(true);

  // Both sides' trees are made before the pairs: ours by the headless
  // engine's load (the page and its frames), the plain one by gumbo.
  std::vector<ParsedDocument> plainDocuments{{QStringLiteral("http://velmorant/links"),
                                             gumbo_parse_with_options(&Options(), TopPage().constData(), TopPage().size())}};
  std::vector<QByteArray> frameSources;
  for (int i = 0; i < kFrames; ++i) frameSources.push_back(FramePage(i));
  for (int i = 0; i < kFrames; ++i)
    plainDocuments.push_back({QStringLiteral("http://velmorant/frame%1").arg(i),
                              gumbo_parse_with_options(&Options(), frameSources[size_t(i)].constData(),
                                                       frameSources[size_t(i)].size())});
  QStringList oursLast, plainLast;
  const auto plainWalk = [&] {
    QStringList list;
    const double s = velm::bench::Seconds([&] { PlainWalk(plainDocuments, list); });
    plainLast = list;
    return s;
  };
  // 10,000 links less the 1,000 case duplicates.
  constexpr int kExpected = 9000;
  const auto checkLists = [&](const QStringList& ours) {
    if (ours.size() != kExpected) throw velm::bench::Failed("harvested " + std::to_string(ours.size()) + " links");
    if (plainLast.isEmpty()) plainWalk();
    const std::string compared = CompareLists(ours, plainLast);
    if (compared != "equal") throw velm::bench::Failed("the link lists differ: " + compared);
  };

  velm::web::HeadlessBrowser headless;
  if (!LoadAndWait(headless, QStringLiteral("http://velmorant/links"))) return 1;
  const velm::web::Document headlessDocument = headless.document();
  velm::bench::Pair("get_all_links_2mb_20_frames",
                    [&] {
                      QStringList list;
                      const double s = velm::bench::Seconds([&] { velm::GetAllLinks(headlessDocument, list); });
                      checkLists(list);
                      return s;
                    },
                    plainWalk);

  // The rendering engine: a fresh read of the live documents, then the walk.
  TEmbeddedWB browser;
  browser.resize(800, 600);
  browser.show();
  if (!LoadAndWait(browser, QStringLiteral("http://velmorant/links-live"))) return 1;
  velm::bench::PairOptions live;
  live.rounds = 5;
  velm::bench::Pair("get_all_links_webengine",
                    [&] {
                      QStringList list;
                      const double s = velm::bench::Seconds([&] { velm::GetAllLinks(browser.refreshDocument(), list); });
                      checkLists(list);
                      return s;
                    },
                    plainWalk, live);
  const int result = velm::bench::Main(argc, argv);
  for (ParsedDocument& d : plainDocuments) gumbo_destroy_output(&Options(), d.output);
  return result;
}
