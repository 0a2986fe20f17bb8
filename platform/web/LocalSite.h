#pragma once
// What a page opened from disk may load from disk. A saved site keeps its
// pages in sub-folders that reach the site's pictures, style sheets and fonts
// with "../", so a local page takes those from its own folder and from the
// nearest folders above it that the site can live in. In this engine every
// local document that may load files is of one origin, so its script can
// read back what it shows (a picture's pixels through a canvas, a style
// sheet's rules): the folders are kept to the site's own.
#include <QString>
#include <QStringList>

#include <memory>

class QUrl;

namespace velm::web {

// How far above its own folder a page's site may reach.
inline constexpr int kSiteFoldersAbovePage = 3;

// What the site rule needs to know of the file system, read when asked (a
// folder made or a drive mounted a moment ago counts). Paths are absolute,
// links resolved. Tests state their own.
class FolderFacts {
 public:
  virtual ~FolderFacts() = default;
  // This account's home folder.
  virtual QString Home() const = 0;
  // The home folder and the desktop's own folders of this account
  // (Desktop, Documents, Downloads, Music, Pictures, Videos).
  virtual QStringList AccountFolders() const = 0;
  // The home folders of every account the system lists.
  virtual QStringList HomeFolders() const = 0;
  // Where a file system is mounted.
  virtual QStringList MountPoints() const = 0;
  // The device holding `folder` (folders of one file system share it);
  // 0 when it cannot be told.
  virtual quint64 Device(const QString& folder) const = 0;
  // Whether anyone may make files in `folder` (such as /tmp or /var/tmp).
  virtual bool IsWorldWritable(const QString& folder) const = 0;
};

// The facts of this system and account, each read when first asked of the
// object: make one for each question.
std::unique_ptr<FolderFacts> SystemFolderFacts();

// The folder of the site a local page in `pageFolder` (absolute, links
// resolved) belongs to: the page's folder, or the highest of the next
// kSiteFoldersAbovePage folders above it, climbing no higher than the
// page's own drive (never past a mount point), and below the first folder
// that may hold no site: the file system's root or a folder right below it
// (/home, /tmp, /etc …), a dot-folder, a folder anyone may write to, a home
// folder (anyone's: those the system lists and those beside this account's)
// or one of this account's desktop folders, or a folder holding one of them
// or a mount point.
QString LocalSiteFolder(const QString& pageFolder, const FolderFacts& facts);

// What a page may load from disk (`type` a request's resource type): the
// top-level document, and a local page's pictures, style sheets and fonts
// from its site folder (LocalSiteFolder, with the system's facts as they are
// at the request) and below, compared where links lead, never through a
// dot-folder or of a dot-file. No script, frame, fetch, media or other file,
// and nothing for a page that is not local.
bool MayLoadLocalFile(const QUrl& file, int type, const QUrl& document);

}  // namespace velm::web
