#pragma once
// The favourites' part of the start-up, called by the composition root:
// Create makes the providers, Connect installs them in their ports (the icon
// store the data module makes at its start, the Quick Keys window, the
// favourite lookup of the quick keys). The favourites store itself is made
// with the icon store, once the data module's tables are open, and goes with it.
class TdmKestrova;

namespace velm::favorites {

class FavoritesStore;
class FavoritesModel;
class TfrFavorites;
class FavoriteLauncher;
class LoginWizard;

void Create();
void Connect();

// The store and the main tree's model of the running data module; null
// before its start made the icon store.
FavoritesStore* Store();
FavoritesModel* MainTree();
// Opening favourites and the Login Page Wizard of the running data module.
FavoriteLauncher* Launcher();
LoginWizard* Wizard();
// The favourites sheet of the main window; null before the window asked for its tree.
TfrFavorites* Sheet();

}  // namespace velm::favorites
