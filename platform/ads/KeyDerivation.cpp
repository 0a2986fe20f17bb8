#include "platform/ads/KeyDerivation.h"

// The block-level SHA-512 calls are marked deprecated in OpenSSL 3 but kept;
// they are what lets a round skip the padding and length bookkeeping.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velm::ads {
namespace {

constexpr int kBlock = SHA512_CBLOCK;          // 128
constexpr int kDigest = SHA512_DIGEST_LENGTH;  // 64

void DigestOf(const SHA512_CTX& state, unsigned char* out) {
  for (int w = 0; w < 8; ++w)
    for (int b = 0; b < 8; ++b) out[w * 8 + b] = static_cast<unsigned char>(state.h[w] >> (56 - 8 * b));
}

}  // namespace

QByteArray Pbkdf2HmacSha512(const QByteArray& password, const QByteArray& salt, int rounds, int length) {
  // HMAC's key: a password longer than a block is hashed first.
  unsigned char key[kBlock] = {};
  if (password.size() > kBlock)
    SHA512(reinterpret_cast<const unsigned char*>(password.constData()), password.size(), key);
  else
    std::memcpy(key, password.constData(), password.size());
  unsigned char pad[kBlock];
  SHA512_CTX inner, outer;
  for (int i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
  SHA512_Init(&inner);
  SHA512_Update(&inner, pad, kBlock);
  for (int i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
  SHA512_Init(&outer);
  SHA512_Update(&outer, pad, kBlock);

  // From the second round on the message is one digest: with the keyed block
  // before it, digest + padding + length fill exactly one more block.
  unsigned char block[kBlock] = {};
  block[kDigest] = 0x80;
  const std::uint64_t bits = std::uint64_t(kBlock + kDigest) * 8;
  for (int b = 0; b < 8; ++b) block[kBlock - 1 - b] = static_cast<unsigned char>(bits >> (8 * b));

  QByteArray out;
  for (std::uint32_t index = 1; out.size() < length; ++index) {
    const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                      static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    SHA512_CTX ctx = inner;
    SHA512_Update(&ctx, salt.constData(), salt.size());
    SHA512_Update(&ctx, counter, sizeof counter);
    SHA512_Final(block, &ctx);
    ctx = outer;
    SHA512_Update(&ctx, block, kDigest);
    SHA512_Final(block, &ctx);
    unsigned char sum[kDigest];
    std::memcpy(sum, block, kDigest);
    for (int round = 1; round < rounds; ++round) {
      ctx = inner;
      SHA512_Transform(&ctx, block);
      DigestOf(ctx, block);
      ctx = outer;
      SHA512_Transform(&ctx, block);
      DigestOf(ctx, block);
      for (int i = 0; i < kDigest; ++i) sum[i] ^= block[i];
    }
    out.append(reinterpret_cast<const char*>(sum), std::min<qsizetype>(kDigest, length - out.size()));
    OPENSSL_cleanse(sum, sizeof sum);
    OPENSSL_cleanse(&ctx, sizeof ctx);
  }
  // Nothing derived from the password stays behind on the stack.
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  return out;
}

}  // namespace velm::ads
