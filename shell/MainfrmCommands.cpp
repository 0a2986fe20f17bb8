/*
 * Carries out command links on the main window and finds the screen area of the part a flash
 * should mark. A command arrives as text, waits for the next turn of the event loop and is then
 * parsed by the free function RunZazivCommand, which calls back into the methods here. Those
 * methods act through frmMain, dmKestrova and the ports, and check for a missing one before use. A
 * flash goes the same way: Flash starts it and hands over this object, which supplies the form and
 * the rectangle. Measuring can open side panels, so it changes what the user sees.
 */
#include "shell/MainfrmCommands.h"

#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmPageManager.h"
#include "shell/ShellPorts.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace velm::shell {

namespace {

void WriteLog(const QString& text) {
  if (dmKestrova) dmKestrova->WriteLog(text);
}

// Bars of bmMain by number.
constexpr int kBarMainMenu = 0, kBarMainSmall = 1, kBarMainLarge = 2, kBarStatus = 4, kBarFavorites = 5;

// A Windows colour value (red in the lowest byte) as a colour.
QColor FromColorRef(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// The control of an action on a bar, or the control itself.
QWidget* ItemOf(velm::Bar* bar, QAction* action) { return bar && action ? bar->widgetForAction(action) : nullptr; }

}  // namespace

// The instance is created on first use and lives until the program ends, so the delayed call in
// RunZazivCommand can hold a plain pointer to it.
MainWindowCommands& CommandLinks() {
  static MainWindowCommands commands;
  return commands;
}

// The window is the timer's context object, so a command still waiting when the window is
// destroyed is dropped. Before there is a window, the application object takes that role.
void MainWindowCommands::RunZazivCommand(const QString& command) {
  // Runs once the browser's navigation event has returned: a command may
  // open a modal window or close the very page whose event brought it.
  QTimer::singleShot(0, frmMain ? static_cast<QObject*>(frmMain) : qApp, [this, command] {
    // An exception must not escape into Qt's event loop, so a failed command is logged, cut to its
    // first 200 characters.
    try {
      // The velm:: prefix is needed: without it the name would mean this method itself.
      velm::RunZazivCommand(command, *this);
    } catch (const std::exception& e) {
      WriteLog(QStringLiteral("A command link failed: ") + command.left(200) + QStringLiteral(": ") +
               QString::fromLocal8Bit(e.what()));
    }
  });
}

void MainWindowCommands::Flash(const QString& element) {
  if (!frmMain) return;
  // Raised before the start, so each flash gets a number of its own.
  ++FlashCounter;
  const int style = dmKestrova ? dmKestrova->flash : 1;
  // Without a data module the default colour applies: 3394815 is 0x33CCFF, which FromColorRef
  // reads from the lowest byte up as red 255, green 204, blue 51.
  const QColor colour = FromColorRef(dmKestrova ? dmKestrova->flash_bgcolor : 3394815);
  TKestrovaFlash::Start(FlashCounter, element, kFlashStartDuration, style, colour, *this);
}

// Runs an action by name as if the user had chosen it. A missing or disabled one is only logged;
// for a placeholder made by BarAction the log line ends with its "Unavailable" hint.
void MainWindowCommands::RunAction(const QString& name) {
  QAction* a = frmMain ? frmMain->FindAction(name) : nullptr;
  if (!a || !a->isEnabled()) {
    const QString why = a ? a->property("Unavailable").toString() : QString();
    WriteLog(QStringLiteral("A command link's command is not available: ") + name +
             (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")")));
    return;
  }
  a->trigger();
}

// Opens a side panel by name; an unknown name does nothing. The numbers are sheet positions: 0
// favorites, 2 pages, 4 spider.
void MainWindowCommands::ShowPanel(const QString& sheet) {
  if (!frmMain) return;
  if (sheet == QLatin1String("favorites")) {
    frmMain->ShowFavoritesPanel(true);
    frmMain->ShowPanelSheet(0);
  } else if (sheet == QLatin1String("spider")) {
    frmMain->ShowSpiderPanel(true);
    frmMain->ShowPanelSheet(4);
  } else if (sheet == QLatin1String("pages")) {
    frmMain->ShowPanelSheet(2);
  } else if (sheet == QLatin1String("phonedisc")) {
    frmMain->ShowPhoneDiscPanel();
  }
}

void MainWindowCommands::HidePanels() {
  if (frmMain) frmMain->ShowAdvancedPanel(false);
}

void MainWindowCommands::SetStatusBarShown(bool shown) {
  if (!frmMain) return;
  velm::Bar* bar = frmMain->bmMain->Bars(kBarStatus);
  if (!bar) return;
  bar->SetShown(shown);
  // The check mark follows what the bar reports, not the value asked for, so the two agree even if
  // the bar did not change.
  if (frmMain->aViewStatusBar) frmMain->aViewStatusBar->setChecked(bar->Shown());
}

void MainWindowCommands::SetUrlExclusions(bool on) {
  if (dmKestrova) dmKestrova->SetUrlExclusions(on);
}

void MainWindowCommands::DropMainMenu(const QString& menuName) {
  if (!frmMain) return;
  auto* menuBar = frmMain->findChild<QMenuBar*>(QStringLiteral("mmMain"));
  auto* menu = frmMain->findChild<QMenu*>(menuName);
  // Only a menu placed directly on the menu bar can be dropped. The name of a nested submenu is
  // found by findChild but ignored here.
  if (!menuBar || !menu || !menuBar->actions().contains(menu->menuAction()) || !menuBar->isVisible()) return;
  // Opened as if the user had chosen it: the bar takes the focus, the menu drops down.
  menuBar->setFocus(Qt::ShortcutFocusReason);
  menuBar->setActiveAction(menu->menuAction());
}

void MainWindowCommands::CloseActivePageLater() {
  // Commands already run after the page's event (RunZazivCommand).
  if (frmMain && frmMain->aFileCloseTab && frmMain->aFileCloseTab->isEnabled()) frmMain->aFileCloseTab->trigger();
}

// Returns 0 when no lookup is connected.
int MainWindowCommands::FavoriteOfGuid(const QString& guid) {
  FavoriteLookupPort* favorites = favoriteLookupPort.Get();
  return favorites ? favorites->VisibleFavoriteDbidOfGuid(guid) : 0;
}

// False means nothing was launched, so the caller can still open the link's address. True means
// only that the launcher was called.
bool MainWindowCommands::LaunchFavorite(int favorite) {
  FavoriteLaunchPort* launcher = favoriteLaunchPort.Get();
  if (!launcher) {
    WriteLog(QStringLiteral("A favourite's command link: the launcher is not connected; the link's address opens."));
    return false;
  }
  launcher->LaunchFavorite(favorite, 0, 0, 0);
  return true;
}

void MainWindowCommands::OpenInActivePage(const QString& url) {
  ::NavigatePage(url, 0, 0, kPageOrdinary, -1, false, 0);
}

void MainWindowCommands::RefuseAddress(const QString& url) {
  WriteLog(QStringLiteral("A command link's address was refused (not a web address): ") + url.left(200));
}

void MainWindowCommands::ShowMessage(const QString& text) {
  if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, text);
}

// Gives no form while the window is closing or without a data module, so a flash has nothing to
// draw on then.
QWidget* MainWindowCommands::FlashForm() {
  return frmMain && !frmMain->Closing && dmKestrova ? frmMain : nullptr;
}

// Turns an element key into a rectangle in window coordinates. The branches choose a control and a
// rectangle in that control's own coordinates, and the end maps it to the window. Keys for panel
// parts first bring their panel and sheet to the front, since a hidden control cannot be measured.
// On false, formRect is left untouched.
bool MainWindowCommands::MeasureFlashElement(const QString& key, QRect* formRect) {
  TfrmMain* w = frmMain;
  if (!w) return false;
  velm::BarManager* bars = w->bmMain;
  auto showFavorites = [w] {
    w->ShowFavoritesPanel(true);
    w->ShowPanelSheet(0);
  };
  auto showPages = [w] {
    w->ShowPanelSheet(2);
    w->ShowFavoritesPanel(false);
  };
  auto showSpider = [w] {
    w->ShowAdvancedPanel(true);
    w->ShowPanelSheet(4);
  };
  // A QRect made from two points includes both corners. For a control of 200 by 30, barInset runs
  // from (1,1) to (190,25), a size of 190 by 25, while fromOne keeps 200 by 30 but starts at
  // (1,1).
  auto barInset = [](QWidget* c) { return QRect(QPoint(1, 1), QPoint(c->width() - 10, c->height() - 5)); };
  auto whole = [](QWidget* c) { return QRect(0, 0, c->width(), c->height()); };
  auto fromOne = [](QWidget* c) { return QRect(QPoint(1, 1), QPoint(c->width(), c->height())); };

  QWidget* control = nullptr;
  QRect rect;
  velm::Bar* status = bars->Bars(kBarStatus);
  // Accepts null, so a part that does not exist ends in the false return below.
  auto item = [&](QWidget* c) {
    control = c;
    if (c) rect = whole(c);
  };
  if (key == QLatin1String("statusbar/popups")) item(ItemOf(status, w->FindAction(QStringLiteral("aStatusPopupsBlocked"))));
  else if (key == QLatin1String("statusbar/status")) item(w->dxmiStatus);
  else if (key == QLatin1String("statusbar/ads")) item(ItemOf(status, w->FindAction(QStringLiteral("aStatusAdsBlocked"))));
  else if (key == QLatin1String("statusbar/https")) item(ItemOf(status, w->aStatusHttps));
  else if (key == QLatin1String("statusbar/zone")) item(w->dxmiStatusZone);
  else if (key == QLatin1String("statusbar/progress")) item(w->dxmiStatusProgress);
  else if (key == QLatin1String("statusbar/")) {
    control = status;
    rect = barInset(status);
  } else if (key == QLatin1String("address/")) {
    control = w->cbAddress;
    // Grows the rectangle by one pixel on each side, so it surrounds the box.
    if (control) rect = whole(control).adjusted(-1, -1, 1, 1);
  } else if (key == QLatin1String("menu/")) {
    control = bars->Bars(kBarMainMenu);
    rect = barInset(control);
  } else if (key == QLatin1String("favorites/buttons")) {
    // This key has to be tested before the general "favorites/" prefix further down, which would
    // match it as well.
    showFavorites();
    control = bars->Bars(kBarFavorites);
    rect = fromOne(control);
  } else if (key.startsWith(QLatin1String("pages/"))) {
    showPages();
    PageManagerSheet* sheet = w->pageManager;
    // A "pages/" key with an unknown ending gives the whole sheet.
    control = !sheet                                     ? nullptr
              : key == QLatin1String("pages/buttons")   ? static_cast<QWidget*>(sheet->tbPagesTree)
              : key == QLatin1String("pages/tree")      ? static_cast<QWidget*>(sheet->treePages)
              : key == QLatin1String("pages/status")    ? sheet->pPagesStatus
                                                         : static_cast<QWidget*>(sheet);
    if (control) rect = fromOne(control);
  } else if (key == QLatin1String("nav_bar/")) {
    velm::Bar* small = bars->Bars(kBarMainSmall);
    velm::Bar* large = bars->Bars(kBarMainLarge);
    // The small bar is preferred if both are visible; with neither visible the measurement fails.
    control = small && small->isVisible() ? small : large && large->isVisible() ? large : nullptr;
    if (control) rect = barInset(control);
  } else if (key == QLatin1String("exp_panel/")) {
    control = w->tbExp;
    rect = QRect(QPoint(0, 0), QPoint(control->width() - 3, control->height() - 5));
  } else if (key.startsWith(QLatin1String("favorites/"))) {
    showFavorites();
    QWidget* part = key == QLatin1String("favorites/tree")     ? w->pKestrovaFavorites->findChild<QWidget*>(QStringLiteral("treeSF"))
                    : key == QLatin1String("favorites/status") ? w->pKestrovaFavorites->findChild<QWidget*>(QStringLiteral("sbFav"))
                                                               : nullptr;
    // Falls back to the whole favorites panel when the named part is not found.
    item(part ? part : w->pKestrovaFavorites);
  } else if (key == QLatin1String("adv_panel/")) {
    w->ShowAdvancedPanel(true);
    item(w->pcPanels);
  } else if (key == QLatin1String("browser/")) {
    item(w->PageControl);
  } else if (key == QLatin1String("tabs/")) {
    item(w->TabControl);
    if (control) rect = control->contentsRect();
  } else if (key == QLatin1String("search/results/")) {
    showSpider();
    item(w->pcSpider ? static_cast<QWidget*>(w->pcSpider) : w->tshSpider);
  } else if (key == QLatin1String("search/")) {
    showSpider();
    item(w->tshSpider);
  }
  // Covers unknown keys, hidden controls and controls that sit in another window, such as a
  // floating bar. The window test also ensures that mapTo gets an ancestor of the control, which
  // it requires.
  if (!control || !control->isVisible() || !control->window() || control->window() != w) return false;
  *formRect = QRect(control->mapTo(w, rect.topLeft()), rect.size());
  return true;
}

}  // namespace velm::shell
