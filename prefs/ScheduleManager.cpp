#include "prefs/ScheduleManager.h"
#include "components/WindowPlacement.h"

#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "prefs/ScheduleTimer.h"
#include "prefs/Schedulefrm.h"
#include "shell/Ebpromptfrm.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

namespace velm::prefs {

void OpenScheduledEvent(int dbid, const QString& url) {
  const int id = ::NavigatePage(url, -1, 0, velm::kPageScheduled, -1, true, 0);
  if (TabList)
    if (TjuTab* page = TabList->PageById(id)) page->SetEventId(dbid);
}

void timerScheduleTimer(TdmKestrova& dm) {
  QTimer* timer = dm.timerSchedule;
  if (!timer) return;
  // While the form is open nothing is opened; the timer only waits.
  if (dm.frmSchedule) {
    timer->setInterval(kScheduleFormOpenMs);
    return;
  }
  timer->stop();
  int next = timer->interval();
  try {
    next = RunScheduleTick(dm, OpenScheduledEvent);
  } catch (const std::exception& e) {
    // The rows after the failing one wait for a later tick.
    dm.WriteLog(velm::MethodLogMessage("TdmKestrova::timerScheduleTimer Exception:\n", e));
  }
  timer->start(next);
}

void StartScheduleTimer(TdmKestrova& dm, const QDateTime& checkTime, int intervalMs) {
  if (!dm.timerSchedule) return;
  dm.ScheduleCheckTime = checkTime;
  // Connected once, whichever start comes first.
  if (!dm.timerSchedule->property("velmTick").toBool()) {
    dm.timerSchedule->setProperty("velmTick", true);
    QObject::connect(dm.timerSchedule, &QTimer::timeout, &dm, [&dm] { timerScheduleTimer(dm); });
  }
  dm.timerSchedule->start(intervalMs);
}

void ScheduleEventAdded(TdmKestrova& dm) {
  if (!dm.timerSchedule) return;
  // The interval changes; whether the timer runs does not.
  if (dm.timerSchedule->isActive()) dm.timerSchedule->start(kScheduleEventAddedMs);
  else dm.timerSchedule->setInterval(kScheduleEventAddedMs);
}

std::function<bool(TfrmEBPrompt&)> RunEventPrompt = [](TfrmEBPrompt& form) {
  return form.exec() == velm::mrYes;
};

bool PromptBrowserEvent(TdmKestrova& dm, const QString& pageUrl, const QString& eventUrl) {
  bool yes = false;
  try {
    TfrmEBPrompt form(frmMain);
    velm::CentreOver(&form, frmMain);
    form.lUrl->setText(velm::EventPromptAddress(pageUrl));
    form.lUrl->setToolTip(velm::EventPromptToolTip(pageUrl));
    if (!eventUrl.isEmpty()) {
      // A web page's request names the address it wants opened.
      auto* address = new QLabel(QStringLiteral("address: ") + velm::EventPromptAddress(eventUrl), &form);
      address->setObjectName(QStringLiteral("lEventUrl"));
      address->setTextFormat(Qt::PlainText);
      address->setToolTip(velm::EventPromptToolTip(eventUrl));
      if (auto* box = qobject_cast<QBoxLayout*>(form.layout())) box->insertWidget(2, address);
      form.resize(form.width(), form.sizeHint().height());  // room for the added line
    }
    velm::CheckEventPrompt(form, dm.be_prompt);
    yes = RunEventPrompt(form);
    const int choice = velm::CheckedEventPrompt(form);
    if (choice != dm.be_prompt) {
      dm.be_prompt = choice;
      try {
        // Written to the settings key itself, not to a profile.
        TRegistry reg;
        if (reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\Settings"), true))
          reg.WriteString(QStringLiteral("be_prompt"), QString::number(choice));
      } catch (const std::exception& e) {
        dm.WriteLog(velm::MethodLogMessage(": TdmKestrova:: Exception:\n", e));
      }
    }
  } catch (...) {
    // Not a silent "No": the page command that asked shows the error.
    velm::GuardCaught(__LINE__, ": TdmKestrova::PromptBrowserEvent Exception:\n");
    throw;
  }
  return yes;
}

void aScheduleExecute(TdmKestrova& dm) {
  if (dm.frmSchedule) return;
  TfrmSchedule form(dm, frmMain);
  velm::CentreOver(&form, frmMain);
  dm.frmSchedule = &form;
  const auto clear = qScopeGuard([&dm] { dm.frmSchedule = nullptr; });
  form.wwDBNavigator1RefreshClick();
  form.exec();
}

}  // namespace velm::prefs
