/*
 * Presents the tree of a FavoritesModel to Qt views as a one-column model whose indexes carry node
 * pointers, so the tree is not copied. Structural changes arrive as pairs of observer calls, one
 * before and one after the change, and are passed on as Qt's begin and end calls. Replacing the
 * whole tree becomes a model reset, during which resetting_ makes the model look empty. Extra
 * fields for drawing come through ReadRow and stay in rows_ until the node is changed or added
 * again, or the cache is emptied. The FavoritesModel must outlive this object, whose destructor
 * still calls it.
 */
#include "favorites/FavoritesItemModel.h"

namespace velm::favorites {

FavoritesItemModel::FavoritesItemModel(FavoritesModel* model, bool hideRoot, QObject* parent)
    : QAbstractItemModel(parent), model_(model), hideRoot_(hideRoot) {
  model_->AddObserver(this);
}

FavoritesItemModel::~FavoritesItemModel() { model_->RemoveObserver(this); }

FavoriteNode* FavoritesItemModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<FavoriteNode*>(index.internalPointer()) : nullptr;
}

// Null means the root is itself shown, as the single top-level row; otherwise the hidden root
// stands behind Qt's invalid index.
const FavoriteNode* FavoritesItemModel::TopParent() const { return hideRoot_ ? model_->Root() : nullptr; }

QModelIndex FavoritesItemModel::IndexOf(const FavoriteNode* node) const {
  if (!node || node == TopParent()) return {};
  // The visible root has no parent to be counted in, so its row is fixed at 0.
  if (!node->Parent) return createIndex(0, 0, const_cast<FavoriteNode*>(node));
  return createIndex(node->IndexInParent(), 0, const_cast<FavoriteNode*>(node));
}

QModelIndex FavoritesItemModel::ParentIndex(FavoriteNode* parent) const { return IndexOf(parent); }

QModelIndex FavoritesItemModel::index(int row, int column, const QModelIndex& parent) const {
  // During a reset the tree may be half replaced, so no index may be built on its nodes.
  if (column != 0 || row < 0 || resetting_) return {};
  const FavoriteNode* p = parent.isValid() ? Node(parent) : TopParent();
  if (!p) {
    FavoriteNode* root = model_->Root();
    return root && row == 0 ? createIndex(0, 0, root) : QModelIndex();
  }
  if (row >= int(p->Children.size())) return {};
  return createIndex(row, 0, p->Children[size_t(row)].get());
}

QModelIndex FavoritesItemModel::parent(const QModelIndex& child) const {
  const FavoriteNode* n = Node(child);
  if (!n || !n->Parent) return {};
  return IndexOf(n->Parent);
}

int FavoritesItemModel::rowCount(const QModelIndex& parent) const {
  if (resetting_) return 0;
  if (parent.column() > 0) return 0;
  const FavoriteNode* p = parent.isValid() ? Node(parent) : TopParent();
  if (!p) return model_->Root() ? 1 : 0;
  return int(p->Children.size());
}

int FavoritesItemModel::columnCount(const QModelIndex&) const { return 1; }

bool FavoritesItemModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariantMap FavoritesItemModel::RowOf(int dbid) const {
  if (!dbid || !ReadRow) return {};
  auto hit = rows_.find(dbid);
  // An empty answer is cached as well, so a row without fields is not read again at each repaint.
  if (hit == rows_.end()) hit = rows_.insert(dbid, ReadRow(dbid));
  return *hit;
}

void FavoritesItemModel::ForgetRows() {
  rows_.clear();
  if (model_->Root()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant FavoritesItemModel::data(const QModelIndex& index, int role) const {
  FavoriteNode* n = Node(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return n->Text;
    case Qt::ToolTipRole: {
      // Folders and placeholders skip the row read and show just their caption.
      const QString url = n->Placeholder || n->IsFolder() ? QString() : RowOf(n->Data).value(QStringLiteral("URL")).toString();
      return url.isEmpty() ? n->Text : n->Text + QLatin1Char('\n') + url.trimmed();
    }
    case NodeRole:
      return QVariant::fromValue(static_cast<void*>(n));
    case ImageRole:
      return n->ImageIndex;
    case ColorRole:
    case RatingRole:
    case LoginRole: {
      if (n->Placeholder || !n->Parent) return {};
      const QVariantMap row = RowOf(n->Data);
      if (role == ColorRole) return row.value(QStringLiteral("COLOR"));
      if (role == RatingRole) return row.value(QStringLiteral("RATING"));
      return row.value(QStringLiteral("LOGIN"));
    }
    default:
      return {};
  }
}

bool FavoritesItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  FavoriteNode* n = Node(index);
  if (!n || role != Qt::EditRole || !Rename) return false;
  const QString kept = Rename(n, value.toString());
  // SetNodeText notifies the observers, this model among them, and dataChanged goes out from
  // NodeChanged; emitting it here too would signal twice.
  model_->SetNodeText(n, kept);
  return true;
}

Qt::ItemFlags FavoritesItemModel::flags(const QModelIndex& index) const {
  FavoriteNode* n = Node(index);
  // The invalid index is the empty area of the view, which accepts drops.
  if (!n) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  // A placeholder stands for a level not read yet, so it can't be selected, dragged or dropped on.
  if (n->Placeholder) return f;
  f |= Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  if (n->Parent) f |= Qt::ItemIsDragEnabled;
  if (n->Parent && MayRename && MayRename(n)) f |= Qt::ItemIsEditable;
  return f;
}

void FavoritesItemModel::NodesWillBeAdded(FavoriteNode* parent, int first, int last) {
  // Without a root there is no parent index to insert under, so the change is shown as a reset.
  if (!parent || (hideRoot_ && !model_->Root())) {
    beginResetModel();
    resetting_ = true;
    return;
  }
  beginInsertRows(ParentIndex(parent), first, last);
}

void FavoritesItemModel::NodesAdded(FavoriteNode* parent, int first, int last) {
  if (resetting_) {
    // Cleared before endResetModel, because views ask for rows from within that call and would
    // otherwise find none.
    resetting_ = false;
    endResetModel();
    return;
  }
  if (!parent) return;
  // A node placed in the tree (pasted, moved, added) is drawn from its row as
  // stored now, not from what was read of it before.
  for (int i = first; i <= last && i < int(parent->Children.size()); ++i) rows_.remove(parent->Children[size_t(i)]->Data);
  endInsertRows();
}

void FavoritesItemModel::NodesWillBeRemoved(FavoriteNode* parent, int first, int last) {
  if (!parent) {
    beginResetModel();
    resetting_ = true;
    // Cached fields belong to the tree that is going, so they are read anew for the next one.
    rows_.clear();
    return;
  }
  beginRemoveRows(ParentIndex(parent), first, last);
}

void FavoritesItemModel::NodesRemoved(FavoriteNode* parent, int, int) {
  if (resetting_) {
    resetting_ = false;
    endResetModel();
    return;
  }
  if (parent) endRemoveRows();
}

void FavoritesItemModel::NodeWillMove(FavoriteNode* parent, int from, int to) {
  const QModelIndex p = ParentIndex(parent);
  // Qt counts the destination before the move: moving down lands past the next row.
  beginMoveRows(p, from, from, p, to > from ? to + 1 : to);
}

void FavoritesItemModel::NodeMoved(FavoriteNode*, int, int) { endMoveRows(); }

void FavoritesItemModel::NodeChanged(FavoriteNode* node) {
  // The cached row goes first, since views may fetch the fields again as soon as dataChanged is
  // emitted.
  if (node) rows_.remove(node->Data);
  const QModelIndex i = IndexOf(node);
  if (i.isValid()) emit dataChanged(i, i);
}

}  // namespace velm::favorites
