/*
 * Shows the plain Qt dialogs of the settings code and passes requests for other modules' dialogs
 * and pictures to hooks they install. A hook is looked up at each call, so it takes effect from
 * the moment it is set, and setting an empty function removes it. Callers reach the dialogs
 * through DefaultSettingsDialogs, which prefers an installed replacement to the built-in object.
 * The hooks and the replacement are plain shared state without a lock.
 */
#include "store/SettingsWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>

namespace velm {

namespace {

// The hook lives inside the function, so it is constructed at first use, even if a module installs
// its own while the program's static objects are still being set up.
std::function<void(PictureList*)>& SpiderHook() {
  static std::function<void(PictureList*)> hook;
  return hook;
}

std::function<void(QWidget*)>& SettingsDialogHook() {
  static std::function<void(QWidget*)> hook;
  return hook;
}

std::function<bool(QWidget*, bool*)>& SpiderDialogHook() {
  static std::function<bool(QWidget*, bool*)> hook;
  return hook;
}

const char* const kXmlFilter = "*.xml (*.xml);;*.* (*)";

}  // namespace

void SettingsDialogs::ShowSettingsDialog(QWidget* owner) {
  if (SettingsDialogHook()) {
    SettingsDialogHook()(owner);
    return;
  }
  // The settings dialog belongs to the preferences; until they install it
  // nothing is shown and no value changes.
  qWarning("The settings dialog is not available in this build.");
}

bool SettingsDialogs::ShowSpiderSettings(QWidget* owner, bool* changed) {
  // Set before the hook runs, so the caller reads a defined value even when no dialog is
  // installed.
  if (changed) *changed = false;
  if (SpiderDialogHook()) return SpiderDialogHook()(owner, changed);
  // The spider settings dialog belongs to the research tools: until they
  // install it no run is confirmed.
  qWarning("The spider settings dialog is not available in this build.");
  return false;
}

void SetSettingsDialogHook(std::function<void(QWidget*)> show) { SettingsDialogHook() = std::move(show); }

void SetSpiderSettingsDialogHook(std::function<bool(QWidget*, bool*)> show) { SpiderDialogHook() = std::move(show); }

bool SettingsDialogs::PromptWithCheck(QWidget* owner, const QString& caption, const QString& button,
                                      const QString& text) {
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(text);
  // remove() changes the string it is called on, hence the copy; it takes out the shortcut marks,
  // so "&OK" is shown as "OK".
  QString plain = button;
  box.addButton(plain.remove(QLatin1Char('&')), QMessageBox::AcceptRole);
  // The box takes ownership of the check box, so its state must be read before `box` goes out of
  // scope. It is returned however the message was closed.
  auto* check = new QCheckBox(QStringLiteral("Don't prompt me for this again"));
  box.setCheckBox(check);
  box.exec();
  return check->isChecked();
}

bool SettingsDialogs::InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString* value) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, *value, &ok);
  // On cancel `*value` keeps what it held, which was also the text first shown.
  if (ok) *value = text;
  return ok;
}

bool SettingsDialogs::ConfirmYesNo(QWidget* owner, const QString& text) {
  return QMessageBox::question(owner, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void SettingsDialogs::ShowMessage(QWidget* owner, const QString& text) {
  QMessageBox::information(owner, QStringLiteral("Velmorant"), text);
}

QString SettingsDialogs::SaveFileName(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added when the user types a name without an extension: "keys" becomes "keys.xml".
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  dialog.setNameFilter(QLatin1String(kXmlFilter));
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                : QString();
}

QString SettingsDialogs::OpenFileName(QWidget* owner) {
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only a file that already exists can be chosen, and just one.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  dialog.setNameFilter(QLatin1String(kXmlFilter));
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                : QString();
}

namespace {
// Not owned: whoever installs a replacement must keep it alive until another one, or null, is set.
SettingsDialogs* g_defaultDialogs = nullptr;
}

SettingsDialogs& DefaultSettingsDialogs() {
  static SettingsDialogs dialogs;
  return g_defaultDialogs ? *g_defaultDialogs : dialogs;
}

void SetDefaultSettingsDialogs(SettingsDialogs* dialogs) { g_defaultDialogs = dialogs; }

void SetSpiderPictureListHook(std::function<void(PictureList*)> hook) { SpiderHook() = std::move(hook); }

// Without a hook the list is ignored, and it is not kept for a hook installed later.
void ApplySpiderPictureList(PictureList* list) {
  if (SpiderHook()) SpiderHook()(list);
}

}  // namespace velm
