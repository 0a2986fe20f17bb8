#pragma once
// The data module's walks over the links of a page's documents and its
// frames, and the look-up of the user's selection in them. The launch
// commands, the mail tools, the context menu, the look-up command and the
// spider all harvest links through these.
#include <QString>
#include <QStringList>

#include <functional>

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

// The opening tag at the start of an element's markup: up to the first ">"
// after the first "<" (the whole text when none follows).
QString LinkOpeningTag(const QString& markup);
// The selection's markup as the selected-link test reads it: small letters,
// without carriage returns, line feeds and tabs.
QString SelectionMarkup(const web::Selection& selection);

// Stores one link-exclusion rule of the current user: links starting with
// `excludePart` are not launched from pages of `baseDomain`. False when it
// could not be stored (the reason has been shown).
bool AddLinkExclusion(const QString& baseDomain, const QString& excludePart);

// The address box's text as the walks compare it (the main window's box).
extern std::function<QString()> LinkWalkAddressBox;
// Shows why an exclusion could not be stored (a message box over the main window).
extern std::function<void(const QString& reason)> LinkExclusionNotice;

}  // namespace velm
