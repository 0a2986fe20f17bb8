// The matcher over page texts and the stored form of search expressions.
#include "platform/registry/Registry.h"
#include "research/SearchExpression.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

using namespace velm::research;

namespace {

using M = KeywordMode;
using J = LineJoin;

struct Line {
  const char* text;
  KeywordMode mode;
};

SearchExpression Make(std::initializer_list<Line> lines, std::initializer_list<LineJoin> joins = {},
                      bool caseSensitive = false) {
  SearchExpression e;
  int i = 0;
  for (const Line& l : lines) {
    e.lines[i] = QString::fromUtf8(l.text);
    e.modes[i++] = l.mode;
  }
  i = 0;
  for (LineJoin j : joins) e.joins[i++] = j;
  e.caseSensitive = caseSensitive;
  return e;
}

TEST(SearchExpressionMatch, Table) {
  const QString animals = "The Dog chased a cat, then slept.";
  const struct {
    const char* name;
    SearchExpression e;
    QString text;
    bool expected;
  } kCases[] = {
      {"empty expression matches everything", Make({}), "anything", true},
      {"all words, any order", Make({{"cat dog", M::AllWords}}), animals, true},
      {"all words, one missing", Make({{"cat dog", M::AllWords}}), "only a cat", false},
      {"any word, one present", Make({{"cat dog", M::AnyWord}}), "only a cat", true},
      {"any word, none present", Make({{"cat dog", M::AnyWord}}), "a bird", false},
      {"every delimiter splits", Make({{"cat, dog;mouse", M::AllWords}}), "cat dog", false},
      {"every delimiter splits, all present", Make({{"cat, dog;mouse", M::AllWords}}), "mouse, dog and cat", true},
      {"words are substrings", Make({{"at.og", M::AllWords}}), "cat dog", true},
      {"phrase keeps its blanks", Make({{"  big cat ", M::Phrase}}), "a big cat here", false},
      {"phrase keeps its blanks, present", Make({{"  big cat ", M::Phrase}}), "a  big cat here", true},
      {"phrase is not split", Make({{"cat dog", M::Phrase}}), "dog cat", false},
      {"case ignored", Make({{"CAT", M::Phrase}}), "Cat", true},
      {"case respected", Make({{"CAT", M::Phrase}}, {}, true), "cat Cat", false},
      {"case respected, present", Make({{"CAT", M::Phrase}}, {}, true), "a CAT", true},
      // Left to right without precedence: (true OR false) AND false.
      {"left to right", Make({{"cat", M::Phrase}, {"bird", M::Phrase}, {"fish", M::Phrase}}, {J::Or, J::And}),
       animals, false},
      {"left to right, last true",
       Make({{"cat", M::Phrase}, {"bird", M::Phrase}, {"dog", M::Phrase}}, {J::Or, J::And}), animals, true},
      {"and of lines", Make({{"cat", M::Phrase}, {"bird", M::Phrase}}, {J::And}), animals, false},
      {"or of lines", Make({{"bird", M::Phrase}, {"dog", M::Phrase}}, {J::Or}), animals, true},
      // A line of delimiters only is passed over: line 1 stays true.
      {"wordless first line", Make({{" ,;", M::AllWords}, {"bird", M::Phrase}}, {J::Or}), animals, true},
      {"wordless first line, and", Make({{" ,;", M::AnyWord}, {"bird", M::Phrase}}, {J::And}), animals, false},
      {"wordless later line", Make({{"bird", M::Phrase}, {". .", M::AnyWord}}, {J::Or}), animals, false},
      // An empty line ends the expression, whatever follows it.
      {"empty line ends", Make({{"cat", M::Phrase}, {"", M::Phrase}, {"bird", M::Phrase}}, {J::And, J::And}),
       animals, true},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(MatchSearchExpression(c.e, c.text), c.expected) << c.name;
}

TEST(SearchExpressionMatch, CaptionsCycleAndMapBack) {
  EXPECT_EQ(KeywordModeCaption(NextKeywordMode(M::Phrase)), "AND Keywords");
  EXPECT_EQ(KeywordModeCaption(NextKeywordMode(M::AllWords)), "OR Keywords");
  EXPECT_EQ(KeywordModeCaption(NextKeywordMode(M::AnyWord)), "Phrase");
  EXPECT_EQ(KeywordModeOfCaption("and keywords"), M::Phrase);  // exact captions only
  EXPECT_EQ(LineJoinOfCaption(" OR"), J::Or);
  EXPECT_EQ(LineJoinOfCaption("OR "), J::Or);
  EXPECT_EQ(LineJoinOfCaption(" XOR"), J::And);
}

class SearchExpressionStore : public ::testing::Test {
 protected:
  static QStringList ValueNames(const QString& label) {
    TRegistry reg;
    if (!reg.OpenKey("\\" + SearchExpressionsKey() + "\\" + label, false)) return {};
    QStringList names = reg.GetValueNames();
    names.sort();
    return names;
  }
  velm::test::TempHome home;
};

TEST_F(SearchExpressionStore, RoundTripAndStaleLinesRemoved) {
  const SearchExpression five = Make({{"a", M::Phrase}, {"b c", M::AllWords}, {"d", M::AnyWord}, {"e", M::Phrase},
                                      {"f g", M::AnyWord}},
                                     {J::Or, J::And, J::Or, J::Or}, true);
  ASSERT_TRUE(SaveSearchExpression("Mixed", five));
  SearchExpression loaded;
  ASSERT_TRUE(LoadSearchExpression("mixed", &loaded));  // labels ignore case
  EXPECT_EQ(loaded, five);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\" + SearchExpressionsKey() + "\\Mixed", false));
    EXPECT_EQ(reg.ReadString("N"), "5");
    EXPECT_EQ(reg.ReadString("KEY2"), "AND Keywords");
    EXPECT_EQ(reg.ReadString("BOOL1"), " OR");
    EXPECT_EQ(reg.ReadString("Case"), "1");
  }

  // Three lines under the same label: nothing of lines 4 and 5 stays behind.
  SearchExpression three = Make({{"x", M::Phrase}, {"y", M::Phrase}, {"z", M::AllWords}}, {J::And, J::Or});
  ASSERT_TRUE(SaveSearchExpression("Mixed", three));
  EXPECT_EQ(ValueNames("Mixed"),
            (QStringList{"BOOL1", "BOOL2", "Case", "KEY1", "KEY2", "KEY3", "KW1", "KW2", "KW3", "N"}));
  SearchExpression reloaded = five;
  ASSERT_TRUE(LoadSearchExpression("Mixed", &reloaded));
  EXPECT_EQ(reloaded.UsedLines(), 3);
  EXPECT_FALSE(reloaded.caseSensitive);
  EXPECT_EQ(reloaded.lines[2], "z");
  EXPECT_EQ(reloaded.modes[2], M::AllWords);
  EXPECT_EQ(reloaded.joins[1], J::Or);

  // An empty expression keeps only N and Case.
  ASSERT_TRUE(SaveSearchExpression("Mixed", SearchExpression{}));
  EXPECT_EQ(ValueNames("Mixed"), (QStringList{"Case", "N"}));
}

TEST_F(SearchExpressionStore, LabelsListDeleteAndRefusedLabels) {
  EXPECT_EQ(SearchExpressionLabels(), QStringList{});
  const SearchExpression one = Make({{"cat", M::Phrase}});
  for (const char* label : {"b", "A", "c d"}) ASSERT_TRUE(SaveSearchExpression(label, one));
  EXPECT_EQ(SearchExpressionLabels(), (QStringList{"A", "b", "c d"}));

  // A backslash would make a nested key (and alone, write into the list's key).
  for (const char* label : {"a\\b", "\\", "", "  "}) {
    EXPECT_FALSE(IsValidSearchExpressionLabel(label)) << label;
    EXPECT_FALSE(SaveSearchExpression(label, one)) << label;
  }
  EXPECT_EQ(SearchExpressionLabels(), (QStringList{"A", "b", "c d"}));
  EXPECT_TRUE(ValueNames("").isEmpty());

  EXPECT_TRUE(DeleteSearchExpression("B"));
  EXPECT_FALSE(DeleteSearchExpression("B"));
  EXPECT_EQ(SearchExpressionLabels(), (QStringList{"A", "c d"}));
}

TEST_F(SearchExpressionStore, MissingValuesKeepWhatTheyCannotReplace) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\" + SearchExpressionsKey() + "\\Partial", true));
    reg.WriteString("KW1", "one");
    reg.WriteString("KW2", "two");
    reg.WriteString("KEY2", "OR Keywords");
    reg.WriteString("KW4", "after a gap");  // never reached: KW3 is missing
    reg.WriteInteger("Case", 1);            // not a text: left as it was
  }
  SearchExpression e = Make({{"old1", M::AnyWord}, {"old2", M::Phrase}, {"old3", M::Phrase}}, {J::Or, J::Or}, true);
  ASSERT_TRUE(LoadSearchExpression("Partial", &e));
  EXPECT_EQ(e.lines[0], "one");
  EXPECT_EQ(e.modes[0], M::AnyWord);  // no KEY1: the mode stays
  EXPECT_EQ(e.modes[1], M::AnyWord);
  EXPECT_EQ(e.joins[0], J::Or);       // no BOOL1: the join stays
  EXPECT_EQ(e.UsedLines(), 2);
  EXPECT_TRUE(e.lines[3].isEmpty());
  EXPECT_TRUE(e.caseSensitive);

  // A label that is gone loads as an empty expression.
  ASSERT_TRUE(LoadSearchExpression("Gone", &e));
  EXPECT_EQ(e.UsedLines(), 0);
}

}  // namespace
