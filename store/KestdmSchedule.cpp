// The data module's side of the browsing events: the Event Manager action
// and the flags of posted schedule rows.
#include "platform/ads/DataSet.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

void TdmKestrova::aScheduleExecute(QObject*) {
  // The form belongs to the schedule feature; inactive until installed.
  if (velm::ScheduleFormPort* form = velm::scheduleFormPort.Get()) form->ShowScheduleForm();
}

void TdmKestrova::tblScheduleBeforePost(TDataSet* dataSet) {
  // The timer and the pending list select on these flags: no row keeps them empty.
  for (const char* name : {"MISSED", "VISITED", "ENABLED"})
    if (TField* f = dataSet->FindField(QLatin1String(name)); f && f->IsNull()) f->SetAsBoolean(false);
}
