#pragma once
// The sources of the import from other browsers on this system, without
// widgets: a folder tree of Internet shortcut files (".url"), as the other
// browser of the original platform kept its favourites, and the bookmark
// files that browsers leave in their profile folders.
#include "favorites/FavoritesFileItem.h"

#include <QStringList>

namespace velm::favorites {

inline constexpr const char* kImportedFromIE = "Imported from IE - ";
inline constexpr const char* kImportedFromNN = "Imported from NN - ";
inline constexpr int kShortcutTitleLimit = 71;

// "Imported from IE - " + first + " " + last, trimmed; the log-in name in
// place of the names when the user has neither.
QString ImportRootTitle(const char* prefix, const QString& first, const QString& last, const QString& login);

// The address of an Internet shortcut file ("URL=" in "[InternetShortcut]");
// empty when the file is none.
QString ShortcutUrl(const QString& path);

// The folders and shortcuts below `folder`, by name: folders become folders,
// ".url" files links titled by their name (over 71 characters: the first 70
// and "..."); other files, hidden entries, links to folders and folders
// deeper than kMaxFavoriteDepth are left out.
std::vector<FavoriteFileItem> ReadShortcutFolder(const QString& folder, int* folders = nullptr, int* links = nullptr);

// The favourites folder of the other browser where a compatibility layer
// keeps one for this user; empty when there is none.
QString ShortcutFavoritesFolder();

// Bookmark files in the profile folders of the browsers installed for this
// user, the most recently changed first; `home` is the user's home folder.
QStringList FindBookmarkFiles(const QString& home);
// The folder the file dialog opens in when none is found.
QString BookmarkStartFolder(const QString& home);

}  // namespace velm::favorites
