/*
 * Cuts the size down to the available area first and then limits the position, so the shift works
 * with the final width and height.
 */
#include "components/ScreenFit.h"

#include <algorithm>

namespace velm {

QRect FitInside(const QRect& wanted, const QRect& available) {
  if (available.isEmpty()) return wanted;
  const int width = std::clamp(wanted.width(), 0, available.width());
  const int height = std::clamp(wanted.height(), 0, available.height());
  // A window 100 wide wanted at 950 in an area 0 to 1000 lands at 900.
  const int left = std::clamp(wanted.left(), available.left(), available.left() + available.width() - width);
  const int top = std::clamp(wanted.top(), available.top(), available.top() + available.height() - height);
  return QRect(left, top, width, height);
}

}  // namespace velm
