/*
 * Turns the forms of a page into plain rows a wizard can show, and the user's choices on those
 * rows into learned elements to store. ReadLoginForms walks the controls of each page form and has
 * RowOf copy their state, so the rows no longer need the document. LearnedElements then pairs rows
 * with choices by position, which means the choices must be in the order of the form's rows. The
 * row number given while reading travels on as the learned element's number.
 */
#include "favorites/LoginWizardRows.h"

#include "favorites/FormReplay.h"

#include <QSet>

namespace velm::favorites {

namespace {

using web::Element;

// Copies only what the kind needs. The form is there for radio buttons: one row stands for the
// group, so all INPUT radios of that name in this form are gathered, whichever of them the row was
// made from.
WizardRow RowOf(const Element& e, const QString& kind, const QString& value, const Element& form) {
  WizardRow row;
  row.kind = kind;
  row.name = e.name();
  row.value = value;
  if (kind == QLatin1String("checkbox")) row.checked = e.checked();
  if (kind == QLatin1String("select-one") || kind == QLatin1String("select-multiple")) {
    row.multiple = e.multiple();
    for (const Element& o : e.options()) row.options << WizardOption{o.value(), o.text(), o.selected()};
  }
  if (kind == QLatin1String("radio")) {
    for (const Element& r : form.elements())
      if (r.tagName() == QLatin1String("INPUT") && r.type() == QLatin1String("radio") && r.name() == row.name)
        row.radios << WizardRadio{r.value(), r.checked()};
  }
  return row;
}

}  // namespace

bool IsPushKind(const QString& kind) {
  return kind == QLatin1String("submit") || kind == QLatin1String("image") || kind == QLatin1String("button") ||
         kind == QLatin1String("a");
}

QList<WizardForm> ReadLoginForms(const web::Document& document, bool expert) {
  QList<WizardForm> forms;
  QSet<QString> radioGroups;
  // Runs on from form to form and counts kept rows only. With a one-field search form first, that
  // field is 0 and the first field of the log-in form is 1.
  int number = 0;
  for (const PageForm& page : PageForms(document)) {
    WizardForm form;
    for (const Element& e : page.form.all()) {
      const QString tag = e.tagName();
      QString kind, value;
      if (tag == QLatin1String("A")) {
        kind = QStringLiteral("a");
        value = e.innerText();
        // A link without text, such as one around a picture, would give the user nothing to
        // recognise, so it gets no row and uses up no number.
        if (value.isEmpty()) continue;
      } else if (tag == QLatin1String("INPUT") || tag == QLatin1String("TEXTAREA") || tag == QLatin1String("SELECT")) {
        kind = e.type();
        value = e.value();
        if (!expert && (kind == QLatin1String("hidden") || tag == QLatin1String("TEXTAREA"))) continue;
      } else {
        continue;
      }
      if (kind == QLatin1String("radio")) {
        // The set outlives the loop over the forms, so a group name met in an earlier form also
        // hides a group of that name in a later one.
        if (radioGroups.contains(e.name())) continue;
        radioGroups.insert(e.name());
      }
      WizardRow row = RowOf(e, kind, value, page.form);
      row.number = number++;
      form.rows << row;
    }
    forms << form;
  }
  return forms;
}

QList<LearnedElement> LearnedElements(const WizardForm& form, const QList<WizardChoice>& choices) {
  QList<LearnedElement> out;
  // Stops at the end of the shorter list, so rows without a choice count as not ticked.
  for (int i = 0; i < form.rows.size() && i < choices.size(); ++i) {
    const WizardRow& row = form.rows[i];
    const WizardChoice& c = choices[i];
    if (!c.chosen) continue;
    LearnedElement e;
    e.elementNum = row.number;
    e.name = row.name;
    e.tag = QStringLiteral("INPUT");
    e.type = row.kind;
    const QString& k = row.kind;
    if (k == QLatin1String("text") || k == QLatin1String("password") || k == QLatin1String("hidden") ||
        k == QLatin1String("textarea")) {
      e.value = c.text;
    } else if (IsPushKind(k)) {
      e.value = row.value;
    } else if (k == QLatin1String("checkbox")) {
      e.value = row.value;
      e.checked = c.checked;
    } else if (k == QLatin1String("radio")) {
      // With no button checked (-1) the element is still learned, with an empty value.
      if (c.radio >= 0 && c.radio < row.radios.size()) e.value = row.radios[c.radio].value;
    } else if (k == QLatin1String("select-one") || k == QLatin1String("select-multiple")) {
      e.tag = QStringLiteral("SELECT");
      const bool list = row.multiple;
      if (c.current >= 0 && c.current < row.options.size()) {
        const WizardOption& o = row.options[c.current];
        // For value "b" and text "Beta" a multiple-choice list stores "b - Beta", a drop-down just
        // "Beta".
        e.value = list ? o.value + QStringLiteral(" - ") + o.text : o.text.trimmed();
      }
      for (int j = 0; j < row.options.size(); ++j) {
        const WizardOption& o = row.options[j];
        // A list takes its flag per option, and options beyond the end of the selection count as
        // off; a drop-down has at most the current one on.
        const bool on = list ? (j < c.selected.size() && c.selected[j]) : j == c.current;
        e.options << LearnedOption{o.value.trimmed(), o.text.trimmed(), on};
      }
    } else {
      e.type = QStringLiteral("button");
    }
    out << e;
  }
  return out;
}

}  // namespace velm::favorites
