#pragma once
// The check marks of the per-page security actions (run ActiveX, scripts,
// Java, silent, fresh pages, script error dialogs). The actions module owns
// those actions and implements it.
#include "platform/core/Port.h"

namespace velm {

struct SecurityChecks {
  bool runActiveX = false;
  bool downloadActiveX = false;
  bool script = false;
  bool java = false;
  bool silent = false;
  bool noCache = false;
  bool scriptErrorDialog = false;
  bool hasPage = false;  // the script-error check is only set for a page
};

class SecurityActionsPort {
 public:
  virtual ~SecurityActionsPort() = default;
  // UpdateSecurityActions: the marks of aFileSecurityAXRun … aFileSecurityScriptErrorDialog.
  virtual void SetSecurityChecks(const SecurityChecks& checks) = 0;
};

inline Port<SecurityActionsPort> securityActionsPort{"UpdateSecurityActions"};

}  // namespace velm
