// The decision store and its control operations against the generated decision data, on
// the moving allocator (an address kept across an unlock fails at once).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

namespace {

int32_t be16(const std::vector<uint8_t>& d, size_t off) { return (d[off] << 8) | d[off + 1]; }
// Writes high byte first, the order the decision data is read in; 600 becomes 0x02, 0x58.
void put16(std::vector<uint8_t>& d, size_t off, int32_t v) {
  d[off] = static_cast<uint8_t>((v >> 8) & 0xFF);
  d[off + 1] = static_cast<uint8_t>(v & 0xFF);
}

// Returns the reported codes in order. Tests compare the whole list, so an extra report fails as
// surely as a missing one.
std::vector<int32_t> codes(const ErrorCapture& e) {
  std::vector<int32_t> out;
  for (const auto& r : e.reports()) out.push_back(r.code);
  return out;
}

class DecStore : public ::testing::Test {
 protected:
  // Stops a test at once when the generated data has the wrong size, since the cases below patch
  // it at fixed offsets.
  void SetUp() override { ASSERT_EQ(dectest::generated_data().size(), static_cast<size_t>(kDecDataSize)); }
  ErrorCapture errors;
};

TEST_F(DecStore, LoadsALanguageAndReleasesEverything) {
  {
    dectest::Store st(dectest::generated_data());
    // Counted after the store is made, so the later comparison covers just what the language
    // allocated. The check outside the scope then covers the store as well.
    const int32_t base = MovingAllocator::live_blocks();
    DecisionContext* ctx = st.load(29);  // fin
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(dec_language(ctx), 29);
    // The language index and the language number are different values: index 29 is mapped to 16 by
    // the tables.
    EXPECT_EQ(dec_language_number(ctx), 16);
    DecisionState* s = dec_state_lock(ctx);
    // No lexicon file: no pair table, element texts only.
    EXPECT_EQ(s->options, (kDecOptionsAtLoad & ~kDecOptPairTable) | kDecOptElementTexts);
    // The count is 1 although no file was found, because a failed lexicon still takes its place.
    EXPECT_EQ(s->lexicon_count, 1);
    EXPECT_EQ(s->stored_value_11, 319);
    // One entry stands for all the candidate limits, which start at 0 to 255.
    EXPECT_EQ(s->candidate_limits[6][1], 255);
    EXPECT_EQ(s->tables, nullptr) << "tables unlocked between operations";
    dec_state_unlock(ctx);
    // The pair table's read, the lexicon's, and the fallback lexicon's.
    EXPECT_EQ(dectest::host().opened, (std::vector<std::string>{"fin.ytr", "fin.ytr", "nop.ytr"}));
    dec_close(ctx);
    EXPECT_EQ(MovingAllocator::live_blocks(), base);
    dec_close(ctx);  // a free slot: nothing
  }
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  EXPECT_EQ(codes(errors), std::vector<int32_t>{0x1000});  // no lexicon at all: a warning
}

TEST_F(DecStore, StoreFailuresAndAFullStore) {
  EXPECT_EQ(dec_store_new(nullptr), nullptr);
  EXPECT_EQ(codes(errors), std::vector<int32_t>{0x7000});
  // Position 0 fails the store's own block and position 1 its slot table. In the second case the
  // block already allocated must be given back, which the live count of 0 proves.
  for (int32_t fail_at : {0, 1}) {
    errors.clear();
    dectest::reset(dectest::generated_data());
    DecisionIo io = dectest::io_table();
    MovingAllocator::fail_at(fail_at);
    EXPECT_EQ(dec_store_new(&io), nullptr);
    EXPECT_EQ(codes(errors), std::vector<int32_t>{fail_at == 0 ? 0x7001 : 0x7002});
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    // Turns the failure off again, so the next round and the full-store part below allocate
    // normally.
    MovingAllocator::fail_at(-1);
  }
  errors.clear();
  dectest::Store st(dectest::generated_data());
  DecisionContext* ctx[kDecSlots];
  // Each slot gets a language one above its index, so a mix-up between slot and language would
  // show in the check after the refused load.
  for (int32_t i = 0; i < kDecSlots; ++i) ASSERT_NE(ctx[i] = st.load(i + 1), nullptr);
  errors.clear();  // the warnings that no lexicon file is there
  const int32_t live = MovingAllocator::live_blocks();
  EXPECT_EQ(st.load(3), nullptr);
  EXPECT_EQ(codes(errors), std::vector<int32_t>{0x7010});
  // The refused ninth load must not allocate anything or disturb the eight loaded languages.
  EXPECT_EQ(MovingAllocator::live_blocks(), live);
  for (int32_t i = 0; i < kDecSlots; ++i) EXPECT_EQ(dec_language(ctx[i]), i + 1);
  // A freed slot is found again.
  dec_close(ctx[4]);
  // The address is the same as before, since the slot table stays locked for the store's life and
  // the search takes the first free slot.
  EXPECT_EQ(st.load(40), ctx[4]);
}

TEST_F(DecStore, LanguageNumbersOutsideTheTablesAreRefused) {
  dectest::Store st(dectest::generated_data());
  // The file names language 600, so the range check has to hold for a number read from a file as
  // well as for one passed in.
  dectest::host().files["big.ytr"] = dectest::lexicon_head(600, {});
  const int32_t base = MovingAllocator::live_blocks();
  // 512 is the first number beyond the tables, whose valid indexes are 0 to 511.
  EXPECT_EQ(st.load(512), nullptr);
  EXPECT_EQ(st.load(-1), nullptr);
  EXPECT_EQ(dec_load_named(&st.io, "big.ytr"), nullptr);
  EXPECT_EQ(codes(errors), (std::vector<int32_t>{0x7011, 0x7011, 0x7011}));
  errors.clear();
  // A file that cannot be opened and a null name give the same code, 0xAA0F, as neither yields a
  // language.
  EXPECT_EQ(dec_load_named(&st.io, "none.ytr"), nullptr);
  EXPECT_EQ(dec_load_named(&st.io, nullptr), nullptr);
  EXPECT_EQ(codes(errors), (std::vector<int32_t>{0xAA0F, 0xAA0F}));
  // All five refusals happen before a state is allocated, so nothing had to be released.
  EXPECT_EQ(MovingAllocator::live_blocks(), base);
}

TEST_F(DecStore, PairTableOfTheLexiconFile) {
  dectest::Store st(dectest::generated_data());
  // 0x3A9 needs both bytes of a code and 255 the full range of a score byte, so a swapped byte
  // order or a signed score would fail here.
  dectest::host().files["eng.ytr"] = dectest::lexicon_head(1, {{'a', 'b', 3, 4}, {'e', 0x3A9, 255, 1}});
  // A head with a count of 0 is a readable file, so the language is found, but the pair table is
  // refused.
  dectest::host().files["empty.ytr"] = dectest::lexicon_head(3, {});
  DecisionContext* ctx = st.load(1);
  ASSERT_NE(ctx, nullptr);
  DecisionState* s = dec_state_lock(ctx);
  // The pairs pointer is good only while the tables are locked, and loading has unlocked them.
  ASSERT_EQ(dec_tables_lock(ctx), 0);
  EXPECT_TRUE(s->options & kDecOptPairTable);
  ASSERT_EQ(s->pair_count, 2);
  EXPECT_EQ(s->pairs[1].second, 0x3A9);
  EXPECT_EQ(s->pairs[1].score1, 255);
  EXPECT_EQ(s->pairs[0].score2, 4);
  dec_tables_unlock(ctx);
  dec_state_unlock(ctx);
  // A named file gives the language (its first two bytes) and the pair table; none in it.
  DecisionContext* named = dec_load_named(&st.io, "empty.ytr");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(dec_language(named), 3);
  s = dec_state_lock(named);
  // The option must go together with the table, so that no later step looks for pairs that do not
  // exist.
  EXPECT_FALSE(s->options & kDecOptPairTable);
  EXPECT_EQ(s->pair_cell, kEmptyCell);
  dec_state_unlock(named);
}

TEST_F(DecStore, ScriptFlagsWithoutALexicon) {
  dectest::Store st(dectest::generated_data());
  // No lexicon file exists here, so the flags can come only from the language number. 24 is the
  // single extra number, 36 the last of the range 32 to 36 and 37 the first beyond it. Greek (17)
  // gets its flag but not the word rules.
  const struct {
    int32_t language;
    int32_t greek, cyrillic;
    bool word_rules;
  } cases[] = {{33, 0, 1, true}, {24, 0, 1, true}, {36, 0, 1, true}, {17, 1, 0, false}, {37, 0, 0, false}, {1, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    DecisionContext* ctx = st.load(c.language);
    ASSERT_NE(ctx, nullptr);
    DecisionState* s = dec_state_lock(ctx);
    EXPECT_EQ(s->greek_lexicon, c.greek);
    EXPECT_EQ(s->cyrillic_lexicon, c.cyrillic);
    EXPECT_EQ((s->options & kDecOptWordRules) != 0, c.word_rules);
    dec_state_unlock(ctx);
    // Closing after each case lets every language load into the same free slot with a freshly
    // cleared state.
    dec_close(ctx);
  }
}

TEST_F(DecStore, ControlOperations) {
  dectest::Store st(dectest::generated_data());
  DecisionContext* ctx = st.load(3);
  ASSERT_NE(ctx, nullptr);
  // The steps run in this order on one context, so each builds on the last. Operation 2 fails
  // before the first activation and again after the language has been deactivated, while
  // activating twice is accepted. Numbers 0 and 21 lie just outside the range.
  const struct {
    int32_t op;
    intptr_t value;
    int32_t result;
    int32_t code;  // reported, 0 none
  } steps[] = {
      {0, 0, -1, 0x7BAD}, {21, 0, -1, 0x7BAD}, {3, 0, -1, 0x7BAD},  // 3, the page run, is not the store's
      {2, 0, -1, 0x7B00}, {1, 0, 0, 0},        {1, 0, 0, 0},
      {2, 0, 0, 0},       {2, 0, -1, 0x7B00},  {9, 0x12345, 0, 0},  {10, 1, 0, 0},      {11, 7, 0, 0},
      {12, 0x10002, 0, 0}, {16, 1, 0, 0},      {17, 3, 0, 0},       {19, 1, 0, 0},      {15, 0, 0, 0},
      {20, 5, 0, 0},      {4, 0x1000, 0, 0},   {5, 0x2000, 0, 0},   {8, 0x3000, 0, 0},  {18, 0x4000, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.op);
    errors.clear();
    EXPECT_EQ(dec_store_control(ctx, s.op, s.value), s.result);
    // Each step must report its own code and nothing more; the list is emptied before every step.
    EXPECT_EQ(codes(errors), s.code ? std::vector<int32_t>{s.code} : std::vector<int32_t>{});
  }
  DecisionState* s = dec_state_lock(ctx);
  // The upper bits are cut: 0x12345 leaves 0x2345, and 0x10002 leaves 2 in restrict_options below.
  EXPECT_EQ(s->stored_value_9, 0x2345);
  EXPECT_EQ(s->learning, 1);
  EXPECT_EQ(s->stored_value_11, 7);
  EXPECT_EQ(s->restrict_options, 2);
  EXPECT_EQ(s->output_detail, 1);
  EXPECT_EQ(s->output_geometry, 3);
  EXPECT_EQ(s->field_mode_by_engine, 1) << "operation 15 changes only field_mode";
  EXPECT_EQ(s->field_mode, 0);
  EXPECT_EQ(s->asian_language_type, 5);
  EXPECT_EQ(s->input_stream, 0x1000);
  EXPECT_EQ(s->output_stream, 0x2000);
  // Operations 8 and 18 write the same field, so the later value, 0x4000, remains.
  EXPECT_EQ(s->engine_instance, 0x4000);
  // The tables were locked by operation 1 and released by operation 2, and the operations after
  // that left them unlocked.
  EXPECT_EQ(s->tables, nullptr);
  dec_state_unlock(ctx);
  errors.clear();
  EXPECT_EQ(dec_store_control(nullptr, 1, 0), -1);
  // A zeroed context has no store, which is how a free slot looks. It fails like a null context,
  // with -1 and no report.
  DecisionContext free_slot{};
  EXPECT_EQ(dec_store_control(&free_slot, 1, 0), -1);
  EXPECT_TRUE(errors.reports().empty());
  // Closing an active language releases its locks too.
  ASSERT_EQ(dec_store_control(ctx, 1, 0), 0);
  // The context is the first one loaded, so it sits in slot 0. Closing must reset the store's
  // active slot, or it would still name a language that is gone.
  EXPECT_EQ(st.io.store->slot_table->active_slot, 0);
  dec_close(ctx);
  EXPECT_EQ(st.io.store->slot_table->active_slot, -1);
}

TEST_F(DecStore, AllowedSetFiltersTheLookAlikeTables) {
  dectest::Store st(dectest::generated_data());
  DecisionContext* ctx = st.load(1);
  ASSERT_NE(ctx, nullptr);
  // Activating keeps the tables locked between operations, so the test can read alt_sets and the
  // variant entries after locking just the state.
  ASSERT_EQ(dec_store_control(ctx, 1, 0), 0);
  ASSERT_EQ(dec_store_control(ctx, 7, 0), 0);  // null filter
  DecisionState* s = dec_state_lock(ctx);
  for (int32_t c = 0; c < kDecCodes; ++c) ASSERT_EQ(s->allowed[c], 0);
  EXPECT_EQ(s->alt_sets->active_count, 0);
  for (int32_t r = 0; r < s->alt_sets->row_count; ++r) EXPECT_FALSE(s->alt_sets->heads[r] & 0x8000);
  for (int32_t c = 0; c < kDecCodes; ++c) {
    const uint16_t* e = dec_variant_entry(ctx, c);
    if (!e) continue;
    SCOPED_TRACE(c);
    // With nothing allowed, an entry is active exactly when its kind is 0. This also covers codes
    // 1 and 2: they skip the check of the code itself but have no allowed variant.
    EXPECT_EQ((e[0] & 0x8000) != 0, (e[0] & 0x0F) == 0) << "only kind-0 entries stay active";
  }
  // Neither stroke entry is active, so the list is empty from its first position.
  EXPECT_EQ(s->stroke_variant_codes[0], 0);
  EXPECT_TRUE(s->variant_index2['!'] & 0x8000) << "no variant allowed";
  dec_state_unlock(ctx);

  // Latin letters and digits allowed, no Greek or Cyrillic.
  std::vector<uint8_t> filter(kDecCodes, 0);
  // Allows 32 to 126, the printable ASCII characters. The second run works on tables the null
  // filter has already been through, so it also shows that filtering can be undone.
  for (int32_t c = 32; c < 127; ++c) filter[static_cast<size_t>(c)] = 1;
  ASSERT_EQ(dec_store_control(ctx, 7, reinterpret_cast<intptr_t>(filter.data())), 0);
  s = dec_state_lock(ctx);
  EXPECT_EQ(s->alt_sets->active_count, 7);
  EXPECT_EQ(s->alt_sets->list_flags[1][0], 1) << "m / rn";
  const uint16_t* one = dec_variant_entry(ctx, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one[0] & 0x8000);
  // I, l and 1 are allowed (Greek Iota, Cyrillic I and dotless i are not), in entry order.
  std::vector<UCOD> order;
  // Reads a slot in two steps: one[2 + j] is a position inside the entry and the code stands
  // there. A zero slot ends the list, as the kept variants are moved to the front.
  for (int32_t j = 0; j < kDecVariantSlots && one[2 + j]; ++j) order.push_back(one[one[2 + j]]);
  EXPECT_EQ(order, (std::vector<UCOD>{'I', 'l', '1'}));
  // Both stroke entries are active now, so the codes stand in order, 1 and then 2.
  EXPECT_EQ(s->stroke_variant_codes[0], 1);
  EXPECT_EQ(s->stroke_variant_codes[1], 2);
  // o: itself, Greek and Cyrillic o and 0 -> o and 0 remain; 176 not allowed: inactive.
  EXPECT_TRUE(dec_variant_entry(ctx, 'o')[0] & 0x8000);
  // This entry is off because its own code is not allowed, before any of its variants is looked
  // at.
  EXPECT_FALSE(dec_variant_entry(ctx, 176)[0] & 0x8000);
  // Cyrillic pe not allowed: inactive; Cyrillic hard sign is kind 0: active.
  EXPECT_FALSE(dec_variant_entry(ctx, 1087)[0] & 0x8000);
  EXPECT_TRUE(dec_variant_entry(ctx, 1066)[0] & 0x8000);
  // Second entries: '!' keeps 1 I l; a code none of whose variants is allowed is flagged.
  const uint16_t* bang = dec_variant2_entry(ctx, '!');
  ASSERT_NE(bang, nullptr);
  // The second kind of entry has its slots from position 1, so bang[1] is the position of the
  // first allowed variant.
  EXPECT_EQ(bang[bang[1]], '1');
  EXPECT_FALSE(s->variant_index2['!'] & 0x8000);
  dec_state_unlock(ctx);
  ASSERT_EQ(dec_store_control(ctx, 2, 0), 0);
}

TEST_F(DecStore, SizeTablesFromTheClassifierGroups) {
  dectest::Store st(dectest::generated_data());
  DecisionContext* ctx = st.load(1);
  ASSERT_NE(ctx, nullptr);
  // Two groups (H, W, P rows each): group 0 has no heights (left unwritten), group 1 does.
  std::vector<int8_t> rows(2 * 3 * kDecSizeRow, 0);
  // Skips the three rows of group 0, so h, w and p are the rows of group 1.
  int8_t* h = rows.data() + 3 * kDecSizeRow;
  int8_t* w = h + kDecSizeRow;
  int8_t* p = w + kDecSizeRow;
  // The presence row decides which codes get a class; a code left at 0 there ends as 255 whatever
  // its extents.
  for (int32_t c : {int32_t{'a'}, int32_t{'b'}, int32_t{'E'}, 0xC9, 1044, 1076}) {
    h[c] = c == 'a' ? 10 : 20;
    w[c] = 8;
    p[c] = 1;
  }
  w[0] = 8;  // a width for group 0 alone is not enough
  // Gives group 0 a width while its heights stay 0. Its largest height is then 0, so no classes
  // are computed for it.
  rows[kDecSizeRow] = 8;
  h[1076] = h[1044];
  ClassifierData data{};
  data.group_count = 2;
  data.language_tables = rows.data();
  ASSERT_EQ(dec_store_control(ctx, 6, reinterpret_cast<intptr_t>(&data)), 0);
  DecisionState* s = dec_state_lock(ctx);
  ASSERT_EQ(s->size_group_count, 2);
  // The cells are locked by hand, because the table pointers in the state are set only by
  // dec_lock_size_tables.
  auto* t1 = static_cast<uint8_t*>(st.io.cell_lock(&s->size_tables[0].cell));
  auto* t2 = static_cast<uint8_t*>(st.io.cell_lock(&s->size_tables[1].cell));
  for (int32_t c = 0; c < kDecSizeGroup; ++c) {
    if (c == 1076) continue;  // the de rule applies to every group
    ASSERT_EQ(t1[c], 0) << "group 0 unwritten";
  }
  // The second table is checked, which is built from each code's own extents.
  const uint8_t* g1 = t2 + kDecSizeGroup;
  // hmax 20, wmax 8, sum 28: (20 - 10) * 16 + 14) / 28 = 6; absent codes are 255.
  EXPECT_EQ(g1['a'], 6);
  // b is as tall as the tallest code, so its distance is 0 and (0 + 14) / 28 gives class 0. The
  // width of a is the largest too, 8, hence the next 0.
  EXPECT_EQ(g1['b'], 0);
  EXPECT_EQ(g1[kDecSizeRow + 'a'], 0);
  EXPECT_EQ(g1['z'], 255);
  EXPECT_EQ(g1[1076], 255) << "de as tall as De";
  st.io.cell_unlock(&s->size_tables[0].cell);
  st.io.cell_unlock(&s->size_tables[1].cell);
  dec_state_unlock(ctx);
  // No classifier data: no size tables, still 0.
  EXPECT_EQ(dec_store_control(ctx, 6, 0), 0);
  s = dec_state_lock(ctx);
  EXPECT_EQ(s->size_group_count, 0);
  EXPECT_EQ(s->size_tables[0].cell, kEmptyCell);
  dec_state_unlock(ctx);
}

TEST_F(DecStore, DamagedDataIsRefusedAtLoad) {
  const std::vector<uint8_t>& good = dectest::generated_data();
  const int32_t n_off = kDecPartBOffset + kDecBCount;
  // Each case changes its own copy, so the shared generated data stays good for the others.
  auto with = [&](auto change) {
    std::vector<uint8_t> d = good;
    change(d);
    return d;
  };
  // The expected codes run from the detail to the caller: what is wrong, then 0xAA00 for Part A or
  // 0xAA2F for Parts B and C, then 0x7011 from the load itself.
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<int32_t> codes;
  } cases[] = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + kDecPartASize - 1), {0xAA02, 0xAA00, 0x7011}},
      {"magic 0", with([](std::vector<uint8_t>& d) { d[1] ^= 1; }), {0xAA03, 0xAA00, 0x7011}},
      {"magic 14724", with([](std::vector<uint8_t>& d) { d[kDecAMagic2 + 3] ^= 1; }), {0xAA04, 0xAA00, 0x7011}},
      {"zero coarse unit", with([](std::vector<uint8_t>& d) { put16(d, kDecAParamA + 2 * kDecParamCoarseUnit, 0); }),
       {0xAA05, 0xAA00, 0x7011}},
      {"zero measure unit", with([](std::vector<uint8_t>& d) { put16(d, kDecAParamA + 2 * kDecParamMeasureUnit, 0); }),
       {0xAA05, 0xAA00, 0x7011}},
      {"part B short", std::vector<uint8_t>(good.begin(), good.begin() + kDecPartCOffset - 1), {0xAA30, 0xAA2F, 0x7011}},
      {"part B magic", with([](std::vector<uint8_t>& d) { d[kDecPartBOffset] ^= 1; }), {0xAA33, 0xAA2F, 0x7011}},
      {"part C magic", with([](std::vector<uint8_t>& d) { d.back() ^= 1; }), {0xAA34, 0xAA2F, 0x7011}},
      {"part C longer than the data", with([&](std::vector<uint8_t>& d) { put16(d, n_off, 600); }), {0xAA30, 0xAA2F, 0x7011}},
      {"variant entry beyond N", with([&](std::vector<uint8_t>& d) { put16(d, kDecPartBOffset + kDecBVariant + 2 * 'o', 520); }),
       {0xAA35, 0xAA2F, 0x7011}},
      {"variant count above six", with([&](std::vector<uint8_t>& d) {
         // w is the word position of the entry for o in Part C. The word after it is the variant
         // count, and 7 is one more than an entry can hold.
         const int32_t w = be16(d, kDecPartBOffset + kDecBVariant + 2 * 'o');
         put16(d, kDecPartCOffset + 2 * (w + 1), 7);
       }), {0xAA35, 0xAA2F, 0x7011}},
      {"order slot outside the entry", with([&](std::vector<uint8_t>& d) {
         const int32_t w = be16(d, kDecPartBOffset + kDecBVariant + 2 * 'o');
         // Two words into the entry is its first order slot. A position of 200 would make the
         // filter read outside the entry, so it has to be refused at load.
         put16(d, kDecPartCOffset + 2 * (w + 2), 200);
       }), {0xAA35, 0xAA2F, 0x7011}},
      {"second entry beyond N", with([&](std::vector<uint8_t>& d) { put16(d, kDecPartBOffset + kDecBVariant2 + 2 * '!', 521); }),
       {0xAA35, 0xAA2F, 0x7011}},
      {"eleven alternative rows", with([&](std::vector<uint8_t>& d) { put16(d, kDecPartBOffset + kDecBAltSets, 11); }),
       {0xAA35, 0xAA2F, 0x7011}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // A new store for each case starts with all slots free, which makes slot 0 the one to check at
    // the end.
    dectest::Store st(c.data);
    const int32_t base = MovingAllocator::live_blocks();
    EXPECT_EQ(st.load(1), nullptr);
    EXPECT_EQ(codes(errors), c.codes);
    // The refusals come at different depths, so this shows that each stage gives back what was
    // allocated before it.
    EXPECT_EQ(MovingAllocator::live_blocks(), base) << "nothing stays allocated";
    EXPECT_EQ(st.io.store->slot_table->slots[0].store, nullptr) << "the slot stays free";
  }
}

TEST_F(DecStore, EmptyPartCLoads) {
  // N = 0 with no variant entries: Part C is its magic alone.
  std::vector<uint8_t> d(dectest::generated_data().begin(), dectest::generated_data().begin() + kDecPartCOffset);
  // Zeroes two tables of kDecCodes words in one pass, so that no code points to an entry. With N =
  // 0 any index left in them would be refused as lying beyond N.
  for (int32_t c = 0; c < 2 * kDecCodes; ++c) put16(d, static_cast<size_t>(kDecPartBOffset + kDecBVariant2 + 2 * c), 0);
  put16(d, kDecPartBOffset + kDecBCount, 0);
  // Part C ends with its four magic bytes, so with no items they follow Part B directly.
  d.insert(d.end(), kDecMagicB, kDecMagicB + 4);
  dectest::Store st(d);
  DecisionContext* ctx = st.load(2);
  ASSERT_NE(ctx, nullptr);
  DecisionState* s = dec_state_lock(ctx);
  EXPECT_EQ(s->variant_item_count, 0);
  dec_state_unlock(ctx);
  EXPECT_EQ(dec_store_control(ctx, 1, 0), 0);
  // Filtering must cope with codes that have no entry in either table; it then just stores the
  // empty allowed set.
  EXPECT_EQ(dec_store_control(ctx, 7, 0), 0);
  EXPECT_EQ(dec_store_control(ctx, 2, 0), 0);
  EXPECT_EQ(codes(errors), std::vector<int32_t>{0x1000});  // no lexicon at all: a warning
}

}  // namespace
