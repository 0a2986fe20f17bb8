#pragma once
// The user's selection in a page's document or its frames, as the link
// harvesting finds it (TdmKestrova::FindSelection). The page tools implement it.
#include "platform/core/Port.h"

namespace velm::web {
class Document;
class Selection;
}  // namespace velm::web

namespace velm {

class PageSelectionPort {
 public:
  virtual ~PageSelectionPort() = default;
  // The first selection of the document or its frames whose type is not "None".
  virtual bool FindSelection(const web::Document& document, web::Selection& selection) = 0;
};

inline Port<PageSelectionPort> pageSelectionPort{"FindSelection"};

}  // namespace velm
