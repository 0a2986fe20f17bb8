#pragma once
// The check marks of the per-page security actions (run ActiveX, scripts,
// Java, silent, fresh pages, script error dialogs). The actions module owns
// those actions and implements it.
#include "platform/core/Port.h"
#include "platform/web/WebBrowser.h"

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

// The marks of a page's download options: what its pages do (ActiveX and
// Java, which the engine lacks, never checked).
inline SecurityChecks SecurityChecksOf(int options) {
  using namespace velm::web;
  SecurityChecks checks;
  checks.runActiveX = FeatureRuns(options, DLCTL_NO_RUNACTIVEXCTLS);
  checks.downloadActiveX = FeatureRuns(options, DLCTL_NO_DLACTIVEXCTLS);
  checks.script = FeatureRuns(options, DLCTL_NO_SCRIPTS);
  checks.java = FeatureRuns(options, DLCTL_NO_JAVA);
  checks.silent = options & DLCTL_SILENT;
  checks.noCache = options & DLCTL_PRAGMA_NO_CACHE;
  return checks;
}

class SecurityActionsPort {
 public:
  virtual ~SecurityActionsPort() = default;
  // UpdateSecurityActions: the marks of aFileSecurityAXRun … aFileSecurityScriptErrorDialog.
  virtual void SetSecurityChecks(const SecurityChecks& checks) = 0;
};

inline Port<SecurityActionsPort> securityActionsPort{"UpdateSecurityActions"};

}  // namespace velm
