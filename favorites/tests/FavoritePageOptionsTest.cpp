// A favourite's own page options over the page's: null (or 0) keeps the
// page's setting, a value overrides it.
#include "favorites/FavoriteLaunch.h"
#include "shell/Tabu.h"
#include "shell/tests/FakePages.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

using namespace velm::web;

// Each row holds just the fields its case is about, so the expected columns also show that a field
// absent from the row leaves the page's setting alone.
TEST(FavoritePageOptions, TheLinksOwnSettingsOverrideThePagesAndNullKeepsThem) {
  // Images, sounds and no-cache start on and videos off, so a case can show a bit cleared as well
  // as set: MULTIMEDIA 3 takes away DLCTL_BGSOUNDS and adds DLCTL_VIDEOS, and NO_CACHE false drops
  // DLCTL_PRAGMA_NO_CACHE.
  constexpr int kStart = DLCTL_DLIMAGES | DLCTL_BGSOUNDS | DLCTL_PRAGMA_NO_CACHE;
  struct Case {
    const char* what;
    QVariantMap row;
    int options;
    bool scriptDialog;
    int popupMode;
  } cases[] = {
      {"nothing set", {{"MULTIMEDIA", 0}, {"POPUPS", 0}, {"GRAPHICS", QVariant()}}, kStart, true, 2},
      {"no images", {{"GRAPHICS", false}}, DLCTL_BGSOUNDS | DLCTL_PRAGMA_NO_CACHE, true, 2},
      {"media 1: neither", {{"MULTIMEDIA", 1}}, DLCTL_DLIMAGES | DLCTL_PRAGMA_NO_CACHE, true, 2},
      {"media 2: sounds", {{"MULTIMEDIA", 2}}, kStart, true, 2},
      {"media 3: videos", {{"MULTIMEDIA", 3}}, DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_PRAGMA_NO_CACHE, true, 2},
      {"media 4: both", {{"MULTIMEDIA", 4}}, kStart | DLCTL_VIDEOS, true, 2},
      {"security flags",
       {{"NO_SCRIPTS", true}, {"NO_JAVA", true}, {"SILENT", true}, {"NO_CACHE", false}, {"NO_RUNACTIVEXCTLS", true},
        {"NO_DLACTIVEXCTLS", false}},
       DLCTL_DLIMAGES | DLCTL_BGSOUNDS | DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_SILENT | DLCTL_NO_RUNACTIVEXCTLS,
       true, 2},
      {"script errors and pop-ups", {{"SCRIPT_ERROR_DIALOG", false}, {"POPUPS", 3}}, kStart, false, 3},
  };
  for (const Case& c : cases) {
    TjuTabList list;
    TjuTab page(&list);
    // This must not be 0, or a POPUPS of 0 that overwrote the mode would look the same as one that
    // kept it.
    page.PopupMode = 2;
    RecordingBrowser browser;
    browser.setDownloadOptions(kStart);
    favorites::ApplyPageOptions(c.row, &page, &browser);
    // The whole mask is compared, so a stray extra bit fails too.
    EXPECT_EQ(browser.DownloadOptions(), c.options) << c.what;
    EXPECT_EQ(page.ScriptErrorDialog, c.scriptDialog) << c.what;
    EXPECT_EQ(page.PopupMode, c.popupMode) << c.what;
  }
}

}  // namespace
}  // namespace velm::test
