/*
 * Holds the favourites tree in memory, reading it from the store level by level and telling
 * observers before and after each structural change. A folder with rows starts with a single
 * placeholder child; filling the level replaces it, and filling it again merges the new rows into
 * the nodes already there. Nodes are owned by their parent's Children and point back through
 * Parent. The nodes of a newly opened level share one memory block that is freed with the last of
 * them. Observers rely on the paired calls, so Children should be changed through the methods
 * here.
 */
#include "favorites/FavoritesModel.h"

#include <QStringList>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace velm::favorites {

// A linear search. It returns 0 for a node without a parent and -1 for one whose parent doesn't
// hold it, which callers check before using the result as a position.
int FavoriteNode::IndexInParent() const {
  if (!Parent) return 0;
  for (size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return int(i);
  return -1;
}

FavoriteNode* FavoriteNode::PrevSibling() const {
  const int i = IndexInParent();
  return Parent && i > 0 ? Parent->Children[size_t(i - 1)].get() : nullptr;
}

FavoriteNode* FavoriteNode::NextSibling() const {
  const int i = IndexInParent();
  return Parent && i >= 0 && size_t(i + 1) < Parent->Children.size() ? Parent->Children[size_t(i + 1)].get() : nullptr;
}

// A level's nodes and their placeholders, made in one block: one allocation
// and one free for the level instead of two for each of its folders. The
// block counts its live nodes (and its maker while it makes them).
struct alignas(FavoriteNode) FavoriteNodeBlock {
  // Starts at 1 for the maker, so the block can't be freed between two nodes even if those made so
  // far are already gone.
  size_t live = 1;
  // The nodes begin right behind this header; the struct's alignas makes that address suitable for
  // a FavoriteNode.
  FavoriteNode* Slots() { return reinterpret_cast<FavoriteNode*>(this + 1); }
  void Release() {
    if (--live == 0) {
      this->~FavoriteNodeBlock();
      ::operator delete(static_cast<void*>(this));
    }
  }
};

// A destroying delete runs in place of the usual destructor and free, which lets it choose how the
// memory is returned. Block has to be read before the destructor ends the node's life. The
// destructor also deletes the children, and a placeholder among them may sit in the same block;
// the block survives that because this node's own count is released afterwards.
void FavoriteNode::operator delete(FavoriteNode* node, std::destroying_delete_t) {
  FavoriteNodeBlock* block = node->Block;
  node->~FavoriteNode();
  if (block) block->Release();
  else ::operator delete(static_cast<void*>(node));
}

namespace {

// Makes nodes in a block of `count` places, then alone once it is full.
class NodeMaker {
 public:
  // A count of 0 allocates no block, and Make then creates each node on its own.
  explicit NodeMaker(size_t count) : capacity_(count) {
    if (count) block_ = new (::operator new(sizeof(FavoriteNodeBlock) + count * sizeof(FavoriteNode))) FavoriteNodeBlock;
  }
  // Gives up the maker's own count. Nodes still alive keep the block, so they may outlive the
  // maker.
  ~NodeMaker() {
    if (block_) block_->Release();
  }
  NodeMaker(const NodeMaker&) = delete;
  NodeMaker& operator=(const NodeMaker&) = delete;
  std::unique_ptr<FavoriteNode> Make() {
    // Also true from the start when the capacity is 0, so block_ is not touched when it is null.
    if (used_ == capacity_) return std::make_unique<FavoriteNode>();
    // The unique_ptr returned below looks like any other: its delete reaches the node's operator
    // delete, which finds the block through Block.
    auto* n = new (block_->Slots() + used_++) FavoriteNode;
    n->Block = block_;
    ++block_->live;
    return std::unique_ptr<FavoriteNode>(n);
  }

 private:
  FavoriteNodeBlock* block_ = nullptr;
  size_t capacity_ = 0, used_ = 0;
};

// A text in static storage: a level's nodes share it without counting references.
template <size_t N>
QString StaticText(const char16_t (&text)[N]) {
  // fromRawData doesn't copy, so the array must live as long as the program. N - 1 leaves out the
  // terminating zero.
  return QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(N - 1));
}

std::unique_ptr<FavoriteNode> Placeholder(NodeMaker& maker, const char16_t* text) {
  auto n = maker.Make();
  // The pointer is compared, not the text, because StaticText needs the array itself to know its
  // length. Anything but kRootPlaceholder gives the item placeholder.
  n->Text = text == kRootPlaceholder ? StaticText(kRootPlaceholder) : StaticText(kItemPlaceholder);
  n->Placeholder = true;
  return n;
}

// The flags text of a node; the few values there are share their strings.
QString FlagsText(int flags) {
  static constexpr char16_t kDigits[8][2] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
  // Flags 5 gives the shared "5"; 8 or a negative value gets a string of its own.
  return flags >= 0 && flags < 8 ? StaticText(kDigits[flags]) : QString::number(flags);
}

// A node for a row as a level shows it; `userId`: the user the level is shown to.
std::unique_ptr<FavoriteNode> NodeOfRow(NodeMaker& maker, int dbid, QString title, bool folder, int ownerId,
                                        const QVariant& privacy, bool hasChildren, int linkImage, int userId) {
  // The node comes back without a Parent, which is set when it joins a level. Its placeholder is
  // taken from the same maker, so a row with children uses two places of the block.
  auto n = maker.Make();
  n->Text = std::move(title);
  n->Data = dbid;
  n->OwnerId = ownerId;
  n->Privacy = PrivacyValue(privacy);
  if (folder) {
    n->ImageIndex = kImageFolder;
    n->SelectedIndex = kImageFolderOpen;
  } else {
    // linkImage counts for links alone; for a folder the caller may pass any image.
    n->ImageIndex = n->SelectedIndex = linkImage;
  }
  n->StringData = FlagsText(NodeFlags(folder, ownerId, privacy, userId));
  if (hasChildren) {
    auto placeholder = Placeholder(maker, kItemPlaceholder);
    placeholder->Parent = n.get();
    n->Children.push_back(std::move(placeholder));
  }
  return n;
}

}  // namespace

FavoritesModel::FavoritesModel(FavoritesStore* store) : store_(store) {}
FavoritesModel::~FavoritesModel() = default;

void FavoritesModel::AddObserver(FavoritesObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void FavoritesModel::RemoveObserver(FavoritesObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

template <class F>
void FavoritesModel::Notify(F&& f) {
  // Iterating over the copy keeps the loop valid when observers_ changes during a call.
  const auto observers = observers_;  // an observer may leave while told
  for (FavoritesObserver* o : observers) f(o);
}

void FavoritesModel::RemoveChildren(FavoriteNode* node) {
  if (node->Children.empty()) return;
  const int last = int(node->Children.size()) - 1;
  // Observers get the first call while the nodes still exist, and the second once they are
  // destroyed and pointers to them are dead.
  Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(node, 0, last); });
  node->Children.clear();
  Notify([&](FavoritesObserver* o) { o->NodesRemoved(node, 0, last); });
}

void FavoritesModel::AppendChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  if (nodes.empty()) return;
  const int first = int(parent->Children.size());
  const int last = first + int(nodes.size()) - 1;
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(parent, first, last); });
  // Also corrects nodes that had another parent before, such as a placeholder taken over from a
  // fresh node in SyncChildren.
  for (auto& n : nodes) n->Parent = parent;
  if (parent->Children.empty()) {
    parent->Children = std::move(nodes);
  } else {
    parent->Children.reserve(parent->Children.size() + nodes.size());
    for (auto& n : nodes) parent->Children.push_back(std::move(n));
  }
  Notify([&](FavoritesObserver* o) { o->NodesAdded(parent, first, last); });
}

void FavoritesModel::ResetFavoritesTree() {
  if (root_) {
    // A null parent tells observers that the whole tree is changing, so the old root's removal and
    // the new root's arrival are announced as two separate changes.
    Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(nullptr, 0, 0); });
    root_.reset();
    Notify([&](FavoritesObserver* o) { o->NodesRemoved(nullptr, 0, 0); });
  }
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(nullptr, 0, 0); });
  root_ = std::make_unique<FavoriteNode>();
  root_->Text = QString::fromLatin1(kRootText);
  root_->ImageIndex = root_->SelectedIndex = kImageRoot;
  NodeMaker alone(0);
  auto placeholder = Placeholder(alone, kRootPlaceholder);
  placeholder->Parent = root_.get();
  root_->Children.push_back(std::move(placeholder));
  Notify([&](FavoritesObserver* o) { o->NodesAdded(nullptr, 0, 0); });
  // The root is already announced with its placeholder, so this goes the normal way of a first
  // opening and replaces it.
  FillFavoritesLevel(root_.get());
}

bool FavoritesModel::NeedsFill(const FavoriteNode* node) {
  // Distinguishes a level not read yet from an empty one, which has no children at all.
  return node && node->Children.size() == 1 && node->Children.front()->Placeholder;
}

// Reads a level from the store and puts folders before links, each group in the store's order. A
// level without real nodes is replaced outright; one that has some goes to SyncChildren, so that
// subfolders already opened stay open.
void FavoritesModel::FillFavoritesLevel(FavoriteNode* node) {
  std::vector<FavoriteLevelRow> rows = store_->SubItems(node->Data, false);
  const int userId = store_->User().id;
  // DBID is the table's key, so a level repeats none in practice: the set
  // that drops repeats is built only when the sorted ids show one.
  std::vector<int> ids;
  ids.reserve(rows.size());
  for (const FavoriteLevelRow& row : rows) ids.push_back(row.dbid);
  std::sort(ids.begin(), ids.end());
  // Ids 7, 3, 7 sort to 3, 7, 7, and the equal neighbours reveal the repeat. The rows themselves
  // keep their order.
  const bool repeats = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
  // These point into `rows`, which must not grow or be reordered until the nodes are made.
  std::vector<FavoriteLevelRow*> folders, links;
  std::vector<int> linkIds;
  folders.reserve(rows.size());
  links.reserve(rows.size());
  linkIds.reserve(rows.size());
  QSet<int> taken;
  for (FavoriteLevelRow& row : rows) {
    // The first row of an id that is not hidden is kept, and later ones are skipped.
    if (repeats && taken.contains(row.dbid)) continue;
    if (Hidden && Hidden(row.dbid)) continue;
    if (repeats) taken.insert(row.dbid);
    const bool folder = FlagValue(row.isFolder);
    (folder ? folders : links).push_back(&row);
    // Filled in step with `links`, so that images[i] below belongs to links[i].
    if (!folder) linkIds.push_back(row.dbid);
  }
  // The links' icons are read for the whole level at once when the store can.
  std::vector<int> images = LinkImages ? LinkImages(linkIds) : std::vector<int>();
  // A level opened for the first time is made in one block. A reloaded one
  // keeps the nodes it has and takes few new ones: those are made alone, as
  // one of them would hold a whole block for as long as it stays.
  const bool loaded = std::any_of(node->Children.begin(), node->Children.end(), [](const auto& c) { return !c->Placeholder; });
  size_t places = 0;
  if (!loaded) {
    // One place for each row and one more for the placeholder of each row with children: 3
    // folders, 2 of them with children, and 4 plain links need 9.
    places = folders.size() + links.size();
    for (const auto* level : {&folders, &links})
      for (const FavoriteLevelRow* row : *level) places += row->firstChild > 0;
  }
  NodeMaker maker(places);
  std::vector<std::unique_ptr<FavoriteNode>> nodes;
  nodes.reserve(folders.size() + links.size());
  // The rows' titles move into the nodes: the rows go with this level's reading.
  for (FavoriteLevelRow* row : folders)
    nodes.push_back(NodeOfRow(maker, row->dbid, std::move(row->title), true, row->userId, row->privacy, row->firstChild > 0,
                              kImagePage, userId));
  for (size_t i = 0; i < links.size(); ++i) {
    FavoriteLevelRow* row = links[i];
    // A missing or short image list falls back to asking for the single link, and then to the
    // plain page image.
    const int image = i < images.size() ? images[i] : LinkImage ? LinkImage(row->dbid) : kImagePage;
    nodes.push_back(
        NodeOfRow(maker, row->dbid, std::move(row->title), false, row->userId, row->privacy, row->firstChild > 0, image, userId));
  }
  if (!loaded) {
    RemoveChildren(node);
    AppendChildren(node, std::move(nodes));
    return;
  }
  SyncChildren(node, std::move(nodes));
}

// Turns the existing children into the wanted list in two passes. With children 1, 2, 3 and wanted
// 3, 1, 4, the first pass removes 2 and leaves 1, 3. The second finds 3 at position 1 and moves it
// to 0, finds 1 in place, and inserts 4 at 2.
void FavoritesModel::SyncChildren(FavoriteNode* node, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  // The nodes of rows still in the level stay, with their own loaded levels
  // (and whatever a view holds of them); the others go and new rows come.
  QHash<int, const FavoriteNode*> wanted;
  for (const auto& n : nodes) wanted.insert(n->Data, n.get());
  QSet<int> kept;
  // Runs backwards, so a removal doesn't shift the positions still to be visited.
  for (int i = int(node->Children.size()) - 1; i >= 0; --i) {
    FavoriteNode* child = node->Children[size_t(i)].get();
    const FavoriteNode* fresh = wanted.value(child->Data);
    // A row that turned from link to folder or back gets a new node, as does one whose child is a
    // placeholder or a repeat.
    if (!child->Placeholder && fresh && fresh->IsFolder() == child->IsFolder() && !kept.contains(child->Data)) {
      kept.insert(child->Data);
      continue;
    }
    RemoveNode(child);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::unique_ptr<FavoriteNode>& fresh = nodes[i];
    // Positions before i already match the wanted list, so the search can start at i.
    int at = int(i);
    while (size_t(at) < node->Children.size() && node->Children[size_t(at)]->Data != fresh->Data) ++at;
    if (size_t(at) == node->Children.size()) {
      AddNode(node, std::move(fresh), int(i));
      continue;
    }
    if (at != int(i)) {
      Notify([&](FavoritesObserver* o) { o->NodeWillMove(node, at, int(i)); });
      // Rotating moves the one node up to i and shifts those between down by one, which is the
      // single move announced to the observers. A swap would also displace the node that was at i.
      std::rotate(node->Children.begin() + long(i), node->Children.begin() + at, node->Children.begin() + at + 1);
      Notify([&](FavoritesObserver* o) { o->NodeMoved(node, at, int(i)); });
    }
    FavoriteNode* child = node->Children[i].get();
    if (child->Text != fresh->Text || child->StringData != fresh->StringData || child->ImageIndex != fresh->ImageIndex ||
        child->OwnerId != fresh->OwnerId || child->Privacy != fresh->Privacy) {
      child->Text = fresh->Text;
      child->StringData = fresh->StringData;
      child->ImageIndex = fresh->ImageIndex;
      child->SelectedIndex = fresh->SelectedIndex;
      child->OwnerId = fresh->OwnerId;
      child->Privacy = fresh->Privacy;
      Notify([&](FavoritesObserver* o) { o->NodeChanged(child); });
    }
    // Its own level: a placeholder while it has rows, nothing when it has none.
    const bool hasRows = !fresh->Children.empty();
    // A child with nodes of its own keeps them as they are; its level is not read again here. The
    // placeholder is handed over just when the child had nothing and now has rows.
    if (!hasRows) RemoveChildren(child);
    else if (child->Children.empty()) AppendChildren(child, std::move(fresh->Children));
  }
}

// Makes a node outside the tree and without notice to observers; the caller owns it until it is
// passed to AddNode or SetChildren.
std::unique_ptr<FavoriteNode> FavoritesModel::MakeNode(int dbid, const QString& title, bool folder, int ownerId,
                                                      const QVariant& privacy, bool hasChildren) const {
  const int image = folder || !LinkImage ? kImagePage : LinkImage(dbid);
  NodeMaker alone(0);
  return NodeOfRow(alone, dbid, title, folder, ownerId, privacy, hasChildren, image, store_->User().id);
}

void FavoritesModel::RowChanged(int dbid) {
  FavoriteNode* node = dbid > 0 ? FindNode(dbid) : nullptr;
  if (!node) return;  // not loaded: its level reads it when it opens
  Notify([&](FavoritesObserver* o) { o->NodeChanged(node); });
}

void FavoritesModel::SetNodeLook(FavoriteNode* node, int image, int selectedImage, const QString& flags) {
  if (!node) return;
  node->ImageIndex = image;
  node->SelectedIndex = selectedImage;
  node->StringData = flags;
  Notify([&](FavoritesObserver* o) { o->NodeChanged(node); });
}

FavoriteNode* FavoritesModel::AddNode(FavoriteNode* parent, std::unique_ptr<FavoriteNode> node, int index) {
  const int count = int(parent->Children.size());
  // A negative or too large index appends.
  if (index < 0 || index > count) index = count;
  FavoriteNode* raw = node.get();
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(parent, index, index); });
  node->Parent = parent;
  parent->Children.insert(parent->Children.begin() + index, std::move(node));
  Notify([&](FavoritesObserver* o) { o->NodesAdded(parent, index, index); });
  return raw;
}

void FavoritesModel::RemoveNode(FavoriteNode* node) {
  // The root has no parent and can't be removed this way; ResetFavoritesTree replaces it.
  if (!node || !node->Parent) return;
  FavoriteNode* parent = node->Parent;
  const int at = node->IndexInParent();
  if (at < 0) return;
  Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(parent, at, at); });
  // Destroys the node and everything below it, so the caller's pointer is invalid from here on.
  parent->Children.erase(parent->Children.begin() + at);
  Notify([&](FavoritesObserver* o) { o->NodesRemoved(parent, at, at); });
}

void FavoritesModel::SetChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  RemoveChildren(parent);
  AppendChildren(parent, std::move(nodes));
}

// The node must have a next sibling, as nothing is checked here. The swap is announced as one
// upward move, from at + 1 to at.
void FavoritesModel::SwapWithNext(FavoriteNode* node) {
  // The next sibling moves in front of the node.
  FavoriteNode* parent = node->Parent;
  const int at = node->IndexInParent();
  Notify([&](FavoritesObserver* o) { o->NodeWillMove(parent, at + 1, at); });
  std::swap(parent->Children[size_t(at)], parent->Children[size_t(at + 1)]);
  Notify([&](FavoritesObserver* o) { o->NodeMoved(parent, at + 1, at); });
}

// Moves the selected nodes by one place each and stores every step. It stops at the first node
// that can't move, so those behind it don't jump over it: with the top two nodes selected, moving
// up changes nothing. The selection is expected in tree order, top to bottom.
bool FavoritesModel::MoveSelectedFavorites(const std::vector<FavoriteNode*>& selection, bool down, bool* refused) {
  if (refused) *refused = false;
  std::vector<FavoriteNode*> nodes = selection;
  // Going down, the lowest node must go first. With B and C selected in A, B, C, D, C passes D and
  // then B passes D, giving A, D, B, C; in the other order B would just change places with C.
  if (down) std::reverse(nodes.begin(), nodes.end());
  const FavoriteUser user = store_->User();
  bool moved = false;
  rearranging_ = true;
  try {
    for (FavoriteNode* node : nodes) {
      if (!node || !node->Parent || node->Placeholder) break;
      FavoriteNode* sibling = down ? node->NextSibling() : node->PrevSibling();
      if (!sibling || sibling->Placeholder) break;
      // Keeps folders and links in their separate groups, going by the store rather than by the
      // node's image or flags.
      if (store_->IsFavoriteFolder(node->Data) != store_->IsFavoriteFolder(sibling->Data)) break;
      const QVariant nodePrivacy(node->Privacy), siblingPrivacy(sibling->Privacy);
      // A step changes the place of both rows, so the user needs the right to move each of them.
      if (!MayMove(node->OwnerId, nodePrivacy, user) || !MayMove(sibling->OwnerId, siblingPrivacy, user)) break;
      FavoriteNode* level = node->Parent;
      const bool folder = node->IsFolder();
      bool stored;
      // Either way the upper of the two nodes goes to SwapWithNext, and the store gets first the
      // node now behind and then the one now in front.
      if (down) {
        SwapWithNext(node);
        stored = store_->RenumberFavoriteOrder(node->Data, sibling->Data, folder, level->Data, false);
      } else {
        SwapWithNext(sibling);
        stored = store_->RenumberFavoriteOrder(sibling->Data, node->Data, folder, level->Data, false);
      }
      if (!stored) {
        rearranging_ = false;
        // The swap is already visible, so the level is read again to match the store. False is
        // returned even if earlier nodes of the selection did move.
        FillFavoritesLevel(level);
        if (refused) *refused = true;
        return false;
      }
      moved = true;
    }
  } catch (...) {
    // Without this an exception from the store or an observer would leave the flag set for good.
    rearranging_ = false;
    throw;
  }
  rearranging_ = false;
  return moved;
}

void FavoritesModel::SetNodeText(FavoriteNode* node, const QString& text) {
  // Equal text sends no notice, so a rename that ends with the old caption causes no redraw.
  if (!node || node->Text == text) return;
  node->Text = text;
  Notify([&](FavoritesObserver* o) { o->NodeChanged(node); });
}

namespace {
// Visits a node before its children, in the order shown, and covers just the levels loaded so far.
template <class F>
void Walk(const FavoriteNode* node, int depth, F&& f) {
  if (!node) return;
  f(node, depth);
  for (const auto& c : node->Children) Walk(c.get(), depth + 1, f);
}
}  // namespace

// Searches loaded nodes, so null may also mean that the row's level hasn't been opened. The root
// and placeholders are never returned, and the first match in tree order wins.
FavoriteNode* FavoritesModel::FindNode(int dbid) const {
  const FavoriteNode* found = nullptr;
  Walk(root_.get(), 0, [&](const FavoriteNode* n, int) {
    if (!found && !n->Placeholder && n->Data == dbid && n != root_.get()) found = n;
  });
  return const_cast<FavoriteNode*>(found);
}

// The root and the placeholders are counted too.
int FavoritesModel::NodeCount() const {
  int count = 0;
  Walk(root_.get(), 0, [&](const FavoriteNode*, int) { ++count; });
  return count;
}

size_t FavoritesModel::ApproximateBytes() const {
  size_t bytes = 0;
  Walk(root_.get(), 0, [&](const FavoriteNode* n, int) {
    // Counts the nodes, their text buffers and their child pointers; block headers and the
    // allocator's own overhead are left out.
    bytes += sizeof(FavoriteNode) + size_t(n->Text.capacity() + n->StringData.capacity()) * sizeof(QChar) +
             n->Children.capacity() * sizeof(void*);
  });
  return bytes;
}

// Draws the loaded tree as text, two spaces per level. Rows are followed by their flags, as in "
// Title [3]" at depth 2, while the root and placeholders stand without them.
QString FavoritesModel::Picture() const {
  QStringList lines;
  Walk(root_.get(), 0, [&](const FavoriteNode* n, int depth) {
    QString line = QString(depth * 2, QLatin1Char(' ')) + n->Text;
    if (!n->Placeholder && n != root_.get()) line += QStringLiteral(" [") + n->StringData + QLatin1Char(']');
    lines << line;
  });
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace velm::favorites
