#pragma once
// Filling a log-in form in a live page: the replay of a learned form and the
// fill by input names of the simple method. Both work only on a form whose
// document belongs to the site of the favourite's log-in page and that sends
// to that site: credentials never go into another site's document, nor are
// they sent to another site.
//
//   FillOutcome r = ReplayLearnedForm(*form, browser->refreshDocument(), row.startUrl);
//   if (r.kind == FillOutcome::ForeignSite) Message(ForeignSiteMessage(r, row.startUrl));
#include "favorites/LoginData.h"
#include "platform/web/Dom.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velm::web {
class WebBrowser;
}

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
    ForeignTarget,       // the form sends to another site (or down to http): nothing filled
  };
  Kind kind = NoForm;
  bool clicked = false;
  QString documentUrl;
  QString targetUrl;  // ForeignTarget: where the form would have sent the log-in
};

// Where a form sends its fields when `submitter` (may be null) sends it: the
// submitter's formaction, else the form's action, resolved against its
// document as the page's scripts left them; the document itself when
// neither is given.
QString SubmitTarget(const web::Element& form, const web::Element& submitter);
// Whether a log-in for `siteUrl` shown in `documentUrl` may be sent to
// `targetUrl`: the same site, and not down from the page's https to http.
bool SendsTo(const QString& siteUrl, const QString& documentUrl, const QString& targetUrl);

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
// "The log-in form sends to <host>, not to the site of this favourite …";
// `sent`: said when the form was already filled and its sending was stopped.
QString ForeignTargetMessage(const QString& targetUrl, const QString& siteUrl, bool stopped = false);

// Watches a page while a filled log-in form is sent: a navigation the page
// starts to another site, or down from the page's https to http (its script
// changed where the form goes after the fill, or sent the fields elsewhere),
// also in a window it opens meanwhile, is refused; the first one refused is
// kept.
class SubmitGuard : public QObject {
 public:
  SubmitGuard(web::WebBrowser* browser, const QString& siteUrl);
  QString refusedUrl() const { return refused_; }

 private:
  void watch(web::WebBrowser* browser);
  QString site_;
  bool secure_ = false;  // the page was https
  QString refused_;
};
inline constexpr const char* kMsgIncorrectFormIndex =
    "Incorrect form index! Maybe you have out-of-date settings for this page.";

}  // namespace velm::favorites
