/*
 * Hands the research tools to the rest of the program through ports and hooks. Create builds the
 * provider objects as function-local statics and Connect passes their addresses to the ports, so
 * those addresses stay valid until the statics are destroyed at program exit. A call through a
 * port reaches a provider, which looks at the global module or form at that moment and falls back
 * to doing nothing or to a fixed answer when it is null. The ports can therefore be installed
 * before CreateSpider has made the spider module.
 */
#include "research/Install.h"

#include "research/Emailtargetsfrm.h"
#include "research/KeensightInstall.h"
#include "platform/core/Guard.h"
#include "research/KestdmExportGrid.h"
#include "research/Ksightkeywordsfrm.h"
#include "research/ResearchPorts.h"
#include "research/Searchexprfrm.h"
#include "research/Settingsspidersfrm.h"
#include "research/Superspiderdm.h"
#include "shell/FirstIdlePorts.h"
#include "shell/ShortcutCommandsPort.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/Kestsettings.h"
#include "store/Picturelist.h"
#include "store/SettingsWindow.h"

#include <QAction>

namespace velm::research {

namespace {

class DataBuilderCommand : public DataBuilderCommandPort {
 public:
  // CreateCommands runs before the pointer is tested, so the test sees the state it leaves behind.
  void ShowDataBuilder() override {
    CreateCommands();
    if (dmKestrovaExportGrid) dmKestrovaExportGrid->aExportGrigShowExecute();
  }
};

// The spider module as the lower modules reach it.
class SpiderProvider : public SpiderPort, public ResultTabsPort {
 public:
  void StopSpider() override {
    if (dmSpider) dmSpider->StopSpider();
  }
  void SaveResultTabs() override {
    if (dmSpider) Guard(__LINE__, velm::kLogTagDmSpider, [] { dmSpider->SaveResultTabs(); });
  }
  void UpdateResultTotal() override {
    if (dmSpider) dmSpider->UpdateResultTotal();
  }
  void FillFilterLists() override {
    if (dmSpider) Guard(__LINE__, velm::kLogTagDmSpider, [] { dmSpider->FillFilterLists(); });
  }
  bool LoadingForSpider(int pageId) override { return dmSpider && dmSpider->LoadingForSpider(pageId); }
  void ForgetSpiderPage(int pageId) override {
    if (dmSpider) dmSpider->ForgetSpiderPage(pageId);
  }
  bool NewResultTab(const QString& caption) override {
    if (!dmSpider) return false;
    // The counter goes up before the tab is made, so NewResultTab already sees the new number; it
    // stays raised even when no tab results and false is returned.
    ++dmSpider->TabCounter;
    return dmSpider->NewResultTab(caption) != nullptr;
  }
  void RunCurrent() override {
    if (dmSpider) dmSpider->aRunCurrentExecute();
  }
  bool LoadResultTabs() override { return dmSpider && dmSpider->LoadResultTabsOrSay(); }
};

DataBuilderCommand& Command() {
  static DataBuilderCommand command;
  return command;
}

SpiderProvider& Spider() {
  static SpiderProvider spider;
  return spider;
}

// The two editors of the research lists: made, shown modally and freed.
class ListEditors : public EmailTargetsPort, public KeywordTreesEditorPort {
 public:
  void ShowEmailTargets(QWidget* owner) override {
    if (!dmKestrova) return;
    // The form lives on the stack: exec blocks until the dialog closes, then the form is
    // destroyed. Its constructor takes the data module by reference, hence the null test above.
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
    // Without the form there is no filter, so every text matches.
    return !frmSearchExpr || frmSearchExpr->MatchSearchExpression(text);
  }
  void ShowSearchExpressionDialog() override {
    if (frmSearchExpr) frmSearchExpr->exec();
  }
  // The namespace qualifier is needed: the bare name would find this member and call it again
  // without end.
  void FillSearchExpressionList(QComboBox* list) override { research::FillSearchExpressionList(list); }
};

SearchExpressionProvider& ExpressionProvider() {
  static SearchExpressionProvider provider;
  return provider;
}

}  // namespace

void Create() {
  Command();
  Spider();
  Editors();
  ExpressionProvider();
  CreateKeensight();
}

void Connect() {
  dataBuilderCommandPort.Install(&Command());
  spiderPort.Install(&Spider());
  // The same object serves both ports, each through its own base class.
  resultTabsPort.Install(&Spider());
  // The spider's commands take the 16-pixel pictures of the skin.
  SetSpiderPictureListHook([](PictureList* list) {
    if (!dmSpider || !list) return;
    for (QAction* a : dmSpider->findChildren<QAction*>()) {
      const int index = ActionImageIndex(a);
      // An action whose index is negative or past the end keeps its present icon: with 40
      // pictures, 39 is used and 40 is skipped.
      if (index >= 0 && index < list->Count()) a->setIcon(list->Icon(index));
    }
  });
  searchExpressionPort.Install(&ExpressionProvider());
  emailTargetsPort.Install(&Editors());
  keywordTreesEditorPort.Install(&Editors());
  ConnectKeensight();
  SetSpiderSettingsDialogHook([](QWidget* owner, bool* changed) {
    // With no data module the answer is false and the dialog is not opened.
    return dmKestrova && ShowSpiderSettings(*dmKestrova, owner, changed);
  });
}

void CreateSpider() {
  // The pointer is not kept here; the test on dmSpider is what stops a second module once that
  // global is set.
  if (dmKestrova && !dmSpider) new TdmSpider(dmKestrova);
}

void CreateSearchExprModule() { CreateSearchExpr(); }

}  // namespace velm::research
