#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

// Text helpers of the XML exchange files. The files are not parsed with an XML
// library: readers cut elements out of the text with XmlGetElement, so its
// rules are exactly what a reader accepts.

// "&" "<" ">" and the double quote become entities ("&" first).
QString XmlEscape(const QString& text);
// The reverse, entity names matched without regard to case, "&amp;" last.
QString XmlUnescape(const QString& text);
// Adds "<tag>escaped value</tag>" (tag trimmed) unless the tag or the value is empty.
void XmlAddElement(QStringList& list, const QString& tag, const QString& value);
// Raw inner text of the index-th element named `tag` (any case) at depth 0 of
// `text`, or empty. When `attributes` is given it receives lower-case
// "name=value" pairs of that element's start tag.
QString XmlGetElement(const QString& text, const QString& tag, int index = 0,
                      QStringList* attributes = nullptr);
// Page source to plain text: line breaks for <br> and </td>, comments and tags
// removed, common entities replaced, runs of blanks collapsed.
QString HtmlToText(const QString& html);

namespace velm {

// Walks the elements named like a tag at depth 0 of a text in one pass. The
// k-th call of Next gives exactly what XmlGetElement(text, tag, k) gives, so a
// reader that takes rows 0, 1, 2 ... runs in time linear in the text.
class XmlElementScanner {
 public:
  struct Match {
    bool found = false;      // the element was closed by its own end tag
    QStringView inner;       // raw inner text (empty when not found)
    QStringView attributes;  // text between the tag name and ">"
  };

  XmlElementScanner(QStringView text, QStringView tag);
  // False when no further element is left.
  bool Next(Match* match);

 private:
  bool Finish(Match* match);

  QStringView text_;
  QStringView tag_;
  qsizetype pos_ = 0;
  int depth_ = 0;
  bool stopped_ = false;
  bool pending_ = false;  // an element was opened and its end tag not seen yet
  qsizetype innerStart_ = 0;
  QStringView pendingAttributes_;
};

// Splits the attribute text of a start tag into lower-case "name=value" pairs.
QStringList XmlParseAttributes(QStringView attributes);

// Every element `tag` of `text` in order, up to the first empty one (the
// convention of every exchange-file reader), raw.
QStringList XmlElements(const QString& text, const QString& tag);

// ---- Exchange-file envelope ------------------------------------------------

struct XmlExchangeKind {
  const char* data;   // DATA: the kind
  const char* name;   // NAME: the program name the kind carries
  const char* block;  // element of the rows' block; empty for favorites
};

// The kinds in use; null for an unknown kind.
const XmlExchangeKind* FindXmlExchangeKind(QStringView data);

inline constexpr const char* kXmlInvalidFile = "Invalid file";
inline constexpr const char* kXmlUnknownVersion = "Unknown version";
inline constexpr const char* kXmlFileCreationFailed = "File creation failed";

// The whole file as lines: the envelope head, the opening block element, the
// rows, and the closing block element followed by "</CONTENT>". `extraApp`
// lines go into APP before FILE_VERSION. With an empty block (favorites) the
// rows stand directly in CONTENT.
QStringList XmlExchangeLines(const QString& name, const QString& kind, const QString& block,
                             const QStringList& rows, const QStringList& extraApp = {});

// Writes the lines with CR LF endings (UTF-8). The old file is replaced only
// when the new one was written whole. On failure `error` gets "File creation failed".
bool SaveXmlExchangeFile(const QString& path, const QStringList& lines, QString* error);

struct XmlExchangeContent {
  QString error;    // empty when the envelope was accepted
  QString content;  // the CONTENT element
  QString app;      // the APP element
  QString block;    // the block element (the content itself for favorites)
  bool ok() const { return error.isEmpty(); }
};

// Checks an exchange text in the readers' order: CONTENT, APP, NAME and DATA
// ("Invalid file"), FILE_VERSION "1.00" ("Unknown version"), the block element
// ("Invalid file"). An empty `block` takes the content as the block.
XmlExchangeContent ReadXmlExchangeText(const QString& text, const QString& name,
                                       const QString& kind, const QString& block);
// The same for a file; a file that cannot be read gives "Invalid file".
XmlExchangeContent ReadXmlExchangeFile(const QString& path, const QString& name,
                                       const QString& kind, const QString& block);

// File bytes as text: UTF-8 when valid, otherwise Latin-1 (files of older versions).
QString DecodeExchangeBytes(const QByteArray& bytes);

}  // namespace velm
