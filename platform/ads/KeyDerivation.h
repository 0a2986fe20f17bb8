#pragma once
// Internal: PBKDF2-HMAC-SHA512 for the table keys. The same bytes as
// OpenSSL's PKCS5_PBKDF2_HMAC, in about half its time: each round is the two
// SHA-512 block compressions HMAC needs, on states keyed once per derivation,
// where the generic routine sets up and pads a MAC per round. Every start
// waits on these derivations.
#include <QByteArray>

namespace velm::ads {

QByteArray Pbkdf2HmacSha512(const QByteArray& password, const QByteArray& salt, int rounds, int length);

}  // namespace velm::ads
