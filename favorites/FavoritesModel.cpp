#include "favorites/FavoritesModel.h"

#include <QStringList>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>

namespace velm::favorites {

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

namespace {
std::unique_ptr<FavoriteNode> Placeholder(const char* text) {
  // Every folder of a level has one: they share the text's data.
  static const QString rootText = QString::fromLatin1(kRootPlaceholder);
  static const QString itemText = QString::fromLatin1(kItemPlaceholder);
  auto n = std::make_unique<FavoriteNode>();
  n->Text = text == kRootPlaceholder ? rootText : text == kItemPlaceholder ? itemText : QString::fromLatin1(text);
  n->Placeholder = true;
  return n;
}

// The flags text of a node; the few values there are share their strings.
QString FlagsText(int flags) {
  static const std::array<QString, 8> texts = [] {
    std::array<QString, 8> t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = QString::number(i);
    return t;
  }();
  return flags >= 0 && size_t(flags) < texts.size() ? texts[size_t(flags)] : QString::number(flags);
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
  const auto observers = observers_;  // an observer may leave while told
  for (FavoritesObserver* o : observers) f(o);
}

void FavoritesModel::RemoveChildren(FavoriteNode* node) {
  if (node->Children.empty()) return;
  const int last = int(node->Children.size()) - 1;
  Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(node, 0, last); });
  node->Children.clear();
  Notify([&](FavoritesObserver* o) { o->NodesRemoved(node, 0, last); });
}

void FavoritesModel::AppendChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  if (nodes.empty()) return;
  const int first = int(parent->Children.size());
  const int last = first + int(nodes.size()) - 1;
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(parent, first, last); });
  for (auto& n : nodes) {
    n->Parent = parent;
    parent->Children.push_back(std::move(n));
  }
  Notify([&](FavoritesObserver* o) { o->NodesAdded(parent, first, last); });
}

void FavoritesModel::ResetFavoritesTree() {
  if (root_) {
    Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(nullptr, 0, 0); });
    root_.reset();
    Notify([&](FavoritesObserver* o) { o->NodesRemoved(nullptr, 0, 0); });
  }
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(nullptr, 0, 0); });
  root_ = std::make_unique<FavoriteNode>();
  root_->Text = QString::fromLatin1(kRootText);
  root_->ImageIndex = root_->SelectedIndex = kImageRoot;
  auto placeholder = Placeholder(kRootPlaceholder);
  placeholder->Parent = root_.get();
  root_->Children.push_back(std::move(placeholder));
  Notify([&](FavoritesObserver* o) { o->NodesAdded(nullptr, 0, 0); });
  FillFavoritesLevel(root_.get());
}

bool FavoritesModel::NeedsFill(const FavoriteNode* node) {
  return node && node->Children.size() == 1 && node->Children.front()->Placeholder;
}

void FavoritesModel::FillFavoritesLevel(FavoriteNode* node) {
  const std::vector<FavoriteLevelRow> rows = store_->SubItems(node->Data);
  const int userId = store_->User().id;
  // DBID is the table's key, so a level repeats none in practice: the set
  // that drops repeats is built only when the sorted ids show one.
  std::vector<int> ids;
  ids.reserve(rows.size());
  for (const FavoriteLevelRow& row : rows) ids.push_back(row.dbid);
  std::sort(ids.begin(), ids.end());
  const bool repeats = std::adjacent_find(ids.begin(), ids.end()) != ids.end();
  std::vector<const FavoriteLevelRow*> folders, links;
  std::vector<int> linkIds;
  QSet<int> taken;
  for (const FavoriteLevelRow& row : rows) {
    if (repeats && taken.contains(row.dbid)) continue;
    if (Hidden && Hidden(row.dbid)) continue;
    if (repeats) taken.insert(row.dbid);
    const bool folder = row.isFolder.isValid() && !row.isFolder.isNull() && row.isFolder.toBool();
    (folder ? folders : links).push_back(&row);
    if (!folder) linkIds.push_back(row.dbid);
  }
  // The links' icons are read for the whole level at once when the store can.
  std::vector<int> images = LinkImages ? LinkImages(linkIds) : std::vector<int>();
  std::vector<std::unique_ptr<FavoriteNode>> nodes;
  nodes.reserve(folders.size() + links.size());
  for (const FavoriteLevelRow* row : folders)
    nodes.push_back(
        NodeOfRow(row->dbid, row->title, true, row->userId, row->privacy, row->firstChild > 0, kImagePage, userId));
  for (size_t i = 0; i < links.size(); ++i) {
    const FavoriteLevelRow* row = links[i];
    const int image = i < images.size() ? images[i] : LinkImage ? LinkImage(row->dbid) : kImagePage;
    nodes.push_back(NodeOfRow(row->dbid, row->title, false, row->userId, row->privacy, row->firstChild > 0, image, userId));
  }
  const bool loaded = std::any_of(node->Children.begin(), node->Children.end(), [](const auto& c) { return !c->Placeholder; });
  if (!loaded) {
    RemoveChildren(node);
    AppendChildren(node, std::move(nodes));
    return;
  }
  SyncChildren(node, std::move(nodes));
}

void FavoritesModel::SyncChildren(FavoriteNode* node, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  // The nodes of rows still in the level stay, with their own loaded levels
  // (and whatever a view holds of them); the others go and new rows come.
  QHash<int, const FavoriteNode*> wanted;
  for (const auto& n : nodes) wanted.insert(n->Data, n.get());
  QSet<int> kept;
  for (int i = int(node->Children.size()) - 1; i >= 0; --i) {
    FavoriteNode* child = node->Children[size_t(i)].get();
    const FavoriteNode* fresh = wanted.value(child->Data);
    if (!child->Placeholder && fresh && fresh->IsFolder() == child->IsFolder() && !kept.contains(child->Data)) {
      kept.insert(child->Data);
      continue;
    }
    RemoveNode(child);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::unique_ptr<FavoriteNode>& fresh = nodes[i];
    int at = int(i);
    while (size_t(at) < node->Children.size() && node->Children[size_t(at)]->Data != fresh->Data) ++at;
    if (size_t(at) == node->Children.size()) {
      AddNode(node, std::move(fresh), int(i));
      continue;
    }
    if (at != int(i)) {
      Notify([&](FavoritesObserver* o) { o->NodeWillMove(node, at, int(i)); });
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
    if (!hasRows) RemoveChildren(child);
    else if (child->Children.empty()) AppendChildren(child, std::move(fresh->Children));
  }
}

std::unique_ptr<FavoriteNode> FavoritesModel::MakeNode(int dbid, const QString& title, bool folder, int ownerId,
                                                      const QVariant& privacy, bool hasChildren) const {
  const int image = folder || !LinkImage ? kImagePage : LinkImage(dbid);
  return NodeOfRow(dbid, title, folder, ownerId, privacy, hasChildren, image, store_->User().id);
}

std::unique_ptr<FavoriteNode> FavoritesModel::NodeOfRow(int dbid, const QString& title, bool folder, int ownerId,
                                                       const QVariant& privacy, bool hasChildren, int linkImage,
                                                       int userId) const {
  auto n = std::make_unique<FavoriteNode>();
  n->Text = title;
  n->Data = dbid;
  n->OwnerId = ownerId;
  n->Privacy = privacy.isValid() && !privacy.isNull() ? privacy.toInt() : 0;
  if (folder) {
    n->ImageIndex = kImageFolder;
    n->SelectedIndex = kImageFolderOpen;
  } else {
    n->ImageIndex = n->SelectedIndex = linkImage;
  }
  n->StringData = FlagsText(NodeFlags(folder, ownerId, privacy, userId));
  if (hasChildren) {
    auto placeholder = Placeholder(kItemPlaceholder);
    placeholder->Parent = n.get();
    n->Children.push_back(std::move(placeholder));
  }
  return n;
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
  if (index < 0 || index > count) index = count;
  FavoriteNode* raw = node.get();
  Notify([&](FavoritesObserver* o) { o->NodesWillBeAdded(parent, index, index); });
  node->Parent = parent;
  parent->Children.insert(parent->Children.begin() + index, std::move(node));
  Notify([&](FavoritesObserver* o) { o->NodesAdded(parent, index, index); });
  return raw;
}

void FavoritesModel::RemoveNode(FavoriteNode* node) {
  if (!node || !node->Parent) return;
  FavoriteNode* parent = node->Parent;
  const int at = node->IndexInParent();
  if (at < 0) return;
  Notify([&](FavoritesObserver* o) { o->NodesWillBeRemoved(parent, at, at); });
  parent->Children.erase(parent->Children.begin() + at);
  Notify([&](FavoritesObserver* o) { o->NodesRemoved(parent, at, at); });
}

void FavoritesModel::SetChildren(FavoriteNode* parent, std::vector<std::unique_ptr<FavoriteNode>> nodes) {
  RemoveChildren(parent);
  AppendChildren(parent, std::move(nodes));
}

void FavoritesModel::SwapWithNext(FavoriteNode* node) {
  // The next sibling moves in front of the node.
  FavoriteNode* parent = node->Parent;
  const int at = node->IndexInParent();
  Notify([&](FavoritesObserver* o) { o->NodeWillMove(parent, at + 1, at); });
  std::swap(parent->Children[size_t(at)], parent->Children[size_t(at + 1)]);
  Notify([&](FavoritesObserver* o) { o->NodeMoved(parent, at + 1, at); });
}

bool FavoritesModel::MoveSelectedFavorites(const std::vector<FavoriteNode*>& selection, bool down, bool* refused) {
  if (refused) *refused = false;
  std::vector<FavoriteNode*> nodes = selection;
  if (down) std::reverse(nodes.begin(), nodes.end());
  const FavoriteUser user = store_->User();
  bool moved = false;
  rearranging_ = true;
  try {
    for (FavoriteNode* node : nodes) {
      if (!node || !node->Parent || node->Placeholder) break;
      FavoriteNode* sibling = down ? node->NextSibling() : node->PrevSibling();
      if (!sibling || sibling->Placeholder) break;
      if (store_->IsFavoriteFolder(node->Data) != store_->IsFavoriteFolder(sibling->Data)) break;
      const QVariant nodePrivacy(node->Privacy), siblingPrivacy(sibling->Privacy);
      if (!MayMove(node->OwnerId, nodePrivacy, user) || !MayMove(sibling->OwnerId, siblingPrivacy, user)) break;
      FavoriteNode* level = node->Parent;
      const bool folder = node->IsFolder();
      bool stored;
      if (down) {
        SwapWithNext(node);
        stored = store_->RenumberFavoriteOrder(node->Data, sibling->Data, folder, level->Data, false);
      } else {
        SwapWithNext(sibling);
        stored = store_->RenumberFavoriteOrder(sibling->Data, node->Data, folder, level->Data, false);
      }
      if (!stored) {
        rearranging_ = false;
        FillFavoritesLevel(level);
        if (refused) *refused = true;
        return false;
      }
      moved = true;
    }
  } catch (...) {
    rearranging_ = false;
    throw;
  }
  rearranging_ = false;
  return moved;
}

void FavoritesModel::SetNodeText(FavoriteNode* node, const QString& text) {
  if (!node || node->Text == text) return;
  node->Text = text;
  Notify([&](FavoritesObserver* o) { o->NodeChanged(node); });
}

namespace {
template <class F>
void Walk(const FavoriteNode* node, int depth, F&& f) {
  if (!node) return;
  f(node, depth);
  for (const auto& c : node->Children) Walk(c.get(), depth + 1, f);
}
}  // namespace

FavoriteNode* FavoritesModel::FindNode(int dbid) const {
  const FavoriteNode* found = nullptr;
  Walk(root_.get(), 0, [&](const FavoriteNode* n, int) {
    if (!found && !n->Placeholder && n->Data == dbid && n != root_.get()) found = n;
  });
  return const_cast<FavoriteNode*>(found);
}

int FavoritesModel::NodeCount() const {
  int count = 0;
  Walk(root_.get(), 0, [&](const FavoriteNode*, int) { ++count; });
  return count;
}

size_t FavoritesModel::ApproximateBytes() const {
  size_t bytes = 0;
  Walk(root_.get(), 0, [&](const FavoriteNode* n, int) {
    bytes += sizeof(FavoriteNode) + size_t(n->Text.capacity() + n->StringData.capacity()) * sizeof(QChar) +
             n->Children.capacity() * sizeof(void*);
  });
  return bytes;
}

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
