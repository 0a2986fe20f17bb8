/*
 * Fixes the report kind to ChartHits; reading the rows, painting and preview come from
 * TfrmQRAudit.
 */
#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditChartHit : public TfrmQRAudit {
 public:
  TfrmQRAuditChartHit(TDataSet* audit, const QString& userText, const AuditPeriod& period)
      : TfrmQRAudit(AuditReportKind::ChartHits, audit, userText, period) {}
};

}  // namespace velm::admin
