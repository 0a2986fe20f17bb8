#pragma once
// The action module: the commands of the main window (navigation, files and
// printing, editing, view, help, the program's panels, closing groups of
// pages), each an action named as the menus and bars know it; and the frame
// walkers and source viewers of the page tools.
#include <QHash>
#include <QObject>
#include <QString>

#include "store/Utilsu.h"

#include <functional>
#include <memory>

class QTemporaryDir;

class QAction;
class TjuTab;
class TjuTabList;
namespace velm {
struct SecurityChecks;
}

#include "platform/web/Dom.h"

namespace velm::web {
class WebBrowser;
}  // namespace velm::web

class TdmMain : public QObject {
  Q_OBJECT
 public:
  explicit TdmMain(QObject* owner = nullptr);
  // Deletes the last temporary source file.
  ~TdmMain() override;

  // The action of that name; null when the module has none.
  QAction* Action(const QString& name) const { return actions_.value(name); }
  // Every action, in creation order.
  const QList<QAction*>& Actions() const { return order_; }

  // The temporary source file made most recently; empty before the first.
  QString SourceFileName;

  // ---- Actions ---------------------------------------------------------------
  QAction *aWebBack, *aWebForward, *aWebStop, *aWebRefresh, *aWebRefreshAll, *aWebHome, *aWebGo, *aWebGoNew;
  QAction *aFileOpen, *aFileSave, *aFileSaveAs, *aFileProperties, *aFileOffline, *aFilePrint, *aFilePrintPreview,
      *aFilePageSetup, *aFilePrintAllTabs, *aFilePrintFrame, *aFileNewTab, *aFileCloseTab, *aFileNewWinfow,
      *aFileExit, *aFileMinMax, *aTabsSortLabel, *aTabsSortURL, *aTabsSortTime;
  QAction *aFileCloseAllTabs, *aFileCloseAllUnmarkedTabs, *aFileCloseAllMarkedTabs, *aFileCloseAllButCurrent,
      *aFileCloseAllFromDomain, *aFileCloseWithChildren, *aFileCloseChildren;
  QAction *aEditCut, *aEditCopy, *aEditPaste, *aEditUndo, *aEditSelectAll, *aEditFind;
  QAction *aViewStatusBar, *aViewOutlook, *aViewTray, *aFontLargest, *aFontLarger, *aFontMedium, *aFontSmaller,
      *aFontSmallest;
  QAction *aViewSource, *aViewSourceFrame, *aViewSourceTable;
  QAction *aHelpAbout, *aHelpHomepage, *aHelpForum, *aHelpReportBug, *aHelpFeedback, *aHelpShortcuts, *aHelpTips,
      *aHelpIEVersion, *aHelpHelp, *aHelpContext, *aHelpContent, *aHelpIndex, *aHelpFind;
  QAction *aToolsMailReadMail, *aToolsMailReadNews, *aToolsMailCalendar, *aToolMailContacts;
  QAction *aToolsMailNewMessage, *aToolsMailSendLink, *aToolsMailSendLinksAll, *aToolsMailSendLinksSelected,
      *aToolsMailSendPage, *aSendShortcatToDesktop, *aSendPageToDesctop;
  QAction *aKestrovaFavorites, *aKestrovaSearchPanel, *aKestrovaSpider, *aKestrovaPages, *aKestrovaKeensight,
      *aKestrovaPhoneDisc, *aKestrovaSpiderScan, *aKestrovaSpiderRun, *aKestrovaLookup;
  QAction *aSelectCell, *aSelectRow, *aSelectTable;
  QAction *aFavoritesOrganize, *aServiceInetProperties, *aServiceUpdateSubscriptions, *aServiceManageSubscriptions,
      *aServiceCustomize;

  // ---- Per-page options and the cookie mode ---------------------------------------------
  QAction *aFileGraphics, *aFileMultimedia, *aFileSecurityAXRun, *aFileSecurityAXDownload, *aFileSecurityScript,
      *aFileSecurityJava, *aFileSecuritySilent, *aFileSecurityNoCache, *aFileSecurityScriptErrorDialog, *aFileCookies;
  // 0 cookies on, 1 first-party cookies only, 2 cookies off; -1 until read.
  int CookieMode = -1;
  void InitPageFlags(TjuTab& page);
  void ApplyPageDefaults(velm::web::WebBrowser* browser);
  void UpdateMediaActions();
  void SetCookieMode(int mode);
  void ReadCookieMode();
  // The marks of the security actions from the active page.
  void SetSecurityChecks(const velm::SecurityChecks& checks);
  // The graphics and multimedia actions' looks from a browser's options.
  void ShowMediaState(int options);
  void aFileGraphicsExecute();
  void aFileMultimediaExecute();
  void aFileSecurityToggle(int member);
  void aFileSecurityScriptErrorDialogExecute();
  void aFileCookiesExecute();
  // The restart notice of the cookie action: true when its box was ticked.
  std::function<bool(const QString& text)> ShowNoticeWithCheck;

  // ---- Context link actions (the page's link menu) -------------------------------------
  QAction *aContextLinkOpenInNewTab, *aContextProperties, *aContextRefresh, *aContextLinkLike,
      *aContextLinksTableColumn, *aContextLinksTableRow, *aContextPeel, *aContextPeelAll, *aContextPeelIterate,
      *aContextLaunchEmailUrl, *aContextLinkExclude;
  // The link that has the focus in the active page's top document (the
  // focused element or the A around it); null when there is none.
  velm::web::Element FocusedLink();
  void aContextLinkOpenInNewTabExecute();
  void aContextPropertiesExecute();
  void aContextLinkLikeExecute();
  void aContextLinksTableColumnExecute() { LaunchTableLinks(true); }
  void aContextLinksTableRowExecute() { LaunchTableLinks(false); }
  void aContextPeelExecute();
  void aContextPeelAllExecute();
  void aContextPeelIterateExecute();
  void aContextLaunchEmailUrlExecute();
  void aContextLinkExcludeExecute();
  // Opens a page for a context action: a new background page under `parent`
  // of that kind (NavigatePage by default).
  std::function<void(const QString& url, int parent, unsigned char kind)> OpenContextPage;
  // The standard input box; false for Cancel.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;

  // ---- Operations --------------------------------------------------------------
  // Runs the log-in when nobody is logged in; whether somebody is afterwards.
  bool EnsureLoggedIn();
  // The page's browser goes to its home page unless the page is locked (0: the active page).
  void GoHome(int pageId);
  // Checks exactly the text-size action of the active browser's level.
  void SyncZoomChecks();
  // Shows the lock message and answers true for a locked page.
  bool CheckPageLocked(int pageId);
  // Closes every page that is neither locked nor loading for the spider.
  void CloseUnusedPages();
  // The confirmation of the three broadest close commands; true to close.
  bool ConfirmCloseAll(const QString& question);
  // Refreshes one page: an internal error page goes to its failed address.
  void RefreshPage(velm::web::WebBrowser* browser);

  // ---- Frame walkers and source viewers -------------------------------------------
  // Appends, for the document and then depth first for each frame it can
  // read, LF LF and the markup (text) of the document's root element. A null
  // document appends nothing; a frame of another site adds nothing.
  static void CollectFramesHtml(const velm::web::Document& document, QString& text);
  static void CollectFramesText(const velm::web::Document& document, QString& text);
  // Deletes the previous temporary source file and makes a new one.
  void NextSourceFileName();

  // ---- Handlers ------------------------------------------------------------------------
  void aWebBackExecute();
  void aWebForwardExecute();
  void aWebStopExecute();
  void aWebRefreshExecute();
  void aWebRefreshAllExecute();
  void aWebGoExecute();
  void aWebGoNewExecute();
  void aFileNewTabExecute();
  void aFileCloseTabExecute();
  void aFileNewWinfowExecute();
  void aFilePrintAllTabsExecute();
  void aFilePrintFrameExecute();
  void aFileOfflineExecute();
  void aViewTrayExecute();
  void aKestrovaPanelExecute(int sheet);
  void aHelpIEVersionExecute();
  void aFileCloseAllTabsExecute();
  void aFileCloseAllUnmarkedTabsExecute();
  void aFileCloseAllMarkedTabsExecute();
  void aFileCloseAllButCurrentExecute();
  void aFileCloseAllFromDomainExecute();
  void aFileCloseWithChildrenExecute();
  void aFileCloseChildrenExecute();
  void aViewSourceExecute();
  void aViewSourceFrameExecute();
  void aViewSourceTableExecute();
  void aFileOpenExecute();

  // ---- Sending pages and links ------------------------------------------------------------
  void aToolsMailNewMessageExecute();
  void aToolsMailSendLinkExecute();
  void aToolsMailSendLinksAllExecute();
  void aToolsMailSendLinksSelectedExecute();
  void aToolsMailSendPageExecute();
  void aSendShortcatToDesktopExecute();
  // Mails the addresses: in a mailto: body while it stays under the limit,
  // else as an attached text file.
  void MailLinkList(const QStringList& links);
  // Hands a mailto: address to the desktop's mail program (platform/shell's
  // Mail); says so when none answers.
  bool SendMailto(const QString& mailto);
  // True when the desktop has a mail program; else says so.
  bool MailProgramAnswers();
  // Private folder of the files handed to the mail program; they stay until
  // the program ends, as the mail program reads them later.
  QString MailFolder();
  // The page's selection looked up in PhoneDisc, or shown as an address.
  void aKestrovaLookupExecute();
  // The cell, row or table around the page's focused element becomes its selection.
  void aSelectCellExecute();
  void aSelectRowExecute();
  void aSelectTableExecute();

  // ---- What the module reaches (replaceable in tests) ------------------------------------
  // The page list (the program's by default).
  std::function<TjuTabList*()> Pages;
  // The browser of the active page.
  std::function<velm::web::WebBrowser*()> ActiveBrowser;
  // Opens a file in the desktop's viewer (QDesktopServices by default).
  std::function<void(const QString& path)> ShowFile;
  // The modifier keys held while a command runs.
  std::function<Qt::KeyboardModifiers()> Modifiers;
  // Starts a program with its arguments, detached (QProcess by default).
  std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
  // Shows a notice (a message box by default).
  std::function<void(const QString& text)> ShowNotice;
  // The desktop folder of the shortcuts (XDG's by default).
  std::function<QString()> DesktopFolder;

 private:
  QAction* Make(const char* name, const QString& caption, const QString& category, int image = -1,
                const QString& hint = QString());
  // An action whose command is missing here: disabled, the hint says why.
  QAction* Unavailable(const char* name, const QString& caption, const QString& category, const QString& why);
  void On(QAction* action, std::function<void()> run);
  void CreateActions();
  void CreateOptionActions();
  void CreateContextActions();
  // OpenContextPage for a link the menu may open from `document` (the
  // address of the document the link is in); others are refused and logged.
  bool OpenLinkPage(const QString& url, const QString& document, int parent, unsigned char kind);
  void LaunchTableLinks(bool column);
  void CreateSendActions();
  // Closes, from the last sheet of the page control to the first, the pages
  // `close` picks that are neither locked nor loading for the spider.
  void CloseGroup(const std::function<bool(int pageId)>& close);
  void ExecActive(int command, int option);
  void SelectEnclosing(const QString& tag);
  void SetZoom(int level);

  std::unique_ptr<QTemporaryDir> mailFolder_;
  QHash<QString, QAction*> actions_;
  QList<QAction*> order_;
};

extern TdmMain* dmMain;

namespace velm {
// Where Refresh takes an internal error page: the failed address after its
// first "?" (at most 1000 characters), or the page's own address without one.
// Empty for any other page.
QString ErrorPageRetryUrl(const QString& location);
// The web site of a "mailto:" address: "http://www." and the domain after the
// "@", without a query or further recipients. Other addresses come back unchanged.
QString EmailSiteUrl(const QString& url);
}  // namespace velm
