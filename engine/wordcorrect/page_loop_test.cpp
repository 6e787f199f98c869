// Tests of the page word loop: progress to the host and the stop answer, the internet-word
// test, a lone l read as 1 among capitals, and the loop's result written to the character
// records.
#include "engine/wordcorrect/page_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"

#include "engine/wordcorrect/word_buffer.h"
#include "engine/lexicon/dec_page.h"
#include "engine/lexicon/dec_state.h"
#include "engine/lexicon/dec_tables.h"
#include "engine/lexicon/el_access.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/lexicon/lex_search_testing.h"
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

// German sentences start with a capital: a period before a small lexicon word is a comma
// read as a period, unless an abbreviation stands before it or it ends a paragraph (a
// line short of the zone's edge, or a next line that starts elsewhere: a tag). The other
// way, a comma whose glyph class reads better as a period (a thinned period that matched an
// apostrophe best, a round period) is a period before a capital, at a paragraph's end and
// at the zone's; that way holds in English and French too. There a small word follows a
// period more often (a term, an abbreviation), so the first way asks also for a glyph
// taller than wide (a thinned comma keeps a stub of its tail; a period is round), and then
// takes a one-letter word after it too.
TEST(PageLoop, PeriodOrCommaByTheNextWord) {
  constexpr const char* kPeriodFirst = "':4 .:20 ,:88";
  const struct {
    const char* page;
    int32_t word;     // the record that ends in the period or comma
    int16_t indent;   // pixels the next line starts further right
    const char* expected;
    const char* comma = kPeriodFirst;  // the element of the commas
    int32_t language = 2;
    int16_t width = 0;  // pixels of the period glyph's box (0: the font model's, wider than tall)
  } cases[] = {
      {"wir gehen. die", 1, 0, "gehen,"},
      {"wir gehen. Die", 1, 0, "gehen."},
      {"wir gehen. dpkg", 1, 0, "gehen."},  // no lexicon word
      {"wir usw. die", 1, 0, "usw."},
      {"wir bzw. die", 1, 0, "bzw."},
      {"wir gehen heute./die wir gehen", 2, 0, "heute,"},
      {"wir gehen heute./die wir gehen", 2, 36, "heute."},
      {"heute./die wir gehen heute wir", 0, 0, "heute."},
      {"wir gehen, Die", 1, 0, "gehen."},
      {"wir gehen, die", 1, 0, "gehen,"},
      {"wir gehen, Die", 1, 0, "gehen,", ",:0 .:20"},  // the class reads a comma best
      {"wir gehen heute,/die wir gehen", 2, 0, "heute,"},
      {"wir gehen heute,/die wir gehen", 2, 36, "heute."},
      {"wir gehen,", 1, 0, "gehen."},  // the zone ends
      {"wir gehen, Die", 1, 0, "gehen.", kPeriodFirst, 1},
      {"wir gehen, Die", 1, 0, "gehen.", kPeriodFirst, 3},
      {"wir gehen, Die", 1, 0, "gehen,", ",:0 .:20", 1},
      {"wir gehen, die", 1, 0, "gehen,", kPeriodFirst, 3},
      {"wir gehen. die", 1, 0, "gehen.", kPeriodFirst, 1},
      {"wir gehen. die", 1, 0, "gehen.", kPeriodFirst, 3},
      {"wir gehen, Die", 1, 0, "gehen,", kPeriodFirst, 4},  // not a language of these rules
      {"wir gehen. die", 1, 0, "gehen,", kPeriodFirst, 1, 3},
      {"wir gehen. die", 1, 0, "gehen,", kPeriodFirst, 3, 3},
      {"wir gehen. a", 1, 0, "gehen,", kPeriodFirst, 1, 3},
      {"wir gehen. a", 1, 0, "gehen.", kPeriodFirst, 2},
      {"wir gehen. Die", 1, 0, "gehen.", kPeriodFirst, 1, 3},
      {"wir etc. die", 1, 0, "etc.", kPeriodFirst, 1, 3},
      {"wir env. die", 1, 0, "env.", kPeriodFirst, 3, 3},
      {"wir gehen heute./die wir gehen", 2, 36, "heute.", kPeriodFirst, 1, 3},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.define(".", ". ,");
    f.define(",", c.comma);
    lexsearchtest::LexPage page(f, c.page, {"wir", "gehen", "heute", "die", "usw", "bzw", "etc", "env", "a"});
    auto& recs = f.records();
    for (const auto& word : f.word_chars())  // the commas read as such
      for (int16_t ch : word)
        if (f.text_of(ch) == codes("'")) f.set_text(ch, ",", f.value_of(ch));
    if (c.indent) f.shift(f.word_chars()[static_cast<size_t>(c.word) + 1][0], c.indent);
    if (c.width) f.set_width(f.word_chars()[static_cast<size_t>(c.word)].back(), c.width);
    ASSERT_GE(dec_sentence_commas(f.ctx(), recs.data(), static_cast<int32_t>(recs.size())), 0);
    EXPECT_EQ(page.words()[static_cast<size_t>(c.word)], codes(c.expected))
        << c.page << " " << c.indent << " language " << c.language << " width " << c.width;
  }
}

// A word the lexicon does not know, with one character whose reading scores badly, takes
// the one letter there that makes it a lexicon word, and so does one with an unreadable
// character, the first letter too (in the case it was read in); good readings, two doubtful characters or two possible letters leave it as
// read. Without a doubtful character, a lone glyph read i may be an l (a speck over it),
// and a lone capital twin between small letters is small: not when other words back their
// readings.
TEST(PageLoop, DoubtfulCharacterTakesTheLetterOfTheOneLexiconWord) {
  const struct {
    const char* page;
    const char* ch;       // the character of the page read through
    const char* element;  // this element
    const char* expected;
  } cases[] = {
      {"commapde", "p", "p:150", "commande"},
      {"commapde", "p", "p:20", "commapde"},
      {"cpmmapde", "p", "p:150", "cpmmapde"},
      {"concerpes", "p", "p:150", "concerpes"},  // concernes or concertes
      {"commapde.", "p", "p:150", "commande."},
      {"comma?de", "?", "kind=2", "commande"},  // a glyph that matched nothing
      {"?ommande", "?", "kind=2", "commande"},  // the first letter: read small
      {"Rommande", "R", "R:150", "Commande"},   // a doubtful capital stays a capital
      {"vaieur", "i", "i:0 use=1", "valeur"},
      {"smail", "i", "i:0 use=13", "smail"},
      {"analySera", "S", "S:0 use=1", "analysera"},  // a lone capital twin between small letters
      {"analySera", "S", "S:0 use=13", "analySera"},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define(c.ch, c.element);
    lexsearchtest::LexPage page(f, c.page, {"commande", "concernes", "concertes", "valeur", "small", "analysera"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// When several letters make a lexicon word in place of the doubtful glyph, the glyph's
// width chooses: the letter whose width on the page (its characters' median) it fits. A
// width between them, or a letter seen too seldom to know its width, leaves the word.
TEST(PageLoop, DoubtfulCharacterChosenByItsWidth) {
  const struct {
    const char* page;
    int16_t q_width;  // the doubtful glyph's width; the page's n are 16 wide, its r 8
    const char* expected;
  } cases[] = {
      {"werdeQ nnn rrr", 15, "werden"},
      {"werdeQ nnn rrr", 9, "werder"},
      {"werdeQ nnn rrr", 12, "werdeQ"},  // as near the one as the other
      {"werdeQ nnn r", 15, "werdeQ"},    // two r: their width is not known
      {"werdeQ nnn rrr", 25, "werdeQ"},  // wider than any
  };
  for (const auto& c : cases) {
    WordFixture f(2);
    f.define("Q", "Q:231");
    lexsearchtest::LexPage page(f, c.page, {"werden", "werder"});
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) {
        const std::u16string t = f.text_of(ch);
        if (t == codes("n")) f.set_width(ch, 16);
        if (t == codes("r")) f.set_width(ch, 8);
        if (t == codes("Q")) f.set_width(ch, c.q_width);
      }
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.q_width;
  }
}

// An unreadable glyph in a list mark first on its line ("?)") takes its place in the
// sequence of the marks on the lines around it: before the next, after the previous, a new
// list's first where they differ and the next is a b; unmended where the marks disagree
// otherwise, where no mark is near or the word is not first on its line.
TEST(PageLoop, UnreadableListMarkTakesItsPlaceInTheSequence) {
  constexpr const char* kUnread = "\\31;)";  // the unreadable glyph stays
  const struct {
    const char* page;
    int32_t word;  // the record of the mark
    const char* expected;
  } cases[] = {
      {"?) one/b) two", 0, "a)"},
      {"c) one/?) two/e) three", 2, "d)"},
      {"c) one/?) two", 2, "d)"},
      {"?) one/2) two", 0, "1)"},
      {"d) one/?) two/b) three", 2, "a)"},  // a new list
      {"a) one/?) two/d) three", 2, kUnread},  // c missing or b: no choice
      {"?) one/two three", 0, kUnread},
      {"one ?) two/b) three", 1, kUnread},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("?", "kind=2");
    lexsearchtest::LexPage page(f, c.page, {"one", "two", "three"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[static_cast<size_t>(c.word)], codes(c.expected)) << c.page;
  }
}

// Strokes read l, I or a bar in a word of figures are ones: two digits or more and, besides
// them, only strokes and number signs. A word with a letter, or with fewer digits, keeps
// its strokes.
TEST(PageLoop, StrokesInAWordOfFiguresReadOne) {
  const struct {
    const char* page;
    const char* expected;
  } cases[] = {
      {"l99l,", "1991,"},
      {"2.l.3", "2.1.3"},
      {"I0-l5", "10-15"},
      {"l9", "l9"},        // one digit: too few to tell
      {"l99a", "l99a"},    // a letter: no number
      {"ll", "ll"},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    lexsearchtest::LexPage page(f, c.page, {"one"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page;
  }
}

// A word the lexicon does not know whose characters of one glyph class were read other
// than the class's best reading takes the best one when that makes a lexicon word.
TEST(PageLoop, UnknownWordTakesItsClassesBestReadings) {
  const struct {
    const char* t_element;  // the glyph class of every t of "status", each read l
    const char* expected;
  } cases[] = {
      {"t:0 l:27", "status"},
      {"l:0 t:27", "slalus"},  // l is the class's best reading: nothing to take
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("t", c.t_element);
    lexsearchtest::LexPage page(f, "status", {"status"});
    for (int16_t ch : f.word_chars()[0])
      if (f.text_of(ch) == codes("t") || f.text_of(ch) == codes("l")) f.set_text(ch, "l", 0);
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.t_element;
  }
}

// A word the lexicon does not know takes the one lexicon word its marked letters make read
// as their base letters: a mark on a glyph no other on the page looks like (a speck read
// as an accent), or one whose element scores the base letter near the marked one. A word
// known as read, a mark backed by the page or scored far above its base letter, and two
// lexicon words to choose from leave it as read; a capital's base letter is a capital.
TEST(PageLoop, UnknownWordLosesASpeckReadAsAMark) {
  const struct {
    const char* page;
    const char* element;  // the element of every é and É
    const char* expected;
  } cases[] = {
      {"tenué", "é:40 use=1", "tenue"},
      {"tenué", "é:40 use=13", "tenué"},
      {"tenué", "é:40 e:45 use=13", "tenue"},
      {"tenué", "é:2 e:32 use=13", "tenue"},  // the base letter 30 behind
      {"tenué", "é:10 e:60 use=13", "tenué"},
      {"donné", "é:40 use=1", "donné"},  // known as read
      {"Étude", "É:40 use=1", "Etude"},
      {"étudé", "é:40 use=1", "etude"},  // two marks lost
      {"été", "é:40 use=1", "été"},      // eté or éte: two words
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("é", c.element);
    f.define("É", c.element);
    lexsearchtest::LexPage page(f, c.page, {"tenue", "donne", "donné", "etude", "eté", "éte"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// The base letter of a mark below (ą, which the tables leave without one) and of a marked i
// (whose tables' base is the dotless stem) is the plain letter.
TEST(PageLoop, UnknownWordLosesAMarkBelowOrOverAnI) {
  const struct {
    const char* page;
    const char* ch;
    const char* element;
    const char* expected;
  } cases[] = {
      {"wąs", "ą", "ą:30 use=1", "was"},
      {"wąs", "ą", "ą:30 use=13", "wąs"},
      {"dírect", "í", "í:30 use=1", "direct"},
  };
  wctest::DecisionData data = wctest::DecisionData::latin();
  data.code(261) = wctest::CodeRow{0x0010, 0x04 | 0x80, 261, 260, 0, 0, 5, 4, 0};  // ą, no base in the tables
  data.code(260) = wctest::CodeRow{0x0008, 0x08 | 0x80, 261, 260, 0, 0, 3, 4, 0};
  data.code(237) = wctest::CodeRow{0x0040, 0x04 | 0x80, 237, 205, 0, 305, 3, 4, 0};  // í on the dotless stem
  for (const auto& c : cases) {
    WordFixture f(1, data);
    f.define(c.ch, c.element);
    lexsearchtest::LexPage page(f, c.page, {"was", "direct"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(page.words()[0], codes(c.expected)) << c.page << " " << c.element;
  }
}

// The page's text as written: removed characters left out, a space after a character that
// asks for a break.
std::u16string written(WordFixture& f) {
  std::u16string out;
  for (const auto& word : f.word_chars()) {
    if (!out.empty()) out += u' ';
    for (int16_t ch : word) {
      const auto value = static_cast<uint16_t>(f.value_of(ch));
      if (value & kCharRemoved) continue;
      out += f.text_of(ch);
      if (value & kCharBreakAfter) out += u' ';
    }
  }
  return out;
}

// A mark glyph no other on the page looks like that matches its mark badly, or is far
// smaller than the page's marks of its kind, is a speck: dropped at a word's ends; inside a
// word between runs of letters the word parts there when both runs are lexicon words, else
// closes when that spells one. A mark the page backs, a well-matched one of a mark's size,
// and an elision's apostrophe after one letter stay. A period opening a lexicon word of small
// letters, glued to it (2 pixels off at an x-height of 20), is dropped; one standing off by
// its bearing stays. A lone, very badly read letter ending a word, under half the size of
// its small letters, is a speck when the rest is a lexicon word.
TEST(PageLoop, SpecksReadAsMarksAreDropped) {
  const struct {
    const char* page;
    const char* element;  // the element of every mark
    const char* expected;
    int16_t small = 0;  // the page's last character's box is this many pixels square (0: the font model's)
    int16_t apart = 0;  // pixels the first word's second character stands further off
  } cases[] = {
      {"work.", ".:40 use=1", "work"},
      {"work.", ".:40 use=13", "work."},
      {"work.", ".:4 use=1", "work."},
      {"'fornite", "':40 use=1", "fornite"},
      {"caso'contrario", "':40 use=1", "caso contrario"},
      {"depen'ds", "':40 use=1", "depends"},
      {"wor'kk", "':40 use=1", "wor'kk"},  // no lexicon word either way
      {"l'absence", "':40 use=1", "l'absence"},
      {"a. b. c. d. e. work.", ".:4 use=1", "a. b. c. d. e. work", 2},
      {"a. b. c. d. e. work.", ".:4 use=1", "a. b. c. d. e. work."},
      {".work", ".:4 use=13", "work"},
      {".work", ".:4 use=13", ".work", 0, 3},
      {".wark", ".:4 use=13", ".wark"},  // no lexicon word
      {"work *", "*:40 use=1", "work "},  // a word of one speck
      {"work *", "*:4 use=1", "work *"},
      {"workS", "S:140 use=1", "work", 4},  // a tiny speck read as a letter
      {"workS", "S:140 use=1", "workS"},     // as large as a letter
      {"workS", "S:40 use=1", "workS", 4},   // read well enough
      {"work,.", ".:4 use=13", "work,"},      // no period follows a comma
      {"work,...", ".:4 use=13", "work,..."},  // an ellipsis does
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define(".", c.element);
    f.define("'", c.element);
    f.define("*", c.element);
    f.define("S", c.element);
    lexsearchtest::LexPage page(f, c.page, {"work", "fornite", "caso", "contrario", "depends", "absence"});
    if (c.small) {
      const int16_t last = f.word_chars().back().back();
      f.set_width(last, c.small);
      f.set_height(last, c.small);
    }
    if (c.apart) f.shift(f.word_chars()[0][1], c.apart);
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(written(f), codes(c.expected)) << c.page << " " << c.element;
  }
}

// A dropped speck that ended a kept part of a split passes the word space after it to the
// character before it.
TEST(PageLoop, DroppedSpeckPassesItsWordSpaceOn) {
  WordFixture f(1);
  lexsearchtest::LexPage page(f, "work,.word", {"work", "word"});
  const int16_t dot = f.word_chars()[0][5];
  f.set_text(dot, ".", static_cast<int16_t>(f.value_of(dot) | kCharBreakAfter));
  ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
  EXPECT_EQ(written(f), codes("work, word"));
}

// A capital twin opening a word after a small letter or a comma, on a lone glyph that matches
// it badly, is small when the word in small letters is a lexicon word. A capital the page
// backs or that matches well, one after a period or first in its zone, one whose word in
// small letters the lexicon does not know, and a German one keep their case.
TEST(PageLoop, LoneCapitalTwinMidSentenceIsSmall) {
  const struct {
    const char* page;
    const char* element;  // the element of every S
    const char* expected;
    int32_t language = 1;
  } cases[] = {
      {"on Sure", "S:40 use=1", "on sure"},
      {"on, Sure", "S:40 use=1", "on, sure"},
      {"on Sure", "S:4 use=1", "on Sure"},
      {"on Sure", "S:40 use=13", "on Sure"},
      {"on. Sure", "S:40 use=1", "on. Sure"},
      {"Sure on", "S:40 use=1", "Sure on"},
      {"on Surf", "S:40 use=1", "on Surf"},
      {"on Sure", "S:40 use=1", "on Sure", 2},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.define("S", c.element);
    lexsearchtest::LexPage page(f, c.page, {"on", "sure"});
    ASSERT_GE(dec_doubtful_chars(f.ctx(), f.records().data(), static_cast<int32_t>(f.records().size())), 0);
    EXPECT_EQ(written(f), codes(c.expected)) << c.page << " " << c.element << " " << c.language;
  }
}

}  // namespace
