#pragma once
// The document model the page code reads and writes. Reads come from a
// snapshot of the document taken when it completed (Document::refresh takes a
// new one); what a snapshot cannot hold (current form values, the selection,
// the focused element, the element under a point, the ready state) is asked
// from the engine, and every write goes through the engine. A live call on an
// element that has gone away, or after the browser is gone, returns false
// with a message and changes nothing.
#include <QList>
#include <QPoint>
#include <QString>
#include <memory>

namespace velm::web {

struct DocumentData;
struct DomNode;
class Document;
class Element;

// A list of elements in document order (the DOM's collections: all, links,
// forms, rows, options ...).
class Collection {
 public:
  Collection() = default;
  explicit Collection(QList<Element> items) : items_(std::move(items)) {}
  int length() const { return static_cast<int>(items_.size()); }
  Element item(int index) const;  // a null element outside 0..length-1
  Element namedItem(const QString& nameOrId) const;
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const QList<Element>& items() const { return items_; }

 private:
  QList<Element> items_;
};

class Element {
 public:
  Element() = default;
  Element(std::shared_ptr<DocumentData> doc, DomNode* node) : doc_(std::move(doc)), node_(node) {}
  bool isNull() const { return !node_; }
  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Element& o) const { return node_ == o.node_; }

  QString tagName() const;  // upper case: "A", "TD", "INPUT"
  QString getAttribute(const QString& name) const;  // "" when absent
  bool hasAttribute(const QString& name) const;
  QString id() const { return getAttribute("id"); }
  QString name() const { return getAttribute("name"); }
  QString href() const;  // absolute, against the document's base
  QString src() const;   // absolute
  QString rel() const { return getAttribute("rel"); }
  // Lower case: text, password, hidden, radio, checkbox, submit, image,
  // button, reset, file, select-one, select-multiple, textarea.
  QString type() const;
  bool multiple() const { return hasAttribute("multiple"); }

  Element parentElement() const;  // null at the top element
  Element parentNode() const;     // as parentElement; the document itself is not an element
  Document ownerDocument() const;
  Collection all() const;        // every element inside, document order
  Collection children() const;
  Collection getElementsByTagName(const QString& tag) const;  // "*" for all
  QString innerHTML() const;
  QString outerHTML() const;
  QString innerText() const;
  QString outerText() const { return innerText(); }
  QString textContent() const;
  // "beforeBegin" / "afterEnd": the text right before or after the element.
  QString getAdjacentText(const QString& where) const;

  // Tables, rows and cells.
  Collection rows() const;   // TABLE, THEAD, TBODY, TFOOT
  Collection cells() const;  // TR
  int rowIndex() const;      // TR: within its table, -1 otherwise
  int cellIndex() const;     // TD/TH: within its row, -1 otherwise

  // Forms: the controls of a FORM, the OPTIONs of a SELECT.
  Collection elements() const;
  Collection options() const;
  Element form() const;  // the FORM around a control
  // Frames: the document inside a FRAME/IFRAME; null when there is none or it
  // is from another origin.
  Document frameDocument() const;

  // Live reads (engine); on failure the value from the markup.
  QString value() const;
  bool checked() const;
  bool selected() const;
  int selectedIndex() const;
  QString text() const;  // OPTION text, else innerText

  // Writes through the engine. False with *error when it could not be done.
  bool setValue(const QString& value, QString* error = nullptr) const;
  bool setChecked(bool on, QString* error = nullptr) const;
  bool setSelected(bool on, QString* error = nullptr) const;
  bool setSelectedIndex(int index, QString* error = nullptr) const;
  bool click(QString* error = nullptr) const;
  bool submit(QString* error = nullptr) const;  // FORM
  bool focus(QString* error = nullptr) const;

  DomNode* node() const { return node_; }
  const std::shared_ptr<DocumentData>& data() const { return doc_; }

 private:
  std::shared_ptr<DocumentData> doc_;
  DomNode* node_ = nullptr;
};

// A stretch of the document's text, in offsets over its text nodes.
class TextRange {
 public:
  TextRange() = default;
  TextRange(std::shared_ptr<DocumentData> doc, int start, int end, QString html = {}, QString text = {});
  bool isNull() const { return !doc_; }
  QString text() const;
  QString htmlText() const;
  TextRange duplicate() const { return *this; }
  // The range becomes the text of the element.
  bool moveToElementText(const Element& element);
  // how: "StartToStart", "StartToEnd", "EndToStart", "EndToEnd"; -1, 0 or 1.
  int compareEndPoints(const QString& how, const TextRange& other) const;
  bool select(QString* error = nullptr) const;  // makes it the document's selection
  int start() const { return start_; }
  int end() const { return end_; }

 private:
  std::shared_ptr<DocumentData> doc_;
  int start_ = 0, end_ = 0;
  QString html_, text_;
  bool fromEngine_ = false;
  Element element_;
};

class Selection {
 public:
  Selection() = default;
  Selection(QString type, TextRange range) : type_(std::move(type)), range_(std::move(range)) {}
  QString type() const { return type_; }  // "None", "Text"
  TextRange createRange() const { return range_; }

 private:
  QString type_ = "None";
  TextRange range_;
};

class Document {
 public:
  Document() = default;
  explicit Document(std::shared_ptr<DocumentData> data) : data_(std::move(data)) {}
  bool isNull() const { return !data_; }
  explicit operator bool() const { return data_ != nullptr; }

  QString URL() const;
  QString title() const;
  QString referrer() const;
  QString cookie() const;
  QString domain() const;
  QString readyState() const;  // live: "loading", "interactive", "complete"

  Element documentElement() const;
  Element body() const;
  Collection all() const;
  Collection links() const;    // A and AREA with an href
  Collection anchors() const;  // A with a name
  Collection images() const;
  Collection forms() const;
  Collection getElementsByTagName(const QString& tag) const;
  Element getElementById(const QString& id) const;
  // One entry per FRAME/IFRAME in document order; a null document where the
  // frame's document cannot be read (other origin, not loaded).
  QList<Document> frames() const;

  // Live.
  Element activeElement() const;
  Element elementFromPoint(const QPoint& point) const;
  Selection selection() const;
  TextRange createTextRange() const;  // the body's text

  // document.open / clear / write / writeln / close.
  bool open(const QString& mimeType = "text/html", QString* error = nullptr) const;
  bool clear(QString* error = nullptr) const;
  bool write(const QString& html, QString* error = nullptr) const;
  bool writeln(const QString& html, QString* error = nullptr) const;
  bool close(QString* error = nullptr) const;

  const std::shared_ptr<DocumentData>& data() const { return data_; }

 private:
  std::shared_ptr<DocumentData> data_;
};

}  // namespace velm::web
