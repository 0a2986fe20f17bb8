/*
 * Paints a page's state over the library's tab node and turns mouse actions on that node into
 * changes of the page model. Build reserves width for the mark icons and Draw paints them into it,
 * both taking the list from MarkIcons. The drawing geometry is computed by free functions that
 * need no painter. Drags are accepted only from the favourites tree, and a drop opens its selected
 * favourites under this node's page.
 */
#include "shell/TabuNode.h"

#include "shell/ShellPorts.h"

#include "components/Tabtree.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

// Falls back to the program log while there is no data module, so a handler's failure is still
// recorded then.
void LogNodeException(int line, const std::exception& e) {
  const QString message = velm::HandlerLogMessage(line, velm::kLogTagUTab, e);
  if (dmKestrova)
    dmKestrova->WriteLog(message);
  else
    velm::AppendToProgramLog(velm::FormatLogEntry(QString(), QDateTime::currentDateTime(), message));
}

// The eight mark glyphs (7 x 7): colour and letter per index.
void DrawMarkIcon(QPainter& p, int index, int left, int top) {
  static const QColor colors[] = {QColor(160, 0, 0),   QColor(0, 128, 0),   QColor(0, 0, 200),  QColor(0, 128, 128),
                                  QColor(128, 0, 128), QColor(200, 120, 0), QColor(120, 120, 120), QColor(0, 0, 0)};
  const QRect r(left, top, 7, 7);
  // The clamp keeps the lookup inside the eight colours: an index of 9 would be painted like 7.
  p.fillRect(r, colors[std::clamp(index, 0, 7)]);
  if (index == 0) p.fillRect(QRect(left + 2, top + 2, 3, 3), Qt::white);  // the lock's keyhole
}

}  // namespace

namespace velm {

// Needs both a positive state and a positive progress; a page that has not begun loading has state
// -1 and gets no band.
NodeBand LoadBand(const QRect& client, bool tabsDown, int loadState, int progress) {
  if (loadState <= 0) return {};
  progress = std::clamp(progress, 0, 100);
  if (progress == 0) return {};
  const int left = client.left() + 3;
  // The right end moves back by the unloaded share of the width between the 3-pixel margins. For a
  // client 100 wide starting at 0 and progress 50 this is 97 - 50 * 94 / 100 = 50, so the band
  // starts at 3 and is 47 wide.
  const int right = (client.right() + 1 - 3) - (100 - progress) * (client.width() - 6) / 100;
  const int top = tabsDown ? client.bottom() + 1 - 6 : client.top() + 3;
  const QColor color = loadState == 1 ? QColor(Qt::red) : loadState == 2 ? QColor(Qt::yellow) : QColor(Qt::green);
  // A client 6 pixels wide or less leaves nothing between the margins.
  if (right <= left) return {};
  return {QRect(left, top, right - left, 3), color};
}

// Stays clear of the load band. In a client 24 high starting at 0, tabs down puts the band on rows
// 18 to 20 and this bar on row 21; otherwise they take rows 3 to 5 and row 2.
QRect MarkBar(const QRect& client, bool tabsDown) {
  const int top = tabsDown ? client.bottom() + 1 - 3 : client.top() + 2;
  const int left = client.left() + 3;
  return QRect(left, top, std::max(0, client.right() + 1 - 3 - left), 1);
}

QList<int> MarkIcons(const TjuTab& page) {
  QList<int> icons;
  if (page.Locked) icons << 0;
  if (page.Autorefresh != 0) icons << 1;
  if (page.SpiderEmailMark) icons << 2;
  if (page.SpiderPhoneMark) icons << 3;
  if (page.SpiderUrlMark) icons << 4;
  if (page.EventLoaded) icons << 5;
  // Excludes the icon above, so at most seven of the eight icons show at once.
  if (page.EventId != 0 && !page.EventLoaded) icons << 6;
  if (page.XRayMark) icons << 7;
  return icons;
}

QList<int> DroppedFavoriteKeys(const QStringList& keys) {
  QList<int> out;
  for (const QString& key : keys) {
    bool ok = false;
    const int n = key.trimmed().toInt(&ok);
    // Keys " 12 " and "7" give 12 and 7, while "0", "-3" and "abc" are dropped; duplicates stay.
    if (ok && n > 0) out << n;
  }
  return out;
}

}  // namespace velm

TjuNode::TjuNode(TTabTreeController* controller, const QString& text)
    : TCustomTabTreeNode(controller, QString(), text) {
  BindDragEvents();
}

TjuNode::TjuNode(QObject* owner) : TCustomTabTreeNode(owner) { BindDragEvents(); }

void TjuNode::BindDragEvents() {
  OnDragOver = [this](TCustomTabTreeNode* s, QObject* src, int x, int y, bool& accept) { NodeDragOver(s, src, x, y, accept); };
  OnDragDrop = [this](TCustomTabTreeNode* s, QObject* src, int x, int y) { NodeDragDrop(s, src, x, y); };
}

void TjuNode::Draw() {
  try {
    TCustomTabTreeNode::Draw();
    // Without a page the node keeps the library's look, and the fold triangle below is left out
    // too.
    if (!Page || !Canvas) return;
    QPainter& p = *Canvas;
    const QRect client = ClientRect();
    const bool tabsDown = TabStyle() == ttnsTabsDown;
    const velm::NodeBand band = velm::LoadBand(client, tabsDown, Page->LoadState, Page->Progress);
    if (!band.rect.isEmpty()) p.fillRect(band.rect, band.color);
    if (Page->Marked) p.fillRect(velm::MarkBar(client, tabsDown), Qt::blue);
    const QList<int> icons = velm::MarkIcons(*Page);
    // Painted after the band and the bar, so the icons cover them where they meet. In a client 100
    // wide starting at 0 the first icon begins at 90 and the second at 82.
    for (int k = 1; k <= icons.size(); ++k) DrawMarkIcon(p, icons[k - 1], velm::MarkIconLeft(client, k), client.top() + 3);
    if (Minimized()) {
      const int x = client.left() + 2 + (Controller()->TabStyle() == ttnsFlatButtons ? 2 : 0);
      const int y = client.top() + 8;
      p.setPen(MouseInside() ? Qt::blue : Qt::black);
      p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 6, y), QPoint(x + 3, y - 3)}));
      if (InDomain() && Controller()->HotTrack())
        p.drawPolyline(QPolygon({QPoint(x + 1, y - 1), QPoint(x + 3, y - 2), QPoint(x + 5, y - 1), QPoint(x + 1, y - 1)}));
    }
  } catch (const std::exception& e) {
    LogNodeException(__LINE__, e);
  }
}

void TjuNode::Build(int& width, int& height) {
  TCustomTabTreeNode::Build(width, height);
  shownMarks_ = Page ? static_cast<int>(velm::MarkIcons(*Page).size()) : 0;
  // Matches MarkIconLeft: 8 pixels an icon plus the 2-pixel right margin, so three icons add 26.
  // Changing one without the other makes icons run into the caption or leave a gap.
  if (shownMarks_ > 0) width += 8 * shownMarks_ + 2;
}

void TjuNode::DblClick() {
  try {
    TCustomTabTreeNode::DblClick();
    SetMinimized(!Minimized());
  } catch (const std::exception& e) {
    LogNodeException(__LINE__, e);
  }
}

void TjuNode::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
  try {
    TCustomTabTreeNode::MouseDown(button, shift, x, y);
    // The button is not looked at: a press of any button with Ctrl held toggles the mark.
    if (Page && (shift & Qt::ControlModifier)) Page->SetMarked(!Page->Marked);
  } catch (const std::exception& e) {
    LogNodeException(__LINE__, e);
  }
}

void TjuNode::SetCaptionFont() {
  try {
    const QFont base = Controller()->font();
    const bool hotTrack = Controller()->HotTrack();
    // Starting from the controller's font each time drops an underline left by an earlier hover.
    CanvasFont = base;
    if (MouseInside() && hotTrack) {
      CanvasFontColor = Qt::blue;
      CanvasFont.setUnderline(true);
    } else {
      CanvasFontColor = Controller()->FontColor();
      if (InDomain() && hotTrack) CanvasFont.setUnderline(true);
    }
  } catch (const std::exception& e) {
    LogNodeException(__LINE__, e);
  }
}

void TjuNode::NodeDragOver(TCustomTabTreeNode*, QObject* source, int, int, bool& accept) {
  try {
    velm::FavoritesTreePort* favorites = Page && source ? velm::favoritesTreePort.Get() : nullptr;
    // Refuses the drag when there is no page, no source or no favourites port, as well as for
    // other sources.
    accept = favorites && favorites->IsFavoritesTree(source);
  } catch (const std::exception& e) {
    accept = false;
    LogNodeException(__LINE__, e);
  }
}

void TjuNode::NodeDragDrop(TCustomTabTreeNode*, QObject* source, int, int) {
  try {
    velm::FavoritesTreePort* favorites = Page && source ? velm::favoritesTreePort.Get() : nullptr;
    if (!favorites || !favorites->IsFavoritesTree(source)) return;
    const int parent = PageId;
    // The key list is complete before the first favourite opens, and each opened page gets the
    // same parent id. An exception ends the loop, leaving the remaining keys unopened.
    for (int key : velm::DroppedFavoriteKeys(favorites->SelectedKeys())) {
      favorites->OpenFavorite(key, 0, parent);
      // repaint() draws at once, so the window is brought up to date between two favourites
      // instead of after the whole drop.
      if (QWidget* top = Controller()->window()) top->repaint();
    }
  } catch (const std::exception& e) {
    LogNodeException(__LINE__, e);
  }
}
