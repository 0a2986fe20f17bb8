#pragma once
// What every drop target shares: drop effects, the drag types a target may
// give, the shell's clipboard formats and the MIME types that carry them on
// Linux desktops, and the parsers of the shell's binary drop blocks.

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <atomic>

class QMimeData;
class QWidget;

// Drop effects as the drag protocol counts them; a Qt::DropAction has the same
// bits for copy, move and link.
inline constexpr int DROPEFFECT_NONE = 0;
inline constexpr int DROPEFFECT_COPY = 1;
inline constexpr int DROPEFFECT_MOVE = 2;
inline constexpr int DROPEFFECT_LINK = 4;
inline constexpr int DROPEFFECT_SCROLL = static_cast<int>(0x80000000u);

enum TqenDragType { dtCopy, dtMove, dtLink };

class TqenDragTypes {
 public:
  constexpr TqenDragTypes() = default;
  constexpr TqenDragTypes(std::initializer_list<TqenDragType> types) {
    for (auto t : types) bits_ |= bit(t);
  }
  constexpr bool contains(TqenDragType t) const { return bits_ & bit(t); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr bool operator==(const TqenDragTypes&) const = default;

 private:
  static constexpr unsigned bit(TqenDragType t) { return 1u << unsigned(t); }
  unsigned bits_ = 0;
};

// Standard formats and the shell's registered ones. The registered ids are
// given out in this order when the program starts (RegisterShellClipboardFormats).
inline constexpr int CF_TEXT = 1;
inline constexpr int CF_HDROP = 15;
extern int CF_FILECONTENTS;
extern int CF_FILEGROUPDESCRIPTOR;
extern int CF_EMBEDSOURCE;
extern int CF_IDLIST;
extern int CF_PREFERREDDROPEFFECT;
extern int CF_URL;
extern int CF_FILENAMEMAP;
extern int CF_FILENAMEMAPW;

// Registers "FileContents" … "FileNameMapW" once; later calls do nothing.
void RegisterShellClipboardFormats();

// A format descriptor: which format a target asks for. Only global memory
// exists on this side, so the descriptor keeps the format and the item index.
struct FORMATETC {
  int cfFormat = 0;
  int lindex = -1;
};
extern const FORMATETC HDropFormatEtc;
extern const FORMATETC TextFormatEtc;

// A reference-counted component; the drop targets take one reference on
// themselves so that no outside holder ever frees them, their owner does.
class TqenInterfacedComponent : public QObject {
 public:
  using QObject::QObject;
  int _AddRef() { return ++refCount_; }
  int _Release();
  int RefCount() const { return refCount_; }

 private:
  std::atomic<int> refCount_{0};
};

// Converts a point in client coordinates of the control (its viewport for a
// scroll area) to coordinates relative to the control's own top-left corner.
QPoint ClientPtToWindowPt(QWidget* window, const QPoint& pt);

// Reads a file list in the shell's drop block layout (offset of the names,
// a wide-character flag, names ended by a zero, an empty name at the end) and
// appends the names to lines. True when lines then holds at least one entry.
// A damaged block adds nothing past the damage.
bool GetFilesFromHGlobal(const QByteArray& block, QStringList& lines);

namespace velm {

// The MIME types that carry a clipboard format here, most specific first.
// Formats of the shell that no Linux program offers travel under the
// "application/x-qt-windows-mime;value=<name>" form that Qt itself uses.
QStringList MimeTypesForFormat(int cfFormat);
QString ClipboardFormatName(int cfFormat);
QString WindowsMimeType(const QString& formatName);

// True when the data offers the format under one of its MIME types.
bool HasFormat(const QMimeData* data, int cfFormat);

// Local files named by a text/uri-list (or the shell's drop block), in order.
QStringList LocalFilesOf(const QMimeData* data);

// Zero-ended names up to an empty name, 8-bit or UTF-16LE ("FileNameMap(W)").
QStringList ReadNameList(const QByteArray& block, bool wide);

// The preferred drop effect the clipboard data asks for: the shell's 32-bit
// value, or a file manager's cut/copy mark; 0 when the data says nothing.
int PreferredDropEffectOf(const QMimeData* data);

}  // namespace velm
