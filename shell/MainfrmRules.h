#pragma once
// The main window's rules that need no widget: the close-query texts, the
// host rule of "Close all...", the automatic-refresh intervals, the sort
// keys of the page sheets, the docking rules of the bars, the skins list and
// the help addresses.
#include <QList>
#include <QString>
#include <QStringList>

namespace velm {

// "You currently have a locked page open. ..." for n > 0 locked pages.
QString LockedPagesMessage(int n);
// The question before closing with d downloads running.
QString RunningDownloadsQuestion(int d);

// The host of a URL as "Close all..." takes it: scheme://host/path gives the
// host, file:///C:/path gives "C:", and an address without "/" gives "".
QString CloseAllHost(const QString& url);

// Caption of the tab menu's interval submenu for an interval.
QString AutorefreshMenuCaption(int seconds);

// Sort modes of the page sheets.
enum class SortMode : unsigned char { Title = 0, Url = 1, Opening = 2 };
// The key of one sheet: the title, the URL, or the id in 100 digits.
QString SheetSortKey(SortMode mode, const QString& title, const QString& url, int id);
// New order of the sheets: indexes of the keys sorted without regard to case
// (locale-aware); equal keys keep their order.
QList<int> SortedOrder(const QStringList& keys);

// How a bar is being docked.
enum class DockingStyle { Floating, Left, Top, Right, Bottom };
// Whether a bar of the bar manager may go to a dock control of that name
// (empty: one of the bar manager's own docks along the window's edges).
bool BarDockingAllowed(int bar, const QString& dockName, DockingStyle style);
// The bar that showing `bar` hides (the small and large main bars exclude
// each other), or -1.
int BarHiddenByShowing(int bar);

// The skins list: "Default" and the sub-folders of the skins folder, without
// any folder named default in any case. `selected` is the index of the entry
// that equals `current` exactly (0 = "Default" when none does).
QStringList SkinNames(const QString& skinsFolder, const QString& current, int* selected);

// Help: the topic of a help context from the "number=topic" map (the topic
// of "0" for an unknown number, "index" when that is empty too).
QString HelpTopic(const QStringList& helpTopics, int context);
// The maker's help endpoint ("http://<host>/z.dll").
QString HelpEndpoint();
// The help page of a topic; `nocache` differs from request to request.
QString HelpUrl(const QString& topic, const QString& nocache);
// Whether a page's address is an open help page (reused by the next request).
bool IsHelpPage(const QString& url);

}  // namespace velm
