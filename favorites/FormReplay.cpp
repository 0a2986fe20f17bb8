#include "favorites/FormReplay.h"

#include <QHostAddress>
#include <QUrl>

#include <libpsl.h>
#include <stdexcept>

namespace velm::favorites {

namespace {

using web::Collection;
using web::Document;
using web::Element;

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
  if (doc.isNull() || depth > 8) return;
  const QString url = doc.URL();
  for (const Element& f : doc.forms()) out << PageForm{f, url};
  for (const Document& frame : doc.frames()) CollectForms(frame, out, depth + 1);
}

// The site credentials belong to: the registrable domain of the public suffix
// list (private section too, so "alice.github.io" and "mallory.github.io" are
// two sites); the host itself for addresses, single names and public suffixes.
QString SiteOfHost(const QUrl& url) {
  QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (!QHostAddress(host).isNull() || !host.contains(QLatin1Char('.'))) return host;
  // The newer of the library's own list and the system's publicsuffix package.
  static const psl_ctx_t* const list = psl_latest(nullptr);
  if (!list) return host;
  const QByteArray ace = host.toLatin1();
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

}  // namespace

QList<PageForm> PageForms(const Document& document) {
  QList<PageForm> forms;
  CollectForms(document, forms, 0);
  return forms;
}

bool SameSite(const QString& siteUrl, const QString& documentUrl) {
  const QUrl site(siteUrl.trimmed()), doc(documentUrl.trimmed());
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

FillOutcome ReplayLearnedForm(const LearnedForm& learned, const Document& document, const QString& siteUrl) {
  FillOutcome out;
  if (document.isNull()) return out;
  const QList<PageForm> forms = PageForms(document);
  if (learned.formNum < 0 || learned.formNum >= forms.size()) return out;  // silently: nothing fits
  const PageForm& page = forms[learned.formNum];
  out.documentUrl = page.documentUrl;
  if (!SameSite(siteUrl, page.documentUrl)) {
    out.kind = FillOutcome::ForeignSite;
    return out;
  }
  const Collection all = page.form.all();
  if (all.length() < 1) return out;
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
    for (const LearnedElement& row : learned.elements)
      if (row.type == type && row.name == name) FillElement(e, tag, type, value, row);
  }

  const LearnedElement* submit = nullptr;
  for (const LearnedElement& row : learned.elements)
    if ((row.tag == QLatin1String("INPUT") || row.tag == QLatin1String("A")) && IsSubmitKind(row.type)) {
      submit = &row;
      break;
    }
  if (!submit) return out;
  const bool anchor = submit->type == QLatin1String("a");
  for (int i = all.length() - 1; i >= 0; --i) {
    const Element e = all.item(i);
    if (e.isNull()) continue;
    const QString tag = e.tagName();
    if (anchor ? tag != QLatin1String("A") : tag != QLatin1String("INPUT")) continue;
    if (KindOf(e) != submit->type) continue;
    if (e.name().trimmed() != submit->name.trimmed()) continue;
    if (ValueOf(e).trimmed() != submit->value.trimmed()) continue;
    out.clicked = Click(e);
    break;
  }
  return out;
}

FillOutcome FillFormByNames(const LoginRow& row, const Document& document, const QString& siteUrl) {
  FillOutcome out;
  if (document.isNull()) return out;
  const QList<PageForm> forms = PageForms(document);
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
  out.kind = FillOutcome::Done;
  for (const Element& e : page.form.elements()) {
    if (e.isNull()) continue;
    const QString name = e.name(), type = e.type();
    if (type == QLatin1String("text") && name == row.loginName) SetValue(e, row.login);
    if (type == QLatin1String("text") && name == row.login2Name) SetValue(e, row.login2);
    if (type == QLatin1String("password") && name == row.passwordName) SetValue(e, row.password);
  }
  for (const Element& e : page.form.all()) {
    if (e.tagName() != QLatin1String("INPUT")) continue;
    const QString type = e.type();
    if (e.name() != row.submitName) continue;
    const bool image = type == QLatin1String("image") && row.submitType == 1;
    const bool button = (type == QLatin1String("submit") || type == QLatin1String("button")) && row.submitType == 0 &&
                        e.value() == row.submitValue;
    if (image || button) {
      out.clicked = Click(e);
      break;
    }
  }
  return out;
}

}  // namespace velm::favorites
