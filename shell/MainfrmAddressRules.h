#pragma once
// Rules of the address box, apart from its widgets: what Enter opens and
// where, how typed text becomes an address, the history completion's query
// and which key-ups start or cancel a completion.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <Qt>

class TAdsQuery;

namespace velm {

inline constexpr int kCompletionPauseMs = 1000;  // the list drops down after a longer pause
inline constexpr int kHistoryListHeight = 150;
inline constexpr int kHistoryListMax = 200;
inline constexpr int kAddressItemsMax = 200;

// Enter in the address box: the text to open and the target page (0 the
// active page, -1 a new page). Shift adds "www." and ".com" where missing
// (case-sensitive), Ctrl opens a new page.
struct AddressEntry {
  QString text;
  int target = 0;
};
AddressEntry AddressEnter(const QString& text, Qt::KeyboardModifiers modifiers);

// The address a typed text opens: a local path (see LocalPathAddress) its
// file: address, texts with a scheme stay as typed, others
// are completed by the engine's user-input rules (http:// by default); text
// that cannot be an address gives the internal error page with the text.
QString AddressToOpen(const QString& typed);

// What File › Open goes to: a local path its file: address, other text as
// typed; a relative path (relative to nothing there) gives an error instead.
struct OpenAddress {
  QString address;
  QString error;
};
OpenAddress FileOpenAddress(const QString& typed);

// What a key-up in the address box does to the completion.
enum class CompletionStep { Ignore, Cancel, Start };
struct CompletionKey {
  CompletionStep step = CompletionStep::Ignore;
  bool keyTyped = false;  // the new value of the "a key was typed" flag
};
CompletionKey CompletionKeyUp(int key, Qt::KeyboardModifiers modifiers, bool keyTyped);

// The completion query over the user's history: addresses that begin with
// the text, with "http://" or "http://www." in front, newest visit first.
// The text is bound, and its LIKE wildcards match only literally.
struct CompletionQuery {
  QString sql;
  QVariantList binds;  // user id, then the three patterns
};
CompletionQuery HistoryCompletionQuery(int userId, const QString& typed);
QString LikePrefixPattern(const QString& prefix);  // escaped with '\'

// Runs the completion query on `query`: the matching addresses, at most
// kHistoryListMax. Empty text (after apostrophes are dropped) gives none.
QStringList RunHistoryCompletion(TAdsQuery& query, int userId, const QString& typed);

}  // namespace velm
