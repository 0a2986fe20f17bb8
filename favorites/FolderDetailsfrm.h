#pragma once
// "Folder details": a favourites folder's description, quick key, page colour
// and default page settings; then "Confirm details changing" asks whether the
// settings go to the folder only or to everything below it as well.
#include "favorites/FavoriteDetails.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace velm::favorites {

struct DetailsContext;
enum class DetailsResult;

class TfrmRadioDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRadioDialog(QWidget* owner);
  QRadioButton *rb0, *rb1;
  QPushButton *bOk, *bCancel;
};

class TfrmFolderDetails : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmFolderDetails(QWidget* owner);

  void Fill(const FolderDetails& d, bool mayChange);
  FolderDetails Details() const;
  void SetChosenColor(int colorRef);
  int ChosenColor() const { return color_; }

  void BitBtn1Click();
  void link_typeClick(const QPoint& global);

  QuickKeyAccess QuickKeys;

  QLabel* pNotOwner;
  QWidget* p;
  QLineEdit *eTitle, *eQK;
  QToolButton* link_type;
  QComboBox *cbGraphics, *cbPopups, *cbMultimedia;
  QMenu* pmFavorites;
  QMenu* miFavColor;
  QPushButton *bHelp, *BitBtn1, *bCancel;

 private:
  FolderDetails loaded_;
  bool mayChange_ = true;
  int color_ = kNoColor;
};

// TdmKestrova::ShowFolderDetails for the folder `dbid`: the dialog, then for
// its owner or an administrator the confirmation and the writes.
DetailsResult RunFolderDetails(const DetailsContext& context, int dbid);

}  // namespace velm::favorites
