// libFuzzer target: HTML of any bytes parsed into the headless engine's
// document, indexed, serialised and read as a page's forms and text are.
#include "platform/web/DomSnapshot.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray html(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto doc = velm::web::ParseDocument(html, QStringLiteral("http://fuzz.example/a/b.html"));
  (void)velm::web::SerializeOuter(doc->root);
  (void)velm::web::InnerText(doc->root);
  (void)velm::web::SerializeRange(doc->root, doc->textLength / 3, doc->textLength / 2);
  for (velm::web::DomNode* e : doc->elements) {
    (void)velm::web::FormValue(*e);
    (void)velm::web::ControlType(*e);
    if (e->tag == QLatin1String("a")) (void)doc->resolve(e->attribute(QStringLiteral("href")));
    if (e->tag == QLatin1String("form")) (void)velm::web::FormControls(*e);
  }
  return 0;
}
