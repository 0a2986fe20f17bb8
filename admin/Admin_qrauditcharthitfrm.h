#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditChartHit : public TfrmQRAudit {
 public:
  TfrmQRAuditChartHit(TDataSet* audit, const QString& userText) : TfrmQRAudit(AuditReportKind::ChartHits, audit, userText) {}
};

}  // namespace velm::admin
