#pragma once
// "Browsing Event Manager": the user's tree of folders and browsing events
// (the data module's tblSchedule), the details of the current event with its
// days, and the pending events (tblScheduleRecent). Modal; at most one at a
// time, held in the data module's frmSchedule while it runs.
#include "platform/ads/DataSetTreeModel.h"

#include <QDialog>
#include <QSet>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;
class QTreeView;
class TdmKestrova;

namespace velm {
class DataSetModel;

// The tree's images by role.
enum ScheduleImage { siFolderClosed, siFolderOpen, siEventEnabled, siEventDisabled, siEventMissed, siEventVisited };
ScheduleImage ScheduleImageOf(bool isGroup, bool expanded, bool missed, bool visited, bool enabled);
// REPEAT_ON of the pressed day buttons (button d = Sunday + d).
int DayMaskOf(const std::array<bool, 7>& pressed);
// The buttons a mask presses; 0 presses every day.
std::array<bool, 7> DaysOfMask(int repeatOn);

}  // namespace velm

namespace velm::prefs {

// The tree over tblSchedule: images, check columns, in-place editing (a
// folder's label only) and moving rows into folders by dragging.
class ScheduleTreeModel : public velm::DataSetTreeModel {
  Q_OBJECT
 public:
  ScheduleTreeModel(TDataSource* source, QObject* parent);
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  bool IsGroup(const QModelIndex& index) const;
  QSet<int> Expanded;  // DBIDs of the open folders
 private:
  bool Flag(const QModelIndex& index, const char* field) const;
  QModelIndex DraggedNode(const QMimeData* data) const;
  TDataSource* src_;
};

class TfrmSchedule : public QDialog {
  Q_OBJECT
 public:
  TfrmSchedule(TdmKestrova& dm, QWidget* owner);
  ~TfrmSchedule() override;  // FormDestroy

  QAction* aEventsTreeFolderNew = nullptr;
  QAction* aEventsTreeItemNew = nullptr;
  QAction* aEventsTreeDelete = nullptr;
  QAction* aEventsTreeRefresh = nullptr;
  QTreeView* treeEvents = nullptr;
  QWidget* pDetails = nullptr;
  QCheckBox* cbEnabled = nullptr;
  QCheckBox* cbVisited = nullptr;
  QCheckBox* cbMissed = nullptr;
  QLineEdit* eEvent = nullptr;
  QLineEdit* eURL = nullptr;
  QDateTimeEdit* dtStart = nullptr;
  QCheckBox* cbRepeat = nullptr;
  QSpinBox* eInterval = nullptr;
  QComboBox* cbIntervalUnit = nullptr;
  std::array<QToolButton*, 7> day{};
  QTableView* gridPending = nullptr;
  QToolButton* bPendingRefresh = nullptr;
  QPushButton* bClose = nullptr;
  QPushButton* Button1 = nullptr;  // "&Help"

  // The user whose rows the form makes and deletes (UserId when it opened).
  int UserId = 0;
  // The Yes/No question of "Delete"; tests answer it.
  std::function<bool(const QString& text)> Confirm;
  // The active page's address for a new event; tests give their own.
  std::function<QString()> ActiveUrl;

  void aEventsTreeFolderNewExecute();
  void aEventsTreeItemNewExecute();
  void aEventsTreeDeleteExecute();
  void aEventsTreeRefreshExecute();
  void DeleteFolderContents(int folderId);
  void wwDBNavigator1RefreshClick();
  void day0Click();
  void Button1Click();
  // Shows the current row of tblSchedule in the details and the day buttons.
  void tblScheduleAfterScroll();
  // The DBID of the focused row, 0 for none; focusing a row makes it current.
  int FocusedDbid() const;
  bool FocusDbid(int dbid);
  ScheduleTreeModel* Tree() const { return tree_; }

 protected:
  void done(int result) override;  // FormClose

 private:
  void BuildLayout();
  int TargetFolder() const;
  void NewRow(bool folder);
  void EditCurrent(const std::function<void()>& change);
  void TreeCurrentChanged();
  void RestoreFocus();

  TdmKestrova& dm_;
  TDataSource* source_ = nullptr;
  TDataSource* pendingSource_ = nullptr;
  ScheduleTreeModel* tree_ = nullptr;
  velm::DataSetModel* pending_ = nullptr;
  int focused_ = 0;
  bool showing_ = false;
  bool restoring_ = false;
};

}  // namespace velm::prefs
