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

class QUrl;

namespace velm::web {

// How far above its own folder a page's site may reach.
inline constexpr int kSiteFoldersAbovePage = 3;

// The folder of the site a local page in `pageFolder` (absolute, links
// resolved) belongs to: the page's folder, or the highest of the next
// kSiteFoldersAbovePage folders above it, going no higher than the first
// that may hold no site: the file system's root or a folder right below it
// (/home, /tmp, /etc …), a dot-folder, or one of `stopFolders` (the home
// folder and the desktop's own folders, such as Downloads) or a folder
// holding one of them.
QString LocalSiteFolder(const QString& pageFolder, const QStringList& stopFolders);

// The home folder and the desktop's own folders of this account, links
// resolved.
QStringList LocalSiteStopFolders();

// What a page may load from disk (`type` a request's resource type): the
// top-level document, and a local page's pictures, style sheets and fonts
// from its site folder (LocalSiteFolder) and below, compared where links
// lead, never through a dot-folder or of a dot-file. No script, frame,
// fetch, media or other file, and nothing for a page that is not local.
bool MayLoadLocalFile(const QUrl& file, int type, const QUrl& document);

}  // namespace velm::web
