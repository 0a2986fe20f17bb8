#include "research/Install.h"

#include "research/Emailtargetsfrm.h"
#include "research/KestdmExportGrid.h"
#include "research/Ksightkeywordsfrm.h"
#include "research/ResearchPorts.h"
#include "shell/ShortcutCommandsPort.h"
#include "store/Kestdm.h"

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

// The two editors of the research lists: made, shown modally and freed.
class ListEditors : public EmailTargetsPort, public KeywordTreesEditorPort {
 public:
  void ShowEmailTargets(QWidget* owner) override {
    if (!dmKestrova) return;
    TfrmEmailTargets form(*dmKestrova, owner);
    form.exec();
  }
  void ShowKeywordTreesEditor(QWidget* owner) override {
    if (!dmKestrova) return;
    TfrmKSightKeywords form(*dmKestrova, owner);
    form.exec();
  }
};

ListEditors& Editors() {
  static ListEditors editors;
  return editors;
}

}  // namespace

void Create() {
  Command();
  Editors();
}

void Connect() {
  dataBuilderCommandPort.Install(&Command());
  emailTargetsPort.Install(&Editors());
  keywordTreesEditorPort.Install(&Editors());
}

}  // namespace velm::research
