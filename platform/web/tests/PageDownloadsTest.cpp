// Downloads of a page in the real engine: a page's script that starts one by
// itself is asked about before anything is written; a click of the user
// asks where to save and names the file; a download in progress is counted.
#include "platform/web/BrowserServices.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace velm::web::test {
namespace {

// Marks each mouse press the page sees in its title.
const QByteArray kSeesPresses =
    "<script>var presses = 0; addEventListener('mousedown', function () {"
    " document.title = 'pressed ' + (++presses); }, true);</script>";

// Starts a download of `path` as a script does, without the user.
const QByteArray kGrab =
    "<script>function grab(path, name) { var a = document.createElement('a'); a.href = path;"
    " if (name) a.download = name; document.body.appendChild(a); a.click(); }</script>";

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What waits in the staging folder, in bytes.
qint64 StagedBytes() {
  qint64 n = 0;
  for (QDirIterator it(PageDownloads::StagingFolder(), QDir::Files | QDir::Hidden); it.hasNext();) {
    it.next();
    n += it.fileInfo().size();
  }
  return n;
}

class PageDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The desktop's downloads folder, not made yet.
    userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    QFile dirs(userDirs);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"" + folder.filePath("downloads").toUtf8() + "\"\n");
    dirs.close();
    PageDownloads::ForgetSaveFolder();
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
    QObject::connect(engine()->page(), &QWebEnginePage::titleChanged, browser.get(), [this](const QString& title) {
      if (title.startsWith("pressed ")) ++presses;
    });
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
    PageDownloads::ForgetSaveFolder();
    QFile::remove(userDirs);
    PageDownloads::UserActionMs = PageDownloads::kUserActionMs;
  }
  TEmbeddedWB* engine() { return static_cast<TEmbeddedWB*>(browser.get()); }
  // Clicks the page at (50, 50) as the user does. The engine drops a press
  // that comes before it routes input to a fresh page (a loaded machine
  // paints it late): the click is repeated until the page has seen a press,
  // never after.
  bool Click() {
    const int seen = presses;
    for (int attempt = 0; attempt < 4; ++attempt) {
      // The view's input widget may only come with the page's first frame.
      QWidget* target = engine()->view()->focusProxy() ? engine()->view()->focusProxy() : engine()->view();
      QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
      if (WaitUntil([&] { return presses > seen; })) return true;
    }
    return false;
  }
  QStringList written() { return QDir(folder.filePath("downloads")).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir folder;
  velm::test::LoopbackHttpServer server;
  std::unique_ptr<WebBrowser> browser;
  QString userDirs;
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

// A script's download right after the user's click on its page counts as
// the user's; one that comes once the click's turn has run out is asked about.
TEST_F(PageDownloadsTest, AClicksTurnRunsOut) {
  server.setPage("/page", "<html><body style='margin:0'><div style='width:400px;height:200px'>x</div>" + kSeesPresses +
                              kGrab + "</body></html>");
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
  saveTo = folder.filePath("soon.txt");
  ASSERT_TRUE(Click());
  engine()->page()->runJavaScript("grab('/report.txt', 'soon.txt');");
  ASSERT_TRUE(WaitUntil([&] { return statuses.size() >= 2; })) << statuses.join('\n').toStdString();
  EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
  EXPECT_EQ(Read(saveTo), "report-body");

  statuses.clear();
  PageDownloads::UserActionMs = 50;
  ASSERT_TRUE(Click());
  QElapsedTimer sinceClick;
  sinceClick.start();
  ASSERT_TRUE(WaitUntil([&] { return sinceClick.elapsed() > PageDownloads::UserActionMs; }));
  engine()->page()->runJavaScript("grab('/report.txt', 'late.txt');");
  ASSERT_TRUE(WaitUntil([&] { return !statuses.isEmpty(); }));
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(statuses, QStringList({"Download refused: late.txt"}));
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

// Five pop-ups of one page that each start a download raise one question
// between them; the others are refused, and so is everything after a "No".
TEST_F(PageDownloadsTest, APageAndItsPopupsAskOneQuestionAtATime) {
  server.setPage("/popup", "<html><body>" + kGrab + "<script>setTimeout(function () { grab('/report.txt', 'popped.txt'); }, 50);"
                           "</script></body></html>");
  server.setPage("/opener", "<html><body>opener<script>"
                            "for (var i = 0; i < 5; ++i) window.open('/popup?' + i, 'p' + i);</script></body></html>");
  QStringList popupStatuses;
  std::vector<std::unique_ptr<TEmbeddedWB>> popups;
  EventLog log(browser.get());
  log.onNewWindow = [&](NewWindow2Args* args) {
    popups.push_back(std::make_unique<TEmbeddedWB>());
    QObject::connect(popups.back().get(), &WebBrowser::StatusTextChange, popups.back().get(),
                     [&](WebBrowser*, const QString& text) {
                       if (text.startsWith("Download")) popupStatuses << text;
                     });
    args->browser = popups.back().get();
  };
  int requested = 0;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, browser.get(),
                   [&](QWebEngineDownloadRequest*) { ++requested; });
  hold = true;
  // As many as the page opens at once.
  SetWindowsPerSecond(5);
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/opener")));
  const QString refused = "Download refused: popped.txt";
  // Six pages load here: a busy machine takes its time.
  ASSERT_TRUE(WaitUntil([&] { return requested == 5 && popupStatuses.count(refused) == 4; }, 3 * velm::test::kWaitLimitMs))
      << requested << " requested, " << popups.size() << " pop-ups: " << popupStatuses.join(", ").toStdString();
  EXPECT_EQ(popups.size(), 5u);
  EXPECT_EQ(questions.size(), 1) << questions.join('\n').toStdString();
  ASSERT_TRUE(heldConfirm);

  heldConfirm(false);
  ASSERT_TRUE(WaitUntil([&] { return popupStatuses.count(refused) == 5; }));
  // The "No" holds for the pop-ups and their page.
  popups.front()->page()->runJavaScript("grab('/report.txt', 'later.txt');");
  ASSERT_TRUE(WaitUntil([&] { return popupStatuses.contains("Download refused: later.txt"); }));
  EXPECT_EQ(questions.size(), 1);
  EXPECT_TRUE(written().isEmpty());
  EXPECT_TRUE(WaitUntil([&] { return StagedBytes() == 0; }));
  SetWindowsPerSecond(kDefaultWindowsPerSecond);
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

}  // namespace
}  // namespace velm::web::test
