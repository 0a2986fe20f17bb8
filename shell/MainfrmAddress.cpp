// The address box of the main window: Enter, the history completion after a
// pause, the drop-down list of recent addresses, and the box following the
// active page while the user is not typing in it.
#include "shell/AddressFlash.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmAddressRules.h"

#include "components/LookupSource.h"
#include "components/Qenpopuplookupcontrol.h"
#include "shell/ShellPorts.h"
#include "store/Kestdm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace velm::shell {

void TfrmMain::CreateAddressBox() {
  // An editable combo box completes the typed text in place from its list,
  // so Enter opened a longer address the user never typed. The box opens the
  // text as typed; history is offered by the list after the pause alone.
  cbAddress->setCompleter(nullptr);
  // Keys reach the combo box, which has the focus, and go on to its edit
  // without passing the edit's filters: both are watched.
  cbAddress->installEventFilter(this);
  cbAddress->lineEdit()->installEventFilter(this);
  // The list's window tells when the drop-down opens and closes.
  cbAddress->view()->window()->installEventFilter(this);
  connect(cbAddress->lineEdit(), &QLineEdit::textEdited, this, [this] { addressTyping_ = true; });
  connect(cbAddress, &QComboBox::editTextChanged, this, [this] { cbAddressChange(); });
  connect(cbAddress, &QComboBox::textActivated, this, [this](const QString& text) { cbAddressCloseUp(text); });
  completionPause_ = new QTimer(this);
  completionPause_->setSingleShot(true);
  completionPause_->setInterval(velm::kCompletionPauseMs);
  connect(completionPause_, &QTimer::timeout, this, [this] {
    if (CompletionState != 1) return;
    CompletionState = 0;
    RunHistoryCompletion();
  });
  historySource_ = new velm::MemoryLookupSource({velm::LookupField{QStringLiteral("URL"), 60}}, this);
}

bool TfrmMain::AddressEvent(QObject* watched, QEvent* event) {
  if (watched == cbAddress->view()->window()) {
    if (event->type() == QEvent::Show) cbAddressDropDown();
    // The list's choice arrives as it closes: it counts until the next turn.
    if (event->type() == QEvent::Hide) QTimer::singleShot(0, this, [this] { listOpen_ = false; });
    return false;
  }
  if (watched != cbAddress && watched != cbAddress->lineEdit()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      cbAddressKeyDown(key->key(), key->modifiers());
      return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) cbAddressKeyUp(key->key(), key->modifiers());
      return false;
    }
    case QEvent::FocusOut:
      // Focus going to the box's own lists, or from the combo to its edit, is no exit.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !cbAddress->hasFocus() &&
          !cbAddress->lineEdit()->hasFocus() && !(HistoryLookup && QApplication::activeWindow() == HistoryLookup))
        cbAddressExit();
      return false;
    default:
      return false;
  }
}

bool TfrmMain::CheckPageLocked(int pageId) {
  if (dmKestrova) return dmKestrova->CheckPageLocked(pageId);
  if (!list_->GetLocked(pageId)) return false;
  ShowPageLocked(pageId);
  return true;
}

void TfrmMain::cbAddressKeyDown(int key, Qt::KeyboardModifiers shift) {
  Guard(__LINE__, [&] {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
      AddressKeyTyped = !(shift & Qt::ControlModifier);
      return;
    }
    CompletionState = 2;
    HideHistoryList();
    const QString text = cbAddress->currentText().trimmed();
    if (text.isEmpty()) return;
    const velm::AddressEntry entry = velm::AddressEnter(text, shift);
    // A quick key stays as typed: the page model expands it.
    velm::QuickKeyPort* keys = velm::quickKeyPort.Installed() ? velm::quickKeyPort.Get() : nullptr;
    const bool quickKey = keys && keys->ExpandQuickKey(entry.text) != entry.text;
    const QString address = quickKey ? entry.text : velm::AddressToOpen(entry.text);
    if (entry.target == 0 && CheckPageLocked(list_->ActiveId)) return;
    addressTyping_ = false;
    NavigatePage(address, entry.target, 0, velm::kPageOrdinary, -1, true, 0);
  });
}

void TfrmMain::cbAddressKeyUp(int key, Qt::KeyboardModifiers shift) {
  Guard(__LINE__, [&] {
    const velm::CompletionKey step = velm::CompletionKeyUp(key, shift, AddressKeyTyped);
    AddressKeyTyped = step.keyTyped;
    switch (step.step) {
      case velm::CompletionStep::Ignore:
        return;
      case velm::CompletionStep::Cancel:
        CompletionState = 2;
        if (key == Qt::Key_Backspace) HideHistoryList();
        completionPause_->stop();
        return;
      case velm::CompletionStep::Start:
        break;
    }
    CompletionState = 0;
    if (HistoryLookup && HistoryLookup->isVisible()) {
      // While the list shows, every key re-queries at once.
      RunHistoryCompletion();
      return;
    }
    CompletionState = 1;
    completionPause_->start();
  });
}

void TfrmMain::RunHistoryCompletion() {
  Guard(__LINE__, [&] {
    if (!HistoryLookup || !historySource_ || cbAddress->view()->isVisible()) return;
    QString s = cbAddress->currentText();
    s.remove(QLatin1Char('\''));
    if (s.isEmpty() || !dmKestrova || !dmKestrova->qHistoryLast) {
      HideHistoryList();
      return;
    }
    dmKestrova->LoadHistoryUrls();
    std::vector<QStringList> rows;
    for (const QString& url : velm::RunHistoryCompletion(*dmKestrova->qHistoryLast, dmKestrova->UserId, s))
      rows.push_back({url});
    if (HistoryLookup->ListSource() != historySource_) HistoryLookup->SetListSource(historySource_);
    historySource_->Open(std::move(rows));
    HistoryLookup->EditHandle = cbAddress->lineEdit();
    const QRect edit(cbAddress->mapToGlobal(QPoint(0, 0)), cbAddress->size());
    HistoryLookup->AnchorY = edit.bottom() + 1;
    HistoryLookup->RefreshList();
    // The list shows whenever the user has any history, also without a match.
    if (!dmKestrova->HistoryUrls || dmKestrova->HistoryUrls->isEmpty()) {
      HideHistoryList();
      return;
    }
    HistoryLookup->SetBounds(QRect(edit.left() + 1, edit.bottom() + 1, cbAddress->width(), velm::kHistoryListHeight));
    HistoryLookup->show();
  });
}

void TfrmMain::HideHistoryList() {
  if (HistoryLookup) HistoryLookup->hide();
}

void TfrmMain::cbAddressChange() {
  Guard(__LINE__, [&] {
    const QString text = cbAddress->currentText();
    aWebGo->setToolTip(text.isEmpty() ? QStringLiteral("Go to document in address bar")
                                      : QStringLiteral("Go to \"") + text + QLatin1Char('"'));
  });
}

void TfrmMain::cbAddressDropDown() {
  listOpen_ = true;
  HideHistoryList();
  CompletionState = 2;
  completionPause_->stop();
  dropDownText_ = cbAddress->currentText();
}

void TfrmMain::cbAddressCloseUp(const QString& chosen) {
  Guard(__LINE__, [&] {
    // Only an entry chosen in the list, other than the text the list opened
    // on, goes anywhere: the box also reports its text as chosen when the
    // focus leaves it, and Enter has loaded that text already.
    if (!listOpen_ || chosen == dropDownText_) return;
    dropDownText_ = chosen;
    if (CheckPageLocked(list_->ActiveId)) return;
    addressTyping_ = false;
    NavigatePage(velm::AddressToOpen(chosen), 0, 0, velm::kPageOrdinary, -1, true, 0);
  });
}

void TfrmMain::cbAddressExit() {
  HideHistoryList();
  CompletionState = 2;
  completionPause_->stop();
  addressTyping_ = false;
}

void TfrmMain::FillAddressItems() {
  Guard(__LINE__, [&] {
    if (cbAddress->view()->isVisible() || !dmKestrova) return;
    const QString kept = cbAddress->currentText();
    dmKestrova->LoadRecentHistory();
    const QStringList& recent = *dmKestrova->RecentHistoryUrls;
    const bool was = cbAddress->blockSignals(true);
    cbAddress->clear();
    cbAddress->addItems(recent.mid(0, velm::kAddressItemsMax));
    cbAddress->setCurrentIndex(-1);
    cbAddress->setEditText(kept);
    cbAddress->blockSignals(was);
  });
}

void TfrmMain::FocusAddress(bool flash) {
  Guard(__LINE__, [&] {
    if (!cbAddress->isVisible()) return;
    cbAddress->setFocus(Qt::ShortcutFocusReason);
    cbAddress->lineEdit()->selectAll();
    if (flash) velm::TAddressFlash::Start(cbAddress);
  });
}

}  // namespace velm::shell
