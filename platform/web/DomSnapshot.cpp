#include "platform/web/DomSnapshot.h"

#include "platform/web/GumboPool.h"

#include <QHash>
#include <QSet>
#include <cstring>
#include <QUrl>

#include <algorithm>
#include <array>

#include <gumbo.h>

namespace velm::web {
namespace {

// Tag and attribute names repeat all over a page: each distinct name is made
// once and shared (Qt strings share their data when copied).
const QString& KnownTagName(GumboTag tag) {
  static const std::vector<QString> names = [] {
    std::vector<QString> v(GUMBO_TAG_LAST + 1);
    for (int t = 0; t < GUMBO_TAG_LAST; ++t) v[t] = QString::fromUtf8(gumbo_normalized_tagname(GumboTag(t)));
    return v;
  }();
  return names[tag];
}

QString TagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return KnownTagName(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length)).toLower();
}

// Attribute names repeat as much: each of 64 places, picked by a name's length
// and letters, keeps the last name that fell in it. A page inventing names
// only replaces what they hold.
const QString& AttributeName(const char* name) {
  struct Slot {
    bool used = false;
    QByteArray key;
    QString name;
  };
  thread_local std::array<Slot, 64> cache;
  const size_t n = strlen(name);
  const auto at = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(name[i])); };
  const size_t hash = n == 0 ? 0 : n * 131 + at(0) * 31 + at(n / 2) * 7 + at(n - 1);
  Slot& slot = cache[hash % cache.size()];
  if (!slot.used || slot.key.size() != qsizetype(n) || memcmp(slot.key.constData(), name, n) != 0) {
    slot.used = true;
    slot.key = QByteArray(name, qsizetype(n));
    slot.name = QString::fromUtf8(name, qsizetype(n)).toLower();
  }
  return slot.name;
}

// Converts gumbo's tree without recursion, so deep nesting cannot exhaust the
// stack. Returns the number of elements made.
size_t Convert(const GumboNode* source, DomNode* target, DomNode* leading, DocumentData& doc) {
  size_t elements = 0;
  std::vector<std::pair<const GumboNode*, DomNode*>> stack{{source, target}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    const GumboVector* kids = nullptr;
    if (from->type == GUMBO_NODE_DOCUMENT) {
      kids = &from->v.document.children;
    } else if (from->type == GUMBO_NODE_ELEMENT || from->type == GUMBO_NODE_TEMPLATE) {
      const GumboElement& e = from->v.element;
      to->kind = DomNode::ElementNode;
      to->tag = TagName(e);
      ++elements;
      if (e.attributes.length) to->attributes.reserve(e.attributes.length);
      for (unsigned i = 0; i < e.attributes.length; ++i) {
        auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        to->attributes.append({AttributeName(a->name), QString::fromUtf8(a->value)});
      }
      kids = &e.children;
    }
    // Only the document starts with a node made before it (its doctype).
    const size_t extra = to == target && leading ? 1 : 0;
    const size_t count = (kids ? kids->length : 0) + extra;
    if (count == 0) continue;
    to->children = doc.newChildSlots(count);
    if (extra) to->children[0] = leading;
    const size_t firstPending = stack.size();
    for (size_t i = extra; i < count; ++i) {
      // Gumbo's nodes lie all over its memory: ask for a few ahead.
      if (i - extra + 4 < kids->length) __builtin_prefetch(kids->data[i - extra + 4]);
      auto* child = static_cast<const GumboNode*>(kids->data[i - extra]);
      DomNode* node = doc.newNode();
      node->parent = to;
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
          node->kind = DomNode::TextNode;
          node->text = QString::fromUtf8(child->v.text.text);
          break;
        case GUMBO_NODE_COMMENT:
          node->kind = DomNode::CommentNode;
          node->text = QString::fromUtf8(child->v.text.text);
          break;
        default:
          stack.emplace_back(child, node);
          break;
      }
      to->children[i] = node;
    }
    // Children are taken from the stack's end: reverse them to keep document order.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(firstPending), stack.end());
  }
  return elements;
}

const QSet<QString>& VoidElements() {
  static const QSet<QString> set = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                    "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
  return set;
}
const QSet<QString>& RawTextElements() {
  static const QSet<QString> set = {"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"};
  return set;
}
const QSet<QString>& BlockElements() {
  static const QSet<QString> set = {"address", "article", "aside", "blockquote", "center", "dd", "div", "dl", "dt",
                                    "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
                                    "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table",
                                    "tr", "ul", "caption", "html", "body", "option", "select", "frameset"};
  return set;
}

// Appends the text with the characters markup gives a meaning to escaped;
// runs without such characters are copied whole.
void AppendEscaped(QString& out, const QString& s, bool attribute) {
  const QChar* p = s.constData();
  const qsizetype n = s.size();
  qsizetype run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    const char* replacement = nullptr;
    if (c == u'&') replacement = "&amp;";
    else if (c == 0xA0) replacement = "&nbsp;";
    else if (attribute) { if (c == u'"') replacement = "&quot;"; }
    else if (c == u'<') replacement = "&lt;";
    else if (c == u'>') replacement = "&gt;";
    if (!replacement) continue;
    out.append(p + run, i - run);
    out.append(QLatin1String(replacement));
    run = i + 1;
  }
  out.append(p + run, n - run);
}

// Markup nested deeper than this is left out of what is written or read
// rather than walked.
constexpr int kMaxDepth = 4096;

void OpenTag(const DomNode& node, QString& out) {
  out += QLatin1Char('<');
  out += node.tag;
  for (const auto& [name, value] : node.attributes) {
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    AppendEscaped(out, value, true);
    out += QLatin1Char('"');
  }
  out += QLatin1Char('>');
}

void CloseTag(const DomNode& node, QString& out) {
  out += QLatin1String("</");
  out += node.tag;
  out += QLatin1Char('>');
}

// Text of a text node (or a part of it): as it stands inside a script or
// style, escaped elsewhere.
void AppendNodeText(const DomNode& node, const QString& text, QString& out) {
  const DomNode* p = node.parent;
  if (p && p->kind == DomNode::ElementNode && RawTextElements().contains(p->tag)) out += text;
  else AppendEscaped(out, text, false);
}

// Walks the tree under `root` in document order with a stack of its own, so
// a page nests as deep as it likes: `start(node, depth)` writes what comes
// before a node's children and says whether they follow, `end(node)` what
// comes after them. Children deeper than the cut are left out.
template <typename Start, typename End>
void WalkMarkup(const DomNode& root, int depth, Start start, End end) {
  struct Open {
    const DomNode* node;
    size_t next;
    int depth;
  };
  std::vector<Open> open;
  if (start(root, depth)) open.push_back({&root, 0, depth});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.depth <= kMaxDepth && top.next < top.node->children.size()) {
      const DomNode& child = *top.node->children[top.next++];
      const int childDepth = top.depth + 1;
      if (start(child, childDepth)) open.push_back({&child, 0, childDepth});
      continue;
    }
    end(*top.node);
    open.pop_back();
  }
}

// Writes what comes before the node's children: true when they follow.
bool SerializeStart(const DomNode& node, QString& out) {
  switch (node.kind) {
    case DomNode::TextNode: AppendNodeText(node, node.text, out); return false;
    case DomNode::CommentNode: out += "<!--" + node.text + "-->"; return false;
    case DomNode::DoctypeNode: out += "<!DOCTYPE " + node.text + ">"; return false;
    case DomNode::DocumentNode: return true;
    case DomNode::ElementNode: break;
  }
  OpenTag(node, out);
  return !VoidElements().contains(node.tag);
}

// The node's markup, its children's included.
void SerializeNode(const DomNode& root, QString& out, int depth) {
  WalkMarkup(
      root, depth, [&out](const DomNode& node, int) { return SerializeStart(node, out); },
      [&out](const DomNode& node) {
        if (node.kind == DomNode::ElementNode) CloseTag(node, out);
      });
}

void SerializeChildren(const DomNode& node, QString& out, int depth) {
  if (depth > kMaxDepth) return;
  for (const auto& child : node.children) SerializeNode(*child, out, depth + 1);
}

struct TextBuilder {
  QString out;
  bool pendingSpace = false;
  void text(const QString& s, bool pre) {
    if (pre) { out += s; pendingSpace = false; return; }
    for (QChar c : s) {
      if (c.isSpace() && c != QChar(0xA0)) {
        pendingSpace = true;
      } else {
        if (pendingSpace && !out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\t')) out += ' ';
        pendingSpace = false;
        out += c;
      }
    }
  }
  void breakLine() {
    pendingSpace = false;
    if (!out.isEmpty() && !out.endsWith('\n')) out += '\n';
  }
};

// The text of the node's children as a reader sees it: blocks on lines of
// their own, cells apart. Walked with a stack of its own, as above.
void CollectText(const DomNode& root, TextBuilder& b, bool rootPre) {
  struct Open {
    const DomNode* node;
    size_t next;
    bool pre;
    int depth;
  };
  std::vector<Open> open{{&root, 0, rootPre, 0}};
  while (!open.empty()) {
    Open& top = open.back();
    if (top.depth > kMaxDepth || top.next == top.node->children.size()) {
      const DomNode& done = *top.node;
      open.pop_back();
      if (open.empty()) break;  // the node asked about: nothing after its text
      if (done.tag == "td" || done.tag == "th") {
        b.pendingSpace = false;
        b.out += '\t';
      } else if (BlockElements().contains(done.tag)) {
        if (done.tag == "tr" && b.out.endsWith('\t')) b.out.chop(1);
        b.breakLine();
      }
      continue;
    }
    const DomNode& c = *top.node->children[top.next++];
    const bool pre = top.pre;
    if (c.kind == DomNode::TextNode) { b.text(c.text, pre); continue; }
    if (c.kind != DomNode::ElementNode) continue;
    if (c.tag == "script" || c.tag == "style" || c.tag == "head" || c.tag == "title" || c.tag == "noscript") continue;
    if (c.tag == "br") { b.out += '\n'; b.pendingSpace = false; continue; }
    if (BlockElements().contains(c.tag)) b.breakLine();
    if (c.tag == "textarea") { b.text(c.value.value_or(TextContent(c)), true); continue; }
    open.push_back({&c, 0, pre || c.tag == "pre", top.depth + 1});
  }
}

void IndexNode(DocumentData& doc, DomNode& node, int& textPos) {
  // Iterative pre-order walk.
  std::vector<std::pair<DomNode*, size_t>> stack{{&node, 0}};
  node.textStart = textPos;
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next == 0 && current->kind == DomNode::ElementNode) {
      current->elementIndex = static_cast<int>(doc.elements.size());
      doc.elements.push_back(current);
      if (current->tag == QStringView(u"frame") || current->tag == QStringView(u"iframe")) {
        current->frameIndex = static_cast<int>(doc.frameElements.size());
        doc.frameElements.push_back(current);
      }
    }
    if (next < current->children.size()) {
      DomNode* child = current->children[next++];
      child->textStart = textPos;
      if (child->kind == DomNode::TextNode) {
        textPos += static_cast<int>(child->text.size());
        child->textEnd = textPos;
      } else {
        stack.emplace_back(child, 0);
      }
      continue;
    }
    current->textEnd = textPos;
    stack.pop_back();
  }
}

}  // namespace

QString DomNode::attribute(const QString& name) const {
  for (const auto& [n, v] : attributes)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

bool DomNode::hasAttribute(const QString& name) const {
  for (const auto& a : attributes)
    if (a.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void DomNode::setAttribute(const QString& name, const QString& value) {
  for (auto& a : attributes)
    if (a.first.compare(name, Qt::CaseInsensitive) == 0) { a.second = value; return; }
  attributes.append({name.toLower(), value});
}

QString DocumentData::baseUrl() const {
  for (DomNode* e : elements)
    if (e->tag == "base" && e->hasAttribute("href")) return QUrl(url).resolved(QUrl(e->attribute("href"))).toString();
  return url;
}

const QUrl& DocumentData::BaseQUrl() const {
  if (!baseKnown || baseFor != url) {
    base = QUrl(baseUrl());
    baseFor = url;
    baseKnown = true;
  }
  return base;
}

QString DocumentData::resolve(const QString& reference) const {
  const QString trimmed = reference.trimmed();
  const QUrl ref(trimmed);
  if (!ref.isValid()) return trimmed;
  const QUrl& base = BaseQUrl();
  if (!base.isValid() || base.isEmpty()) return ref.toString();
  return base.resolved(ref).toString();
}

std::shared_ptr<DocumentData> ParseDocument(const QByteArray& utf8Html, const QString& url) {
  auto doc = std::make_shared<DocumentData>();
  doc->root.kind = DomNode::DocumentNode;
  doc->url = url;
  doc->domain = QUrl(url).host();
  // Parse errors are not kept: a page of many unclosed elements would
  // otherwise cost time and memory for each of them.
  {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboPool pool;  // gumbo's tree goes with it, once converted
    pool.Install(options);
    GumboOutput* output = gumbo_parse_with_options(&options, utf8Html.constData(), static_cast<size_t>(utf8Html.size()));
    const GumboDocument& gd = output->document->v.document;
    DomNode* doctype = nullptr;
    if (gd.has_doctype) {
      doctype = doc->newNode();
      doctype->kind = DomNode::DoctypeNode;
      doctype->text = QString::fromUtf8(gd.name);
      doctype->parent = &doc->root;
    }
    doc->elements.reserve(Convert(output->document, &doc->root, doctype, *doc));
  }
  IndexDocument(*doc);
  for (DomNode* e : doc->elements)
    if (e->tag == "title") { doc->title = TextContent(*e).simplified(); break; }
  return doc;
}

void IndexDocument(DocumentData& doc) {
  doc.elements.clear();
  doc.frameElements.clear();
  int textPos = 0;
  IndexNode(doc, doc.root, textPos);
  doc.textLength = textPos;
  doc.frameDocuments.resize(doc.frameElements.size());
  doc.baseKnown = false;  // a <base> may have come or gone
}

QString SerializeOuter(const DomNode& node) {
  QString out;
  SerializeNode(node, out, 0);
  return out;
}

namespace {

bool Inside(const DomNode& n, int start, int end) {
  if (n.textStart == n.textEnd) return start <= n.textStart && n.textStart <= end;  // no text: by position
  return n.textStart < end && n.textEnd > start;
}

// What of the node lies in [start, end): text nodes cut at the ends,
// elements cut partway keep their tags around the part inside, whole ones
// are written whole.
void SerializeClipped(const DomNode& root, int start, int end, QString& out, int depth) {
  // Writes what comes before the node's parts inside: true when they follow.
  const auto begin = [&](const DomNode& node, int at) {
    if (!Inside(node, start, end)) return false;
    if (node.kind == DomNode::TextNode) {
      const int from = std::max(start, node.textStart) - node.textStart;
      const int to = std::min(end, node.textEnd) - node.textStart;
      if (to > from) AppendNodeText(node, node.text.mid(from, to - from), out);
      return false;
    }
    if (node.kind != DomNode::ElementNode || (start <= node.textStart && node.textEnd <= end)) {
      SerializeNode(node, out, at);
      return false;
    }
    OpenTag(node, out);
    return true;
  };
  WalkMarkup(root, depth, begin, [&out](const DomNode& node) { CloseTag(node, out); });
}

}  // namespace

QString SerializeRange(const DomNode& root, int start, int end) {
  QString out;
  if (end <= start) return out;
  // Down to the innermost element holding the whole range, as a browser's
  // range would start there.
  const DomNode* top = &root;
  for (;;) {
    const DomNode* only = nullptr;
    int hits = 0;
    for (const auto& child : top->children)
      if (child->textStart < end && child->textEnd > start) {
        only = child;
        ++hits;
      }
    if (hits != 1 || only->kind != DomNode::ElementNode || only->textStart > start || only->textEnd < end) break;
    top = only;
  }
  for (const auto& child : top->children) SerializeClipped(*child, start, end, out, 1);
  return out;
}

QString SerializeInner(const DomNode& node) {
  QString out;
  SerializeChildren(node, out, 0);
  return out;
}

QString InnerText(const DomNode& node) {
  if (node.kind == DomNode::TextNode) return node.text;
  TextBuilder b;
  CollectText(node, b, node.isElement("pre"));
  QString s = b.out;
  while (s.endsWith('\n') || s.endsWith('\t') || s.endsWith(' ')) s.chop(1);
  while (s.startsWith('\n')) s.remove(0, 1);
  return s;
}

QString TextContent(const DomNode& node) {
  if (node.kind == DomNode::TextNode) return node.text;
  QString out;
  std::vector<const DomNode*> stack{&node};
  while (!stack.empty()) {
    const DomNode* n = stack.back();
    stack.pop_back();
    if (n->kind == DomNode::TextNode) { out += n->text; continue; }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace velm::web

namespace velm::web {

QString ControlType(const DomNode& node) {
  if (node.tag == "select") return node.hasAttribute("multiple") ? "select-multiple" : "select-one";
  if (node.tag == "textarea") return "textarea";
  const QString t = node.attribute("type").trimmed().toLower();
  if (node.tag == "button") return t == "reset" || t == "button" ? t : "submit";
  if (node.tag == "input") {
    static const QSet<QString> known = {"text", "password", "hidden", "radio", "checkbox", "submit", "image",
                                        "button", "reset", "file", "email", "number", "search", "tel", "url",
                                        "date", "time", "color", "range", "month", "week", "datetime-local"};
    return known.contains(t) ? t : "text";
  }
  return t;
}

QList<DomNode*> SelectOptions(const DomNode& select) {
  QList<DomNode*> out;
  std::vector<const DomNode*> stack{&select};
  while (!stack.empty()) {
    const DomNode* n = stack.back();
    stack.pop_back();
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      DomNode* c = *it;
      if (c->kind != DomNode::ElementNode) continue;
      if (c->tag == "option") out.prepend(c);  // reversed walk: prepend keeps document order
      else if (c->tag == "optgroup") stack.push_back(c);
    }
  }
  // The reversed push order above gives document order only for flat lists; sort to be sure.
  std::sort(out.begin(), out.end(), [](DomNode* a, DomNode* b) { return a->elementIndex < b->elementIndex; });
  return out;
}

int SelectedIndex(const DomNode& select) {
  const QList<DomNode*> options = SelectOptions(select);
  for (int i = 0; i < options.size(); ++i)
    if (options[i]->selected.value_or(options[i]->hasAttribute("selected"))) return i;
  const bool listBox = select.hasAttribute("multiple") || select.attribute("size").toInt() > 1;
  return options.isEmpty() || listBox ? -1 : 0;
}

bool OptionSelected(const DomNode& node) {
  if (node.selected) return *node.selected;
  DomNode* select = node.parent;
  while (select && !select->isElement("select")) select = select->parent;
  if (!select) return node.hasAttribute("selected");
  const QList<DomNode*> options = SelectOptions(*select);
  const int index = SelectedIndex(*select);
  if (select->hasAttribute("multiple")) return node.hasAttribute("selected");
  return index >= 0 && options.value(index) == &node;
}

QString FormValue(const DomNode& node) {
  if (node.value) return *node.value;
  if (node.tag == "textarea") return TextContent(node);
  if (node.tag == "select") {
    const QList<DomNode*> options = SelectOptions(node);
    const int index = SelectedIndex(node);
    return index >= 0 ? FormValue(*options[index]) : QString();
  }
  if (node.tag == "option") return node.hasAttribute("value") ? node.attribute("value") : TextContent(node).simplified();
  if (node.tag == "input") {
    const QString type = ControlType(node);
    if ((type == "checkbox" || type == "radio") && !node.hasAttribute("value")) return "on";
  }
  return node.attribute("value");
}

bool FormChecked(const DomNode& node) { return node.checked.value_or(node.hasAttribute("checked")); }

DomNode* EnclosingForm(DomNode* node) {
  for (DomNode* p = node ? node->parent : nullptr; p; p = p->parent)
    if (p->isElement("form")) return p;
  return nullptr;
}

QList<DomNode*> FormControls(const DomNode& form) {
  static const QSet<QString> controls = {"input", "select", "textarea", "button", "fieldset", "object", "output"};
  QList<DomNode*> out;
  std::vector<const DomNode*> stack{&form};
  while (!stack.empty()) {
    const DomNode* n = stack.back();
    stack.pop_back();
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      DomNode* c = *it;
      if (c->kind != DomNode::ElementNode) continue;
      if (controls.contains(c->tag) && !(c->tag == "input" && ControlType(*c) == "image")) out.append(c);
      stack.push_back(c);
    }
  }
  std::sort(out.begin(), out.end(), [](DomNode* a, DomNode* b) { return a->elementIndex < b->elementIndex; });
  return out;
}

}  // namespace velm::web
