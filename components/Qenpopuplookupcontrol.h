#pragma once
// The address box's drop-down of matching history records: a top-most tool
// window listing one row per record, writing the chosen row's text into an
// edit that keeps the keyboard focus. Below its rows a band holds a close
// button and a size grip.

#include "components/ControlEvents.h"
#include "components/CancelModeWatcher.h"
#include "components/ControlClock.h"
#include "components/LookupSource.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollBar;

enum TqenCorner { coTopLeft, coTopRight, coBottomLeft, coBottomRight };

class TqenPopupLookupControl;

// The control's link to its records: it follows the source's notifications
// and keeps the window of visible records. A cleared owner makes the
// notifications do nothing.
class TqenPopupLookupLink : public QObject, public velm::LookupLink {
  Q_OBJECT
 public:
  explicit TqenPopupLookupLink(TqenPopupLookupControl* owner) : owner_(owner) {}
  void SetDataSource(velm::LookupSource* source);
  void ClearOwner() { owner_ = nullptr; }

  void ActiveChanged();
  void DataSetChanged();
  void DataSetScrolled();
  void LayoutChanged();

 private:
  TqenPopupLookupControl* owner_;
  QList<QMetaObject::Connection> connections_;
};

class TqenPopupLookupControl : public QWidget {
  Q_OBJECT
 public:
  explicit TqenPopupLookupControl(QWidget* owner = nullptr, velm::ControlClock* clock = nullptr);
  ~TqenPopupLookupControl() override;

  velm::LookupSource* ListSource() const { return link_->Source; }
  velm::LookupSource* GetListSource() const { return ListSource(); }
  void SetListSource(velm::LookupSource* source);
  QString ListFieldName() const { return listFieldName_; }
  void SetListFieldName(const QString& name);
  void SetRowCount(int n);
  int RowCount() const { return rowCount_; }
  void RefreshList();
  QColor Color = Qt::white;

  // The edit that receives the chosen text, and the screen y the list hangs from.
  QPointer<QLineEdit> EditHandle;
  int AnchorY = 0;

  // A key the owner forwards while the list is shown (Up, Down, Page Up, Page Down…).
  void KeyDown(int key, Qt::KeyboardModifiers shift = {});
  velm::NotifyEvent OnDblClick;
  velm::MouseEvent OnMouseUp;

  // State the owner and tests read.
  bool ListActive() const { return listActive_; }
  bool Highlight() const { return highlight_; }
  int RecordIndex() const { return recordIndex_; }
  int RecordCount() const { return recordCount_; }
  bool Tracking() const { return tracking_; }
  bool TimerActive() const { return timer_->isActive(); }
  int TimerInterval() const { return timer_->interval(); }
  int GetTextHeight() const;
  QRect ListRect() const;  // the rows, in widget coordinates
  QRect CloseButtonRect() const;
  QRect SizeGripRect() const;
  QScrollBar* ScrollBar() const { return scrollBar_; }
  bool CloseHot() const { return closeHot_; }
  bool ClosePressed() const { return closePressed_; }

  // Geometry with the height snapped to whole rows (see SnapToRows).
  void SetBounds(const QRect& r);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  friend class TqenPopupLookupLink;
  void UpdateListFields();
  void ListLinkDataChanged();
  void SelectCurrent();
  void SelectItemAt(int x, int y);
  void StopTimer();
  void StopTracking();
  void TimerScroll();
  void UpdateScrollBar();
  void ScrollAction(int action);
  void ThumbReleased();
  void HideList();
  void WatchEdit(QLineEdit* edit);

  velm::ControlClock* clock_;
  TqenPopupLookupLink* link_;
  QString listFieldName_;
  QList<int> listFields_;  // field indexes in the source
  bool listActive_ = false;
  bool highlight_ = false;
  int recordIndex_ = 0;
  int recordCount_ = 0;
  int rowCount_ = 7;
  bool tracking_ = false;
  int lastMouseY_ = 0;
  std::unique_ptr<velm::ControlTimer> timer_;
  QScrollBar* scrollBar_;
  bool closePressed_ = false;
  bool closeHot_ = false;
  bool sizing_ = false;
  QPoint sizingStart_;
  QRect sizingGeometry_;
  bool snapping_ = false;
  QPointer<QLineEdit> watchedEdit_;
  velm::CancelModeWatcher cancelWatcher_{[this] { HideList(); }};
};

// Height of the band below the rows.
int qenDropDownNCHeight(const QWidget* w = nullptr);
// The window edge a size grip in that corner drags.
Qt::Corner GetHitTestByCorner(TqenCorner corner);
// The corner for a window rectangle a placed against a rectangle b: a bottom
// corner when a ends above b's bottom, a right corner when a starts left of
// b's right edge.
TqenCorner GetCornerForRects(const QRect& a, const QRect& b);

namespace velm {
// The window rectangle with its height snapped to whole rows: it keeps its top
// when it hangs below anchorY, else its bottom.
QRect SnapToRows(const QRect& proposed, int anchorY, int ncHeight, int textHeight);
// The auto-scroll interval for a pointer distance outside the list.
int AutoScrollInterval(int distance);
// The move a key makes in the list (0 none; kToFirst, kToLast the ends).
inline constexpr int kToFirst = -1000000;
inline constexpr int kToLast = 1000000;
int LookupKeyMove(int key, int rowCount);
}  // namespace velm
