#include "research/Install.h"

#include "platform/core/Guard.h"
#include "research/KestdmExportGrid.h"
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
    ++dmSpider->TabCounter;
    return dmSpider->NewResultTab(caption) != nullptr;
  }
  void RunCurrent() override {
    if (dmSpider) dmSpider->aRunCurrentExecute();
  }
  void LoadResultTabs() override {
    if (dmSpider) Guard(__LINE__, velm::kLogTagDmSpider, [] { dmSpider->LoadResultTabs(); });
  }
};

DataBuilderCommand& Command() {
  static DataBuilderCommand command;
  return command;
}

SpiderProvider& Spider() {
  static SpiderProvider spider;
  return spider;
}

}  // namespace

void Create() {
  Command();
  Spider();
}

void Connect() {
  dataBuilderCommandPort.Install(&Command());
  spiderPort.Install(&Spider());
  resultTabsPort.Install(&Spider());
  // The spider's commands take the 16-pixel pictures of the skin.
  SetSpiderPictureListHook([](PictureList* list) {
    if (!dmSpider || !list) return;
    for (QAction* a : dmSpider->findChildren<QAction*>()) {
      const int index = ActionImageIndex(a);
      if (index >= 0 && index < list->Count()) a->setIcon(list->Icon(index));
    }
  });
}

void CreateSpider() {
  if (dmKestrova && !dmSpider) new TdmSpider(dmKestrova);
}

}  // namespace velm::research
