/*
 * Collects link addresses from a page and its frames, finds the user's selection there, and stores
 * link-exclusion rules. The walks are recursive: a document's own links or selection come first,
 * then each frame in turn, down to a fixed depth. SeenLinks travels through a whole link walk, so
 * an address found in one frame is not added again from another. GetSelectedLinks joins the parts
 * by harvesting the page with GetAllLinksFull and keeping the links whose opening tag occurs in
 * the selection's markup.
 */
#include "pagetools/KestdmLinks.h"

#include "pagetools/LinkTexts.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSet.h"
#include "platform/core/Guard.h"
#include "platform/web/Dom.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"

#include <QComboBox>
#include <QMessageBox>
#include <QSet>

namespace velm {

namespace {

using web::Collection;
using web::Document;
using web::Element;
using web::Selection;

constexpr const char* kWalkTag = ": dmKest:: Exception:\n";
constexpr const char* kSelectionTag = ": TdmKestrova:: Exception:\n";

// The list's own duplicate test ignores letter case; a set of folded keys
// keeps it linear on pages with thousands of links.
struct SeenLinks {
  // Seeded with the caller's list, so that addresses already in it count as seen.
  explicit SeenLinks(const QStringList& list) {
    keys.reserve(list.size());
    for (const QString& entry : list) keys.insert(entry.toCaseFolded());
  }
  // True when the address was not there yet (and now is).
  bool Add(const QString& address) {
    // Inserting into a QSet does not tell whether the key was new, so the size is compared. After
    // "X/a", adding "x/A" leaves the size at 1 and gives false; the list keeps the first spelling.
    const qsizetype before = keys.size();
    keys.insert(address.toCaseFolded());
    return keys.size() != before;
  }
  QSet<QString> keys;
};

// The depth test admits levels 0 to 64 and ends the recursion on deeply nested frames. If reading
// the links fails, this document's frames are skipped, but links already added stay and the caller
// goes on with the next frame.
void WalkLinks(const Document& document, QStringList& list, SeenLinks& seen, const QString& box, int depth) {
  if (document.isNull() || depth > 64) return;
  const bool linksRead = Guard(__LINE__, kWalkTag, [&] {
    for (const Element& link : document.links()) {
      const QString address = link.href();
      if (address != box && seen.Add(address)) list.append(address);
    }
  });
  if (!linksRead) return;
  // A frame whose document cannot be read (another site, not loaded) is skipped quietly.
  for (const Document& frame : document.frames()) WalkLinks(frame, list, seen, box, depth + 1);
}

// Does not test for a null document itself: GetAllLinksFull does so for the top one and the loop
// below for each frame.
void WalkLinksFull(const Document& document, QStringList& addresses, QStringList& inner, QStringList& outer,
                   SeenLinks& seen, int depth) {
  if (depth > 64) return;
  const bool linksRead = Guard(__LINE__, "TdmKestrova::GetAllLinksFull(", [&] {
    for (const Element& link : document.links()) {
      const QString address = link.href();
      // Both texts are read before the address is marked as seen or appended. A failure in either
      // read therefore cannot leave the three lists with different lengths.
      const QString outerHtml = link.outerHTML();
      const QString innerHtml = link.innerHTML();
      if (!seen.Add(address)) continue;
      addresses.append(address);
      inner.append(innerHtml);
      outer.append(outerHtml);
    }
  });
  if (!linksRead) return;
  for (const Document& frame : document.frames()) {
    if (frame.isNull()) {
      WriteGuardLine(QStringLiteral("TdmKestrova::GetAllLinksFull( Exception:\n"
                                    "EFrameUnreadable: the document of a frame of %1 cannot be read")
                         .arg(document.URL()));
      continue;
    }
    WalkLinksFull(frame, addresses, inner, outer, seen, depth + 1);
  }
}

// `owner` and `selection` are written only on a match. A document's own selection wins over those
// in its frames, and the first match ends the walk.
bool WalkSelection(const Document& document, Document& owner, Selection& selection, int depth) {
  if (document.isNull() || depth > 64) return false;
  const Selection here = document.selection();
  if (here.type() != QLatin1String("None")) {
    selection = here;
    owner = document;
    return true;
  }
  for (const Document& frame : document.frames())
    if (!frame.isNull() && WalkSelection(frame, owner, selection, depth + 1)) return true;
  return false;
}

}  // namespace

std::function<QString()> LinkWalkAddressBox = [] {
  return frmMain && frmMain->cbAddress ? frmMain->cbAddress->currentText() : QString();
};

// Any text before the first "<" is kept, since the cut is counted from the start: with "<" at 0
// and the next ">" at 11, the first 12 characters are returned. Markup without "<" comes back
// whole.
QString LinkOpeningTag(const QString& markup) {
  const qsizetype open = markup.indexOf(QLatin1Char('<'));
  if (open < 0 || open + 1 >= markup.size()) return markup;
  const qsizetype close = markup.indexOf(QLatin1Char('>'), open + 1);
  return close < 0 ? markup : markup.left(close + 1);
}

QString SelectionMarkup(const Selection& selection) {
  QString text = selection.createRange().htmlText().toLower();
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.remove(QLatin1Char('\t'));
  return text;
}

// The address box is read once, so the whole walk compares against the same text.
void GetAllLinks(const Document& document, QStringList& list) {
  SeenLinks seen(list);
  const QString box = LinkWalkAddressBox ? LinkWalkAddressBox() : QString();
  WalkLinks(document, list, seen, box, 0);
}

// The three lists must have equal lengths on entry, because entries are matched by index and only
// `addresses` decides what is new.
void GetAllLinksFull(const Document& document, QStringList& addresses, QStringList& inner, QStringList& outer) {
  if (document.isNull()) return;
  SeenLinks seen(addresses);
  WalkLinksFull(document, addresses, inner, outer, seen, 0);
}

// A failure during the walk is reported as not found.
bool FindSelection(const Document& document, Selection& selection) {
  Document owner;
  bool found = false;
  Guard(__LINE__, kSelectionTag, [&] { found = WalkSelection(document, owner, selection, 0); });
  return found;
}

bool FindSelectionDocument(const Document& document, Document& owner, Selection& selection) {
  bool found = false;
  Guard(__LINE__, kSelectionTag, [&] { found = WalkSelection(document, owner, selection, 0); });
  return found;
}

QStringList GetSelectedLinks(const Document& document, const Selection& selection, QStringList* harvested) {
  const QString selected = SelectionMarkup(selection);
  QStringList addresses, inner, outer;
  GetAllLinksFull(document, addresses, inner, outer);
  const QString box = LinkWalkAddressBox ? LinkWalkAddressBox() : QString();
  QStringList result;
  SeenLinks seen(result);
  for (qsizetype i = 0; i < addresses.size(); ++i) {
    // Compared in small letters, as the selection's markup is; the link keeps its own case.
    const QString tag = LinkOpeningTag(outer.at(i).toLower());
    const QString& address = addresses.at(i);
    // An empty tag has to be refused, because every string contains it. The address box is tested
    // here since GetAllLinksFull does not leave it out.
    if (tag.isEmpty() || !selected.contains(tag) || address == box) continue;
    if (seen.Add(address)) result.append(address);
  }
  if (harvested) *harvested = addresses;
  return result;
}

// A user who is not logged in is asked to log in first, and LoggedIn is tested again because that
// attempt may fail. The rule is stored under UserId, so it needs a logged-in user.
bool AddLinkExclusion(const QString& baseDomain, const QString& excludePart) {
  TdmKestrova* dm = dmKestrova;
  if (!dm || dm->IsShutDown()) return false;
  if (!dm->LoggedIn) dm->aLoginExecute(nullptr);
  if (!dm->LoggedIn) return false;
  bool stored = false;
  QString reason;
  Guard(__LINE__, kSelectionTag, [&] {
    TAdsTable* table = dm->tblLinkExclude;
    if (!table || !table->Active()) {
      reason = QStringLiteral("The exclusion list is not open.");
      return;
    }
    table->Append();
    // On failure the appended record is cancelled, so that the table is not left in the middle of
    // an insert. The exception is then thrown on for Guard, while `reason` keeps its text for the
    // notice after the block.
    try {
      table->FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm->UserId);
      // A host too long for the field is stored as its key, so it still matches whole.
      table->FieldByName(QStringLiteral("BASE_DOMAIN"))->SetAsString(RuleDomainKey(baseDomain));
      table->FieldByName(QStringLiteral("EXCLUDE_DOMAIN"))->SetAsString(excludePart);
      table->Post();
      KeepRuleHost(baseDomain);
      stored = true;
    } catch (const std::exception& e) {
      table->Cancel();
      reason = QString::fromUtf8(e.what());
      throw;
    } catch (...) {
      table->Cancel();
      reason = QStringLiteral("unknown error");
      throw;
    }
  });
  if (!stored && !reason.isEmpty() && LinkExclusionNotice) LinkExclusionNotice(reason);
  return stored;
}

std::function<void(const QString& reason)> LinkExclusionNotice = [](const QString& reason) {
  QMessageBox::warning(frmMain, QStringLiteral("Velmorant"),
                       QStringLiteral("The exclusion could not be stored:\n") + reason);
};

}  // namespace velm
