/*
 * Fixes the report kind to ChartTime, so the base class draws bars of timeSpend.
 */
#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditChartTime : public TfrmQRAudit {
 public:
  TfrmQRAuditChartTime(TDataSet* audit, const QString& userText, const AuditPeriod& period)
      : TfrmQRAudit(AuditReportKind::ChartTime, audit, userText, period) {}
};

}  // namespace velm::admin
