/*
 * Gathers the markup or text of a document and its readable frames, and shows the source of a
 * page, a frame or a table through a temporary file. The three view commands write to the file
 * NextSourceFileName has just made and hand its path to ShowFile. They share SourceFileName:
 * making a new file deletes the previous one, and the destructor deletes the last. An empty
 * SourceFileName means that no file could be made, and the commands then stop.
 */
#include "pagetools/Maindm.h"

#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"
#include "shell/Tabu.h"
#include "store/Utilsu.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>


namespace {

using velm::web::Document;
using velm::web::Element;

// The first element named html (the document element when it is one).
Element RootHtml(const Document& document) {
  const Element top = document.documentElement();
  if (!top.isNull() && top.tagName().toLower() == QLatin1String("html")) return top;
  for (const Element& item : document.all())
    if (!item.isNull() && item.tagName().toLower() == QLatin1String("html")) return item;
  return {};
}

void CollectFrames(const Document& document, QString& text, bool markup) {
  if (document.isNull()) return;
  // Added before the root is looked for, so a document without an html element still leaves its
  // two line feeds.
  text += QLatin1String("\n\n");
  if (const Element html = RootHtml(document); !html.isNull()) text += markup ? html.outerHTML() : html.outerText();
  // A frame of another site has no readable document: it is skipped.
  for (const Document& frame : document.frames()) CollectFrames(frame, text, markup);
}

// Walks up from the focused element to the first with one of the tags.
Element EnclosingElement(const Document& document, const QStringList& tags) {
  // Tags are compared with letter case, so they are passed in upper case, as HTML documents report
  // them; running out of parents gives a null element.
  Element e = document.activeElement();
  while (!e.isNull() && !tags.contains(e.tagName())) e = e.parentElement();
  return e;
}

}  // namespace


TdmMain::~TdmMain() {
  if (!SourceFileName.isEmpty()) QFile::remove(SourceFileName);
}

void TdmMain::CollectFramesHtml(const Document& document, QString& text) { CollectFrames(document, text, true); }
void TdmMain::CollectFramesText(const Document& document, QString& text) { CollectFrames(document, text, false); }

void TdmMain::NextSourceFileName() {
  if (!SourceFileName.isEmpty()) QFile::remove(SourceFileName);
  SourceFileName.clear();
  // A private file (mode 0600) under an unguessable name, made atomically.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/SRC-XXXXXX.txt"));
  // Otherwise the file would be deleted when this object goes out of scope, before the viewer
  // reads it.
  file.setAutoRemove(false);
  if (file.open()) SourceFileName = file.fileName();
}

void TdmMain::aViewSourceExecute() {
  NextSourceFileName();
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || SourceFileName.isEmpty() || !browser->HasDocument()) return;
  if (!browser->saveSource(SourceFileName)) return;
  if (ShowFile) ShowFile(SourceFileName);
}

void TdmMain::aViewSourceFrameExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  const Document document = browser->document();
  if (document.isNull()) return;
  const Element frame = EnclosingElement(document, {QStringLiteral("FRAME"), QStringLiteral("IFRAME")});
  // With the focus inside a frame, the outer document's active element is the frame itself.
  // Without a frame the top document is shown; a frame whose document is null shows nothing.
  const Document target = frame.isNull() ? document : frame.frameDocument();
  NextSourceFileName();
  if (SourceFileName.isEmpty() || target.isNull()) return;
  const Element html = RootHtml(target);
  if (!velm::WriteTextLines(SourceFileName, html.isNull() ? QString() : html.outerHTML())) return;
  if (ShowFile) ShowFile(SourceFileName);
}

void TdmMain::aViewSourceTableExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  const Document document = browser->document();
  if (document.isNull()) return;
  const Element table = EnclosingElement(document, {QStringLiteral("TABLE")});
  if (table.isNull()) return;
  // Inner markup: the rows come without the table tag around them.
  const QString markup = table.innerHTML();
  NextSourceFileName();
  if (SourceFileName.isEmpty()) return;
  velm::WriteTextLines(SourceFileName, markup);
  if (ShowFile) ShowFile(SourceFileName);
}
