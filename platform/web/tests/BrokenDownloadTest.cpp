// A download whose server breaks off in the middle, in the real engine. The
// engine tries such a download again by itself; whatever it does, it stays
// the one download the user saved: nothing more is asked or refused, it ends
// once as failed, leaves no part of the file where he saved it, and no longer
// counts among the downloads in progress.
#include "platform/web/BrowserServices.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"
#include "platform/web/tests/DownloadTestSupport.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace velm::web::test {
namespace {

using velm::test::LoopbackHttpServer;

// What the server announces of the file, and where it breaks off.
constexpr qint64 kAnnounced = qint64(60) << 20;
constexpr qint64 kBreaksAfter = qint64(5) << 20;

class BrokenDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(downloads.emplace(folder.path()).ok());
    browser = MakeBrowser(Engine::WebEngine);
    savedConfirm = PageDownloads::Confirm;
    savedSaveAs = PageDownloads::SaveAs;
    PageDownloads::UserActionMs = 10 * 60 * 1000;
    PageDownloads::Confirm = [this](QWidget*, const QString& question, std::function<void(bool)> answer) {
      questions << question;
      answer(false);
    };
    // The save dialog stays open until the test answers it.
    PageDownloads::SaveAs = [this](QWidget*, const QString& proposed, std::function<void(const QString&)> answer) {
      proposals << proposed;
      saveAs = answer;
    };
    CountPresses(engine(), &presses);
    QObject::connect(browser.get(), &WebBrowser::StatusTextChange, browser.get(),
                     [this](WebBrowser*, const QString& text) {
                       if (!text.isEmpty() && !text.startsWith("http")) statuses << text;
                     });
  }
  void TearDown() override {
    browser.reset();
    PageDownloads::Confirm = savedConfirm;
    PageDownloads::SaveAs = savedSaveAs;
    downloads.reset();
    PageDownloads::UserActionMs = PageDownloads::kUserActionMs;
  }
  TEmbeddedWB* engine() { return static_cast<TEmbeddedWB*>(browser.get()); }
  bool Click() { return ClickSeen(engine(), presses); }
  int failures(const QString& name) const {
    return statuses.filter(QRegularExpression("^The download of " + QRegularExpression::escape(name) + " failed: "))
        .size();
  }

  QTemporaryDir folder;
  LoopbackHttpServer server;
  std::unique_ptr<WebBrowser> browser;
  std::optional<DesktopDownloadsFolder> downloads;
  decltype(PageDownloads::Confirm) savedConfirm;
  decltype(PageDownloads::SaveAs) savedSaveAs;
  std::function<void(const QString&)> saveAs;
  QStringList questions, proposals, statuses;
  int presses = 0;
};

// The user clicks a link and saves its file; the server breaks off after
// 5 MB of the 60 MB it announced, and breaks off again, or fails, when the
// engine asks once more. Whether he saves before the server breaks off or
// after the engine has asked again, the download ends once as failed. When
// the server gives the whole file to the engine's second asking, that is
// the file saved.
TEST_F(BrokenDownloadTest, ADownloadItsServerBreaksOffEndsOnce) {
  static const QByteArray file(kAnnounced, 'f');
  enum class Retry { BreaksOff, Fails, Whole };
  enum class Saved { BeforeTheBreak, AfterTheRetry };
  struct Case {
    const char* name;
    Retry retry;
    Saved saved;
  };
  const Case cases[] = {
      {"again", Retry::BreaksOff, Saved::AfterTheRetry},
      {"error", Retry::Fails, Saved::AfterTheRetry},
      {"again-early", Retry::BreaksOff, Saved::BeforeTheBreak},
      {"error-early", Retry::Fails, Saved::BeforeTheBreak},
      {"whole", Retry::Whole, Saved::AfterTheRetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QStringLiteral("failclose-%1.bin").arg(c.name);
    const QByteArray path = "/" + name.toLatin1();
    // The server's thread may still ask after the round.
    const auto saved = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([this, path, c, saved](const LoopbackHttpServer::Request& request) {
      LoopbackHttpServer::Response r;
      if (request.path != path) {
        r.status = 404;
        return r;
      }
      r.contentType = "application/octet-stream";
      r.body = file;
      r.cutAfter = kBreaksAfter;
      if (server.requestCount(path) == 1) {
        if (c.saved == Saved::BeforeTheBreak) r.closeWhen = [saved] { return saved->load(); };
      } else if (c.retry == Retry::Whole) {
        r.cutAfter = -1;
      } else if (c.retry == Retry::Fails) {
        r.status = 500;
        r.body = "server error";
        r.cutAfter = -1;
      }
      return r;
    });
    server.setPage("/page", "<html><body style='margin:0'><a href='" + path +
                                "' download style='display:block;width:400px;height:200px'>get</a>" +
                                kSeesPresses + "</body></html>");
    EventLog log(browser.get());
    ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));
    statuses.clear();
    saveAs = nullptr;
    ASSERT_TRUE(Click());
    ASSERT_TRUE(WaitUntil([&] { return bool(saveAs); })) << statuses.join('\n').toStdString();
    const QString target = folder.filePath(name);
    if (c.saved == Saved::AfterTheRetry) {
      ASSERT_TRUE(WaitUntil([&] { return server.requestCount(path) >= 2; })) << statuses.join('\n').toStdString();
      ASSERT_TRUE(velm::test::LetTimersRun(500));
      saveAs(target);
    } else {
      saveAs(target);
      *saved = true;
    }
    const QString done = "Downloaded " + QDir::toNativeSeparators(target);
    ASSERT_TRUE(WaitUntil([&] { return failures(name) > 0 || statuses.contains(done); }))
        << statuses.join('\n').toStdString();
    // Nothing more comes of it.
    ASSERT_TRUE(velm::test::LetTimersRun(1000));
    if (c.retry == Retry::Whole) {
      EXPECT_EQ(statuses.last(), done) << statuses.join('\n').toStdString();
      EXPECT_EQ(failures(name), 0) << statuses.join('\n').toStdString();
      EXPECT_EQ(QFileInfo(target).size(), kAnnounced);
      QFile::remove(target);
    } else {
      EXPECT_EQ(failures(name), 1) << statuses.join('\n').toStdString();
      EXPECT_TRUE(statuses.last().startsWith("The download of " + name + " failed: "));
      // The engine's words for a reason it has no name for blame the user.
      EXPECT_FALSE(statuses.last().contains("cancel", Qt::CaseInsensitive)) << statuses.last().toStdString();
    }
    EXPECT_TRUE(statuses.filter("refused").isEmpty()) << statuses.join('\n').toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    EXPECT_EQ(proposals.size(), 1);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(folder.filePath("downloads")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(engine()->activeDownloads(), 0);
    EXPECT_EQ(Downloads::activeCount(), 0);
    EXPECT_TRUE(QDir(PageDownloads::StagingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    proposals.clear();
  }
}

}  // namespace
}  // namespace velm::web::test
