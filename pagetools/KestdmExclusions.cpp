// The URL exclusions: the current user's rules, added from the selected
// link, edited in their grid, switched on and off, and applied to launches.
#include "pagetools/KestdmLaunch.h"

#include "pagetools/Excludeseditfrm.h"
#include "pagetools/KestdmLinks.h"
#include "pagetools/LinkTexts.h"
#include "platform/ads/AdsQuery.h"
#include "platform/core/Guard.h"
#include "platform/web/Dom.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>

namespace {

constexpr const char* kLogTag = ": TdmKestrova:: Exception:\n";

// Blanks and control characters off both ends.
QString Trimmed(const QString& text) {
  qsizetype from = 0, to = text.size();
  auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace(); };
  while (from < to && blank(text.at(from))) ++from;
  while (to > from && blank(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

}  // namespace

// The flag is read again after the login action, because that action can end without a login;
// callers stop on false.
bool TKestrovaLinks::EnsureLoggedIn() {
  if (!dm_->LoggedIn) dm_->aLoginExecute(nullptr);
  return dm_->LoggedIn;
}

// The flag lives in the data module, and the action's check mark and caption follow it here.
// Setting the state it already has returns early and leaves the action untouched.
void TKestrovaLinks::SetUrlExclusions(bool on) {
  if (dm_->ExclusionsOn == on) return;
  dm_->ExclusionsOn = on;
  aExcludeExclusion->setChecked(on);
  aExcludeExclusion->setText(on ? QStringLiteral("URL Exclusions ON") : QStringLiteral("URL Exclusions OFF"));
}

void TKestrovaLinks::aExcludeExclusionExecute() { SetUrlExclusions(!dm_->ExclusionsOn); }

// Rules are looked up by the page the links stand on, not by the links' own domains. Without a
// login or a query the result is empty, which ApplyExclusions takes as nothing to remove.
QStringList TKestrovaLinks::ExcludePartsFor(const QString& pageUrl) {
  QStringList parts;
  if (!dm_->LoggedIn || !dm_->qLinksExclusions) return parts;
  TAdsQuery* q = dm_->qLinksExclusions;
  // The query object is reused between calls, so it is closed and its old SQL cleared before the
  // new text and parameters go in.
  q->Close();
  q->SQL.Clear();
  q->SQL.Add(QStringLiteral("select EXCLUDE_DOMAIN from linkExclude"));
  q->SQL.Add(QStringLiteral("where USER_ID=:user_d and BASE_DOMAIN=:base_domain"));
  q->ParamByName(QStringLiteral("user_d"))->SetAsInteger(dm_->UserId);
  q->ParamByName(QStringLiteral("base_domain"))->SetAsString(velm::RuleDomainKey(velm::BaseDomainOf(pageUrl)));
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) parts << q->FieldByName(QStringLiteral("EXCLUDE_DOMAIN"))->AsString();
  q->Close();
  // Several rows may hold the same part; one copy is enough to test each link against.
  parts.removeDuplicates();
  return parts;
}

// Removes matching links from the caller's list in place. `always` overrides only the ON/OFF
// switch, not the need for a login.
void TKestrovaLinks::ApplyExclusions(QStringList& links, bool always) {
  if (!always && !dm_->ExclusionsOn) return;
  if (!dm_->LoggedIn) return;  // rules belong to a user; nobody logged in has none
  TjuTabList* list = Pages ? Pages() : nullptr;
  const QStringList parts = ExcludePartsFor(list ? list->GetActiveURL() : QString());
  if (parts.isEmpty()) return;
  links.removeIf([&](const QString& link) { return velm::IsExcludedLink(link, parts); });
}

void TKestrovaLinks::aExcludeAddSelectedExecute() {
  if (!EnsureLoggedIn()) return;
  velm::Guard(__LINE__, kLogTag, [&] {
    TjuTabList* list = Pages ? Pages() : nullptr;
    const velm::web::Document document = ActiveDocument();
    velm::web::Selection selection;
    if (!velm::FindSelection(document, selection)) return;
    const QStringList links = velm::GetSelectedLinks(document, selection);
    if (links.isEmpty()) return;
    // Only the first selected link is proposed, and the user can edit it before it is stored.
    QString answer = velm::ExclusionProposal(links.first());
    if (!InputQuery || !InputQuery(QStringLiteral("Add to exclusion list"), QStringLiteral("Check url:"), &answer))
      return;
    answer = Trimmed(answer);
    // An answer of blanks alone counts as no answer, so no empty rule is added.
    if (answer.isEmpty()) return;
    velm::AddLinkExclusion(velm::BaseDomainOf(list ? list->GetActiveURL() : QString()), answer);
  });
}

void TKestrovaLinks::aExcludeEditListExecute() {
  if (!EnsureLoggedIn()) return;
  // When this callback is set it replaces the built-in dialog entirely.
  if (ShowExclusionsEditor) {
    ShowExclusionsEditor();
    return;
  }
  velm::shell::TfrmExcludesEdit form(dm_, DialogOwner ? DialogOwner() : nullptr);
  form.exec();
}

void TKestrovaLinks::aAutoLaunchExclusionsExecute() {
  if (!EnsureLoggedIn()) return;
  QStringList links;
  velm::Guard(__LINE__, kLogTag, [&] { velm::GetAllLinks(ActiveDocument(), links); });
  velm::Guard(__LINE__, kLogTag, [&] {
    // Passing true applies the rules even while the switch is OFF. Filtering comes before the
    // count, so the number to confirm covers just the links that would open: with 10 links and 3
    // excluded, at most 7.
    ApplyExclusions(links, true);
    links = LaunchableLinks(links);
    const int answer = ConfirmLaunchCount(static_cast<int>(links.size()));
    // Answer 0 opens nothing; any other answer opens the links, and 2 also sets the last argument
    // of OpenLinks.
    if (answer != 0) OpenLinks(links, ActivePageId(), answer == 2);
  });
  if (UpdateActions) UpdateActions();
}
