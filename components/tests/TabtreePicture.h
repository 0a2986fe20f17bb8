#pragma once
// Text pictures of a tab tree for tests: one line per node in pre-order,
// indented two spaces per level, with its key and state marks:
//   "*" active, "min" minimized, "hidden" not visible; a broken link (wrong
//   ParentNode or Count) shows as "!parent" or "!count".
#include <QString>

class TTabTreeController;
class TCustomTabTreeNode;

namespace velm::test {

QString TreePicture(const TTabTreeController& controller);
// Keys of the placed nodes with their bounds, in placing order: "A@0,0,40x25".
QString LayoutPicture(const TTabTreeController& controller);

}  // namespace velm::test
