#pragma once
// A favourites tree model shown in a Qt tree view: it follows the observers
// of FavoritesModel change by change, and reads a row's colour, rating and
// log-in flag for drawing (cached until the row changes).
#include "favorites/FavoritesModel.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QVariantMap>

#include <functional>

namespace velm::favorites {

class FavoritesItemModel : public QAbstractItemModel, public FavoritesObserver {
  Q_OBJECT
 public:
  enum Roles { NodeRole = Qt::UserRole + 1, ColorRole, RatingRole, LoginRole, ImageRole };
  // hideRoot: the root's children are the top level (the search results).
  FavoritesItemModel(FavoritesModel* model, bool hideRoot, QObject* parent = nullptr);
  ~FavoritesItemModel() override;

  FavoritesModel* Tree() const { return model_; }
  FavoriteNode* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const FavoriteNode* node) const;
  // The fields a row is drawn with; empty for the root and placeholders.
  std::function<QVariantMap(int dbid)> ReadRow;
  // In-place rename: the new caption; returns the caption the node keeps.
  std::function<QString(FavoriteNode* node, const QString& text)> Rename;
  std::function<bool(FavoriteNode* node)> MayRename;
  void ForgetRows();

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

  void NodesWillBeAdded(FavoriteNode* parent, int first, int last) override;
  void NodesAdded(FavoriteNode* parent, int first, int last) override;
  void NodesWillBeRemoved(FavoriteNode* parent, int first, int last) override;
  void NodesRemoved(FavoriteNode* parent, int first, int last) override;
  void NodeWillMove(FavoriteNode* parent, int from, int to) override;
  void NodeMoved(FavoriteNode* parent, int from, int to) override;
  void NodeChanged(FavoriteNode* node) override;

 private:
  QModelIndex ParentIndex(FavoriteNode* parent) const;
  const FavoriteNode* TopParent() const;
  QVariantMap RowOf(int dbid) const;
  FavoritesModel* model_;
  bool hideRoot_;
  bool resetting_ = false;
  mutable QHash<int, QVariantMap> rows_;
};

}  // namespace velm::favorites
