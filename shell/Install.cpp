#include "shell/Install.h"

#include "shell/KestdmBrowser.h"
#include "shell/MainfrmPageManager.h"

#include "platform/web/BrowserServices.h"
#include "platform/web/WebBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmCommands.h"
#include "shell/Newversionfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/ShellPorts.h"
#include "shell/Tabu.h"
#include "shell/Tipfrm.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QCoreApplication>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <memory>

namespace velm::shell {

namespace {

// The main window and its page model as the data module asks for them. The
// window comes and goes during the run; until it exists it "does not exist".
class MainWindowProvider : public MainWindowPort {
 public:
  bool MainWindowExists() override { return frmMain != nullptr; }
  bool MainWindowVisible() override { return frmMain && frmMain->isVisible(); }
  void CloseMainWindow() override {
    if (frmMain) frmMain->close();
  }
  void TerminateApplication() override { QCoreApplication::quit(); }
  void BringToFront() override {
    if (!frmMain) return;
    frmMain->setWindowState(frmMain->windowState() & ~Qt::WindowMinimized);
    frmMain->show();
    frmMain->raise();
    frmMain->activateWindow();
  }
  void NavigatePage(const QString& url) override {
    ::NavigatePage(url, -1, 0, kPageOrdinary, -1, false, 0);
  }
  int* PageAuditRowId(QObject* browser) override {
    if (!TabList || !browser) return nullptr;
    for (TjuTab* page : TabList->Items)
      if (page->Browser && static_cast<QObject*>(page->Browser) == browser) return &page->AuditRowId;
    return nullptr;
  }
  bool PageURL(int pageId, QString* url) override {
    TjuTab* page = TabList ? TabList->PageById(pageId) : nullptr;
    if (!page) return false;
    *url = page->URL;
    return true;
  }
  QString ActiveURL() override { return TabList ? TabList->GetActiveURL() : QString(); }
  bool PageLocked(int pageId) override { return TabList && TabList->GetLocked(pageId); }
  void ShowMessage(const QString& text) override {
    if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, text);
  }
};

// The address box's drop-down list of recent addresses.
class AddressItemsProvider : public AddressItemsPort {
 public:
  void FillAddressItems() override {
    if (frmMain) frmMain->FillAddressItems();
  }
};

// The profile's data through the web layer.
class WebDataProvider : public BrowserDataPort {
 public:
  QString WebEngineVersion() override { return QString::fromLatin1(qWebEngineVersion()); }
  void ClearCookies() override { web::BrowserCache::clear(web::BrowserCache::Cookies); }
  void ClearHistory() override { web::BrowserCache::clear(web::BrowserCache::History); }
  void ClearCache() override { web::BrowserCache::clear(web::BrowserCache::Urls); }
  void UseUserProfile(int userId) override {
    // The windows pages opened go with the user who leaves, before the
    // pages that stay are made anew for the next.
    if (frmMain) frmMain->ClosePopupWindows();
    web::UseProfileOf(userId);
  }
  void ClearAtExit(bool cookies, bool history, bool cache) override {
    using web::BrowserCache;
    const int kinds = (cookies ? BrowserCache::Cookies : 0) | (history ? BrowserCache::History : 0) |
                      (cache ? BrowserCache::Urls : 0);
    if (kinds) BrowserCache::clearRun(BrowserCache::Kind(kinds));
  }
};

// A typed quick key becomes its address before a page navigates.
class QuickKeyProvider : public QuickKeyPort {
 public:
  QString ExpandQuickKey(const QString& text) override {
    return dmKestrova ? dmKestrova->ExpandQuickKey(text) : text;
  }
};

// The data module's browser commands: lock check, pause mark, default browser.
class BrowserCommandsProvider : public AutorefreshPort, public DefaultBrowserPort,
                                public PagesTreePort {
 public:
  bool SelectedPagesTreeItem(QString* pageIdText) override {
    if (!frmMain || !frmMain->pageManager) return false;
    const int id = frmMain->pageManager->SelectedPageId();
    if (!id) return false;
    *pageIdText = QString::number(id);
    return true;
  }
  void SetAutorefreshPaused(bool paused) override {
    CreateBrowserCommands();
    if (dmKestrovaBrowser) dmKestrovaBrowser->aAutorefreshPause->setChecked(paused);
  }
  void CheckDefaultBrowser() override {
    CreateBrowserCommands();
    if (dmKestrovaBrowser) dmKestrovaBrowser->CheckDefaultBrowser();
  }
};

// The pages of this run, saved by the main window for the next start.
class LastPagesProvider : public LastPagesPort {
 public:
  void SaveLastTabs() override {
    if (frmMain) frmMain->SaveLastTabs();
  }
};

// The notice of a newer version, over the main window.
class VersionNoticeProvider : public VersionNoticePort {
 public:
  bool ShowNewVersionNotice(int running, int latest) override {
    TfrmNewVersion notice(frmMain, running, latest);
    return notice.exec() == mrYes;
  }
};

// The tip window of the run, once it exists.
class TipFormProvider : public TipFormPort {
 public:
  TipView* TipForm() override { return frmTip; }
};

// The main window's large pop-ups button: its picture blinks when a pop-up is blocked.
class PopupsButtonProvider : public PopupsButtonPort {
 public:
  int PopupsButtonImage() override { return frmMain ? frmMain->PopupsLargeImage() : -1; }
  void SetPopupsButtonImage(int image) override {
    if (frmMain) frmMain->SetPopupsLargeImage(image);
  }
};

struct Providers {
  BrowserCommandsProvider browserCommands;
  PopupsButtonProvider popupsButton;
  MainWindowProvider mainWindow;
  WebDataProvider webData;
  QuickKeyProvider quickKeys;
  LastPagesProvider lastPages;
  VersionNoticeProvider versionNotice;
  TipFormProvider tipForm;
  AddressItemsProvider addressItems;
};
std::unique_ptr<Providers> providers;

}  // namespace

void Create() {
  if (!providers) providers = std::make_unique<Providers>();
}

void Connect() {
  Create();
  // The internal host answers with the program's own pages.
  NSGetData = ProvidePage;
  mainWindowPort.Install(&providers->mainWindow);
  browserDataPort.Install(&providers->webData);
  quickKeyPort.Install(&providers->quickKeys);
  lastPagesPort.Install(&providers->lastPages);
  versionNoticePort.Install(&providers->versionNotice);
  tipFormPort.Install(&providers->tipForm);
  addressItemsPort.Install(&providers->addressItems);
  autorefreshPort.Install(&providers->browserCommands);
  defaultBrowserPort.Install(&providers->browserCommands);
  pagesTreePort.Install(&providers->browserCommands);
  popupsButtonPort.Install(&providers->popupsButton);
  zazivCommandPort.Install(&CommandLinks());
}

}  // namespace velm::shell
