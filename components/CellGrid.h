#pragma once
// A grid of cells with fixed rows and columns, a current cell that moves only
// when SelectCell allows it, and an in-place line editor that follows the
// current cell. The calendar and the typed string grid build on it.

#include <QAbstractScrollArea>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <vector>

namespace velm {

class CellGrid;

// The grid's in-place editor: placed on the current cell, its every text
// change goes to the cell at once.
class GridInplaceEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit GridInplaceEdit(CellGrid* grid);
  CellGrid* Grid() const { return grid_; }

  // Places the editor on the grid's current cell and loads its text.
  virtual void UpdateContents();
  // The editor was moved or resized.
  virtual void BoundsChanged() {}
  // The text the editor had when it was placed (Esc brings it back).
  QString OriginalText() const { return originalText_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // Without loading a cell, the text a program sets is stored like a typed one.
  bool loading_ = false;

 private:
  CellGrid* grid_;
  QString originalText_;
};

class CellGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CellGrid(QWidget* parent = nullptr);
  ~CellGrid() override;

  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  void SetColCount(int n);
  void SetRowCount(int n);
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  void SetFixedCols(int n);
  void SetFixedRows(int n);
  int DefaultColWidth() const { return defaultColWidth_; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultColWidth(int w);
  void SetDefaultRowHeight(int h);
  int ColWidths(int c) const;
  void SetColWidths(int c, int w);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int w);
  // Editing allowed by the options (goEditing); focus drawn on a selected cell.
  bool Editing = false;
  bool DrawFocusSelected = false;
  // Pop-up grids draw their current cell as focused without taking the focus.
  bool AlwaysShowFocus = false;

  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int c) { MoveCurrent(c, row_); }
  void SetRow(int r) { MoveCurrent(col_, r); }
  // Moves the current cell when SelectCell allows it; true when it moved.
  bool MoveCurrent(int c, int r);
  // Moves the current cell without asking SelectCell (filling a grid).
  // Every move of the current cell ends in Click.
  void FocusCell(int c, int r);
  int TopRow() const { return topRow_; }

  // The cell's rectangle in viewport coordinates; empty when not shown.
  QRect CellRect(int c, int r) const;
  bool MouseToCell(const QPoint& pt, int& c, int& r) const;
  void InvalidateCell(int c, int r);

  bool EditorMode() const;
  void ShowEditor();
  void HideEditor();
  GridInplaceEdit* InplaceEditor() const { return editor_; }

  // The text shown by the editor for a cell and the text it stores back.
  virtual QString GetEditText(int c, int r) const;
  virtual void SetEditText(int c, int r, const QString& text);
  virtual QString GetEditMask(int c, int r) const;

  // Mouse and key hooks, as the grid's events call them; public so that a
  // control that began a press elsewhere can carry it on into the grid.
  virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt);
  virtual void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pt);
  virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt);
  virtual void KeyDown(QKeyEvent* e);
  virtual void KeyUp(QKeyEvent* e);
  virtual void KeyPress(QKeyEvent* e);

 signals:
  void clicked();
  void exited();

 protected:
  virtual bool SelectCell(int c, int r);
  virtual void DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed);
  virtual void Click();
  virtual bool CanEditShow() const;
  virtual GridInplaceEdit* CreateEditor();
  // The focus left the grid and its editor for another control.
  virtual void DoExit();

  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

  int VisibleRowCount() const;
  void UpdateScrollRange();
  void MakeCurrentVisible();
  void PlaceEditor();
  // The current cell moved: an open editor goes to it and loads it, so that
  // it never stands on one cell while editing another (a shrinking grid
  // moves the current cell too).
  void EditorFollowsCurrent();
  bool selecting_ = false;

 private:
  friend class GridInplaceEdit;
  void onFocusChanged(QWidget* old, QWidget* now);
  bool ownsWidget(QWidget* w) const;

  int colCount_ = 5, rowCount_ = 5, fixedCols_ = 1, fixedRows_ = 1;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24, gridLineWidth_ = 1;
  std::vector<int> colWidths_;
  int col_ = 1, row_ = 1, topRow_ = 1;
  GridInplaceEdit* editor_ = nullptr;
  bool editorShown_ = false;
  QMetaObject::Connection focusConnection_;
};

// A grid of texts, one per cell.
class StringGrid : public CellGrid {
  Q_OBJECT
 public:
  explicit StringGrid(QWidget* parent = nullptr);
  QString Cells(int c, int r) const;
  void SetCells(int c, int r, const QString& text);

  QString GetEditText(int c, int r) const override { return Cells(c, r); }
  void SetEditText(int c, int r, const QString& text) override { SetCells(c, r, text); }

 protected:
  void DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed) override;

 private:
  QHash<quint64, QString> cells_;
};

}  // namespace velm
