// Alphabet choice on a Cyrillic page: test decision data with a Cyrillic subset (the Latin
// look-alikes' height classes, a few Cyrillic-only letters), words laid out by the fixture
// kit's font model whose elements read Latin, Cyrillic or both, and the classifier's
// look-alike tables behind the script conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/testing/classifier_filter.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::codes;
using wctest::DecisionData;
using wctest::str;
using wctest::WordFixture;

namespace {

constexpr int32_t kRussian = 32;

// The Latin subset with Cyrillic pairs: look-alikes copy their Latin partner's row.
DecisionData cyrillic_data() {
  DecisionData d = DecisionData::latin();
  const struct {
    UCOD up, lo;
    char like;  // the Latin small look-alike (0: an x-height letter without one)
  } pairs[] = {{1040, 1072, 'a'}, {1042, 1074, 0}, {1045, 1077, 'e'}, {1046, 1078, 0}, {1050, 1082, 0},
               {1052, 1084, 0},   {1053, 1085, 0}, {1054, 1086, 'o'}, {1055, 1087, 0}, {1056, 1088, 'p'},
               {1057, 1089, 'c'}, {1058, 1090, 0}, {1061, 1093, 'x'}, {1059, 1091, 'y'}};
  for (const auto& p : pairs) {
    wctest::CodeRow up = d.code('N'), lo = d.code('n');
    if (p.like) {
      up = d.code(static_cast<UCOD>(p.like - 32));
      lo = d.code(static_cast<UCOD>(p.like));
    }
    up.upper = lo.upper = p.up;
    up.lower = lo.lower = p.lo;
    up.twin = lo.twin = 0;
    if (d.code(static_cast<UCOD>(p.like ? p.like : 'n')).twin) {
      up.twin = p.lo;
      lo.twin = p.up;
    }
    d.code(p.up) = up;
    d.code(p.lo) = lo;
  }
  return d;
}

class Alphabet : public ::testing::Test {
 protected:
  Alphabet() : f(kRussian, cyrillic_data()), filter(f.ctx()) { f.state()->cyrillic_lexicon = 1; }
  // Builds one word of a layout, then chooses its alphabet; the word text.
  // The word is built as on a Latin page; then the Cyrillic switch is set.
  std::u16string choose(PageWordRecord& rec, int32_t cost = 0) {
    WordBuffer* buf = f.buffer();
    f.state()->cyrillic_lexicon = 0;
    EXPECT_GE(f.build(buf, rec), 0);
    f.state()->cyrillic_lexicon = 1;
    if (cost) buf->script_mismatch = cost;
    wa_word_text(f.ctx(), buf);
    wfix_choose_alphabet(f.ctx(), &rec, buf, 0);
    wa_word_text(f.ctx(), buf);
    return str(buf->word_text);
  }
  static uint32_t field(const PageWordRecord& rec) { return (rec.flags_b & word_b::kScript) >> word_b::kScriptShift; }

  WordFixture f;
  wctest::ClassifierFilter filter;
};

TEST_F(Alphabet, ScriptMasks) {
  const struct {
    const char* text;
    int32_t mask;
  } cases[] = {
      {"PEKA", 5},               // Latin that reads as Cyrillic
      {"\\1056;\\1045;L", 0},    // mixed, and L has no Cyrillic look-alike
      {"\\1046;bl", 5},          // a Cyrillic-only letter makes a mixed word Cyrillic
      {"\\1056;\\1045;", 4},     // wholly Cyrillic
      {"Linux", 0},              // Latin without look-alikes
  };
  for (const auto& c : cases) {
    const std::u16string t = codes(c.text);
    EXPECT_EQ(wfix_script_mask(f.ctx(), reinterpret_cast<const UCOD*>(t.c_str())), c.mask) << c.text;
  }
}

TEST_F(Alphabet, EachWordOfAMixedLineGetsItsAlphabet) {
  // "nao": its 'n' element also offers pe; "PEKA" reads wholly in Latin look-alikes;
  // "Linux" has no Cyrillic reading at all.
  f.define("n", "n:10 \\1087;:12");
  auto& recs = f.page("nao PEKA Linux");
  const struct {
    int32_t word;
    const char* text;
    uint32_t field;
  } cases[] = {
      {0, "\\1087;\\1072;\\1086;", 4},
      {1, "\\1056;\\1045;\\1050;\\1040;", 4},
      {2, "Linux", 1},
  };
  for (const auto& c : cases) {
    PageWordRecord& rec = recs[c.word];
    EXPECT_EQ(choose(rec), codes(c.text)) << c.word;
    EXPECT_EQ(field(rec), c.field) << c.word;
  }
}

TEST_F(Alphabet, ConvertedCyrillicWordKeepsTheLatinFieldWhenItFitsWorse) {
  // The Latin reading's cost is 0; a converted reading that costs more keeps the field
  // at 5 (Latin that reads as Cyrillic) while its cells stay converted.
  auto& recs = f.page("PEKA");
  EXPECT_EQ(choose(recs[0], -1), codes("\\1056;\\1045;\\1050;\\1040;"));
  EXPECT_EQ(field(recs[0]), 5u);
}

TEST_F(Alphabet, ConversionNeedsALookAlikeForEveryCode) {
  const struct {
    const char* text;
    int32_t script;
    const char* expected;
    int32_t converted;
  } cases[] = {
      {"PEKA", 3, "\\1056;\\1045;\\1050;\\1040;", 1},
      {"PEKW", 3, "PEKW", 0},
      {"PEKA", 1, "PEKA", 0},
  };
  for (const auto& c : cases) {
    std::u16string t = codes(c.text);
    UCOD s[32] = {};
    for (size_t i = 0; i < t.size(); ++i) s[i] = t[i];
    EXPECT_EQ(wfix_convert_script(f.ctx(), c.script, s), c.converted) << c.text;
    EXPECT_EQ(str(s), codes(c.expected)) << c.text;
  }
}

}  // namespace
