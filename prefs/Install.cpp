#include "prefs/Install.h"

#include "prefs/Installwizardfrm.h"
#include "store/DataModulePorts.h"

#include <memory>

namespace velm::prefs {

namespace {

class InstallWizardProvider : public InstallWizardPort {
 public:
  void RunInstallWizard(const QString& caption, bool showUserSave) override {
    velm::RunInstallWizard(caption, showUserSave);
  }
};

std::unique_ptr<InstallWizardProvider> wizard;

}  // namespace

void Create() {
  if (!wizard) wizard = std::make_unique<InstallWizardProvider>();
}

void Connect() {
  Create();
  installWizardPort.Install(wizard.get());
}

}  // namespace velm::prefs
