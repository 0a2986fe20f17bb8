#pragma once
// The action module's commands that follow the active page: Back, Forward
// and the zone pictures. The action module implements it.

#include "platform/core/Port.h"

#include <QIcon>

namespace velm {

class PageActionsPort {
 public:
  virtual ~PageActionsPort() = default;
  virtual void SetBackEnabled(bool enabled) = 0;     // aWebBack
  virtual void SetForwardEnabled(bool enabled) = 0;  // aWebForward
  // Picture of a security zone (0..4) from the zone image list.
  virtual QIcon ZoneGlyph(int zone) = 0;
};

inline Port<PageActionsPort> pageActionsPort{"TdmMain"};

}  // namespace velm
