#pragma once
// The pop-up check apart from its forms: the log row of every attempt, the
// about:blank rule, the user's rules (compiled once per refill), the prompt,
// the beep and the counter. Everything here runs on the GUI thread; the
// program's pieces come in as callbacks, so tests drive it directly.
#include "prefs/RuleMatcher.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velm {

inline constexpr const char* kAboutBlankRule = " about:blank with source ";

struct PopupLogRow {
  QDateTime time;
  QString source;  // the opener's URL
  QString url;     // the pop-up's URL
  QString rule;    // what blocked it; empty when nothing did
};

class PopupBlocker {
 public:
  std::function<bool()> BlockOn;                 // popups_block
  std::function<int()> Mode;                     // popups_mode (1 = ask)
  std::function<QStringList()> ReadRules;        // the current user's rules; throws on failure
  // The question; true allows the pop-up. `source` is the prepared title text.
  std::function<bool(const QString& source, const QString& url)> AskAllow;
  std::function<void()> Beep;
  std::function<void()> CountBlocked;            // PopupsBlockedCount + 1
  std::function<void(const PopupLogRow&)> Log;
  std::function<void(const QString&)> LogError;  // the program log
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // True when the pop-up is blocked; `notice` false when the user refused it
  // at the prompt (close it without the "blocked" notice).
  bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString& openerTitle);

  // Builds the rules of the current user. A failure keeps the rules built
  // last (none before the first build), says so in the program log and
  // answers false.
  bool LoadPopupRules();
  void FreePopupRules() { rules_.reset(); }
  bool HasRules() const { return rules_ != nullptr; }
  int RuleCount() const { return rules_ ? rules_->RuleCount() : 0; }

  // The opener's title as the prompt shows it: "Unknown" when empty, at most
  // 60 characters (58 and ".."), in double quotes, "&" doubled for the label.
  static QString PromptSource(const QString& title);

 private:
  std::shared_ptr<const RuleMatcher> rules_;
};

}  // namespace velm
