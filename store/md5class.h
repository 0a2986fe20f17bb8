#pragma once
#include <cstddef>
#include <cstdint>

// MD5 digest (RFC 1321) of a zero-terminated text, as 32 lower-case hex
// digits. Passwords are stored as this text, so every program that writes or
// compares one must use this class.
class CMD5 {
 public:
  CMD5();
  virtual ~CMD5();

  // Digests the bytes of `text` up to its first zero byte. The pointer is only
  // used during the call. Always returns true.
  bool SetText(const char* text);
  // The 32-character digest text, owned by the object; null before SetText.
  const char* GetDigestText() const;

 private:
  bool Calculate();

  bool m_digestValid = false;
  unsigned char m_digest[16] = {};
  char m_digestText[33];
  const char* m_text = nullptr;
};

namespace velm {

// Incremental MD5 used by CMD5; also handy for inputs that hold zero bytes.
class Md5Context {
 public:
  Md5Context();
  ~Md5Context();  // wipes the state
  void Update(const void* data, std::size_t size);
  void Final(unsigned char digest[16]);

 private:
  void Transform(const unsigned char* block);
  std::uint32_t state_[4];
  std::uint64_t bitCount_ = 0;
  unsigned char buffer_[64];
  std::size_t buffered_ = 0;
};

// Lower-case hex text of the digest of `size` bytes.
void Md5Hex(const void* data, std::size_t size, char out[33]);

}  // namespace velm
