#pragma once
// What a completed page writes into the user's tables: the history row and
// the tracking row of a visit, the browsing events a page asks for, and the
// checksum of a page opened by a browsing event. Works on the data module's
// tables and needs no window.
#include "shell/MainfrmDocumentRules.h"

#include <QString>

class TdmKestrova;

namespace velm {

// Counts a visit of `location`: the history lists, the history row (matched
// ignoring case on its first 200 characters; VISITED + 1), history rows of
// the user older than 30 days deleted, and one tracking row with the
// referrer. False when the address is not counted (blank, about page,
// internal error pages).
bool RecordPageVisit(TdmKestrova& dm, const QString& location, const QString& referrer);

// Adds the event of a page's "schedule" command to the user's schedule, in
// the folder named by its group (made when missing). Returns the event's DBID;
// throws, adding nothing, when the folder cannot be looked up.
int AddScheduleEvent(TdmKestrova& dm, const ScheduleRequest& request);
// The DBID of the user's schedule folder with that description, 0 when none;
// a search that fails is logged and thrown.
int FindScheduleFolder(TdmKestrova& dm, const QString& description);

// A page opened by a browsing event completed with markup summing to `sum`:
// true (and the row's CHECKSUM updated) when it differs from the stored sum.
// False when equal or when the event's row is gone.
bool UpdateEventChecksum(TdmKestrova& dm, int eventId, int sum);

}  // namespace velm
