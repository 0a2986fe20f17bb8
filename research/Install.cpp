#include "research/Install.h"

#include "research/KeensightInstall.h"
#include "research/KestdmExportGrid.h"
#include "shell/ShortcutCommandsPort.h"

namespace velm::research {

namespace {

class DataBuilderCommand : public DataBuilderCommandPort {
 public:
  void ShowDataBuilder() override {
    CreateCommands();
    if (dmKestrovaExportGrid) dmKestrovaExportGrid->aExportGrigShowExecute();
  }
};

DataBuilderCommand& Command() {
  static DataBuilderCommand command;
  return command;
}

}  // namespace

void Create() {
  Command();
  CreateKeensight();
}

void Connect() {
  dataBuilderCommandPort.Install(&Command());
  ConnectKeensight();
}

}  // namespace velm::research
