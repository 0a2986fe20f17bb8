#pragma once
// What the link properties dialog asks of the automatic log-in: the Login
// Page Wizard, which learns the log-in form of a favourite's site. Its
// provider is the auto-login feature; until it is installed the dialog's
// wizard button stays disabled with a hint.
#include "platform/core/Port.h"

namespace velm::favorites {

class LoginPageWizardPort {
 public:
  virtual ~LoginPageWizardPort() = default;
  // Brings up the favourite's log-in page and the wizard over it.
  virtual void LearnLoginPage(int dbid) = 0;
};
inline Port<LoginPageWizardPort> loginPageWizardPort{"Login Page Wizard"};

}  // namespace velm::favorites
