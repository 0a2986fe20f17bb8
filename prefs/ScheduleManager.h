#pragma once
// The browsing events in the running program: the schedule timer's tick with
// its pages, the question before a page adds an event, and the Browsing
// Event Manager form's single modal run. Installed by prefs/Install.cpp in
// the ports of the first idle, the page commands and the data module.
#include <QDateTime>
#include <QString>

#include <functional>

class TdmKestrova;

namespace velm::shell {
class TfrmEBPrompt;
}

namespace velm::prefs {

// TdmKestrova::timerScheduleTimer: one tick, unless the form is open.
void timerScheduleTimer(TdmKestrova& dm);
// The first idle: the timer looks for events from `checkTime`, first after `intervalMs`.
void StartScheduleTimer(TdmKestrova& dm, const QDateTime& checkTime, int intervalMs);
// A page added an event: the next tick comes at once.
void ScheduleEventAdded(TdmKestrova& dm);
// Opens a due event's address in a new page of kind 7 marked with the event.
void OpenScheduledEvent(int dbid, const QString& url);

// TdmKestrova::PromptBrowserEvent: "New Browser Event"; a changed choice
// becomes be_prompt (also in the registry). `eventUrl`, when given, is shown
// as the address the page wants opened. A failure is logged and thrown.
bool PromptBrowserEvent(TdmKestrova& dm, const QString& pageUrl, const QString& eventUrl);
// Runs the prompt modally; true for Yes. Tests answer it themselves.
extern std::function<bool(velm::shell::TfrmEBPrompt&)> RunEventPrompt;

// TdmKestrova::aScheduleExecute: the form, once at a time, modal.
void aScheduleExecute(TdmKestrova& dm);

}  // namespace velm::prefs
