/*
 * Checks keyword matching in three layers: the trie that scans a page's text, the index that turns
 * the scan into a result tree and tests it against minimums, and the text form in which such
 * minimums are stored. Keywords are rows built in code, so no database or window takes part. Scan
 * lists and result trees are written out as short strings, so one comparison covers a whole
 * result, its order and nesting included.
 */
#include "research/KeensightAnalysis.h"
#include "research/KeensightCriteriaData.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace velm::research;

namespace {

KeensightKeywordRow Keyword(int id, const QString& text, int parent = 0, bool caseSensitive = false) {
  return {id, parent, false, false, caseSensitive, text};
}
KeensightKeywordRow Alias(int id, const QString& text, int parent) { return {id, parent, false, true, false, text}; }
KeensightKeywordRow Folder(int id, const QString& text, int parent = 0) { return {id, parent, true, false, false, text}; }

// "id:count" of each list.
QString Counts(const std::vector<KeensightCount>& list) {
  QStringList out;
  for (const KeensightCount& c : list) out << QString::number(c.keyword) + ":" + QString::number(c.count);
  return out.join(' ');
}

// The result tree as text: "keyword[text/unique/weight]" with children in braces.
QString Draw(const KeensightResultRows& rows) {
  QStringList out;
  // A missing number is drawn as nothing and so differs from 0: "loan[1//]" has a text count only.
  const auto cell = [](const std::optional<int>& v) { return v ? QString::number(*v) : QString(); };
  for (const auto& r : rows) {
    QString s = r->keyword + "[" + cell(r->text) + "/" + cell(r->unique) + "/" + cell(r->weight) + "]";
    if (!r->children.empty()) s += "{" + Draw(r->children) + "}";
    out << s;
  }
  return out.join(' ');
}

TEST(KeensightScanTest, CountsWordAndPrefixHitsAtWordStarts) {
  struct Case {
    const char* name;
    std::vector<KeensightKeywordRow> rows;
    QString text;
    // A hit goes under words if the keyword ends where a word ends, else under prefixes. In "bank
    // account rates" both keywords fit at the start: the longer takes the word hit, 2:1, and the
    // shorter is left a prefix hit, 1:1. In "bank banking" the second word gives 2:1 in words and
    // 1:1 in prefixes.
    QString words, prefixes;
  } cases[] = {
      {"word hit before punctuation", {Keyword(1, "bank")}, "Bank.", "1:1", ""},
      {"inside a longer word", {Keyword(1, "bank")}, "banking", "", "1:1"},
      {"not a word start", {Keyword(1, "bank")}, "xbank", "", ""},
      {"digits end a word", {Keyword(1, "bank")}, "bank1 bank-x", "1:2", ""},
      {"accented letters end a word", {Keyword(1, "caf")}, "café", "1:1", ""},
      {"longest keyword at the boundary",
       {Keyword(1, "bank"), Keyword(2, "bank account")}, "bank account rates", "2:1", "1:1"},
      // The longer keyword runs into "s": the shorter one still ends a word.
      {"shorter keyword keeps its word hit",
       {Keyword(1, "bank"), Keyword(2, "bank account")}, "bank accounts", "1:1", "2:1"},
      {"a partial longer keyword does not lend its boundary",
       {Keyword(1, "bank"), Keyword(2, "bankrupt")}, "bankr ", "", "1:1"},
      {"a keyword that begins another is found alone",
       {Keyword(1, "bank"), Keyword(2, "banking")}, "bank banking", "1:1 2:1", "1:1"},
      {"case-sensitive", {Keyword(1, "IT", 0, true)}, "IT it It IT.", "1:2", ""},
      {"case is tested on the first ten characters only",
       {Keyword(1, "ABCDEFGHIJKL", 0, true)}, "ABCDEFGHIJkl abcdefghijKL", "1:1", ""},
      {"CR LF is one separator", {Keyword(1, "rates")}, "rates\r\nrates", "1:2", ""},
      {"empty text", {Keyword(1, "bank")}, "", "", ""},
  };
  for (const Case& c : cases) {
    KeensightTrie trie;
    trie.Build(c.rows);
    const KeensightScan scan = trie.Scan(c.text);
    EXPECT_EQ(Counts(scan.words), c.words) << c.name;
    EXPECT_EQ(Counts(scan.prefixes), c.prefixes) << c.name;
  }
}

TEST(KeensightScanTest, SameLowerCasedTextLaterRowWinsAndLongKeywordsFit) {
  KeensightTrie trie;
  const QString long40 = QString(40, 'q');
  // Both spellings lower-case to "bank", so keyword 2 replaces keyword 1. A folder's text is not
  // searched for: "banks" gives no word hit for 4.
  trie.Build({Keyword(1, "Bank"), Keyword(2, "bank"), Keyword(3, long40), Folder(4, "banks")});
  EXPECT_EQ(Counts(trie.Scan("bank banks " + long40).words), "2:1 3:1");
  // Thousands of long keywords: storage follows them.
  std::vector<KeensightKeywordRow> many;
  for (int i = 0; i < 3000; ++i) many.push_back(Keyword(i + 1, "w" + QString::number(i) + QString(35, 'z')));
  trie.Build(many);
  // The 35 letters z after each number share no path with those of another number, which makes
  // 3000 * 35 = 105000 of them, above the bound of 92000.
  EXPECT_GT(trie.NodeCount(), 30 * 3000 + 2000);
  EXPECT_EQ(Counts(trie.Scan("w2999" + QString(35, 'z')).words), "3000:1");
}

TEST(KeensightScanTest, CaseMaskCountsDigitsAsUpperCase) {
  EXPECT_EQ(UpperCaseMask(u"IT"), 0b11);
  EXPECT_EQ(UpperCaseMask(u"It"), 0b10);
  EXPECT_EQ(UpperCaseMask(u"A1b"), 0b110);
  // The mask has one bit per character, the first character highest. Only this pattern is
  // compared, not the letters: "B2c" gives 110 as "A1b" does, while "b2c" gives 010.
  EXPECT_TRUE(MatchCaseMask(u"B2c", UpperCaseMask(u"A1b")));
  EXPECT_FALSE(MatchCaseMask(u"b2c", UpperCaseMask(u"A1b")));
}

class KeensightIndexTest : public ::testing::Test {
 protected:
  // finance { bank { banque (alias) }, loan }, markets { stocks }
  void SetUp() override {
    // The alias comes before its keyword and the keyword before its folder, so Build cannot count
    // on parents coming first.
    index.Build({Alias(3, "banque", 2), Keyword(2, "Bank", 1), Folder(1, "Finance"), Keyword(4, "loan", 1),
                 Folder(5, "Markets"), Keyword(6, "stocks", 5)});
  }
  KeensightIndex index;
};

TEST_F(KeensightIndexTest, ResultTreeCarriesWeightsUpAndShowsAliasesFirst) {
  EXPECT_EQ(Draw(index.AnalyzePage(u"")), "");
  // The unique number counts the rows directly below that have weight, and weight is summed
  // upwards. Two hits of banque give Bank 1 row and weight 2; with loan, Finance gets 2 rows and 2
  // + 1 = 3.
  EXPECT_EQ(Draw(index.AnalyzePage(u"banque banque loan")),
            "Finance[/2/3]{Bank[/1/2]{banque[2//2]} loan[1//1]}");
  // "loans" is only a prefix hit: loan shows it as text but gets no weight, so Finance counts 1
  // row instead of 2.
  EXPECT_EQ(Draw(index.AnalyzePage(u"bank loans banque stocks")),
            "Finance[/1/2]{bank[1/1/2]{banque[1//1]} loan[1//]} Markets[/1/1]{stocks[1//1]}");
  // An alias goes first among the keyword's rows.
  index.Build({Keyword(2, "bank"), Keyword(7, "bank rate", 2), Alias(3, "banque", 2)});
  // banque leads although its row was given last. The text count of bank is its prefix hit in
  // "bank rate", so its weight of 2 comes from the rows below alone.
  EXPECT_EQ(Draw(index.AnalyzePage(u"bank rate, banque")), "bank[1/2/2]{banque[1//1] bank rate[1//1]}");
}

TEST_F(KeensightIndexTest, FolderFilterHidesResultsButNotMatching) {
  const QString page = "bank loan stocks";
  const std::vector<KeensightCriterion> needsMarkets{{5, 0, 1}};
  // Switching off Markets also switches off stocks below it, but only for display: the minimum of
  // one row under Markets is still met.
  index.SetKeywordEnabled(5, false);
  EXPECT_FALSE(index.IsKeywordEnabled(6));
  EXPECT_EQ(Draw(index.AnalyzePage(page)), "Finance[/2/2]{bank[1//1] loan[1//1]}");
  EXPECT_TRUE(index.MatchCriteria(page, needsMarkets));
  index.SetAllEnabled(true);
  EXPECT_TRUE(Draw(index.AnalyzePage(page)).contains("Markets"));
}

TEST_F(KeensightIndexTest, CriteriaNeedEveryMinimum) {
  struct Case {
    const char* name;
    // Each criterion is a keyword, a minimum of text hits and a minimum of unique hits. "bank
    // banking" holds one word hit and one prefix hit, so a text minimum of 2 is met and 3 is not.
    std::vector<KeensightCriterion> criteria;
    QString page;
    bool met;
  } cases[] = {
      {"no criteria", {}, "bank", false},
      {"minimums of 0 only", {{2, 0, 0}}, "nothing", true},
      {"text hits include prefix-only hits", {{2, 2, 0}}, "bank banking", true},
      {"too few text hits", {{2, 3, 0}}, "bank banking", false},
      {"folder with two rows below having hits", {{1, 0, 2}}, "banque loan", true},
      {"folder with one row below having hits", {{1, 0, 2}}, "bank banque", false},
      {"unique hits count sub-folders", {{0, 0, 0}, {6, 1, 0}, {5, 0, 1}}, "stocks", true},
      {"a deleted keyword does not stop the page", {{99, 5, 5}, {4, 1, 0}}, "loan", true},
      {"the first unmet criterion decides", {{4, 1, 0}, {6, 1, 0}}, "loan", false},
  };
  for (const Case& c : cases) EXPECT_EQ(index.MatchCriteria(c.page, c.criteria), c.met) << c.name;
  KeensightIndex empty;
  // An index without rows meets nothing, not even the minimum of 0 that the filled index accepts.
  EXPECT_FALSE(empty.MatchCriteria(u"bank", {{2, 0, 0}}));
}

TEST_F(KeensightIndexTest, DamagedParentLinksNeitherLoopNorCrash) {
  // alpha and beta are each other's parent and gamma is its own, so a walk up the parents never
  // arrives at 0.
  index.Build({Keyword(1, "alpha", 2), Keyword(2, "beta", 1), Keyword(3, "gamma", 3)});
  const QString drawn = Draw(index.AnalyzePage(u"alpha beta gamma"));
  EXPECT_TRUE(drawn.contains("alpha") && drawn.contains("beta") && drawn.contains("gamma")) << drawn.toStdString();
  EXPECT_TRUE(index.MatchCriteria(u"alpha", {{1, 1, 0}}));
  index.SetKeywordEnabled(1, false);
  EXPECT_FALSE(index.IsKeywordEnabled(2));
}

TEST(KeensightCriteriaDataTest, ItemsRoundTripWithMarkupInText) {
  EXPECT_EQ(SaveCriteriaData(7, "a", 0, 0), "");
  EXPECT_EQ(SaveCriteriaData(7, "R&D <it's>", 2, 0), "<I><ID>7</ID><W>R&amp;D &lt;it's&gt;</W><T>2</T></I>");
  EXPECT_EQ(SaveCriteriaData(8, "x", 0, 3), "<I><ID>8</ID><W>x</W><U>3</U></I>");
  const QString data = SaveCriteriaData(7, "R&D <it's>", 2, 0) + SaveCriteriaData(8, "x", 0, 3) +
                       "<I><ID>-1</ID><W>gone</W><T>1</T></I><I><ID>zz</ID><W>y</W><T>4</T></I>";
  // A negative id drops its item, while an id that is no number reads as 0 and the item is kept
  // with its text.
  const std::vector<KeensightCriteriaItem> expected{{7, "R&D <it's>", 2, 0}, {8, "x", 0, 3}, {0, "y", 4, 0}};
  EXPECT_EQ(ParseCriteriaData(data), expected);
  EXPECT_TRUE(ParseCriteriaData("").empty());
  EXPECT_TRUE(ParseCriteriaData("<I><ID>3").empty());
}

}  // namespace
