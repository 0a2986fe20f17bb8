// The browser's start to its first page against a plain WebEngine browser
// (both fresh processes on the same local page; cold: a fresh program
// folder and profile, warm: the folder of an earlier start), and 100 pages
// opened and closed in the main window against 100 tabs of plain views in a
// shown window, with the memory each page takes (PSS of this process and its
// WebEngine helpers).
#include "bench/mainwindow/StartHarness.h"
#include "bench/support/BenchPair.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

using velm::bench::Failed;

const QString kVelmorant = QStringLiteral(VELM_BENCH_BIN_DIR "/Velmorant");
const QString kPlain = QStringLiteral(VELM_BENCH_TOOLS_DIR "/plain_webengine_browser");
constexpr int kPages = 100;

QTemporaryDir& Scratch() {
  static QTemporaryDir dir;
  return dir;
}

velm::bench::StartPage& Page() {
  static velm::bench::StartPage page;
  return page;
}

// A start in a fresh folder made for this round only.
double ColdStart(bool ours) {
  static int n = 0;
  const QString root = Scratch().filePath(QStringLiteral("cold-%1").arg(++n));
  const auto folders = ours ? velm::bench::PrepareVelmorantFolder(root) : velm::bench::PrepareEmptyFolders(root);
  const double s = velm::bench::SecondsToFirstPage(ours ? kVelmorant : kPlain, folders, Page());
  QDir(root).removeRecursively();
  return s;
}

// A start in a folder that earlier starts used (the pair's warm-up round
// makes the first of them).
double WarmStart(bool ours) {
  static const auto oursFolders = velm::bench::PrepareVelmorantFolder(Scratch().filePath("warm-ours"));
  static const auto plainFolders = velm::bench::PrepareEmptyFolders(Scratch().filePath("warm-plain"));
  return velm::bench::SecondsToFirstPage(ours ? kVelmorant : kPlain, ours ? oursFolders : plainFolders, Page());
}

velm::test::LoopbackHttpServer* g_server = nullptr;

// What one side of the page pair measured in its last round.
struct PagesRound {
  double openSeconds = 0;
  double kbPerPage = 0;
};

void WaitFor(const std::function<bool()>& done, const char* what) {
  if (!velm::test::WaitUntil(done, 180000, 2)) throw Failed(what);
}

// Settles the process after a side: deferred deletes and ended renderers.
void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  velm::test::WaitUntil([] { return false; }, 300, 2);
}

PagesRound MainWindowPages() {
  PagesRound round;
  TjuTabList list;
  TjuTabList* old = TabList;
  TabList = &list;
  {
    TfrmMain window(&list);
    window.resize(1000, 700);
    window.show();
    Settle();
    const double before = velm::bench::TreePssKb(getpid());
    const int first = list.ActiveId;
    round.openSeconds = velm::bench::Seconds([&] {
      for (int i = 0; i < kPages; ++i)
        NavigatePage(g_server->url(QStringLiteral("/p%1").arg(i)), -1, i % 2 ? first : 0, 0, -1, false, 0);
      WaitFor([&] {
        int complete = 0;
        for (TjuTab* page : list.Items) complete += page->LoadState == velm::web::READYSTATE_COMPLETE;
        return complete >= kPages;
      }, "the main window's pages did not all complete");
    });
    round.kbPerPage = (velm::bench::TreePssKb(getpid()) - before) / kPages;
    round.openSeconds += velm::bench::Seconds([&] {
      for (int i = list.Count() - 1; i >= 0; --i) window.ClosePage(list.Items[i]->Id);
    });
  }
  TabList = old;
  Settle();
  return round;
}

// The same pages as tabs of plain views in a shown window, one profile kept
// on disk as the program's.
PagesRound PlainPages() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(QStringLiteral("plain-pages"), qApp);
    p->setPersistentStoragePath(Scratch().filePath("plain-pages/storage"));
    p->setCachePath(Scratch().filePath("plain-pages/cache"));
    return p;
  }();
  PagesRound round;
  {
    QMainWindow window;
    auto* tabs = new QTabWidget;
    window.setCentralWidget(tabs);
    window.resize(1000, 700);
    window.show();
    Settle();
    const double before = velm::bench::TreePssKb(getpid());
    int loaded = 0;
    round.openSeconds = velm::bench::Seconds([&] {
      for (int i = 0; i < kPages; ++i) {
        auto* view = new QWebEngineView;
        view->setPage(new QWebEnginePage(profile, view));
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [&](bool) { ++loaded; });
        tabs->addTab(view, QStringLiteral("p%1").arg(i));
        tabs->setCurrentWidget(view);
        view->load(QUrl(g_server->url(QStringLiteral("/p%1").arg(i))));
      }
      WaitFor([&] { return loaded >= kPages; }, "the plain views did not all load");
    });
    round.kbPerPage = (velm::bench::TreePssKb(getpid()) - before) / kPages;
    round.openSeconds += velm::bench::Seconds([&] {
      while (tabs->count() > 0) delete tabs->widget(tabs->count() - 1);
    });
  }
  Settle();
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  // "--prepare-folder=<dir>": only prepares a folder for starting the browser
  // by hand (profiling a start), then ends.
  if (argc == 2 && QByteArray(argv[1]).startsWith("--prepare-folder=")) {
    QCoreApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1] + std::strlen("--prepare-folder="));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    velm::bench::PrepareVelmorantFolder(root);
    return 0;
  }
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // This process's own program folder and settings (the page pair's profile
  // and the checker's default table passwords).
  qputenv("VELMORANT_HOME", QFile::encodeName(Scratch().filePath("self")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Scratch().filePath("self-config")));
  QDir().mkpath(Scratch().filePath("self/data"));
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  NSGetData = ProvidePage;
  velm::test::LoopbackHttpServer server;
  g_server = &server;
  server.setHandler([](const velm::test::LoopbackHttpServer::Request& r) {
    velm::test::LoopbackHttpServer::Response response;
    response.body = "<html><head><title>" + r.path + "</title></head><body><p>" + r.path + "</p></body></html>";
    return response;
  });

  velm::bench::PairOptions starts;
  starts.rounds = 9;
  velm::bench::Pair("start_to_first_page_cold", [] { return ColdStart(true); }, [] { return ColdStart(false); }, starts);
  velm::bench::Pair("start_to_first_page_warm", [] { return WarmStart(true); }, [] { return WarmStart(false); }, starts);

  // The engine started once in this process before the page pairs, so
  // neither side's first round carries it.
  {
    QWebEngineView warm;
    warm.setPage(new QWebEnginePage(velm::web::CurrentProfile(), &warm));
    bool loaded = false;
    QObject::connect(warm.page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    warm.load(QUrl(server.url("/warm")));
    velm::test::WaitUntil([&] { return loaded; }, 60000, 2);
  }
  velm::bench::PairOptions pages;  // ten seconds and more a side
  pages.rounds = 3;
  pages.warmups = 0;
  velm::bench::Pair("open_close_100_pages", [] { return MainWindowPages().openSeconds; },
                    [] { return PlainPages().openSeconds; }, pages);
  pages.unit = velm::bench::Unit::Kilobytes;
  velm::bench::Pair("memory_per_page", [] { return MainWindowPages().kbPerPage; },
                    [] { return PlainPages().kbPerPage; }, pages);
  return velm::bench::Main(argc, argv);
}
