/*
 * Supplies the console's message and question callbacks, as Qt message boxes titled with the
 * application's name. One shared set lives for the whole run, and callers receive a reference to
 * it, so an assignment through that reference lasts until the plain set is built again.
 */
#include "admin/AdminDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace velm::admin {

namespace {
AdminDialogs Plain() {
  AdminDialogs d;
  d.message = [](QWidget* owner, const QString& text) {
    QMessageBox::information(owner, QApplication::applicationName(), text);
  };
  d.confirm = [](QWidget* owner, const QString& text) {
    // No is the default button, and whatever result is not Yes counts as false.
    return QMessageBox::question(owner, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  d.ask = [](QWidget* owner, const QString& text) {
    switch (QMessageBox::question(owner, QApplication::applicationName(), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      // Whatever is neither Yes nor No counts as Cancel.
      default: return Answer::Cancel;
    }
  };
  return d;
}
}  // namespace

AdminDialogs& Dialogs() {
  static AdminDialogs dialogs = Plain();
  return dialogs;
}

void ResetDialogs() { Dialogs() = Plain(); }

}  // namespace velm::admin
