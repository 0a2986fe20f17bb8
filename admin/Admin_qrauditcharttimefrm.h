#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditChartTime : public TfrmQRAudit {
 public:
  TfrmQRAuditChartTime(TDataSet* audit, const QString& userText) : TfrmQRAudit(AuditReportKind::ChartTime, audit, userText) {}
};

}  // namespace velm::admin
