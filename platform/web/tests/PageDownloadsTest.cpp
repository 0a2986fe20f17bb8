// Downloads of a page in the real engine: a page's script that starts one by
// itself is asked about before anything is written; a click of the user
// asks where to save and names the file; a download in progress is counted.
#include "platform/web/BrowserServices.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDialog.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"
#include "platform/web/tests/DownloadTestSupport.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include <atomic>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::web::test {
namespace {

// Starts a download of `path` as a script does, without the user.
const QByteArray kGrab =
    "<script>function grab(path, name) { var a = document.createElement('a'); a.href = path;"
    " if (name) a.download = name; document.body.appendChild(a); a.click(); }</script>";

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes each file of a folder takes on disk (a file emptied while the
// engine writes on at its offset is large to the eye and small on disk).
std::map<std::string, qint64> DiskBytes(const QString& folder) {
  std::map<std::string, qint64> bytes;
  const QByteArray path = QFile::encodeName(folder);
  if (DIR* dir = ::opendir(path.constData())) {
    while (const dirent* e = ::readdir(dir)) {
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        bytes[e->d_name] = qint64(st.st_blocks) * 512;
    }
    ::closedir(dir);
  }
  return bytes;
}

// What waits in the staging folder, in bytes on disk.
qint64 StagedBytes() {
  qint64 n = 0;
  for (const auto& [name, bytes] : DiskBytes(PageDownloads::StagingFolder())) n += bytes;
  return n;
}

// Samples the files of folders on a thread of its own, as often as it can,
// whatever the main thread does: the most each file took on disk.
class DiskSampler {
 public:
  explicit DiskSampler(QStringList folders) : folders_(std::move(folders)), thread_([this] { run(); }) {}
  ~DiskSampler() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The most any one file took, and which.
  std::pair<std::string, qint64> most() const {
    std::pair<std::string, qint64> top;
    for (const auto& [name, bytes] : most_)
      if (bytes > top.second) top = {name, bytes};
    return top;
  }

 private:
  void run() {
    while (!stop_) {
      for (const QString& folder : folders_)
        for (const auto& [name, bytes] : DiskBytes(folder)) {
          qint64& top = most_[folder.toStdString() + "/" + name];
          top = std::max(top, bytes);
        }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  const QStringList folders_;
  std::map<std::string, qint64> most_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PageDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The desktop's downloads folder, not made yet.
    ASSERT_TRUE(downloads.emplace(folder.path()).ok());
    browser = MakeBrowser(Engine::WebEngine);
    savedConfirm = PageDownloads::Confirm;
    savedSaveAs = PageDownloads::SaveAs;
    // A click's download counts as the user's however long the busy machine
    // takes to bring it (a navigation still ends the click's turn).
    PageDownloads::UserActionMs = 10 * 60 * 1000;
    // Answered at once, unless a test holds the answers to give them later.
    PageDownloads::Confirm = [this](QWidget*, const QString& question, std::function<void(bool)> answer) {
      questions << question;
      if (hold) heldConfirm = answer;
      else answer(confirmAnswer);
    };
    PageDownloads::SaveAs = [this](QWidget*, const QString& proposed, std::function<void(const QString&)> answer) {
      proposals << proposed;
      if (hold) heldSaveAs = answer;
      else answer(saveTo);
    };
    CountPresses(engine(), &presses);
    QObject::connect(browser.get(), &WebBrowser::StatusTextChange, browser.get(),
                     [this](WebBrowser*, const QString& text) {
                       if (!text.isEmpty() && !text.startsWith("http")) statuses << text;  // not the hovered links
                     });
    server.setRoute("/report.txt", [] {
      velm::test::LoopbackHttpServer::Response r;
      r.contentType = "text/plain";
      r.body = "report-body";
      return r;
    }());
  }
  void TearDown() override {
    browser.reset();
    PageDownloads::Confirm = savedConfirm;
    PageDownloads::SaveAs = savedSaveAs;
    downloads.reset();
    PageDownloads::UserActionMs = PageDownloads::kUserActionMs;
  }
  TEmbeddedWB* engine() { return static_cast<TEmbeddedWB*>(browser.get()); }
  // Clicks the page (of the fixture's browser unless `on` is given) as the
  // user does, until it has seen the press.
  bool Click(TEmbeddedWB* on = nullptr) { return ClickSeen(on ? on : engine(), presses); }
  QStringList written() { return QDir(folder.filePath("downloads")).entryList(QDir::Files | QDir::Hidden); }
  // A file of three times the bound, named by the server when `name` is given.
  static velm::test::LoopbackHttpServer::Response Large(char fill, const QByteArray& name = {}) {
    velm::test::LoopbackHttpServer::Response r;
    r.contentType = "application/octet-stream";
    r.body = QByteArray(3 * PageDownloads::kMaxWaitingBytes, fill);
    r.body.replace(0, 5, "first");
    if (!name.isEmpty()) r.headers.append({"Content-Disposition", "attachment; filename=" + name});
    return r;
  }
  // A page (of kGrab unless `body` is given) whose first download the main
  // thread is too busy to hear of as the engine hands it over, until the
  // engine has written past the bound into its own file in the data folder
  // (emptied or not, the file grows to the eye). The handler comes before
  // the page's own, made after it.
  std::unique_ptr<TEmbeddedWB> BusyAtHandOver(QPointer<QWebEngineDownloadRequest>* download,
                                              const QByteArray& body = kGrab) {
    server.setPage("/busy", "<html><body style='margin:0'>" + body + "</body></html>");
    auto* handler = new QObject;
    QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, handler,
                     [download](QWebEngineDownloadRequest* d) {
                       if (*download) return;
                       *download = d;
                       const QDir data(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
                       const auto pastBound = [&] {
                         for (const QFileInfo& file : data.entryInfoList(QDir::Files | QDir::Hidden))
                           if (file.size() > PageDownloads::kMaxWaitingBytes) return true;
                         return false;
                       };
                       QElapsedTimer busy;
                       busy.start();
                       while (!pastBound() && busy.elapsed() < velm::test::kWaitLimitMs) QThread::msleep(10);
                     });
    auto busy = std::make_unique<TEmbeddedWB>();
    busy->resize(800, 600);
    busy->show();
    handler->setParent(busy.get());
    QObject::connect(busy.get(), &WebBrowser::StatusTextChange, busy.get(),
                     [this](WebBrowser*, const QString& text) { statuses << text; });
    CountPresses(busy.get(), &presses);
    EventLog log(busy.get());
    if (!NavigateAndWait(busy.get(), log, server.url("/busy"))) ADD_FAILURE() << "the page did not load";
    return busy;
  }

  // Forgets what a round of a table of cases was asked and told.
  void ForgetAnswers() {
    questions.clear();
    proposals.clear();
    statuses.clear();
    heldConfirm = nullptr;
  }

  // Waits until the engine has handed the download over (held, or dropped)
  // and its question is open.
  bool WaitHandedOver(const QPointer<QWebEngineDownloadRequest>& download) {
    return WaitUntil([&] { return heldConfirm && download && (download->isPaused() || download->isFinished()); });
  }

  // The windows a page opens by script and those they open in turn, each
  // under its address's path and query, and their download statuses.
  struct Windows {
    std::map<QString, std::unique_ptr<TEmbeddedWB>> byAddress;
    std::vector<std::unique_ptr<EventLog>> logs;
    QStringList statuses;
    // Takes the windows `log`'s browser opens.
    void openFrom(EventLog& log) {
      log.onNewWindow = [this](NewWindow2Args* args) {
        const QUrl url(args->url);
        auto& window = byAddress[url.path() + url.query()];
        window = std::make_unique<TEmbeddedWB>();
        QObject::connect(window.get(), &WebBrowser::StatusTextChange, window.get(),
                         [this](WebBrowser*, const QString& text) {
                           if (text.startsWith("Download")) statuses << text;
                         });
        logs.push_back(std::make_unique<EventLog>(window.get()));
        openFrom(*logs.back());
        args->browser = window.get();
      };
    }
    // Every window of `addresses` has been opened and shows a page of that title.
    bool loaded(const QStringList& addresses, const QString& title) const {
      for (const QString& address : addresses) {
        const auto window = byAddress.find(address);
        if (window == byAddress.end() || window->second->page()->title() != title) return false;
      }
      return true;
    }
  };
  // Loads `address` in the browser, which opens windows by script; waits
  // until `leaves` show their pages (titled "leaf").
  bool OpenWindows(Windows& windows, const QString& address, const QStringList& leaves) {
    EventLog log(browser.get());
    windows.openFrom(log);
    // As many as the pages open at once.
    SetWindowsPerSecond(5);
    const bool opened = NavigateAndWait(browser.get(), log, address) &&
                        WaitUntil([&] { return windows.loaded(leaves, "leaf"); }, 3 * velm::test::kWaitLimitMs);
    SetWindowsPerSecond(kDefaultWindowsPerSecond);
    return opened;
  }

  QTemporaryDir folder;
  velm::test::LoopbackHttpServer server;
  std::unique_ptr<WebBrowser> browser;
  std::optional<DesktopDownloadsFolder> downloads;
  decltype(PageDownloads::Confirm) savedConfirm;
  decltype(PageDownloads::SaveAs) savedSaveAs;
  bool hold = false;
  std::function<void(bool)> heldConfirm;
  std::function<void(const QString&)> heldSaveAs;
  QStringList questions, proposals, statuses;
  int presses = 0;
  bool confirmAnswer = false;
  QString saveTo;
};

// The script of a page the user clicked his way to clicks a download link of
// its own: it is asked about and, with
// yes, saved where the save dialog says. Refused, nothing is written, and
// what the script starts next is refused without another question.
TEST_F(PageDownloadsTest, ADownloadTheScriptStartedIsAskedAboutFirst) {
  server.setPage("/page", R"(<html><body><script>
    function grab(name) {
      var a = document.createElement('a');
      a.href = '/report.txt';
      a.download = name;
      document.body.appendChild(a);
      a.click();
    }
    setTimeout(function () { grab('first.html'); }, 100);
  </script></body></html>)");
  // The user clicks his way there: that click is not the new page's.
  server.setPage("/start", "<html><body style='margin:0'><a href='/page' "
                           "style='display:block;width:400px;height:200px'>go</a>" + kSeesPresses + "</body></html>");
  confirmAnswer = true;
  saveTo = folder.filePath("chosen.html");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/start")));
  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; })) << statuses.join('\n').toStdString();
  EXPECT_EQ(Read(saveTo), "report-body");
  EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion("127.0.0.1", "first.html")}));
  EXPECT_EQ(proposals, QStringList({folder.filePath("downloads/first.html")}));

  confirmAnswer = false;
  statuses.clear();
  engine()->page()->runJavaScript("grab('evil.html'); setTimeout(function () { grab('again.html'); }, 200);");
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; })) << statuses.join('\n').toStdString();
  EXPECT_EQ(statuses, QStringList({"Download refused: evil.html", "Download refused: again.html"}));
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(proposals.size(), 1);
  EXPECT_TRUE(written().isEmpty()) << written().join(' ').toStdString();
  EXPECT_EQ(Downloads::activeCount(), 0);
}

// A click of the user saves where the save dialog says, with no other
// question; the status text names the file.
TEST_F(PageDownloadsTest, AClickedDownloadIsSavedWhereTheUserSaid) {
  server.setPage("/page", "<html><body style='margin:0'><a id='l' href='/report.txt' download='report.txt' "
                          "style='display:block;width:400px;height:200px'>get</a>" + kSeesPresses + "</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  saveTo = folder.filePath("mine.txt");
  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; })) << statuses.join('\n').toStdString();
  EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  EXPECT_EQ(proposals, QStringList({folder.filePath("downloads/report.txt")}));
  EXPECT_EQ(Read(saveTo), "report-body");
  EXPECT_EQ(statuses, QStringList({"Downloading mine.txt to " + QDir::toNativeSeparators(folder.path()),
                                   "Downloaded " + QDir::toNativeSeparators(saveTo)}));
  EXPECT_TRUE(written().isEmpty());

  // Cancelled in the save dialog: nothing is written.
  saveTo.clear();
  statuses.clear();
  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return !statuses.isEmpty(); }));
  EXPECT_EQ(statuses, QStringList({"Download refused: report.txt"}));
  EXPECT_TRUE(written().isEmpty());
  EXPECT_TRUE(questions.isEmpty());
  // The dialog opened in the folder the user chose last.
  EXPECT_EQ(proposals.value(1), folder.filePath("report.txt"));
}

// A download is the user's only when his own action started it. What the
// page's script starts from its own handler of his press or key on the
// document (on plain text, in a text field), or on a timer after his click,
// is the page's: asked about, naming the page's site, and held under the
// bound on disk while nobody answers, also with the main thread late as the
// engine hands it over.
TEST_F(PageDownloadsTest, WhatThePagesScriptStartsOnTheUsersActionIsThePages) {
  server.setRoute("/big.bin", Large('m'));
  const QByteArray text = "<input id=f style='display:block;width:400px;height:200px;margin:0'><p>plain text</p>";
  const auto handler = [](const char* event, const char* start) {
    return "<script>document.addEventListener('" + QByteArray(event) + "', function () { " + start + " });</script>";
  };
  struct Case {
    const char* name;
    QByteArray page;
    bool key;
  };
  const Case cases[] = {
      {"mousedown", handler("mousedown", "grab('/big.bin', 'big.bin');"), false},
      {"keydown", handler("keydown", "grab('/big.bin', 'big.bin');"), true},
      {"timer", handler("click", "setTimeout(function () { grab('/big.bin', 'big.bin'); }, 300);"), false},
  };
  hold = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetAnswers();
    proposals.clear();
    QPointer<QWebEngineDownloadRequest> download;
    auto busy = BusyAtHandOver(&download, text + c.page + kGrab + kSeesPresses);
    // The engine's own files sit in the data folder until it hands them over.
    DiskSampler sampler(
        {PageDownloads::StagingFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)});
    ASSERT_TRUE(Click(busy.get()));
    if (c.key) QTest::keyClick(busy->view()->focusProxy() ? busy->view()->focusProxy() : busy->view(), Qt::Key_A);
    ASSERT_TRUE(WaitHandedOver(download));
    sampler.stop();
    const auto [file, most] = sampler.most();
    EXPECT_LE(most, PageDownloads::kMaxWaitingBytes) << file;
    EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion("127.0.0.1", "big.bin")}));
    EXPECT_TRUE(proposals.isEmpty()) << proposals.join('\n').toStdString();
    heldConfirm(false);
    ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Download refused: big.bin"); }))
        << statuses.join('\n').toStdString();
    EXPECT_TRUE(written().isEmpty());
  }
}

// Two downloads at once while the main thread is late as the engine hands
// them over: the user's click on a link, and the page's own from its handler
// of the same press. Each goes to its owner: his goes on whole while he
// chooses, asked of the server once; the page's never gets his save dialog.
TEST_F(PageDownloadsTest, TwoDownloadsAtOnceGoToTheirOwnersOnALateMainThread) {
  velm::test::LoopbackHttpServer::Response plain;
  plain.contentType = "application/octet-stream";
  plain.body = QByteArray(qint64(60) << 20, 'g');
  plain.body.replace(0, 5, "first");
  plain.headers.append({QByteArray("Content-Disposition"), QByteArray("attachment; filename=plain60.bin")});
  server.setRoute("/plain", plain);
  server.setRoute("/big.bin", Large('q'));
  QList<QPointer<QWebEngineDownloadRequest>> downloads;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest* d) { downloads << d; });
  const auto users = [&]() -> QWebEngineDownloadRequest* {
    for (const auto& d : downloads)
      if (d && d->url().path() == "/plain") return d;
    return nullptr;
  };
  hold = true;
  QPointer<QWebEngineDownloadRequest> first;
  auto busy = BusyAtHandOver(&first, "<a href=/plain style='display:block;width:400px;height:200px'>plain</a>" +
                                         kGrab + kSeesPresses +
                                         "<script>document.addEventListener('mousedown', function () {"
                                         " grab('/big.bin', 'big.bin'); });</script>");
  ASSERT_TRUE(Click(busy.get()));
  // The page's question may come first: refused, his dialog follows.
  ASSERT_TRUE(WaitUntil([&] {
    if (heldConfirm) std::exchange(heldConfirm, nullptr)(false);
    return bool(heldSaveAs);
  }));
  ASSERT_TRUE(WaitUntil([&] { return users() && users()->isFinished(); }, 3 * velm::test::kWaitLimitMs));
  EXPECT_EQ(users()->state(), QWebEngineDownloadRequest::DownloadCompleted) << statuses.join('\n').toStdString();
  const QString target = folder.filePath("plain.bin");
  heldSaveAs(target);
  ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Downloaded " + target); })) << statuses.join('\n').toStdString();
  EXPECT_TRUE(Read(target) == plain.body) << QFileInfo(target).size() << " bytes saved";
  EXPECT_EQ(server.requestCount("/plain"), 1);
  EXPECT_EQ(proposals, QStringList({folder.filePath("downloads/plain60.bin")}));
  for (const QString& question : questions) EXPECT_EQ(question, UnaskedDownloadQuestion("127.0.0.1", "big.bin"));
  EXPECT_TRUE(written().isEmpty());
}

// Several downloads the user starts one after another each get their save
// dialog in turn: none is refused because another's dialog is open.
TEST_F(PageDownloadsTest, TheUsersDownloadsOneAfterAnotherEachAskWhereInTurn) {
  const QByteArray names[] = {"one", "two", "three"};
  QByteArray page = "<html><body style='margin:0'>";
  for (const QByteArray& name : names) {
    velm::test::LoopbackHttpServer::Response r;
    r.contentType = "application/octet-stream";
    r.body = name.repeated(100000);
    r.headers.append({QByteArray("Content-Disposition"), "attachment; filename=" + name + ".bin"});
    server.setRoute("/" + name, r);
    page += "<a href=/" + name + " style='display:block;width:400px;height:100px'>" + name + "</a>";
  }
  server.setPage("/page", page + kSeesPresses + "</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  int requested = 0;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest*) { ++requested; });
  hold = true;
  // Each click as soon as the last one's download has come.
  for (int at = 0; at < 3; ++at) {
    const int seen = presses;
    for (int attempt = 0; attempt < 4 && presses == seen; ++attempt) {
      QWidget* target = engine()->view()->focusProxy() ? engine()->view()->focusProxy() : engine()->view();
      QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50 + 100 * at));
      WaitUntil([&] { return presses > seen; });
    }
    ASSERT_TRUE(WaitUntil([&] { return requested > at; })) << at;
  }
  for (int at = 0; at < 3; ++at) {
    ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs); })) << at;
    EXPECT_EQ(proposals.size(), at + 1);
    std::exchange(heldSaveAs, nullptr)(folder.filePath(QString::fromLatin1(names[at])));
  }
  ASSERT_TRUE(WaitUntil([&] { return statuses.filter("Downloaded ").size() == 3; })) << statuses.join('\n').toStdString();
  EXPECT_TRUE(statuses.filter("refused").isEmpty()) << statuses.join('\n').toStdString();
  EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  for (const QByteArray& name : names) EXPECT_EQ(Read(folder.filePath(QString::fromLatin1(name))), name.repeated(100000));
}

// A click belongs to the document it was made on: the same address loaded
// again by the program (its reload, or the address box's Enter) brings a new
// document, whose script's download is asked about.
TEST_F(PageDownloadsTest, TheClickOnADocumentDoesNotCountForItsReload) {
  // The first load only counts; each later one's script downloads by itself.
  server.setPage("/again", "<html><body style='margin:0'><div style='width:400px;height:200px'>x</div>" + kSeesPresses +
                               R"(<script>
    var n = Number(sessionStorage.getItem('loads') || 0) + 1;
    sessionStorage.setItem('loads', n);
    if (n > 1) setTimeout(function () {
      var a = document.createElement('a');
      a.href = '/report.txt';
      a.download = 'again' + n + '.txt';
      document.body.appendChild(a);
      a.click();
    }, 100);
  </script></body></html>)");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/again")));
  const std::function<void()> loadsAgain[] = {[&] { browser->Refresh(); },
                                              [&] { browser->Navigate(server.url("/again")); }};
  int round = 0;
  for (const auto& again : loadsAgain) {
    ++round;
    ASSERT_TRUE(Click());
    again();
    ASSERT_TRUE(WaitUntil([&] { return !statuses.isEmpty(); })) << round;
    EXPECT_EQ(questions.size(), round) << round;
    EXPECT_TRUE(proposals.isEmpty()) << round;
    EXPECT_EQ(statuses.value(0), QString("Download refused: again%1.txt").arg(round + 1)) << round;
    statuses.clear();
  }
  EXPECT_TRUE(written().isEmpty());
}

// While the question or the save dialog is open, the engine goes on: another
// page loads meanwhile, and the download starts once they are answered.
TEST_F(PageDownloadsTest, AnOpenQuestionOrSaveDialogHoldsNoOtherPage) {
  server.setPage("/page", "<html><body><script>function grab(name) { var a = document.createElement('a');"
                          "a.href = '/report.txt'; a.download = name; document.body.appendChild(a); a.click(); }"
                          "</script></body></html>");
  server.setPage("/other", "<html><head><title>other</title></head><body>other</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  auto second = MakeBrowser(Engine::WebEngine);
  EventLog secondLog(second.get());
  hold = true;

  engine()->page()->runJavaScript("grab('asked.txt');");
  ASSERT_TRUE(WaitUntil([&] { return bool(heldConfirm); }, 30000));
  EXPECT_TRUE(NavigateAndWait(second.get(), secondLog, server.url("/other") + "?during-question"));
  heldConfirm(true);
  ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs); }, 30000));
  EXPECT_EQ(proposals, QStringList({folder.filePath("downloads/asked.txt")}));
  EXPECT_TRUE(NavigateAndWait(second.get(), secondLog, server.url("/other") + "?during-dialog"));
  EXPECT_FALSE(QFile::exists(folder.filePath("asked.txt")));
  EXPECT_TRUE(written().isEmpty()) << "nothing is written among the user's files before the answer";
  heldSaveAs(folder.filePath("asked.txt"));
  ASSERT_TRUE(WaitUntil([&] { return Read(folder.filePath("asked.txt")) == "report-body"; }, 30000));

  // Refused in the open dialog: nothing is written.
  heldConfirm = nullptr;
  engine()->page()->runJavaScript("grab('no.txt');");
  ASSERT_TRUE(WaitUntil([&] { return bool(heldConfirm); }, 30000));
  heldConfirm(false);
  ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Download refused: no.txt"); }, 30000));
  EXPECT_FALSE(QFile::exists(folder.filePath("no.txt")));
}

// The question names the host of the document that started the download (a
// frame's, not its page's), and a "No" to a page holds for the pop-ups it
// opens: their downloads are refused without another question.
TEST_F(PageDownloadsTest, TheQuestionNamesTheFrameAndANoHoldsForThePagesPopups) {
  const QString frameHost = QString(kOtherTestHost) + ":" + QString::number(QUrl(server.url("/")).port());
  const QByteArray grab = "<script>function grab(name) { var a = document.createElement('a');"
                          "a.href = '/report.txt'; a.download = name; document.body.appendChild(a); a.click(); }</script>";
  server.setPage("/frame", "<html><body>" + grab + "<script>setTimeout(function () { grab('framed.txt'); }, 100);"
                           "</script></body></html>");
  server.setPage("/top", "<html><body><iframe src='http://" + frameHost.toUtf8() + "/frame'></iframe></body></html>");
  server.setPage("/popup", "<html><body>" + grab + "<script>setTimeout(function () { grab('popped.txt'); }, 100);"
                           "</script></body></html>");
  server.setPage("/opener", "<html><body>opener</body></html>");
  confirmAnswer = false;
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/top")));
  ASSERT_TRUE(WaitUntil([&] { return !questions.isEmpty(); }, 30000));
  EXPECT_EQ(questions[0], UnaskedDownloadQuestion(kOtherTestHost, "framed.txt"));

  std::unique_ptr<TEmbeddedWB> popup;
  QStringList popupStatuses;
  log.onNewWindow = [&](NewWindow2Args* args) {
    popup = std::make_unique<TEmbeddedWB>();
    QObject::connect(popup.get(), &WebBrowser::StatusTextChange, popup.get(),
                     [&](WebBrowser*, const QString& text) { popupStatuses << text; });
    args->browser = popup.get();
  };
  // The page's script opens a pop-up, whose own script starts a download.
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/opener")));
  engine()->page()->runJavaScript("window.open('/popup', 'p');");
  ASSERT_TRUE(WaitUntil([&] { return popupStatuses.contains("Download refused: popped.txt"); }, 60000))
      << popupStatuses.join('\n').toStdString();
  EXPECT_EQ(questions.size(), 1) << questions.join('\n').toStdString();
  EXPECT_TRUE(written().isEmpty());
}

// A sandboxed frame's download names the site its address came from when
// its link says where it goes, and nobody when nothing does, never the page
// around it; a local page's names the page's file, without query or fragment.
TEST_F(PageDownloadsTest, TheQuestionNamesTheDocumentThatStartedIt) {
  ClaimWait wait(velm::test::kWaitLimitMs / 4);
  const QString frameHost = QString(kOtherTestHost) + ":" + QString::number(QUrl(server.url("/")).port());
  for (const char* name : {"grabbed", "attached"}) {
    velm::test::LoopbackHttpServer::Response file;
    file.contentType = "application/octet-stream";
    file.body = name;
    file.headers << qMakePair(QByteArray("Content-Disposition"), "attachment; filename=" + QByteArray(name) + ".bin");
    server.setRoute("/" + QByteArray(name), file);
  }
  velm::test::LoopbackHttpServer::Response boxed;
  boxed.body = "<html><body>" + kGrab + "<script>grab('/grabbed');"
               "addEventListener('message', function () { location.href = '/attached'; });</script></body></html>";
  boxed.headers << qMakePair(QByteArray("Content-Security-Policy"), QByteArray("sandbox allow-scripts allow-downloads"));
  server.setRoute("/boxed", boxed);
  server.setPage("/top", "<html><body><iframe id='f' src='http://" + frameHost.toUtf8() + "/boxed'></iframe></body></html>");
  confirmAnswer = true;  // and cancelled in the save dialog: each download is asked about
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/top")));
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 1; })) << questions.join('\n').toStdString();
  // The frame's script goes to a download by itself, with no link to claim it.
  engine()->page()->runJavaScript("document.getElementById('f').contentWindow.postMessage('go', '*');");
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 2; })) << questions.join('\n').toStdString();

  QTemporaryDir local;
  ASSERT_TRUE(local.isValid());
  QFile page(local.filePath("page.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><body>" + kGrab + "<script>grab('data:application/octet-stream,local', 'local.bin');</script></body></html>");
  page.close();
  QUrl address = QUrl::fromLocalFile(page.fileName());
  address.setQuery("q=1");
  address.setFragment("part");
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, address.toString()));
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 3; })) << questions.join('\n').toStdString();
  EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion(kOtherTestHost, "grabbed.bin"),
                                    UnaskedDownloadQuestion("(no site)", "attached.bin"),
                                    UnaskedDownloadQuestion(QUrl::fromLocalFile(page.fileName()).toString(), "local.bin")}));
  EXPECT_TRUE(written().isEmpty());
}

// A window a page opened names its opener only in the document the opener
// made there (about:blank, which has the opener's origin): once the opener
// sends it elsewhere, what that document's sandboxed frame asks and
// downloads by itself names nobody, and so does an address typed there.
TEST_F(PageDownloadsTest, AWindowsLaterDocumentsAreNeverNamedByItsOpener) {
  ClaimWait wait(velm::test::kWaitLimitMs / 4);
  const QByteArray other = "http://" + QByteArray(kOtherTestHost) + ":" + QByteArray::number(server.port());
  velm::test::LoopbackHttpServer::Response notes;
  notes.contentType = "application/octet-stream";
  notes.body = "notes";
  notes.headers << qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=notes.bin"));
  server.setRoute("/notes.bin", notes);
  server.setPage("/partner", "<html><body>partner<iframe sandbox='allow-scripts allow-modals allow-downloads' srcdoc=\""
                             "<script>alert('framed'); var a = document.createElement('a'); a.href = '/notes.bin';"
                             " document.documentElement.appendChild(a); a.click();</script>\"></iframe></body></html>");
  server.setPage("/opener", "<html><body><script>var w = open('about:blank');"
                            "w.document.write('<script>alert(\"made by the opener\")<\\/script>'); w.document.close();"
                            "</script></body></html>");
  confirmAnswer = false;
  EventLog log(browser.get());
  std::unique_ptr<TEmbeddedWB> popup;
  log.onNewWindow = [&](NewWindow2Args* args) {
    popup = std::make_unique<TEmbeddedWB>();
    args->browser = popup.get();
  };
  QStringList asked;  // what the window's dialogs asked, with their headings
  const auto answerDialog = [&] {
    if (!WaitUntil([&] { return popup && popup->pageDialog()->pending(); })) return false;
    asked << popup->pageDialog()->message() + ": " + popup->pageDialog()->heading();
    popup->pageDialog()->accept();
    return true;
  };
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/opener")));
  ASSERT_TRUE(answerDialog());
  // The opener sends its window to another site's page.
  engine()->page()->runJavaScript("w.location = '" + QString(other) + "/partner';");
  ASSERT_TRUE(answerDialog());
  ASSERT_TRUE(WaitUntil([&] { return questions.size() == 1; })) << statuses.join('\n').toStdString();
  // The user types an address without a site into the window.
  popup->Navigate("data:text/html,%3Cscript%3Ealert('typed')%3C/script%3E");
  ASSERT_TRUE(answerDialog());
  EXPECT_EQ(asked, QStringList({"made by the opener: The page at 127.0.0.1 says:", "framed: The page at (no site) says:",
                                "typed: The page at (no site) says:"}));
  EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion("(no site)", "notes.bin")}));
  EXPECT_TRUE(written().isEmpty());
}

// A download that has not ended counts for its page and for the program,
// also once its page is gone.
TEST_F(PageDownloadsTest, ADownloadInProgressIsCounted) {
  velm::test::LoopbackHttpServer::Response stall;
  stall.contentType = "application/octet-stream";
  stall.body = QByteArray(4096, 'x');
  stall.neverFinish = true;
  server.setRoute("/big.bin", stall);
  server.setPage("/page", "<html><body style='margin:0'><a href='/big.bin' download "
                          "style='display:block;width:400px;height:200px'>get</a>" + kSeesPresses + "</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  QPointer<QWebEngineDownloadRequest> download;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest* d) { download = d; });
  saveTo = folder.filePath("big.bin");
  const int before = Downloads::activeCount();
  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return download && download->receivedBytes() > 0; }));
  EXPECT_EQ(browser->activeDownloads(), 1);
  EXPECT_EQ(Downloads::activeCount(), before + 1);
  browser.reset();
  EXPECT_EQ(Downloads::activeCount(), before + 1);
  ASSERT_TRUE(download);
  download->cancel();
  ASSERT_TRUE(WaitUntil([&] { return Downloads::activeCount() == before; }));
}

// A fast server's large download keeps no more than the bound on disk while
// its question waits, and is saved whole once the user has answered.
TEST_F(PageDownloadsTest, ADownloadWaitingForItsAnswerKeepsLittleOnDisk) {
  const qint64 size = qint64(100) << 20;
  velm::test::LoopbackHttpServer::Response big;
  big.contentType = "application/octet-stream";
  big.body = QByteArray(size, 'z');
  server.setRoute("/big.bin", big);
  server.setPage("/page", "<html><body>" + kGrab + "</body></html>");
  server.setPage("/other", "<html><head><title>other</title></head><body>other</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  QPointer<QWebEngineDownloadRequest> download;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest* d) { download = d; });
  qint64 most = 0;
  QTimer sampler;
  sampler.callOnTimeout([&] { most = std::max(most, StagedBytes()); });
  sampler.start(5);
  hold = true;

  engine()->page()->runJavaScript("grab('/big.bin', 'big.bin');");
  ASSERT_TRUE(WaitUntil([&] { return bool(heldConfirm); }));
  // Held by the engine (or dropped for growing past the bound); another
  // page loads meanwhile, and still the download waits within its bound.
  ASSERT_TRUE(WaitUntil([&] {
    return !download || download->isPaused() || download->isFinished() || StagedBytes() > PageDownloads::kMaxWaitingBytes;
  }));
  auto second = MakeBrowser(Engine::WebEngine);
  EventLog secondLog(second.get());
  EXPECT_TRUE(NavigateAndWait(second.get(), secondLog, server.url("/other")));
  most = std::max(most, StagedBytes());
  EXPECT_LE(most, PageDownloads::kMaxWaitingBytes);
  EXPECT_TRUE(written().isEmpty());

  sampler.stop();
  heldConfirm(true);
  ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs); }));
  heldSaveAs(folder.filePath("big.bin"));
  ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Downloaded " + folder.filePath("big.bin")); }, 180000))
      << statuses.join('\n').toStdString();
  EXPECT_EQ(QFileInfo(folder.filePath("big.bin")).size(), size);
  EXPECT_EQ(StagedBytes(), 0);
}

// The bound holds on disk at every moment, also while the main thread is
// busy as the engine hands a download over: the engine writes on meanwhile,
// into a file of its own, and its reports of the bytes come late (and stop
// once it is paused). What it wrote past the bound goes at once, and the
// download, fetched again after the answer, is saved whole.
TEST_F(PageDownloadsTest, AWaitingDownloadStaysUnderItsBoundWhileTheEnginesReportsAreLate) {
  velm::test::LoopbackHttpServer::Response big = Large('y');
  server.setRoute("/big.bin", big);
  QPointer<QWebEngineDownloadRequest> download;
  auto busy = BusyAtHandOver(&download);
  // The engine's own files sit in the data folder until it hands them over.
  DiskSampler sampler({PageDownloads::StagingFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)});
  hold = true;

  busy->page()->runJavaScript("grab('/big.bin', 'big.bin');");
  ASSERT_TRUE(WaitHandedOver(download));
  sampler.stop();
  const auto [file, most] = sampler.most();
  EXPECT_LE(most, PageDownloads::kMaxWaitingBytes) << file;
  EXPECT_TRUE(written().isEmpty());

  heldConfirm(true);
  ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs); }));
  heldSaveAs(folder.filePath("big.bin"));
  ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Downloaded " + folder.filePath("big.bin")); }))
      << statuses.join('\n').toStdString();
  EXPECT_EQ(Read(folder.filePath("big.bin")), big.body);
  EXPECT_EQ(StagedBytes(), 0);
}

// A dropped download is fetched again only where the same request gives the
// same file again. A form's post and a blob are not asked for again, and
// their question says so; a link that gives another file the second time
// leaves the user's file as it was.
TEST_F(PageDownloadsTest, ADroppedDownloadIsFetchedAgainOnlyAsTheSameFile) {
  server.setRoute("/posted", Large('p', "posted.bin"));
  int onceAsked = 0;
  server.setHandler([&](const velm::test::LoopbackHttpServer::Request& request) {
    // One time only: asked again, the link gives another file.
    velm::test::LoopbackHttpServer::Response r = Large(request.path == "/once" && onceAsked++ == 0 ? 'o' : 'x');
    if (request.path != "/once") r.status = 404;
    return r;
  });
  struct Case {
    const char* start;
    QString saved;
  };
  const Case cases[] = {
      {"document.body.innerHTML = '<form method=post action=/posted><input name=q value=1></form>';"
       "document.forms[0].submit();",
       "The download of posted.bin was dropped: it grew past 16 MB while it waited for your answer, "
       "and it cannot be fetched again"},
      {"var a = document.createElement('a'); a.download = 'blob.bin';"
       "a.href = URL.createObjectURL(new Blob([new Uint8Array(48 << 20)])); document.body.appendChild(a); a.click();",
       "The download of blob.bin was dropped: it grew past 16 MB while it waited for your answer, "
       "and it cannot be fetched again"},
      {"grab('/once', 'once.bin');", "The download of once.bin failed: fetched again, the site gave another file"},
  };
  const QString target = folder.filePath("once.bin");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  saveTo = target;
  confirmAnswer = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ForgetAnswers();
    QPointer<QWebEngineDownloadRequest> download;
    auto busy = BusyAtHandOver(&download);
    hold = true;
    busy->page()->runJavaScript(c.start);
    ASSERT_TRUE(WaitHandedOver(download));
    const bool fetchable = c.saved.contains("fetched again,");
    EXPECT_EQ(questions.value(0).contains("It cannot be fetched again"), !fetchable) << questions.value(0).toStdString();
    // The watch drops the download on a thread of its own, which a busy
    // machine runs late, and the drop cancels it; the engine may also have
    // written it whole before the pause reached it (its file emptied by the
    // watch meanwhile), and it is dropped as it ends. The answer is given
    // once it has ended, as it is the dropped download's answer this checks.
    // What waits in the staging folder does not tell: the file may not have
    // reached it yet (the engine moves it there late), and an answer given
    // before the drop saves the download whole.
    ASSERT_TRUE(WaitUntil([&] { return download && download->isFinished(); }))
        << "state " << (download ? int(download->state()) : -1);
    hold = false;
    heldConfirm(true);
    ASSERT_TRUE(WaitUntil([&] { return statuses.contains(c.saved); })) << statuses.join('\n').toStdString();
    EXPECT_EQ(Read(target), "old");
    EXPECT_TRUE(WaitUntil([&] { return StagedBytes() == 0; }));
  }
  EXPECT_EQ(server.requestCount("/posted"), 1);
  EXPECT_EQ(onceAsked, 2);
  EXPECT_TRUE(written().isEmpty());
}

// The download the user asked for himself (a form he submitted, a link he
// clicked) is his: however late the main thread hears of it, it is never
// emptied, dropped or fetched again; it goes on while he chooses where it
// goes, past any bound, and is saved whole, asked of the server once.
TEST_F(PageDownloadsTest, TheUsersOwnDownloadGoesOnWhileHeChoosesWhereItGoes) {
  const auto attachment = [](char fill, const QByteArray& name) {
    velm::test::LoopbackHttpServer::Response r;
    r.contentType = "application/octet-stream";
    r.body = QByteArray(qint64(60) << 20, fill);
    r.body.replace(0, 5, "first");
    r.headers.append({"Content-Disposition", "attachment; filename=" + name});
    return r;
  };
  const auto exported = attachment('e', "export60.bin");
  const auto plain = attachment('g', "plain60.bin");
  const auto once = attachment('o', "once60.bin");
  server.setRoute("/export", exported);
  server.setRoute("/plain", plain);
  // A one-time link: the file once, then gone.
  server.setHandler([&](const velm::test::LoopbackHttpServer::Request& request) {
    if (request.path == "/once" && server.requestCount("/once") == 1) return once;
    velm::test::LoopbackHttpServer::Response gone;
    gone.status = 410;
    gone.body = "gone";
    return gone;
  });
  const QByteArray block = "style='display:block;width:400px;height:200px;margin:0;padding:0;border:0'";
  struct Case {
    QByteArray page, path, method;
    const velm::test::LoopbackHttpServer::Response* file;
  };
  const Case cases[] = {
      {"<form method=post action=/export><input type=hidden name=q value=1><button " + block +
           ">Export</button></form>",
       "/export", "POST", &exported},
      {"<a href=/once " + block + ">once</a>", "/once", "GET", &once},
      {"<a href=/plain " + block + ">plain</a>", "/plain", "GET", &plain},
  };
  hold = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    statuses.clear();
    heldSaveAs = nullptr;
    QPointer<QWebEngineDownloadRequest> download;
    auto busy = BusyAtHandOver(&download, c.page + kSeesPresses);
    ASSERT_TRUE(Click(busy.get()));
    ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs); }));
    // He takes his time in the save dialog: the download goes on meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return !download || download->isFinished(); }, 3 * velm::test::kWaitLimitMs));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->state(), QWebEngineDownloadRequest::DownloadCompleted) << statuses.join('\n').toStdString();
    const QString target = folder.filePath(QString::fromLatin1(c.path.mid(1)) + ".bin");
    heldSaveAs(target);
    ASSERT_TRUE(WaitUntil([&] {
      return statuses.contains("Downloaded " + target) || !statuses.filter("The download of").isEmpty();
    })) << statuses.join('\n').toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    EXPECT_TRUE(Read(target) == c.file->body) << QFileInfo(target).size() << " bytes saved";
    const auto asked = server.requests();
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [&](const auto& r) { return r.path == c.path; }), 1);
    for (const auto& r : asked) {
      if (r.path == c.path) {
        EXPECT_EQ(r.method, c.method);
      }
    }
    EXPECT_EQ(StagedBytes(), 0);
  }
  EXPECT_TRUE(written().isEmpty());
  EXPECT_EQ(Downloads::activeCount(), 0);
}

// A download that fails ends: the status says so once, it counts no more
// among the downloads in progress, and it is not asked for again. A page's
// download dropped while it waited and fetched again for the user's yes,
// and a link the user clicked, both of which the server no longer has.
TEST_F(PageDownloadsTest, AFailedDownloadEnds) {
  velm::test::LoopbackHttpServer::Response gone;
  gone.status = 410;
  gone.body = "gone";
  server.setRoute("/gone", gone);
  const auto failedOnce = [&](const QString& name) {
    return statuses.filter(QRegularExpression("^The download of " + QRegularExpression::escape(name) + " failed: ")).size() == 1;
  };
  const auto ends = [&](const QString& name, TEmbeddedWB* page) {
    EXPECT_TRUE(failedOnce(name)) << statuses.join('\n').toStdString();
    EXPECT_TRUE(statuses.last().startsWith("The download of " + name + " failed: ")) << statuses.join('\n').toStdString();
    EXPECT_EQ(page->activeDownloads(), 0);
    EXPECT_EQ(Downloads::activeCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return StagedBytes() == 0; }));
  };
  confirmAnswer = true;
  saveTo = folder.filePath("once.bin");
  {
    // The page's: dropped past the bound while the main thread was late; the
    // user says yes, and the link, asked again, is gone.
    QPointer<QWebEngineDownloadRequest> download;
    auto busy = BusyAtHandOver(&download);
    server.setRoute("/once", Large('o', "once.bin"));
    hold = true;
    busy->page()->runJavaScript("grab('/once', 'once.bin');");
    ASSERT_TRUE(WaitHandedOver(download));
    ASSERT_TRUE(WaitUntil([] { return StagedBytes() <= PageDownloads::kMaxWaitingBytes; }));
    server.setRoute("/once", gone);
    hold = false;
    heldConfirm(true);
    ASSERT_TRUE(WaitUntil([&] { return failedOnce("once.bin"); })) << statuses.join('\n').toStdString();
    ASSERT_TRUE(velm::test::LetTimersRun(100));
    ends("once.bin", busy.get());
    EXPECT_EQ(server.requestCount("/once"), 2);
  }
  {
    // The user's: he clicks a link whose file is gone, and saves it.
    server.setPage("/page", "<html><body style='margin:0'><a href='/gone' download='gone.bin' "
                            "style='display:block;width:400px;height:200px'>get</a>" + kSeesPresses + "</body></html>");
    EventLog log(browser.get());
    ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
    statuses.clear();
    hold = true;
    heldSaveAs = nullptr;
    QPointer<QWebEngineDownloadRequest> download;
    QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                     [&](QWebEngineDownloadRequest* d) { download = d; });
    ASSERT_TRUE(Click());
    ASSERT_TRUE(WaitUntil([&] { return bool(heldSaveAs) && download && download->isFinished(); }))
        << statuses.join('\n').toStdString();
    heldSaveAs(folder.filePath("gone.bin"));
    ASSERT_TRUE(WaitUntil([&] { return failedOnce("gone.bin"); })) << statuses.join('\n').toStdString();
    ASSERT_TRUE(velm::test::LetTimersRun(100));
    ends("gone.bin", engine());
    EXPECT_EQ(server.requestCount("/gone"), 1);
  }
  EXPECT_TRUE(written().isEmpty());
  EXPECT_FALSE(QFile::exists(folder.filePath("once.bin")));
}

// Five pop-ups of one page that each start a download raise one question
// between them; the others are refused, and so is everything after a "No".
TEST_F(PageDownloadsTest, APageAndItsPopupsAskOneQuestionAtATime) {
  server.setPage("/popup", "<html><body>" + kGrab + "<script>setTimeout(function () { grab('/report.txt', 'popped.txt'); }, 50);"
                           "</script></body></html>");
  server.setPage("/opener", "<html><body>opener<script>"
                            "for (var i = 0; i < 5; ++i) window.open('/popup?' + i, 'p' + i);</script></body></html>");
  Windows popups;
  EventLog log(browser.get());
  popups.openFrom(log);
  int requested = 0;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest*) { ++requested; });
  hold = true;
  // As many as the page opens at once.
  SetWindowsPerSecond(5);
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/opener")));
  const QString refused = "Download refused: popped.txt";
  // Six pages load here: a busy machine takes its time.
  ASSERT_TRUE(WaitUntil([&] { return requested == 5 && popups.statuses.count(refused) == 4; }, 3 * velm::test::kWaitLimitMs))
      << requested << " requested of " << server.requestCount("/report.txt") << " asked of the server, "
      << popups.byAddress.size() << " pop-ups: " << popups.statuses.join(", ").toStdString();
  EXPECT_EQ(popups.byAddress.size(), 5u);
  // Asked once the site that started it is known (the moment a claim may take).
  ASSERT_TRUE(WaitUntil([&] { return heldConfirm != nullptr; }));
  EXPECT_EQ(questions.size(), 1) << questions.join('\n').toStdString();

  heldConfirm(false);
  ASSERT_TRUE(WaitUntil([&] { return popups.statuses.count(refused) == 5; }));
  // The "No" holds for the pop-ups and their page.
  popups.byAddress["/popup0"]->page()->runJavaScript("grab('/report.txt', 'later.txt');");
  ASSERT_TRUE(WaitUntil([&] { return popups.statuses.contains("Download refused: later.txt"); }));
  EXPECT_EQ(questions.size(), 1);
  EXPECT_TRUE(written().isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return StagedBytes() == 0; }));
  SetWindowsPerSecond(kDefaultWindowsPerSecond);
}

// A page's windows stay one group when a window between them closes: the
// pop-ups of a closed pop-up still ask one question at a time with the page
// that opened it, and a "No" to that page holds for them.
TEST_F(PageDownloadsTest, APagesWindowsStayOneGroupWhenAWindowBetweenThemCloses) {
  server.setPage("/leaf", "<html><body>" + kGrab + "<script>document.title = 'leaf';</script></body></html>");
  server.setPage("/middle", "<html><body><script>window.open('/leaf?c', 'c'); window.open('/leaf?d', 'd');"
                            "</script></body></html>");
  server.setPage("/opener", "<html><body>" + kGrab + "<script>window.open('/middle', 'b');</script></body></html>");
  Windows windows;
  ASSERT_TRUE(OpenWindows(windows, server.url("/opener"), {"/leafc", "/leafd"})) << windows.byAddress.size();
  windows.byAddress.erase("/middle");
  hold = true;

  engine()->page()->runJavaScript("grab('/report.txt', 'first.txt');");
  ASSERT_TRUE(WaitUntil([&] { return bool(heldConfirm); }));
  windows.byAddress["/leafc"]->page()->runJavaScript("grab('/report.txt', 'meanwhile.txt');");
  ASSERT_TRUE(WaitUntil([&] { return windows.statuses.contains("Download refused: meanwhile.txt"); }))
      << windows.statuses.join('\n').toStdString();
  heldConfirm(false);
  windows.byAddress["/leafd"]->page()->runJavaScript("grab('/report.txt', 'after.txt');");
  ASSERT_TRUE(WaitUntil([&] { return windows.statuses.contains("Download refused: after.txt"); }))
      << windows.statuses.join('\n').toStdString();
  EXPECT_EQ(questions.size(), 1) << questions.join('\n').toStdString();
  EXPECT_TRUE(written().isEmpty());
}

// A window a page's script opened, and the windows it opens in turn, note
// who asked for each address and how, as a tab does: a plain link's
// download in the third window names the site of the document that started
// it, and is known to be asked for again the same way (no warning).
TEST_F(PageDownloadsTest, APopupsDownloadIsNamedByItsOwnRequest) {
  server.setRoute("/childC.bin", Large('c', "childC.bin"));
  server.setPage("/leaf", "<html><body>" + kGrab + "<script>document.title = 'leaf';</script></body></html>");
  server.setPage("/middle", "<html><body><script>window.open('/leaf?c', 'c'); window.open('/leaf?d', 'd');"
                            "</script></body></html>");
  server.setPage("/opener", "<html><body><script>window.open('/middle', 'b');</script></body></html>");
  Windows windows;
  ASSERT_TRUE(OpenWindows(windows, server.url("/opener"), {"/leafc", "/leafd"})) << windows.byAddress.size();
  hold = true;

  windows.byAddress["/leafc"]->page()->runJavaScript("grab('/childC.bin');");
  ASSERT_TRUE(WaitUntil([&] { return bool(heldConfirm); }));
  EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion("127.0.0.1", "childC.bin")}));
  heldConfirm(false);
  ASSERT_TRUE(WaitUntil([&] { return windows.statuses.contains("Download refused: childC.bin"); }))
      << windows.statuses.join('\n').toStdString();
  EXPECT_TRUE(written().isEmpty());
}

// Each download is judged by its own request, whatever else the page asks of
// the same address: a form's POST that downloads stays a POST when a frame
// loads the address by GET before the download comes, or while its question
// is open. Its question says it cannot be fetched again, and once dropped it
// is not asked for again by GET.
TEST_F(PageDownloadsTest, ADownloadIsJudgedByItsOwnRequest) {
  const auto asked = [&](const QByteArray& path, const QByteArray& method) {
    int n = 0;
    for (const auto& request : server.requests()) n += request.path == path && request.method == method;
    return n;
  };
  for (const bool getFirst : {true, false}) {
    SCOPED_TRACE(getFirst ? "a GET before the download comes" : "a GET while the question is open");
    const QByteArray path = getFirst ? "/export1" : "/export2";
    // The POST gives the file; a GET of the address, its form.
    server.setHandler([&, path, getFirst](const velm::test::LoopbackHttpServer::Request& request) {
      velm::test::LoopbackHttpServer::Response r;
      if (request.path != path) {
        r.status = 404;
      } else if (request.method == "POST") {
        r = Large('e', "export.bin");
        if (getFirst) r.holdUntil = [&, path] { return asked(path, "GET") > 0; };
      } else {
        r.body = "<html><body><form method=post><input name=q value=1></form></body></html>";
      }
      return r;
    });
    ForgetAnswers();
    QPointer<QWebEngineDownloadRequest> download;
    auto busy = BusyAtHandOver(&download);
    hold = true;
    const auto frameGets = [&] {
      busy->page()->runJavaScript("var f = document.createElement('iframe'); f.src = '" + QString::fromLatin1(path) +
                                  "'; document.body.appendChild(f);");
    };
    busy->page()->runJavaScript("document.body.insertAdjacentHTML('beforeend', '<form method=post action=" +
                                QString::fromLatin1(path) + "><input name=q value=1></form>');"
                                "document.forms[0].submit();");
    if (getFirst) {
      ASSERT_TRUE(WaitUntil([&] { return asked(path, "POST") == 1; }));
      frameGets();
    }
    ASSERT_TRUE(WaitHandedOver(download));
    if (!getFirst) {
      frameGets();
      ASSERT_TRUE(WaitUntil([&] { return asked(path, "GET") == 1; }));
    }
    EXPECT_EQ(questions, QStringList({UnaskedDownloadQuestion("127.0.0.1", "export.bin", true)}));
    // Answered once the watch has dropped the file (on a thread of its own).
    ASSERT_TRUE(WaitUntil([] { return StagedBytes() <= PageDownloads::kMaxWaitingBytes; }))
        << StagedBytes() << " bytes wait on disk";
    hold = false;
    saveTo = folder.filePath("export.bin");
    heldConfirm(true);
    EXPECT_TRUE(WaitUntil([&] {
      return statuses.contains("The download of export.bin was dropped: it grew past 16 MB while it waited for your "
                               "answer, and it cannot be fetched again");
    })) << statuses.join('\n').toStdString();
    EXPECT_EQ(asked(path, "POST"), 1);
    EXPECT_EQ(asked(path, "GET"), 1);
    EXPECT_FALSE(QFile::exists(saveTo));
  }
}

// The user's file under the chosen name stays as it is while the new
// download loads and when it fails, and the finished one takes its place in
// one step: at no moment is the name missing.
TEST_F(PageDownloadsTest, TheUsersFileStaysUntilTheNewOneTakesItsPlace) {
  velm::test::LoopbackHttpServer::Response stall;
  stall.contentType = "application/octet-stream";
  stall.body = QByteArray(4096, 'x');
  stall.neverFinish = true;
  server.setRoute("/stall.bin", stall);
  server.setPage("/page", "<html><body style='margin:0'><a id='l' href='/stall.bin' download='kept.txt' "
                          "style='display:block;width:400px;height:200px'>get</a>" + kSeesPresses + "</body></html>");
  const QString target = folder.filePath("kept.txt");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_DELETE | IN_MOVED_FROM), 0);
  QPointer<QWebEngineDownloadRequest> download;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest* d) { download = d; });
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  saveTo = target;

  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return download && download->receivedBytes() > 0 && !download->isPaused(); }));
  EXPECT_EQ(Read(target), "old");
  download->cancel();
  ASSERT_TRUE(WaitUntil([&] { return download->isFinished(); }));
  EXPECT_EQ(Read(target), "old");
  EXPECT_TRUE(WaitUntil([&] { return StagedBytes() == 0; }));

  bool changed = false;
  engine()->page()->runJavaScript("document.getElementById('l').href = '/report.txt';",
                                  [&](const QVariant&) { changed = true; });
  ASSERT_TRUE(WaitUntil([&] { return changed; }));
  statuses.clear();
  ASSERT_TRUE(Click());
  ASSERT_TRUE(WaitUntil([&] { return statuses.contains("Downloaded " + target); })) << statuses.join('\n').toStdString();
  EXPECT_EQ(Read(target), "report-body");
  // Nothing removed the name or moved the old file away first.
  QStringList gone;
  char events[8192];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len) gone << QString::fromUtf8(e->name);
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  ::close(watch);
  EXPECT_FALSE(gone.contains("kept.txt")) << gone.join(' ').toStdString();
}

// The name a server gives a download is proposed and asked about without
// the characters that disguise it, and not as a hidden file.
TEST_F(PageDownloadsTest, AServersFileNameIsProposedCleaned) {
  const auto named = [](const QByteArray& disposition) {
    velm::test::LoopbackHttpServer::Response r;
    r.contentType = "application/octet-stream";
    r.body = "named";
    r.headers.append({"Content-Disposition", disposition});
    return r;
  };
  server.setRoute("/rlo", named("attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe"));
  server.setRoute("/dot", named("attachment; filename=\".bashrc\""));
  server.setPage("/page", "<html><body>" + kGrab + "</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  confirmAnswer = true;  // and cancelled in the save dialog
  engine()->page()->runJavaScript("grab('/rlo');");
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 1; }));
  engine()->page()->runJavaScript("grab('/dot');");
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 2; }));
  EXPECT_EQ(statuses, QStringList({"Download refused: invoicefdp.exe", "Download refused: bashrc"}));
  EXPECT_EQ(proposals, QStringList({folder.filePath("downloads/invoicefdp.exe"), folder.filePath("downloads/bashrc")}));
  EXPECT_EQ(questions.value(0), UnaskedDownloadQuestion("127.0.0.1", "invoicefdp.exe"));
  EXPECT_TRUE(written().isEmpty());
}

// A run of the program in another desktop session (its own runtime
// folder, the same account's cache) that keeps a download waiting.
class WaitingRun {
 public:
  WaitingRun(const QString& home, const QString& session) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home + "/" + session);
    QDir().mkpath(home + "/" + session);
    QFile::setPermissions(home + "/" + session, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + "/web_waiting_run", {session});
  }
  ~WaitingRun() { end(); }
  // The file it keeps waiting, once it runs.
  QString waiting() {
    WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    return line.startsWith("ready ") ? line.mid(6) : QString();
  }
  void end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(velm::test::kWaitLimitMs)) process_.kill();
    process_.waitForFinished();
  }

 private:
  QProcess process_;
};

// A start empties the staging of the runs that ended, and only theirs: a
// run of the same account in another desktop session keeps its waiting
// downloads while it lasts.
TEST(WaitingRunsTest, AStartEmptiesOnlyTheWaitingDownloadsOfRunsThatEnded) {
  QTemporaryDir home;
  WaitingRun running(home.path(), "session-a");
  const QString kept = running.waiting();
  ASSERT_FALSE(kept.isEmpty());
  QString ended;
  {
    WaitingRun earlier(home.path(), "session-b");
    ended = earlier.waiting();
    ASSERT_FALSE(ended.isEmpty());
  }
  ASSERT_TRUE(QFile::exists(ended));
  WaitingRun next(home.path(), "session-c");
  const QString its = next.waiting();
  ASSERT_FALSE(its.isEmpty());
  EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
  EXPECT_FALSE(QFile::exists(ended)) << ended.toStdString();
  EXPECT_TRUE(QFile::exists(its));
}

}  // namespace
}  // namespace velm::web::test
