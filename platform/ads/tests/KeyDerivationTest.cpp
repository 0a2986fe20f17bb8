#include "platform/ads/KeyDerivation.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <utility>
#include <openssl/evp.h>

namespace {

QByteArray OpenSslPbkdf2(const QByteArray& password, const QByteArray& salt, int rounds, int length) {
  QByteArray out(length, '\0');
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), rounds,
                              EVP_sha512(), length, reinterpret_cast<unsigned char*>(out.data())),
            1);
  return out;
}

TEST(KeyDerivationTest, PublishedVector) {
  EXPECT_EQ(velm::ads::Pbkdf2HmacSha512("password", "salt", 1, 64).toHex(),
            "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
            "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce");
}

// Table files keyed before stay readable: the same bytes as OpenSSL for the
// passwords a site may set (empty, around a block's length, longer, not ASCII)
// and for lengths that take one, part of two and two whole blocks.
TEST(KeyDerivationTest, SameBytesAsOpenSsl) {
  const QByteArray salt = "Velmorant table key salt v1";
  const QList<QByteArray> passwords = {"", "Nine2Ten", "t7&2:P", QByteArray(127, 'a'), QByteArray(128, 'b'),
                                       QByteArray(129, 'c'), QByteArray(300, 'd'), QString::fromUtf8("Kü\u00dfe").toUtf8()};
  for (const QByteArray& password : passwords)
    for (const auto& [rounds, length] : {std::pair{1, 32}, {2, 32}, {1000, 32}, {3, 64}, {3, 100}, {2, 128}})
      EXPECT_EQ(velm::ads::Pbkdf2HmacSha512(password, salt, rounds, length),
                OpenSslPbkdf2(password, salt, rounds, length))
          << password.size() << " bytes, " << rounds << " rounds, " << length << " bytes out";
  EXPECT_EQ(velm::ads::Pbkdf2HmacSha512("Nine2Ten", salt, 64000, 32), OpenSslPbkdf2("Nine2Ten", salt, 64000, 32));
  EXPECT_EQ(velm::ads::Pbkdf2HmacSha512("x", QByteArray(200, 's'), 5, 32), OpenSslPbkdf2("x", QByteArray(200, 's'), 5, 32));
}

}  // namespace
