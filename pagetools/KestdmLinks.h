#pragma once
// The data module's walks over the links of a page's documents and its
// frames, and the look-up of the user's selection in them. The launch
// commands, the mail tools, the context menu, the look-up command and the
// spider all harvest links through these.
#include <QString>
#include <QStringList>

namespace velm::web {
class Document;
class Selection;
}  // namespace velm::web

namespace velm {

// The document's link addresses, then each frame's (depth first), appended to
// `list`; the address box's text and addresses the list already holds
// (letter case ignored) are left out.
void GetAllLinks(const web::Document& document, QStringList& list);
// The same walk with each new link's inner and outer HTML in parallel lists;
// the page's own address is harvested like any other.
void GetAllLinksFull(const web::Document& document, QStringList& addresses, QStringList& inner, QStringList& outer);
// The first selection of the document or its frames whose type is not "None".
bool FindSelection(const web::Document& document, web::Selection& selection);
// As FindSelection, also giving the document that holds the selection.
bool FindSelectionDocument(const web::Document& document, web::Document& owner, web::Selection& selection);
// The links whose opening tag lies inside the selection's HTML, in harvest
// order; `harvested`, when given, receives the page's harvested addresses.
QStringList GetSelectedLinks(const web::Document& document, const web::Selection& selection,
                             QStringList* harvested = nullptr);

// Stores one link-exclusion rule of the current user: links starting with
// `excludePart` are not launched from pages of `baseDomain`. False when it
// could not be stored (the reason has been shown).
bool AddLinkExclusion(const QString& baseDomain, const QString& excludePart);

}  // namespace velm
