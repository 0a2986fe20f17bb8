/*
 * Computes MD5 digests piece by piece and turns them into lower-case hex text. Update gathers
 * input into 64-byte blocks, Transform mixes each block into the four-word state, and Final pads
 * the message, appends its length and writes the state out. Final does not reset the context, so
 * one context serves one message. Md5Hex takes an explicit size, while CMD5 stops at the first
 * zero byte of its text.
 */
#include "store/md5class.h"

#include <bit>
#include <cstring>

namespace velm {
namespace {

// Copies with memcpy because Transform may read straight from caller memory of any alignment. The
// bytes 01 02 03 04 give 0x04030201 on either byte order.
inline std::uint32_t LoadLE(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) {
    v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
  }
  return v;
}

inline void StoreLE(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined. The steps below
// use 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The four round functions of RFC 1321, in forms with fewer operations.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// Takes the bit of x where z has a 1 and the bit of y elsewhere, since y ^ x ^ y is x. F selects
// the same way, with x choosing between y and z.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// Expands to two statements, so it cannot be the body of an unbraced if. Only the first register
// changes; the calls rotate the register order instead of moving values.
#define VELM_MD5_STEP(f, a, b, c, d, x, s, ac) \
  a += f(b, c, d) + (x) + (ac);                \
  a = Rotl(a, s) + b

}  // namespace

// buffer_ stays unset because buffered_ is 0, which marks none of its bytes as valid.
Md5Context::Md5Context() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

Md5Context::~Md5Context() {
  // Leave nothing of the input behind (the input may be a password).
  volatile unsigned char* p = buffer_;
  // Stores through a volatile pointer are kept, where plain ones to a dying object could be
  // optimised away.
  for (std::size_t i = 0; i < sizeof buffer_; ++i) p[i] = 0;
  volatile std::uint32_t* s = state_;
  for (int i = 0; i < 4; ++i) s[i] = 0;
}

// Tops up a partial block, transforms whole blocks in place, then keeps the rest, so buffered_ is
// 0 to 63 on return. With 10 bytes buffered and 150 arriving, 54 fill the block, 64 go straight
// through and 32 are kept.
void Md5Context::Update(const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  bitCount_ += static_cast<std::uint64_t>(size) << 3;
  if (buffered_) {
    const std::size_t take = size < 64 - buffered_ ? size : 64 - buffered_;
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    size -= take;
    // Still short of 64 means the input is used up; going on would transform a half-filled block.
    if (buffered_ < 64) return;
    Transform(buffer_);
    buffered_ = 0;
  }
  for (; size >= 64; in += 64, size -= 64) Transform(in);
  if (size) {
    std::memcpy(buffer_, in, size);
    buffered_ = size;
  }
}

void Md5Context::Final(unsigned char digest[16]) {
  unsigned char tail[8];
  // Taken before padding, because Update also counts the padding bytes and the trailer must hold
  // the message length alone.
  const std::uint64_t bits = bitCount_;
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  // Fills up to byte 56 of a block, leaving 8 for the length. 3 buffered bytes need 53; 56 need
  // 64, since at least the 0x80 byte must go in and the length then falls into the next block.
  const std::size_t padLen = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
  Update(kPadding, padLen);
  Update(tail, 8);
  for (int i = 0; i < 4; ++i) StoreLE(digest + 4 * i, state_[i]);
}

void Md5Context::Transform(const unsigned char* block) {
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);

  VELM_MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478u);
  VELM_MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756u);
  VELM_MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070dbu);
  VELM_MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceeeu);
  VELM_MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0fafu);
  VELM_MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62au);
  VELM_MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613u);
  VELM_MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501u);
  VELM_MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8u);
  VELM_MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7afu);
  VELM_MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1u);
  VELM_MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7beu);
  VELM_MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122u);
  VELM_MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193u);
  VELM_MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438eu);
  VELM_MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821u);

  // Each later round visits the 16 words in its own order: index 5i+1 here, 3i+5 in the third
  // round and 7i in the last, all modulo 16.
  VELM_MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562u);
  VELM_MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340u);
  VELM_MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51u);
  VELM_MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aau);
  VELM_MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105du);
  VELM_MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453u);
  VELM_MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681u);
  VELM_MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8u);
  VELM_MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6u);
  VELM_MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6u);
  VELM_MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87u);
  VELM_MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14edu);
  VELM_MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905u);
  VELM_MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8u);
  VELM_MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9u);
  VELM_MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8au);

  VELM_MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942u);
  VELM_MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681u);
  VELM_MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122u);
  VELM_MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380cu);
  VELM_MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44u);
  VELM_MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9u);
  VELM_MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60u);
  VELM_MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70u);
  VELM_MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6u);
  VELM_MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fau);
  VELM_MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085u);
  VELM_MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05u);
  VELM_MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039u);
  VELM_MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5u);
  VELM_MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8u);
  VELM_MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665u);

  VELM_MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244u);
  VELM_MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97u);
  VELM_MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7u);
  VELM_MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039u);
  VELM_MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3u);
  VELM_MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92u);
  VELM_MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47du);
  VELM_MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1u);
  VELM_MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4fu);
  VELM_MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0u);
  VELM_MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314u);
  VELM_MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1u);
  VELM_MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82u);
  VELM_MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235u);
  VELM_MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bbu);
  VELM_MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391u);

  // Adding to the incoming state, rather than replacing it, chains this block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

#undef VELM_MD5_STEP

void Md5Hex(const void* data, std::size_t size, char out[33]) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char digest[16];
  Md5Context ctx;
  ctx.Update(data, size);
  ctx.Final(digest);
  for (int i = 0; i < 16; ++i) {
    // High half first: 0x4f becomes "4f".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  out[32] = '\0';
}

}  // namespace velm

// Calculate writes only the 32 digits and relies on this terminator.
CMD5::CMD5() { m_digestText[32] = '\0'; }

CMD5::~CMD5() = default;

// m_text is set only while Calculate runs, so no pointer to the caller's text outlives the call.
bool CMD5::SetText(const char* text) {
  m_text = text;
  m_digestValid = Calculate();
  m_text = nullptr;
  return m_digestValid;
}

// The pointer leads into the object, so the next SetText overwrites the text behind it.
const char* CMD5::GetDigestText() const { return m_digestValid ? m_digestText : nullptr; }

bool CMD5::Calculate() {
  static const char kHex[] = "0123456789abcdef";
  // A null text gives the digest of the empty text, and strlen never sees the null.
  const char* text = m_text ? m_text : "";
  velm::Md5Context ctx;
  ctx.Update(text, std::strlen(text));
  ctx.Final(m_digest);
  for (int i = 0; i < 16; ++i) {
    m_digestText[2 * i] = kHex[m_digest[i] >> 4];
    m_digestText[2 * i + 1] = kHex[m_digest[i] & 0x0f];
  }
  return true;
}
