#pragma once
// The keyword analysis of the side panel, refreshed when the active page has
// finished downloading. The research feature implements it.
#include "platform/core/Port.h"

namespace velm {

class KeensightRefreshPort {
 public:
  virtual ~KeensightRefreshPort() = default;
  // TfrKeensight::bRefreshClick of frKeensight1: analyses the active page.
  virtual void bRefreshClick() = 0;
};

inline Port<KeensightRefreshPort> keensightRefreshPort{"TfrKeensight::bRefreshClick"};

}  // namespace velm
