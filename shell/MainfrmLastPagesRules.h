#pragma once
// The pages of the last run and the main window's first idle, without
// widgets: the LastTabs registry format, its tag reader, the restore's
// parent numbering and the first idle's steps in their order.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TjuTabList;

namespace velm {

// Text between the first opening tag of that name and its closing tag; the
// name is compared without regard to case, other tags inside the value are
// kept, and a text that ends inside the value gives what was read so far.
// Empty when the tag never opens.
QString TagValue(const QString& text, const QString& tag);

// One open page as the LastTabs key stores it.
struct LastTab {
  QString url;
  bool hasPage = true;  // false: a sheet whose browser had no page object (url only)
  int id = 0;
  int parentId = 0;
  int type = 0;
  int autorefresh = 0;  // seconds; written only when above 0
};

// The entry of a sheet's page: from the page object when the model has one,
// else only the browser's location.
LastTab LastTabOf(const TjuTabList& list, int pageId, const QString& locationUrl);

// Whether a sheet's page is saved: one that never showed a document is saved
// only for an address a page can show (a "mailto:" or "javascript:" page
// would stay loading for ever at every start); a command address never is.
bool IsSavedTab(const LastTab& tab, bool hadDocument);

// "<url>…</url><id>…</id><parentid>…</parentid><type>…</type>[<autorefresh>…</autorefresh>]".
// The address is written with "&" and "<" as entities, so that no address can
// end its field early; addresses written without them read back unchanged.
QString EncodeLastTab(const LastTab& tab);
// Missing or malformed numbers read as 0.
LastTab DecodeLastTab(const QString& data);

// "Software\Quillmarsh\Velmorant\LastTabs\<user id>".
QString LastTabsKey(int userId);
// Rewrites the user's key: every value goes, then "0", "1", … in order.
// Throws when the store cannot be written; false when the key cannot be opened.
bool WriteLastTabs(int userId, const QList<LastTab>& tabs);
// The values of the user's key in the order the store lists them.
QStringList ReadLastTabs(int userId);

// Addresses a restore never opens: empty, "http:///", the about page,
// about:blank, and commands (a restore would run them at the start).
bool IsSkippedRestoreUrl(const QString& url);
// The page kind a saved type opens as: a kind a sheet can hold, anything else ordinary.
unsigned char RestoredKind(int type);
// Up to and including the first "/" after "://" (the whole address when none).
QString HomePrefix(const QString& homeUrl);
// Whether LastOpenedUrl still says that nothing was opened.
bool NothingOpenedYet(const QString& lastOpenedUrl);

// Opens a restored page: target 0 = the active page, -1 = a new background
// page; returns the new page id (0 when it failed).
using RestoreOpener = std::function<int(const LastTab& tab, int target, int parent, unsigned char kind)>;
struct RestoreState {
  QString lastOpenedUrl;
  bool homeRestored = false;
};
// Reopens the saved values in order. Parents are the new ids of pages
// restored before the child (by their saved ids); a parent that was not
// restored, or comes later, gives a page without parent. `pump` runs after
// each page; when it answers false (the program ends) the restore stops
// there. True when every value was gone through.
bool RestoreLastTabEntries(const QStringList& values, const QString& homeUrl, RestoreState& state,
                           const RestoreOpener& open, const std::function<bool()>& pump);

// The first idle's steps, as the main window runs them.
class FirstIdleSteps {
 public:
  virtual ~FirstIdleSteps() = default;
  virtual void Pump() = 0;
  virtual void RepaintPanels() = 0;
  virtual void LoadResultTabs() = 0;
  virtual void LoadEmailExclusions() = 0;
  virtual void RestoreLastTabs() = 0;
  virtual int PageCount() = 0;
  virtual bool HomeUrlOn() = 0;
  // A new background page without parent; its id (0 on failure).
  virtual int OpenInNewPage() = 0;
  virtual void GoHome(int pageId) = 0;  // 0: the active page
  virtual QString ExecuteCommandLine(const QString& commandLine) = 0;
  // The pages opened from here on wait to load; those asked for after
  // LeadPageLoads() go first; FollowPageLoads() lets the waiting ones go
  // once those have loaded.
  virtual void HoldPageLoads() = 0;
  virtual void LeadPageLoads() = 0;
  virtual void FollowPageLoads() = 0;
  // Takes the first pending remote-open text; false when none is left.
  virtual bool TakePendingUrl(QString* text) = 0;
  // The first pages' navigations have begun (the home page, the command
  // line's, the early remote ones).
  virtual void FirstPagesStarted() = 0;
  // From here on command lines from outside run at once.
  virtual void CommandsReady() = 0;
  virtual void EnableStop() = 0;
  virtual bool FirstStart() = 0;
  virtual void StartVersionCheck() = 0;
  virtual void UpdateWindow() = 0;
  virtual bool StartupTips() = 0;
  // Whether the tips table has a tip to show (a new install has none).
  virtual bool HasTips() = 0;
  virtual void ShowTips() = 0;
  virtual void StartScheduleTimer(int intervalMs) = 0;
  // The program ends (an end came in while events were pumped): the steps
  // still to come do not run.
  virtual bool Ending() { return false; }
};

inline constexpr int kScheduleTimerMs = 5000;
// Runs steps 1 to 13 on the window's LastOpenedUrl and HomeRestored (which
// the restore step changes too), in order but for the panels' lists (result
// tabs, e-mail exclusions): they load once the first pages' navigations have
// begun. With arguments the command line's page loads first: the pages
// opened before it wait for its load, and nothing is pumped until it has
// started. An exception ends the remaining steps and reaches the caller; so
// does an end of the program, after the pump that took it in (or the step,
// where nothing is pumped).
void RunFirstIdle(FirstIdleSteps& steps, QString& lastOpenedUrl, bool& homeRestored, const QString& ownCommandLine,
                  bool hasArguments);

}  // namespace velm
