// The page decision run over synthetic streams: real glyph-bank classes and character
// records, streams in cells of the moving allocator, the word passes still stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/record_pool.h"
#include "engine/pagerun/dec_control.h"
#include "engine/pagerun/page_run.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_page.h"
#include "engine/pagerun/dec_page_testing.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

// Step numbers in the order progress() received them. The callback gets no user pointer, so what
// it shares with the tests lives at file scope.
std::vector<int32_t> g_steps;
// Counts calls from 1, not step numbers. progress() compares it with the size of g_steps after
// adding the current step, so -1 never matches and the run goes to its end.
int32_t g_stop_at = -1;
// Characters whose text and value are put back at every progress step, so the output writer
// sees them as a test set them, whatever the page word loop wrote before.
struct Kept {
  int16_t n;
  std::vector<UCOD> text;
  int16_t value;
};
std::vector<Kept> g_kept;
// Read only in the loop over g_kept. SetUp empties that list but leaves this pointer as it was, so
// a test that fills the list must set both.
EngineInstance* g_kept_in = nullptr;
int32_t ZEL_CALL progress(int32_t kind, int32_t step, int32_t total) {
  EXPECT_EQ(kind, 4);
  EXPECT_LE(step, total);
  // Runs before the stop decision, so the kept values are back in place on the stopping call as
  // well.
  for (Kept& k : g_kept) res_char_set_text_value(g_kept_in, k.n, k.text.data(), k.value);
  g_steps.push_back(step);
  // With g_stop_at at 3, the third call finds three recorded steps and returns -1. Calls before
  // and after it return 0, because the comparison is for equality.
  return static_cast<int32_t>(g_steps.size()) == g_stop_at ? -1 : 0;
}

class DecPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file-scope variables outlive each fixture object, so steps, stop point and kept texts of
    // an earlier test have to be dropped here.
    g_steps.clear();
    g_stop_at = -1;
    g_kept.clear();
    ctx = st.load(1);
    ASSERT_NE(ctx, nullptr);
    errors.clear();  // the warning that no lexicon file is there
    ASSERT_TRUE(kit.ready());
    ins = kit.instance();
  }
  const DecisionIo& io() const { return st.io; }
  int16_t add_class(const std::vector<std::u16string>& alts) { return kit.add_class(alts); }
  // A character record of that class at x0..x1, with a text and output flags.
  int16_t add_char(int16_t cls, int16_t x0, int16_t x1, const std::u16string& text = u"?", int16_t value = 0) {
    return kit.add_char(cls, {x0, 0, x1, 20}, text, value);
  }
  void set_input(const std::vector<uint16_t>& words) { kit.set_input(words); }
  std::vector<uint16_t> output() {
    // Refreshed only here, so a test must call output() before it looks at capacity.
    capacity = kit.output_capacity();
    return kit.output();
  }
  std::u16string text_of(int16_t n) { return kit.text_of(n); }
  // The engine's sequence for an alphabetic page, then the run; its result.
  int32_t run(bool lexicon = false) {
    // Results come from PageRun::run: the page result itself, or -100 minus the operation number
    // when a setup call was refused.
    dectest::PageRun::Options o;
    o.progress = progress;
    // Called after the setup operations and directly before the page operation. Capturing by
    // reference works because kit.run() makes the call before this function returns.
    o.before_run = [&](DecisionContext* c) {
      DecisionState* s = dec_state_lock(c);
      s->field_mode = field_mode;
      // As if a lexicon were attached: the word passes run instead of element texts only.
      if (lexicon) s->options = static_cast<uint16_t>((s->options | kDecOptLexicon) & ~kDecOptElementTexts);
      dec_state_unlock(c);
    };
    return kit.run(ctx, o);
  }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  // Built from st, so it has to be declared after it. Destruction runs in reverse, and the kit
  // gives its cells back while the store still exists.
  dectest::PageRun kit{st};
  EngineInstance* ins = nullptr;
  int16_t field_mode = 0;
  int32_t capacity = 0;
};

TEST_F(DecPage, WithoutALexiconTheCharactersGetTheirElementTexts) {
  const int16_t a = add_class({u"a", u"o"}), stroke = add_class({u"\x01"}), de = add_class({u"\x05"});
  const int16_t number = add_class({u"\u0400"});
  const int16_t c0 = add_char(a, 0, 5), c1 = add_char(stroke, 7, 9), c2 = add_char(de, 11, 16);
  const int16_t c3 = add_char(number, 18, 24);
  // Low byte of 0xA204 is the number of words that belong to the block: the four box words after
  // it, although they look like tags themselves. The record numbers follow, then the line end.
  const std::vector<uint16_t> page = {0x9600, 0xA204, 0x8000, 0x8000, 0x8020, 0x8014, static_cast<uint16_t>(c0),
                                      static_cast<uint16_t>(c1), static_cast<uint16_t>(c2), static_cast<uint16_t>(c3),
                                      0x8100};
  set_input(page);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output(), page);
  // add_char stored "?" in all four records, so these texts can only come from the run.
  EXPECT_EQ(text_of(c0), u"a");
  EXPECT_EQ(text_of(c1), u"I") << "the stroke code reads as its first variant";
  EXPECT_EQ(text_of(c2), u"\u0434") << "internal codes are mapped back";
  EXPECT_EQ(text_of(c3), u"\u2116") << "the number sign's code 1024 too";
  uint8_t* e = el_get(a);
  EXPECT_EQ(el_use_count(e), 1);
  EXPECT_TRUE(errors.reports().empty());
  EXPECT_FALSE(g_steps.empty());
}

TEST_F(DecPage, BlankPagesAndPagesWithoutClasses) {
  // No glyph classes: the input passes unchanged...
  const std::vector<uint16_t> page = {0x9600, 0x8100};
  set_input(page);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(output(), page);
  // ... and a copy that cannot be made is a failure.
  MovingAllocator::fail_at(0);
  EXPECT_EQ(run(), -1);
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(0xA704));
  // A blank page with classes: no error, the engine's empty output stream stays.
  errors.clear();
  add_class({u"a"});
  // Sets the header back to count 0 and capacity 1. The checks after the run look for exactly
  // these two values, which shows that a blank page left the stream alone.
  kit.reset_output();
  set_input({});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(output().empty());
  EXPECT_EQ(capacity, 1);
  EXPECT_TRUE(errors.reports().empty());
}

// Calls dec_build_word_records directly instead of running a page, so the test itself supplies the
// record block, its capacity and the stream pointer. The state stays locked throughout because s
// is used up to the last lines.
TEST_F(DecPage, WordAndZoneRecords) {
  DecisionState* s = dec_state_lock(ctx);
  ASSERT_EQ(dec_block_alloc(ctx, &s->words, kDecWordGrowth * sizeof(PageWordRecord)), 0);
  s->word_capacity = kDecWordGrowth;
  auto build = [&](std::vector<uint16_t> words) {
    // Both sizes are taken before the insertion, so the two header words hold the length of the
    // stream without the header, as PageRun::set_input writes them.
    words.insert(words.begin(), {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())});
    s->stream_words = words.data();
    dec_build_word_records(ctx);
    // Copied out because the next build() call fills the same block again.
    std::vector<PageWordRecord> r(dec_words(ctx), dec_words(ctx) + s->word_count);
    std::vector<uint16_t> zones;
    // Flattens the list to three numbers per zone: start, end and word count.
    for (const PageZoneRecord* z = s->zone_head; z; z = z->next) {
      zones.push_back(z->start);
      zones.push_back(z->end);
      zones.push_back(z->word_count);
    }
    dec_free_zone_records(ctx);
    // The pointer leads into this lambda's own vector, which is gone after the return.
    s->stream_words = nullptr;
    return std::make_pair(r, zones);
  };
  // No zone tag: no records.
  EXPECT_TRUE(build({1, 2, 0x9501, 3}).first.empty());
  // 60 characters: 54 and 6; a 0x8001 between words flips the parity of what follows.
  std::vector<uint16_t> long_word = {0x9600};
  for (uint16_t i = 0; i < 60; ++i) long_word.push_back(i);
  long_word.insert(long_word.end(), {0x9501, 0x8001, 70, 0x8100, 71});
  auto [r, zones] = build(long_word);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].code_count, 54);
  EXPECT_EQ(r[1].code_count, 6);
  // Offsets count from behind the two header words: the zone tag is at 0, the characters begin at
  // 1, and 1 + 54 gives 55.
  EXPECT_EQ(r[1].code_offset, 55);
  EXPECT_EQ(r[0].flags_a & (kWordFirstInZone | kWordStartsLine), kWordFirstInZone | kWordStartsLine);
  EXPECT_EQ(r[1].flags_c & kWordOdd8001, 0u);
  EXPECT_EQ(r[2].flags_c & kWordOdd8001, kWordOdd8001);
  EXPECT_EQ(r[2].flags_a & kWordEndsLine, kWordEndsLine);
  EXPECT_EQ(r[3].flags_a & kWordStartsLine, kWordStartsLine) << "after a line end";
  // No 0x8100 follows the 71. The end of the stream closes both the line and the zone.
  EXPECT_EQ(r[3].flags_a & (kWordLastInZone | kWordEndsLine), kWordLastInZone | kWordEndsLine);
  EXPECT_EQ(r[3].last_char, 71);
  EXPECT_EQ(r[3].sublist_marker, -1);
  EXPECT_EQ(zones, (std::vector<uint16_t>{0, static_cast<uint16_t>(long_word.size()), 4}));
  // Two zones; the box of a 0xA2xx block; a counted block inside a word is skipped whole.
  auto two = build({0x9601, 0xA204, 0x8001, 0x8002, 0x8030, 0x8040, 5, 0xA001, 0x0007, 6, 0x9602, 8});
  EXPECT_EQ(two.first.size(), 2u);
  EXPECT_EQ(two.first[0].code_count, 2) << "the block is no part of the word";
  EXPECT_EQ(two.first[0].flags_a & kWordLastInZone, kWordLastInZone);
  // The second zone tag is at index 10. The first zone ends at 11, just behind that tag, while the
  // second starts at 10, so both ranges include it. The last zone ends at the stream length, 12.
  EXPECT_EQ(two.second, (std::vector<uint16_t>{0, 11, 1, 10, 12, 1}));
  dec_block_free(ctx, &s->words);
  dec_state_unlock(ctx);
}

TEST_F(DecPage, BracePassRepairsABraceReadForAParenthesis) {
  const int16_t close_brace = add_class({u"{", u"("}), far = add_class({u"{", u"("}), letter = add_class({u"a"});
  el_set_alt_score(el_get(close_brace), 10, 0);
  el_set_alt_score(el_get(close_brace), 20, 1);  // '(' scores near '{': it may replace it
  el_set_alt_score(el_get(far), 10, 0);
  el_set_alt_score(el_get(far), 90, 1);  // far worse: the brace stays
  const int16_t c0 = add_char(close_brace, 0, 4, u"{"), c1 = add_char(letter, 5, 9, u"a");
  // Class and text are independent: c3 and c5 carry the text ")" although their class only knows
  // "a".
  const int16_t c2 = add_char(letter, 20, 24, u"a"), c3 = add_char(letter, 25, 29, u")");
  const int16_t c4 = add_char(far, 40, 44, u"{"), c5 = add_char(letter, 50, 54, u")");
  std::vector<uint16_t> words = {0, 0, 0x9600};
  for (int16_t c : {c0, c1, c2, c3, c4, c5}) {
    words.push_back(static_cast<uint16_t>(c));
    // Separators after c1, c3 and c4 give four words: "{a", "a)", "{" and ")". Words 0 and 1 form
    // the pair to be repaired, words 2 and 3 the pair that has to stay.
    if (c == c1 || c == c3 || c == c4) words.push_back(0x9501);
  }
  words[0] = words[1] = static_cast<uint16_t>(words.size() - 2);
  DecisionState* s = dec_state_lock(ctx);
  ASSERT_EQ(dec_tables_lock(ctx), 0);
  ASSERT_EQ(dec_block_alloc(ctx, &s->words, kDecWordGrowth * sizeof(PageWordRecord)), 0);
  s->word_capacity = kDecWordGrowth;
  // No dec_control call hands over the instance here, so it is set by hand. It is the one
  // text_of() reads from, which makes a changed text visible below.
  s->engine_instance = reinterpret_cast<intptr_t>(ins);
  s->stream_words = words.data();
  dec_build_word_records(ctx);
  ASSERT_EQ(s->word_count, 4);
  PageWordRecord* r = dec_words(ctx);
  // No word pass has run, so the findings it would leave in the records are set by hand.
  r[0].flags_c |= 0x20 | 0x100;  // unmatched opening brace
  r[1].flags_c |= 0x40 | 0x80;   // unmatched closing parenthesis
  r[2].flags_c |= 0x20 | 0x100;
  r[3].flags_c |= 0x40 | 0x80;
  EXPECT_EQ(dec_brace_pass(ctx, s->word_count), 0);
  EXPECT_EQ(text_of(c0), u"(");
  EXPECT_EQ(text_of(c4), u"{");
  dec_free_zone_records(ctx);
  dec_block_free(ctx, &s->words);
  s->stream_words = nullptr;
  dec_tables_unlock(ctx);
  dec_state_unlock(ctx);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DecPage, ShortWordCaseRepairLowersTheLettersAfterATallFirstOne) {
  auto with_height = [&](const std::u16string& text, int32_t height) {
    const int16_t id = add_class({text});
    uint8_t* e = el_get(id);
    // The height is a two-byte field with the low byte first. The values used here, 12, 20 and 40,
    // fit in the low byte.
    e[kElHeight] = static_cast<uint8_t>(height);
    e[kElHeight + 1] = 0;
    return id;
  };
  const int16_t tall = with_height(u"A", 20), small = with_height(u"B", 12), big = with_height(u"W", 40);
  const int16_t a = add_char(tall, 0, 8, u"A"), b = add_char(small, 9, 15, u"B");
  const int16_t n1 = add_char(big, 30, 40, u"W"), n2 = add_char(big, 50, 60, u"W");
  // Three words: "AB" with heights 20 and 12, then two single "W". Only the first word has a
  // letter after its first one.
  std::vector<uint16_t> words = {0, 0, 0x9600, static_cast<uint16_t>(a), static_cast<uint16_t>(b), 0x9501,
                                 static_cast<uint16_t>(n1), 0x9501, static_cast<uint16_t>(n2)};
  words[0] = words[1] = static_cast<uint16_t>(words.size() - 2);
  std::vector<uint8_t> all(kDecCodes, 1);
  ASSERT_EQ(dec_control(ctx, 1, 0, 0), 0);
  ASSERT_EQ(dec_control(ctx, 7, reinterpret_cast<intptr_t>(all.data()), 0), 0);
  DecisionState* s = dec_state_lock(ctx);
  ASSERT_EQ(dec_block_alloc(ctx, &s->words, kDecWordGrowth * sizeof(PageWordRecord)), 0);
  s->word_capacity = kDecWordGrowth;
  s->engine_instance = reinterpret_cast<intptr_t>(ins);
  s->stream_words = words.data();
  dec_build_word_records(ctx);
  ASSERT_EQ(s->word_count, 3);
  PageWordRecord* r = dec_words(ctx);
  r[0].flags_a |= 0x80000;   // case checked, not settled
  r[1].flags_a |= 0x100000;  // the next word's case is settled
  // Field mode has to come first. The pass with mode 0 turns the "B" into "b", and the check for
  // an unchanged "B" could not hold after that.
  for (int16_t field : {int16_t{1}, int16_t{0}}) {
    s->field_mode = field;
    EXPECT_EQ(dec_brace_pass(ctx, s->word_count), 0);
    EXPECT_EQ(text_of(b), field ? u"B" : u"b") << "field mode: no repair";
  }
  EXPECT_EQ(text_of(a), u"A");
  dec_free_zone_records(ctx);
  dec_block_free(ctx, &s->words);
  s->stream_words = nullptr;
  dec_state_unlock(ctx);
  dec_control(ctx, 2, 0, 0);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DecPage, NormalWriterBracketsAttributesAndStaysInsideItsCell) {
  const int16_t cls = add_class({u"x"});
  // Long texts and flags that change at every character: every attribute opens and closes.
  std::vector<uint16_t> page = {0x9600};
  std::vector<int16_t> chars;
  // Six patterns over 60 characters give ten of each. The ten with 0x40 are dropped, which leaves
  // the 50 counted below.
  const int16_t flags[] = {0x10, 0x20 | 0x100, 0x200, 0x10 | 0x200, 0, 0x40};
  for (int32_t i = 0; i < 60; ++i) {
    const int16_t c = add_char(cls, static_cast<int16_t>(10 * i), static_cast<int16_t>(10 * i + 8),
                               u"abcdefghijklmno", flags[i % 6]);
    chars.push_back(c);
    page.push_back(static_cast<uint16_t>(c));
    // The same text and flags as in the record, so that progress() can restore them before the
    // writer reads them.
    g_kept.push_back({c, dectest::ucod(u"abcdefghijklmno"), flags[i % 6]});
  }
  g_kept_in = ins;
  page.push_back(0x9601);
  set_input(page);
  ASSERT_GE(run(true), 0);
  const std::vector<uint16_t> o = output();
  // The output cell starts with room for one word, so it must have grown to hold this page. The
  // capacity compared here was read by the output() call above.
  EXPECT_LE(o.size(), static_cast<size_t>(capacity));
  int32_t a5 = 0, n81fe = 0, chars_out = 0;
  for (uint16_t w : o) {
    a5 += w == 0x8005;
    n81fe += w == 0x81FE;
    // Record numbers are below 0x8000 and tags are not, which is enough to tell them apart in this
    // stream.
    chars_out += w < 0x8000;
  }
  EXPECT_EQ(chars_out, 50) << "removed characters (0x40) are not written";
  EXPECT_EQ(n81fe, 10);
  EXPECT_EQ(a5 % 2, 0) << "every 0x8005 bracket is closed";
  EXPECT_EQ(o.back(), 0x9601);
  EXPECT_EQ(text_of(chars[0]), u"abcdefghijklmno");
  // Field mode: texts are written in the stream, tags escaped.
  field_mode = 1;
  // chars[4] has flags 0, so no attribute brackets mix with the text. It is still in g_kept and
  // gets its long text back during this run too.
  set_input({0x9600, static_cast<uint16_t>(chars[4]), 0xA001, 0x1234, 0x8010});
  ASSERT_GE(run(true), 0);
  std::vector<uint16_t> want = {0xF001, 0x9600};
  for (char16_t c : std::u16string(u"abcdefghijklmno")) want.push_back(c);
  // A counted block is escaped once, before its tag, and its 0x1234 follows bare. The 0x8010
  // leaves nothing in the output.
  want.insert(want.end(), {0xF001, 0xA001, 0x1234});
  EXPECT_EQ(output(), want);
}

TEST_F(DecPage, ProgressPollsStopEveryStep) {
  const int16_t cls = add_class({u"a"});
  std::vector<uint16_t> page = {0x9600};
  for (int32_t i = 0; i < 45; ++i) {
    page.push_back(static_cast<uint16_t>(add_char(cls, static_cast<int16_t>(8 * i), static_cast<int16_t>(8 * i + 6))));
    page.push_back(0x9501);
  }
  set_input(page);
  ASSERT_GE(run(true), 0);
  // A copy is needed because the loop below clears g_steps for every run.
  const std::vector<int32_t> all = g_steps;
  EXPECT_GE(all.size(), 5u);
  // Stopping at any step ends the page with -2, no report, nothing left allocated.
  const int32_t live = MovingAllocator::live_blocks();
  for (int32_t stop = 1; stop <= static_cast<int32_t>(all.size()); ++stop) {
    SCOPED_TRACE(stop);
    // progress() compares the number of recorded steps with g_stop_at, so each run has to count
    // from zero.
    g_steps.clear();
    g_stop_at = stop;
    errors.clear();
    EXPECT_EQ(run(true), -2);
    EXPECT_TRUE(errors.reports().empty());
    EXPECT_EQ(MovingAllocator::live_blocks(), live);
  }
}

}  // namespace
