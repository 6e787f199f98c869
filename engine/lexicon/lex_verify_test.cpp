// Candidate word list and stored forms: the entry limit, growth, appending to a word
// record's block (capped at its 16-bit length) and the hand-over of a form's rest.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/decision/dec_testing.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/testing/error_capture.h"

namespace {

// Runs the candidate list and the stored forms against a real decision run with three word
// records, so that forms can be handed from one record to the next. Each test fills the list
// through lex_add_candidate, stores it into a record and compares the raw block bytes returned by
// forms(). The list is not emptied by a store, so tests that store again reset it first. Teardown
// frees forms through the records, which works just for records with a non-zero code count.
class LexVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = dectest::open_run(st, 3);
    ASSERT_NE(ctx, nullptr);
    s = ctx->state;
    ASSERT_EQ(lex_candidates_create(ctx), 0);
    ASSERT_EQ(dec_block_alloc(ctx, &s->words, 3 * static_cast<int32_t>(sizeof(PageWordRecord))), 0);
    s->word_count = 3;
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at its first assertion, and then there is no run to
    // close.
    if (!ctx) return;
    // The cells of the stored forms are held in the word records, so they go before the block of
    // records itself.
    lex_free_result_tree(ctx, dec_words(ctx), s->word_count);
    dec_block_free(ctx, &s->words);
    s->word_count = 0;
    lex_candidates_free(ctx);
    dectest::close_run(ctx);
  }
  // The record's stored-forms block as bytes.
  std::vector<uint8_t> forms(PageWordRecord* w) {
    if (w->stored_forms == kEmptyCell) return {};
    const uint8_t* p = static_cast<const uint8_t*>(dec_io(ctx)->cell_lock(&w->stored_forms));
    uint16_t n;
    std::memcpy(&n, p, 2);
    std::vector<uint8_t> v(p + 2, p + 2 + n);
    dec_io(ctx)->cell_unlock(&w->stored_forms);
    return v;
  }
  PageWordRecord* word(int32_t i) { return dec_words(ctx) + i; }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  DecisionState* s = nullptr;
};

TEST_F(LexVerify, ListLimitAndGrowth) {
  std::vector<uint8_t> codes(255);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i);
  for (int32_t i = 0; i < 129; ++i) ASSERT_EQ(lex_add_candidate(ctx, codes.data(), 255, 0x80), 0) << i;
  // 129 entries of 2 + 255 bytes take 33,153 bytes, which needs 33 steps of 1024, or 33,792.
  EXPECT_GT(s->candidate_capacity, 129 * 257) << "grown in steps past the first 1024 bytes";
  EXPECT_EQ(lex_add_candidate(ctx, codes.data(), 3, 0x80), -2) << "the 130th candidate";
  EXPECT_EQ(s->candidate_overflow, 1);
  EXPECT_EQ(s->candidate_count, 129);
  const uint8_t* last = static_cast<const uint8_t*>(s->candidates.ptr) + 128 * 257;
  EXPECT_EQ(last[0], 255);
  EXPECT_EQ(last[1], 0x80);
  EXPECT_EQ(0, std::memcmp(last + 2, codes.data(), 255)) << "entries survive the growth";
  s->candidate_unlimited = 1;
  EXPECT_EQ(lex_add_candidate(ctx, codes.data(), 3, 0x40), 0);
  EXPECT_EQ(s->candidate_overflow, 0);
  lex_reset_candidates(ctx);
  EXPECT_EQ(s->candidate_count, 0);
  EXPECT_EQ(s->candidate_length, 0);
}

TEST_F(LexVerify, StoredFormsAppendAndCap) {
  PageWordRecord* w = word(0);
  // Without a code count the teardown would pass over this record and leave its block allocated.
  w->code_count = 1;
  EXPECT_EQ(lex_store_candidates(ctx, w), 0) << "an empty list stores nothing";
  // The code 2 | 8 is reading 2 with variant 1, and appears as 10 in the expected bytes.
  const uint8_t a[2] = {1, 2 | 8}, b[2] = {0, 3};
  ASSERT_EQ(lex_add_candidate(ctx, a, 2, 0x81), 0);
  ASSERT_EQ(lex_add_candidate(ctx, b, 2, 0x80), 0);
  EXPECT_EQ(lex_store_candidates(ctx, w), 2);
  lex_reset_candidates(ctx);
  ASSERT_EQ(lex_add_candidate(ctx, b, 1, 0x40), 0);
  EXPECT_EQ(lex_store_candidates(ctx, w), 1);
  EXPECT_EQ(w->stored_form_count, 3);
  EXPECT_EQ(s->largest_form_count, 3);
  EXPECT_EQ(forms(w), (std::vector<uint8_t>{2, 0x81, 1, 10, 2, 0x80, 0, 3, 1, 0x40, 0}));

  // Fill the block to just under its 16-bit length: the next store is refused whole.
  std::vector<uint8_t> codes(253);
  // 255 entries exceed the normal limit of 129, so it is lifted for the fill.
  s->candidate_unlimited = 1;
  lex_reset_candidates(ctx);
  for (int32_t i = 0; i < 255; ++i) ASSERT_EQ(lex_add_candidate(ctx, codes.data(), 253, 0x80), 0);
  EXPECT_EQ(lex_store_candidates(ctx, w), 255);
  // Each entry takes 253 + 2 bytes, and 11 were there before: 65,036 in all. Two more entries
  // would make 65,546, past 65,535.
  EXPECT_EQ(forms(w).size(), 11u + 255 * 255);
  lex_reset_candidates(ctx);
  for (int32_t i = 0; i < 2; ++i) ASSERT_EQ(lex_add_candidate(ctx, codes.data(), 253, 0x80), 0);
  EXPECT_EQ(lex_store_candidates(ctx, w), 0) << "65,046 + 510 bytes would wrap the length word";
  EXPECT_EQ(forms(w).size(), 11u + 255 * 255);
  EXPECT_EQ(w->stored_form_count, 258);
}

TEST_F(LexVerify, FormTailHandOver) {
  const uint8_t codes[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(lex_add_candidate(ctx, codes, 2, 0x80), 0);
  ASSERT_EQ(lex_add_candidate(ctx, codes, 6, 0x82), 0);
  ASSERT_EQ(lex_store_candidates(ctx, word(0)), 2);
  word(0)->flags_a = 0x100;
  word(0)->code_count = 2;
  word(1)->code_count = 3;
  word(1)->flags_a = 0x400 | 0x1;
  // The first form fills bytes 2 to 5 and the second starts at 6. Offset 5 hits the code 2, which
  // is read as a length and is too short for a skip of 3. The successful case comes last because
  // it replaces the forms of word 1.
  struct Case {
    int32_t skip, offset, result;
  } cases[] = {
      {2, 2, 0},   // nothing left of the first form
      {2, 6, 0},   // four codes do not fit a word of three
      {3, 5, 0},   // not the offset of a form
      {3, 999, 0}, // past the block
      {3, 6, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_copy_form_tail(ctx, word(0), c.skip, c.offset), c.result) << c.skip;
  EXPECT_EQ(forms(word(1)), (std::vector<uint8_t>{3, 0x82, 4, 5, 6}));
  EXPECT_EQ(word(1)->stored_form_count, 1);
  EXPECT_EQ(word(1)->flags_a, 0x101u) << "0x100/0x400 copied, other bits kept";
  // Word 1 now holds a form of three codes at offset 2, and three is more than the zero codes of
  // word 2.
  EXPECT_EQ(lex_copy_form_tail(ctx, word(1), 0, 2), 0) << "word 2 has no codes";
  word(2)->code_count = 5;
  EXPECT_EQ(lex_copy_form_tail(ctx, word(2), 0, 2), 0) << "the page's last record";
}

}  // namespace
