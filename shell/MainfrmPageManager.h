#pragma once
// The side panel's "Page manager": every open page as an item of treePages,
// under the page it was opened from (pop-up windows' pages included), and
// the selected page's options in a row of check boxes.
#include <QIcon>
#include <QWidget>

#include <functional>

class QCheckBox;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TjuTabList;

namespace velm::shell {

// The picture of a page kind in the pages tree.
QIcon PageKindIcon(int kind);

class PageManagerSheet : public QWidget {
  Q_OBJECT
 public:
  // `updating` is the main window's UpdatingPageStatus.
  PageManagerSheet(TjuTabList* list, bool& updating, QWidget* parent = nullptr);

  QToolBar* tbPagesTree;
  QTreeWidget* treePages;
  QMenu* pmPagesTree;
  QWidget* pPagesStatus;
  QCheckBox *chbPageStatusGraphics, *chbPageStatusAudio, *chbPageStatusVideo, *chbPageStatusAllowScripts,
      *chbPageStatusAllowJava, *chbPageStatusDownloadActiveX, *chbPageStatusRunActiveX, *chbPageStatusBlockCache,
      *chbPageStatusBlockDialogs, *chbPageStatusAutorefresh, *chbPageStatusScriptError;

  // The item of a page, depth first; null when none.
  QTreeWidgetItem* FindPageNode(int pageId) const;
  // The page id of the selected item; 0 without one.
  int SelectedPageId() const;
  // Fills the boxes from the selected page.
  void treePagesChange();
  // Applies a box's new state to the selected page.
  void chbPageStatusGraphicsClick(QCheckBox* box);
  // The page manager's commands on the bar and in the tree's menu.
  void SetCommands(const QList<QAction*>& actions, QAction* activate);

  // Run after the shown page's options changed (its actions follow).
  std::function<void()> ActiveOptionsChanged;

 private:
  void Add(int id, int parentId);
  int BoxMember(QCheckBox* box) const;
  TjuTabList* list_;
  bool& updating_;
  QAction* activate_ = nullptr;
};

}  // namespace velm::shell
