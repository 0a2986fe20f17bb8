/*
 * Turns Qt's drag events on one widget into a drag protocol with in/out effects, and scrolls the
 * widget while the pointer is near an edge. The event filter calls DragEnter, DragOver, DragLeave
 * and Drop, then translates the resulting effect back into a Qt action. DragEnter must come first:
 * it stores the data object that DragOver and Drop rely on, and both answer DROPEFFECT_NONE
 * without it. The descendants decide which formats count and fetch files or text into their own
 * fields, which are emptied again when the drag leaves or has been dropped.
 */
#include "components/Qendroptarget.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QWidget>
#include <cstdlib>

namespace {

constexpr int kScrollIntervalMs = 100;

int EffectOfActions(Qt::DropActions actions) {
  // Keeps the three plain bits, so Qt::TargetMoveAction (0x8002) comes out as DROPEFFECT_MOVE.
  return int(actions) & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}

Qt::DropAction ActionOfEffect(int effect) {
  // Qt takes a single action, so a combined effect is narrowed here: copy before move before link.
  // An effect of 3 (copy and move) becomes CopyAction, and the scroll bit alone becomes
  // IgnoreAction.
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

// A scroll bar counts as present when it is always shown or has room to move.
bool HasScrollBar(const QAbstractScrollArea* area, Qt::Orientation o) {
  const QScrollBar* bar = o == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
  const Qt::ScrollBarPolicy policy =
      o == Qt::Horizontal ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy();
  if (policy == Qt::ScrollBarAlwaysOn) return true;
  if (policy == Qt::ScrollBarAlwaysOff) return false;
  return bar->maximum() > bar->minimum();
}

}  // namespace

TqenDropTarget::TqenDropTarget(QObject* owner, velm::ControlClock* clock)
    : TqenInterfacedComponent(owner), clock_(clock ? clock : &velm::ControlClock::system()) {
  scrollTimer_ = clock_->createTimer([this] { DoTargetScroll(); });
  // The owner frees the target; outside references never do.
  _AddRef();
}

TqenDropTarget::~TqenDropTarget() {
  scrollTimer_->stop();
  Unregister();
}

QWidget* TqenDropTarget::clientWidget() const {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control_.data())) return area->viewport();
  return control_.data();
}

QWidget* TqenDropTarget::eventWidget() const { return clientWidget(); }

void TqenDropTarget::Register(QWidget* control) {
  if (control == control_.data() && control) return;
  Unregister();
  // control_ has to be set before eventWidget() is asked, since that derives the viewport from it.
  control_ = control;
  if (!control) return;
  QWidget* w = eventWidget();
  // Remembered so that Unregister can hand the widget back with the setting it had before.
  controlAcceptedDrops_ = w->acceptDrops();
  w->setAcceptDrops(true);
  w->installEventFilter(this);
}

void TqenDropTarget::Unregister() {
  // The QPointer is also null when the widget was destroyed first; then there is no filter or flag
  // left to restore.
  if (!control_) {
    control_ = nullptr;
    return;
  }
  scrollTimer_->stop();
  QWidget* w = eventWidget();
  w->removeEventFilter(this);
  w->setAcceptDrops(controlAcceptedDrops_);
  control_ = nullptr;
}

void TqenDropTarget::SetShowImage(bool value) {
  // The drag picture is drawn by the drag source on this desktop; the target
  // keeps the setting for the owner and adds no picture of its own.
  showImage_ = value;
}

QPoint TqenDropTarget::toClient(const QPoint& screenPt) const {
  QWidget* w = clientWidget();
  return w ? w->mapFromGlobal(screenPt) : screenPt;
}

void TqenDropTarget::setupScroll() {
  scrollDirections_ = {};
  scrollMargin_ = 0;
  if (!control_) return;
  // QFontInfo gives the size in pixels even for a font set in points, where the font's own
  // pixelSize() would be -1.
  scrollMargin_ = std::abs(QFontInfo(control_->font()).pixelSize());
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control_.data())) {
    scrollDirections_.horizontal = HasScrollBar(area, Qt::Horizontal);
    scrollDirections_.vertical = HasScrollBar(area, Qt::Vertical);
  }
}

bool TqenDropTarget::DragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& screenPt,
                               int& effect) {
  ClearData();
  // Stored before the format test because HasValidFormats reads it through DataObject(). On
  // refusal it is reset, so InDrag() is false and later moves answer no effect. The return value
  // stays true either way; the refusal shows only in effect.
  dataObject_ = data;
  lastPoint_ = toClient(screenPt);
  if (!data || !HasValidFormats()) {
    dataObject_ = nullptr;
    effect = DROPEFFECT_NONE;
    return true;
  }
  setupScroll();
  if (GetDataOnEnter) DoGetData();
  effect = GetValidDropEffect(keys, lastPoint_, effect);
  DoEnter(keys, lastPoint_, effect);
  return true;
}

int TqenDropTarget::GetValidDropEffect(Qt::KeyboardModifiers shift, const QPoint& pt, int effect) {
  if (!DragTypes.contains(dtCopy)) effect &= ~DROPEFFECT_COPY;
  if (!DragTypes.contains(dtMove)) effect &= ~DROPEFFECT_MOVE;
  if (!DragTypes.contains(dtLink)) effect &= ~DROPEFFECT_LINK;
  // A handler replaces the whole choice below, edge test included, so with one attached the target
  // scrolls only if an event handler or an override sets DROPEFFECT_SCROLL.
  if (OnGeTqenDropEffect) {
    OnGeTqenDropEffect(this, shift, pt, effect);
    return effect;
  }
  const bool shiftKey = shift.testFlag(Qt::ShiftModifier);
  const bool ctrlKey = shift.testFlag(Qt::ControlModifier);
  int chosen = DROPEFFECT_NONE;
  // The modifiers are wishes: an effect that is not on offer falls through to copy, then move,
  // then link. With copy and move allowed, Shift gives move, while Ctrl+Shift finds no link and
  // ends at copy.
  if (shiftKey && ctrlKey && (effect & DROPEFFECT_LINK)) chosen = DROPEFFECT_LINK;
  else if (shiftKey && !ctrlKey && (effect & DROPEFFECT_MOVE)) chosen = DROPEFFECT_MOVE;
  else if (effect & DROPEFFECT_COPY) chosen = DROPEFFECT_COPY;
  else if (effect & DROPEFFECT_MOVE) chosen = DROPEFFECT_MOVE;
  else if (effect & DROPEFFECT_LINK) chosen = DROPEFFECT_LINK;
  if (scrollDirections_.empty()) return chosen;
  const QWidget* client = clientWidget();
  if (!client) return chosen;
  const int m = scrollMargin_;
  // With a margin of 13 in a client 200 wide, x below 13 or above 187 counts as near. The scroll
  // bit is added even when chosen is none, so the view can scroll where nothing may be dropped.
  const bool nearX = scrollDirections_.horizontal && (pt.x() < m || pt.x() > client->width() - m);
  const bool nearY = scrollDirections_.vertical && (pt.y() < m || pt.y() > client->height() - m);
  if (nearX || nearY) chosen |= DROPEFFECT_SCROLL;
  return chosen;
}

bool TqenDropTarget::DragOver(Qt::KeyboardModifiers keys, const QPoint& screenPt, int& effect) {
  const QPoint pt = toClient(screenPt);
  bool scroll = false;
  if (dataObject_) {
    effect = GetValidDropEffect(keys, pt, effect);
    DoDragOver(keys, pt, effect);
    scroll = !scrollDirections_.empty() && (effect & DROPEFFECT_SCROLL);
  } else {
    effect = DROPEFFECT_NONE;
  }
  if (scroll) {
    // Drag moves arrive in a stream; starting only an idle timer keeps each of them from
    // restarting the interval.
    if (!scrollTimer_->isActive()) scrollTimer_->start(kScrollIntervalMs);
  } else {
    scrollTimer_->stop();
  }
  // The timer callback gets no position of its own, so DoTargetScroll works from this last point.
  lastPoint_ = pt;
  return true;
}

void TqenDropTarget::DoTargetScroll() {
  auto* area = qobject_cast<QAbstractScrollArea*>(control_.data());
  if (!area) return;
  const QWidget* client = area->viewport();
  const int m = scrollMargin_;
  // The two axes are tested separately, so a pointer in a corner steps both bars.
  if (lastPoint_.y() < m)
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (lastPoint_.y() > client->height() - m)
    area->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (lastPoint_.x() < m)
    area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (lastPoint_.x() > client->width() - m)
    area->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

bool TqenDropTarget::DragLeave() {
  // Data and drag state are gone before DoLeave runs, so an OnLeave handler finds nothing left to
  // read.
  ClearData();
  scrollTimer_->stop();
  dataObject_ = nullptr;
  DoLeave();
  return true;
}

bool TqenDropTarget::Drop(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& screenPt,
                          int& effect) {
  Q_UNUSED(data);
  // The drag is judged by the object accepted in DragEnter, not by the data argument.
  if (!dataObject_) {
    effect = DROPEFFECT_NONE;
    return true;
  }
  scrollTimer_->stop();
  const QPoint pt = toClient(screenPt);
  // Worked out afresh, because the modifiers may have changed since the last move.
  effect = GetValidDropEffect(keys, pt, effect);
  // With GetDataOnEnter the fetch took place in DragEnter and is not repeated here.
  if (GetDataOnEnter || DoGetData())
    DoDrop(keys, pt, effect);
  else
    effect = DROPEFFECT_NONE;
  // Qt sends no leave event after a drop, so the cleanup is done here too. An OnDrop handler must
  // copy what it wants to keep.
  ClearData();
  dataObject_ = nullptr;
  return true;
}

void TqenDropTarget::DoEnter(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect) {
  if (OnEnter) OnEnter(this, shift, pt, effect);
}

void TqenDropTarget::DoDragOver(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect) {
  if (OnDragOver) OnDragOver(this, shift, pt, effect);
}

void TqenDropTarget::DoDrop(Qt::KeyboardModifiers shift, const QPoint& pt, int& effect) {
  if (OnDrop) OnDrop(this, shift, pt, effect);
}

void TqenDropTarget::DoLeave() {
  if (OnLeave) OnLeave(this);
}

int TqenDropTarget::PasteFromClipboard() {
  return velm::PreferredDropEffectOf(QGuiApplication::clipboard()->mimeData());
}

bool TqenDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != eventWidget()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      int effect = EffectOfActions(e->possibleActions());
      // The protocol takes screen points, so the widget-relative position is mapped to global here
      // and back again in toClient.
      DragEnter(e->mimeData(), e->modifiers(), w->mapToGlobal(e->position().toPoint()), effect);
      // Keep receiving moves while a drag with valid data is over the control,
      // even where it may not be dropped.
      if (InDrag()) {
        e->setDropAction(ActionOfEffect(effect));
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      int effect = EffectOfActions(e->possibleActions());
      DragOver(e->modifiers(), w->mapToGlobal(e->position().toPoint()), effect);
      // The scroll bit alone does not accept the move: the event is ignored although the scroll
      // timer may be running.
      if (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) {
        e->setDropAction(ActionOfEffect(effect));
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      DragLeave();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      int effect = EffectOfActions(e->possibleActions());
      Drop(e->mimeData(), e->modifiers(), w->mapToGlobal(e->position().toPoint()), effect);
      if (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) {
        e->setDropAction(ActionOfEffect(effect));
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    default:
      // Other events go on to the widget; the four drag events are consumed, so its own drag
      // handlers do not see them.
      return false;
  }
}

// File target -----------------------------------------------------------------

TqenDropFileTarget::TqenDropFileTarget(QObject* owner, velm::ControlClock* clock) : TqenDropTarget(owner, clock) {}

bool TqenDropFileTarget::DoGetData() {
  ClearData();
  const QMimeData* data = DataObject();
  if (!data) return false;
  Files = velm::LocalFilesOf(data);
  if (Files.isEmpty()) return false;
  const QString narrow = velm::WindowsMimeType("FileNameMap");
  const QString wide = velm::WindowsMimeType("FileNameMapW");
  // The 8-bit map wins when both are offered. Names pair with Files by position, so three files
  // with two names leave MappedNames empty.
  if (data->hasFormat(narrow))
    MappedNames = velm::ReadNameList(data->data(narrow), false);
  else if (data->hasFormat(wide))
    MappedNames = velm::ReadNameList(data->data(wide), true);
  // A map that does not name every file is no map.
  if (MappedNames.size() != Files.size()) MappedNames.clear();
  return true;
}

void TqenDropFileTarget::ClearData() {
  Files.clear();
  MappedNames.clear();
}

// For this format HasFormat demands at least one local file, so a drag holding only web links is
// refused on entry.
bool TqenDropFileTarget::HasValidFormats() { return velm::HasFormat(DataObject(), HDropFormatEtc.cfFormat); }

int TqenDropFileTarget::PasteFromClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!velm::HasFormat(data, CF_HDROP)) return 0;
  Files = velm::LocalFilesOf(data);
  if (Files.isEmpty()) return 0;
  const int preferred = TqenDropTarget::PasteFromClipboard();
  // Clipboard data that states no preference is treated as a copy.
  return preferred ? preferred : DROPEFFECT_COPY;
}

// Text target -----------------------------------------------------------------

bool TqenDropTextTarget::DoGetData() {
  // DragEnter empties Text, so during a drag a non-empty Text has already been fetched and is
  // reused.
  if (!Text.isEmpty()) return true;
  const QMimeData* data = DataObject();
  if (!data || !data->hasText()) return false;
  Text = data->text();
  return true;
}

bool TqenDropTextTarget::HasValidFormats() { return velm::HasFormat(DataObject(), TextFormatEtc.cfFormat); }

int TqenDropTextTarget::PasteFromClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Returning 0 leaves Text as it was. Pasted text is otherwise reported as a copy, without asking
  // for a preferred effect.
  if (!data || !data->hasText()) return 0;
  Text = data->text();
  return DROPEFFECT_COPY;
}
