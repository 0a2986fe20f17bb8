/*
 * Fixes the report kind to Grid, which the base prints as a table.
 */
#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditGrid : public TfrmQRAudit {
 public:
  TfrmQRAuditGrid(TDataSet* audit, const QString& userText, const AuditPeriod& period)
      : TfrmQRAudit(AuditReportKind::Grid, audit, userText, period) {}
};

}  // namespace velm::admin
