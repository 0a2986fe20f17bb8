#pragma once
// Where a window may stand: the rectangle it asks for, moved (and made
// smaller where it is larger) until the whole of it lies inside the screen's
// available area, so that no part of a window opens off the screen.
#include <QRect>

namespace velm {

// `wanted` inside `available`; `wanted` as it is when `available` is empty.
QRect FitInside(const QRect& wanted, const QRect& available);

}  // namespace velm
