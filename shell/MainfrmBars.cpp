// The main window's bars, built from the bar inventory: every entry finds its
// action in the module that owns it; an action whose feature is not in this
// program yet keeps its place, disabled, with a hint.
#include "components/TabImageList.h"
#include "components/Tabtree.h"
#include "shell/BarInventory.h"
#include "shell/RecentMenus.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/UnavailableHints.h"

#include "store/Kestdm.h"
#include "store/Picturelist.h"
#include "store/Settingsu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QToolButton>

namespace {

// Hint of an entry whose command comes with a later feature.
const QString kNotYet = QStringLiteral("Not available yet in this version.");

// Builds one icon from up to two pixmaps, so Qt can pick the better one for the size a bar asks
// for. A list that is null or too short is skipped. With index 40, a small list of 50 and a large
// list of 30, the icon holds only the small picture. The icon is null for a negative index or when
// neither list has the picture, which ShowActionPicture checks.
QIcon CommandIcon(int index, const velm::PictureList* small, const velm::PictureList* large) {
  if (index < 0) return {};
  QIcon icon;
  for (const velm::PictureList* list : {small, large})
    if (list && index < list->Count()) icon.addPixmap(QPixmap::fromImage(list->Picture(index)));
  return icon;
}

}  // namespace

namespace velm {
// Replaces a button's default action without leaving the old one behind. QToolButton adds a
// default action to its own action list and keeps the former one there, where it would count as an
// entry of the button's drop-down menu. The new action is set first, so removing the old one does
// not clear the default.
void SwapDefaultAction(QToolButton* button, QAction* action) {
  if (!button || button->defaultAction() == action) return;
  QAction* old = button->defaultAction();
  button->setDefaultAction(action);
  if (old && old != action) button->removeAction(old);
}
}  // namespace velm

// Looks an action up by object name, in a fixed order where the first match wins: the actions port
// (for owner Main only), the data module, then the window itself. An action of owner Main that the
// port does not know is still looked for in the other two. Returns null when no place has it.
QAction* TfrmMain::FindAction(const QString& name, velm::ActionOwner owner) {
  QAction* a = nullptr;
  if (owner == velm::ActionOwner::Main)
    if (velm::ActionsPort* actions = velm::actionsPort.Get()) a = actions->FindAction(name);
  if (!a && dmKestrova) {
    a = dmKestrova->findChild<QAction*>(name);
    // Actions the data module keeps outside its object tree.
    if (!a)
      for (QAction* own : {dmKestrova->aLogin, dmKestrova->aLogout, dmKestrova->aExtPlovercrest,
                           dmKestrova->aExtKeensight})
        if (own && own->objectName() == name) a = own;
  }
  // Only direct children, so actions held by bars or menus inside the window do not match. The
  // placeholders BarAction makes are direct children, so they are found here.
  if (!a) a = findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
  return a;
}

// Returns an action for an entry in every case, making a disabled placeholder when none is found.
// The placeholder is named and parented to the window, so a second entry with the same name gets
// it back from FindAction instead of a duplicate.
QAction* TfrmMain::BarAction(const velm::BarEntry& entry) {
  if (QAction* a = FindAction(entry.name, entry.owner)) return a;
  // Not in this program yet: the entry keeps its place, disabled.
  auto* a = new QAction(entry.caption, this);
  a->setObjectName(entry.name);
  a->setEnabled(false);
  a->setToolTip(kNotYet);
  a->setStatusTip(kNotYet);
  // MainWindowCommands::RunAction reads this property to log why a command could not run.
  a->setProperty("Unavailable", kNotYet);
  return a;
}

// Puts the picture numbered by the action's "ImageIndex" property on the action. Without the
// property the icon is left as it is.
void TfrmMain::ShowActionPicture(QAction* a) {
  const QVariant index = a->property("ImageIndex");
  if (!index.isValid()) return;
  const QIcon icon = CommandIcon(index.toInt(), smallPictures_, largePictures_);
  // A negative number, such as -1, clears the icon on purpose. A number from 0 up that neither
  // list holds gives a null icon too, but then the present icon stays.
  if (!icon.isNull() || index.toInt() < 0) a->setIcon(icon);
}

// Adds an action to a bar, menu or the window and registers it for picture changes. An action may
// come here several times, once for each bar that shows it.
void TfrmMain::AddBarAction(QWidget* container, QAction* a) {
  container->addAction(a);
  // Shortcuts work wherever the focus is in the window.
  if (!actions().contains(a)) addAction(a);
  // pictured_ holds each action once. ApplyImageList and SetLargeImages walk it to redraw the
  // icons after a picture list changes.
  if (!pictured_.contains(a)) {
    pictured_ << a;
    a->installEventFilter(this);  // a new picture number shows at once
    ShowActionPicture(a);
  }
}

// Creates the bars, fills them in one pass over the inventory and then docks them. The pass
// depends on order: a submenu's entry must come before the entries placed in it, since they find
// it by its path in the menus map. An entry whose path is not there yet lands on its bar or on the
// menu bar instead.
void TfrmMain::CreateBars() {
  bmMain = new velm::BarManager(this);
  bmMain->OnBarVisibleChange = [this](velm::Bar* b) { bmMainBarVisibleChange(b); };
  bmMain->OnDocking = [this](velm::Bar* b, velm::BarDockControl* d, velm::DockingStyle s, bool& allow) {
    bmMainDocking(b, d, s, allow);
  };
  bmMain->OnBarBeforeReset = [this](velm::Bar* b) { bmMainBarBeforeReset(b); };
  bmMain->OnBarDockingStyleChange = [this](velm::Bar* b) { bmMainBarDockingStyleChange(b); };
  // Set before the inventory is read, because AddBarAction draws pictures from these lists at
  // once.
  smallPictures_ = &velm::CommandPictures().ilNavigate16;
  largePictures_ = &velm::CommandPictures().ilNavigate24;
  // Bars are numbered by their place in this list. The numbers used below, in the inventory's bar
  // field and in MainfrmCommands.cpp rely on that order.
  for (const QString& caption : velm::BarCaptions()) bmMain->AddBar(caption);

  auto* menuBar = new QMenuBar(bmMain->Bars(0));
  // DropMainMenu finds the menu bar by this name.
  menuBar->setObjectName(QStringLiteral("mmMain"));
  // Keeps the menus inside bar 0 on platforms that would otherwise move them to the system's own
  // menu bar.
  menuBar->setNativeMenuBar(false);
  bmMain->Bars(0)->addWidget(menuBar);
  bmMain->Bars(2)->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bmMain->Bars(2)->setIconSize(QSize(24, 24));
  bmMain->Bars(1)->setIconSize(QSize(16, 16));
  // The spider page's bars sit in the narrow side panel: small pictures, so
  // each shows all its commands at the panel's width.
  bmMain->Bars(6)->setIconSize(QSize(16, 16));
  bmMain->Bars(7)->setIconSize(QSize(16, 16));

  recentMenus_ = new velm::shell::RecentMenus(this);
  // Takes over a setting that may have been stored before this object existed;
  // SetMenusShowRecentItemsFirst only keeps the value until then.
  recentMenus_->SetEnabled(MenusShowRecentItemsFirst);
  QHash<QString, QMenu*> menus;  // by submenu path
  for (const velm::BarEntry& entry : velm::BarInventory()) {
    velm::Bar* bar = bmMain->Bars(entry.bar);
    QMenu* parentMenu = entry.menu.isEmpty() ? nullptr : menus.value(entry.menu);
    QWidget* container = parentMenu ? static_cast<QWidget*>(parentMenu)
                         : entry.bar == 0 ? static_cast<QWidget*>(menuBar)
                                          : static_cast<QWidget*>(bar);
    // The separator goes in front of the entry, into the same menu or bar the entry will join.
    if (entry.group) {
      if (parentMenu) parentMenu->addSeparator();
      else if (entry.bar == 0) menuBar->addSeparator();
      else bar->addSeparator();
    }
    // Names a new menu, places it and records its path so that later entries can go into it.
    // Without a parent menu it goes on the menu bar, whatever bar the entry names.
    auto addMenu = [&](QMenu* m) {
      m->setObjectName(entry.name);
      if (parentMenu) parentMenu->addMenu(m);
      else menuBar->addMenu(m);
      menus.insert(velm::SubmenuPath(entry), m);
      velm::shell::ShowUnavailableHints(m);
      return m;
    };
    switch (entry.kind) {
      case velm::BarEntryKind::Submenu:
        // Only menus of this kind are followed for recent items; the Container and List menus
        // below are not.
        recentMenus_->Follow(addMenu(new QMenu(entry.caption, this)));
        break;
      case velm::BarEntryKind::Container:
        miFav = addMenu(new QMenu(entry.caption, this));
        break;
      case velm::BarEntryKind::List:
        // This entry makes no menu of its own, so it has to name a submenu that already exists;
        // parentMenu would be null otherwise.
        if (entry.name == QLatin1String("miSkins")) {
          // The list fills the "Skins" submenu that holds it.
          miSkins = parentMenu;
          connect(miSkins, &QMenu::aboutToShow, this, [this] { miSkinsGetData(); });
        } else if (entry.name == QLatin1String("dxmiPages")) {
          dxmiPages = addMenu(new QMenu(entry.caption, this));
          connect(dxmiPages, &QMenu::aboutToShow, this, [this] { dxmiPagesGetData(); });
        } else if (entry.name == QLatin1String("miToolbars")) {
          miToolbars = addMenu(new QMenu(entry.caption, this));
          connect(miToolbars, &QMenu::aboutToShow, this, [this] { miToolbarsGetData(); });
        }
        break;
      case velm::BarEntryKind::Check: {
        // Created here directly, without a lookup by BarAction. It also bypasses AddBarAction, so
        // it is not registered for pictures.
        auto* a = new QAction(entry.caption, this);
        a->setObjectName(entry.name);
        a->setCheckable(true);
        container->addAction(a);
        break;
      }
      case velm::BarEntryKind::Widget: {
        cbAddress = new QComboBox(bar);
        cbAddress->setEditable(true);
        // Text entered by the user is not added to the drop-down list by Qt itself.
        cbAddress->setInsertPolicy(QComboBox::NoInsert);
        cbAddress->setObjectName(QStringLiteral("cbAddress"));
        CreateAddressBox();
        // addWidget returns the action that stands for the widget on the bar. The inventory name
        // goes on that action, while the combo box keeps its own name.
        bar->addWidget(cbAddress)->setObjectName(entry.name);
        break;
      }
      case velm::BarEntryKind::Progress:
        dxmiStatusProgress = new QProgressBar(bar);
        dxmiStatusProgress->setObjectName(entry.name);
        dxmiStatusProgress->setRange(0, 100);
        dxmiStatusProgress->setValue(0);
        // This is fixed text, not Qt's %p placeholder, so setValue alone does not change the
        // figure shown; the format has to be set along with it.
        dxmiStatusProgress->setFormat(QStringLiteral("0%"));
        dxmiStatusProgress->setMaximumWidth(120);
        bar->addWidget(dxmiStatusProgress)->setObjectName(entry.name);
        break;
      case velm::BarEntryKind::Static:
        dxmiStatusZone = new QToolButton(bar);
        dxmiStatusZone->setObjectName(entry.name);
        dxmiStatusZone->setText(entry.caption);
        dxmiStatusZone->setAutoRaise(true);
        dxmiStatusZone->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(dxmiStatusZone)->setObjectName(entry.name);
        break;
      case velm::BarEntryKind::Action: {
        QAction* a = BarAction(entry);
        // Hides the action itself, so it disappears from every bar and menu that shows it, not
        // just from this one.
        if (entry.hidden) a->setVisible(false);
        // The label stands on the bar in place of the action. The action does not pass through
        // AddBarAction, so picture changes do not reach it.
        if (entry.bar == 4 && entry.name == QLatin1String("aStatusText")) {
          // The status text is a label that follows the action's caption.
          dxmiStatus = new QLabel(a->text(), bar);
          dxmiStatus->setObjectName(QStringLiteral("dxmiStatus"));
          dxmiStatus->setTextFormat(Qt::PlainText);  // status texts come from pages
          connect(a, &QAction::changed, dxmiStatus, [this, a] { dxmiStatus->setText(a->text()); });
          bar->addWidget(dxmiStatus)->setObjectName(entry.name);
        } else if ((entry.bar == 1 || entry.bar == 2) && entry.name == QLatin1String("aWebRefresh")) {
          // The Stop/Refresh button: Stop while the page loads, Refresh otherwise.
          auto* button = new QToolButton(bar);
          button->setDefaultAction(a);
          button->setToolButtonStyle(bar->toolButtonStyle());
          button->setAutoRaise(true);
          (entry.bar == 1 ? tbbStopRefresh2 : tbbStopRefresh) = button;
          bar->addWidget(button)->setObjectName(entry.name);
          // The window is the container here because the button already shows the action; adding
          // it to the bar as well would produce a second button. Shortcuts and pictures still work
          // this way.
          AddBarAction(this, a);
          if (entry.bar == 2) button->setProperty("LargeImageIndex", 4);
        } else if ((entry.bar == 1 || entry.bar == 2) && entry.name == QLatin1String("sSettings")) {
          // The Settings buttons drop down the settings profiles.
          auto* button = new QToolButton(bar);
          button->setDefaultAction(a);
          button->setToolButtonStyle(bar->toolButtonStyle());
          button->setAutoRaise(true);
          // A click on the button runs the action, and only the arrow opens the menu.
          button->setPopupMode(QToolButton::MenuButtonPopup);
          // Both Settings buttons share one menu, which SettingsMenu creates on the first call.
          button->setMenu(SettingsMenu());
          bar->addWidget(button)->setObjectName(entry.name);
          AddBarAction(this, a);
        } else if (entry.bar == 2 &&
                   (entry.name == QLatin1String("aWebBack") || entry.name == QLatin1String("aWebForward"))) {
          // The large Back and Forward buttons drop down the page's history.
          auto* button = new QToolButton(bar);
          button->setDefaultAction(a);
          button->setToolButtonStyle(bar->toolButtonStyle());
          button->setAutoRaise(true);
          button->setPopupMode(QToolButton::MenuButtonPopup);
          button->setMenu(HistoryMenu(entry.name == QLatin1String("aWebBack")));
          bar->addWidget(button)->setObjectName(entry.name);
          AddBarAction(this, a);
        } else if (entry.bar == 2 && entry.name == QLatin1String("aSettingsPopups")) {
          dxmiPopups = new QToolButton(bar);
          dxmiPopups->setObjectName(QStringLiteral("dxmiPopups"));
          dxmiPopups->setDefaultAction(a);
          dxmiPopups->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
          dxmiPopups->setAutoRaise(true);
          bar->addWidget(dxmiPopups)->setObjectName(entry.name);
          AddBarAction(this, a);
          // Must follow setDefaultAction, which puts the action's own icon on the button; this
          // call may then replace it with the large picture.
          if (dmKestrova) SetPopupsLargeImage(velm::ActionImageIndex(a));
        } else {
          // The ordinary case: the bar or menu makes its own item for the action.
          AddBarAction(container, a);
          // The blocked pop-ups and advertisements counters are their captions.
          if (entry.bar == 4 && (entry.name == QLatin1String("aStatusAdsBlocked") ||
                                 entry.name == QLatin1String("aStatusPopupsBlocked")))
            bar->ShowCaptionBeside(a);
        }
        if (entry.name == QLatin1String("aWebGo")) aWebGo = a;
        break;
      }
    }
  }
  // The key has to match the submenu path exactly, with its three trailing spaces; otherwise
  // miMain is null.
  miMain = menus.value(QStringLiteral("&File   "));

  // Menus the pages list fills; the page's own tab menu and the security button.
  for (int i = 0; i < bmMain->BarCount(); ++i) {
    velm::Bar* b = bmMain->Bars(i);
    // Records what the inventory put on each bar. It is taken after the loop, so no entry is left
    // out, and actions added to the bar later are not part of it.
    b->DesignActions = b->actions();
  }
  bmMain->DockBar(bmMain->Bars(0), dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(1), dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(2), dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(3), dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(4), dockStatus, velm::DockingStyle::Bottom);
  bmMain->DockBar(bmMain->Bars(5), dockFavorites, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(6), dockSpiderRun, velm::DockingStyle::Top);
  bmMain->DockBar(bmMain->Bars(7), dockSpiderTabs, velm::DockingStyle::Top);
  bmMain->Bars(1)->SetShown(false);  // the large main bar shows by default

  // The security button's menu: the page's security options.
  for (const char* name : {"aFileSecurityAXDownload", "aFileSecurityAXRun", "aFileSecurityJava", "aFileSecurityNoCache",
                           "aFileSecuritySilent", "aFileSecurityScript", "aFileSecurityScriptErrorDialog"})
    if (QAction* a = FindAction(QLatin1String(name))) pmSequrity->addAction(a);
  velm::shell::ShowUnavailableHints(pmSequrity);

  // The data module's commands that have no place on a bar answer their
  // shortcuts here (the pop-up and ad logs and managers are on the Tools menu).
  if (dmKestrova)
    for (QAction* a : {dmKestrova->aPopupManager, dmKestrova->aPopupLog, dmKestrova->aAdsManager, dmKestrova->aAdsLog,
                       dmKestrova->aAliases, dmKestrova->aSchedule})
      if (a && !actions().contains(a)) addAction(a);
}

// Creates the menu once and returns the same one afterwards, so the aboutToShow handler is
// connected a single time.
QMenu* TfrmMain::SettingsMenu() {
  if (pmSettings) return pmSettings;
  pmSettings = new QMenu(this);
  pmSettings->setObjectName(QStringLiteral("pmSettings"));
  // The profile list, filled each time the menu opens, then the profile commands.
  connect(pmSettings, &QMenu::aboutToShow, this, [this] { Guard(__LINE__, [this] { dxmiSettingsProfilesGetData(); }); });
  return pmSettings;
}

// Rebuilds the profile menu at each opening, so it shows the profiles as they are at that moment.
// Without a data module the profiles are still listed, with an empty current name, but the
// handlers below do nothing.
void TfrmMain::dxmiSettingsProfilesGetData() {
  pmSettings->clear();
  TKestrovaSettings* s = dmKestrova;
  const velm::SettingsProfileList list = velm::ListSettingsProfiles(s ? s->SettingsProfile : QString());
  // An action group is exclusive by default, so checking one profile unchecks the others.
  auto* group = new QActionGroup(pmSettings);
  for (int i = 0; i < list.entries.size(); ++i) {
    const velm::SettingsProfileEntry entry = list.entries[i];
    QAction* a = pmSettings->addAction(entry.label);
    a->setCheckable(true);
    // If selected matches no position in the list, no profile is checked.
    a->setChecked(i == list.selected);
    group->addAction(a);
    // The entry is captured by value because the list is gone when the user clicks. The data
    // module is checked again at that time for the same reason.
    connect(a, &QAction::triggered, this, [this, entry] {
      Guard(__LINE__, [&] {
        if (dmKestrova) velm::ChooseSettingsProfile(*dmKestrova, entry.keyName);
      });
    });
  }
  QMenu* remove = pmSettings->addMenu(QStringLiteral("Delete profile..."));
  remove->setEnabled(!list.entries.isEmpty());
  for (const velm::SettingsProfileEntry& entry : list.entries)
    connect(remove->addAction(entry.label), &QAction::triggered, this, [this, entry] {
      Guard(__LINE__, [&] {
        if (dmKestrova) velm::DeleteSettingsProfile(*dmKestrova, entry.keyName, entry.label);
      });
    });
  // The save action belongs to the data module, so the clear() at the next opening takes it off
  // the menu without deleting it.
  if (s && s->aSettingsSave) pmSettings->addAction(s->aSettingsSave);
}

void TfrmMain::miToolbarsGetData() {
  Guard(__LINE__, [this] {
    miToolbars->clear();
    for (int i = 0; i < bmMain->BarCount(); ++i) {
      velm::Bar* bar = bmMain->Bars(i);
      QAction* a = miToolbars->addAction(bar->Caption());
      a->setCheckable(true);
      a->setChecked(bar->Shown());
      // Uses triggered, which setChecked does not emit, so only a user's choice changes a bar. The
      // captured number is the bar's position, as SetBarVisible expects.
      connect(a, &QAction::triggered, this, [this, i](bool on) { SetBarVisible(i, on); });
    }
  });
}

// ---- Settings window: pictures and menus ------------------------------------------------

void TfrmMain::ApplyImageList(velm::PictureList* list) {
  if (!list) return;
  // The side panel takes only small pictures, so this method refreshes it too, unlike
  // SetLargeImages.
  smallPictures_ = list;
  for (QAction* a : pictured_) ShowActionPicture(a);
  ShowPanelPictures();
}

// Copies the small pictures into the list the panel's tabs use. Does nothing until both the
// pictures and the tab control exist.
void TfrmMain::ShowPanelPictures() {
  // The side panel's tabs show the small pictures (the unnamed tabs have only them).
  if (!smallPictures_ || !TabControlPanels) return;
  // Made once, with the size of the first list applied, and reused for later lists.
  if (!panelPictures_) panelPictures_ = new velm::TabImageList(smallPictures_->Size(), smallPictures_->Size(), this);
  for (int i = 0; i < smallPictures_->Count(); ++i) {
    const QPixmap picture = QPixmap::fromImage(smallPictures_->Picture(i));
    // Pictures already held are replaced in place and further ones appended. With 40 held and 50
    // in the new list, 0 to 39 are replaced and 40 to 49 added.
    if (i < panelPictures_->Count()) panelPictures_->Replace(i, picture);
    else panelPictures_->Add(picture);
  }
  TabControlPanels->SetIconImages(panelPictures_);
}

void TfrmMain::SetLargeImages(velm::PictureList* list) {
  if (!list) return;
  largePictures_ = list;
  for (QAction* a : pictured_) ShowActionPicture(a);
}

// Gives the pop-ups button a large picture apart from its action's icon. The number is kept as a
// property on the button, where PopupsLargeImage reads it. A negative index removes the property
// and restores the action's icon.
void TfrmMain::SetPopupsLargeImage(int index) {
  if (!dxmiPopups) return;
  if (index < 0) {
    // Back to the command's own picture.
    dxmiPopups->setProperty("LargeImageIndex", QVariant());
    if (QAction* a = dxmiPopups->defaultAction()) dxmiPopups->setIcon(a->icon());
    return;
  }
  // A number beyond the list changes neither the picture nor the stored number.
  if (!largePictures_ || index >= largePictures_->Count()) return;
  dxmiPopups->setProperty("LargeImageIndex", index);
  dxmiPopups->setIcon(QIcon(QPixmap::fromImage(largePictures_->Picture(index))));
}

// Returns -1 when there is no button or no picture of its own is set, a value SetPopupsLargeImage
// accepts as a reset.
int TfrmMain::PopupsLargeImage() const {
  const QVariant index = dxmiPopups ? dxmiPopups->property("LargeImageIndex") : QVariant();
  return index.isValid() ? index.toInt() : -1;
}

void TfrmMain::SetMenuAnimation(int animation) {
  // 0 none, 1 random, 2 slide, 3 unfold: Qt offers a slide and a fade.
  MenuAnimation = animation;
  if (animation != 0) QApplication::setEffectEnabled(Qt::UI_General, true);  // effects play only with it
  // 2 gives the slide, 1 and 3 the fade, and 0 turns both off. The general switch is only turned
  // on above, not off, because it governs the effects of the whole application.
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, animation == 2);
  QApplication::setEffectEnabled(Qt::UI_FadeMenu, animation == 1 || animation == 3);
}

void TfrmMain::SetMenusShowRecentItemsFirst(bool on) {
  // Stored first, so a call made before CreateBars still takes effect when the menus are built.
  MenusShowRecentItemsFirst = on;
  if (recentMenus_) recentMenus_->SetEnabled(on);
}
void TfrmMain::SetFavoritesTreeHotTrack(bool hotTrack) {
  FavoritesTreeHotTrack = hotTrack;
  // The sheet takes the setting itself when it is made later.
  if (velm::favoritesTreePort.Installed()) velm::favoritesTreePort.Get()->SetHotTrack(hotTrack);
}
