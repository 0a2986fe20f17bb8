// How a tab node measures its width, paints itself in each tab style, and
// the built-in glyphs.
#include "components/Tabtree.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <initializer_list>

// ---------------------------------------------------------------- built-in bitmaps

namespace velm {

namespace {

// Paints a 10 by 10 box with a grey frame. TT_CYCLE_MAX gets both strokes and so a plus,
// TT_CYCLE_MIN gets the horizontal stroke alone, and TT_CYCLE_HIDE leaves the box empty.
QPixmap MakeCycleGlyph(TTabTreeBitmap which) {
  QPixmap pixmap(10, 10);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setPen(QColor(0x84, 0x84, 0x84));
  // With a one pixel pen drawRect covers one pixel more than the given size, so 9 by 9 frames
  // pixels 0 to 9.
  p.drawRect(0, 0, 9, 9);
  p.setPen(Qt::black);
  if (which != TT_CYCLE_HIDE) p.drawLine(2, 4, 7, 4);
  if (which == TT_CYCLE_MAX) p.drawLine(4, 2, 4, 7);
  return pixmap;
}

// Fills a small black arrow head with a two pixel wide tip on a transparent ground. The default
// branch serves TT_SCROLL_RIGHT.
QPixmap MakeArrowGlyph(TTabTreeBitmap which) {
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  QPolygon triangle;
  switch (which) {
    case TT_SCROLL_UP: triangle << QPoint(0, 6) << QPoint(7, 6) << QPoint(3, 1) << QPoint(4, 1); break;
    case TT_SCROLL_DOWN: triangle << QPoint(0, 1) << QPoint(7, 1) << QPoint(4, 6) << QPoint(3, 6); break;
    case TT_SCROLL_LEFT: triangle << QPoint(6, 0) << QPoint(6, 7) << QPoint(1, 4) << QPoint(1, 3); break;
    default: triangle << QPoint(1, 0) << QPoint(1, 7) << QPoint(6, 4) << QPoint(6, 3); break;
  }
  p.drawPolygon(triangle);
  return pixmap;
}

}  // namespace

// The pixmaps are built on the first call rather than at program start, because a QPixmap needs a
// running QGuiApplication. The array is indexed by the enum value, so its entries have to stand in
// the order of the enumerators.
const QPixmap& TabTreeBitmap(TTabTreeBitmap ABitmap) {
  static const QPixmap bitmaps[] = {
      MakeCycleGlyph(TT_CYCLE_MAX),    MakeCycleGlyph(TT_CYCLE_MIN),    MakeCycleGlyph(TT_CYCLE_HIDE),
      MakeArrowGlyph(TT_SCROLL_UP),    MakeArrowGlyph(TT_SCROLL_DOWN),  MakeArrowGlyph(TT_SCROLL_LEFT),
      MakeArrowGlyph(TT_SCROLL_RIGHT),
  };
  return bitmaps[ABitmap];
}

}  // namespace velm

// ---------------------------------------------------------------- measuring

int TCustomTabTreeNode::JustifiedTop(int AHeight, TVerticalJustification AJustification, int ABase) const {
  // The two halves are rounded down separately. In a node 20 high, an item 10 high with base 2
  // lands at 10 - 5 + 2 = 7 when centred, at 20 - 10 + 2 = 12 at the bottom and at 2 otherwise.
  switch (AJustification) {
    case vjCenter: return Height() / 2 - AHeight / 2 + ABase;
    case vjBottom: return Height() - AHeight + ABase;
    default: return ABase;
  }
}

// Lays the parts out from left to right: x is a running edge that the Place methods move on, and
// its final value is the width. The height is an input read from Height(); the second parameter is
// ignored.
void TCustomTabTreeNode::Build(int& AWidth, int& /*AHeight*/) {
  // On a hit the positions and the Shown flags of the last measuring stay in force. The height
  // belongs to the key because JustifiedTop depends on it.
  if (FMeasureValid && FMeasureGeneration == FController->FMeasureGeneration && FMeasuredHeight == Height()) {
    AWidth = FMeasuredWidth;
    return;
  }
  int x = LeftMargin();
  PlaceSwitch(x);
  // Cleared first, so that a minimized node, which skips the block below, does not draw its
  // caption or icons from an earlier layout.
  CaptionShown = FrontIconsShown = RearIconsShown = false;
  if (!FMinimized) {
    PlaceFrontIcons(x);
    CaptionShown = true;
    x += CaptionMargin();
    PlaceCaption(x);
    PlaceRearIcons(x);
  }
  PlaceChildSwitch(x);
  x += RightMargin();
  EnforceMinimumWidth(x);
  AWidth = x;
  FMeasureValid = true;
  FMeasureGeneration = FController->FMeasureGeneration;
  FMeasuredHeight = Height();
  FMeasuredWidth = x;
}

// Drops the stored measure before building, because the vertical offset and the caption font also
// depend on FMouseInside, which the check in Build does not cover.
void TCustomTabTreeNode::Rebuild() {
  int width = Width();
  int height = Height();
  FMeasureValid = false;
  Build(width, height);
  FPassWidth = width;
  RegisterSize(width, height);
}

// Returning on an unchanged size keeps Paint, which gets here through Rebuild, from asking for a
// rearrangement every time.
void TCustomTabTreeNode::RegisterSize(int AWidth, int AHeight) {
  if (AWidth == Width() && AHeight == Height()) return;
  FBounds.setSize(QSize(AWidth, AHeight));
  FController->Perform(TT_REARRANGE);
}

// An empty switch size leaves X where it is, so the next part moves up against the left margin.
void TCustomTabTreeNode::PlaceSwitch(int& X) {
  const QSize size = FController->GetSwitchSize();
  if (size.width() <= 0 || size.height() <= 0) {
    SwitchShown = false;
    return;
  }
  SwitchShown = true;
  SwitchPos = QPoint(X, JustifiedTop(size.height(), SwitchJustification(),
                                     GetNodeVerticalOffset() + SwitchVerticalOffset()));
  X += size.width();
}

// Shared by the front and rear icons. The spacing goes between icons and not after the last: from
// X = 10 with margin 4, three icons 16 wide and spacing 2, the row starts at 14 and X ends at 14 +
// 48 + 4 = 66. A null or empty list takes no room, not even the margin.
void TCustomTabTreeNode::PlaceIcons(int& X, TTabTreeIconList* AList, bool& AShown, QPoint& APos) {
  const QSize size = FController->GetIconSize();
  const int n = AList ? AList->Count() : 0;
  if (size.width() <= 0 || size.height() <= 0 || n <= 0) {
    AShown = false;
    return;
  }
  AShown = true;
  X += IconMargin();
  APos.setX(X);
  X += n * size.width();
  if (n > 1) X += IconSpacing() * (n - 1);
  APos.setY(JustifiedTop(size.height(), IconJustification(), GetNodeVerticalOffset() + IconVerticalOffset()));
}

void TCustomTabTreeNode::PlaceCaption(int& X) {
  // CanvasFont has to be current before the metrics and CaptionAdvance read it.
  SetCaptionFont();
  const QFontMetrics metrics(CanvasFont);
  CaptionPos = QPoint(X, JustifiedTop(metrics.height(), CaptionJustification(),
                                      GetNodeVerticalOffset() + CaptionVerticalOffset()));
  X += CaptionAdvance();
}

// Keeps the text width until the caption or CanvasFont differs from the measured one. This store
// outlives Rebuild, so painting the same text in the same font again does not measure it again.
int TCustomTabTreeNode::CaptionAdvance() {
  if (!FCaptionMeasure || FCaptionMeasure->caption != FCaption || FCaptionMeasure->font != CanvasFont) {
    if (!FCaptionMeasure) FCaptionMeasure = std::make_unique<CaptionMeasure>();
    FCaptionMeasure->advance = QFontMetrics(CanvasFont).horizontalAdvance(FCaption);
    FCaptionMeasure->caption = FCaption;
    FCaptionMeasure->font = CanvasFont;
  }
  return FCaptionMeasure->advance;
}

void TCustomTabTreeNode::PlaceChildSwitch(int& X) {
  if (FCount == 0) {
    ChildSwitchShown = false;
    return;
  }
  ChildSwitchShown = true;
  const QSize size = FController->GetChildSwitchSize();
  X += ChildSwitchMargin();
  // Unlike the switch, icons and caption, this position does not add GetNodeVerticalOffset.
  ChildSwitchPos = QPoint(X, JustifiedTop(size.height(), ChildSwitchJustification(), ChildSwitchVerticalOffset()));
  X += size.width();
}

// Runs last, since it moves parts that are already placed. The added room opens between the
// caption and the rear parts: with x at 70 and a minimum of 100, rear icons and child switch move
// right by 30 while the caption stays. A minimized node just grows, without moving its child
// switch.
void TCustomTabTreeNode::EnforceMinimumWidth(int& X) {
  if (FMinimized) {
    X = std::max(X, FController->MinimumCollapsedTabWidth());
    return;
  }
  const int extra = FController->MinimumTabWidth() - X;
  if (extra < 1) return;
  if (RearIconsShown) RearIconsPos.rx() += extra;
  if (ChildSwitchShown) ChildSwitchPos.rx() += extra;
  X += extra;
}

// With hot tracking, a node in the domain sits an eighth of its height lower until the mouse
// enters: 3 pixels at height 24, then 0.
int TCustomTabTreeNode::GetNodeVerticalOffset() {
  return FInDomain && FController->HotTrack() && !FMouseInside ? Height() / 8 : 0;
}

// Sets both CanvasFont and CanvasFontColor, so measuring and drawing call it before they use
// either. A hot node is underlined and blue.
void TCustomTabTreeNode::SetCaptionFont() {
  const QFont base = FController->font();
  const bool hot = FMouseInside && FController->HotTrack();
  CanvasFont.setWeight(base.weight());
  CanvasFont.setItalic(base.italic());
  CanvasFont.setStrikeOut(base.strikeOut());
  CanvasFont.setUnderline(base.underline() || hot);
  CanvasFontColor = hot ? QColor(Qt::blue) : FController->FontColor();
}

// The domain image stands in for the node's own one until the mouse is inside.
int TCustomTabTreeNode::GetSwitchIndex() const {
  if (FInDomain && !FMouseInside && FController->DisplayDomainSwitchImage())
    return FController->DisplayDomainSwitchIndex();
  return FSwitchIndex;
}

// ---------------------------------------------------------------- painting

void TCustomTabTreeNode::Paint() {
  // Rebuild comes first because Draw relies on the positions and Shown flags it sets.
  Rebuild();
  Draw();
}

// The order matters: the background fill would wipe out anything painted earlier, and the border
// goes over the finished contents.
void TCustomTabTreeNode::Draw() {
  if (!Canvas) return;
  FillBackground();
  DrawSwitch();
  DrawIcons();
  DrawCaption();
  DrawChildSwitch();
  DrawNodeBorder();
}

void TCustomTabTreeNode::FillBackground() {
  const QColor outer = FController->Color();
  Canvas->fillRect(ClientRect(), outer);
  const QColor inner = BackgroundColor();
  // The inset of 2 leaves a ring in the controller's colour under the border.
  if (inner != outer) Canvas->fillRect(ClientRect().adjusted(2, 2, -2, -2), inner);
}

void TCustomTabTreeNode::DrawSwitch() {
  if (SwitchShown && FController->SwitchImages())
    FController->SwitchImages()->Draw(*Canvas, SwitchPos.x(), SwitchPos.y(), GetSwitchIndex(), true);
}

void TCustomTabTreeNode::DrawIcons() {
  velm::TabImageList* images = FController->IconImages();
  if (!images) return;
  const int step = IconSpacing() + images->Width();
  if (FrontIconsShown && FFrontIcons)
    for (int i = 0; i < FFrontIcons->Count(); ++i)
      images->Draw(*Canvas, FrontIconsPos.x() + i * step, FrontIconsPos.y(), FFrontIcons->GetIconIndex(i), true);
  if (RearIconsShown && FRearIcons)
    for (int i = 0; i < FRearIcons->Count(); ++i)
      images->Draw(*Canvas, RearIconsPos.x() + i * step, RearIconsPos.y(), FRearIcons->GetIconIndex(i), true);
}

void TCustomTabTreeNode::DrawCaption() {
  if (!CaptionShown) return;
  SetCaptionFont();
  const QFontMetrics metrics(CanvasFont);
  Canvas->fillRect(QRect(CaptionPos, QSize(CaptionAdvance(), metrics.height())),
                   BackgroundColor());
  Canvas->setFont(CanvasFont);
  Canvas->setPen(CanvasFontColor);
  // drawText takes the baseline, while CaptionPos holds the top of the text, hence the ascent.
  Canvas->drawText(CaptionPos.x(), CaptionPos.y() + metrics.ascent(), FCaption);
}

void TCustomTabTreeNode::DrawChildSwitch() {
  if (!ChildSwitchShown) return;
  if (velm::TabImageList* images = FController->ChildSwitchImages()) {
    // FChildrenState serves directly as the index into the image list.
    images->Draw(*Canvas, ChildSwitchPos.x(), ChildSwitchPos.y(), FChildrenState, true);
    return;
  }
  // Without an image list, state 0 shows the plus, 1 the minus and 2 the empty box. The clamp maps
  // a state outside that range to the nearest end, so 5 is drawn as 2.
  static const TTabTreeBitmap glyphs[] = {TT_CYCLE_MAX, TT_CYCLE_MIN, TT_CYCLE_HIDE};
  Canvas->drawPixmap(ChildSwitchPos, velm::TabTreeBitmap(glyphs[std::clamp(FChildrenState, 0, 2)]));
}

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLight(0xD6, 0xD6, 0xD6);
const QColor kMid(0x84, 0x84, 0x84);
const QColor kDark(0x42, 0x42, 0x42);

int Sign(int v) { return (v > 0) - (v < 0); }

// A polyline whose last point is left unpainted, as the border tables expect.
// `flip` mirrors it upside down within the node (tabs standing on a line).
void Polyline(QPainter& canvas, const QColor& colour, std::initializer_list<QPoint> points, int flipSum = -1) {
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
  canvas.setPen(QPen(colour, 0));
  std::vector<QPoint> p(points);
  // A negative flipSum means no mirroring. With flipSum 20, a point at y = 17 moves to y = 3.
  if (flipSum >= 0)
    for (QPoint& point : p) point.setY(flipSum - point.y());
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    QPoint end = p[i + 1];
    // Steps back one pixel along the last segment: a line from (0, 0) to (0, 17) stops at (0, 16).
    // A diagonal of one pixel shrinks to its start, which is then drawn as a point.
    if (i + 2 == p.size()) end -= QPoint(Sign(end.x() - p[i].x()), Sign(end.y() - p[i].y()));
    if (end == p[i])
      canvas.drawPoint(end);
    else
      canvas.drawLine(p[i], end);
  }
}

}  // namespace

void TCustomTabTreeNode::DrawNodeBorder() {
  switch (TabStyle()) {
    case ttnsTabsDown: DrawTabNodeBorder(true); break;
    case ttnsTabsUp: DrawTabNodeBorder(false); break;
    case ttnsButtons: DrawButtonNodeBorder(); break;
    default: DrawFlatButtonNodeBorder(); break;
  }
}

// The coordinates below describe a tab hanging down from its line; for tabs standing up, Polyline
// mirrors them by the node's height.
void TCustomTabTreeNode::DrawTabNodeBorder(bool ATabsDown) {
  QPainter& c = *Canvas;
  c.setRenderHint(QPainter::Antialiasing, false);
  const int L = 0, T = 0, R = Width(), B = Height();
  const int flip = ATabsDown ? -1 : T + B;
  // An active tab has no edge along T, so it stays open to its page, and it reaches down to row B
  // - 1. An inactive one is closed along T and ends two rows higher, at B - 3.
  if (FActive) {
    Polyline(c, kWhite, {{L, T}, {L, B - 3}, {L + 1, B - 2}}, flip);
    Polyline(c, kLight, {{L + 1, T}, {L + 1, B - 3}}, flip);
    Polyline(c, kMid, {{L + 2, B - 2}, {R - 3, B - 2}}, flip);
    Polyline(c, kMid, {{R - 2, B - 3}, {R - 2, T}}, flip);
    Polyline(c, kDark, {{L + 2, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T}}, flip);
  } else {
    Polyline(c, kDark, {{L, T}, {R - 1, T}, {R - 1, B - 5}, {R - 3, B - 3}, {L + 2, B - 3}}, flip);
    Polyline(c, kWhite, {{L, T + 1}, {L, B - 5}, {L + 1, B - 4}}, flip);
    Polyline(c, kMid, {{L + 2, B - 4}, {R - 3, B - 4}}, flip);
    Polyline(c, kMid, {{R - 2, B - 5}, {R - 2, T + 1}}, flip);
    Polyline(c, kLight, {{R - 3, T + 1}, {L + 2, T + 1}, {L + 2, B - 5}}, flip);
  }
}

namespace {

// Draws the relief from two colours for the top and left edges and two for the bottom and right;
// which side gets the light ones decides whether the button looks raised or sunken.
void ButtonBorder(QPainter& c, int R, int B, const QColor& outerTopLeft, const QColor& innerTopLeft,
                  const QColor& innerBottomRight, const QColor& outerBottomRight) {
  const int L = 0, T = 0;
  Polyline(c, outerTopLeft, {{L + 1, B - 3}, {L + 1, T + 1}, {R - 3, T + 1}});
  Polyline(c, innerTopLeft, {{L + 2, B - 4}, {L + 2, T + 2}, {R - 4, T + 2}});
  Polyline(c, innerBottomRight, {{R - 2, T + 2}, {R - 2, B - 3}, {L + 2, B - 3}});
  Polyline(c, outerBottomRight, {{L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
}

}  // namespace

void TCustomTabTreeNode::DrawButtonNodeBorder() {
  Canvas->setRenderHint(QPainter::Antialiasing, false);
  // The active button takes the dark colours at the top left and so looks sunken; the other looks
  // raised.
  if (FActive)
    ButtonBorder(*Canvas, Width(), Height(), kDark, kMid, kLight, kWhite);
  else
    ButtonBorder(*Canvas, Width(), Height(), kWhite, kLight, kMid, kDark);
}

void TCustomTabTreeNode::DrawFlatButtonNodeBorder() {
  Canvas->setRenderHint(QPainter::Antialiasing, false);
  if (FActive) {
    ButtonBorder(*Canvas, Width(), Height(), kMid, kDark, kLight, kWhite);
    return;
  }
  // An inactive flat button has no frame, just a two pixel groove at its left side: grey at x = 1
  // and white at x = 2.
  const int L = 0, T = 0, B = Height();
  Polyline(*Canvas, kMid, {{L + 1, B - 2}, {L + 1, T + 1}});
  Polyline(*Canvas, kWhite, {{L + 2, B - 2}, {L + 2, T + 1}});
}
