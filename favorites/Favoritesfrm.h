#pragma once
// The favourites sheet of the main window's side panel: its tool bar, the
// tree over the favourites model, the search box and result tree, the small
// status bar of the selected link, the pop-up menu and the main menu's
// "F&avorites", and the commands they run.
#include "favorites/FavoritesCommands.h"
#include "favorites/FavoritesItemModel.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

class QLineEdit;
class QToolBar;
class QToolButton;
class TdmKestrova;

namespace velm {
class TabImageList;
}

namespace velm::favorites {

class TfrFavorites;

// A favourites tree: multi-selection, drag and drop by thirds, keys.
class FavoritesTreeView : public QTreeView {
  Q_OBJECT
 public:
  FavoritesTreeView(TfrFavorites* owner, bool main, QWidget* parent);
  FavoritesItemModel* Items() const;
  FavoriteNode* SelectedNode() const;
  std::vector<FavoriteNode*> SelectedNodes() const;
  void SelectNode(FavoriteNode* node);
  // Ctrl+Up / Ctrl+Down: moves the selected favourites among their siblings
  // (the main tree only; false elsewhere).
  bool MoveSelected(bool down);
  using QTreeView::edit;
  bool Editing() const { return state() == QAbstractItemView::EditingState; }
  // Drag state (the delegate draws from it).
  FavoriteNode* FavDropNode = nullptr;
  int FavDropPosition = 0;
  bool FavDragging = false;
  FavoriteNode* FavMouseDownNode = nullptr;
  // fav_singleclick: the row under the pointer is underlined and opens on one click.
  bool HotTrack = false;
  // A name refused because another user renamed the row meanwhile: the next
  // editor of that row opens with it, the name stored now shown beside it.
  struct KeptName {
    int dbid = 0;
    QString text, stored;
  };
  KeptName KeptRename;

 protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  int PositionAt(const QPoint& pos, FavoriteNode** over) const;
  TfrFavorites* owner_;
  bool main_;
};

// Rows drawn with their icon, colour, rating stars and log-in mark.
class FavoritesDelegate : public QStyledItemDelegate {
 public:
  FavoritesDelegate(FavoritesTreeView* view, std::function<velm::TabImageList*()> images);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

 private:
  FavoritesTreeView* view_;
  std::function<velm::TabImageList*()> images_;
};

// The attributes of the selected link that the status bar shows.
struct FavAttributes {
  bool loaded = false;
  int color = 0, privacy = 0, rating = 0, autoRefresh = 0;
  bool login = false;
  int graphics = -1, popups = -1;
  QDateTime lastVisit;
};

class FavoritesStatusBar : public QWidget {
 public:
  explicit FavoritesStatusBar(QWidget* parent);
  FavAttributes Attributes;
  std::function<velm::TabImageList*()> Images;
  QSize sizeHint() const override { return {200, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
};

// The commands of the sheet and menus.
struct FavoritesActions {
  QAction *aFavoritesGo, *aFavoritesGoNewTab, *aFavoritesLaunchSelected, *aFavoritesLaunchFolder;
  QAction *aFavoritesNewFolder, *aFavoritesRename, *aFavoritesMakePrivate, *aFavoritesMakeNonPrivate,
      *aFavoritesMakeProtected, *aFavoritesDelete, *aFavoritesDeleteFolder, *aFavoritesSearch, *aFavoritesSearchRun;
  QAction *aFavoritesCopy, *aFavoritesCut, *aFavoritesPaste, *aFavoritesCopyDirect;
  QAction *aFavoritesAdd, *aLinkDetails, *aLoginInfoVCL;
  QAction *aFavoritesSave, *aFavoritesLoad, *aFavouritesImport, *aFavoritesExport;
  QAction *aToolsSaveStateFolder, *aToolsSaveMarkedFolder;
  QAction *aManageSubscriptions, *aUpdateSubscriptions;
};

class TfrFavorites : public QWidget {
  Q_OBJECT
 public:
  TfrFavorites(TdmKestrova* dm, FavoritesStore* store, FavoritesModel* tree, QWidget* parent);
  ~TfrFavorites() override;

  FavoritesActions A{};
  FavoritesTreeView* treeKF;
  FavoritesTreeView* treeKFsearch;
  QWidget* pKFsearch;
  QLineEdit* eKFsearch;
  FavoritesStatusBar* sbFav;
  QMenu* pmFavorites;
  FavoritesCommands* Commands() const { return cmd_.get(); }
  bool FavSearchMode = false;

  void ResetFavoritesTree();
  // Another user logged in, or nobody: the tree and the menus show his rows.
  // The menus open close (the next opening reads them), the search ends and
  // its results go, and the tree is read again from its root.
  void UserSwitched();
  void SetFavoritesSearch(bool on);
  void LoadLinkAttributes(int dbid);
  // The attributes of the selected favourite in the tree in view.
  void ShowSelectedAttributes();
  // "Properties": the link or folder dialog of the selected favourite.
  void aLinkDetailsExecute();
  // The tree the commands work on: the sending tree when it is one, else the main tree.
  FavoritesTreeView* TreeOf(QObject* sender) const;
  // Fills the main menu's "F&avorites" (tag 0) or one of its folders.
  void FillFavoritesMenu(QMenu* menu, int folder);
  QMenu* MakeFavoritesMenu(QWidget* parent);
  // Adds the sheet's buttons to the favourites tool bar.
  void FillToolBar(QToolBar* bar);

  // Handlers the trees call.
  void treeKFChange(FavoritesTreeView* tree);
  void treeKFClick(FavoritesTreeView* tree, FavoriteNode* node, bool onItem);
  void treeKFDblClick(FavoritesTreeView* tree, FavoriteNode* node);
  void treeKFDragDrop(FavoriteNode* over, int position);
  // In-place rename begins: the row is read as the user sees it.
  void treeKFEditing(FavoriteNode* node);
  void pmFavoritesPopup(FavoritesTreeView* tree, const QPoint& global);

  // Opens a favourite through LaunchFavorite.
  void Launch(FavoriteNode* node, int target, int parent, int flags);
  void LaunchDbid(int dbid, int target, int parent, int flags);
  // fav_singleclick: hot tracking and opening on one click, no editing in place.
  void SetHotTrack(bool on);
  bool HotTrack() const { return hotTrack_; }
  void DeleteSelected(FavoritesTreeView* tree);

  // The question of a message or a confirmation (tests answer it).
  std::function<void(const QString&)> Message;
  std::function<bool(const QString&)> Confirm;
  std::function<QString(const QString& caption, const QString& prompt, const QString& value, bool* ok)> AskText;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void Guard(int line, const std::function<void()>& f);
  // Opens the row's editor again with the refused name and the stored one beside it.
  void KeepRefusedName(FavoritesTreeView* tree, int dbid, const QString& text, const QString& stored);
  void SetLinkValue(const QString& field, int value);
  void AddFavorite();
  void SavePages(bool marked);
  void SaveToFile();
  void CopyToClipboard(bool cut);
  void Paste();
  void UpdateFileActions();

  TdmKestrova* dm_;
  FavoritesStore* store_;
  FavoritesModel* tree_;
  std::unique_ptr<FavoritesModel> results_;
  std::unique_ptr<FavoritesCommands> cmd_;
  std::unique_ptr<FavoritesCommands> searchCmd_;
  FavoritesItemModel* items_;
  FavoritesItemModel* resultItems_;
  QPointer<QMenu> favoritesMenu_;  // the main menu's "F&avorites"
  QMenu *miRating, *miFavColor, *miFavAutorefresh;
  QAction *miFavDetailsSep, *miRatingAction, *miColorAction, *miAutorefreshAction;
  bool hotTrack_ = false;
  bool filling_ = false;          // an expansion is loading its level
  FavoriteRowRead editRead_;      // the row as the in-place rename began
  FavoriteRowRead popupRead_;     // the row as the pop-up menu read it
};

}  // namespace velm::favorites
