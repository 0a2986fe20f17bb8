#pragma once
// The data module's commands that act on the browser shell: page lock,
// marks, sticky labels, automatic refresh and its pause, the page manager's
// Activate and Close, the default-browser question and registration, the
// sibling programs started with the selected text, and clearing what the
// browser keeps. Its actions are children of dmKestrova, so the bars find
// them by name.
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAction;
class TdmKestrova;
class TjuTabList;

namespace velm {

// One second of automatic refresh, pages from the last to the first: a page
// with n seconds is refreshed every n + 1 ticks; while paused the count only
// grows. `refresh` reloads the page's browser and answers false when the page
// has none (its count then stays).
void AutorefreshTick(TjuTabList& pages, bool paused, const std::function<bool(int pageId)>& refresh);

// Every page outside a pop-up window gets the opposite of its mark.
void InvertMarking(TjuTabList& pages);

}  // namespace velm

class TKestrovaBrowser : public QObject {
  Q_OBJECT
 public:
  explicit TKestrovaBrowser(TdmKestrova* dm);
  // Removes the hand-over files that are left.
  ~TKestrovaBrowser() override;

  QAction *aDefaultBrowser, *aDefaultBrowserIE, *aDefaultBrowserFlag, *aWebMark, *aWebUnmark, *aWebMarkInvert,
      *aWebLock, *aWebUnlock, *aWebStickyTitle, *aWebStickyTitleClear, *aAutorefreshPause, *aToolsXray, *aTop10,
      *aHelpOnlineContext, *aToolsSB, *aPagesTreeActivate, *aPagesTreeClose, *aExtPlovercrest, *aExtKeensight,
      *aToolsCookiesDelete, *aToolsHistoryDelete, *aToolsCacheDelete, *aToolsCacheClearAll, *aStatusError;
  QTimer timerAutorefresh;

  bool CheckPageLocked(int pageId);
  void CheckDefaultBrowser();
  // Register or restore the classes of the default browser: "http",
  // "https", "file" and the shortcut files. A failure is shown to the user.
  bool RegisterBrowserHandlers();
  bool RestoreBrowserHandlers();
  void timerAutorefreshTimer();

  void aDefaultBrowserExecute();
  void aDefaultBrowserIEExecute();
  void aDefaultBrowserFlagExecute();
  void aWebStickyTitleExecute();
  void aPagesTreeActivateExecute();
  void aPagesTreeCloseExecute();
  void aExtExecute(const QString& program);
  void aToolsCookiesDeleteExecute();
  void aToolsHistoryDeleteExecute();
  void aToolsCacheDeleteExecute();
  void aToolsCacheClearAllExecute();

  // ---- What the module reaches (replaceable in tests) ----
  std::function<TjuTabList*()> Pages;
  // The page id of the page manager's selected item; 0 without one.
  std::function<int()> SelectedTreePage;
  // The input box: false on Cancel.
  std::function<bool(const QString& caption, const QString& prompt, QString* value)> AskText;
  // The default-browser question: true for "&Yes"; *dontAsk takes the box.
  std::function<bool(const QString& text, bool* dontAsk)> AskDefaultBrowser;
  // Tells the user that a registration failed.
  std::function<void(const QString& text)> ShowFailure;
  // The plain text of the active page's selection.
  std::function<QString()> SelectedText;
  // Starts a sibling program; it calls `ended` when the program has ended.
  std::function<bool(const QString& program, const QStringList& arguments, std::function<void()> ended)> Start;

  // The hand-over files not yet removed.
  QStringList HandOverFiles;
  // Writes the text into a new private hand-over file; its path, or empty.
  QString WriteHandOverFile(const QString& text);

 private:
  TdmKestrova* dm_;
};

extern TKestrovaBrowser* dmKestrovaBrowser;

namespace velm::shell {
// Makes the data module's browser commands (once dmKestrova exists).
void CreateBrowserCommands();
}  // namespace velm::shell
