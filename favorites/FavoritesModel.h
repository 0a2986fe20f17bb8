#pragma once
// A favourites tree without widgets: the root "Favorites" and the levels
// loaded from the store as the tree opens, each node carrying what a tree view
// shows (text, DBID, images, FavoriteNodeFlags). Views observe it: every
// change is announced before and after it happens, with the parent and the
// positions concerned, so a view can follow it exactly.
#include "favorites/FavoritesStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace velm::favorites {

struct FavoriteNodeBlock;

struct FavoriteNode {
  QString Text;
  int Data = 0;            // DBID; 0 for the root and placeholders
  int ImageIndex = -1;
  int SelectedIndex = -1;
  QString StringData;      // FavoriteNodeFlags as decimal text; empty for the root
  bool Placeholder = false;
  int OwnerId = 0;         // USERID of the row
  int Privacy = 0;         // PRIVATE, 0 when empty
  FavoriteNode* Parent = nullptr;
  std::vector<std::unique_ptr<FavoriteNode>> Children;
  // The block a level's nodes were made in (null: made alone); the block is
  // freed with the last of its nodes.
  FavoriteNodeBlock* Block = nullptr;

  // Deleting a node frees its memory alone or returns it to its block.
  static void operator delete(FavoriteNode* node, std::destroying_delete_t);
  int Flags() const { return StringData.toInt(); }
  bool IsFolder() const { return ImageIndex >= 0 && ImageIndex <= 3; }
  int OwnCode() const { return Flags() & kOwnCodeMask; }
  int IndexInParent() const;
  FavoriteNode* PrevSibling() const;
  FavoriteNode* NextSibling() const;
};

// Images of the icon store's list that the tree uses.
inline constexpr int kImageRoot = 1;
inline constexpr int kImageFolder = 2;
inline constexpr int kImageFolderOpen = 3;
inline constexpr int kImagePage = 4;
inline constexpr const char* kRootText = "Favorites";
inline constexpr char16_t kRootPlaceholder[] = u"invisible";
inline constexpr char16_t kItemPlaceholder[] = u"unvisible";

class FavoritesObserver {
 public:
  virtual ~FavoritesObserver() = default;
  // Children first..last of parent (null: the root itself).
  virtual void NodesWillBeAdded(FavoriteNode* /*parent*/, int /*first*/, int /*last*/) {}
  virtual void NodesAdded(FavoriteNode* /*parent*/, int /*first*/, int /*last*/) {}
  virtual void NodesWillBeRemoved(FavoriteNode* /*parent*/, int /*first*/, int /*last*/) {}
  virtual void NodesRemoved(FavoriteNode* /*parent*/, int /*first*/, int /*last*/) {}
  // The child at `from` moves so that it stands at `to` afterwards.
  virtual void NodeWillMove(FavoriteNode* /*parent*/, int /*from*/, int /*to*/) {}
  virtual void NodeMoved(FavoriteNode* /*parent*/, int /*from*/, int /*to*/) {}
  virtual void NodeChanged(FavoriteNode* /*node*/) {}
};

class FavoritesModel {
 public:
  explicit FavoritesModel(FavoritesStore* store);
  ~FavoritesModel();
  FavoritesModel(const FavoritesModel&) = delete;
  FavoritesModel& operator=(const FavoritesModel&) = delete;

  void AddObserver(FavoritesObserver* observer);
  void RemoveObserver(FavoritesObserver* observer);

  // The image of a link (FavoriteIconIndex of the icon store); 4 when unset.
  std::function<int(int dbid)> LinkImage;
  // The same for the links of a level at once (one read for the level).
  std::function<std::vector<int>(const std::vector<int>& dbids)> LinkImages;
  // Rows that levels leave out (links cut and not pasted yet).
  std::function<bool(int dbid)> Hidden;

  FavoriteNode* Root() const { return root_.get(); }
  // Rebuilds the tree: the root with its placeholder, then its level.
  void ResetFavoritesTree();
  // (Re)loads a node's children: folders first, then links, each in ORDER.
  // A loaded level keeps the nodes of rows that are still there (their own
  // loaded levels too), so what a view holds of them stays valid.
  void FillFavoritesLevel(FavoriteNode* node);
  // Whether a node still carries the placeholder of an unloaded level.
  static bool NeedsFill(const FavoriteNode* node);
  // Moves the selected nodes one place up or down among siblings of the same
  // kind, in the tree and in the stored order; stops at the first node that
  // cannot move. True when anything moved. When the folder's order changed
  // meanwhile the move stops, `refused` is set and the level is loaded again
  // (the selected nodes are gone then), so the tree shows what is stored.
  bool MoveSelectedFavorites(const std::vector<FavoriteNode*>& selection, bool down, bool* refused = nullptr);
  // True while MoveSelectedFavorites rearranges (views hold their expanding handler).
  bool Rearranging() const { return rearranging_; }
  // Changes a node's text (an in-place rename already stored) and announces it.
  void SetNodeText(FavoriteNode* node, const QString& text);
  // A row's stored fields changed elsewhere (its log-in form learned):
  // views of its loaded node read them again.
  void RowChanged(int dbid);
  // Changes a node's images and flags (a privacy change already stored).
  void SetNodeLook(FavoriteNode* node, int image, int selectedImage, const QString& flags);
  // Adds a node under `parent` at `index` (-1: last); returns it.
  FavoriteNode* AddNode(FavoriteNode* parent, std::unique_ptr<FavoriteNode> node, int index = -1);
  // Removes a node with its children (never the root).
  void RemoveNode(FavoriteNode* node);
  // Replaces a node's children by `nodes` (the search results under the root).
  void SetChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes);
  // A node for a row, as a level shows it.
  std::unique_ptr<FavoriteNode> MakeNode(int dbid, const QString& title, bool folder, int ownerId,
                                         const QVariant& privacy, bool hasChildren) const;

  // The node of a DBID among the loaded nodes; null when not loaded.
  FavoriteNode* FindNode(int dbid) const;
  int NodeCount() const;
  // Memory the loaded nodes take, roughly, in bytes.
  size_t ApproximateBytes() const;
  // The tree as text, two blanks per level: "Title [flags]" per node, for tests and logs.
  QString Picture() const;

 private:
  template <class F> void Notify(F&& f);
  void RemoveChildren(FavoriteNode* node);
  void AppendChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes);
  void SyncChildren(FavoriteNode* node, std::vector<std::unique_ptr<FavoriteNode>> nodes);
  void SwapWithNext(FavoriteNode* node);
  FavoritesStore* store_;
  std::unique_ptr<FavoriteNode> root_;
  std::vector<FavoritesObserver*> observers_;
  bool rearranging_ = false;
};

}  // namespace velm::favorites
