/*
 * Offers a document object model over a snapshot of a page, with a bridge back to the live page.
 * Structure, attributes, markup and titles are read from the snapshot's nodes; actions and the
 * present state of controls go through RunElementOp or RunDocumentOp to the bridge. State reads
 * fall back to the snapshot when the bridge gives no answer, while a change that cannot be made
 * returns false. Positions tie the two sides together: element indexes for the bridge's answers
 * and subtree searches, text offsets for ranges and selections.
 */
#include "platform/web/Dom.h"

#include "platform/web/DomSnapshot.h"

#include <QVariant>
#include <algorithm>

namespace velm::web {
namespace {

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Looked up again for each operation and not kept, because the link can lose its bridge while
// documents and elements are still held.
DomBridge* BridgeOf(const std::shared_ptr<DocumentData>& doc, QString* error) {
  if (!doc || !doc->link || !doc->link->bridge) {
    SetError(error, "the page of this document is gone");
    return nullptr;
  }
  return doc->link->bridge;
}

bool RunElementOp(const std::shared_ptr<DocumentData>& doc, DomNode* node, ElementOp op, const QVariant& arg,
                  QVariant* result, QString* error) {
  if (!node) {
    SetError(error, "no element");
    return false;
  }
  DomBridge* bridge = BridgeOf(doc, error);
  // Gives the bridge a place to write when the caller wants no result, so it is never handed a
  // null pointer.
  QVariant scratch;
  return bridge && bridge->elementOp(*doc, *node, op, arg, result ? result : &scratch, error);
}

bool RunDocumentOp(const std::shared_ptr<DocumentData>& doc, DocumentOp op, const QVariant& arg, QVariant* result,
                   QString* error) {
  DomBridge* bridge = BridgeOf(doc, error);
  QVariant scratch;
  return bridge && bridge->documentOp(*doc, op, arg, result ? result : &scratch, error);
}

// Null `within` means the whole document; otherwise the descendants of `within` are searched,
// without the node itself. Results come in document order.
template <typename Pred>
Collection Collect(const std::shared_ptr<DocumentData>& doc, const DomNode* within, Pred pred) {
  QList<Element> out;
  if (!doc) return Collection();
  if (!within) {
    for (DomNode* e : doc->elements)
      if (pred(*e)) out.append(Element(doc, e));
    return Collection(out);
  }
  // Elements inside `within`: the index range of its subtree.
  const int first = within->kind == DomNode::ElementNode ? within->elementIndex + 1 : 0;
  for (int i = first; i < static_cast<int>(doc->elements.size()); ++i) {
    DomNode* e = doc->elements[i];
    const DomNode* p = e->parent;
    while (p && p != within) p = p->parent;
    if (!p) break;  // left the subtree: document order keeps a subtree contiguous
    if (pred(*e)) out.append(Element(doc, e));
  }
  return Collection(out);
}

QList<Element> Wrap(const std::shared_ptr<DocumentData>& doc, const QList<DomNode*>& nodes) {
  QList<Element> out;
  for (DomNode* n : nodes) out.append(Element(doc, n));
  return out;
}

// Starts at the parent, so a table is not its own enclosing table; with nested tables the
// innermost is found.
DomNode* EnclosingTable(DomNode* node) {
  for (DomNode* p = node ? node->parent : nullptr; p; p = p->parent)
    if (p->isElement("table")) return p;
  return nullptr;
}

// Rows come as head, body, foot, whatever their order in the source: a tfoot written before the
// tbody is still listed last. A tr directly in the table counts with the body. Only direct
// children are looked at, so rows of a table nested in a cell stay out.
QList<DomNode*> TableRows(const DomNode& table) {
  QList<DomNode*> head, body, foot;
  for (const auto& c : table.children) {
    if (c->kind != DomNode::ElementNode) continue;
    if (c->tag == "tr") body.append(c);
    QList<DomNode*>* target = c->tag == "thead" ? &head : c->tag == "tbody" ? &body : c->tag == "tfoot" ? &foot : nullptr;
    if (!target) continue;
    for (const auto& r : c->children)
      if (r->isElement("tr")) target->append(r);
  }
  return head + body + foot;
}

// Walks the tree with its own stack instead of recursion and gathers the text between two document
// offsets, the end excluded.
QString TextInRange(const DomNode& root, int start, int end) {
  QString out;
  std::vector<const DomNode*> stack{&root};
  while (!stack.empty()) {
    const DomNode* n = stack.back();
    stack.pop_back();
    // A node wholly outside the range is dropped with its subtree. The document node is let
    // through whatever its own offsets say, and its children are tested one by one.
    if (n->textEnd <= start || n->textStart >= end) {
      if (n->kind != DomNode::DocumentNode) continue;
    }
    if (n->kind == DomNode::TextNode) {
      // Offsets are turned from the document's into the node's: for "Hello" at 10 to 15 and a
      // range of 12 to 14, mid(2, 2) gives "ll".
      const int from = std::max(start, n->textStart) - n->textStart;
      const int to = std::min(end, n->textEnd) - n->textStart;
      if (to > from) out += n->text.mid(from, to - from);
      continue;
    }
    // Pushed last to first, so that the first child is popped next and the text stays in document
    // order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace

// ---- Collection

Element Collection::item(int index) const { return index >= 0 && index < items_.size() ? items_[index] : Element(); }

// The first match in the collection's order wins, be it by id or by name.
Element Collection::namedItem(const QString& nameOrId) const {
  for (const Element& e : items_)
    if (e.id() == nameOrId || e.name() == nameOrId) return e;
  return Element();
}

// ---- Element

QString Element::tagName() const { return node_ ? node_->tag.toUpper() : QString(); }
QString Element::getAttribute(const QString& name) const { return node_ ? node_->attribute(name) : QString(); }
bool Element::hasAttribute(const QString& name) const { return node_ && node_->hasAttribute(name); }
// Resolved only when the attribute is there, so a missing href gives an empty string and not an
// address made from nothing.
QString Element::href() const { return node_ && node_->hasAttribute("href") ? doc_->resolve(node_->attribute("href")) : QString(); }
QString Element::src() const { return node_ && node_->hasAttribute("src") ? doc_->resolve(node_->attribute("src")) : QString(); }
QString Element::type() const { return node_ ? ControlType(*node_) : QString(); }

// The top element's parent is the document node, which is no element, so the answer there is an
// empty Element.
Element Element::parentElement() const {
  return node_ && node_->parent && node_->parent->kind == DomNode::ElementNode ? Element(doc_, node_->parent) : Element();
}
Element Element::parentNode() const { return parentElement(); }
Document Element::ownerDocument() const { return Document(doc_); }

Collection Element::all() const {
  // This check must stay: Collect takes a null node to mean the whole document, so an empty
  // Element would otherwise return every element.
  if (!node_) return Collection();
  return Collect(doc_, node_, [](const DomNode&) { return true; });
}

Collection Element::children() const {
  QList<Element> out;
  if (node_)
    for (const auto& c : node_->children)
      if (c->kind == DomNode::ElementNode) out.append(Element(doc_, c));
  return Collection(out);
}

Collection Element::getElementsByTagName(const QString& tag) const {
  if (!node_) return Collection();
  // The snapshot's tags are compared in lower case, so "DIV" finds div elements; "*" takes any
  // tag.
  const QString t = tag.toLower();
  return Collect(doc_, node_, [&t](const DomNode& e) { return t == "*" || e.tag == t; });
}

QString Element::innerHTML() const { return node_ ? SerializeInner(*node_) : QString(); }
QString Element::outerHTML() const { return node_ ? SerializeOuter(*node_) : QString(); }
QString Element::innerText() const { return node_ ? InnerText(*node_) : QString(); }
QString Element::textContent() const { return node_ ? TextContent(*node_) : QString(); }

// For the b in <p>a<b>c</b>d</p>: beforeBegin gives "a", afterBegin and beforeEnd give "c",
// afterEnd gives "d". When the neighbour at that place is an element and not text, the result is
// empty; likewise for an unknown word or a node without a parent.
QString Element::getAdjacentText(const QString& where) const {
  if (!node_ || !node_->parent) return {};
  const auto& siblings = node_->parent->children;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const DomNode* c) { return c == node_; });
  if (it == siblings.end()) return {};
  // The iterator is checked against the list's end or beginning before the neighbour is read; the
  // first and last child have none on that side.
  if (where.compare("beforeBegin", Qt::CaseInsensitive) == 0)
    return it != siblings.begin() && (*(it - 1))->kind == DomNode::TextNode ? (*(it - 1))->text : QString();
  if (where.compare("afterEnd", Qt::CaseInsensitive) == 0)
    return it + 1 != siblings.end() && (*(it + 1))->kind == DomNode::TextNode ? (*(it + 1))->text : QString();
  if (where.compare("afterBegin", Qt::CaseInsensitive) == 0)
    return !node_->children.empty() && node_->children.front()->kind == DomNode::TextNode ? node_->children.front()->text : QString();
  if (where.compare("beforeEnd", Qt::CaseInsensitive) == 0)
    return !node_->children.empty() && node_->children.back()->kind == DomNode::TextNode ? node_->children.back()->text : QString();
  return {};
}

// A table gives the rows of its sections in TableRows order, a section only its own; for other
// elements the collection is empty.
Collection Element::rows() const {
  if (!node_) return Collection();
  if (node_->tag == "table") return Collection(Wrap(doc_, TableRows(*node_)));
  if (node_->tag == "thead" || node_->tag == "tbody" || node_->tag == "tfoot") {
    QList<DomNode*> rows;
    for (const auto& c : node_->children)
      if (c->isElement("tr")) rows.append(c);
    return Collection(Wrap(doc_, rows));
  }
  return Collection();
}

Collection Element::cells() const {
  QList<DomNode*> cells;
  if (node_ && node_->tag == "tr")
    for (const auto& c : node_->children)
      if (c->isElement("td") || c->isElement("th")) cells.append(c);
  return Collection(Wrap(doc_, cells));
}

// Counted in the order of TableRows, so the number fits the table's rows(): with one head row and
// two body rows, the foot's first row has index 3 even if it was written earlier. It is -1 outside
// a table.
int Element::rowIndex() const {
  if (!node_ || node_->tag != "tr") return -1;
  DomNode* table = EnclosingTable(node_);
  return table ? static_cast<int>(TableRows(*table).indexOf(node_)) : -1;
}

int Element::cellIndex() const {
  if (!node_ || (node_->tag != "td" && node_->tag != "th")) return -1;
  // If the parent is not a tr, cells() is empty and the result is -1.
  return parentElement().cells().items().indexOf(*this);
}

Collection Element::elements() const {
  if (!node_ || node_->tag != "form") return Collection();
  return Collection(Wrap(doc_, FormControls(*node_)));
}

Collection Element::options() const {
  if (!node_ || node_->tag != "select") return Collection();
  return Collection(Wrap(doc_, SelectOptions(*node_)));
}

Element Element::form() const { return Element(doc_, EnclosingForm(node_)); }

Document Element::frameDocument() const {
  // A negative index marks a node without a frame document; the upper check keeps the index inside
  // the list.
  if (!node_ || node_->frameIndex < 0 || node_->frameIndex >= static_cast<int>(doc_->frameDocuments.size()))
    return Document();
  return Document(doc_->frameDocuments[node_->frameIndex]);
}

// Asks the live page first, since the user or a script may have changed the control after the
// snapshot. If that fails, the snapshot's value is returned; no error is passed on, as there is
// still an answer. checked, selected and selectedIndex work the same way.
QString Element::value() const {
  QVariant v;
  if (RunElementOp(doc_, node_, ElementOp::GetValue, {}, &v, nullptr)) return v.toString();
  return node_ ? FormValue(*node_) : QString();
}

bool Element::checked() const {
  QVariant v;
  if (RunElementOp(doc_, node_, ElementOp::GetChecked, {}, &v, nullptr)) return v.toBool();
  return node_ && FormChecked(*node_);
}

bool Element::selected() const {
  QVariant v;
  if (RunElementOp(doc_, node_, ElementOp::GetSelected, {}, &v, nullptr)) return v.toBool();
  return node_ && OptionSelected(*node_);
}

int Element::selectedIndex() const {
  QVariant v;
  if (RunElementOp(doc_, node_, ElementOp::GetSelectedIndex, {}, &v, nullptr)) return v.toInt();
  // -1 also stands for an element that is no select.
  return node_ && node_->tag == "select" ? SelectedIndex(*node_) : -1;
}

QString Element::text() const {
  // An option's text has its white space folded: " Two \n words " becomes "Two words".
  if (node_ && node_->tag == "option") return TextContent(*node_).simplified();
  return innerText();
}

// This and the actions below act on the live page through the bridge and change no snapshot node
// here. A later value() sees the change by asking the bridge; attributes and markup still come
// from the snapshot.
bool Element::setValue(const QString& value, QString* error) const {
  return RunElementOp(doc_, node_, ElementOp::SetValue, value, nullptr, error);
}
bool Element::setChecked(bool on, QString* error) const {
  return RunElementOp(doc_, node_, ElementOp::SetChecked, on, nullptr, error);
}
bool Element::setSelected(bool on, QString* error) const {
  return RunElementOp(doc_, node_, ElementOp::SetSelected, on, nullptr, error);
}
bool Element::setSelectedIndex(int index, QString* error) const {
  return RunElementOp(doc_, node_, ElementOp::SetSelectedIndex, index, nullptr, error);
}
bool Element::click(QString* error) const { return RunElementOp(doc_, node_, ElementOp::Click, {}, nullptr, error); }
bool Element::submit(QString* error) const { return RunElementOp(doc_, node_, ElementOp::Submit, {}, nullptr, error); }
bool Element::focus(QString* error) const { return RunElementOp(doc_, node_, ElementOp::Focus, {}, nullptr, error); }

// ---- TextRange

TextRange::TextRange(std::shared_ptr<DocumentData> doc, int start, int end, QString html, QString text)
    : doc_(std::move(doc)), start_(start), end_(std::max(start, end)), html_(std::move(html)), text_(std::move(text)) {
  // Tests the members, because the parameters have been moved from by now. The range's end was
  // raised to its start if it lay before it: 8 to 5 becomes the empty range 8 to 8.
  fromEngine_ = !html_.isEmpty() || !text_.isEmpty();
}

// The engine's own text comes first, then the element's, then the text cut out by offsets.
// htmlText keeps the same order, so both describe the same piece of the page.
QString TextRange::text() const {
  if (!doc_) return {};
  if (fromEngine_) return text_;
  if (element_) return element_.innerText();
  return TextInRange(doc_->root, start_, end_);
}

QString TextRange::htmlText() const {
  if (!doc_) return {};
  if (fromEngine_) return html_;
  if (element_) return element_.outerHTML();
  return SerializeRange(doc_->root, start_, end_);
}

bool TextRange::moveToElementText(const Element& element) {
  // Offsets count within one snapshot, so an element of another document is refused and the range
  // stays as it was.
  if (!element || element.data() != doc_) return false;
  start_ = element.node()->textStart;
  end_ = element.node()->textEnd;
  element_ = element;
  // The engine's text belonged to the former range; with this flag still set, text() and
  // htmlText() would go on returning it.
  fromEngine_ = false;
  html_.clear();
  text_.clear();
  return true;
}

// The first word picks this range's end, the last one the other's. With 5 to 9 here and 9 to 12
// there, "EndToStart" compares 9 with 9 and gives 0, "StartToEnd" compares 5 with 12 and gives -1.
// Both ranges should be of the same document, since only the offsets are compared.
int TextRange::compareEndPoints(const QString& how, const TextRange& other) const {
  const int a = how.startsWith("Start", Qt::CaseInsensitive) ? start_ : end_;
  const int b = how.endsWith("ToStart", Qt::CaseInsensitive) ? other.start_ : other.end_;
  return a < b ? -1 : a > b ? 1 : 0;
}

bool TextRange::select(QString* error) const {
  // Caught here to report an empty range; further down the message would be that the page is gone.
  if (!doc_) {
    SetError(error, "empty range");
    return false;
  }
  // The offsets go as a list, start first, and are those of the snapshot.
  return RunDocumentOp(doc_, DocumentOp::SelectRange, QVariantList{start_, end_}, nullptr, error);
}

// ---- Document

QString Document::URL() const { return data_ ? data_->url : QString(); }
QString Document::title() const { return data_ ? data_->title : QString(); }
QString Document::referrer() const { return data_ ? data_->referrer : QString(); }
QString Document::cookie() const { return data_ ? data_->cookie : QString(); }
QString Document::domain() const { return data_ ? data_->domain : QString(); }

// The live state if the bridge answers, otherwise the one the snapshot was taken with.
QString Document::readyState() const {
  QVariant v;
  if (data_ && RunDocumentOp(data_, DocumentOp::ReadyState, {}, &v, nullptr)) return v.toString();
  return data_ ? data_->readyState : QString();
}

// The root may hold other nodes before its first element; these are passed over.
Element Document::documentElement() const {
  if (data_)
    for (const auto& c : data_->root.children)
      if (c->kind == DomNode::ElementNode) return Element(data_, c);
  return Element();
}

Element Document::body() const {
  if (!data_) return Element();
  // A page made of frames has a frameset in place of a body; whichever comes first is taken.
  for (DomNode* e : data_->elements)
    if (e->tag == "body" || e->tag == "frameset") return Element(data_, e);
  return Element();
}

Collection Document::all() const { return Collect(data_, nullptr, [](const DomNode&) { return true; }); }
Collection Document::links() const {
  // An a or area without href is no link; a named one without href is found by anchors() instead.
  return Collect(data_, nullptr, [](const DomNode& e) { return (e.tag == "a" || e.tag == "area") && e.hasAttribute("href"); });
}
Collection Document::anchors() const {
  return Collect(data_, nullptr, [](const DomNode& e) { return e.tag == "a" && e.hasAttribute("name"); });
}
Collection Document::images() const { return Collect(data_, nullptr, [](const DomNode& e) { return e.tag == "img"; }); }
Collection Document::forms() const { return Collect(data_, nullptr, [](const DomNode& e) { return e.tag == "form"; }); }

Collection Document::getElementsByTagName(const QString& tag) const {
  const QString t = tag.toLower();
  return Collect(data_, nullptr, [&t](const DomNode& e) { return t == "*" || e.tag == t; });
}

Element Document::getElementById(const QString& id) const {
  if (data_)
    for (DomNode* e : data_->elements)
      if (e->attribute("id") == id) return Element(data_, e);
  // With duplicate ids the first element in document order has been returned by now; the
  // comparison minds the letter case.
  return Element();
}

QList<Document> Document::frames() const {
  QList<Document> out;
  if (data_)
    for (const auto& d : data_->frameDocuments) out.append(Document(d));
  return out;
}

Element Document::activeElement() const {
  QVariant v;
  if (!data_ || !RunDocumentOp(data_, DocumentOp::ActiveElement, {}, &v, nullptr)) return Element();
  const int index = v.toInt();
  // The bridge answers with an index into the snapshot's elements. It is checked against the list,
  // so -1 or an index past the end gives an empty Element.
  return index >= 0 && index < static_cast<int>(data_->elements.size()) ? Element(data_, data_->elements[index]) : Element();
}

Element Document::elementFromPoint(const QPoint& point) const {
  QVariant v;
  // As in activeElement, the answer is an index to be checked; without a bridge there is no guess
  // from the snapshot.
  if (!data_ || !RunDocumentOp(data_, DocumentOp::ElementFromPoint, point, &v, nullptr)) return Element();
  const int index = v.toInt();
  return index >= 0 && index < static_cast<int>(data_->elements.size()) ? Element(data_, data_->elements[index]) : Element();
}

Selection Document::selection() const {
  QVariant v;
  if (!data_ || !RunDocumentOp(data_, DocumentOp::Selection, {}, &v, nullptr)) return Selection();
  const QVariantMap m = v.toMap();
  const QString type = m.value("type").toString();
  // Any type but "Text" is reported as "None" with an empty range at 0, which still belongs to
  // this document and can be moved.
  if (type != "Text") return Selection("None", TextRange(data_, 0, 0));
  // Passing html and text makes the range return what the engine selected instead of cutting it
  // from the snapshot; the offsets serve for comparing and selecting.
  return Selection(type, TextRange(data_, m.value("start").toInt(), m.value("end").toInt(), m.value("html").toString(),
                                   m.value("text").toString()));
}

TextRange Document::createTextRange() const {
  TextRange range(data_, 0, data_ ? data_->textLength : 0);
  // Narrows the range from the whole text to the body, so that htmlText() gives the body's markup.
  // A document without a body keeps the full range.
  if (Element b = body()) range.moveToElementText(b);
  return range;
}

// open, write, clear and close work on the live page; the snapshot behind this Document is not
// rebuilt here, so its elements and text remain those from before.
bool Document::open(const QString& mimeType, QString* error) const {
  return RunDocumentOp(data_, DocumentOp::Open, mimeType, nullptr, error);
}
bool Document::clear(QString* error) const { return RunDocumentOp(data_, DocumentOp::Clear, {}, nullptr, error); }
bool Document::write(const QString& html, QString* error) const {
  return RunDocumentOp(data_, DocumentOp::Write, html, nullptr, error);
}
bool Document::writeln(const QString& html, QString* error) const { return write(html + "\n", error); }
bool Document::close(QString* error) const { return RunDocumentOp(data_, DocumentOp::Close, {}, nullptr, error); }

}  // namespace velm::web
