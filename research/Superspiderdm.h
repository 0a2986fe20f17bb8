#pragma once
// The spider module (dmSpider): its runs over the browser's pages (the site
// crawl, one page, the open pages, the links like the selection), the result
// tabs of the spider panel with their commands, memos and storage, and the
// panel's filter lists. The walk itself is SpiderCrawl, the harvest
// SpiderHarvest and the storage SpiderResultStore; this unit ties them to the
// main window, its pages and the data module.
#include "research/SpiderCrawl.h"
#include "research/SpiderHarvest.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class TdmKestrova;
class TqenTabSheet;

namespace velm::web {
class WebBrowser;
}

class TdmSpider : public QObject, private velm::research::CrawlPages {
  Q_OBJECT
 public:
  explicit TdmSpider(TdmKestrova* dm);
  ~TdmSpider() override;

  QAction *aRun, *aStop, *aRunLikeSelected, *aRunCurrent, *aRunOpened, *aEmailTargets, *aEditBoolean, *aEditKeensight;
  QAction *aTabNew, *aTabDelete, *aTabRename, *aTabClear, *aPopupMemoAll, *aPopupMemoEmails, *aPopupMemoPhones,
      *aPopupMemoUrls, *aPopupMemoDomains, *aEmailExclusions;

  // ---- Runs ------------------------------------------------------------------
  bool Running = false;
  bool StopRequested = true;
  velm::research::SeenLists Seen;

  void aRunExecute();
  void aStopExecute();
  void aRunLikeSelectedExecute();
  void aRunCurrentExecute();
  void aRunOpenedExecute();
  void aEmailTargetsExecute();
  void aEditBooleanExecute();
  void aEditKeensightExecute();
  // The main window's close handlers and the log-out: every run stops.
  void StopSpider();
  // Whether the page is loading for the run (bulk close commands leave it open).
  bool LoadingForSpider(int pageId) const;
  // A page that went (closed by the user or a command) leaves the run.
  void ForgetSpiderPage(int pageId);
  const velm::research::SpiderCrawl& Crawl() const { return *crawl_; }

 signals:
  // A run (crawl, links like the selection, open pages) has ended; for
  // harnesses that drive the spider and wait for it.
  void RunEnded();

 public:

  // ---- Result tabs -------------------------------------------------------------
  int TabCounter = 1;
  bool LoadingTabs = false;

  void aTabNewExecute();
  void aTabDeleteExecute();
  void aTabRenameExecute();
  void aTabClearExecute();
  void aPopupMemoExecute(velm::research::MemoKind kind);
  void aEmailExclusionsExecute();
  // A new result tab with that caption, made active.
  TqenTabSheet* NewResultTab(const QString& caption);

  QTreeWidget* ActiveResultList() const;
  QTreeWidgetItem* AddResultRow(QTreeWidget* list, const velm::research::ResultRow& row);
  void LoadSeenLists(QTreeWidget* list);
  void UpdateResultTotal();
  void FillFilterLists();
  void FillCriteriaList();
  // Stores the tabs on screen for the user, unless the stored tabs could not
  // be read: those are never replaced by what was not read from them.
  void SaveResultTabs();
  // Replaces the tabs by the user's stored ones; throws when they cannot be
  // read, leaving the tabs on screen.
  void LoadResultTabs();
  // LoadResultTabs for the start: a failure is logged and said once
  // (ShowNotice); true when the stored tabs were read.
  bool LoadResultTabsOrSay();
  // The rows of a result list.
  static QList<velm::research::ResultRow> ResultRows(QTreeWidget* list);

  // Attaches the module to the main window: edit buttons, drop-downs, total.
  void AttachToMainWindow();

  // ---- Dialogs (the data module's by default; tests replace them) ------------
  std::function<void(const QString& text)> ShowMessage;
  // A message that lets its caller go on (the start shows it and continues).
  std::function<void(const QString& text)> ShowNotice;
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
  std::function<bool(const QString& text)> ConfirmYesNo;
  std::function<void(const QString& title, const QString& text)> ShowMemo;

 private:
  enum class RunKind { None, Crawl, LikeSelected, Opened };

  // CrawlPages.
  int OpenPage(const QString& url, int parentId) override;
  bool PageComplete(int pageId) override;
  QString PageLocation(int pageId) override;
  QStringList ExaminePage(int pageId, bool wantLinks) override;
  void ClosePage(int pageId) override;
  void PageDropped(const QString& url, int waitedMs) override;
  void Progress(const QString& text) override;
  void Finished() override;

  // The start of a run: refused with `busyMessage` while another runs, then
  // the settings dialog; the active result list, or null when the run
  // does not start.
  QTreeWidget* ConfirmRunStart(const QString& busyMessage);
  // Sets the run going into `list` (Running, actions, stop flag, seen lists).
  void BeginRun(RunKind kind, QTreeWidget* list);
  void EndRun(bool notice);
  void ListenTo(int pageId);
  void OpenedStep(int sheetIndex);
  // The page text of the browser's document and its frames (plain text when
  // search_only_text), or empty without a document.
  bool PageText(velm::web::WebBrowser* browser, QString* text, QStringList* links);
  bool PassesFilters(const QString& text, bool criteria);
  void HarvestPage(QTreeWidget* list, velm::web::WebBrowser* browser, const QString& text);

  TdmKestrova* dm_;
  velm::research::SpiderCrawl* crawl_;
  RunKind run_ = RunKind::None;
  QPointer<QTreeWidget> resultList_;  // the run's list; gone when its tab is deleted
  QList<QMetaObject::Connection> startPageLinks_;
  bool attached_ = false;
  bool tabsLoaded_ = false;  // the stored tabs were read onto the screen: saving replaces them
  bool quietEnd_ = false;  // the run was stopped by the window's close or the log-out
};

extern TdmSpider* dmSpider;
