#pragma once
// Selecting the table cell, row or table around the focused element of a
// page, so that it can be copied or dragged whole.
#include <QString>

namespace velm::web {
class Document;
}

namespace velm {

// From the document's focused element up to the nearest element of `tag`
// ("TD", "TR", "TABLE"; a TH is no TD), whose text then becomes the
// selection of its document. False, selecting nothing, when there is no
// focused element, no such element above it, or no body to select in.
bool SelectEnclosingElement(const web::Document& document, const QString& tag);

}  // namespace velm
