#pragma once
// The rules of saving a favourites folder to a file and loading a file into
// the store, apart from the dialogs: the proposed names, the file type by
// name, writing through a temporary file, and a load that reads the whole
// file before it stores anything.
//
//   FavoritesFiles files{conn, user, key, savePass, now};
//   files.Save(folder, FavoritesFileType::Html, path, &error);
//   ParsedFavoritesFile f = files.Parse(path);
//   if (f.ok()) files.Store(parent, folderTitle, f);
#include "favorites/FavoritesFileItem.h"
#include "favorites/FavoritesHtmlFile.h"
#include "favorites/FavoritesStore.h"

#include <QDate>
#include <QStringList>

#include <functional>

class TAdsConnection;

namespace velm::favorites {

enum class FavoritesFileType { Xml = 1, Html = 2 };

inline constexpr const char* kMsgSavingFavorites = "Saving favorites...  ";
inline constexpr const char* kMsgLoadingFavorites = "Loading favorites...  ";
inline constexpr const char* kMsgLinks = " links";
inline constexpr const char* kMsgCannotRead = "The file %1 cannot be read.";
inline constexpr const char* kMsgNoFavoritesFound = "No favorites were found in %1.";
inline constexpr const char* kMsgCannotWrite = "The file %1 cannot be written: %2";

// The name the save dialog proposes for a folder: \ / : * ? " < > | become
// "_"; an empty caption gives "Bookmarks".
QString ProposedSaveName(const QString& caption);
// ".xml" at the end in any case: the favourites XML file; anything else is a bookmark file.
bool IsXmlFileName(const QString& path);
// The folder name the load proposes: the file's name without its folder and
// without a final ".xml" (XML) or ".htm"/".html" (bookmark file), exactly in
// lower case, "_" as blanks; when that is empty, the target's text, " - " and `today`.
QString ProposedFolderName(const QString& path, const QString& targetText, const QString& today);

struct ParsedFavoritesFile {
  bool xml = false;
  QString error;  // shown to the user; empty when the file was read
  bool missing = false;  // the file does not exist
  QDateTime created;
  std::vector<FavoriteFileItem> items;
  QStringList problems;  // values that did not convert, for the log
  bool ok() const { return error.isEmpty(); }
};

struct FavoritesFiles {
  TAdsConnection* conn = nullptr;
  std::function<FavoriteUser()> user;
  QString key;                  // fav_cipher_key
  bool savePasswords = false;   // fav_save_pass
  std::function<QDateTime()> now;
  std::function<void(int)> progress;  // items written or read so far

  // The lines of a file of the folder (0 the whole tree).
  QStringList Lines(int folder, FavoritesFileType type) const;
  // Writes the file whole or not at all (an existing file is replaced only
  // by a complete new one), readable by its owner only: it may hold log-in
  // values. False with `error` set when it failed.
  bool Save(int folder, FavoritesFileType type, const QString& path, QString* error) const;
  // Reads a file completely; nothing is stored.
  ParsedFavoritesFile Parse(const QString& path, const BookmarkReadOptions& options = {}) const;
  // Stores a read file's items under `parent`, or in a new folder `folder`
  // made there (its DBID in *folderId). All rows or none; errors pass on.
  // `notice` gets what was left out or shortened to fit the fields
  // (FavoriteRowsWriter::FitNotice).
  int Store(int parent, const QString& folder, const ParsedFavoritesFile& file, int* folderId = nullptr,
            QString* notice = nullptr) const;
};

// "Invalid file" with the file it is about.
QString InvalidFileText(const QString& path);

// The bytes of a text file: the lines joined and ended with CR LF, UTF-8.
QByteArray FavoritesFileBytes(const QStringList& lines);

}  // namespace velm::favorites
