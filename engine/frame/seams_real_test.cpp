// The run's seams start at the real page analysis, classifier data and glyph banks, and a
// whole run on a grey page with those real services: binarised (fixed and x4 enlarged),
// despeckled, classifier data locked and the glyph banks opened and closed for the page;
// only the zone reader and the decision stage are doubles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/repertoire.h"
#include "engine/frame/data_load.h"
#include "engine/frame/drivers.h"
#include "engine/frame/params.h"
#include "engine/frame/result_stream.h"
#include "engine/frame/seams_doubles.h"
#include "engine/base/shim.h"
#include "engine/decision/dec_state.h"
#include "engine/bits/binarize.h"
#include "engine/bits/bitimage.h"
#include "engine/frame/decision_file.h"
#include "engine/pagerun/dec_control.h"
#include "engine/testing/error_capture.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/glyph_art.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::FakeChar;
using zeltest::FakeLine;

bool same_table(const RunSeams& a, const RunSeams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SeamDefaults, RealRoutinesAreTheDefaultsAndDoublesComeAndGo) {
  const RunSeams& d = run_seams_defaults();
  EXPECT_EQ(d.bin_make_page_bitmap, &bin_make_page_bitmap);
  EXPECT_EQ(d.bm_despeckle, &bm_despeckle);
  EXPECT_EQ(d.cd_apply_char_filter, &cd_apply_char_filter);
  EXPECT_EQ(d.cd_lock, &cd_lock);
  EXPECT_EQ(d.cd_unlock, &cd_unlock);
  EXPECT_EQ(d.bank_open_page, &bank_open_page);
  EXPECT_EQ(d.bank_close_page, &bank_close_page);
  EXPECT_EQ(d.bank_set_current, &bank_set_current);
  EXPECT_EQ(d.bank_class_alt_count, &bank_class_alt_count);
  EXPECT_EQ(d.bank_class_alt, &bank_class_alt);
  EXPECT_EQ(d.bank_add_second_bank, &bank_add_second_bank);
  EXPECT_EQ(d.bank_lock_banks, &bank_lock_banks);
  EXPECT_EQ(d.bank_unlock_banks, &bank_unlock_banks);
  EXPECT_EQ(d.bank_split_class_chars, &bank_split_class_chars);
  EXPECT_EQ(d.dec_control, &dec_control);
  // the table in use starts at the defaults, before any code of the engine ran
  EXPECT_TRUE(same_table(run_seams(), d));

  zeltest::install_run_doubles();
  const RunSeams& s = run_seams();
  EXPECT_NE(s.bin_make_page_bitmap, d.bin_make_page_bitmap);
  EXPECT_NE(s.bm_despeckle, d.bm_despeckle);
  EXPECT_NE(s.cd_lock, d.cd_lock);
  EXPECT_NE(s.bank_open_page, d.bank_open_page);
  EXPECT_NE(s.bank_class_alt, d.bank_class_alt);
  EXPECT_NE(s.bank_split_class_chars, d.bank_split_class_chars);
  EXPECT_NE(s.zr_read_zones, d.zr_read_zones);
  EXPECT_NE(s.dec_control, d.dec_control);
  run_seams_reset();
  EXPECT_TRUE(same_table(run_seams(), d));
}

TEST(SeamDefaults, ServicesNotYetBuiltFailCleanly) {
  ErrorCapture errors;
  const RunSeams& d = run_seams_defaults();
  RecordPool* const junk = reinterpret_cast<RecordPool*>(&errors);
  RecordPool* words = junk;
  RecordPool* chars = junk;
  int32_t first = 0;
  EXPECT_EQ(d.zr_read_zones(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, &words, &chars, &first),
            -1);
  EXPECT_EQ(words, nullptr);
  EXPECT_EQ(chars, nullptr);
  EXPECT_EQ(d.zr_line_breaks_to_next(nullptr, 0), -1);
  EXPECT_EQ(d.eng_recognize_asian(nullptr), -1);
  EXPECT_EQ(d.res_char_asian_alt_count(nullptr, 0), -1);
  EXPECT_EQ(d.dec_control(nullptr, 3, 0, 0), -1);
  // the real routines refuse what they cannot work on
  uint8_t* image = reinterpret_cast<uint8_t*>(&errors);
  int32_t scale = 0;
  EXPECT_EQ(d.bin_make_page_bitmap(1, 128, 0, 0, 0, shim_alloc, shim_free, nullptr, nullptr, 1, 8, 8, &image,
                                   &scale),
            -1);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(d.cd_lock(nullptr), -1);
  EXPECT_EQ(d.cd_apply_char_filter(nullptr, nullptr), -1);
  EXPECT_EQ(d.bank_open_page(nullptr), -1);
  EXPECT_EQ(d.bank_close_page(nullptr), -1);
}

// Real classifier data of two glyphs, loaded through the engine's cells.
ClassifierData* load_small_classifier_data() {
  classdata::File f;
  classdata::Section section;
  section.glyphs = {cdtest::glyph("a", {".##.", "#..#", ".###"}), cdtest::glyph("b", {"#...", "###.", "###."})};
  f.sections = {section};
  f.trailer = cdtest::trailer(1);
  return cdtest::MemoryHost::load(cdtest::bytes_of(f));
}

// A small grey page: a dark 8 x 8 square at (8, 4) and one dark pixel alone at (40, 20).
constexpr int32_t kCols = 64, kRows = 32;
struct GreyPage {
  uint8_t px[kRows * kCols];
  int32_t next = 0;
  int32_t reads = 0;
  GreyPage() {
    std::memset(px, 240, sizeof px);
    for (int32_t y = 4; y < 12; ++y)
      for (int32_t x = 8; x < 16; ++x) px[y * kCols + x] = 10;
    px[20 * kCols + 40] = 10;
  }
};

// Row reader of a host that gives the page by id 3.
int32_t ZEL_CALL read_grey_row(void* source, int32_t restart, void* row) {
  GreyPage* p = static_cast<GreyPage*>(source);
  if (restart == 0) p->next = 0;
  if (p->next >= kRows) return -1;
  std::memcpy(row, p->px + p->next * kCols, kCols);
  ++p->next;
  ++p->reads;
  return 0;
}

bool black(const uint8_t* bits, int32_t bpr, int32_t x, int32_t y) {
  return (bits[y * bpr + x / 8] >> (7 - x % 8)) & 1;
}

// Glyph shapes the zone reader learns on the page, as drawn text; each becomes a class of
// the real banks, in this order, with these readings.
const std::vector<std::string> kO = {
    "..######..", ".########.", "###....###", "###....###", "###....###", "###....###",
    "###....###", "###....###", "###....###", ".########.", "..######..",
};
const std::vector<std::string> kT = {
    "##########", "##########", "##########", "...####...", "...####...", "...####...",
    "...####...", "...####...", "...####...", "...####...", "...####...",
};
// "fi" learnt as one shape: an f of 8 columns, 5 blank, an i of 3.
const std::vector<std::string> kFi = {
    "..######.....###", ".###.........###", ".###............", "#######......###",
    "#######......###", ".###.........###", ".###.........###", ".###.........###",
    ".###.........###", ".###.........###", ".###.........###",
};

// A drawn glyph at the prepared scale: every pixel an s x s block.
ArtGlyph art_at(const std::vector<std::string>& lines, int32_t s) {
  std::vector<std::string> big;
  for (const std::string& l : lines) {
    std::string row;
    for (char c : l) row.append(static_cast<size_t>(s), c);
    big.insert(big.end(), static_cast<size_t>(s), row);
  }
  return art(big);
}

// Readings of a glyph, every code with an equal share of its width; scores 10, 20, ...
GlyphCandidates readings(const std::vector<std::u16string>& texts, const ArtGlyph& g) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  int32_t u = 0;
  for (size_t a = 0; a < texts.size(); ++a) {
    c.start[a] = u;
    c.score[a] = static_cast<int32_t>(10 * (a + 1));
    c.extent[a] = g.rows - 4;
    const int32_t n = static_cast<int32_t>(texts[a].size());
    for (int32_t i = 0; i < n; ++i) {
      c.text[u + i] = texts[a][i];
      c.part_width[u + i] = static_cast<uint8_t>(g.width / n);
      c.part_bottom[u + i] = static_cast<uint8_t>(g.rows - 4);
    }
    u += n + 1;
  }
  c.count = static_cast<int32_t>(texts.size());
  return c;
}

// What the zone reader was handed.
struct Seen {
  PageImage page{}, speck_free{};
  std::vector<uint8_t> bits, speck_free_bits;
  GlyphBankSet* banks = nullptr;
  int32_t locks_of_data = -1;
};
Seen g_seen;
decltype(RunSeams::zr_read_zones) g_zone_double = nullptr;

// Looks a glyph up in the banks and adds it when it is new, as the glyph pass does.
int16_t learn(GlyphBankSet* set, ArtGlyph g, GlyphCandidates* c) {
  int16_t id = -1;
  if (bank_find_glyph(set, g.image(), g.rows, g.width, 0, c, &id) != 0) return -1;
  if (id < 0 && bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, c, &id) != 0) return -1;
  return id;
}

// The zone reader's double, after it learnt the page's glyphs (classes 0, 1, 2) in the
// real banks at the scale of the page it was handed.
int32_t read_zones_learning(LayoutContext* ctx, SourceImage* src, PageImage* page, PageImage* speck_free,
                            const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                            RecordPool* lines, RecordPool* components, RecordPool** words, RecordPool** chars,
                            int32_t* first) {
  g_seen.page = *page;
  g_seen.speck_free = *speck_free;
  const size_t n = static_cast<size_t>(page->rows) * static_cast<size_t>(page->bytes_per_row);
  g_seen.bits.assign(page->bits, page->bits + n);
  g_seen.speck_free_bits.assign(speck_free->bits, speck_free->bits + n);
  GlyphBankSet* set = ctx->recognition->banks;
  g_seen.banks = set;
  g_seen.locks_of_data = ctx->recognition->classifier_data->lock_count;
  const int32_t s = page->resolution / ctx->recognition->resolution;
  ArtGlyph o = art_at(kO, s), t = art_at(kT, s), fi = art_at(kFi, s);
  GlyphCandidates co = readings({u"o", u"a"}, o), ct = readings({u"T"}, t), cfi = readings({u"ff", u"fi"}, fi);
  // the reading "fi" carries the geometry of the two letters
  cfi.part_width[cfi.start[1]] = static_cast<uint8_t>(8 * s);
  cfi.part_width[cfi.start[1] + 1] = static_cast<uint8_t>(3 * s);
  cfi.x_offset[cfi.start[1] + 1] = static_cast<int8_t>(5 * s);
  if (learn(set, o, &co) != 0 || learn(set, t, &ct) != 1 || learn(set, fi, &cfi) != 2) return -1;
  return g_zone_double(ctx, src, page, speck_free, mask, zones, edges, cells, lines, components, words, chars, first);
}

struct PageCase {
  const char* name;
  bool host_buffer;  // id 5 with the grey buffer, else id 3 with a row reader
  bool enlarge;
  int32_t scale;
};

class RealRun : public ::testing::TestWithParam<PageCase> {
 protected:
  void SetUp() override {
    // doubles only where no real service exists yet
    zeltest::install_run_doubles();
    const RunSeams doubles = run_seams();
    RunSeams& s = run_seams();
    s = run_seams_defaults();
    s.zr_read_zones = read_zones_learning;
    s.zr_line_breaks_to_next = doubles.zr_line_breaks_to_next;
    s.dec_control = doubles.dec_control;
    g_zone_double = doubles.zr_read_zones;
    g_seen = Seen();

    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    data = load_small_classifier_data();
    ASSERT_NE(data, nullptr);

    const PageCase& c = GetParam();
    if (c.host_buffer) {
      ASSERT_EQ(set_param(ins, 5, 1, grey.px, kCols, kRows, kCols, 0), 0);
    } else {
      ASSERT_EQ(set_param(ins, 3, read_grey_row, &grey, kCols, kRows, 0), 0);
    }
    // fixed threshold 128, 300 dpi, the language data, enlarged or not
    ASSERT_EQ(set_param(ins, 37, 1, 128, 38, 300, 53, data, 54, &decision, 43, c.enlarge ? 1 : 0, 0), 0);
    // The page is prepared before the zones are given, so that they take its scale.
    uint8_t* image = nullptr;
    int32_t w = 0, h = 0, bpr = 0;
    ASSERT_EQ(zel_get_image(ins, &image, &w, &h, &bpr), 0);
    ASSERT_EQ(ins->scale, c.scale);
    int16_t z = -1;
    ASSERT_EQ(set_param(ins, 100, 0, 0, &z, 0), 0);
    ASSERT_EQ(set_param(ins, 102, z, 0, 0, kCols, 102, z, kRows, kCols, 0, 0), 0);
    // one word "oTfi", in prepared-image pixels
    auto at = [&](int v) { return static_cast<int16_t>(v * c.scale); };
    zeltest::run_doubles().zone_lines = {{FakeLine{{{FakeChar{u"o", at(8), at(4), at(18), at(15), 0},
                                                     FakeChar{u"T", at(20), at(4), at(30), at(15), 1},
                                                     FakeChar{u"fi", at(34), at(4), at(50), at(15), 2}}}}}};
  }
  void TearDown() override {
    zel7_free_coords();
    g_eng.instance = nullptr;
    eng_destroy(ins);
    if (data) {
      EXPECT_EQ(cd_free(data), 0);
    }
    cs_set_char_filter(nullptr);
    heap_block_free(&block);
    run_seams_reset();
  }
  std::vector<uint16_t> block_words() const {
    const uint16_t* w = reinterpret_cast<const uint16_t*>(block.data);
    return std::vector<uint16_t>(w, w + 2 + w[0]);
  }
  EngineInstance* ins = nullptr;
  ClassifierData* data = nullptr;
  DecisionContext decision{};  // the decision stage is a double: a context of no language
  GreyPage grey;
  HeapBlock block{nullptr, 0, 0, false};
  ErrorCapture errors;
};

TEST_P(RealRun, GreyPageThroughTheRealServices) {
  const PageCase& c = GetParam();
  const int32_t s = c.scale;
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), 0);
  EXPECT_TRUE(errors.reports().empty());
  if (!c.host_buffer) {
    EXPECT_EQ(grey.reads, kRows);  // read once, by zel_get_image
  }

  // The zone reader got the binarised page at the prepared scale, and its despeckled copy.
  const PageImage& p = g_seen.page;
  EXPECT_EQ(p.rows, kRows * s);
  EXPECT_EQ(p.columns, kCols * s);
  EXPECT_EQ(p.bytes_per_row, bm_stride_for(kCols * s));
  EXPECT_EQ(p.resolution, 300 * s);
  EXPECT_EQ(g_seen.speck_free.rows, p.rows);
  EXPECT_NE(g_seen.speck_free.bits, p.bits);
  ASSERT_EQ(g_seen.bits.size(), static_cast<size_t>(p.rows * p.bytes_per_row));
  const uint8_t* bits = g_seen.bits.data();
  const uint8_t* clean = g_seen.speck_free_bits.data();
  for (int32_t y = 5 * s; y < 11 * s; ++y)
    for (int32_t x = 9 * s; x < 15 * s; ++x) ASSERT_TRUE(black(bits, p.bytes_per_row, x, y)) << x << "," << y;
  int32_t ink = 0;
  for (int32_t y = 0; y < p.rows; ++y)
    for (int32_t x = 0; x < p.columns; ++x) ink += black(bits, p.bytes_per_row, x, y);
  EXPECT_LE(ink, (9 * s) * (9 * s) + s * s * 4) << "only the square and the lone pixel are ink";
  EXPECT_TRUE(black(clean, p.bytes_per_row, 12 * s, 8 * s));
  if (s == 1) {
    EXPECT_TRUE(black(bits, p.bytes_per_row, 40, 20));
    EXPECT_FALSE(black(clean, p.bytes_per_row, 40, 20)) << "the lone pixel is despeckled";
  }

  // The classifier data was locked for the page by the run and is unlocked again; the
  // banks were open while the zones were read and are released after.
  EXPECT_EQ(g_seen.locks_of_data, 1);
  EXPECT_EQ(data->lock_count, 0);
  EXPECT_EQ(g_seen.banks, ins->bank_set);
  for (const BankCell& b : ins->bank_set->banks) EXPECT_EQ(b.table, nullptr);

  // The stream: the zone head with its box in page pixels, the three characters, line end.
  const auto w = block_words();
  ASSERT_GE(w.size(), 11u);
  EXPECT_EQ(w[2], 0x9600);
  EXPECT_EQ(std::vector<uint16_t>(w.begin() + 5, w.begin() + 9),
            (std::vector<uint16_t>{0x8000, 0x8000, 0x8000 | kCols, 0x8000 | kRows}));
  EXPECT_EQ(std::vector<uint16_t>(w.end() - 4, w.end()), (std::vector<uint16_t>{0, 1, 2, 0x8100}));

  // Readers: boxes divided by the scale, readings from the classes the banks learnt.
  ASSERT_EQ(zel7_prep_coords(), 0);
  int16_t box[4];
  EXPECT_EQ(zel7_read_coordinates(0, box), 0);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{8, 4, 18, 15}));
  EXPECT_EQ(zel7_read_coordinates(2, box), 2);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{34, 4, 50, 15}));
  EXPECT_EQ(zel7_read_nbr_alternatives(0), 2);
  EXPECT_EQ(zel7_read_nbr_alternatives(1), 1);
  UCOD alt[64];
  uint8_t score = 0;
  EXPECT_EQ(zel7_read_alternative(0, 1, alt, &score), 0);
  EXPECT_EQ(alt[0], 'a');
  EXPECT_EQ(score, 20);
  EXPECT_EQ(zel7_read_alternative(0, 2, alt, &score), -1);
  EXPECT_EQ(zel7_read_alternative(1, 0, alt, &score), 1);
  EXPECT_EQ(alt[0], 'T');
  EXPECT_EQ(score, 10);
  for (const BankCell& b : ins->bank_set->banks) EXPECT_EQ(b.table, nullptr) << "readers release the bank";
  EXPECT_TRUE(errors.reports().empty());
}

// do_ocr_separ: the real banks split the learnt "fi" class into an f and an i class, with
// the parts' boxes from the class's geometry, in page pixels.
TEST_P(RealRun, SeparSplitsTheLearntClassInTheRealBanks) {
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, true), 0);
  EXPECT_TRUE(errors.reports().empty());
  const auto w = block_words();
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(std::vector<uint16_t>(w.end() - 5, w.end()), (std::vector<uint16_t>{0, 1, 3, 4, 0x8100}));
  ASSERT_EQ(zel7_prep_coords(), 0);
  struct Part {
    int32_t item;
    UCOD code;
    std::vector<int16_t> box;
  } parts[] = {{3, 'f', {34, 4, 42, 15}}, {4, 'i', {47, 4, 50, 15}}};
  std::vector<int32_t> classes;
  for (const Part& p : parts) {
    SCOPED_TRACE(p.item);
    UCOD text[16] = {};
    const int32_t element = zel7_read_one(p.item, text);
    EXPECT_GT(element, 2) << "a class of its own";
    classes.push_back(element);
    EXPECT_EQ(text[0], p.code);
    EXPECT_EQ(text[1], 0);
    int16_t box[4];
    EXPECT_EQ(zel7_read_coordinates(p.item, box), element);
    EXPECT_EQ(std::vector<int16_t>(box, box + 4), p.box);
    UCOD alt[64];
    uint8_t score = 0;
    EXPECT_EQ(zel7_read_nbr_alternatives(p.item), 1);
    EXPECT_EQ(zel7_read_alternative(p.item, 0, alt, &score), element);
    EXPECT_EQ(alt[0], p.code);
    EXPECT_EQ(score, 20);
  }
  EXPECT_NE(classes[0], classes[1]);
  for (const BankCell& b : ins->bank_set->banks) EXPECT_EQ(b.table, nullptr);
  EXPECT_EQ(data->lock_count, 0);
  EXPECT_TRUE(errors.reports().empty());
}

// The real decision stage on the zone reader's page: without a lexicon every character
// gets its element's reading, and the stream passes as the recognition wrote it.
TEST_P(RealRun, TheRealDecisionStageWritesTheElementReadings) {
#if defined(GLYPHORA_DECISION_CTL)
  DecisionContext* real = zeltest::load_decision_file(ins, 1, GLYPHORA_DECISION_CTL);
#else
  DecisionContext* real = nullptr;
#endif
  ASSERT_NE(real, nullptr);
  ASSERT_EQ(set_param(ins, 54, real, 0), 0);
  run_seams().dec_control = dec_control;
  ASSERT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), 0);
  const auto w = block_words();
  ASSERT_GE(w.size(), 11u);
  EXPECT_EQ(w[2], 0x9600);
  EXPECT_EQ(std::vector<uint16_t>(w.end() - 4, w.end()), (std::vector<uint16_t>{0, 1, 2, 0x8100}));
  ASSERT_EQ(zel7_prep_coords(), 0);
  // Each character reads as its class's current (first) alternative: the third class was
  // learnt with "ff" before "fi".
  const std::u16string readings[] = {u"o", u"T", u"ff"};
  for (int32_t i = 0; i < 3; ++i) {
    UCOD text[16] = {};
    EXPECT_GE(zel7_read_one(i, text), 0);
    EXPECT_EQ(std::u16string(text, text + std::char_traits<char16_t>::length(reinterpret_cast<char16_t*>(text))),
              readings[i]);
  }
  // Only the missing lexicon was reported (its open, and the decision stage's warning).
  for (const zeltest::ErrorReport& r : errors.reports())
    EXPECT_TRUE(r.code == 288 || r.code == 137 || (r.module == kModDecision && r.code == 0x1000)) << r.code;
  set_param(ins, 54, &decision, 0);
  eng_unload_decision_data(real);
}

INSTANTIATE_TEST_SUITE_P(Pages, RealRun,
                         ::testing::Values(PageCase{"FixedFromHostBuffer", true, false, 1},
                                           PageCase{"EnlargedFromRowReader", false, true, 4}),
                         [](const ::testing::TestParamInfo<PageCase>& i) { return i.param.name; });

// With nothing doubled, a run goes through the real filter and bank opening, stops where
// the decision stage has no language loaded, and leaves banks and data as it found them.
TEST(RealDefaults, RunStopsCleanlyWithoutADecisionLanguage) {
  ErrorCapture errors;
  run_seams_reset();
  EngineInstance* ins = eng_create(shim_host_table());
  ASSERT_NE(ins, nullptr);
  g_eng.instance = ins;
  ClassifierData* data = load_small_classifier_data();
  ASSERT_NE(data, nullptr);
  GreyPage grey;
  DecisionContext decision{};
  ASSERT_EQ(set_param(ins, 5, 1, grey.px, kCols, kRows, kCols, 53, data, 54, &decision, 0), 0);
  HeapBlock block{nullptr, 0, 0, false};
  EXPECT_EQ(eng_do_ocr(ins, &kHeapBlockOps, &block, false), -2);
  EXPECT_TRUE(errors.has_code(kRunDecisionBracket));
  EXPECT_EQ(data->lock_count, 0);
  for (const BankCell& b : ins->bank_set->banks) EXPECT_EQ(b.table, nullptr);
  EXPECT_EQ(ins->prepared_image, nullptr) << "stopped before the page was binarised";
  g_eng.instance = nullptr;
  eng_destroy(ins);
  EXPECT_EQ(cd_free(data), 0);
  cs_set_char_filter(nullptr);
  heap_block_free(&block);
}

}  // namespace
