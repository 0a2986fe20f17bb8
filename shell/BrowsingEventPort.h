#pragma once
// The browsing-event schedule as the page commands see it: the question
// before a page adds an event, and the timer that looks at new events. The
// schedule feature implements it.
#include "platform/core/Port.h"

#include <QString>

namespace velm {

class BrowsingEventPort {
 public:
  virtual ~BrowsingEventPort() = default;
  // TdmKestrova::PromptBrowserEvent: true when the user lets the page add an
  // event; the form may change be_prompt. A web page is named by its host and
  // the question shows the address it wants opened (`eventUrl`, empty for the
  // program's own pages). A question that cannot be asked throws.
  virtual bool PromptBrowserEvent(const QString& pageUrl, const QString& eventUrl) = 0;
  // An event was added: the schedule timer looks at its events at once
  // (timerSchedule's interval becomes 100 ms).
  virtual void ScheduleEventAdded() = 0;
};

inline Port<BrowsingEventPort> browsingEventPort{"PromptBrowserEvent"};

}  // namespace velm
