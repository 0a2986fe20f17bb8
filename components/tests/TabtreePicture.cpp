/*
 * Turns a tab tree and its last layout into text that tests compare as one string. TreePicture
 * passes each root to Draw, which recurses along the sibling links and counts them itself, so a
 * stale Count or ParentNode shows up as a mark. LayoutPicture reads the controller's node map
 * instead of the tree.
 */
#include "components/tests/TabtreePicture.h"

#include "components/Tabtree.h"

#include <QStringList>
#include <vector>

namespace velm::test {
namespace {

void Draw(const TCustomTabTreeNode* node, const TCustomTabTreeNode* parent, int depth, QStringList& lines) {
  QString line = QString(depth * 2, ' ') + node->Key();
  if (node->Active()) line += " *";
  if (node->Minimized()) line += " min";
  if (!node->Visible()) line += " hidden";
  if (node->ParentNode() != parent) line += " !parent";
  int count = 0;
  for (auto* child = node->FirstChild(); child; child = child->NextSibling()) ++count;
  if (count != node->Count()) line += " !count";
  lines << line;
  for (auto* child = node->FirstChild(); child; child = child->NextSibling()) Draw(child, node, depth + 1, lines);
}

}  // namespace

QString TreePicture(const TTabTreeController& controller) {
  QStringList lines;
  int count = 0;
  for (auto* root = controller.Tree()->FirstChild(); root; root = root->NextSibling()) {
    Draw(root, nullptr, 0, lines);
    ++count;
  }
  if (count != controller.Tree()->Count()) lines << "!root count";
  return lines.join('\n');
}

QString LayoutPicture(const TTabTreeController& controller) {
  std::vector<const TTabTreeMapNode*> placed;
  // Inserting at the front reverses the map, whose head is the node placed last: links C, B, A
  // come out as A, B, C.
  for (auto* m = controller.NodeMap(); m; m = m->Next) placed.insert(placed.begin(), m);
  QStringList parts;
  for (auto* m : placed)
    parts << QString("%1@%2,%3,%4x%5")
                 .arg(m->Node ? m->Node->Key() : QString("?"))
                 .arg(m->Bounds.Left)
                 .arg(m->Bounds.Top)
                 .arg(m->Bounds.Width)
                 .arg(m->Bounds.Height);
  return parts.join(' ');
}

}  // namespace velm::test
