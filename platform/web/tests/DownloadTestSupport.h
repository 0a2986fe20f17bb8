#pragma once
// What the download tests share: the desktop's downloads folder of a test,
// and the user's click on a page that tells which presses it saw.
#include "platform/web/EmbeddedWB.h"

#include <QByteArray>
#include <QString>

namespace velm::web::test {

// Marks each mouse press the page sees in its title ("pressed 1", …).
inline const QByteArray kSeesPresses =
    "<script>var presses = 0; addEventListener('mousedown', function () {"
    " document.title = 'pressed ' + (++presses); }, true);</script>";

// For its life, the desktop's downloads folder is `folder`/downloads (not
// made yet), and the program has chosen no save folder of its own.
class DesktopDownloadsFolder {
 public:
  explicit DesktopDownloadsFolder(const QString& folder);
  ~DesktopDownloadsFolder();
  DesktopDownloadsFolder(const DesktopDownloadsFolder&) = delete;
  DesktopDownloadsFolder& operator=(const DesktopDownloadsFolder&) = delete;
  // Whether the desktop's settings file could be written.
  bool ok() const { return ok_; }

 private:
  QString userDirs_;
  bool ok_ = false;
};

// Counts into `presses` the presses the page of `browser` marks (kSeesPresses).
void CountPresses(TEmbeddedWB* browser, int* presses);

// Clicks the page of `on` at (50, 50) as the user does. The engine drops a
// press that comes before it routes input to a fresh page (a loaded machine
// paints it late): the click is repeated until the page has seen a press
// (counted in `presses`), never after.
bool ClickSeen(TEmbeddedWB* on, const int& presses);

}  // namespace velm::web::test
