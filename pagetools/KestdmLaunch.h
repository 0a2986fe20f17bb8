#pragma once
// The data module's link commands: launching the links of the active page
// (all, selected, like the selected one, a table row or column, the address
// in the selected text, the addresses in the clipboard) as background pages
// under the page they came from, the confirmation they share, and the URL
// exclusions that leave chosen links of a site out. Its actions are children
// of dmKestrova, so the bars, menus and shortcuts find them by name.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;
class TdmKestrova;
class TjuTabList;

namespace velm::web {
class Document;
}

class TKestrovaLinks : public QObject {
  Q_OBJECT
 public:
  explicit TKestrovaLinks(TdmKestrova* dm);
  // Goes with the data module; the global pointer goes with it.
  ~TKestrovaLinks() override;

  QAction *aAutolaunch, *aLaunchSelected, *aLaunchLinksLike, *aLaunchTableRow, *aLaunchTableColumn,
      *aAutolaunchBuffer, *aLaunchTextUrl, *aExcludeAddSelected, *aExcludeEditList, *aExcludeExclusion,
      *aAutoLaunchExclusions;

  // ---- Launching -------------------------------------------------------------
  // 0 open nothing, 1 at most max_links_autolaunch pages, 2 all of them.
  int ConfirmLaunchCount(int count);
  void aAutolaunchExecute();
  void aLaunchSelectedExecute();
  void aLaunchLinksLikeExecute();
  void aLaunchTableRowExecute() { LaunchTableLinks(true); }
  void aLaunchTableColumnExecute() { LaunchTableLinks(false); }
  void aLaunchTextUrlExecute();
  void aAutolaunchBufferExecute();
  // The plain text of the active page's selection ("" when there is none).
  QString SelectedPageText();
  // The common beginning of the links to launch or crawl like the selected
  // one, as the user confirmed it in "URL Link Targeting"; "" after Cancel.
  QString AskLikeUrlPrefix(const QString& address, const QStringList& links);

  // ---- URL exclusions ----------------------------------------------------------
  void SetUrlExclusions(bool on);
  void aExcludeAddSelectedExecute();
  void aExcludeEditListExecute();
  void aExcludeExclusionExecute();
  void aAutoLaunchExclusionsExecute();
  // The current user's exclude parts for pages of the address's host.
  QStringList ExcludePartsFor(const QString& pageUrl);

  // ---- What the commands reach (the program's by default; tests replace them) --
  std::function<TjuTabList*()> Pages;
  // Opens an address in a new background page under `parent` (0: none).
  std::function<int(const QString& url, int parent)> OpenPage;
  std::function<QWidget*()> DialogOwner;
  std::function<void(const QString& text)> ShowMessage;
  // InputQuery: false on Cancel, else *value holds the answer.
  std::function<bool(const QString& caption, const QString& prompt, QString* value)> InputQuery;
  std::function<QString()> ClipboardText;
  std::function<void()> ShowExclusionsEditor;
  std::function<void()> UpdateActions;

 private:
  void LaunchTableLinks(bool row);
  // The active page's id and document (null without a page).
  int ActivePageId() const;
  velm::web::Document ActiveDocument() const;
  // Drops the links that the user's rules exclude on the active page while
  // the exclusions are on (or always, with `always`).
  void ApplyExclusions(QStringList& links, bool always);
  // Opens the links in order under the page; `all` ignores the maximum.
  // Only addresses a page can show open as pages; "mailto:" links go to the
  // desktop's mail program (platform/shell's Mail) when it has one; the rest
  // ("javascript:", …) are left out.
  int OpenLinks(const QStringList& links, int parent, bool all);
  // The links that will open, in order; mail links only while a mail program
  // answers them, else they are left out and the user is told.
  QStringList LaunchableLinks(const QStringList& links);
  // Opens links LaunchableLinks gave.
  int OpenLaunchable(const QStringList& launchable, int parent, bool all);
  bool EnsureLoggedIn();

  TdmKestrova* dm_;
};

// Made with the data module's other commands at start-up; null before.
extern TKestrovaLinks* dmKestrovaLinks;
