#pragma once
// What the data module asks of the modules above it. Each interface is
// implemented by one provider and installed by the composition root; a
// caller that finds its port empty gets null from Get(), after one log line
// naming the port.

#include "platform/core/Port.h"

#include <QString>

class QObject;
class TdmKestrova;

namespace velm {

class TipView;

// The main window and its page model.
class MainWindowPort {
 public:
  virtual ~MainWindowPort() = default;
  virtual bool MainWindowExists() = 0;
  virtual bool MainWindowVisible() = 0;
  // A close request: the window asks its own questions before it closes.
  virtual void CloseMainWindow() = 0;
  // Ends the message loop at once.
  virtual void TerminateApplication() = 0;
  virtual void BringToFront() = 0;
  // Opens a URL in a new page that is not activated.
  virtual void NavigatePage(const QString& url) = 0;
  // TjuTab::AuditRowId of the page whose browser this is; null when none.
  virtual int* PageAuditRowId(QObject* browser) = 0;
  // The URL of a page; false when no page has that id.
  virtual bool PageURL(int pageId, QString* url) = 0;
  // The active page's URL, empty when there is none.
  virtual QString ActiveURL() = 0;
  // Whether the page with this id is locked (false when no page has it).
  virtual bool PageLocked(int pageId) = 0;
  // A plain message box over the main window.
  virtual void ShowMessage(const QString& text) = 0;
};
inline Port<MainWindowPort> mainWindowPort{"TfrmMain"};

// The pages of this run, saved for the next start under the logged-in user's
// id (the main window's SaveLastTabs).
class LastPagesPort {
 public:
  virtual ~LastPagesPort() = default;
  virtual void SaveLastTabs() = 0;
};
inline Port<LastPagesPort> lastPagesPort{"SaveLastTabs"};

// The pages tree of the page manager.
class PagesTreePort {
 public:
  virtual ~PagesTreePort() = default;
  // The page id held by the selected item; false when no item is selected.
  virtual bool SelectedPagesTreeItem(QString* pageIdText) = 0;
};
inline Port<PagesTreePort> pagesTreePort{"tvPages"};

// The pop-up button of the main window's tool bar: its large image.
class PopupsButtonPort {
 public:
  virtual ~PopupsButtonPort() = default;
  virtual int PopupsButtonImage() = 0;
  virtual void SetPopupsButtonImage(int image) = 0;
};
inline Port<PopupsButtonPort> popupsButtonPort{"PopupsButton"};

// The new-version notice of the version check.
class VersionNoticePort {
 public:
  virtual ~VersionNoticePort() = default;
  // Shown modally with the running and the newest version numbers; true
  // when the user chose to go to the homepage.
  virtual bool ShowNewVersionNotice(int running, int latest) = 0;
};
inline Port<VersionNoticePort> versionNoticePort{"TfrmNewVersion"};

// The splash of the start.
class SplashPort {
 public:
  virtual ~SplashPort() = default;
  virtual void SplashProgress(int n) = 0;  // advance the bar by n
  // Hidden while a modal window of the start (the wizard) is up.
  virtual void ShowSplash(bool shown) = 0;
};
inline Port<SplashPort> splashPort{"TfrmSplash"};

// The first-run installation wizard, modal; may make a user current.
class InstallWizardPort {
 public:
  virtual ~InstallWizardPort() = default;
  virtual void RunInstallWizard(const QString& caption, bool showUserSave) = 0;
};
inline Port<InstallWizardPort> installWizardPort{"TfrmInstallWizard"};

// The web engine's data: each user has a web profile of his own.
class BrowserDataPort {
 public:
  virtual ~BrowserDataPort() = default;
  // Version text of the web engine the program runs on ("6.4.2").
  virtual QString WebEngineVersion() = 0;
  // Every page uses the profile of `userId` from now on (0: nobody logged
  // in): the open ones are made anew on it, keeping their address and
  // settings; the windows pages opened close first, with their pages.
  virtual void UseUserProfile(int userId) = 0;
  // Of the profile of the user logged in.
  virtual void ClearCookies() = 0;
  virtual void ClearHistory() = 0;
  virtual void ClearCache() = 0;
  // The end of the run's clearing: of every profile used in the run.
  virtual void ClearAtExit(bool cookies, bool history, bool cache) = 0;
};
inline Port<BrowserDataPort> browserDataPort{"BrowserServices"};

// The pop-up and advertisement rules' forms, made for the whole run.
class BlockingFormsPort {
 public:
  virtual ~BlockingFormsPort() = default;
  virtual QObject* CreatePopupsForm() = 0;
  virtual QObject* CreateAdsForm() = 0;
  // The pop-up manager on its rules page (0) or log page (1), modal; the URL,
  // when not null, goes into its address box first.
  virtual void ShowPopupManager(int page, const QString* url) = 0;
  // The advertisement manager on its rules page (0) or log page (1), modal.
  virtual void ShowAdsManager(int page) = 0;
};
inline Port<BlockingFormsPort> blockingFormsPort{"TfrmPopups"};

// The icon store, made for the whole run and owned by the data module.
class IconStorePort {
 public:
  virtual ~IconStorePort() = default;
  virtual QObject* CreateIconStore(TdmKestrova* owner) = 0;
};
inline Port<IconStorePort> iconStorePort{"CreateIconStore"};

// The Quick Keys form (frmAliases).
class QuickKeysFormPort {
 public:
  virtual ~QuickKeysFormPort() = default;
  virtual bool QuickKeysFormExists() = 0;
  // Its "view linked favourite" button.
  virtual void SetFavViewEnabled(bool enabled) = 0;
  // Shown modally with an address proposed.
  virtual void ShowQuickKeysForm(const QString& url) = 0;
};
inline Port<QuickKeysFormPort> quickKeysFormPort{"TfrmAliases"};

// The Browsing Event Manager of the schedule feature.
class ScheduleFormPort {
 public:
  virtual ~ScheduleFormPort() = default;
  // Shows the form modally; does nothing while it is already open.
  virtual void ShowScheduleForm() = 0;
};
inline Port<ScheduleFormPort> scheduleFormPort{"TfrmSchedule"};

// The favourites store, asked by the quick keys whether a GUID names a
// favourite the current user can see.
class FavoriteLookupPort {
 public:
  virtual ~FavoriteLookupPort() = default;
  // DBID of the favourite with that GUID that the current user sees; 0 when none.
  virtual int VisibleFavoriteDbidOfGuid(const QString& guid) = 0;
};
inline Port<FavoriteLookupPort> favoriteLookupPort{"FavoriteDbidOfGuid"};

// The global tip form (frmTip); null while it does not exist.
class TipFormPort {
 public:
  virtual ~TipFormPort() = default;
  virtual TipView* TipForm() = 0;
};
inline Port<TipFormPort> tipFormPort{"TfrmTip"};

// The spider (TdmSpider): its runs, result tabs and the pages it loads.
class SpiderPort {
 public:
  virtual ~SpiderPort() = default;
  virtual void StopSpider() = 0;
  virtual void SaveResultTabs() = 0;
  virtual void UpdateResultTotal() = 0;
  virtual void FillFilterLists() = 0;
  // Whether the page is in TdmSpider::LoadingPages.
  virtual bool LoadingForSpider(int pageId) = 0;
  // Removes the page from the pages it is loading.
  virtual void ForgetSpiderPage(int pageId) = 0;
  // TdmSpider::aTabNewExecute without its question: a new active result tab
  // with that caption (the capture session's tab). False when none was made.
  virtual bool NewResultTab(const QString& /*caption*/) { return false; }
  // TdmSpider::aRunCurrentExecute: harvests the active page into the active tab.
  virtual void RunCurrent() {}
};
inline Port<SpiderPort> spiderPort{"TdmSpider"};

// Automatic refresh of the pages: the pause's check mark (the data module keeps the state).
class AutorefreshPort {
 public:
  virtual ~AutorefreshPort() = default;
  virtual void SetAutorefreshPaused(bool paused) = 0;
};

inline Port<AutorefreshPort> autorefreshPort{"SetAutorefreshPaused"};

// The links' URL exclusions of the current user, loaded or saved.
class UrlExclusionsPort {
 public:
  virtual ~UrlExclusionsPort() = default;
  virtual void SetUrlExclusions(bool load) = 0;
};
inline Port<UrlExclusionsPort> urlExclusionsPort{"SetUrlExclusions"};

// The capture's e-mail exclusions, saved for the user who leaves and loaded
// for the user the per-user tables now follow (true when the stored ones were read).
class EmailExclusionsPort {
 public:
  virtual ~EmailExclusionsPort() = default;
  virtual void SaveEmailExclusions() = 0;
  virtual bool LoadEmailExclusions() = 0;
};
inline Port<EmailExclusionsPort> emailExclusionsPort{"SaveEmailExclusions"};

// The default-browser check of the settings.
class DefaultBrowserPort {
 public:
  virtual ~DefaultBrowserPort() = default;
  virtual void CheckDefaultBrowser() = 0;
};
inline Port<DefaultBrowserPort> defaultBrowserPort{"CheckDefaultBrowser"};

}  // namespace velm
