#pragma once
// What the favourites commands ask of the favourites files (saving and
// loading the favourites XML file, the import and export wizards). Their
// provider is the favourites-files feature; until it is installed the file
// commands stay disabled with a hint.
#include "platform/core/Port.h"

#include <QString>

namespace velm::favorites {

class FavoritesFilesPort {
 public:
  virtual ~FavoritesFilesPort() = default;
  // Saves the folder `dbid` (0 the whole tree) named `caption` to a file the user picks.
  virtual void SaveFavoritesToFile(int dbid, const QString& caption) = 0;
  // Loads a favourites file; without dialogs it reads `fileName` silently.
  // True when a file was read.
  virtual bool LoadFavoritesFromFile(const QString& fileName, bool dialogs) = 0;
};
inline Port<FavoritesFilesPort> favoritesFilesPort{"SaveFavoritesToFile"};

class FavoritesImportPort {
 public:
  virtual ~FavoritesImportPort() = default;
  virtual void ShowFavoritesImport() = 0;  // TfrmFavoritesImport, modal
  // The two imports without the form (the first-run wizard); true when it completed.
  virtual bool ImportShortcutFolder() = 0;  // bIEClick
  virtual bool ImportBookmarkFile() = 0;    // bNNClick
};
inline Port<FavoritesImportPort> favoritesImportPort{"TfrmFavoritesImport"};

class FavoritesExportPort {
 public:
  virtual ~FavoritesExportPort() = default;
  virtual void ShowFavoritesExport() = 0;  // TfrmFavoritesExport, modal
};
inline Port<FavoritesExportPort> favoritesExportPort{"TfrmFavoritesExport"};

// The shipped favourites read at first start: default_bookmarks.xml beside
// the program, without dialogs.
void LoadDefaultBookmarks(const QString& programFolder);

}  // namespace velm::favorites
