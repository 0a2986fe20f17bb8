#pragma once
// The intervals a page or a favourite may refresh itself at: one table for
// the page menu, the favourites' menu and their details dialog.
#include <vector>

namespace velm {

struct AutorefreshInterval {
  const char* caption;
  int seconds;
};
// The 19 intervals, shortest first ("no autorefresh" = 0).
const std::vector<AutorefreshInterval>& AutorefreshIntervals();

}  // namespace velm
