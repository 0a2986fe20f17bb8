#pragma once
// The favourites tree as a drag source and the launch of favourites, as the
// tab strip and the tab nodes see them; installed for the fake's lifetime.
#include "shell/ShellPorts.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace velm::test {

struct FakeFavorites : FavoritesTreePort, FavoriteLaunchPort {
  FakeFavorites(QList<QObject*> trees, QStringList selected)
      : trees(std::move(trees)), selected(std::move(selected)), tree(favoritesTreePort, this),
        launch(favoriteLaunchPort, this) {}
  QList<QObject*> trees;
  QStringList selected;
  QList<QList<int>> launches;  // favourite, target, parent, flags

  void ResetFavoritesTree() override {}
  bool IsFavoritesTree(QObject* source) override { return trees.contains(source); }
  QStringList SelectedKeys() override { return selected; }
  void LaunchFavorite(int favorite, int target, int parent, int flags) override {
    launches << QList<int>{favorite, target, parent, flags};
  }
  // As the favourites feature does once LaunchFavorite is installed.
  void OpenFavorite(int dbid, int target, int parent) override { LaunchFavorite(-dbid, target, parent, 0); }
  void SetHotTrack(bool on) override { hotTrack = on; }
  bool hotTrack = false;

  PortInstallation<FavoritesTreePort> tree;
  PortInstallation<FavoriteLaunchPort> launch;
};

}  // namespace velm::test
