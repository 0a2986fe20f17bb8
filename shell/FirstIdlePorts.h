#pragma once
// What the main window's first idle asks of modules that come later: the
// spider's result tabs, the capture's e-mail exclusions, the action module's
// home command and the schedule's timer. Each stays inactive (one log line)
// until its module installs it.
#include "platform/core/Port.h"

#include <QDateTime>

namespace velm {

// TdmSpider::LoadResultTabs: the current user's stored result tabs; true
// when they were read (a failure has been said and logged).
class ResultTabsPort {
 public:
  virtual ~ResultTabsPort() = default;
  virtual bool LoadResultTabs() = 0;
};
inline Port<ResultTabsPort> resultTabsPort{"TdmSpider::LoadResultTabs"};

// TdmKestrova::LoadEmailExclusions: the current user's e-mail exclusions;
// true when they were read (a failure has been said and logged).
class EmailExclusionsLoadPort {
 public:
  virtual ~EmailExclusionsLoadPort() = default;
  virtual bool LoadEmailExclusions() = 0;
};
inline Port<EmailExclusionsLoadPort> emailExclusionsLoadPort{"TdmKestrova::LoadEmailExclusions"};

// TdmMain::GoHome: the page (0 = the active one) goes to its home page,
// unless it is locked.
class GoHomePort {
 public:
  virtual ~GoHomePort() = default;
  virtual void GoHome(int pageId) = 0;
};
inline Port<GoHomePort> goHomePort{"TdmMain::GoHome"};

// The schedule timer timerSchedule: it looks for due events from the given
// moment (TdmKestrova::ScheduleCheckTime) every intervalMs.
class ScheduleTimerPort {
 public:
  virtual ~ScheduleTimerPort() = default;
  virtual void StartScheduleTimer(const QDateTime& checkTime, int intervalMs) = 0;
};
inline Port<ScheduleTimerPort> scheduleTimerPort{"TdmKestrova::timerSchedule"};

}  // namespace velm
