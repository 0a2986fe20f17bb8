/*
 * Turns open pages into tagged strings under a per-user registry key, reopens them from there, and
 * runs the startup steps in a fixed order. LastTabOf and IsSavedTab settle what is stored;
 * EncodeLastTab and DecodeLastTab are each other's inverse, the latter built on TagValue.
 * RestoreLastTabEntries translates saved page ids into new ones and reports through RestoreState
 * what was opened and whether the home site was among it. RunFirstIdle depends on those two
 * results, seen through its reference parameters, to decide whether a home page is still needed.
 */
#include "shell/MainfrmLastPagesRules.h"

#include "platform/registry/Registry.h"
#include "platform/web/CommandGate.h"
#include "platform/web/WebSetup.h"
#include "shell/Tabu.h"
#include "store/Kestsettings.h"

#include <QHash>

namespace velm {

QString TagValue(const QString& text, const QString& tag) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool open = false;
  // Looks for the opening tag. Other tags are stepped over whole, and blanks or control characters
  // after "<" do not count as part of the name.
  while (i < n && !open) {
    if (text[i] != QLatin1Char('<')) {
      ++i;
      continue;
    }
    qsizetype start = i + 1;
    while (start < n && text[start] < QLatin1Char('!')) ++start;
    const qsizetype end = text.indexOf(QLatin1Char('>'), start);
    if (end < 0) return {};
    open = text.mid(start, end - start).trimmed().compare(tag, Qt::CaseInsensitive) == 0;
    i = end + 1;
  }
  if (!open) return {};
  QString value;
  while (i < n) {
    const QChar c = text[i];
    if (c != QLatin1Char('<') || i + 1 >= n) {
      value += c;
      ++i;
      continue;
    }
    // Not a closing tag, so both characters belong to the value; this is how an opening tag inside
    // it is kept.
    if (text[i + 1] != QLatin1Char('/')) {
      value += c;
      value += text[i + 1];
      i += 2;
      continue;
    }
    const qsizetype end = text.indexOf(QLatin1Char('>'), i + 2);
    if (end < 0) return value;  // a closing tag begun but not finished
    if (text.mid(i + 2, end - i - 2).trimmed().compare(tag, Qt::CaseInsensitive) == 0) return value;
    // A closing tag of another name is part of the value and is copied whole.
    value += text.mid(i, end - i + 1);
    i = end + 1;
  }
  return value;
}

namespace {

// "&" has to be escaped along with "<": an address that really contains "&lt;" is stored as
// "&amp;lt;" and so does not come back as "<". A ">" needs no escape, since TagValue reacts only
// to "<" inside a value.
QString EscapeField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('&'))
      out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<'))
      out += QLatin1String("&lt;");
    else
      out += c;
  }
  return out;
}

// Only the two entities EscapeField writes; any other "&" stays as it is.
QString UnescapeField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (text.mid(i, 5) == QLatin1String("&amp;")) {
        out += QLatin1Char('&');
        // With the loop's own ++i this passes the five characters of the entity. What was written
        // is not read again, so "&amp;lt;" ends as "&lt;".
        i += 4;
        continue;
      }
      if (text.mid(i, 4) == QLatin1String("&lt;")) {
        out += QLatin1Char('<');
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

QString Field(const char* tag, const QString& value) {
  const QString name = QString::fromLatin1(tag);
  return QLatin1Char('<') + name + QLatin1Char('>') + value + QStringLiteral("</") + name + QLatin1Char('>');
}

int NumberOf(const QString& data, const char* tag) {
  bool ok = false;
  const int value = TagValue(data, QString::fromLatin1(tag)).toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

LastTab LastTabOf(const TjuTabList& list, int pageId, const QString& locationUrl) {
  LastTab tab;
  if (TjuTab* page = list.PageById(pageId)) {
    tab.url = page->URL;
    tab.id = page->Id;
    tab.parentId = page->ParentId;
    tab.type = page->Kind;
  } else {
    tab.hasPage = false;
    tab.url = locationUrl;
  }
  // Asked by page id in both cases, so a sheet without a page object keeps its interval too.
  tab.autorefresh = list.GetAutorefresh(pageId);
  return tab;
}

bool IsSavedTab(const LastTab& tab, bool hadDocument) {
  // A command is no page: reopened, it would run at every start.
  if (velm::web::IsCommandAddress(tab.url.trimmed())) return false;
  return hadDocument || velm::web::IsPageAddress(tab.url);
}

QString EncodeLastTab(const LastTab& tab) {
  QString out = Field("url", EscapeField(tab.url));
  if (tab.hasPage) {
    out += Field("id", QString::number(tab.id));
    out += Field("parentid", QString::number(tab.parentId));
    out += Field("type", QString::number(tab.type));
  }
  if (tab.autorefresh > 0) out += Field("autorefresh", QString::number(tab.autorefresh));
  return out;
}

LastTab DecodeLastTab(const QString& data) {
  LastTab tab;
  tab.autorefresh = NumberOf(data, "autorefresh");
  tab.url = UnescapeField(TagValue(data, QStringLiteral("url")));
  tab.type = NumberOf(data, "type");
  tab.id = NumberOf(data, "id");
  tab.parentId = NumberOf(data, "parentid");
  // EncodeLastTab leaves the id out for a sheet without a page object, and a missing id reads as
  // 0, so the flag survives the round trip.
  tab.hasPage = tab.id > 0;
  return tab;
}

QString LastTabsKey(int userId) {
  return ProgramRegistryKey() + QStringLiteral("\\LastTabs\\") + QString::number(userId);
}

bool WriteLastTabs(int userId, const QList<LastTab>& tabs) {
  TRegistry reg;
  if (!reg.OpenKey(QLatin1Char('\\') + LastTabsKey(userId), true)) return false;
  // Without this a shorter list would leave old entries behind: three pages saved over five would
  // keep "3" and "4".
  for (const QString& name : reg.GetValueNames()) reg.DeleteValue(name);
  for (int i = 0; i < tabs.size(); ++i) reg.WriteString(QString::number(i), EncodeLastTab(tabs[i]));
  return true;
}

QStringList ReadLastTabs(int userId) {
  QStringList values;
  TRegistry reg;
  if (!reg.OpenKey(QLatin1Char('\\') + LastTabsKey(userId), true)) return values;
  for (const QString& name : reg.GetValueNames()) {
    // A value of another type is not a page: it is passed over.
    if (reg.GetDataType(name) == TRegDataType::rdString) values << reg.ReadString(name);
  }
  return values;
}

bool IsSkippedRestoreUrl(const QString& url) {
  return url.isEmpty() || url == QLatin1String("http:///") || url == QLatin1String(kAboutUrl) ||
         url == QLatin1String("about:blank") || velm::web::IsCommandAddress(url.trimmed());
}

unsigned char RestoredKind(int type) {
  // Only listed kinds reach the cast. An unchecked cast would cut a stored 300 down to 44 and pass
  // it on as a kind.
  switch (type) {
    case kPageFavorite:
    case kPagePopupTab:
    case kPageScheduled:
    case kPageSpider:
    case kPagePeel:
    case kPageCommandLine:
      return static_cast<unsigned char>(type);
    default:
      // Ordinary, and anything no sheet holds (a pop-up window, unknown numbers).
      return kPageOrdinary;
  }
}

QString HomePrefix(const QString& homeUrl) {
  const qsizetype scheme = homeUrl.indexOf(QLatin1String("://"));
  const qsizetype from = scheme >= 0 ? scheme + 3 : 2;
  const qsizetype slash = homeUrl.indexOf(QLatin1Char('/'), from);
  return slash >= 0 ? homeUrl.left(slash + 1) : homeUrl;
}

bool NothingOpenedYet(const QString& lastOpenedUrl) {
  return lastOpenedUrl == QLatin1String(kAboutUrl) || lastOpenedUrl == QLatin1String("about:blank");
}

bool RestoreLastTabEntries(const QStringList& values, const QString& homeUrl, RestoreState& state,
                           const RestoreOpener& open, const std::function<bool()>& pump) {
  const QString prefix = HomePrefix(homeUrl).toLower();
  QHash<int, int> restoredIds;  // saved id -> new page id
  for (const QString& value : values) {
    const LastTab tab = DecodeLastTab(value);
    if (IsSkippedRestoreUrl(tab.url)) continue;
    const int parent = tab.parentId > 0 ? restoredIds.value(tab.parentId, 0) : 0;
    // Only the first page opened takes over the active page. The addresses that mean "nothing
    // opened" are skipped above, so storing tab.url below makes this -1 for the rest.
    const int target = NothingOpenedYet(state.lastOpenedUrl) ? 0 : -1;
    const int id = open(tab, target, parent, RestoredKind(tab.type));
    // If saved page 7 opens as page 3, a later entry with parent 7 gets parent 3. The first of two
    // equal saved ids wins, and a failed page is not entered, so its children open without a
    // parent.
    if (tab.id > 0 && id > 0 && !restoredIds.contains(tab.id)) restoredIds.insert(tab.id, id);
    state.lastOpenedUrl = tab.url;
    // Every text contains an empty prefix, so without the first test a missing home address would
    // count as restored.
    if (!prefix.isEmpty() && tab.url.toLower().contains(prefix)) state.homeRestored = true;
    if (pump && !pump()) return false;
  }
  return true;
}

void RunFirstIdle(FirstIdleSteps& steps, QString& lastOpenedUrl, bool& homeRestored, const QString& ownCommandLine,
                  bool hasArguments) {
  const auto pump = [&] {
    steps.Pump();
    return !steps.Ending();
  };
  // The page of the command line goes first: the pages opened before it (the
  // last run's, the home page) load once it has loaded, and no events are
  // taken until it has started (they would start those pages' engines).
  const auto pumpBeforeCommandLine = [&] { return hasArguments ? !steps.Ending() : pump(); };
  if (hasArguments) steps.HoldPageLoads();
  steps.RepaintPanels();
  if (!pumpBeforeCommandLine()) return;
  // Both values must be reset before the restore: it reads the address to choose the first page's
  // target, and the home page decision below reads what it left in them.
  homeRestored = false;
  lastOpenedUrl = QString::fromLatin1(kAboutUrl);
  steps.RestoreLastTabs();
  if (!pumpBeforeCommandLine()) return;
  if (!steps.HomeUrlOn()) {
    if (steps.PageCount() == 1 && NothingOpenedYet(lastOpenedUrl)) steps.GoHome(0);
  } else if (!homeRestored) {
    // The home page uses the active page only while that is still unused; otherwise it gets a page
    // of its own, and a failed one (0) is left alone.
    if (steps.PageCount() <= 1 && NothingOpenedYet(lastOpenedUrl)) {
      steps.GoHome(0);
    } else if (const int page = steps.OpenInNewPage(); page > 0) {
      steps.GoHome(page);
    }
  }
  if (!pumpBeforeCommandLine()) return;
  if (hasArguments) {
    // Must come before the command line runs, or its page would wait with the held ones.
    steps.LeadPageLoads();
    lastOpenedUrl = steps.ExecuteCommandLine(ownCommandLine);
  }
  // Run twice: here, so that early remote pages are asked for before the held loads are released,
  // and again below.
  const auto runPending = [&] {
    QString text;
    while (steps.TakePendingUrl(&text)) lastOpenedUrl = steps.ExecuteCommandLine(text);
  };
  runPending();
  if (hasArguments) steps.FollowPageLoads();
  // The panels' lists load while the first pages' renderers start, ahead of
  // the window's first paint: only what the user starts reads them (a capture
  // session, a spider run), never a page that completes at the start.
  steps.LoadResultTabs();
  if (!pump()) return;
  steps.LoadEmailExclusions();
  if (!pump()) return;
  steps.FirstPagesStarted();
  if (!pump()) return;
  steps.EnableStop();
  if (!pump()) return;
  // Texts that came in during the pumps above are run before CommandsReady() lets new ones run at
  // once, so they are not overtaken.
  runPending();
  steps.CommandsReady();
  if (!pump()) return;
  if (!steps.FirstStart()) {
    steps.StartVersionCheck();
    if (!pump()) return;
  }
  steps.UpdateWindow();
  // No empty "Did you know..." box while there is no tip to show.
  if (steps.StartupTips() && steps.HasTips()) steps.ShowTips();
  // Comes last, so the timer does not start when an end or an exception cuts the sequence short.
  steps.StartScheduleTimer(kScheduleTimerMs);
}

}  // namespace velm
