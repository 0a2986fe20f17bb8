#pragma once
// A host name as the program shows it to the user. An international name
// shows in its own letters only when no letter in it could pass for another
// host's: a host that mixes scripts (a Cyrillic "а" among Latin letters),
// whose letters all have look-alikes in the Latin alphabet ("аррӏе" in
// Cyrillic), that reads as an ASCII name but for a letter ("gıthub" with a
// dotless i, "paypa丨" with a Han stroke), that uses Japanese signs as
// punctuation away from Japanese letters ("googleーcom"), or that holds
// invisible, deviating or unusual characters shows in its ASCII form
// ("xn--…"), as desktop browsers show it.
#include <QString>

namespace velm::web {

// `host` as given by QUrl::host(QUrl::EncodeUnicode) (its ASCII form):
// the same host in its own letters when they are safe to show, else `host`
// unchanged. Each label is checked on its own by the rules of Unicode's
// security mechanisms (UTS #39, with ICU's data): one script per label, or
// Latin with Han, Hiragana, Katakana, Bopomofo or Hangul; only characters
// recommended for identifiers, without "ß", "ς" or joiners; no repeated
// marks or digits of two systems; and no label of another script whose
// letters all look Latin, unless the top-level label is of that script; no
// label with Latin letters, alone or among another script's, whose letters
// all look like ASCII ones; and the Japanese signs that look like a hyphen,
// a slash or a zero ("ー", "一", "ノ", "〇") and the kana voicing marks only
// among Japanese letters (the long sound mark right after kana anywhere).
QString ShownHost(const QString& host);

// An address as written, or, when its host's letters could pass for
// another host's however the address writes them, the whole address in
// ASCII: the host in its ASCII form, the rest percent-encoded.
QString ShownAddress(const QString& address);

}  // namespace velm::web
