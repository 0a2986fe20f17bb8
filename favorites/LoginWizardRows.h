#pragma once
// What the Login Page Wizard shows and stores, without its widgets: the
// rows of each form of a page (one per input, text area, selection list or
// link with a text, one per group of radio buttons) and the learned elements
// made from the rows the user ticked.
//
//   QList<WizardForm> forms = ReadLoginForms(browser->refreshDocument(), expert);
//   QList<LearnedElement> learned = LearnedElements(forms[tab], choices);
#include "favorites/LoginData.h"
#include "platform/web/Dom.h"

#include <QList>
#include <QString>

namespace velm::favorites {

struct WizardRadio {
  QString value;
  bool checked = false;
};
struct WizardOption {
  QString value, text;
  bool selected = false;
};

struct WizardRow {
  QString kind;   // the element's type ("text", "select-one" …), "a" for a link
  QString name;   // its name attribute: the caption of the row's chosen box
  QString value;  // its value, a link's text
  bool checked = false;  // a check box's state on the page
  bool multiple = false; // a selection list that allows several choices
  QList<WizardRadio> radios;
  QList<WizardOption> options;
  int number = 0;  // row number over the whole page
};

struct WizardForm {
  QList<WizardRow> rows;
};

// The forms of the page in order (the top document's, then its frames'). In
// simple mode hidden inputs and text areas are left out; a radio group shows
// once, at its first button, on the whole page.
QList<WizardForm> ReadLoginForms(const web::Document& document, bool expert);

// The kinds a row is a push button for: its tick makes it the submit control.
bool IsPushKind(const QString& kind);

// What the user made of one row.
struct WizardChoice {
  bool chosen = false;
  QString text;          // the edit's text (text, password, hidden, textarea)
  bool checked = false;  // the check box's second box
  int radio = -1;        // the checked radio button, -1 none
  int current = -1;      // the drop-down's chosen or the list's current option, -1 none
  QList<bool> selected;  // the list's selection per option
};

// The learned elements of the ticked rows, in row order.
QList<LearnedElement> LearnedElements(const WizardForm& form, const QList<WizardChoice>& choices);

}  // namespace velm::favorites
