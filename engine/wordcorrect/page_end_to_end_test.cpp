// A page through the whole decision stage as the engine drives it: glyph-bank classes with
// the alternatives a recognition gives (a stroke that may be I, l or 1; a round letter that
// may be c or C by its size), character records with their boxes, an English lexicon file
// served to the language, and the engine's control sequence around the page run. The
// output stream, the characters' texts and the classes' kinds are checked, and a second
// page read with the same classes. (A word broken by a line-end hyphen is not part of the
// page yet: its join is made by the word-boundary step.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/frame/record_pool.h"
#include "engine/frame/result_stream.h"
#include "engine/lexicon/dec_page.h"
#include "engine/lexicon/dec_testing.h"
#include "engine/lexicon/el_access.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/bank_set.h"
#include "engine/zonereader/bank_testing.h"

using zeltest::MovingAllocator;

namespace {

int32_t ZEL_CALL no_progress(int32_t, int32_t, int32_t) { return 0; }

std::vector<uint8_t> english(const std::vector<std::u16string>& words) {
  std::vector<std::vector<UCOD>> w;
  for (const auto& s : words) w.emplace_back(s.begin(), s.end());
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = 1;
  return lexwriter::build(w, opt, {}, nullptr);
}

class PageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dectest::host().files["eng.ytr"] =
        english({u"the", u"well", u"cat", u"sat", u"ill", u"we", u"call", u"example", u"is", u"all"});
    ctx = st.load(1);
    ASSERT_NE(ctx, nullptr);
    banktest::start(MovingAllocator::table());
    set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
    ins.reset(new EngineInstance());
    ins->lists[kListChars] = pool_create(MovingAllocator::table(), 64, sizeof(CharRecord));
    ins->list_states[kListChars] = kListAttached;
    ASSERT_EQ(io().cell_alloc(&in, 8), 8);
    ASSERT_EQ(io().cell_alloc(&out, 6), 6);
  }
  void TearDown() override {
    io().cell_free(&in);
    io().cell_free(&out);
    pool_destroy(ins->lists[kListChars]);
    bank_close_page(set);
    bank_set_destroy(MovingAllocator::table(), set);
    bank_host_install(nullptr);
  }
  const DecisionIo& io() const { return st.io; }

  // A class with the given alternatives (best first) and element height; its id.
  int16_t add_class(const std::vector<std::u16string>& alts, int32_t height) {
    const int32_t e = banktest::add_entry(set->banks, 0, 12, 8, alts, static_cast<uint32_t>(alts.size() + 7));
    EXPECT_GE(e, 0);
    const auto id = static_cast<int16_t>(bank_classes_add(set, 0, static_cast<int16_t>(e)));
    uint8_t* entry = el_get(id);
    entry[kElHeight] = static_cast<uint8_t>(height);
    entry[kElHeight + 1] = 0;
    return id;
  }
  // The class of a letter, made once: tall letters 30 pixels high, small ones 20.
  int16_t letter(char16_t c) {
    for (const auto& [code, id] : letters)
      if (code == c) return id;
    const bool tall = std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZbdfhklt").find(c) != std::u16string::npos;
    const int16_t id = add_class({std::u16string(1, c)}, tall ? 30 : 20);
    letters.emplace_back(c, id);
    return id;
  }
  // A character of a class on line `line` at x, tall or small, with the class's first text.
  int16_t add_char(int16_t cls, int32_t line, int32_t x, bool tall) {
    int16_t n = -1;
    EXPECT_EQ(res_char_add(ins.get(), &n), 0);
    auto* ch = static_cast<CharRecord*>(pool_item(ins->lists[kListChars], n));
    ch->element = cls;
    ch->x0 = static_cast<int16_t>(x);
    ch->x1 = static_cast<int16_t>(x + 8);
    ch->y1 = static_cast<int16_t>(40 + 50 * line);
    ch->y0 = static_cast<int16_t>(ch->y1 - (tall ? 30 : 20));
    EXPECT_GE(res_char_set_text_value(ins.get(), n, el_stored_alt_text(el_get(cls), 0), 0), 0);
    return n;
  }
  // Lays out lines of words (a character per code; '|' is the stroke class, 'C' the c/C
  // class read small) into the input stream; the character numbers of each word.
  std::vector<std::vector<int16_t>> lay_out(const std::vector<std::vector<std::u16string>>& lines) {
    std::vector<uint16_t> words = {0x9600};
    std::vector<std::vector<int16_t>> chars;
    for (size_t l = 0; l < lines.size(); ++l) {
      int32_t x = 0;
      for (size_t w = 0; w < lines[l].size(); ++w) {
        if (w) words.push_back(0x9501);
        chars.emplace_back();
        for (char16_t c : lines[l][w]) {
          int16_t cls = 0;
          bool tall = false;
          if (c == u'|') {
            cls = stroke;
            tall = true;
          } else if (c == u'C') {
            cls = twin_c;
          } else {
            cls = letter(c);
            tall = el_height(el_get(cls)) == 30;
          }
          const int16_t n = add_char(cls, static_cast<int32_t>(l), x, tall);
          words.push_back(static_cast<uint16_t>(n));
          chars.back().push_back(n);
          x += 10;
        }
        x += 12;
      }
      words.push_back(0x8100);
    }
    const auto bytes = static_cast<int32_t>(2 * words.size() + 6);
    EXPECT_EQ(io().cell_realloc(&in, bytes), bytes);
    auto* p = static_cast<uint16_t*>(io().cell_lock(&in));
    p[0] = p[1] = static_cast<uint16_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i) p[2 + i] = words[i];
    io().cell_unlock(&in);
    input = words;
    return chars;
  }
  std::vector<uint16_t> output() {
    const auto* w = static_cast<const uint16_t*>(io().cell_lock(&out));
    std::vector<uint16_t> v(w + 2, w + 2 + w[0]);
    io().cell_unlock(&out);
    return v;
  }
  std::u16string text_of(const std::vector<int16_t>& chars) {
    std::u16string s;
    for (int16_t n : chars) {
      UCOD t[kCharTextSize];
      int16_t v = 0;
      EXPECT_GE(res_char_text_value(ins.get(), n, t, &v), 0);
      for (int32_t i = 0; t[i]; ++i) s.push_back(static_cast<char16_t>(t[i]));
    }
    return s;
  }
  // The engine's control sequence around one page run; the run's result.
  int32_t run() {
    std::vector<uint8_t> all(kDecCodes, 1);
    EXPECT_EQ(dec_control(ctx, 1, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 7, reinterpret_cast<intptr_t>(all.data()), 0), 0);
    EXPECT_EQ(dec_control(ctx, 10, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 9, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 14, reinterpret_cast<intptr_t>(no_progress), 0), 0);
    EXPECT_EQ(dec_control(ctx, 19, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 13, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 6, 0, 0), 0);
    EXPECT_EQ(dec_control(ctx, 4, reinterpret_cast<intptr_t>(&in), 0), 0);
    EXPECT_EQ(dec_control(ctx, 5, reinterpret_cast<intptr_t>(&out), 0), 0);
    EXPECT_EQ(dec_control(ctx, 8, reinterpret_cast<intptr_t>(ins.get()), 0), 0);
    const int32_t r = dec_control(ctx, 3, 0, 0);
    dec_control(ctx, 2, 0, 0);
    return r;
  }

  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  GlyphBankSet* set = nullptr;
  std::unique_ptr<EngineInstance> ins;
  MemCell in = kEmptyCell, out = kEmptyCell;
  std::vector<uint16_t> input;
  std::vector<std::pair<char16_t, int16_t>> letters;
  int16_t stroke = 0, twin_c = 0;
};

TEST_F(PageEndToEnd, LexiconWordsStrokesAndTwinsOverTwoPages) {
  stroke = add_class({u"\x01", u"l", u"1"}, 30);
  twin_c = add_class({u"C", u"c"}, 20);
  auto words = lay_out({{u"we||", u"the", u"Cat", u"sat"}, {u"we", u"Call", u"is", u"i||"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(output(), input) << "no word joined or split";
  const std::vector<std::u16string> expected = {u"well", u"the", u"cat", u"sat", u"we", u"call", u"is", u"ill"};
  for (size_t w = 0; w < expected.size(); ++w) EXPECT_EQ(text_of(words[w]), expected[w]) << w;
  const int32_t stroke_kind = el_kind(el_get(stroke)), twin_kind = el_kind(el_get(twin_c));
  EXPECT_EQ(stroke_kind, 2) << "the stroke is read word by word";
  EXPECT_EQ(twin_kind, 3) << "the twin is decided for the page";
  // The second page: the classes keep what the first page decided.
  auto second = lay_out({{u"all", u"Cat", u"ill", u"we||"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(output(), input);
  const std::vector<std::u16string> again = {u"all", u"cat", u"ill", u"well"};
  for (size_t w = 0; w < again.size(); ++w) EXPECT_EQ(text_of(second[w]), again[w]) << w;
  EXPECT_EQ(el_kind(el_get(stroke)), stroke_kind);
  EXPECT_EQ(el_kind(el_get(twin_c)), twin_kind);
}

}  // namespace
