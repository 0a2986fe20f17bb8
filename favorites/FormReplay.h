#pragma once
// Filling a log-in form in a live page: the replay of a learned form and the
// fill by input names of the simple method. Both work only on a form whose
// document belongs to the site of the favourite's log-in page: credentials
// never go into another site's document.
//
//   FillOutcome r = ReplayLearnedForm(*form, browser->refreshDocument(), row.startUrl);
//   if (r.kind == FillOutcome::ForeignSite) Message(ForeignSiteMessage(r, row.startUrl));
#include "favorites/LoginData.h"
#include "platform/web/Dom.h"

#include <QList>
#include <QString>

namespace velm::favorites {

// A form of a page and the address of the document it is in. The forms of a
// page are the top document's, then those of each readable frame, in order.
struct PageForm {
  web::Element form;
  QString documentUrl;
};
QList<PageForm> PageForms(const web::Document& document);

// Whether a document at `documentUrl` belongs to the site of `siteUrl`: both
// http or https, the same registrable domain by the public suffix list (the
// same host for addresses, single names and public suffixes), and https when
// the site's address is https. Ports do not matter.
bool SameSite(const QString& siteUrl, const QString& documentUrl);

struct FillOutcome {
  enum Kind {
    Done,                // filled; `clicked` tells whether a submit control was clicked
    NoForm,              // no document, forms or elements: nothing done
    FormIndexOutOfRange, // the page has fewer forms than the stored index needs
    ForeignSite,         // the form's document is another site's: nothing filled
  };
  Kind kind = NoForm;
  bool clicked = false;
  QString documentUrl;
};

// Puts a learned form back into the page (form FORM_NUM of the page's
// forms) and clicks its learned submit control. A failing write into the
// page throws std::runtime_error.
FillOutcome ReplayLearnedForm(const LearnedForm& form, const web::Document& document, const QString& siteUrl);

// The simple method: the inputs named LOGIN_NAME, LOGIN2_NAME and
// PASSWORD_NAME of form FORM_INDEX get their values, then the submit control
// by name (and value) is clicked.
FillOutcome FillFormByNames(const LoginRow& row, const web::Document& document, const QString& siteUrl);

// "The log-in page came from <host>, not from the site of this favourite …"
QString ForeignSiteMessage(const QString& documentUrl, const QString& siteUrl);
inline constexpr const char* kMsgIncorrectFormIndex =
    "Incorrect form index! Maybe you have out-of-date settings for this page.";

}  // namespace velm::favorites
