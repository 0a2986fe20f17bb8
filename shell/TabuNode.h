#pragma once
// The tab-tree node of one page (part of the page model's unit): it draws the
// page's load band, mark bar and mark icons over the library's node, folds on
// a double click, marks the page on a Ctrl-click and opens favourites
// dropped on it as child pages.
#include "components/TabtreeNode.h"

#include <QStringList>
#include <functional>

class TjuTab;

class TjuNode : public TCustomTabTreeNode {
 public:
  TjuNode(TTabTreeController* controller, const QString& text);
  explicit TjuNode(QObject* owner);

  int PageId = 0;
  TjuTab* Page = nullptr;  // never owned

  void Draw() override;
  // The library's measure plus room for the mark icons on the right.
  void Build(int& width, int& height) override;
  // Mark icons the last measure made room for.
  int ShownMarks() const { return shownMarks_; }
  int GetNodeVerticalOffset() override { return 0; }
  void DblClick() override;
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
  void SetCaptionFont() override;

  void NodeDragOver(TCustomTabTreeNode* sender, QObject* source, int x, int y, bool& accept);
  void NodeDragDrop(TCustomTabTreeNode* sender, QObject* source, int x, int y);

 private:
  void BindDragEvents();
  int shownMarks_ = 0;
};

namespace velm {

// Geometry and colours of a page node's drawing, kept apart from the painter
// so they can be checked directly.
struct NodeBand {
  QRect rect;  // empty: nothing drawn
  QColor color;
};
// The load band for a load state and progress in a client rectangle.
NodeBand LoadBand(const QRect& client, bool tabsDown, int loadState, int progress);
// The mark bar of a marked page.
QRect MarkBar(const QRect& client, bool tabsDown);
// Indexes of the mark icons of a page, in drawing order (the first drawn is
// rightmost): 0 locked, 1 automatic refresh, 2-4 spider marks, 5 event
// loaded, 6 event waiting, 7 X-Ray.
QList<int> MarkIcons(const TjuTab& page);
// Left edge of the k-th mark icon (k from 1).
inline int MarkIconLeft(const QRect& client, int k) { return client.right() + 1 - 2 - 8 * k; }

// The keys of a drop that are numbers above 0, in order.
QList<int> DroppedFavoriteKeys(const QStringList& keys);

}  // namespace velm
