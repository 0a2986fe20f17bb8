#pragma once
// Saving a favourites folder to a file and loading a file into the store,
// with their dialogs: the save and open dialogs, the small progress window
// and the dialog that names the folder a load goes into.
#include "favorites/FavoritesSaveLoad.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmKestrova;

namespace velm::favorites {

class FavoritesModel;
struct FavoriteNode;

// "Favorites export/import": the count of the items done, repainted now and
// then while a file is written or read.
class TfrmFavoritesSaveLoad : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFavoritesSaveLoad(QWidget* centreOn);
  QLabel* Status;
  // "Saving favorites...  " or "Loading favorites...  ", n, " links".
  void ShowCount(const char* prefix, int n);

 private:
  QElapsedTimer shown_;
};

// "Favorites import": the name of the new folder, or into the chosen folder itself.
class TfrmFavLoadDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFavLoadDialog(QWidget* owner);
  QLineEdit* e;
  QCheckBox* chb;
  QPushButton *bOk, *bCancel;
  void chbClick();
  void bOkClick();
  std::function<void(const QString&)> Message;
};

inline constexpr const char* kMsgFolderOrRoot =
    "You must either type a folder name or check \"Load Favorites into root.\"";

// The save and load commands of the favourites tree.
class FavoritesSaveLoadCommands {
 public:
  // `tree` and `selected` give the main tree and its selected node; both may
  // give null (no main window yet).
  FavoritesSaveLoadCommands(TdmKestrova* dm, std::function<FavoritesModel*()> tree,
                            std::function<FavoriteNode*()> selected, std::function<QWidget*()> window);

  void SaveFavoritesToFile(int dbid, const QString& caption);
  // True when a file was read. Silent: `fileName` goes to the top level
  // without a dialog; a missing file says nothing then.
  bool LoadFavoritesFromFile(bool silent, const QString& fileName);

  // The dialogs; tests answer them.
  std::function<QString(const QString& proposed, FavoritesFileType* type)> AskSaveFile;
  std::function<QString()> AskOpenFile;
  // False for Cancel; an empty folder name loads into the target itself.
  std::function<bool(const QString& proposal, QString* folder)> AskFolder;
  std::function<void(const QString&)> Message;

  FavoritesFiles Files() const;

 private:
  TdmKestrova* dm_;
  std::function<FavoritesModel*()> tree_;
  std::function<FavoriteNode*()> selected_;
  std::function<QWidget*()> window_;
};

}  // namespace velm::favorites
