// Which hosts show in their own letters and which in their ASCII form.
#include "platform/web/ShownHost.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

// Each host is given as QUrl gives it (its ASCII form); a look-alike comes
// back unchanged, a plain name in its own letters.
TEST(ShownHostTest, LookAlikesShowInAsciiAndPlainNamesInTheirOwnLetters) {
  const struct {
    const char16_t* host;
    bool lookAlike;
  } cases[] = {
      // Japanese signs as punctuation beside Latin letters or on their own:
      // a long sound mark or Han "one" as a hyphen, "ノ" as a slash, an
      // ideographic zero, a voicing mark after a Latin letter.
      {u"google\u30FCcom", true},
      {u"pay\u4E00pal", true},
      {u"paypal\u30CEcom", true},
      {u"amazon\u3007", true},
      {u"google\u3099", true},
      {u"\u30FC\u30FC.jp", true},
      {u"\u30FC.jp", true},
      {u"\u65E5\u30FCcom.jp", true},
      // After kana the long sound mark lengthens the vowel, beside Latin
      // letters too.
      {u"\u30BD\u30CB\u30FCstore.jp", false},
      {u"\u30BD\u30CB\u30FCsony.jp", false},
      {u"\u30B3\u30FC\u30D2\u30FCcafe.jp", false},
      {u"\u30A2\u3099\u30FCstore.jp", false},
      {u"\u30B3\u30FC\u30FCcom.jp", true},
      // A name that reads as an ASCII one but for a letter: a Latin one, or
      // Latin with a sign of another script (Han strokes as an "l" or an
      // "x", which Unicode's confusables do not list, an ideographic zero,
      // a Bopomofo cross).
      {u"g\u0131thub.com", true},
      {u"paypa\u0131.com", true},
      {u"g\u0131\u0307thub.com", true},
      {u"paypa\u4E28.com", true},
      {u"goog\u4E28e.com", true},
      {u"app\u4E28e.com", true},
      {u"\u4E42box.com", true},
      {u"\u3128box.com", true},
      {u"g\u3007\u3007gle.com", true},
      {u"\u4E28\u4E42.com", true},
      // Plain names in one writing, Japanese mixing kana and Han, and
      // Latin with Japanese letters.
      {u"m\u00FCnchen.de", false},
      {u"\u00F8rsted.dk", false},
      {u"\u767E\u5EA6\u4E00\u4E0B.com", false},
      {u"\u4EAC\u4E1C.com", false},
      {u"\u4E28\u4E2A.cn", false},
      {u"\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444", false},
      {u"\u30E9\u30FC\u30E1\u30F3.jp", false},
      {u"\u30C6\u30AF\u30CE\u30ED\u30B8\u30FC.jp", false},
      {u"\u30CE\u30FC\u30C8.jp", false},
      {u"\u4E00\u4E8C\u4E09.cn", false},
      {u"\u65E5\u672C\u8A9E.jp", false},
      {u"\u65E5\u30FC\u672C.jp", false},
      {u"\u30A2\u3099.jp", false},
      {u"rakuten\u697D\u5929.jp", false},
      // Ligatures that are letters of their own, unless another letter of
      // the name passes for ASCII.
      {u"\u00E6ble.dk", false},
      {u"c\u0153ur.fr", false},
      {u"g\u0131th\u00E6b.com", true},
  };
  for (const auto& c : cases) {
    const QString own = QString::fromUtf16(c.host);
    const QString ascii = QString::fromLatin1(QUrl::toAce(own));
    SCOPED_TRACE(own.toStdString() + " " + ascii.toStdString());
    ASSERT_TRUE(ascii.startsWith("xn--") || ascii.contains(".xn--"));
    EXPECT_EQ(ShownHost(ascii).toStdString(), (c.lookAlike ? ascii : own).toStdString());
  }
}

}  // namespace
}  // namespace velm::web
