#include "components/Qendropurltarget.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QtEndian>

namespace {

// Shortcut files are a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxShortcutFileSize = 64 * 1024;
// The file contents format carries at most this many characters of link text.
constexpr int kMaxFileContentsText = 250;

QStringList LinesOf(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.split(QLatin1Char('\n'));
}

// "url\ntitle" in UTF-16 (Mozilla) or UTF-8 (Netscape), line ends of either kind.
void ReadUrlAndTitle(const QString& text, QString& url, QString& title) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList parts = t.split(QLatin1Char('\n'));
  url = parts.value(0).trimmed();
  title = parts.value(1).trimmed();
}

QString DecodeMozUrl(const QByteArray& bytes) {
  // text/x-moz-url is UTF-16 in host order (with or without a byte-order mark);
  // some senders give UTF-8. A zero byte tells UTF-16.
  if (bytes.contains('\0') && bytes.size() % 2 == 0) {
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    return s.section(QChar(0), 0, 0);
  }
  return QString::fromUtf8(bytes);
}

// The file name without folder and without its last four characters
// ("News.URL" gives "News").
QString TitleOfFileName(const QString& name) {
  const QString base = QFileInfo(name).fileName();
  return base.left(std::max<qsizetype>(0, base.size() - 4));
}

}  // namespace

TqenDropURLTarget::TqenDropURLTarget(QObject* owner, velm::ControlClock* clock)
    : TqenDropTarget(owner, clock),
      URLFormatEtc{CF_URL, -1},
      FileContentsFormatEtc{CF_FILECONTENTS, 0},
      FileGroupDescriptorFormatEtc{CF_FILEGROUPDESCRIPTOR, -1} {
  DragTypes = {dtLink};
  GetDataOnEnter = true;
}

bool TqenDropURLTarget::HasValidFormats() {
  const QMimeData* data = DataObject();
  if (!data) return false;
  // A link list (even one of web links) counts, as does any local file.
  return velm::HasFormat(data, CF_URL) || velm::HasFormat(data, CF_FILECONTENTS) || data->hasUrls() ||
         data->hasText();
}

bool TqenDropURLTarget::DoGetData() {
  URL.clear();
  Title.clear();
  ErrorText.clear();
  const QMimeData* data = DataObject();
  if (!data) return false;
  bool result = false;

  const QString windowsUrl = velm::WindowsMimeType("UniformResourceLocator");
  const QString contents = velm::WindowsMimeType("FileContents");
  if (data->hasFormat("text/x-moz-url")) {
    ReadUrlAndTitle(DecodeMozUrl(data->data("text/x-moz-url")), URL, Title);
    result = true;
  } else if (data->hasFormat("_NETSCAPE_URL")) {
    ReadUrlAndTitle(QString::fromUtf8(data->data("_NETSCAPE_URL")), URL, Title);
    result = true;
  } else if (data->hasFormat(windowsUrl)) {
    URL = QString::fromLocal8Bit(data->data(windowsUrl)).section(QChar(0), 0, 0).trimmed();
    result = true;
  } else if (const QStringList files = velm::LocalFilesOf(data); !files.isEmpty()) {
    // Files from a file manager come with their paths as text as well; the
    // file list decides, as the shell's file drag carries no text.
    const QString first = files.first();
    const QString lower = first.toLower();
    if (lower.endsWith(QLatin1String(".url")) || lower.endsWith(QLatin1String(".desktop"))) {
      if (auto link = velm::ReadShortcutFile(first)) {
        URL = link->url;
        Title = link->title;
        result = true;
      } else {
        ErrorText = QStringLiteral("The dropped file %1 holds no link.").arg(QFileInfo(first).fileName());
      }
    }
  } else if (data->hasUrls()) {
    // A link list of web links (a browser's link drag without a title).
    URL = data->urls().value(0).toString();
    result = true;
  } else if (data->hasText()) {
    URL = data->text();
    result = true;
  } else if (data->hasFormat(contents)) {
    const QByteArray bytes = data->data(contents);
    const QStringList lines = LinesOf(bytes);
    if (auto url = velm::UrlOfInternetShortcut(lines))
      URL = *url;
    else
      URL = QString::fromUtf8(bytes).left(kMaxFileContentsText).section(QChar(0), 0, 0).trimmed();
    result = true;
  }

  const QString group = velm::WindowsMimeType("FileGroupDescriptor");
  if (data->hasFormat(group)) {
    if (auto name = velm::FirstNameOfFileGroupDescriptor(data->data(group))) Title = TitleOfFileName(*name);
  } else if (Title.isEmpty()) {
    Title = URL;
  }
  return result;
}

namespace velm {

std::optional<QString> UrlOfInternetShortcut(const QStringList& lines) {
  // The section header counts among every line but the last.
  for (int i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].trimmed().compare(QLatin1String("[InternetShortcut]"), Qt::CaseInsensitive) != 0) continue;
    for (int j = i + 1; j < lines.size(); ++j) {
      const QString& line = lines[j];
      if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive)) return line.mid(4).trimmed();
      if (line.startsWith(QLatin1Char('['))) return std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> UrlOfDesktopLink(const QStringList& lines, QString* name) {
  bool inEntry = false;
  bool isLink = false;
  QString url;
  QString title;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      if (inEntry) break;  // only the main group counts
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("Type")) isLink = value == QLatin1String("Link");
    else if (key == QLatin1String("URL")) url = value;
    else if (key == QLatin1String("Name")) title = value;
  }
  if (!isLink || url.isEmpty()) return std::nullopt;
  if (name) *name = title;
  return url;
}

std::optional<ShortcutLink> ReadShortcutFile(const QString& path) {
  // Only a regular file: a dropped pipe or device would block or never end.
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxShortcutFileSize) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = LinesOf(file.read(kMaxShortcutFileSize));
  const QString base = QFileInfo(path).fileName();
  if (base.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
    QString name;
    auto url = UrlOfDesktopLink(lines, &name);
    if (!url) return std::nullopt;
    return ShortcutLink{*url, name.isEmpty() ? base.left(base.size() - 8) : name};
  }
  auto url = UrlOfInternetShortcut(lines);
  if (!url) return std::nullopt;
  return ShortcutLink{*url, TitleOfFileName(path)};
}

std::optional<QString> FirstNameOfFileGroupDescriptor(const QByteArray& block) {
  // A 32-bit item count, then descriptors whose file name (260 characters)
  // starts 72 bytes in.
  constexpr int kNameOffset = 4 + 72;
  constexpr int kNameLength = 260;
  if (block.size() < kNameOffset + 1) return std::nullopt;
  if (qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(block.constData())) == 0) return std::nullopt;
  const QByteArray name = block.mid(kNameOffset, kNameLength);
  return QString::fromLocal8Bit(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')));
}

}  // namespace velm
