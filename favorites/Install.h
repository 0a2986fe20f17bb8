#pragma once
// The favourites feature in the running program. Create phase (before the
// data module starts): the store on the module's connection, the rules of
// its favourites tables, the icon store's maker and the Quick Keys window.
// Connect phase (once the main window exists): the main tree model and the
// pages' icons.
class TdmKestrova;

namespace velm::favorites {

class FavoritesStore;
class FavoritesModel;

void CreateFavorites(TdmKestrova* dm);
void ConnectFavorites(TdmKestrova* dm);
// Undoes both (the data module is going away).
void RemoveFavorites();

// The store and the main tree's model; null before CreateFavorites.
FavoritesStore* Store();
FavoritesModel* MainTree();

}  // namespace velm::favorites
