// The default lists that ship beside the executables are exchange files their
// readers accept, with rows that fit the tables.
#include "store/Xmlu.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Loads the shipped lists through ReadXmlExchangeFile and asserts ok() before the returned block
// is used. Rows then come out of the block with XmlElements, and their fields are read with
// XmlGetElement and unescaped where the text matters. The flat lists are walked in one loop, while
// the quick keys need CollectKeys, which recurses through nested folders and fills one shared
// list.
QString Shipped(const char* name) { return QStringLiteral(VELM_BIN_DIR "/") + QLatin1String(name); }

// file, name, kind and block go to the reader in this order; row is the tag that is counted in the
// block it returns.
struct Kind {
  const char* file;
  const char* name;
  const char* kind;
  const char* block;
  const char* row;
};

TEST(DefaultLists, EnvelopeAndRowsAreReadable) {
  const Kind kinds[] = {
      {"default_quickkeys.xml", "JU", "aliases", "ALIASES", "FOLDER"},
      {"default_popups.xml", "Velmorant", "popups", "POPUPS", "I"},
      {"default_ads.xml", "Velmorant", "ads", "ADS", "I"},
      {"default_bookmarks.xml", "Velmorant", "favorites", "", "I"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    const velm::XmlExchangeContent c = velm::ReadXmlExchangeFile(Shipped(k.file), k.name, k.kind, k.block);
    ASSERT_TRUE(c.ok()) << c.error.toStdString();
    EXPECT_GE(velm::XmlElements(c.block, k.row).size(), 3);
  }
}

TEST(DefaultLists, RulesAreUniqueAndFitTheirField) {
  for (const auto& [file, kind, block] : {std::tuple{"default_popups.xml", "popups", "POPUPS"},
                                          std::tuple{"default_ads.xml", "ads", "ADS"}}) {
    SCOPED_TRACE(file);
    const auto c = velm::ReadXmlExchangeFile(Shipped(file), "Velmorant", kind, block);
    ASSERT_TRUE(c.ok());
    // Starts empty for each file, so the same rule may stand in both lists but not twice in one.
    QSet<QString> seen;
    for (const QString& row : velm::XmlElements(c.block, "I")) {
      const QString text = XmlUnescape(XmlGetElement(row, "T"));
      EXPECT_FALSE(text.trimmed().isEmpty());
      EXPECT_LE(text.size(), 100);
      EXPECT_FALSE(seen.contains(text)) << text.toStdString();
      seen.insert(text);
      EXPECT_EQ(XmlGetElement(row, "M"), "0");
    }
  }
}

// Every quick key (at any depth) has a unique key and an http(s) address.
void CollectKeys(const QString& level, QStringList* keys) {
  // Uniqueness later relies on an alias being collected once, so XmlElements has to return just
  // the elements directly inside level.
  for (const QString& folder : velm::XmlElements(level, "FOLDER")) CollectKeys(folder, keys);
  for (const QString& alias : velm::XmlElements(level, "ALIAS")) {
    const QString url = XmlUnescape(XmlGetElement(alias, "URL"));
    EXPECT_TRUE(url.startsWith("https://") || url.startsWith("http://")) << url.toStdString();
    *keys << XmlUnescape(XmlGetElement(alias, "ID"));
  }
}

TEST(DefaultLists, QuickKeysAreUnique) {
  const auto c = velm::ReadXmlExchangeFile(Shipped("default_quickkeys.xml"), "JU", "aliases", "ALIASES");
  ASSERT_TRUE(c.ok());
  QStringList keys;
  CollectKeys(c.block, &keys);
  EXPECT_GE(keys.size(), 10);
  // The set drops repeats: 12 keys with one pair alike would give 11 against 12.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

}  // namespace
