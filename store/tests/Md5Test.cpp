/*
 * Checks the MD5 code in three ways: against published digests, against itself when the same bytes
 * are fed whole or one at a time, and against the md5sum program, which must be on the path.
 * Digest() carries most comparisons by way of CMD5, which takes zero-terminated text; the block
 * boundary test also calls Md5Hex and Md5Context directly.
 */
#include "store/md5class.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string Digest(const char* text) {
  CMD5 md5;
  EXPECT_TRUE(md5.SetText(text));
  const char* d = md5.GetDigestText();
  // Building a std::string from a null pointer is undefined, so a missing digest becomes an empty
  // string and shows up as a mismatch in the caller.
  return d ? std::string(d) : std::string();
}

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Digest(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, DigestTextRules) {
  CMD5 md5;
  EXPECT_EQ(md5.GetDigestText(), nullptr);  // nothing computed yet
  // Stops at the first zero byte.
  const char withZero[] = {'a', 'b', 'c', '\0', 'x', 'y', '\0'};
  EXPECT_EQ(Digest(withZero), Digest("abc"));
  // Reuse recomputes; bytes >= 0x80 are digested as they are.
  md5.SetText("abc");
  // The expected digest is that of these three bytes alone, so anything left over from "abc" would
  // show.
  md5.SetText("\xff\xfe\x80");
  EXPECT_EQ(std::string(md5.GetDigestText()), "45a6eeda47eb0845d0095f2f0576e2f7");
  EXPECT_EQ(std::string(md5.GetDigestText()).size(), 32u);
}

TEST(Md5, BlockBoundaryLengthsMatchIncrementalFeeding) {
  // Lengths around the 56/64-byte padding edges, fed whole and byte by byte.
  for (size_t len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
    // MD5 appends one byte and an eight-byte length: 55 + 9 = 64 just fills a block, while 56
    // spills into a second one. 119 and 120 are the same edge one block later.
    const std::string text(len, 'q');
    char whole[33];
    velm::Md5Hex(text.data(), text.size(), whole);
    velm::Md5Context ctx;
    for (char c : text) ctx.Update(&c, 1);
    unsigned char d[16];
    ctx.Final(d);
    char hex[33];
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands at
    // index 32, the end of the 33 characters.
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(whole, hex) << len;
    EXPECT_EQ(Digest(text.c_str()), whole) << len;
  }
}

TEST(Md5, OneMegabyteAgreesWithMd5sum) {
  std::string data(1 << 20, '\0');
  unsigned x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    // The remainder is 0 to 254, so the byte is 1 to 255. A zero would end the text early in
    // Digest(), while md5sum would read on. The fixed seed gives the same data on each run.
    c = static_cast<char>(1 + (x >> 16) % 255);  // no zero byte
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("input.bin");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data.data(), static_cast<qint64>(data.size()));
  f.close();

  QProcess md5sum;
  md5sum.start("md5sum", {path});
  ASSERT_TRUE(md5sum.waitForFinished(60000));
  // md5sum prints the digest first and the file name after it; the first 32 characters are the
  // digest.
  const std::string expected = md5sum.readAllStandardOutput().left(32).toStdString();
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(Digest(data.c_str()), expected);
}

}  // namespace
