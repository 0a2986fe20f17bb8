#pragma once
// The log-in data cipher and the time stamp of the favourites files. The
// cipher keeps the high bits of every character and mixes the low four with
// the key, so it is its own inverse and keeps a text's length; it hides
// log-in values from a glance, it is no encryption. The key is the setting
// fav_cipher_key (TdmKestrova); files only read back with the key they were
// written with.
#include "store/Kestsettings.h"

#include <QDateTime>
#include <QString>

namespace velm::favorites {

// The key every installation used before it became a setting.
inline constexpr const char* kDefaultLoginCipherKey = velm::kDefaultFavCipherKey;

// Enciphers and deciphers (the same operation) UTF-16 code units: each one
// keeps all but its low four bits, so surrogates stay surrogates. An empty
// key falls back to the default key.
QString CipherLoginText(const QString& text, const QString& key);

// "yyyymmddhhnnss" of `now`, enciphered.
QString MakeFavoritesStamp(const QDateTime& now, const QString& key);

// The creation time a stamp of a file gives its rows: the deciphered moment
// when it is a real date of 2001 to 2099 (the time of day added when it is a
// real time), otherwise `now`; never later than `now`.
QDateTime ReadFavoritesStamp(const QString& stamp, const QDateTime& now, const QString& key);

}  // namespace velm::favorites
