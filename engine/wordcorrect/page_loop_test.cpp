// Tests of the page word loop: progress to the host and the stop answer, the internet-word
// test, a lone l read as 1 among capitals, and the loop's result written to the character
// records.
#include "engine/wordcorrect/page_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"

#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::WordFixture;

int g_calls = 0;
int g_answer = 0;
int32_t ZEL_CALL count_progress(int32_t, int32_t, int32_t) {
  ++g_calls;
  return g_answer;
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? " ab" : "ab";
  return s;
}

TEST(PageLoop, ProgressEveryTwentiethRecordAndStop) {
  const struct {
    int16_t learning;
    int answer;
    int32_t result;
    int calls;
  } cases[] = {
      {0, 0, 1, 3},   // records 0, 20 and 40 of 45
      {1, 0, 1, 0},   // learning: never
      {0, -1, -2, 1}, // the host stops the page at once
  };
  for (const auto& c : cases) {
    WordFixture f;
    auto& recs = f.page(words(45));
    ASSERT_EQ(recs.size(), 45u);
    f.ctx()->store->progress = count_progress;
    f.state()->learning = c.learning;
    g_calls = 0;
    g_answer = c.answer;
    int32_t stop = 0;
    EXPECT_EQ(pw_run_records(f.ctx(), nullptr, recs.data(), 45, f.buffer(), &stop, 1), c.result);
    EXPECT_EQ(g_calls, c.calls);
    f.ctx()->store->progress = nullptr;
  }
}

TEST(PageLoop, EmptyRecordIsSkippedAfterTheProgressTest) {
  WordFixture f;
  auto& recs = f.page(words(3));
  recs[0].code_count = 0;
  f.ctx()->store->progress = count_progress;
  g_calls = 0;
  g_answer = 0;
  int32_t stop = 0;
  EXPECT_EQ(pw_run_records(f.ctx(), nullptr, recs.data(), 3, f.buffer(), &stop, 1), 1);
  EXPECT_EQ(g_calls, 1);
  f.ctx()->store->progress = nullptr;
}

TEST(PageLoop, InternetWord) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"www", 1}, {"(HTTP://x", 1}, {"a.ftp", 1}, {"abcwww", 0}, {"ww", 0}, {"wwx", 0}};
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    const std::u16string t = codes(c.text);
    buf->length = static_cast<int32_t>(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
      buf->cells[i].text[0] = t[i];
      buf->cells[i].text[1] = 0;
    }
    EXPECT_EQ(pw_internet_word(buf), c.expected) << c.text;
  }
}

TEST(PageLoop, LoneLBecomesOneAmongCapitals) {
  const struct {
    const char* word;
    const char* element;
    const char* expected;
  } cases[] = {
      {"ABlC", "l:0 1:12 kind=3 short=0,1", "AB1C"},
      {"ABlC", "l:0 1:12 I:14 kind=3 short=0,1,2", "ABIC"},  // I offered too: the stroke decision's I
      {"able", "l:0 1:12 kind=3 short=0,1", "able"},          // lower-case context
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("l", c.element);
    auto& recs = f.page(c.word);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    pw_l_to_one(f.ctx(), &recs[0], buf);
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.word;
  }
}

// A one-letter word with a size twin takes the capital case its element's size tallies
// vote for (B capital, A small); a small vote must be confirmed by the neighbours'
// heights, which this page cannot give, so it changes nothing.
TEST(PageLoop, OneLetterCaseByTheElementsTallies) {
  const struct {
    const char* element;
    int32_t small, capital;
    int32_t result;
    const char* expected;
  } cases[] = {
      {"s:0 S:10 kind=2", 0, 3, 1, "S"},
      {"S:0 s:10 kind=2", 3, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("s", c.element);
    auto& recs = f.page("Ab s cd");
    uint8_t* e = f.entry(f.element_of(f.word_chars()[1][0]));
    el_add_cur_vote_a(f.ctx(), e, c.small);
    el_add_cur_vote_b(f.ctx(), e, c.capital);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[1]), 0);
    const std::u16string before = wctest::str(buf->cells[0].text);
    EXPECT_EQ(pw_case_by_heights(f.ctx(), &recs[1], buf), c.result) << c.element;
    EXPECT_EQ(wctest::str(buf->cells[0].text), c.expected ? codes(c.expected) : before) << c.element;
  }
}

// A word's first letter read as a small size twin whose element offers the capital takes
// the capital when it stands as tall as the neighbours' capitals.
TEST(PageLoop, FirstTwinLetterOfAWordByItsHeight) {
  const struct {
    const char* layout;  // the middle word is judged; its first letter's element below
    const char* element;
    int32_t small_votes, capital_votes;  // the element's tallies
    int32_t result;
    const char* expected;
  } cases[] = {
      {"Hex Sun Box", "s:0 S:10 kind=2 h=30", 0, 0, 1, "Sun"},  // capital height
      {"Hex sun Box", "s:0 S:10 kind=2 h=20", 0, 0, 0, "sun"},  // x-height
      {"Hex Sun Box", "s:0 kind=2 h=30", 0, 0, 0, "sun"},       // the element offers no capital
      // The height decides before tallies that earlier words' forms may have made.
      {"Hex Sun Box", "s:0 S:10 kind=2 h=30", 40, 2, 1, "Sun"},
      {"Hex sun Box", "s:0 S:10 kind=2 h=20", 0, 40, 0, "sun"},
      // Neighbours of one height (digits): the tallies lead.
      {"17 Sun 88", "s:0 S:10 kind=2 h=30", 40, 2, 0, "sun"},
      // A capital of its own shape by the classifier's scores.
      {"Hex Jet Box", "J:0 j:25 kind=2 h=30", 0, 0, 1, "Jet"},
      {"Hex jet Box", "j:0 J:25 kind=2 h=30", 0, 0, 0, "jet"},
      {"Hex Ink Box", "I:0 i:25 kind=2 h=30", 0, 0, 0, "ink"},  // left to the stroke rules
      {"Hex jet Box", "J:0 j:25 kind=2 h=20", 0, 0, 0, "jet"},  // as small as the x-height
  };
  for (const auto& c : cases) {
    WordFixture f;
    const std::string first(1, std::string(c.layout)[std::string(c.layout).find(' ') + 1]);
    f.define(first, c.element);
    auto& recs = f.page(c.layout);
    const char* texts = c.layout;
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) {
        while (*texts == ' ') ++texts;
        f.set_text(ch, std::string(1, *texts++), 0);
      }
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[1]), 0);
    buf->cells[0].text[0] = dec_lower(f.ctx(), buf->cells[0].text[0]);  // as the stored forms left it
    wa_word_text(f.ctx(), buf);
    uint8_t* e = f.entry(static_cast<int16_t>(buf->cells[0].element));
    el_add_cur_vote_a(f.ctx(), e, c.small_votes);
    el_add_cur_vote_b(f.ctx(), e, c.capital_votes);
    EXPECT_EQ(pw_first_twin_case(f.ctx(), &recs[1], buf), c.result) << c.layout << " " << c.small_votes;
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.layout << " " << c.small_votes;
  }
}

TEST(PageLoop, WordResultsReachTheCharacterRecords) {
  WordFixture f;
  auto& recs = f.page("ab cd / ef");
  int32_t stop = 0;
  ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), static_cast<int32_t>(recs.size()), f.buffer(), &stop, 0), 0);
  for (size_t w = 0; w < recs.size(); ++w)
    for (int16_t ch : f.word_chars()[w]) {
      EXPECT_FALSE(f.text_of(ch).empty());
      EXPECT_NE(f.value_of(ch), 0);
    }
}


// Every character of the page gets its laid-out letter as its text, so that the
// neighbouring words' capital and x-heights can be measured (words of ASCII letters).
void label(WordFixture& f, const std::vector<std::string>& words) {
  for (size_t w = 0; w < words.size(); ++w)
    for (size_t i = 0; i < words[w].size(); ++i) f.set_text(f.word_chars()[w][i], words[w].substr(i, 1), 2);
}

// A lone round shape that the page counted as a degree sign becomes one when the
// neighbours' heights call it small, only in the listed languages, outside field mode and
// while its current alternative has no observations.
TEST(PageDecisions, DegreeSignFromNeighbourHeights) {
  const struct {
    int16_t language, field_mode;
    const char* element;
    int32_t degree_count;
    int32_t result;
    const char16_t* expected;
  } cases[] = {
      {2, 0, "o:0 kind=2 h=10", 3, 1, u"\u00b0"},
      {2, 0, "o:0 kind=2 h=30", 3, 0, u"o"},        // capital height
      {2, 0, "o:0 kind=2 h=10 obs=2", 3, 0, u"o"},  // observed as o
      {2, 0, "o:0 kind=2 h=10", 0, 0, u"o"},        // never counted as a degree sign
      {2, 1, "o:0 kind=2 h=10", 3, 0, u"o"},        // field mode
      {38, 0, "o:0 kind=2 h=10", 3, 0, u"o"},       // not one of the languages
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("o", c.element);
    auto& recs = f.page("Ax o xA");
    label(f, {"Ax", "o", "xA"});
    f.state()->language_index = c.language;
    f.state()->field_mode = c.field_mode;
    el_add_sign_count(f.ctx(), f.entry(f.element_of(f.word_chars()[1][0])), kElAdd, 176, c.degree_count);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[1]), 0);
    EXPECT_EQ(pw_degree_sign(f.ctx(), &recs[1], buf), c.result) << c.element;
    EXPECT_EQ(wctest::str(buf->cells[0].text), c.expected) << c.element;
    f.state()->field_mode = 0;
  }
}

// The page's character texts, words parted by a blank.
std::string page_text(WordFixture& f, const std::vector<PageWordRecord>& recs) {
  std::string s;
  for (size_t w = 0; w < recs.size(); ++w) {
    if (w) s += ' ';
    for (int16_t ch : f.word_chars()[w])
      for (char16_t c : f.text_of(ch)) s += static_cast<char>(c);
  }
  return s;
}

// The words of a page layout (lines and zones ended).
std::vector<std::string> layout_words(const std::string& layout) {
  std::vector<std::string> words(1);
  for (char ch : layout) {
    if (ch != ' ' && ch != '/' && ch != '|') words.back() += ch;
    else if (!words.back().empty()) words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// A word of three round shapes after a number of up to three digits on its line is a group
// of zeros when the shapes stand as tall as the digits; the texts are those the page's
// characters carry (a lexicon form's capitals, say).
TEST(PageDecisions, ZeroGroupAfterANumber) {
  const struct {
    const char* layout;
    const char* expected;
  } cases[] = {
      {"150 OOO ab", "150 000 ab"},
      {"7 OOO.", "7 000."},
      {"15 O0O, ab", "15 000, ab"},
      {"150 ooo ab", "150 ooo ab"},    // at x-height: letters
      {"ab OOO", "ab OOO"},            // no number before
      {"1500 OOO", "1500 OOO"},        // not a group's lead
      {"150 OOOO", "150 OOOO"},        // four shapes
      {"150 OOO)", "150 OOO)"},        // not a closing stop
      {"150 / OOO", "150 OOO"},        // the next line
  };
  for (const auto& c : cases) {
    WordFixture f;
    auto& recs = f.page(c.layout);
    label(f, layout_words(c.layout));
    for (auto& rec : recs) ASSERT_GE(pw_zero_group(f.ctx(), &rec), 0) << c.layout;
    EXPECT_EQ(page_text(f, recs), c.expected) << c.layout;
  }
}

// The page loop takes a million's groups one after the other.
TEST(PageLoop, ZeroGroupsOfAMillion) {
  WordFixture f;
  auto& recs = f.page("1 OOO OOO ab");
  label(f, layout_words("1 OOO OOO ab"));
  int32_t stop = 0;
  ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), static_cast<int32_t>(recs.size()), f.buffer(), &stop, 0), 0);
  EXPECT_EQ(page_text(f, recs), "1 000 000 ab");
}

// A lone round shape of capital size between two numbers of its line is the digit zero
// when the classifier scores the zero as well as the letter, even where a lexicon search
// stored the letter o for it; a round letter (as wide as tall) between words, at a line's
// start or scored better than the zero stays a letter. A zero's narrow oval is the digit
// wherever it stands, when its tallies call it capital-sized.
TEST(PageLoop, RoundShapeBetweenNumbersIsZero) {
  const struct {
    const char* layout;
    const char* element;
    int16_t width;
    bool capital;  // the tallies: capital size, else small
    const char* expected;
  } cases[] = {
      {"3 O 2", "O:0 o:0 0:0 kind=2 h=30", 30, true, "3 0 2"},
      {"3 O 12", "o:0 O:0 0:0 kind=2 h=30", 30, true, "3 0 12"},
      {"ab O cd", "O:0 o:0 0:0 kind=2 h=30", 30, true, "ab O cd"},  // between words
      {"3 O cd", "O:0 o:0 0:0 kind=2 h=30", 30, true, "3 O cd"},    // a word on one side
      {"3 / O 2", "O:0 o:0 0:0 kind=2 h=30", 30, true, "3 O 2"},    // first of its line
      {"3 O 2", "O:0 o:0 0:12 kind=2 h=30", 30, true, "3 O 2"},     // the zero scored worse
      {"ab O cd", "O:0 o:0 0:0 kind=2 h=30", 20, true, "ab 0 cd"},  // a zero's oval
      {"ab / O cd", "O:0 o:0 0:0 kind=2 h=30", 20, true, "ab 0 cd"},
      {"ab O cd", "O:0 o:0 0:0 kind=2 h=30", 23, true, "ab O cd"},  // a condensed letter
      {"ab O cd", "O:0 o:0 0:0 kind=2 h=30", 20, false, "ab o cd"}, // small-sized
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("O", c.element);
    auto& recs = f.page(c.layout);
    label(f, layout_words(c.layout));
    size_t at = 0;
    while (f.text_of(f.word_chars()[at][0]) != u"O") ++at;
    const int16_t ch = f.word_chars()[at][0];
    f.set_width(ch, c.width);
    uint8_t* e = f.entry(f.element_of(ch));
    if (c.capital)
      el_add_cur_vote_b(f.ctx(), e, 3);
    else
      el_add_cur_vote_a(f.ctx(), e, 3);
    recs[at].flags_a |= word_a::kFormSearch;
    int32_t stop = 0;
    ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), static_cast<int32_t>(recs.size()), f.buffer(), &stop, 0), 0)
        << c.layout;
    EXPECT_EQ(page_text(f, recs), c.expected) << c.layout << " " << c.width;
  }
}

// A word whose letters a lexicon search settled skips the word pass; the marks around it
// still pair up: two apostrophes read as one glyph are a double quote, two angle brackets a
// guillemet; a lone apostrophe stays.
TEST(PageLoop, SettledWordPairsItsMarks) {
  const struct {
    const char* mark;
    std::u16string expected;
  } cases[] = {{"''", u"\""}, {">>", u"\u00bb"}, {"<<", u"\u00ab"}, {"'", u"'"}};
  wctest::DecisionData data = wctest::DecisionData::latin();
  for (UCOD g : {UCOD(171), UCOD(187), UCOD('<'), UCOD('>')}) {  // the guillemets and angle brackets allowed
    data.code(g).shape = 0x0004;
    data.code(g).cls = 0x02;
  }
  for (const auto& c : cases) {
    WordFixture f(3, data);
    auto& recs = f.page("ab 'xy' cd");
    label(f, layout_words("ab 'xy' cd"));
    const auto& word = f.word_chars()[1];
    for (int16_t ch : {word.front(), word.back()}) f.set_text(ch, c.mark, 2);
    recs[1].flags_a |= word_a::kFormSearch;
    int32_t stop = 0;
    ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), static_cast<int32_t>(recs.size()), f.buffer(), &stop, 0), 0)
        << c.mark;
    EXPECT_EQ(f.text_of(word.front()), c.expected) << c.mark;
    EXPECT_EQ(f.text_of(word.back()), c.expected) << c.mark;
    EXPECT_EQ(f.text_of(word[1]), u"x") << c.mark;
  }
}

// With equal tallies a one-letter word takes its case from its height against the
// neighbours' capital and x-heights; a word of three size twins of one element likewise
// as a whole (English only).
TEST(PageDecisions, CaseFromNeighbourHeights) {
  const struct {
    const char* word;
    int32_t height;
    int16_t language;
    const char* expected;
  } cases[] = {
      {"s", 30, 1, "S"}, {"S", 20, 1, "s"}, {"S", 24, 1, "s"},
      {"sss", 30, 1, "SSS"}, {"SSS", 20, 1, "sss"},
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.state()->language_index = c.language;
    const std::string ch(1, c.word[0]);
    f.define(ch, ch + ":0 kind=2 h=" + std::to_string(c.height));
    auto& recs = f.page(std::string("Ax ") + c.word + " xA");
    label(f, {"Ax", c.word, "xA"});
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[1]), 0);
    recs[1].flags_a = (recs[1].flags_a | word_a::kCaseByHeights | word_a::kSettled) & ~word_a::kNoneAnew;
    pw_case_by_heights(f.ctx(), &recs[1], buf);
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.word << " h=" << c.height;
  }
}

// Proposed codes of a French word: one the element offers stays, one it does not gives way
// to the cell's own code when that is offered and observed, else it is dropped.
TEST(PageDecisions, ProposedCodesCheckedAgainstTheShortlist) {
  const struct {
    const char* element;
    UCOD proposed;
    UCOD expected;
  } cases[] = {
      {"e:0 c:10 kind=2 short=0,1", 'c', 'c'},
      {"e:0 c:10 kind=2 short=0,1 obs=2,0", 'o', 'e'},
      {"e:0 c:10 kind=2 short=0,1", 'o', 0},  // own code not observed
  };
  for (const auto& c : cases) {
    WordFixture f(3);
    f.define("e", c.element);
    auto& recs = f.page("le");
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    buf->cells[1].proposed_code = c.proposed;
    pw_check_proposals(f.ctx(), &recs[0], buf);
    EXPECT_EQ(buf->cells[1].proposed_code, c.expected) << c.element;
  }
}

// A word with a bad case mix: each ambiguous cell takes the reading whose letter triples the
// language knows; the current reading between small letters is refused. Without the letter
// statistics, or in a word without a case mix, nothing changes.
TEST(PageDecisions, CaseAndLetterByTriples) {
  const struct {
    const char* word;
    uint16_t options;
    const char* expected;
  } cases[] = {
      {"bIg", kDecOptNgrams, "bag"},
      {"bIg", 0, "bIg"},
      {"BIG", kDecOptNgrams, "BIG"},  // no case mix
  };
  for (const auto& c : cases) {
    WordFixture f;
    ng_triple_source().count = [](DecisionContext*, int32_t) { return 1; };
    ng_triple_source().score = [](DecisionContext*, const UCOD* k) {
      return k[0] == 'b' && k[1] == 'a' && k[2] == 'g' ? 40 : -1;
    };
    f.define("I", "l:0 I:10 a:12 kind=2 short=0,1,2");
    auto& recs = f.page(c.word);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    buf->cells[1].text[0] = 'I';  // the reading the word build left
    buf->cells[1].text[1] = 0;
    wa_word_text(f.ctx(), buf);
    f.state()->options = static_cast<uint16_t>((f.state()->options & ~(kDecOptNgrams | kDecOptPairTable)) | c.options);
    pw_case_by_triples(f.ctx(), &recs[0], buf);
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.word << " " << c.options;
    ng_triple_source_reset();
  }
}

// A twin-shaped letter whose small reading the triples keep takes the capital after a
// capital only when it stands as tall: the s of "URIs" keeps its case, a tall one does not.
TEST(PageDecisions, TriplesKeepSmallTwinAfterCapitals) {
  const struct {
    const char* page;  // the s drawn small or at capital height
    const char* expected;
  } cases[] = {
      {"URIs", "URIs"},
      {"URIS", "URIS"},
  };
  for (const auto& c : cases) {
    WordFixture f;
    ng_triple_source().count = [](DecisionContext*, int32_t) { return 1; };
    ng_triple_source().score = [](DecisionContext*, const UCOD*) { return 40; };
    f.define("s", "s:10 S:10 kind=2 short=0,1");
    f.define("S", "s:10 S:10 kind=2 short=0,1");
    auto& recs = f.page(c.page);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    buf->cells[3].text[0] = 's';  // the small reading the word build left
    buf->cells[3].text[1] = 0;
    wa_word_text(f.ctx(), buf);
    f.state()->options = static_cast<uint16_t>(f.state()->options | kDecOptNgrams);
    pw_case_by_triples(f.ctx(), &recs[0], buf);
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.page;
    ng_triple_source_reset();
  }
}

}  // namespace


namespace {

std::vector<uint8_t> english(const std::vector<std::string>& words) {
  std::vector<std::vector<UCOD>> w;
  for (const auto& s : words) {
    const std::u16string c = codes(s);
    w.emplace_back(c.begin(), c.end());
  }
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = 1;
  opt.triples = false;
  return lexwriter::build(w, opt, {}, nullptr);
}

// The line pass's lookup stores each word's lexicon forms; the loop then corrects the
// words by them and writes the corrected texts into the character records: a stroke read
// as I inside a word, a round letter read as the digit zero. The rest of a word divided at
// a line end, which the lexicon did not join to its first part, is no word of its own: its
// forms are not taken ("executa-" "bles," was read "hies,").
TEST(PageLoop, StoredFormsCorrectWordsOfTheLexicon) {
  const struct {
    const char* page;
    const char* ch;
    const char* element;
    const char* expected;
    bool reread;
    size_t word = 0;  // the word read
  } cases[] = {
      {"exe-/#ies known", "#", "b:0 h:18 kind=2 short=0,1", "bies", false, 1},
      {"exe/#ies known", "#", "b:0 h:18 kind=2 short=0,1", "hies", false, 1},
      {"we#l known", "#", "I:0 l:10 1:12 kind=2 short=0,1,2", "well", false},
      {"t% known", "%", "0:0 o:10 kind=2 short=0,1", "to", false},
      // A lexicon word with a capital inside: its form shows a case mix and is not taken;
      // the word pass reads the size twins' case from their heights.
      {"NoScore known", "c", "C:0 c:5 kind=2", "NoScore", false},
      // A re-read word whose only form takes the page's small l for a capital I (the
      // lexicon's "tail", I standing for i): the re-read keeps the page's l.
      {"ta#l known", "#", "l:0 I:10 kind=2 short=0,1", "tall", true},
      // Every form of "apt" takes the t for a capital I (the lexicon's "api") that ends the
      // word's small letters, and no reading offers the small i: the page's t stays. A
      // capital whose small letter is a reading of its element keeps to the case passes.
      {"ap# known", "#", "t:0 l:10 I:12 kind=2 short=0,1,2", "apt", false},
      {"ap# known", "#", "t:0 i:10 I:12 kind=2 short=0,1,2", "api", false},
  };
  for (const auto& c : cases) {
    WordFixture f;
    ASSERT_EQ(lexsearchtest::attach(f, english({"well", "known", "to", "NoScore", "tail", "hies", "api"})), 0);
    f.define(c.ch, c.element);
    auto& recs = f.page(c.page);
    // The zone reader's texts of the characters either side of a line end.
    if (c.word > 0) {
      f.set_text(f.word_chars()[c.word - 1].back(), std::string(1, c.page[std::string(c.page).find('/') - 1]), 0);
      f.set_text(f.word_chars()[c.word][0], "b", 0);
    }
    WordBuffer* buf = f.buffer();
    // The page run's set-up: the candidate list, every element's reading choices.
    ASSERT_EQ(lex_candidates_create(f.ctx()), 0);
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) {
        uint8_t* e = f.entry(f.element_of(ch));
        lex_element_choices(f.ctx(), e, el_choices(f.ctx(), e));
      }
    for (auto& r : recs) {
      wa_buffer_begin(buf, static_cast<int32_t>(r.number), 1);
      wa_word_unpack(f.ctx(), &r, buf);
      ASSERT_GE(lex_lookup_all(f.ctx(), &r, buf, 0, 0x6008, 1, 0), 0);
    }
    EXPECT_GT(recs[c.word].stored_form_count, 0) << c.page;
    ASSERT_EQ(lex_forms_list_alloc(f.ctx()), 0);
    const int32_t n = static_cast<int32_t>(recs.size());
    ASSERT_GE(pw_second_records(f.ctx(), recs.data(), n, buf), 0);
    if (c.reread) recs[0].flags_b |= word_b::kReread;
    int32_t stop = 0;
    ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), n, buf, &stop, 0), 0);
    std::u16string text;
    for (int16_t ch : f.word_chars()[c.word]) text += f.text_of(ch);
    EXPECT_EQ(text, codes(c.expected)) << c.page;
    for (auto& r : recs) lex_free_forms(f.ctx(), &r);
    lex_candidates_free(f.ctx());
  }
}

// A compound broken by a line-end hyphen, in a lexicon that allows compounds: the
// restructuring step finds its two words across the line and marks both halves for a
// re-read, the first continuing in the second. Without the hyphen nothing is joined.
TEST(PageLoop, RestructureJoinsALineEndHyphen) {
  for (const bool hyphen : {true, false}) {
    WordFixture f(2);
    const std::vector<std::string> lexicon = {"sonnen", "schein", "die", "da"};
    lexsearchtest::LexPage page(f, hyphen ? "die Sonnen-/schein da" : "die Sonnen/schein da", lexicon);
    lexsearchtest::attach(f, lexsearchtest::lexicon(2, lexicon, 0, 1));
    auto& recs = f.records();
    // The lexicon search finds the next word in the page's record array.
    DecisionState* s = f.state();
    const void* words = s->words.ptr;
    const int32_t count = s->word_count;
    s->words.ptr = recs.data();
    s->word_count = static_cast<int32_t>(recs.size());
    s->resegment_tries = 0;
    const int32_t r = pw_try_restructure(f.ctx(), &recs[1], page.unpack(recs[1]));
    s->words.ptr = const_cast<void*>(words);
    s->word_count = count;
    ASSERT_GE(r, 0);
    const uint32_t halves = word_b::kHyphenFirst | word_b::kContinues;
    EXPECT_EQ(recs[1].flags_b & halves, hyphen ? halves : 0u) << hyphen;
    EXPECT_EQ(recs[2].flags_b & word_b::kHyphenSecond, hyphen ? word_b::kHyphenSecond : 0u) << hyphen;
  }
}

}  // namespace
