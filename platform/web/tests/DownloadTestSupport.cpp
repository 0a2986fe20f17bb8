/*
 * Points the desktop's downloads folder at a test's own, and clicks a page until its title reports
 * the press, which needs CountPresses connected to the same counter before ClickSeen.
 */
#include "platform/web/tests/DownloadTestSupport.h"

#include "platform/web/PageDownloads.h"
#include "testsupport/WaitUntil.h"

#include <QFile>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velm::web::test {

DesktopDownloadsFolder::DesktopDownloadsFolder(const QString& folder)
    : userDirs_(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs") {
  QFile dirs(userDirs_);
  ok_ = dirs.open(QIODevice::WriteOnly) &&
        dirs.write("XDG_DOWNLOAD_DIR=\"" + (folder + "/downloads").toUtf8() + "\"\n") > 0;
  // Closing flushes the buffered line, so that a later reader of the settings finds it.
  dirs.close();
  PageDownloads::ForgetSaveFolder();
}

DesktopDownloadsFolder::~DesktopDownloadsFolder() {
  PageDownloads::ForgetSaveFolder();
  QFile::remove(userDirs_);
}

// `presses` must outlive `browser`, whose end drops the connection.
void CountPresses(TEmbeddedWB* browser, int* presses) {
  QObject::connect(browser->page(), &QWebEnginePage::titleChanged, browser, [presses](const QString& title) {
    if (title.startsWith("pressed ")) ++*presses;
  });
}

bool ClickSeen(TEmbeddedWB* on, const int& presses) {
  // The title handler raises `presses` during the wait: with 2 counted before, only 3 or more is
  // success.
  const int seen = presses;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The view's input widget may only come with the page's first frame.
    QWidget* target = on->view()->focusProxy() ? on->view()->focusProxy() : on->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    if (velm::test::WaitUntil([&] { return presses > seen; })) return true;
  }
  return false;
}

}  // namespace velm::web::test
