// How far up a local page's site reaches: a few folders above the page, never
// the home folder, the desktop's folders, a dot-folder or the top of the disk.
#include "platform/web/LocalSite.h"

#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

TEST(LocalSiteTest, ASiteReachesAFewFoldersUpAndStopsBelowTheAccountsAndTheSystemsFolders) {
  const QStringList stops = {"/home/u", "/home/u/Downloads", "/home/u/Desktop", "/srv/media/Pictures"};
  const struct {
    const char* pageFolder;
    const char* site;
  } cases[] = {
      {"/home/u/Downloads/site/sub", "/home/u/Downloads/site"},  // Downloads holds sites, is none
      {"/home/u/Downloads/site", "/home/u/Downloads/site"},
      {"/home/u/Downloads", "/home/u/Downloads"},  // a page's own folder is always its site's
      {"/home/u", "/home/u"},
      {"/home/u/work/mirror/host/a/b", "/home/u/work/mirror"},  // three folders up at most
      {"/home/u/work/site/sub", "/home/u/work"},                     // never the home folder
      {"/tmp/saved/site/sub", "/tmp/saved"},                         // never /tmp, nor the root
      {"/tmp/site", "/tmp/site"},
      {"/site", "/site"},
      {"/", "/"},
      {"/home/u/work/.hidden/site/sub", "/home/u/work/.hidden/site"},  // never a dot-folder
      {"/home/u/.cache/site", "/home/u/.cache/site"},
      {"/srv/media/site/sub", "/srv/media/site"},  // a folder holding the pictures is none
      {"/home/u/work//site/./sub/", "/home/u/work"},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalSiteFolder(c.pageFolder, stops).toStdString(), c.site) << c.pageFolder;
}

}  // namespace
}  // namespace velm::web::test
