#pragma once
// "Import": copies the favourites of another browser into a new folder: a
// folder of Internet shortcut files, or a bookmark file the user chooses (the
// newest one found in a browser's profile folder is offered first). The first-run wizard calls the two imports
// without showing the form.
#include <QDialog>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class TdmKestrova;

namespace velm::favorites {

class FavoritesModel;
struct FavoriteFileItem;
struct FavoriteNode;

inline constexpr const char* kMsgCantReadIE = "Can't read IE favorites!";
inline constexpr const char* kMsgFileNotExist = "File not exist!";
inline constexpr const char* kMsgSelectBookmarkFile = "Select Netscape bookmark file:";
inline constexpr const char* kMsgSelectShortcutFolder = "Select the folder of Internet shortcut files:";
inline constexpr const char* kMsgChooseSource = "Select the application to import from.";

class TfrmFavoritesImport : public QDialog {
 public:
  // `tree` and `selected` give the main tree and its selection; null while
  // there is no main window (the new folder then goes to the top level).
  TfrmFavoritesImport(TdmKestrova* dm, std::function<FavoritesModel*()> tree, std::function<FavoriteNode*()> selected,
                      QWidget* owner);

  QLabel *l, *Label4;
  QButtonGroup* rgApp;
  QLineEdit *eFolders, *eItems;
  QPushButton *bImport, *bClose;
  bool ImportDone = false;

  void bImportClick();
  void bIEClick();  // the folder of Internet shortcut files
  void bNNClick();  // a bookmark file

  // Dialogs (tests answer them).
  std::function<QString(const QString& start)> AskShortcutFolder;
  std::function<QString(const QString& start)> AskBookmarkFile;
  std::function<void(const QString&)> Message;
  // The user's home folder, where the browsers' profiles are looked for.
  QString Home;

 private:
  void Run(const QString& rootTitle, const std::vector<FavoriteFileItem>& items);
  void SetBusy(bool busy);
  void ShowCounts(int folders, int items);

  TdmKestrova* dm_;
  std::function<FavoritesModel*()> tree_;
  std::function<FavoriteNode*()> selected_;
};

}  // namespace velm::favorites
