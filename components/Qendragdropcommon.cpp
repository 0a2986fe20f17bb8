/*
 * Maps the shell's clipboard formats to MIME types and reads what arrives under them: file lists,
 * name lists and preferred drop effects. A load-time initializer fills the global CF_ ids from
 * kRegistered, and the format lookups compare against those ids, so they depend on registration
 * having run. LocalFilesOf tries the URLs first, then passes the shell's drop block through
 * GetFilesFromHGlobal to ReadNameList.
 */
#include "components/Qendragdropcommon.h"

#include <QAbstractScrollArea>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QtEndian>
#include <array>

// Zero means not yet registered. These are constant-initialized, so they cannot overwrite the ids
// that the load-time registration below hands out.
int CF_FILECONTENTS = 0;
int CF_FILEGROUPDESCRIPTOR = 0;
int CF_EMBEDSOURCE = 0;
int CF_IDLIST = 0;
int CF_PREFERREDDROPEFFECT = 0;
int CF_URL = 0;
int CF_FILENAMEMAP = 0;
int CF_FILENAMEMAPW = 0;

const FORMATETC HDropFormatEtc{CF_HDROP, -1};
const FORMATETC TextFormatEtc{CF_TEXT, -1};

namespace {

struct RegisteredFormat {
  int* id;
  const char* name;
};

// Registration order fixes the ids, as the shell's registration would.
const std::array<RegisteredFormat, 8> kRegistered{{
    {&CF_FILECONTENTS, "FileContents"},
    {&CF_FILEGROUPDESCRIPTOR, "FileGroupDescriptor"},
    {&CF_EMBEDSOURCE, "EmbedSource"},
    {&CF_IDLIST, "Shell IDList Array"},
    {&CF_PREFERREDDROPEFFECT, "Preferred DropEffect"},
    {&CF_URL, "UniformResourceLocator"},
    {&CF_FILENAMEMAP, "FileNameMap"},
    {&CF_FILENAMEMAPW, "FileNameMapW"},
}};

constexpr int kFirstRegisteredId = 0xC000;

// Registered at load time, so ids are valid before any window exists.
const bool kRegisteredAtStart = (RegisterShellClipboardFormats(), true);

}  // namespace

void RegisterShellClipboardFormats() {
  // The first id doubles as the done flag, so numbering must not start at zero. Ids follow table
  // order: FileContents gets 0xC000, FileNameMapW 0xC007; inserting a row shifts those after it.
  if (CF_FILECONTENTS != 0) return;
  int id = kFirstRegisteredId;
  for (const auto& f : kRegistered) *f.id = id++;
}

int TqenInterfacedComponent::_Release() {
  // The count is kept in a local because the object is gone after the delete; a caller that gets 0
  // must not touch it again.
  const int left = --refCount_;
  if (left == 0) delete this;
  return left;
}

QPoint ClientPtToWindowPt(QWidget* window, const QPoint& pt) {
  if (!window) return pt;
  // A scroll area's client is its viewport, which sits inside the frame and any headers, so mapTo
  // adds that offset. Other widgets get the point back unchanged.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(window))
    return area->viewport()->mapTo(area, pt);
  return pt;
}

bool GetFilesFromHGlobal(const QByteArray& block, QStringList& lines) {
  // Header: offset of the names (32 bits), a point (2 × 32), a non-client
  // flag (32) and the wide-character flag (32).
  constexpr int kHeaderSize = 20;
  if (block.size() >= kHeaderSize) {
    const auto* raw = reinterpret_cast<const uchar*>(block.constData());
    const quint32 offset = qFromLittleEndian<quint32>(raw);
    const bool wide = qFromLittleEndian<quint32>(raw + 16) != 0;
    // The names must start past the header and inside the block. A 20-byte block with offset 20 is
    // only a header and adds nothing.
    if (offset >= kHeaderSize && offset < quint32(block.size()))
      lines += velm::ReadNameList(block.mid(int(offset)), wide);
  }
  // Judges the whole list, so entries the caller had already put in lines also make this true.
  return !lines.isEmpty();
}

namespace velm {

QString WindowsMimeType(const QString& formatName) {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(formatName);
}

QString ClipboardFormatName(int cfFormat) {
  if (cfFormat == CF_TEXT) return QStringLiteral("CF_TEXT");
  if (cfFormat == CF_HDROP) return QStringLiteral("CF_HDROP");
  for (const auto& f : kRegistered)
    if (*f.id == cfFormat) return QString::fromLatin1(f.name);
  return {};
}

QStringList MimeTypesForFormat(int cfFormat) {
  if (cfFormat == CF_TEXT) return {QStringLiteral("text/plain")};
  if (cfFormat == CF_HDROP) return {QStringLiteral("text/uri-list"), WindowsMimeType("CF_HDROP")};
  if (cfFormat == CF_URL)
    return {QStringLiteral("text/x-moz-url"), QStringLiteral("_NETSCAPE_URL"),
            WindowsMimeType("UniformResourceLocator")};
  if (cfFormat == CF_PREFERREDDROPEFFECT)
    return {WindowsMimeType("Preferred DropEffect"), QStringLiteral("x-special/gnome-copied-files"),
            QStringLiteral("application/x-kde-cutselection")};
  const QString name = ClipboardFormatName(cfFormat);
  if (name.isEmpty()) return {};
  return {WindowsMimeType(name)};
}

QStringList LocalFilesOf(const QMimeData* data) {
  QStringList files;
  if (!data) return files;
  if (data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
  }
  if (files.isEmpty()) {
    const QString mime = WindowsMimeType("CF_HDROP");
    if (data->hasFormat(mime)) GetFilesFromHGlobal(data->data(mime), files);
  }
  return files;
}

bool HasFormat(const QMimeData* data, int cfFormat) {
  if (!data) return false;
  // A uri-list is a file list only when it names local files; a link in it
  // counts as a link (see the URL target).
  if (cfFormat == CF_HDROP) return !LocalFilesOf(data).isEmpty();
  if (cfFormat == CF_TEXT) return data->hasText();
  for (const QString& mime : MimeTypesForFormat(cfFormat))
    if (data->hasFormat(mime)) return true;
  return false;
}

QStringList ReadNameList(const QByteArray& block, bool wide) {
  QStringList names;
  if (wide) {
    const int units = int(block.size() / 2);
    const auto* raw = reinterpret_cast<const uchar*>(block.constData());
    QString name;
    for (int i = 0; i < units; ++i) {
      const char16_t ch = qFromLittleEndian<quint16>(raw + 2 * i);
      if (ch != 0) {
        name.append(QChar(ch));
        continue;
      }
      if (name.isEmpty()) return names;
      names << name;
      name.clear();
    }
    return names;  // unterminated list: what was complete counts
  }
  qsizetype start = 0;
  while (start < block.size()) {
    const qsizetype end = block.indexOf('\0', start);
    // Stops at an empty name or at one with no closing zero, which is left out. For the bytes a,
    // b, 0, c, 0, 0 the zeros found are at 2, 4 and 5; the last equals start, so the result is ab
    // and c.
    if (end < 0 || end == start) break;
    names << QString::fromLocal8Bit(block.mid(start, end - start));
    start = end + 1;
  }
  return names;
}

int PreferredDropEffectOf(const QMimeData* data) {
  if (!data) return 0;
  const QString shell = WindowsMimeType("Preferred DropEffect");
  if (data->hasFormat(shell)) {
    const QByteArray v = data->data(shell);
    // Bytes 02 00 00 00 give 2, DROPEFFECT_MOVE. A shorter value answers 0 at once, without trying
    // the file managers' marks below.
    if (v.size() >= 4) return int(qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(v.constData())));
    return 0;
  }
  if (data->hasFormat("x-special/gnome-copied-files")) {
    const QByteArray first = data->data("x-special/gnome-copied-files").split('\n').value(0).trimmed();
    if (first == "cut") return DROPEFFECT_MOVE;
    if (first == "copy") return DROPEFFECT_COPY;
  }
  if (data->hasFormat("application/x-kde-cutselection"))
    return data->data("application/x-kde-cutselection").trimmed() == "1" ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  return 0;
}

}  // namespace velm
