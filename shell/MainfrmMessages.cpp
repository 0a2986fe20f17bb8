// The application's message handler: every event of the GUI thread passes it
// first, whatever widget it is for and inside modal loops too. It takes the
// program's own messages, a close sent to a page's browser, and the program's
// keyboard shortcuts wherever the focus is, web pages included.
#include "shell/Mainfrm.h"

#include "components/Qenpopuplookupcontrol.h"
#include "components/Tabtree.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/ProgramMessages.h"
#include "shell/ShellPorts.h"
#include "shell/ShortcutCommandsPort.h"
#include "shell/TabuNode.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace velm::shell {

namespace {

class AppMessageHook : public QObject {
 public:
  explicit AppMessageHook(TfrmMain* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return window_->AppMessage(watched, event); }

 private:
  TfrmMain* window_;
};

// The widget a key goes to first: the focus widget, or the active window
// without one. Keys passed on to parents are not seen again.
bool IsKeyTarget(QObject* target) {
  if (QWidget* focus = QApplication::focusWidget()) return target == focus;
  return target == QApplication::activeWindow();
}

// The action module's command of that name; a disabled one does nothing.
void TriggerModuleAction(const QString& name) {
  if (velm::ActionsPort* actions = velm::actionsPort.Get())
    if (QAction* action = actions->FindAction(name); action && action->isEnabled()) action->trigger();
}

}  // namespace

void TfrmMain::InstallAppMessage() {
  appMessageHook_ = new AppMessageHook(this);
  qApp->installEventFilter(appMessageHook_);
}

void TfrmMain::RemoveAppMessage() {
  if (!appMessageHook_) return;
  qApp->removeEventFilter(appMessageHook_);
  delete appMessageHook_;
  appMessageHook_ = nullptr;
}

bool TfrmMain::AppMessage(QObject* target, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == velm::ProgramMessage::EventType()) {
    const auto* message = static_cast<velm::ProgramMessage*>(event);
    if (message->Message == velm::WM_POPUPBLOCKED || message->Message == velm::WM_POPUPCLOSED)
      PopupRejected(message->WParam, message->Message == velm::WM_POPUPBLOCKED);
    else if (message->Message == velm::WM_SHOWMAIN)
      QApplication::beep();
    return true;
  }
  if (type == QEvent::Close) {
    // A close sent to a page's browser removes the page (a locked one stays);
    // the browser itself never closes.
    for (TEmbeddedWB* browser : browsers_) {
      if (browser != target) continue;
      Guard(__LINE__, [&] { list_->RemovePage(browser->Tag); });
      event->ignore();
      return true;
    }
    return false;
  }
  if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
    if (!IsKeyTarget(target)) return false;
    return ShortcutKey(static_cast<QKeyEvent*>(event), type == QEvent::ShortcutOverride);
  }
  if (type == QEvent::KeyRelease && IsKeyTarget(target)) pendingKey_.valid = false;
  return false;
}

bool TfrmMain::ShortcutKey(QKeyEvent* key, bool override) {
  const int modifiers = int(key->modifiers());
  // A key whose override ran its shortcut is not run again when it is pressed.
  if (!override && pendingKey_.valid && pendingKey_.key == key->key() && pendingKey_.modifiers == modifiers) {
    pendingKey_.valid = false;
    return pendingKey_.handled;
  }
  velm::ShortcutResult result;
  Guard(__LINE__, [&] {
    result = velm::ResolveShortcut(key->key(), key->modifiers(), CurrentShortcutState());
    if (result.command != velm::ShortcutCommand::None) RunShortcut(result.command, key->key(), key->modifiers());
  });
  if (override) {
    pendingKey_ = {key->key(), modifiers, result.handled, true};
    // Taken: no action's shortcut sees the key; its press is swallowed next.
    if (result.handled) key->accept();
    return result.handled;
  }
  return result.handled;
}

velm::ShortcutState TfrmMain::CurrentShortcutState() const {
  velm::ShortcutState state;
  if (velm::favoritesTreePort.Installed())
    if (velm::FavoritesTreePort* tree = velm::favoritesTreePort.Get())
      state.favoritesTreeFocused = QApplication::focusWidget() && tree->IsFavoritesTree(QApplication::focusWidget());
  state.addressVisible = cbAddress && cbAddress->isVisible();
  state.historyListVisible = HistoryLookup && HistoryLookup->isVisible();
  TjuTab* page = list_->ActivePage();
  state.pageActive = page != nullptr;
  if (page && page->Node) {
    state.hasPreviousPage = TabControl->LinearPrevNode(page->Node) != nullptr;
    state.hasNextPage = TabControl->LinearNextNode(page->Node) != nullptr;
  }
  return state;
}

void TfrmMain::RunShortcut(velm::ShortcutCommand command, int key, Qt::KeyboardModifiers modifiers) {
  using C = velm::ShortcutCommand;
  auto trigger = [](QAction* action) {
    if (action && action->isEnabled()) action->trigger();
  };
  auto stepTo = [this](TCustomTabTreeNode* node) {
    if (auto* target = dynamic_cast<TjuNode*>(node)) list_->SetActivePage(target->PageId);
  };
  switch (command) {
    case C::None:
      return;
    case C::MoveFavoritesUp:
    case C::MoveFavoritesDown:
      if (velm::FavoritesMovePort* move = velm::favoritesMovePort.Get())
        move->MoveSelectedFavorites(command == C::MoveFavoritesUp);
      return;
    case C::ResetToolbars:
      if (dmKestrova) dmKestrova->aSettingsTollbarResetExecute();
      return;
    case C::FocusAddress:
      FocusAddress(false);
      return;
    case C::HistoryListKey:
      if (HistoryLookup) HistoryLookup->KeyDown(key, modifiers);
      return;
    case C::RefreshComplete:
    case C::Refresh:
      if (velm::web::WebBrowser* browser = list_->ActiveBrowser())
        browser->Refresh2(command == C::RefreshComplete ? velm::web::REFRESH_COMPLETELY : velm::web::REFRESH_NORMAL);
      return;
    case C::QuickKeys:
      if (dmKestrova) trigger(dmKestrova->aAliases);
      return;
    case C::EventManager:
      if (dmKestrova) trigger(dmKestrova->aSchedule);
      return;
    case C::PopupManager:
      if (dmKestrova) trigger(dmKestrova->aPopupManager);
      return;
    case C::DataBuilder:
      if (velm::DataBuilderCommandPort* builder = velm::dataBuilderCommandPort.Get()) builder->ShowDataBuilder();
      return;
    case C::ToggleLock:
      list_->SetLocked(list_->ActiveId, !list_->GetLocked(list_->ActiveId));
      return;
    case C::ToggleMark:
      list_->SetMarked(list_->ActiveId, !list_->GetMarked(list_->ActiveId));
      return;
    case C::PreviousPage:
    case C::NextPage:
      if (TjuTab* page = list_->ActivePage(); page && page->Node)
        stepTo(command == C::PreviousPage ? TabControl->LinearPrevNode(page->Node)
                                          : TabControl->LinearNextNode(page->Node));
      return;
    case C::NewWindow:
      TriggerModuleAction(QStringLiteral("aFileNewWinfow"));
      return;
    case C::Lookup:
      TriggerModuleAction(QStringLiteral("aKestrovaLookup"));
      return;
    case C::OpenFile:
      TriggerModuleAction(QStringLiteral("aFileOpen"));
      return;
    case C::LaunchSelected:
      if (velm::LaunchSelectedPort* launch = velm::launchSelectedPort.Get()) launch->LaunchSelected();
      return;
  }
}

}  // namespace velm::shell
