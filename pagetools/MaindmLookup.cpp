/*
 * Looks up the text selected in a page in a telephone directory. The command takes the selection,
 * lets the user edit it and has ClassifyLookup decide what it is; the kind then picks the
 * dmPhoneDisc call that gets the value. An e-mail address is not looked up but shown in a notice.
 * The classification works on the text alone and its tests run in a fixed order, the first hit
 * deciding.
 */
#include "pagetools/MaindmLookup.h"

#include "pagetools/KestdmExtractors.h"
#include "pagetools/KestdmLinks.h"
#include "pagetools/Maindm.h"
#include "pagetools/PhoneDisc.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"

#include <QRegularExpression>

namespace velm {

namespace {

// The characters that end an address candidate, as the e-mail scan has them.
bool IsStop(QChar c) {
  static const QString stops = QStringLiteral(" \r\n\t<>()[]{}!~#$%^&*+=;:?/,@'\"`");
  return stops.contains(c);
}

// The text around the first "@" that has a character on each side, cut as
// the e-mail scan cuts it, unchanged otherwise.
QString EmailCandidate(const QString& text) {
  const int n = int(text.size());
  if (n < 3) return {};
  // The search starts at the second character, so an "@" at the very beginning is passed over; one
  // at the very end is refused by the next line.
  const qsizetype at = text.indexOf(u'@', 1);
  if (at < 1 || at > n - 2) return {};
  const int i = int(at) + 1;  // 1-based
  int j = 1;
  while (i - j >= 1 && j < 50 && !IsStop(text[i - j - 1])) ++j;
  int k = 1;
  while (i + k <= n && k < 50 && !IsStop(text[i + k - 1])) ++k;
  return text.mid(i - j, j + k - 1);
}

// The first five characters as a whole number; 0 when they are not one.
int LeadingNumber(const QString& text) {
  // All of the first five characters must fit: "90210 Main" reads 90210, while "212 Main" reads 0
  // because its head is "212 M". Five characters cannot overflow an int.
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
  const QString head = text.left(5);
  if (!whole.match(head).hasMatch()) return 0;
  return head.toInt();
}

}  // namespace

LookupChoice ClassifyLookup(const QString& text) {
  int pos = 1;
  if (const QString phone = ExtractPhone(text, pos); !phone.isEmpty()) return {LookupKind::Phone, phone};
  if (const QString email = EmailCandidate(text); !email.isEmpty()) return {LookupKind::Email, email};
  // Cuts control characters as well as blanks from both ends.
  qsizetype from = 0, to = text.size();
  while (from < to && text[from].unicode() <= u' ') ++from;
  while (to > from && text[to - 1].unicode() <= u' ') --to;
  const QString trimmed = text.mid(from, to - from);
  if (trimmed.isEmpty()) return {};
  const int number = LeadingNumber(trimmed);
  // The trimmed text is passed on, not the number, so "02134" is judged as 2134 but keeps its
  // leading zero.
  if (number > 1000) return {LookupKind::Zip, trimmed};
  if (number > 100) return {LookupKind::Area, trimmed};
  return {LookupKind::Company, trimmed};
}

}  // namespace velm

void TdmMain::aKestrovaLookupExecute() {
  velm::web::WebBrowser* browser = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!browser || !browser->HasDocument()) return;
  const velm::web::Document document = browser->document();
  velm::web::Selection selection;
  if (!document || !velm::FindSelection(document, selection)) return;
  QString text = selection.createRange().text();
  // A cancelled box looks nothing up.
  if (!InputQuery || !InputQuery(QStringLiteral("Phone Disc lookup"), QStringLiteral("Lookup:"), text)) return;
  const velm::LookupChoice choice = velm::ClassifyLookup(text);
  // Handled before the test for dmPhoneDisc, since showing an address needs no directory.
  if (choice.kind == velm::LookupKind::Email) {
    if (ShowNotice) ShowNotice(QStringLiteral("Email: ") + choice.value);
    return;
  }
  if (choice.kind == velm::LookupKind::None) return;
  if (!dmPhoneDisc) {
    if (ShowNotice) ShowNotice(QStringLiteral("PhoneDisc look-ups are not available."));
    return;
  }
  switch (choice.kind) {
    case velm::LookupKind::Phone:
      dmPhoneDisc->LookupPhone(choice.value);
      break;
    case velm::LookupKind::Zip:
      dmPhoneDisc->LookupZip(choice.value);
      break;
    case velm::LookupKind::Area:
      dmPhoneDisc->LookupArea(choice.value);
      break;
    case velm::LookupKind::Company:
      dmPhoneDisc->LookupCompany(choice.value);
      break;
    default:
      break;
  }
}
