/*
 * Works out texts, keys, orders and decisions for the main window from plain arguments, without
 * touching a window. The functions share no state, so they can be called in any order; the skins
 * list alone reads the disk. Sorting takes two steps: a key is built for each sheet, then the list
 * of keys is turned into a list of old positions. The help functions share one endpoint, used both
 * to build an address and to recognise it again.
 */
#include "shell/MainfrmRules.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <numeric>

namespace velm {

QString LockedPagesMessage(int n) {
  const QString x = n == 1 ? QStringLiteral("a locked page") : QString::number(n) + QStringLiteral(" locked pages");
  const QString y = n == 1 ? QStringLiteral("the page") : QStringLiteral("these pages");
  return QStringLiteral("You currently have ") + x + QStringLiteral(" open. You must unlock ") + y +
         QStringLiteral(" before closing this program");
}

QString RunningDownloadsQuestion(int d) {
  return QStringLiteral("You have ") + QString::number(d) +
         QStringLiteral(" files currenly downloading. Are you sure you want to cancel them?");
}

// Once "//" is passed, host/a has its slash at index 4, so "host" is returned; /C:/path first
// loses its leading slash and then gives "C:".
QString CloseAllHost(const QString& url) {
  QString rest = url;
  const qsizetype slashes = rest.indexOf(QLatin1String("//"));
  if (slashes >= 0) rest = rest.mid(slashes + 2, 1000);
  const qsizetype first = rest.indexOf(QLatin1Char('/'));
  // Positions count from 1: a "/" at 1, 2 or 3 starts a path after a drive.
  if (first >= 0 && first <= 2) rest = rest.mid(first + 1, 1000);
  const qsizetype end = rest.indexOf(QLatin1Char('/'));
  return end >= 0 ? rest.left(end) : QString();
}

QString AutorefreshMenuCaption(int seconds) {
  return seconds > 0 ? QStringLiteral("Autorefresh every ") + QString::number(seconds) + QStringLiteral(" sec")
                     : QStringLiteral("No Autorefresh");
}

QString SheetSortKey(SortMode mode, const QString& title, const QString& url, int id) {
  switch (mode) {
    case SortMode::Title: return title;
    case SortMode::Url: return url;
    // Zero padding makes text order match number order: unpadded, "10" would sort before "9".
    case SortMode::Opening: return QStringLiteral("%1").arg(id, 100, 10, QLatin1Char('0'));
  }
  return {};
}

// Each result entry is the old index of the sheet for that place: keys b, A, c give 1, 0, 2.
QList<int> SortedOrder(const QStringList& keys) {
  QList<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return collator.compare(keys[a], keys[b]) < 0; });
  return order;
}

// Bars 4 and 5 are decided before the floating test, so bar 4 can't float, and bar 5 depends on
// the dock name whatever the style.
bool BarDockingAllowed(int bar, const QString& dockName, DockingStyle style) {
  if (bar == 4) return style == DockingStyle::Bottom && dockName == QLatin1String("dockStatus");
  if (bar == 5) return dockName == QLatin1String("dockFavorites");
  if (style == DockingStyle::Floating) return true;
  return !dockName.isEmpty();
}

int BarHiddenByShowing(int bar) { return bar == 1 ? 2 : bar == 2 ? 1 : -1; }

QStringList SkinNames(const QString& skinsFolder, const QString& current, int* selected) {
  QStringList names{QStringLiteral("Default")};
  int chosen = 0;
  const QStringList folders = QDir(skinsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& folder : folders) {
    if (folder.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) continue;
    // The size is read before the append, so it is the index this folder is about to get: 1 while
    // the list holds only "Default".
    if (folder == current) chosen = static_cast<int>(names.size());
    names << folder;
  }
  if (selected) *selected = chosen;
  return names;
}

namespace {
QString TopicOf(const QStringList& map, const QString& name) {
  for (const QString& entry : map) {
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    // An entry needs at least one character before "="; the first match wins, and later "=" signs
    // stay in the topic.
    if (eq > 0 && entry.left(eq) == name) return entry.mid(eq + 1);
  }
  return {};
}
}  // namespace

QString HelpTopic(const QStringList& helpTopics, int context) {
  QString topic = TopicOf(helpTopics, QString::number(context));
  if (topic.isEmpty()) topic = TopicOf(helpTopics, QStringLiteral("0"));
  return topic.isEmpty() ? QStringLiteral("index") : topic;
}

QString HelpEndpoint() { return QStringLiteral("http://www.quillmarsh.example/z.dll"); }

QString HelpUrl(const QString& topic, const QString& nocache) {
  return HelpEndpoint() + QStringLiteral("?nocache=") + nocache + QStringLiteral("&m=help&m2=help_") + topic;
}

// The "&" is matched too, which works because HelpUrl puts nocache ahead of m.
bool IsHelpPage(const QString& url) {
  return url.startsWith(HelpEndpoint(), Qt::CaseInsensitive) && url.contains(QLatin1String("&m=help"));
}

}  // namespace velm
