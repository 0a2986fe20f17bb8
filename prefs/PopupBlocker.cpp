/*
 * Decides whether a pop-up may open and reports the attempt through callbacks. The rules are tried
 * first, then the attempt is logged, then the user may be asked, and a block ends in beep and
 * counter. The matcher is built on the first check that needs it and kept until it is replaced or
 * freed.
 */
#include "prefs/PopupBlocker.h"

#include <exception>

namespace velm {

bool PopupBlocker::CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl,
                                 const QString& openerTitle) {
  notice = true;
  bool blocked = false;
  PopupLogRow row{Now ? Now() : QDateTime::currentDateTime(), openerUrl, url, QString()};
  if (BlockOn && BlockOn()) {
    // After a failed first load rules_ is still null, so the next check tries again.
    if (!rules_) LoadPopupRules();
    if (url == QLatin1String("about:blank") && !openerUrl.isEmpty()) {
      blocked = true;
      row.rule = QLatin1String(kAboutBlankRule);
    } else if (rules_) {
      const int i = rules_->FirstMatch(url);
      if (i >= 0) {
        blocked = true;
        row.rule = rules_->Rule(i);
      }
    }
  }
  // Logged before the question, so a pop-up refused at the prompt has an empty rule in its row.
  if (Log) Log(row);
  if (!blocked && Mode && Mode() == 1 && AskAllow && !AskAllow(PromptSource(openerTitle), url)) {
    blocked = true;
    notice = false;
    if (Beep) Beep();
  }
  if (blocked) {
    if (Beep) Beep();
    if (CountBlocked) CountBlocked();
  }
  return blocked;
}

bool PopupBlocker::LoadPopupRules() {
  try {
    if (!ReadRules) return false;
    // The new matcher is complete before the assignment; if reading or building throws, the old
    // one is untouched.
    rules_ = std::make_shared<const RuleMatcher>(ReadRules());
    return true;
  } catch (const std::exception& e) {
    if (LogError) LogError(QStringLiteral("LoadPopupRules: the rules could not be read; the last rules stay. ") +
                           QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (LogError) LogError(QStringLiteral("LoadPopupRules: the rules could not be read; the last rules stay."));
  }
  return false;
}

QString PopupBlocker::PromptSource(const QString& title) {
  QString text = title.isEmpty() ? QStringLiteral("Unknown") : title;
  // A title of 61 characters becomes 58 plus "..", 60 in all. Quotes and doubled "&" are added
  // afterwards and do not count.
  if (text.size() > 60) text = text.left(58) + QStringLiteral("..");
  text = QLatin1Char('"') + text + QLatin1Char('"');
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace velm
