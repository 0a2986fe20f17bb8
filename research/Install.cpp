#include "research/Install.h"

#include "research/Emailtargetsfrm.h"
#include "research/KeensightInstall.h"
#include "research/KestdmExportGrid.h"
#include "research/Ksightkeywordsfrm.h"
#include "research/ResearchPorts.h"
#include "research/Searchexprfrm.h"
#include "research/Settingsspidersfrm.h"
#include "shell/ShortcutCommandsPort.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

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

// The spider's page filter is whatever frmSearchExpr holds.
class SearchExpressionProvider : public SearchExpressionPort {
 public:
  bool MatchSearchExpression(const QString& text) override {
    return !frmSearchExpr || frmSearchExpr->MatchSearchExpression(text);
  }
  void ShowSearchExpressionDialog() override {
    if (frmSearchExpr) frmSearchExpr->exec();
  }
};

SearchExpressionProvider& ExpressionProvider() {
  static SearchExpressionProvider provider;
  return provider;
}

}  // namespace

void Create() {
  Command();
  Editors();
  ExpressionProvider();
  CreateKeensight();
}

void Connect() {
  dataBuilderCommandPort.Install(&Command());
  searchExpressionPort.Install(&ExpressionProvider());
  emailTargetsPort.Install(&Editors());
  keywordTreesEditorPort.Install(&Editors());
  ConnectKeensight();
  SetSpiderSettingsDialogHook([](QWidget* owner, bool* changed) {
    return dmKestrova && ShowSpiderSettings(*dmKestrova, owner, changed);
  });
}

void CreateSearchExprModule() { CreateSearchExpr(); }

}  // namespace velm::research
