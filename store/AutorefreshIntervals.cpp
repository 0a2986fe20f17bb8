/*
 * Supplies the fixed table that pairs each refresh caption with its period in seconds, from 0 for
 * none up to 21600 for six hours.
 */
#include "store/AutorefreshIntervals.h"

namespace velm {

const std::vector<AutorefreshInterval>& AutorefreshIntervals() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. Caption and seconds are separate literals that must be kept in step by hand: "2 hours"
  // is 2 * 3600 = 7200.
  static const std::vector<AutorefreshInterval> intervals = {
      {"no autorefresh", 0},
      {"autorefresh every 10 sec", 10},
      {"autorefresh every 20 sec", 20},
      {"autorefresh every 30 sec", 30},
      {"autorefresh every 1 min", 60},
      {"autorefresh every 2 min", 120},
      {"autorefresh every 3 min", 180},
      {"autorefresh every 5 min", 300},
      {"autorefresh every 10 min", 600},
      {"autorefresh every 15 min", 900},
      {"autorefresh every 20 min", 1200},
      {"autorefresh every 30 min", 1800},
      {"autorefresh every 45 min", 2700},
      {"autorefresh every 1 hour", 3600},
      {"autorefresh every 2 hours", 7200},
      {"autorefresh every 3 hours", 10800},
      {"autorefresh every 4 hours", 14400},
      {"autorefresh every 5 hours", 18000},
      {"autorefresh every 6 hours", 21600},
  };
  return intervals;
}

}  // namespace velm
