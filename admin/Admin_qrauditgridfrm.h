#pragma once
#include "admin/AuditReport.h"

namespace velm::admin {

class TfrmQRAuditGrid : public TfrmQRAudit {
 public:
  TfrmQRAuditGrid(TDataSet* audit, const QString& userText) : TfrmQRAudit(AuditReportKind::Grid, audit, userText) {}
};

}  // namespace velm::admin
