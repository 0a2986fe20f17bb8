/*
 * Each of the three table actions hands its tag name to one shared routine, which climbs from the
 * focused element to the nearest match and selects that element's text. The actions do nothing
 * while there is no active browser or no loaded document, and they ignore whether a selection was
 * made.
 */
#include "pagetools/MaindmTables.h"

#include "pagetools/Maindm.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"

namespace velm {

bool SelectEnclosingElement(const web::Document& document, const QString& tag) {
  if (!document) return false;
  web::Element element = document.activeElement();
  while (element && element.tagName() != tag) element = element.parentElement();
  if (!element) return false;
  // The selection belongs to the document of the frame that holds the element.
  web::Document target = document;
  // The walk begins at the parent and stops at the innermost frame; if that frame yields no
  // document, the one passed in stays the target.
  for (web::Element up = element.parentElement(); up; up = up.parentElement()) {
    const QString name = up.tagName();
    if (name == QLatin1String("FRAME") || name == QLatin1String("IFRAME")) {
      if (web::Document inner = up.frameDocument()) target = inner;
      break;
    }
  }
  if (!target.body()) return false;
  web::TextRange range = target.createTextRange();
  if (range.isNull() || !range.moveToElementText(element)) return false;
  return range.select();
}

}  // namespace velm

void TdmMain::SelectEnclosing(const QString& tag) {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  velm::SelectEnclosingElement(browser->document(), tag);
}

void TdmMain::aSelectCellExecute() { SelectEnclosing(QStringLiteral("TD")); }
void TdmMain::aSelectRowExecute() { SelectEnclosing(QStringLiteral("TR")); }
void TdmMain::aSelectTableExecute() { SelectEnclosing(QStringLiteral("TABLE")); }
