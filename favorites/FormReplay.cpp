/*
 * Fills a log-in form in a live page and clicks its submit control, working either from a learned
 * copy of the form or from stored input names. Both ways number the forms across the page's
 * frames, pick one, compare its document with the favourite's site, find the submit control and
 * check where the form would send. Only then do they write and click, so a refused form is left
 * untouched. SubmitGuard covers the time after the click by cancelling navigations that would
 * leave the site.
 */
#include "favorites/FormReplay.h"

#include "platform/web/DomSnapshot.h"
#include "platform/web/WebBrowser.h"

#include <QHostAddress>
#include <QUrl>

#include <libpsl.h>
#include <stdexcept>

namespace velm::favorites {

namespace {

using web::Collection;
using web::Document;
using web::Element;

// Turns a refused write into an exception, which ends the fill at that control; what was written
// before it stays in the page.
void Check(bool ok, const QString& error) {
  if (!ok) throw std::runtime_error(error.isEmpty() ? "the page refused a write" : error.toStdString());
}
void SetValue(const Element& e, const QString& v) {
  QString error;
  Check(e.setValue(v, &error), error);
}
void SetChecked(const Element& e, bool on) {
  QString error;
  Check(e.setChecked(on, &error), error);
}
void SetSelected(const Element& e, bool on) {
  QString error;
  Check(e.setSelected(on, &error), error);
}
bool Click(const Element& e) {
  QString error;
  Check(e.click(&error), error);
  return true;
}

void CollectForms(const Document& doc, QList<PageForm>& out, int depth) {
  // Form numbers follow this walk: a document's own forms, then each frame together with the
  // frames inside it. With two forms on top and one in the first frame, the frame's form is number
  // 2. A null document adds none, and frames more than eight levels down are left out.
  if (doc.isNull() || depth > 8) return;
  const QString url = doc.URL();
  for (const Element& f : doc.forms()) out << PageForm{f, url};
  for (const Document& frame : doc.frames()) CollectForms(frame, out, depth + 1);
}

// The site credentials belong to: the registrable domain of the public suffix
// list (private section too, so "alice.github.io" and "mallory.github.io" are
// two sites); the host itself for addresses, single names and public suffixes.
QString SiteOfHost(const QUrl& url) {
  // Encoded as ASCII, so international names survive the Latin-1 conversion below. The final dot
  // goes because "example.com." is the same host as "example.com".
  QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (!QHostAddress(host).isNull() || !host.contains(QLatin1Char('.'))) return host;
  // The newer of the library's own list and the system's publicsuffix package.
  static const psl_ctx_t* const list = psl_latest(nullptr);
  if (!list) return host;
  const QByteArray ace = host.toLatin1();
  // Gives "example.co.uk" for "login.example.co.uk" and null for "co.uk" itself. The result points
  // into ace, so it is copied while ace still exists.
  const char* domain = psl_registrable_domain(list, ace.constData());
  return domain ? QString::fromLatin1(domain) : host;
}

bool IsWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The type of a form control as the log-in rows name it; "a" for a link.
QString KindOf(const Element& e) { return e.tagName() == QLatin1String("A") ? QStringLiteral("a") : e.type(); }
QString ValueOf(const Element& e) { return e.tagName() == QLatin1String("A") ? e.innerText() : e.value(); }

const LearnedOption* OptionRow(const LearnedElement& row, const Element& option) {
  // An option is known by its value attribute when that is present and not empty, otherwise by its
  // visible text against the learned label. The pointer returned points into row.
  const QString value = option.getAttribute(QStringLiteral("value"));
  const bool byValue = option.hasAttribute(QStringLiteral("value")) && !value.isEmpty();
  const QString text = option.text();
  for (const LearnedOption& o : row.options)
    if (byValue ? o.value == value : o.label == text) return &o;
  return nullptr;
}

void FillElement(const Element& e, const QString& tag, const QString& type, const QString& value,
                 const LearnedElement& row) {
  if (type == QLatin1String("text") || type == QLatin1String("password") || type == QLatin1String("hidden") ||
      tag == QLatin1String("TEXTAREA")) {
    if (row.value != e.value()) SetValue(e, row.value);
  } else if (type == QLatin1String("checkbox")) {
    if (row.value == value) SetChecked(e, row.checked.toBool());
  } else if (type == QLatin1String("radio")) {
    // Runs for each button with the row's name: with the learned value "b", buttons a, b and c
    // become off, on and off.
    SetChecked(e, row.value == value);
  } else if (tag == QLatin1String("SELECT")) {
    for (const Element& option : e.options())
      if (const LearnedOption* o = OptionRow(row, option)) SetSelected(option, o->checked);
  }
}

bool IsSubmitKind(const QString& type) {
  return type == QLatin1String("submit") || type == QLatin1String("button") || type == QLatin1String("image") ||
         type == QLatin1String("a");
}

// The page's control matching the learned submit control; null when none.
Element LearnedSubmit(const LearnedForm& learned, const Collection& all) {
  const LearnedElement* submit = nullptr;
  for (const LearnedElement& row : learned.elements)
    if ((row.tag == QLatin1String("INPUT") || row.tag == QLatin1String("A")) && IsSubmitKind(row.type)) {
      submit = &row;
      break;
    }
  if (!submit) return {};
  const bool anchor = submit->type == QLatin1String("a");
  // Searched from the end, so of several equal controls the last one is taken. Type, name and
  // value must all agree; a link is compared by its text.
  for (int i = all.length() - 1; i >= 0; --i) {
    const Element e = all.item(i);
    if (e.isNull()) continue;
    const QString tag = e.tagName();
    if (anchor ? tag != QLatin1String("A") : tag != QLatin1String("INPUT")) continue;
    if (KindOf(e) != submit->type) continue;
    if (e.name().trimmed() != submit->name.trimmed()) continue;
    if (ValueOf(e).trimmed() != submit->value.trimmed()) continue;
    return e;
  }
  return {};
}

// Whether the form of `page`, sent by `submitter`, goes to the site; when
// not, `out` says where it goes.
bool SendsToSite(const PageForm& page, const Element& submitter, const QString& siteUrl, FillOutcome* out) {
  const QString target = SubmitTarget(page.form, submitter);
  if (SendsTo(siteUrl, page.documentUrl, target)) return true;
  out->kind = FillOutcome::ForeignTarget;
  out->targetUrl = target;
  return false;
}

}  // namespace

QList<PageForm> PageForms(const Document& document) {
  QList<PageForm> forms;
  CollectForms(document, forms, 0);
  return forms;
}

bool SameSite(const QString& siteUrl, const QString& documentUrl) {
  const QUrl site(siteUrl.trimmed()), doc(documentUrl.trimmed());
  // Both addresses must be absolute: "example.com/login" parses without a host and is refused.
  if (!site.isValid() || !doc.isValid() || site.host().isEmpty() || doc.host().isEmpty()) return false;
  const QString siteScheme = site.scheme().toLower(), docScheme = doc.scheme().toLower();
  if (!IsWebScheme(siteScheme) || !IsWebScheme(docScheme)) return false;
  // The same scheme, or http upgraded to https; never down to plain http.
  if (siteScheme == QLatin1String("https") && docScheme != siteScheme) return false;
  return SiteOfHost(site) == SiteOfHost(doc);
}

QString ForeignSiteMessage(const QString& documentUrl, const QString& siteUrl) {
  return QStringLiteral("The log-in page came from %1, not from the site of this favourite (%2). "
                        "Nothing was filled in.")
      .arg(QUrl(documentUrl).host(), QUrl(siteUrl).host());
}

QString SubmitTarget(const Element& form, const Element& submitter) {
  // The submit control's own address wins (formaction), as in the browser.
  QString action;
  if (!submitter.isNull() && submitter.tagName() != QLatin1String("A") && submitter.hasAttribute(QStringLiteral("formaction")))
    action = submitter.getAttribute(QStringLiteral("formaction")).trimmed();
  if (action.isEmpty()) action = form.getAttribute(QStringLiteral("action")).trimmed();
  const auto& doc = form.data();
  if (!doc) return action;
  if (action.isEmpty()) return doc->url;  // no action: the form goes to its own page
  return doc->resolve(action);
}

bool SendsTo(const QString& siteUrl, const QString& documentUrl, const QString& targetUrl) {
  // The site's own, and no step down from the page's https to http.
  return SameSite(siteUrl, targetUrl) && SameSite(documentUrl, targetUrl);
}

QString ForeignTargetMessage(const QString& targetUrl, const QString& siteUrl, bool stopped) {
  const QUrl target(targetUrl);
  // The scheme is shown too, since a refusal may be only about http and https on the same host; an
  // address without a host appears whole.
  return QStringLiteral("The log-in form sends to %1, not to the site of this favourite (%2). %3")
      .arg(target.host().isEmpty() ? targetUrl : target.scheme() + QStringLiteral("://") + target.host(),
           QUrl(siteUrl).host(),
           stopped ? QStringLiteral("It was not sent.") : QStringLiteral("Nothing was filled in."));
}

SubmitGuard::SubmitGuard(web::WebBrowser* browser, const QString& siteUrl) : site_(siteUrl) {
  if (!browser) return;
  // Read once here, so the guard has to be created while the log-in page is still the one shown.
  secure_ = QUrl(browser->LocationURL()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  watch(browser);
}

void SubmitGuard::watch(web::WebBrowser* browser) {
  connect(browser, &web::WebBrowser::BeforeNavigate2, this, [this](web::WebBrowser*, web::BeforeNavigate2Args* a) {
    if (a->fromProgram || a->cancel) return;
    const QUrl url(a->url);
    const QString scheme = url.scheme().toLower();
    // What stays in the page sends nothing anywhere.
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob")) return;
    if (SameSite(site_, a->url) && !(secure_ && scheme != QLatin1String("https"))) return;
    a->cancel = true;
    if (refused_.isEmpty()) refused_ = a->url;
  });
  // A form sent into another window navigates there.
  connect(browser, &web::WebBrowser::NewWindow2, this, [this](web::WebBrowser*, web::NewWindow2Args* a) {
    // The new window gets the same two handlers, so windows it opens in turn are watched as well.
    if (!a->cancel && a->browser) watch(a->browser);
  });
}

FillOutcome ReplayLearnedForm(const LearnedForm& learned, const Document& document, const QString& siteUrl) {
  FillOutcome out;
  if (document.isNull()) return out;
  const QList<PageForm> forms = PageForms(document);
  if (learned.formNum < 0 || learned.formNum >= forms.size()) return out;  // silently: nothing fits
  const PageForm& page = forms[learned.formNum];
  out.documentUrl = page.documentUrl;
  // Tested against the form's own document, so a frame from another site is refused even inside a
  // page of the right one.
  if (!SameSite(siteUrl, page.documentUrl)) {
    out.kind = FillOutcome::ForeignSite;
    return out;
  }
  const Collection all = page.form.all();
  if (all.length() < 1) return out;
  // Looked up before anything is written, because its formaction can decide where the form goes.
  const Element submit = LearnedSubmit(learned, all);
  if (!SendsToSite(page, submit, siteUrl, &out)) return out;
  out.kind = FillOutcome::Done;

  for (int i = all.length() - 1; i >= 0; --i) {
    const Element e = all.item(i);
    if (e.isNull()) continue;
    const QString tag = e.tagName();
    if (tag != QLatin1String("INPUT") && tag != QLatin1String("SELECT") && tag != QLatin1String("TEXTAREA") &&
        tag != QLatin1String("A"))
      continue;
    const QString type = KindOf(e);
    if (IsSubmitKind(type) || type == QLatin1String("reset")) continue;
    const QString value = ValueOf(e), name = e.name();
    // Several rows may fit one control, as with checkboxes of one name; FillElement then tells
    // them apart by value.
    for (const LearnedElement& row : learned.elements)
      if (row.type == type && row.name == name) FillElement(e, tag, type, value, row);
  }

  // Comes last, as the click may send the form. Without a matching control the form stays filled
  // and clicked stays false.
  if (!submit.isNull()) out.clicked = Click(submit);
  return out;
}

FillOutcome FillFormByNames(const LoginRow& row, const Document& document, const QString& siteUrl) {
  FillOutcome out;
  if (document.isNull()) return out;
  const QList<PageForm> forms = PageForms(document);
  // Text that is no number becomes 0, the first form. With two forms on the page, index 2 or more
  // is reported as out of range, while a negative one ends quietly as NoForm.
  const int index = row.formIndex.toInt();
  if (index >= forms.size()) {
    out.kind = FillOutcome::FormIndexOutOfRange;
    return out;
  }
  if (index < 0) return out;
  const PageForm& page = forms[index];
  out.documentUrl = page.documentUrl;
  if (!SameSite(siteUrl, page.documentUrl)) {
    out.kind = FillOutcome::ForeignSite;
    return out;
  }
  Element submit;
  // Searched through all(), since HTML leaves image inputs out of a form's elements. An image
  // needs submitType 1 and the name; a submit or button needs submitType 0, the name and the
  // value. The first match wins.
  for (const Element& e : page.form.all()) {
    if (e.tagName() != QLatin1String("INPUT")) continue;
    const QString type = e.type();
    if (e.name() != row.submitName) continue;
    const bool image = type == QLatin1String("image") && row.submitType == 1;
    const bool button = (type == QLatin1String("submit") || type == QLatin1String("button")) && row.submitType == 0 &&
                        e.value() == row.submitValue;
    if (image || button) {
      submit = e;
      break;
    }
  }
  if (!SendsToSite(page, submit, siteUrl, &out)) return out;
  out.kind = FillOutcome::Done;
  for (const Element& e : page.form.elements()) {
    if (e.isNull()) continue;
    const QString name = e.name(), type = e.type();
    // These are separate tests, not a chain: if both log-in names are the same, the input ends up
    // with login2.
    if (type == QLatin1String("text") && name == row.loginName) SetValue(e, row.login);
    if (type == QLatin1String("text") && name == row.login2Name) SetValue(e, row.login2);
    if (type == QLatin1String("password") && name == row.passwordName) SetValue(e, row.password);
  }
  if (!submit.isNull()) out.clicked = Click(submit);
  return out;
}

}  // namespace velm::favorites
