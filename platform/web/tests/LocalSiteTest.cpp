// How far up a local page's site reaches: a few folders above the page, on
// the page's own drive, never a home folder, the desktop's folders, a
// folder anyone may write to, a folder holding drives, a dot-folder or the
// top of the disk.
#include "platform/web/LocalSite.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

// A file system as a test states it.
class FakeFolders final : public FolderFacts {
 public:
  QString Home() const override { return "/home/u"; }
  QStringList AccountFolders() const override {
    return {"/home/u", "/home/u/Downloads", "/home/u/Desktop", "/srv/media/Pictures"};
  }
  QStringList HomeFolders() const override { return {"/root", "/home/u", "/home/other", "/srv/people/ann", "/var/www"}; }
  QStringList MountPoints() const override {
    return {"/", "/home", "/media/u/USB", "/run/media/u/USB", "/srv/disks/one", "/etc/hosts"};
  }
  // A file system that the mount table does not list (a sub-volume): a
  // device of its own.
  quint64 Device(const QString& folder) const override { return folder.startsWith("/data/x/vol") ? 2 : 1; }
  bool IsWorldWritable(const QString& folder) const override {
    return QStringList{"/tmp", "/var/tmp", "/srv/drop", "/srv/shared/inbox"}.contains(folder);
  }
};

TEST(LocalSiteTest, ASiteReachesAFewFoldersUpOnItsDriveAndStopsBelowFoldersThatHoldNoSite) {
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
      // Never past a mount point: the site stays on the page's drive.
      {"/media/u/USB/a/b", "/media/u/USB"},
      {"/media/u/USB/a", "/media/u/USB"},
      {"/run/media/u/USB/a", "/run/media/u/USB"},
      {"/data/x/vol/a/b", "/data/x/vol"},
      // Never a folder that holds drives.
      {"/media/u/notes/a", "/media/u/notes"},
      {"/srv/disks/notes/a/b", "/srv/disks/notes"},
      // Never a folder anyone may write to.
      {"/var/tmp/x/y", "/var/tmp/x"},
      {"/srv/drop/site/a", "/srv/drop/site"},
      {"/srv/shared/inbox/site/a/b", "/srv/shared/inbox/site"},
      // Never a home folder, anyone's, nor a folder holding one.
      {"/home/other/site/a", "/home/other/site"},
      {"/home/nobody-listed/site/a/b", "/home/nobody-listed/site"},
      {"/srv/people/shared/a/b", "/srv/people/shared"},
      {"/var/www/html/a/b", "/var/www/html"},
  };
  const FakeFolders facts;
  for (const auto& c : cases) EXPECT_EQ(LocalSiteFolder(c.pageFolder, facts).toStdString(), c.site) << c.pageFolder;
}

// The request filter reads the system's folders at each request: a folder
// anyone may write to stops a site, and a Downloads folder made after the
// first page was shown holds sites of its own.
TEST(LocalSiteTest, TheFilterReadsTheFoldersOfTheSystemAtEachRequest) {
  QTemporaryDir top;
  ASSERT_TRUE(top.isValid());
  const QString root = QFileInfo(top.path()).canonicalFilePath();
  // Tests run with a config folder of their own.
  QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(root) + "/keep/Downloads\"\n");
  dirs.close();

  const auto image = [&](const QString& file, const QString& page) {
    for (const QString& path : {file, page}) {
      QFile made(root + "/" + path);
      EXPECT_TRUE(made.exists() || made.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    return MayLoadLocalFile(QUrl::fromLocalFile(root + "/" + file), QWebEngineUrlRequestInfo::ResourceTypeImage,
                            QUrl::fromLocalFile(root + "/" + page));
  };
  for (const char* folder : {"shared/x/y", "keep/first", "keep/other"}) ASSERT_TRUE(QDir(root).mkpath(folder));
  ASSERT_TRUE(QFile::setPermissions(root + "/shared", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
  EXPECT_TRUE(image("shared/x/a.png", "shared/x/y/page.html"));
  EXPECT_FALSE(image("shared/b.png", "shared/x/y/page.html"));
  EXPECT_TRUE(image("keep/other/c.png", "keep/first/page.html"));

  for (const char* folder : {"keep/Downloads/site/a", "keep/Downloads/other"}) ASSERT_TRUE(QDir(root).mkpath(folder));
  EXPECT_TRUE(image("keep/Downloads/site/d.png", "keep/Downloads/site/a/page.html"));
  EXPECT_FALSE(image("keep/Downloads/other/e.png", "keep/Downloads/site/a/page.html"));
  EXPECT_FALSE(image("keep/f.png", "keep/Downloads/site/a/page.html"));
}

}  // namespace
}  // namespace velm::web::test
