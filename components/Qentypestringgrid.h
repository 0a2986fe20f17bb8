#pragma once
// A string grid whose cells carry a type (text, date, pick list, check box,
// whole number, money amount, text with an ellipsis button) that decides the
// in-place editor, the characters that may be typed, the check made when the
// user leaves the cell and how the cell is drawn.

#include "components/ControlEvents.h"
#include "components/CancelModeWatcher.h"
#include "components/CellGrid.h"
#include "components/ControlClock.h"
#include "components/Qendateedit.h"
#include "components/ShortDate.h"

#include <QListWidget>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

enum TqenEditStyle { esSimple, esDate, esPickList, esCheckBox, esNumber, esMoney, esEllipsis };

// A cell's type, and the template given to SetCellType. A template's list is
// the caller's; a cell's own list belongs to the cell.
class TqenCellData {
 public:
  TqenCellData(TqenEditStyle editStyle = esSimple, QStringList* pickList = nullptr)
      : EditStyle(editStyle), PickList(pickList) {}
  TqenEditStyle EditStyle;
  QStringList* PickList;

 private:
  friend class TqenTypeStringGrid;
  std::unique_ptr<QStringList> ownList_;
};

class TTypeGridInplaceEdit;

class TqenTypeStringGrid : public velm::StringGrid {
  Q_OBJECT
 public:
  explicit TqenTypeStringGrid(QWidget* owner = nullptr, velm::ControlClock* clock = nullptr);
  ~TqenTypeStringGrid() override;

  // The cell's record; a cell without one gets a plain record first.
  TqenCellData* GetCellType(int c, int r);
  void SetCellType(int c, int r, const TqenCellData& cellTemplate);
  QString GetEditMask(int c, int r) const override;
  void EditButtonClick();

  velm::NotifyEvent OnEditButtonClick;
  // The date format of date cells (this grid's own, nothing process-wide).
  velm::ShortDateFormat DateFormat;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  velm::ControlClock* Clock() const { return clock_; }
  bool BoxPressed() const { return boxPressed_; }
  QRect BoxRect(int c, int r) const;

  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;
  void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pt) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;
  void KeyDown(QKeyEvent* e) override;
  void KeyUp(QKeyEvent* e) override;
  void KeyPress(QKeyEvent* e) override;

 protected:
  velm::GridInplaceEdit* CreateEditor() override;
  bool SelectCell(int c, int r) override;
  void DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed) override;
  void DoExit() override;
  void TrackButton(int x, int y);
  void StopTracking();

 private:
  bool CheckCurrentCell();
  bool checking_ = false;  // a check's message is up
  bool IsCheckBox(int c, int r);

  velm::ControlClock* clock_;
  std::unordered_map<quint64, std::unique_ptr<TqenCellData>> records_;
  bool mouseTracking_ = false;
  bool keyTracking_ = false;
  bool boxPressed_ = false;
  QSize boxSize_;
};

// The pick list's drop-down; typing selects by prefix.
class TPopupListbox : public QListWidget {
  Q_OBJECT
 public:
  TPopupListbox(TTypeGridInplaceEdit* owner, velm::ControlClock* clock);
  // A key sent on by the editor: characters extend the prefix, arrows move.
  void HandleKey(QKeyEvent* e);
  void KeyPress(QChar ch);
  QString TypedPrefix() const { return prefix_; }
  velm::MouseEvent OnMouseUp;
  void MouseUp(Qt::MouseButton button, const QPoint& pt);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TTypeGridInplaceEdit* owner_;
  velm::ControlClock* clock_;
  QString prefix_;
  qint64 lastKeyMs_ = 0;
};

class TPopupCalendar : public TqenDatePopup {
  Q_OBJECT
 public:
  TPopupCalendar(TTypeGridInplaceEdit* owner, velm::ControlClock* clock);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;

 private:
  TTypeGridInplaceEdit* owner_;
};

class TTypeGridInplaceEdit : public velm::GridInplaceEdit {
  Q_OBJECT
 public:
  explicit TTypeGridInplaceEdit(TqenTypeStringGrid* grid);

  void UpdateContents() override;
  void BoundsChanged() override;
  void UpdateEditStyle(TqenEditStyle style);
  void DropDown();
  void CloseUp(bool accept);
  void DoDropDownKeys(int& key, Qt::KeyboardModifiers shift);
  void ListMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt);

  TqenEditStyle EditStyle() const { return editStyle_; }
  bool ListVisible() const { return listVisible_; }
  TPopupListbox* PickList() const { return pickList_; }
  TPopupCalendar* Calendar() const { return calendar_; }
  QRect ButtonRect() const;
  bool HasButton() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  void TrackButton(int x, int y);
  void StopTracking();

 private:
  TqenTypeStringGrid* typedGrid() const;
  QWidget* activeList() const { return activeList_; }

  int buttonWidth_;
  TPopupListbox* pickList_ = nullptr;
  TPopupCalendar* calendar_ = nullptr;
  QWidget* activeList_ = nullptr;
  TqenEditStyle editStyle_ = esSimple;
  bool listVisible_ = false;
  QPoint listCell_;  // the cell (column, row) the open drop-down was filled for
  bool tracking_ = false;
  bool forwarding_ = false;  // a press begun on the button goes on in the drop-down
  bool pressed_ = false;
  velm::CancelModeWatcher cancelWatcher_{[this] { CloseUp(false); }};
};

namespace velm {

// The check made when the user leaves a typed cell: the error text, or the
// text to store (the same text when nothing is rewritten).
struct CellCheck {
  bool ok = true;
  QString text;
  QString error;
};
CellCheck CheckTypedCell(TqenEditStyle style, const QString& text, const ShortDateFormat& dates);

// The whole-number and decimal-number readers of the checks.
std::optional<qint32> ParseWholeNumber(const QString& text);
std::optional<double> ParseMoney(const QString& text);

}  // namespace velm
