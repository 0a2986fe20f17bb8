#pragma once
// The parsed tree behind Dom.h: built from HTML with gumbo, shared by both
// engines. Internal to the web layer; callers use Dom.h.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velm::web {

struct DocumentData;

struct DomNode {
  DomNode() = default;
  DomNode(const DomNode&) = delete;
  DomNode& operator=(const DomNode&) = delete;
  enum Kind { DocumentNode, ElementNode, TextNode, CommentNode, DoctypeNode };
  Kind kind = ElementNode;
  QString tag;                                // elements: lower case
  QList<QPair<QString, QString>> attributes;  // names lower case, in source order
  QString text;                               // text and comment data, doctype name
  DomNode* parent = nullptr;
  std::span<DomNode*> children;  // slots and nodes owned by the document's store
  int elementIndex = -1;  // among the document's elements, in document order
  int textStart = 0;      // text offsets (over all text nodes in document order)
  int textEnd = 0;
  int frameIndex = -1;    // FRAME/IFRAME: among the document's frames
  // Live form state kept by the headless engine (unset: from the markup).
  std::optional<QString> value;
  std::optional<bool> checked;
  std::optional<bool> selected;

  bool isElement(const char* name) const { return kind == ElementNode && tag == QLatin1String(name); }
  QString attribute(const QString& name) const;  // "" when absent
  bool hasAttribute(const QString& name) const;
  void setAttribute(const QString& name, const QString& value);
};

// The operations an engine performs live (what a snapshot cannot answer).
enum class ElementOp { GetValue, SetValue, GetChecked, SetChecked, GetSelected, SetSelected,
                       GetSelectedIndex, SetSelectedIndex, Click, Submit, Focus };
enum class DocumentOp { ReadyState, ActiveElement, ElementFromPoint, Selection, SelectRange,
                        Open, Clear, Write, Close };

// Implemented by each engine. Results: ElementOp getters give a QVariant of
// the value; ActiveElement/ElementFromPoint an element index (-1: none);
// Selection a QVariantMap {type, start, end, text, html}; SelectRange takes
// QVariantList{start, end}; ElementFromPoint takes a QPoint.
class DomBridge {
 public:
  virtual ~DomBridge() = default;
  virtual bool elementOp(DocumentData& doc, DomNode& element, ElementOp op, const QVariant& arg,
                         QVariant* result, QString* error) = 0;
  virtual bool documentOp(DocumentData& doc, DocumentOp op, const QVariant& arg, QVariant* result,
                          QString* error) = 0;
};

// The engine behind a snapshot; cleared when the engine goes away, so a
// snapshot outliving its browser answers live calls with an error.
struct BridgeLink {
  DomBridge* bridge = nullptr;
};

struct DocumentData {
  DomNode root;  // kind DocumentNode
  // Every other node lives in chunks of this store, freed at once.
  std::vector<std::unique_ptr<DomNode[]>> nodeChunks;
  size_t chunkUsed = 0;
  DomNode* newNode() {
    constexpr size_t kChunk = 256;  // small enough to stay in the heap (no fresh pages per chunk)
    if (nodeChunks.empty() || chunkUsed == kChunk) {
      nodeChunks.emplace_back(new DomNode[kChunk]);
      chunkUsed = 0;
    }
    return &nodeChunks.back()[chunkUsed++];
  }
  // Child slots, taken in runs from blocks of a few thousand; a node with
  // more children than that gets a block of its own.
  std::vector<std::unique_ptr<DomNode*[]>> slotBlocks;
  size_t slotsLeft = 0;
  DomNode** nextSlot = nullptr;
  std::span<DomNode*> newChildSlots(size_t n) {
    constexpr size_t kBlock = 4096;
    if (n > kBlock) return {slotBlocks.emplace_back(new DomNode*[n]).get(), n};
    if (n > slotsLeft) {
      nextSlot = slotBlocks.emplace_back(new DomNode*[kBlock]).get();
      slotsLeft = kBlock;
    }
    std::span<DomNode*> run(nextSlot, n);
    nextSlot += n;
    slotsLeft -= n;
    return run;
  }
  std::vector<DomNode*> elements;       // document order
  std::vector<DomNode*> frameElements;  // FRAME and IFRAME in document order
  std::vector<std::shared_ptr<DocumentData>> frameDocuments;  // parallel; null: not readable
  QString url, title, referrer, cookie, domain;
  QString readyState = "complete";
  QString contentType = "text/html";
  QList<int> framePath;  // frame indexes from the top document to this one
  int textLength = 0;
  quint64 generation = 0;  // the engine's page load the snapshot was taken of
  std::shared_ptr<BridgeLink> link;

  QString baseUrl() const;  // <base href> or the URL
  QString resolve(const QString& reference) const;

  // The base, found once per indexing and URL: resolving each of a page's
  // thousands of links must not search the document again.
  mutable bool baseKnown = false;
  mutable QString baseFor;
  mutable QUrl base;
  const QUrl& BaseQUrl() const;
};

// Parses HTML into a document (gumbo; never fails: any input gives a tree).
std::shared_ptr<DocumentData> ParseDocument(const QByteArray& utf8Html, const QString& url);
// Fills elements, frames, indexes and text offsets after the tree changed.
void IndexDocument(DocumentData& doc);

QString SerializeOuter(const DomNode& node);
QString SerializeInner(const DomNode& node);
// The markup of the text offsets [start, end) below root, as a browser's
// range gives it: from the innermost element holding it all, with the
// elements cut at either end keeping their tags.
QString SerializeRange(const DomNode& root, int start, int end);
QString InnerText(const DomNode& node);
QString TextContent(const DomNode& node);

}  // namespace velm::web

namespace velm::web {
// Form state as the markup (and the headless engine's live fields) give it.
QString FormValue(const DomNode& node);
bool FormChecked(const DomNode& node);
bool OptionSelected(const DomNode& node);
QList<DomNode*> SelectOptions(const DomNode& select);
int SelectedIndex(const DomNode& select);
QString ControlType(const DomNode& node);
DomNode* EnclosingForm(DomNode* node);
QList<DomNode*> FormControls(const DomNode& form);  // in document order, image inputs left out
}  // namespace velm::web
