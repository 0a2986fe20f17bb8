#pragma once
// Moves favourites between the tables and the items of the exchange files:
// a folder with everything below it read out for a writer, and the items of
// a file written in as new rows. Headless; works on a connection.
//
//   auto items = ReadFavoriteItems(conn, folder, {user, FileVisibility::Own, savePass});
//   FavoriteRowsWriter w(conn, loadRules); w.Write(target, r.items);
#include "favorites/FavoritesFileItem.h"
#include "favorites/FavoritesStore.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class TAdsConnection;
class TAdsTable;
class TField;

namespace velm::favorites {

enum class FileVisibility {
  Own,      // the favourites XML file: the user's own items (all for an administrator)
  Visible,  // the bookmark file: what the user sees in the tree
};

struct FavoritesReadRules {
  FavoriteUser user;
  FileVisibility visibility = FileVisibility::Own;
  // fav_save_pass: the true log-in values of the user's own links go into
  // the file; every other link carries "#smart#".
  bool savePasswords = false;
};

// The items below `folder` (0 the top level): folders first, then links,
// each group in ORDER; a link's log-in data, icon and settings with it.
std::vector<FavoriteFileItem> ReadFavoriteItems(TAdsConnection* conn, int folder, const FavoritesReadRules& rules);

inline constexpr const char* kMsgItemsSkipped = "%1 items skipped: address or password too long";
inline constexpr const char* kMsgItemSkipped = "1 item skipped: address or password too long";
inline constexpr const char* kMsgTitlesShortened = "%1 titles shortened";
inline constexpr const char* kMsgTitleShortened = "1 title shortened";
// The skipped items a notice names; more are counted.
inline constexpr int kNamedSkippedItems = 10;
inline constexpr const char* kMsgMoreSkipped = "and %1 more";

struct FavoritesLoadRules {
  FavoriteUser user;
  QDateTime now;
  QDateTime created;          // CREATION_TIME of rows without their own date
  bool privacyFromFile = false;  // PR of the file; otherwise every row is private
  bool stickyFromFile = false;   // ST of the file
};

// Writes items as new rows under a parent, all in one transaction per table:
// either every row is written, or (on an error, which passes on) none.
class FavoriteRowsWriter {
 public:
  FavoriteRowsWriter(TAdsConnection* conn, FavoritesLoadRules rules);
  ~FavoriteRowsWriter();
  FavoriteRowsWriter(const FavoriteRowsWriter&) = delete;
  FavoriteRowsWriter& operator=(const FavoriteRowsWriter&) = delete;

  // Called after each row with the count of rows written so far.
  std::function<void(int)> Progress;
  // A seeded generator for the GUIDs of tests; the system's otherwise.
  void SetRandom(QRandomGenerator* random) { random_ = random; }

  // Writes the items under `parent`, or under a new private folder titled
  // `folder` made there first (NewFolder() gives its DBID); returns the
  // number of item rows written. A folder whose items are all left out is
  // left out too (a folder that is empty in the file is kept), the new
  // folder included.
  int Write(int parent, const std::vector<FavoriteFileItem>& items, const QString& folder = {});
  int NewFolder() const { return newFolder_; }
  // Of the last Write: items left out, with everything below them, because
  // an address or a log-in value does not fit its field (their titles in
  // SkippedTitles); titles shortened to fit theirs. Nothing else is ever cut.
  int Skipped() const { return skipped_; }
  int Shortened() const { return shortened_; }
  const QStringList& SkippedTitles() const { return skippedTitles_; }
  // The folders and links stored by the last Write, the new folder not counted.
  int WrittenFolders() const { return writtenFolders_; }
  int WrittenLinks() const { return written_ - writtenFolders_; }
  // Those counts as the closing message of a load, a line each that is not
  // 0, the skipped items named; empty when nothing was left out or shortened.
  QString FitNotice() const;

 private:
  struct Tables;
  TAdsTable& Table(std::unique_ptr<TAdsTable>& table, const char* name, const char* emptyFilter);
  void Finish();
  void Abort();
  void OpenFavorites();
  static bool FitsField(TField* field, const QString& text);
  bool Fits(const FavoriteFileItem& item);
  bool LoginFits(const FavoriteFileLogin& login);
  int InsertFavorite(int parent, const FavoriteFileItem& item);
  int WriteItem(int parent, const FavoriteFileItem& item);
  // Whether anything of the item is written: a link that fits, a folder that
  // is empty in the file or holds such an item.
  bool Kept(const FavoriteFileItem& item);
  void Skip(const FavoriteFileItem& item);
  void WriteLogin(int link, const FavoriteFileLogin& login);
  QString GuidFor(const QString& wanted);

  TAdsConnection* conn_;
  FavoritesLoadRules rules_;
  QRandomGenerator* random_ = nullptr;
  QRandomGenerator seeded_ = QRandomGenerator::securelySeeded();  // GUIDs are names, no secrets
  std::unique_ptr<Tables> t_;
  QSet<QString> guids_;
  int written_ = 0, skipped_ = 0, shortened_ = 0, writtenFolders_ = 0;
  QStringList skippedTitles_;
  QHash<const FavoriteFileItem*, bool> kept_;
  // Day numbers of the last creation time and of now: converting a time is dear, and most rows share one.
  QDateTime lastCreated_;
  double lastCreatedDays_ = 0, nowDays_ = 0;
  int newFolder_ = 0;
};

}  // namespace velm::favorites
