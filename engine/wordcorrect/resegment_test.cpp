// Re-segmentation and sub-word lists: the words never tried, the forbidden boundaries, the
// letter-pair and lexicon proposals with the English and French run-together pairs, gap
// splits kept or refused by the part scores, a part re-segmented in turn with the tries
// bounded, and a kept split's parts run by the page word loop.
#include "engine/wordcorrect/resegment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::WordFixture;

using Page = lexsearchtest::LexPage;

// The texts of the parts of a record's list (a part with its own list in brackets).
std::string parts(WordFixture& f, const PageWordRecord& rec) {
  std::string out;
  WrsParts p(f.ctx(), rec.subword_list);
  for (int32_t j = 0; j < p.count(); ++j) {
    const PageWordRecord& part = p.records()[j];
    if (!out.empty()) out += "|";
    if (part.subword_list > 0) {
      out += "[" + parts(f, part) + "]";
      continue;
    }
    wa_record_items(f.ctx(), &part, [&](uint16_t w) {
      if (wa_is_char(w))
        for (char16_t c : f.text_of(static_cast<int16_t>(w))) out += static_cast<char>(c);
    });
  }
  return out;
}

int32_t try_word(WordFixture& f, Page& page, PageWordRecord& rec) {
  f.state()->resegment_tries = 0;
  f.state()->current_lexicon = 0;
  return wrs_try_word(f.ctx(), &rec, page.unpack(rec));
}

// Words that are never split, though a wide gap would split them into lexicon words.
TEST(Resegment, WordsNeverTried) {
  const struct {
    const char* what;
    const char* word;
    uint32_t flags_a, flags_b;
    int16_t field_mode;
    uint16_t lexicon_type;
    int32_t split;
  } cases[] = {
      {"a word that splits", "abcdef", 0, 0, 0, 0, 1},
      {"one cell", "a", 0, 0, 0, 0, 0},
      {"field mode, 13 cells and a hyphen", "abcdefghijkl-", 0, 0, 1, 0, 0},
      {"internet word", "abcdef", 0, word_b::kInternet, 0, 0, 0},
      {"corrected by stored forms", "abcdef", word_a::kFormSearch, 0, 0, 0, 0},
      {"code lexicon", "abcdef", 0, 0, 0, 137, 0},
  };
  for (const auto& c : cases) {
    WordFixture f(2);
    Page page(f, std::string("x ") + c.word, {"abc", "def"}, c.lexicon_type);
    auto& recs = f.records();
    if (c.word[1]) f.shift(f.word_chars()[1][3], 20);
    recs[1].flags_a |= c.flags_a;
    recs[1].flags_b |= c.flags_b;
    f.state()->field_mode = c.field_mode;
    EXPECT_EQ(try_word(f, page, recs[1]) > 0 ? 1 : 0, c.split) << c.what;
  }
}

TEST(Resegment, ForbiddenBoundaries) {
  const struct {
    const char* word;
    int32_t cell;
    int32_t forbidden;
  } cases[] = {
      {"a(b", 1, 1}, {"a-b", 1, 1}, {"a%b", 1, 1}, {"a'b", 1, 1},             // after these
      {"12", 0, 1},                                                            // two digits
      {"l999", 0, 1}, {"9l99", 0, 1}, {"2ll0", 1, 1}, {"Il9", 0, 1},           // a 1 still read as a stroke
      {"Ill", 0, 0}, {"all", 1, 0}, {"al9", 0, 0},                             // strokes among letters
      {"a)", 0, 1}, {"a,", 0, 1}, {"a-", 0, 1}, {"a.", 0, 1}, {"a%", 0, 1},   // before these
      {"a:", 0, 1}, {"a;", 0, 1},
      {">[", 0, 1}, {")(", 0, 1}, {"]<", 0, 1},                             // a closing and an opening mark
      {"ab", 0, 0}, {"a1", 0, 0}, {"a!", 0, 0}, {"ab", 1, 0}, {"a(", 1, 1},  // the last cell
      {"a[", 0, 0}, {">a", 0, 0},
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    Page page(f, c.word);
    WordBuffer* buf = page.unpack(f.records()[0]);
    buf->position = static_cast<int16_t>(c.cell);
    EXPECT_EQ(wrs_boundary_forbidden(f.ctx(), buf), c.forbidden) << c.word << " " << c.cell;
  }
}

TEST(Resegment, LetterPairs) {
  const struct {
    const char* word;
    int32_t parts;
  } cases[] = {
      {"soft", 2},    // f t
      {"fTxx", 2},    // f and a capital
      {"awYx", 2},    // w Y
      {"lefty", 0},   // f t then t y: two boundaries in a row, no proposal
      {"off", 1},     // a pair of equal letters
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    Page page(f, c.word);
    WordBuffer* buf = page.unpack(f.records()[0]);
    EXPECT_EQ(wrs_split_by_pairs(f.ctx(), buf), c.parts) << c.word;
  }
}

// A letter pair whose glyphs stand no further apart than the line's word-gap threshold and
// under half the word spaces beside the word is a pair of the word, however its boxes lie
// (the j of "hajtja" tucks under the t): no boundary. Standing apart, it is one.
TEST(Resegment, LetterPairAtALetterGapIsNoBoundary) {
  const struct {
    int16_t t_width;  // the t's box (10 pixels: 2 pixels of letter gap to the j)
    int16_t shift;    // extra pixels before the j
    int32_t parts;
  } cases[] = {
      {10, 0, 1}, {14, 0, 1},  // a letter gap, the boxes apart or overlapping
      {10, 5, 2},              // 7 pixels: over half the word spaces
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    Page page(f, "hajtja");
    f.set_width(f.word_chars()[0][3], c.t_width);
    if (c.shift) f.shift(f.word_chars()[0][4], c.shift);
    WordBuffer* buf = page.unpack(f.records()[0]);
    buf->left_gap = buf->right_gap = 12;
    EXPECT_EQ(wrs_split_by_pairs(f.ctx(), buf), c.parts) << c.t_width << " " << c.shift;
  }
}

// The lexicon proposal: a lexicon word's end followed by a lexicon word, checked by the
// English and French run-together pairs.
TEST(Resegment, LexiconSplits) {
  const std::vector<std::string> english = {"of",  "the", "often", "if",  "it", "its",
                                            "was", "fend", "ten",  "et", "me", "by"};
  const struct {
    int32_t language;
    const char* word;
    std::vector<std::string> lexicon;
    const char* parts;  // "" no split kept
  } cases[] = {
      {1, "ofthe", english, "of|the"},
      {1, "Ofme", english, "Of|me"},     // O may be a small o read by its size: no capital
      {1, "Byme", english, ""},          // a capitalised word is left alone
      {1, "ifit", english, "if|it"},
      {1, "ifits", english, "if|its"},
      {1, "often", english, ""},     // a lexicon word: not of|ten by the pair ft either
      {1, "offend", english, ""},    // of|fend: "off" is never split after its second letter
      {1, "Itwas", english, "It|was"},
      {1, "tenet", english, ""},     // no English run-together pair
      {3, "queje", {"que", "je"}, "que|je"},
      {3, "quejx", {"que", "je"}, ""},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    Page page(f, c.word, c.lexicon);
    auto& rec = f.records()[0];
    const int32_t r = try_word(f, page, rec);
    EXPECT_EQ(parts(f, rec), c.parts) << c.word;
    EXPECT_EQ(r > 0, c.parts[0] != 0) << c.word;
  }
}

// A lexicon split the run-together pairs refuse gives way to one at an earlier word end:
// oft|he is refused, of|the proposed.
TEST(Resegment, LexiconProposalAtAnEarlierWordEnd) {
  WordFixture f(1);
  Page page(f, "ofthe", {"of", "oft", "the", "he"});
  auto& rec = f.records()[0];
  WordBuffer* buf = page.unpack(rec);
  f.state()->current_lexicon = 0;
  ASSERT_EQ(wrs_prepare_word(f.ctx(), &rec, buf), 1);
  EXPECT_EQ(wrs_split_by_lexicon(f.ctx(), &rec, buf), 2);
  std::string marks;
  for (int32_t p = 0; p < buf->length; ++p) marks += (buf->cells[p].mark_word & kPartEnd) ? '|' : '.';
  EXPECT_EQ(marks, ".|...");
}

// Gap splits (language 2: no run-together pairs): a word whose gaps are all equal is not
// split; a wide gap splits it when its parts are found, and a part that is unknown is
// re-segmented in turn at its own wide gap (in a word buffer of its own). The tries of
// one word, its parts included, are bounded.
TEST(Resegment, GapSplitsAndParts) {
  const std::vector<std::string> words = {"the", "dog", "cat", "saw"};
  const struct {
    const char* what;
    std::vector<std::string> lexicon;
    int32_t first_gap, second_gap;  // extra pixels after "the" and after "thedog"
    int32_t tries_before;
    const char* parts;
  } cases[] = {
      {"equal gaps", words, 0, 0, 0, ""},
      {"one wide gap", {"the", "dogcat"}, 18, 0, 0, "the|dogcat"},
      {"a part split in turn", words, 18, 11, 0, "the|[dog|cat]"},
      // The last try goes to the word: its part is not re-segmented, the gap split fails,
      // and the lexicon split of the whole word is kept.
      {"one try left", words, 18, 11, kResegmentTries - 1, "the|dog|cat"},
      {"no try left", words, 18, 11, kResegmentTries, ""},
  };
  for (const auto& c : cases) {
    WordFixture f(2);
    Page page(f, "saw thedogcat", c.lexicon);
    auto& rec = f.records()[1];
    const auto& chars = f.word_chars()[1];
    if (c.first_gap) f.shift(chars[3], static_cast<int16_t>(c.first_gap));
    if (c.second_gap) f.shift(chars[6], static_cast<int16_t>(c.second_gap));
    WordBuffer* buf = page.unpack(rec);
    f.state()->current_lexicon = 0;
    f.state()->resegment_tries = c.tries_before;
    const int32_t r = wrs_try_word(f.ctx(), &rec, buf);
    EXPECT_EQ(parts(f, rec), c.parts) << c.what;
    EXPECT_EQ(r > 0, c.parts[0] != 0) << c.what;
    EXPECT_EQ(f.state()->split_depth, 0) << c.what;
  }
}

// Parts scored without a lexicon: a split into one-letter parts is refused (more one-cell
// parts than found ones); a proposal of one part makes no list.
TEST(Resegment, SplitAcceptance) {
  WordFixture f(2);
  Page page(f, "x ab");
  auto& rec = f.records()[1];
  f.shift(f.word_chars()[1][1], 20);
  WordBuffer* buf = page.unpack(rec);
  f.state()->resegment_tries = 0;
  EXPECT_EQ(wrs_try_word(f.ctx(), &rec, buf), 0);
  EXPECT_EQ(rec.subword_list, 0);
  EXPECT_EQ(wrs_new_sublist(f.ctx(), &rec, 1), 0);
  EXPECT_EQ(rec.subword_list, 0);
}

// A kept split makes the page word loop run the parts: every character of the word gets
// its result, though the word's own record is never built.
TEST(Resegment, PageLoopRunsTheParts) {
  WordFixture f(2);
  Page page(f, "saw thedog", {"the", "dog", "saw"});
  f.shift(f.word_chars()[1][3], 18);
  const UCOD unread[] = {'?', 0};
  for (const auto& chars : f.word_chars())
    for (int16_t ch : chars) res_char_set_text_value(f.engine(), ch, unread, 0);
  auto& recs = f.records();
  int32_t stop = 0;
  EXPECT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), 2, f.buffer(), &stop, 0), 0);
  ASSERT_GT(recs[1].subword_list, 0);
  EXPECT_EQ(parts(f, recs[1]), "the|dog");
  WrsParts parts(f.ctx(), recs[1].subword_list);
  for (int32_t j = 0; j < parts.count(); ++j) EXPECT_NE(parts.records()[j].flags_b & word_b::kKeptPart, 0u);
  std::u16string read;
  for (int16_t ch : f.word_chars()[1]) read += f.text_of(ch);
  EXPECT_EQ(read, u"thedog");
}

}  // namespace

// A lexicon split (language 2) wants a gap of at least a quarter of the narrower word space
// beside the word (12 pixels here): a compound is set solid, and its letter gap (2 pixels)
// is no missed space; a gap of 4 is. The gaps are measured again after the gap-split tries
// that were not kept.
//
// A gap the line's own threshold puts among its letter gaps (line gap value 12) is no missed
// space either while it stays under half the word space, however it stands out in the word.
TEST(Resegment, LexiconSplitWantsAGapBesideTheWordSpaces) {
  const struct {
    int16_t shift;  // extra pixels after "the"
    int16_t line_gap;
    const char* parts;
  } cases[] = {{0, 1, ""}, {2, 1, "the|dogcatsaw"}, {2, 12, ""}, {5, 12, "the|dogcatsaw"}};
  for (const auto& c : cases) {
    WordFixture f(2);
    f.line_gap = c.line_gap;  // 1: every letter gap stands above the line's: the gap values allow a split
    Page page(f, "saw thedogcatsaw saw", {"the", "dogcatsaw", "saw"});
    auto& rec = f.records()[1];
    if (c.shift) f.shift(f.word_chars()[1][3], c.shift);
    EXPECT_EQ(try_word(f, page, rec) > 0, c.parts[0] != 0) << c.shift;
    EXPECT_EQ(parts(f, rec), c.parts) << c.shift;
  }
}

// The run-together pairs of English and French want a missed space too: a boundary among the
// line's letter gaps (line gap value 12) is none ("in|je|ct" of an italic "inject"), unless an
// f's hook narrows the space after it ("if you").
TEST(Resegment, RunTogetherPairAtALetterGapIsNoSplit) {
  const struct {
    int32_t language;
    const char* line;
    std::vector<std::string> lexicon;
    int16_t shift, line_gap;  // extra pixels before the second word
    const char* parts;
  } cases[] = {
      {3, "dans queje dans", {"dans", "que", "je"}, 0, 12, ""},
      {3, "dans queje dans", {"dans", "que", "je"}, 5, 12, "que|je"},
      {3, "dans queje dans", {"dans", "que", "je"}, 0, 1, "que|je"},
      {1, "saw ifyou saw", {"saw", "if", "you"}, 0, 12, "if|you"},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.line_gap = c.line_gap;
    Page page(f, c.line, c.lexicon);
    auto& rec = f.records()[1];
    if (c.shift) f.shift(f.word_chars()[1][3], c.shift);
    EXPECT_EQ(try_word(f, page, rec) > 0, c.parts[0] != 0) << c.line << " " << c.shift << " " << c.line_gap;
    EXPECT_EQ(parts(f, rec), c.parts) << c.line << " " << c.shift << " " << c.line_gap;
  }
}
