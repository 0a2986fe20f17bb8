#pragma once
// The commands that change the shared favourites tree, without widgets: new
// folder, rename, privacy, delete, search, drops, the clipboard's rows, open
// pages kept as a folder and a new link. They work on the table through the
// store's rules (defaults, GUID, changed-row check) and keep a tree model in
// line; the forms ask the questions and show the answers.
//
//   FavoritesCommands cmd(conn, store, model);
//   if (QString why = cmd.CheckDelete(node); !why.isEmpty()) Message(why);
#include "favorites/FavoritesClipboard.h"
#include "favorites/FavoritesStore.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TAdsConnection;
class TAdsTable;
class TAdsQuery;

namespace velm::favorites {

struct FavoriteNode;
class FavoritesModel;

// A page of the main window as the folder of open pages stores it.
struct PageToSave {
  int id = 0;
  int parentId = 0;
  int kind = 0;  // 3: a page in a pop-up window of its own
  QString title, url;
  bool marked = false;
};

// What the Add dialog gives a new link.
struct NewLink {
  QString title, url;
  int rankIndex = -1;  // position in the ranks; -1 none
  bool login = false;
  bool sticky = false;
  QImage icon;         // the link's own icon (fav_ico)
  int iconIndex = 4;   // the node's image
};

inline constexpr const char* kMsgNotInDb = "This item not exist in DB!";
inline constexpr const char* kMsgNotYours = "You can't change non your item!";
inline constexpr const char* kMsgNotYoursDelete = "You can't delete non your item!";
inline constexpr const char* kMsgOthersInside = "This folder contain non-your items!";
inline constexpr const char* kMsgSelectFirst = "You must select folder or link first!";
inline constexpr const char* kMsgEmptyTitle = "Empty page name!";
inline constexpr const char* kMsgEmptyUrl = "Empty URL!";
inline constexpr const char* kMsgEmptyFolderName = "Enter a folder name.";
inline constexpr const char* kNoItemsFound = "No items found.";
inline constexpr const char* kMsgNotMoved =
    "Not moved, because another user moved it after the tree showed it: %1. The tree shows where it is now.";
inline constexpr const char* kMsgRenamedMeanwhile =
    "Another user renamed this favourite after you began; nothing was saved. Your name stays in the editor with "
    "the name stored now beside it: Enter saves yours over it, Esc keeps the stored one.";

// One entry of the main menu's favourites: a folder (a sub-menu) or a link
// (its address as hint), as the user sees the level in the tree.
struct FavoriteMenuEntry {
  QString caption, hint;
  int dbid = 0;
  bool folder = false;
};
std::vector<FavoriteMenuEntry> FavoriteMenuLevel(FavoritesStore* store, int folder);

class FavoritesCommands {
 public:
  FavoritesCommands(TAdsConnection* connection, FavoritesStore* store, FavoritesModel* model);
  ~FavoritesCommands();
  FavoritesCommands(const FavoritesCommands&) = delete;
  FavoritesCommands& operator=(const FavoritesCommands&) = delete;

  FavoritesModel* Model() const { return model_; }

  // The folder a new item goes into: the selected node, its parent when it is
  // a link, the root when nothing is selected.
  FavoriteNode* TargetFolder(FavoriteNode* selected) const;

  // Adds a folder named `name` (trimmed; blank adds nothing) in the target folder.
  FavoriteNode* NewFolder(FavoriteNode* selected, const QString& name);
  // Stores a new caption; `text` ends as the caption the node keeps. With
  // `read` (the row as the edit began) a row another user changed meanwhile
  // is refused, and `changedMeanwhile` tells so while the row is still there.
  bool RenameFavorite(FavoriteNode* node, QString& text, QString* message, const FavoriteRowRead* read = nullptr,
                      bool* changedMeanwhile = nullptr);
  // Make private / protected / public; the refusal's text, empty when done.
  QString SetPrivacy(FavoriteNode* node, FavoritePrivacy privacy);

  // Why a node may not be deleted, empty when it may: a folder holding rows
  // the user may not delete is refused, so that nothing is left without its folder.
  QString CheckDelete(FavoriteNode* node);
  struct Progress {
    int total = 1;
    int done = 0;
    std::function<void(const Progress&)> step;
  };
  // Deletes row `id` and its subtree, depth first, as far as the user may;
  // a folder still holding rows after its children is kept (the root always).
  void DeleteFavoritesTree(int id, FavoriteNode* node, Progress& progress);

  // Rows whose title or address holds the text (taken literally).
  std::vector<FavoriteLevelRow> Search(const QString& text);
  // Fills the search tree's top level with the results of `text`.
  void ShowSearch(FavoritesModel* results, const QString& text);
  // Children of a folder the user counts: all for an administrator, his own and public ones otherwise.
  int CountFavoriteChildren(int folder);

  // Moves the selected nodes to a drop over `over` at position 1 above, 2
  // below or 3 into. Rows the user may not move, and folders dropped into
  // their own subtree, keep their place. A row another user moved since the
  // tree showed it is not moved: its title goes to `refused`, and the levels
  // it left and would have joined are read again. Returns the number moved.
  int DropFavorites(const std::vector<FavoriteNode*>& selection, FavoriteNode* over, int position,
                    QStringList* refused = nullptr);

  // Links of the selected nodes for the clipboard (folders and missing rows
  // left out). Cut takes them from the last to the first, only rows the user
  // may delete, and takes their nodes out of the tree; the rows stay stored
  // until a paste moves them or the next Copy or Cut (or the end) deletes them.
  std::vector<ClipLink> CopyLinks(const std::vector<FavoriteNode*>& selection);
  std::vector<ClipLink> CutLinks(const std::vector<FavoriteNode*>& selection);
  // Whether a row was cut and not pasted yet (levels leave it out).
  bool IsCut(int dbid) const { return cut_.contains(dbid); }
  // Deletes the rows cut and never pasted.
  void DropCut();
  // Pastes records or addresses into the target folder of the selected node;
  // a record of a link cut here moves that link whole.
  int PasteLinks(FavoriteNode* selected, const std::vector<ClipLink>& links);
  int PasteAddresses(FavoriteNode* selected, const QStringList& addresses);
  // "zaziv://fav/launch?" + GUID of a row the user may work on; empty otherwise.
  QString DirectUrl(FavoriteNode* node);

  // Stores the pages as a private top-level folder named `name`: all pages
  // but pop-up windows nested under their opener's link, or only the marked
  // ones side by side. All or nothing; an empty name is refused.
  QString SavePagesAsFolder(const QString& name, const std::vector<PageToSave>& pages, bool marked, int* folder = nullptr);
  // The picture stored with each saved page and its node's image.
  std::function<QImage(const QString& url)> SiteIcon;
  std::function<int(const QString& url)> SiteIconIndex;

  // Stores a link under the target folder of the selected node.
  QString AddFavorite(FavoriteNode* selected, const NewLink& link, int* dbid = nullptr);

  // Rating, colour, automatic refresh of a link: only its owner or an
  // administrator. With `read` a row changed since is refused (EFavoriteChanged).
  bool SetLinkValue(int dbid, const QString& field, int value, const FavoriteRowRead* read = nullptr);
  // A row's fields by name, times as date and time (empty when missing).
  QVariantMap Row(int dbid);
  // Stores a row's own icon.
  void StoreFavoriteIcon(int dbid, const QImage& icon);

 private:
  TAdsTable& Items();
  TAdsQuery& Query(const QString& sql);
  int InsertRow(int parent, const QString& title, const QString& url, bool folder,
                const std::function<void(TAdsTable&)>& more = {});
  bool MayDelete(int ownerId, const QVariant& privacy) const;
  // Moves a row the user may move into `parent` (as its last member unless it
  // is a link placed beside a link); false when it is missing or not movable.
  // With `read`, the move is checked against the row as read (EFavoriteChanged).
  bool MoveRow(int dbid, int parent, bool besideLink, bool* folder = nullptr, const FavoriteRowRead* read = nullptr);
  bool SubtreeDeletable(int id);
  void DeleteRow(int id);
  void PlaceInTree(FavoriteNode* target, std::unique_ptr<FavoriteNode> node);

  TAdsConnection* conn_;
  FavoritesStore* store_;
  FavoritesModel* model_;
  std::unique_ptr<TAdsTable> items_;
  std::unique_ptr<TAdsTable> icons_;
  std::unique_ptr<TAdsQuery> q_;
  QSet<int> cut_;
};

}  // namespace velm::favorites
