// Merge passes, cut passes and the glyph pass on chains built from drawn lines, with a
// stand-in classifier that reads a glyph by its width ("i" up to 6 columns, "n" up to 14,
// "o" up to 24, nothing wider).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <string>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_glyph_pass.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_line_testing.h"
#include "engine/zonereader/zr_merge.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_text_zone.h"

using zeltest::MovingAllocator;
using zrtest::LineImage;

namespace {

int32_t read_by_width(const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                      const uint32_t*, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* height) {
  const int32_t reference = out->reference_size;
  glyph_candidates_clear(out);
  out->reference_size = reference;
  *height = rows;
  const char* t = width <= 6 ? "i" : width <= 14 ? "n" : width <= 24 ? "o" : nullptr;
  if (!t) return 0;
  out->count = 1;
  out->text[0] = UCOD(t[0]);
  out->score[0] = 30;
  out->part_width[0] = uint8_t(width);
  out->part_bottom[0] = uint8_t(rows);
  return 0;
}

// The stand-in read as p whatever its width.
int32_t read_as_p(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s, const uint8_t* g,
                  const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, 10, out, height);
  out->text[0] = 'p';
  return 0;
}

// The stand-in read as a poor 9 when the glyph is taller than its 12-row body (dirt with it,
// or `poor_body`: the body alone too), or as nothing (`tall_unread`), else by width.
bool g_poor_body = false, g_tall_unread = false;
int32_t read_tall_as_poor_nine(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                               const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width,
                               GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  if (rows > 12 || g_poor_body) {
    out->text[0] = '9';
    out->score[0] = 150;
  }
  if (rows > 12 && g_tall_unread) out->count = 0;
  return 0;
}

// The stand-in reading nothing for a narrow glyph taller than its 12-row body (an i with
// dirt joined under its foot), or q scoring `g_tall_q_score` when that is set, else by
// width, a narrow one scoring `g_narrow_score`.
int32_t g_narrow_score = 30, g_tall_q_score = -1;
int32_t read_tall_narrow_as_nothing(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                                    const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width,
                                    GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  if (width <= 6) out->score[0] = g_narrow_score;
  if (rows > 12 && width <= 6 && g_tall_q_score < 0) out->count = 0;
  if (rows > 12 && width <= 6 && g_tall_q_score >= 0) {
    out->text[0] = 'q';
    out->score[0] = g_tall_q_score;
  }
  return 0;
}

// The stand-in reading a glyph of up to 14 columns taller than its 12-row body as h (or
// `g_tall_text`) scoring `g_h_score` (dirt joined to the top of an n), else by width.
int32_t g_h_score = 49;
std::string g_tall_text = "h";
int32_t read_tall_as_h(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                       const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out,
                       int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  if (rows > 12 && out->count > 0 && out->text[0] == 'n') {
    for (size_t k = 0; k <= g_tall_text.size(); ++k) out->text[k] = k < g_tall_text.size() ? UCOD(g_tall_text[k]) : 0;
    out->score[0] = g_h_score;
  }
  return 0;
}

// The stand-in reading a glyph of over `g_ink_limit` ink pixels as a poor 9 (dirt joined to
// it), else by width.
int32_t g_ink_limit = 180;
int32_t read_inky_as_poor_nine(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                               const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width,
                               GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  int32_t ink = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) ink += glyph_bits::get_pixel(img + y * glyph_bits::words_for(width), x);
  if (ink > g_ink_limit) {
    out->count = 1;
    out->text[0] = '9';
    out->score[0] = 150;
  }
  return 0;
}

// The stand-in reading a glyph taller than its 12-row body as `g_accented` (a letter with a
// mark above), the body alone as `g_body`.
UCOD g_accented = 0xE8, g_body = 'e';
int32_t g_tall_score = 9;
int32_t read_marked(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s, const uint8_t* g,
                    const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  out->count = 1;
  out->text[0] = rows > 12 ? g_accented : g_body;
  out->score[0] = rows > 12 ? g_tall_score : 20;
  return 0;
}

// Cut-pass stand-ins: every piece gets one candidate read as the next code of `g_script`
// (score 30, rows 4-16), and the path goes through every piece.
std::string g_script;
size_t g_scripted = 0;
int32_t cut_as_scripted(const AllocatorTable*, GlyphBankSet*, ClassifierData*, GlyphClassRequest*, int32_t, int32_t,
                        const uint8_t*, const uint32_t*, int32_t, int32_t, RecordPool* boundaries, int16_t left,
                        RecordPool* candidates) {
  const int16_t n = zr_new_candidate(candidates, left, pool_next(boundaries, left));
  PieceCandidate* c = zr_candidate(candidates, n);
  c->readings.count = 1;
  c->readings.text[0] = UCOD(g_scripted < g_script.size() ? g_script[g_scripted] : '?');
  ++g_scripted;
  c->readings.score[0] = 30;
  c->score = 30;
  c->top = 4;
  c->bottom = 16;
  zr_boundary(boundaries, left)->first_cand = n;
  zr_boundary(boundaries, left)->cand_count = 1;
  return 0;
}
int32_t path_through_all(const AllocatorTable*, ClassifierData*, DecisionContext*, RecordPool* boundaries, int16_t,
                         RecordPool*, int32_t* score, ZrLexiconPicks*) {
  for (int16_t b = pool_first(boundaries); b != -1; b = pool_next(boundaries, b))
    zr_boundary(boundaries, b)->chosen_next = pool_next(boundaries, b);
  *score = 0;
  return 0;
}
int32_t no_repair(const AllocatorTable*, ClassifierData*, RecordPool*, RecordPool*) { return 0; }

std::string text0(const PieceCandidate* c) {
  std::string s;
  for (int32_t u = c->readings.start[0]; c->readings.text[u]; ++u) s += char(c->readings.text[u]);
  return s;
}

// A one-segment line of blocks (widths, white columns between), its chain, and a piece
// candidate at the head of every boundary.
class Passes : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    zr_classifier_run() = read_by_width;
    request = GlyphClassRequest{};
    request.options = 29;
  }
  void TearDown() override {
    release();
    zr_classifier_run() = zr_run_classifier;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  void release() {
    for (RecordPool** p : {&cands, &bounds, &segs, &comps})
      if (*p) {
        pool_destroy(*p);
        *p = nullptr;
      }
  }
  int32_t line_rows = 20, body_top = 4;
  // Blocks of ink on 12 rows from `body_top` (4-15) of a line of `line_rows` rows, and single
  // pixels (x, y) besides.
  void line(const std::vector<int32_t>& widths, const std::vector<int32_t>& spaces, bool pieces = true,
            const std::vector<std::pair<int32_t, int32_t>>& pixels = {}) {
    release();
    int32_t w = 8;
    for (size_t i = 0; i < widths.size(); ++i) w += widths[i] + (i < spaces.size() ? spaces[i] : 0);
    l = zrtest::blank_line(line_rows, w + 8);
    int32_t x = 4;
    for (size_t i = 0; i < widths.size(); ++i) {
      for (int32_t y = body_top; y < body_top + 12; ++y)
        for (int32_t k = 0; k < widths[i]; ++k) l.set(x + k, y);
      x += widths[i] + (i < spaces.size() ? spaces[i] : 0);
    }
    for (const auto& p : pixels) l.set(p.first, p.second);
    comps = pool_create(at, 8, int16_t(zr_component_record_size(l.rows)));
    segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
    ASSERT_EQ(zr_find_components(at, 0, l.bits.data(), l.rows, l.words, 0, l.width(), comps), 0);
    ASSERT_EQ(zr_split_segments(at, 1000, 0, l.rows, comps, segs), 0);
    ASSERT_EQ(pool_count(segs), 1);
    bounds = zr_build_boundary_chain(at, nullptr, l.bits.data(), l.rows, l.words, zr_segment(segs, pool_first(segs)),
                                     comps);
    ASSERT_NE(bounds, nullptr);
    cands = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
    for (int16_t b = pool_first(bounds); pieces && b != -1 && pool_next(bounds, b) != -1; b = pool_next(bounds, b))
      head(b, pool_next(bounds, b));
  }
  int16_t head(int16_t left, int16_t right) {
    const int16_t n = zr_new_candidate(cands, left, right);
    ZrCrop crop;
    EXPECT_EQ(zr_crop_piece(at, nullptr, l.bits.data(), l.rows, l.words, bounds, left, right, &crop), 0);
    EXPECT_EQ(zr_classify_piece(at, nullptr, nullptr, &request, 0, 12, 0, nullptr, crop.bits, l.rows, crop.width,
                                crop.width, zr_candidate(cands, n)),
              0);
    zr_crop_free(at, &crop);
    SegmentBoundary* b = zr_boundary(bounds, left);
    zr_candidate(cands, n)->next_cand = b->first_cand;
    b->first_cand = n;
    ++b->cand_count;
    return n;
  }
  // Classifier data with main tables alone: merged spans read as whole glyphs.
  ClassifierData whole{};
  ClassifierData& whole_glyph_data() {
    whole = ClassifierData{};
    whole.table_count = 1;
    whole.tables = whole.table;
    whole.table[0].kind = kFontKindMain;
    return whole;
  }
  int16_t bnd(int32_t k) {
    int16_t b = pool_first(bounds);
    for (int32_t i = 0; i < k; ++i) b = pool_next(bounds, b);
    return b;
  }
  // Rights of a boundary's candidates, in list order, as boundary positions.
  std::vector<int32_t> list(int32_t k) {
    std::vector<int32_t> out;
    for (int16_t c = zr_boundary(bounds, bnd(k))->first_cand; c != -1; c = zr_candidate(cands, c)->next_cand) {
      int32_t pos = 0;
      for (int16_t b = pool_first(bounds); b != zr_candidate(cands, c)->right; b = pool_next(bounds, b)) ++pos;
      out.push_back(pos);
    }
    return out;
  }
  // Cuts the line's segment through every stage and spells the chosen path's first readings;
  // "<failed>" when the cut fails, "?" for a boundary without a chosen candidate.
  std::string cut_segment_text() {
    RecordPool* out = nullptr;
    int32_t score = 0;
    if (zr_cut_segment(at, nullptr, nullptr, nullptr, &request, nullptr, l.bits.data(), l.rows, l.words,
                       zr_segment(segs, pool_first(segs)), bounds, &out, &score) != 0)
      return "<failed>";
    pool_destroy(cands);
    cands = out;
    std::string text;
    for (int16_t b = pool_first(bounds); b != -1 && zr_boundary(bounds, b)->chosen_next != -1;
         b = zr_boundary(bounds, b)->chosen_next) {
      const PieceCandidate* p = zr_chosen_candidate(bounds, cands, b);
      text += p ? text0(p) : "?";
    }
    return text;
  }
  // The line of blocks (widths, white columns between) with its third boundary's block cut
  // at column `cut_col` (0: no cut), its pieces read in turn as the codes of `script`, cut
  // through every stage and spelled.
  std::string scripted_text(const std::vector<int32_t>& widths, const std::vector<int32_t>& spaces, int32_t cut_col,
                            const char* script) {
    line(widths, spaces, false);
    if (cut_col > 0) {
      const std::vector<int16_t> path(12, int16_t(cut_col));
      if (zr_insert_cut_boundary(4, 16, l.rows, 0, bounds, bnd(2), path.data(), path.data()) < 0) return "<no cut>";
    }
    g_script = script;
    g_scripted = 0;
    return cut_segment_text();
  }
  int32_t pass(decltype(&zr_merge_adjacent) fn, int32_t min_width, int32_t max_width, int32_t flag, int32_t n = 4) {
    return fn(at, nullptr, nullptr, &request, 0, 12, min_width, max_width, flag, nullptr, l.bits.data(), l.rows,
              l.words, bounds, pool_first(bounds), -1, cands, n);
  }
  const AllocatorTable* at = nullptr;
  GlyphClassRequest request;
  LineImage l;
  RecordPool* comps = nullptr;
  RecordPool* segs = nullptr;
  RecordPool* bounds = nullptr;
  RecordPool* cands = nullptr;
};

}  // namespace

TEST_F(Passes, PairsOnceWithinTheWidthLimits) {
  line({4, 4, 4}, {2, 2});
  ASSERT_EQ(pass(zr_merge_adjacent, 0, 100, 0), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(text0(zr_candidate(cands, zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand)->next_cand)), "n");
  EXPECT_EQ(list(1), (std::vector<int32_t>{2, 3}));
  ASSERT_EQ(pass(zr_merge_adjacent, 0, 100, 0), 0);  // a second run adds nothing
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 2}));
  line({4, 4, 4}, {2, 2});
  ASSERT_EQ(pass(zr_merge_adjacent, 0, 9, 0), 0);  // spans of 10 are too wide
  ASSERT_EQ(pass(zr_merge_adjacent, 11, 100, 0), 0);  // and too narrow
  EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
  // With the merge flag, pieces that touch (no gap between them) are not merged again.
  line({4, 4, 4}, {2, 2});
  zr_boundary(bounds, bnd(1))->gap = 0;
  ASSERT_EQ(pass(zr_merge_adjacent, 0, 100, 1), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
  EXPECT_EQ(list(1), (std::vector<int32_t>{2, 3}));
}

TEST_F(Passes, TriplesAndRunsKeepOnlyReadSpans) {
  line({4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1});
  ASSERT_EQ(pass(zr_merge_triples, 0, 100, 0), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 3}));  // 14 columns: "n"
  ASSERT_EQ(pass(zr_merge_runs, 0, 100, 0, 4), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 3, 4}));  // 19 columns: "o", ordered by its end
  ASSERT_EQ(pass(zr_merge_runs, 0, 100, 0, 5), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 3, 4, 5}));  // 24 columns: "o"
  // Triples of 8-column pieces (26 columns) read as nothing and are not kept.
  line({8, 8, 8, 8}, {1, 1, 1});
  ASSERT_EQ(pass(zr_merge_triples, 0, 100, 0), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
}

TEST_F(Passes, GapGroupsOfMoreThanFourPieces) {
  // Pieces 2 + 2 in two groups: no candidate; 2 + 3: one over both groups.
  line({2, 2, 2, 2}, {1, 3, 1});
  for (int32_t k : {1, 3}) zr_boundary(bounds, bnd(k))->gap = 0;
  ASSERT_EQ(pass(zr_merge_gap_groups, 0, 100, 0), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
  line({2, 2, 2, 2, 2}, {1, 3, 1, 1});
  for (int32_t k : {1, 3, 4}) zr_boundary(bounds, bnd(k))->gap = 0;
  ASSERT_EQ(pass(zr_merge_gap_groups, 0, 100, 0), 0);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 5}));
}

// Read as whole glyphs (classifier data without cell-piece tables), two gap groups merge
// across a gap wider than a broken glyph's when one group reads as nothing (the raised o and
// bar of a number sign after its N); two groups that both read stay apart.
TEST_F(Passes, GapGroupsOfASignDrawnApart) {
  ClassifierData& data = whole_glyph_data();
  for (const int32_t second_score : {200, 30}) {
    line({2, 2, 2, 2, 2}, {1, 1, 1, 4});
    for (int32_t k : {1, 2, 3}) zr_boundary(bounds, bnd(k))->gap = 0;
    zr_candidate(cands, zr_boundary(bounds, bnd(4))->first_cand)->score = second_score;
    ASSERT_EQ(zr_merge_gap_groups(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows,
                                  l.words, bounds, pool_first(bounds), -1, cands, 0),
              0);
    EXPECT_EQ(list(0), second_score > 96 ? (std::vector<int32_t>{1, 5}) : (std::vector<int32_t>{1})) << second_score;
  }
}

// The stand-in by width, a glyph of 7 to 14 columns (two pieces together) scoring
// `g_pair_score`, one of up to 6 (a piece alone) read as `g_piece_text` scoring
// `g_piece_score`.
int32_t g_pair_score = 30, g_piece_score = 30;
UCOD g_piece_text = 'r';
int32_t read_pair_scoring(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                          const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out,
                          int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  if (width > 6 && width <= 14) out->score[0] = g_pair_score;
  if (width <= 6) {
    out->text[0] = g_piece_text;
    out->score[0] = g_piece_score;
  }
  return 0;
}

// Read as whole glyphs, two pieces of a broken letter (each 4 columns) on a 12-row line are
// read together two white columns apart (a lost hairline at 200 dpi, over the twelfth of the
// line height), the span staying only while it reads within 32 of the pieces' scores. Three
// columns apart (a quarter of the line height) they are one glyph only when both read as
// letters, not cleanly, and not both as strokes: two clean letters (0 each), a piece read
// as nothing (120) or two l's stay apart. Four columns apart they are two glyphs; one
// column apart the span stays however it reads.
TEST_F(Passes, BrokenGlyphColumnsApart) {
  ClassifierData& data = whole_glyph_data();
  zr_classifier_run() = read_pair_scoring;
  struct Case {
    int32_t space, piece_score, pair_score;
    bool kept;
    UCOD piece_text = 'r';
  };
  for (const Case& k : {Case{1, 30, 150, true}, Case{2, 30, 30, true}, Case{2, 30, 91, true},
                        Case{2, 30, 93, false}, Case{2, 0, 30, true}, Case{3, 30, 30, true}, Case{3, 30, 93, false},
                        Case{3, 0, 3, false}, Case{3, 120, 30, false}, Case{3, 30, 30, false, 'l'},
                        Case{2, 30, 30, true, 'l'}, Case{4, 30, 30, false}}) {
    g_pair_score = k.pair_score;
    g_piece_score = k.piece_score;
    g_piece_text = k.piece_text;
    line({4, 4}, {k.space});
    ASSERT_EQ(zr_merge_adjacent(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows,
                                l.words, bounds, pool_first(bounds), -1, cands, 0),
              0);
    EXPECT_EQ(list(0), k.kept ? (std::vector<int32_t>{1, 2}) : (std::vector<int32_t>{1}))
        << k.space << " " << k.piece_score << " " << k.pair_score << " " << char(k.piece_text);
  }
  g_pair_score = g_piece_score = 30;
  g_piece_text = 'r';
}

// Two plain strokes three columns apart (over the twelfth of the 12-row line), each read
// cleanly as l, are one small letter broken apart (an n whose arch thin print lost at
// 200 dpi) when they stand within the x-height of a small letter read well beside them (an
// o) with no ink over them; a stroke reaching over the x-height (the ascender of an l) or
// ink over a stroke that is none of the pieces' (a dot drawn in after the chain was built)
// keeps them apart, and so do two pieces that each read cleanly as a small letter ("rn").
TEST_F(Passes, StrokesWithinTheXHeight) {
  ClassifierData& data = whole_glyph_data();
  zr_classifier_run() = read_pair_scoring;
  g_piece_score = 0;
  const int32_t stroke = 4 + 16 + 4;  // first column of the first stroke
  std::vector<std::pair<int32_t, int32_t>> ascender;
  for (int32_t y = 0; y < body_top; ++y)
    for (int32_t x = stroke; x < stroke + 4; ++x) ascender.push_back({x, y});
  struct Case {
    const std::vector<std::pair<int32_t, int32_t>>* pixels;
    bool dot, joined;
    UCOD text = 'l';
  };
  const std::vector<std::pair<int32_t, int32_t>> none;
  for (const Case& k : {Case{&none, false, true}, Case{&ascender, false, false}, Case{&none, true, false},
                        Case{&none, false, false, 'r'}}) {
    g_piece_text = k.text;
    line({16, 4, 4}, {4, 3}, true, *k.pixels);
    if (k.dot) l.set(stroke + 1, 1);
    for (auto pass : {zr_merge_adjacent, zr_merge_triples})
      ASSERT_EQ(pass(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows, l.words, bounds,
                     pool_first(bounds), -1, cands, 0),
                0);
    bool joined = false;  // a candidate from the first stroke to the end of the second
    for (int16_t b = pool_first(bounds); b != -1; b = pool_next(bounds, b))
      for (int16_t c = zr_boundary(bounds, b)->first_cand; c != -1; c = zr_candidate(cands, c)->next_cand)
        joined = joined || (zr_boundary(bounds, b)->right_start == stroke &&
                            zr_boundary(bounds, zr_candidate(cands, c)->right)->left_end == stroke + 11);
    EXPECT_EQ(joined, k.joined) << k.pixels->size() << " " << k.dot << " " << char(k.text);
  }
  g_piece_score = 30;
  g_piece_text = 'r';
}

// The stand-in reading a glyph of up to 3 columns as l, up to 6 as c (both cleanly), and a
// wider one as q scoring 10.
int32_t read_bowl_stem(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                       const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out,
                       int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  out->text[0] = width <= 3 ? 'l' : width <= 6 ? 'c' : 'q';
  out->score[0] = width <= 6 ? 0 : 10;
  return 0;
}

// A bowl read cleanly as c and a stroke three columns after it (over the twelfth of the
// 12-row line) that starts at the bowl's top and reaches under its foot are a q whose joint
// broke ("re(luired"): their span is read. A stroke level with the bowl's foot, or one rising
// over its top (an l: "cl" is no d), keeps them apart.
TEST_F(Passes, BowlAndDescenderApartAreRead) {
  ClassifierData& data = whole_glyph_data();
  zr_classifier_run() = read_bowl_stem;
  const int32_t stem = 4 + 6 + 3;  // first column of the stroke
  struct Case {
    int32_t from, to;  // rows the stroke gains beyond the block's 4-15
    bool joined;
  };
  for (const Case& k : {Case{16, 20, true}, Case{16, 16, false}, Case{0, 4, false}}) {
    std::vector<std::pair<int32_t, int32_t>> extra;
    for (int32_t y = k.from; y < k.to; ++y)
      for (int32_t x = stem; x < stem + 3; ++x) extra.push_back({x, y});
    line({6, 3}, {3}, true, extra);
    ASSERT_EQ(zr_merge_adjacent(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows,
                                l.words, bounds, pool_first(bounds), -1, cands, 0),
              0);
    EXPECT_EQ(list(0), k.joined ? (std::vector<int32_t>{1, 2}) : (std::vector<int32_t>{1})) << k.from << "-" << k.to;
  }
}

// The stand-in reading a glyph of up to 4 ink rows as `g_speck_text` (a comma) scoring
// `g_speck_score`, else by width.
int32_t g_speck_score = 200;
UCOD g_speck_text = ',';
int32_t read_short_as_comma(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                            const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width,
                            GlyphCandidates* out, int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  if (rows <= 4 && out->count > 0) {
    out->text[0] = g_speck_text;
    out->score[0] = g_speck_score;
  }
  return 0;
}

// Two stems with a two-row scrap of their arch between them, alone in the gap (an n whose
// arch broke off both stems at 200 dpi): read as whole glyphs, the three pieces are one
// glyph when the scrap lies in the top or bottom third and reads as nothing, or reads as a
// period at the stems' tops before a piece that starts with a stem (i, n: an m's thinned
// joint); a scrap in the middle rows, one that reads as a sign, a period on the baseline or
// a period before a round letter (o: "ro" is no m) keeps the pieces apart.
TEST_F(Passes, ArchBrokenOffBothStems) {
  ClassifierData& data = whole_glyph_data();
  zr_classifier_run() = read_short_as_comma;
  struct Case {
    int32_t scrap_row, scrap_score;
    UCOD scrap_text;
    int32_t last_width;  // 4 reads i, 15 reads o
    bool kept;
  };
  for (const Case& k : {Case{0, 200, ',', 4, true}, Case{10, 200, ',', 4, true}, Case{5, 200, ',', 4, false},
                        Case{0, 40, ',', 4, false}, Case{0, 40, '.', 4, true}, Case{10, 40, '.', 4, false},
                        Case{0, 40, '.', 15, false}}) {
    g_speck_score = k.scrap_score;
    g_speck_text = k.scrap_text;
    const int32_t y = body_top + k.scrap_row;
    line({4, k.last_width}, {5}, true, {{10, y}, {10, y + 1}});
    ASSERT_EQ(pool_count(bounds), 4);
    ASSERT_EQ(zr_merge_triples(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows,
                               l.words, bounds, pool_first(bounds), -1, cands, 0),
              0);
    EXPECT_EQ(list(0), k.kept ? (std::vector<int32_t>{1, 3}) : (std::vector<int32_t>{1}))
        << k.scrap_row << " " << k.scrap_score << " " << char(k.scrap_text) << " " << k.last_width;
  }
  g_speck_score = 200;
  g_speck_text = ',';
}

// A stem and, a column after it, a component the cut pass parted into a stem and a short top
// bar (an m's first stem apart from the rest of it, whose arch the cut pass parted off): the
// bar alone is under half the span's height, but the component read whole is not, so the
// three pieces are read as one glyph. Without a candidate over the whole component the parts
// are all there is to judge by and the span is not read.
TEST_F(Passes, ComponentPartedByTheCutPassCountsWhole) {
  ClassifierData& data = whole_glyph_data();
  for (const bool whole : {true, false}) {
    const int32_t second = 4 + 4 + 1;  // first column of the second component
    std::vector<std::pair<int32_t, int32_t>> bar;
    for (int32_t y = body_top; y < body_top + 3; ++y)
      for (int32_t x = second + 4; x < second + 10; ++x) bar.push_back({x, y});
    line({4, 4}, {1}, false, bar);
    ASSERT_EQ(pool_count(bounds), 3);
    head(bnd(0), bnd(1));
    if (whole) head(bnd(1), bnd(2));
    const std::vector<int16_t> path(12, int16_t(second + 4));
    ASSERT_GE(zr_insert_cut_boundary(body_top, body_top + 12, l.rows, 0, bounds, bnd(2), path.data(), path.data()), 0);
    head(bnd(2), bnd(3));
    head(bnd(1), bnd(2));
    ASSERT_EQ(zr_merge_triples(at, nullptr, &data, &request, 0, 12, 0, 100, 1, nullptr, l.bits.data(), l.rows,
                               l.words, bounds, pool_first(bounds), -1, cands, 0),
              0);
    EXPECT_EQ(list(0), whole ? (std::vector<int32_t>{1, 3}) : (std::vector<int32_t>{1})) << whole;
  }
}

// A piece drawn as an i (a dot over a blank row over a stem of two thirds of its ink or more)
// stands alone in the merge passes; the top of a broken a read as i (a long stroke over a short
// stem) and a stem without a blank row may still be a fragment.
TEST(DotOverStem, AnIDrawnWholeAgainstFragments) {
  const std::vector<std::string> i = {".##", ".##", "...", "...", "##.", "##.", "##.", "##.", "##.",
                                      "##.", "##.", "##.", "###"};
  const std::vector<std::string> broken_a_top = {"..#", ".##", "##.", "##.", "...", "...", ".##", "##.", "###", "###"};
  const std::vector<std::string> stem = {"##.", "##.", "##.", "##.", "##.", "##.", "###"};
  const struct {
    const char* name;
    const std::vector<std::string>* lines;
    bool dotted;
  } cases[] = {{"i", &i, true}, {"broken a top", &broken_a_top, false}, {"stem", &stem, false}};
  for (const auto& k : cases) {
    ArtGlyph g = art(*k.lines);
    EXPECT_EQ(zr_dot_over_stem(g.image(), g.rows, g.width), k.dotted) << k.name;
  }
}

TEST_F(Passes, HolesGetANeighbourOnEachSide) {
  line({4, 4, 4}, {2, 2}, false);
  head(bnd(0), bnd(1));
  head(bnd(2), bnd(3));
  ASSERT_EQ(zr_fill_lattice_holes(at, nullptr, nullptr, &request, 0, 12, 1, nullptr, l.bits.data(), l.rows, l.words,
                                  bounds, pool_first(bounds), -1, cands),
            0);
  // Boundary 1 started nothing: the nearest span on each side is made though wider than
  // the limit (unread): (1, 2) as its head, and (0, 1) once more behind boundary 0's.
  EXPECT_EQ(list(1), (std::vector<int32_t>{2}));
  EXPECT_EQ(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand)->score, 255);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1, 1}));
}

// A speck above a glyph, across empty rows, is left out of its rows when the glyph reads
// as a letter with nothing above its body (o); over one that may carry a dot (n read for
// r and i run together) it stays.
TEST_F(Passes, SpeckAboveALetterIsNotPartOfItsRows) {
  const std::vector<std::pair<int32_t, int32_t>> speck = {{9, 0}, {10, 0}, {9, 1}, {10, 1}};
  for (const auto& c : {std::make_pair(16, 4), std::make_pair(10, 0)}) {
    line({c.first}, {}, true, speck);
    const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
    EXPECT_EQ(p->top, c.second) << text0(p);
    EXPECT_EQ(p->bottom, 16) << text0(p);
  }
  // A blob as big as the body is no speck.
  std::vector<std::pair<int32_t, int32_t>> big;
  for (int32_t x = 4; x < 20; ++x) big.push_back({x, 0}), big.push_back({x, 1});
  line({16}, {}, true, big);
  EXPECT_EQ(zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand)->top, 0);
  // Below a glyph read p the speck is left out (an o or h with dirt under it is no p).
  zr_classifier_run() = read_as_p;
  line({10}, {}, true, {{8, 17}, {9, 17}, {8, 18}, {9, 18}});
  const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
  EXPECT_EQ(p->top, 4);
  EXPECT_EQ(p->bottom, 16);
}

// A glyph read badly with a speck apart below its body is read again without the speck, and
// the body's good reading is taken (an o with dirt under it read as a 9); a speck above it
// may be a dot of its own and stays, and so does a body that reads no better.
TEST_F(Passes, PoorReadingWithASpeckBelowIsReadWithoutIt) {
  zr_classifier_run() = read_tall_as_poor_nine;
  line_rows = 28;
  const auto block = [](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    std::vector<std::pair<int32_t, int32_t>> px;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) px.push_back({x, y});
    return px;
  };
  // Under the 16 x 12 body (192 pixels, columns 4-19): a 2 x 2 speck, a 5 x 6 blob (over an
  // eighth of the body's ink, under a third) and a bar under its whole width.
  const auto below = block(9, 11, 17, 19), blob = block(8, 13, 17, 23), bar = block(4, 20, 17, 19);
  const auto above = block(9, 11, 1, 3);
  const struct {
    const char* name;
    const std::vector<std::pair<int32_t, int32_t>>& speck;
    bool poor_body, unread;
    const char* text;
    int32_t top, bottom;
  } cases[] = {
      {"speck below", below, false, false, "o", 4, 16},
      {"speck above", above, false, false, "9", 1, 16},
      {"speck below, poor body", below, true, false, "9", 4, 19},
      {"blob below", blob, false, false, "o", 4, 16},
      {"bar below", bar, false, false, "9", 4, 19},  // the glyph's own stroke
      {"speck below, read as nothing", below, false, true, "o", 4, 16},
      {"bar below, read as nothing", bar, false, true, "", 4, 19},
  };
  for (const auto& c : cases) {
    g_poor_body = c.poor_body;
    g_tall_unread = c.unread;
    line({16}, {}, true, c.speck);
    const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
    EXPECT_EQ(p->readings.count > 0 ? text0(p) : "", c.text) << c.name;
    EXPECT_EQ(p->top, c.top) << c.name;
    EXPECT_EQ(p->bottom, c.bottom) << c.name;
    if (p->readings.count > 0) {
      EXPECT_EQ(p->score, c.text[0] == 'o' ? 30 : 150) << c.name;
    }
  }
  g_poor_body = g_tall_unread = false;
}

// A glyph read fairly as b, d, h or k whose ascender is a speck apart above its body, on the
// ascender's side (dirt over an o read as b), is read again without it; a speck on the other
// side (the dot of an i in "ri" read as h), over a body read as n ("ri" read as d), a poor
// reading or a letter that may carry a dot keeps its reading.
TEST_F(Passes, AscenderThatIsASpeckApartIsLeftOut) {
  zr_classifier_run() = read_marked;
  std::vector<std::pair<int32_t, int32_t>> left, right;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      left.push_back({5 + x, y});
      right.push_back({16 + x, y});
    }
  const struct {
    const char* name;
    const std::vector<std::pair<int32_t, int32_t>>& speck;
    UCOD tall;
    int32_t tall_score;
    UCOD body, text;
    int32_t top;
  } cases[] = {
      {"b, speck on the left", left, 'b', 22, 'o', 'o', 4},
      {"h, speck on the left", left, 'h', 40, 'o', 'o', 4},
      {"d, speck on the right", right, 'd', 22, 'o', 'o', 4},
      {"b, speck on the right", right, 'b', 22, 'o', 'b', 0},
      {"d, speck on the left", left, 'd', 22, 'o', 'd', 0},
      {"d over a body read n", right, 'd', 22, 'n', 'd', 0},
      {"h read poorly", left, 'h', 180, 'o', 'h', 0},
      {"n", left, 'n', 22, 'o', 'n', 0},
  };
  for (const auto& c : cases) {
    g_accented = c.tall;
    g_tall_score = c.tall_score;
    g_body = c.body;
    line({16}, {}, true, c.speck);
    const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
    EXPECT_EQ(p->readings.text[p->readings.start[0]], c.text) << c.name;
    EXPECT_EQ(p->top, c.top) << c.name;
    EXPECT_EQ(p->bottom, 16) << c.name;
  }
  g_accented = 0xE8;
  g_body = 'e';
  g_tall_score = 9;
}

// A letter read with an accent whose mark is one small solid blob (dirt over an e read as
// è) is read again without it, and the body's reading taken when it is the base letter; a
// slanted or wide mark is an accent, a round dot is the mark of ż or of an i.
TEST_F(Passes, SpeckReadAsAnAccentIsLeftOut) {
  zr_classifier_run() = read_marked;
  std::vector<std::pair<int32_t, int32_t>> speck, stroke, wide;
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      if (x < 3) speck.push_back({10 + x, y});
      if (x < 2) stroke.push_back({12 - 2 * y + x, y});
      wide.push_back({8 + x, y});
    }
  const struct {
    const char* name;
    const std::vector<std::pair<int32_t, int32_t>>& mark;
    UCOD accented, body;
    UCOD text;
    int32_t top;
  } cases[] = {
      {"speck over e", speck, 0xE8, 'e', 'e', 4},
      {"speck over u", speck, 0xF9, 'u', 'u', 4},
      {"grave stroke", stroke, 0xE8, 'e', 0xE8, 0},
      {"wide blob", wide, 0xEA, 'e', 0xEA, 0},
      {"body reads otherwise", speck, 0xE8, 'c', 0xE8, 0},
      {"dot of z", speck, 0x17C, 'z', 0x17C, 0},
      {"dot of i", speck, 0xEE, 'i', 0xEE, 0},
  };
  for (const auto& c : cases) {
    g_accented = c.accented;
    g_body = c.body;
    line({16}, {}, true, c.mark);
    const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
    EXPECT_EQ(p->readings.text[p->readings.start[0]], c.text) << c.name;
    EXPECT_EQ(p->top, c.top) << c.name;
    EXPECT_EQ(p->bottom, 16) << c.name;
  }
}

// A ragged mark (scattered pixels: a grey speck of a photocopy thresholded) standing off the
// body by a third of its height or more is dirt however hollow; the same mark close over
// the body is an accent.
TEST_F(Passes, RaggedSpeckStandingOffIsNoAccent) {
  zr_classifier_run() = read_marked;
  std::vector<std::pair<int32_t, int32_t>> ragged;
  for (int32_t y = 2; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x)
      if ((x + y) % 3 == 0) ragged.push_back({8 + x, y});
  const struct {
    const char* name;
    const std::vector<std::pair<int32_t, int32_t>>& mark;
    int32_t body_top;
    UCOD accented, body, text;
  } cases[] = {
      {"ragged speck far over u", ragged, 10, 0xFC, 'u', 'u'},
      {"ragged speck far over e", ragged, 10, 0xE9, 'e', 'e'},
      {"ragged mark close", ragged, 6, 0xFC, 'u', 0xFC},
  };
  line_rows = 24;
  for (const auto& c : cases) {
    g_accented = c.accented;
    g_body = c.body;
    body_top = c.body_top;
    line({16}, {}, true, c.mark);
    const PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
    EXPECT_EQ(p->readings.text[p->readings.start[0]], c.text) << c.name;
    EXPECT_EQ(p->top, c.text == c.body ? c.body_top : 2) << c.name;
  }
  g_accented = 0xE8;
  g_body = 'e';
}

// A glyph read poorly with dirt joined to it, ink thicker than its strokes, is read again
// without the dirt, and that reading taken when it is good; a glyph as thick all over, or
// dirt holding over a third of the ink, keeps its reading.
TEST_F(Passes, DirtJoinedToAGlyphIsLeftOutOfAPoorReading) {
  zr_classifier_run() = read_inky_as_poor_nine;
  // A 20 x 14 ring of 3-pixel strokes (rows 6-19), or a solid block, with a solid blob of
  // `blob` columns on its top left (rows 0-5).
  const auto glyph = [](int32_t blob, bool solid) {
    std::vector<uint32_t> img(20);
    for (int32_t y = 6; y < 20; ++y)
      for (int32_t x = 0; x < 20; ++x)
        if (solid || y < 9 || y >= 17 || x < 3 || x >= 17) glyph_bits::set_pixel(&img[size_t(y)], x);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < blob; ++x) glyph_bits::set_pixel(&img[size_t(y)], x);
    return img;
  };
  const struct {
    const char* name;
    int32_t blob;
    bool solid;
    UCOD text;
    int32_t top;
  } cases[] = {
      {"ring with a blob", 6, false, 'o', 6},
      {"solid block", 0, true, '9', 6},
      {"blob of over a third of the ink", 12, false, '9', 0},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> img = glyph(c.blob, c.solid);
    PieceCandidate p{};
    ASSERT_EQ(zr_classify_piece(at, nullptr, nullptr, &request, 0, 12, 0, nullptr, img.data(), 20, 20, 20, &p), 0)
        << c.name;
    ASSERT_GT(p.readings.count, 0) << c.name;
    EXPECT_EQ(p.readings.text[p.readings.start[0]], c.text) << c.name;
    EXPECT_EQ(p.top, c.top) << c.name;
    EXPECT_EQ(p.bottom, 20) << c.name;
  }
}

TEST_F(Passes, GlyphPassReportsTheChosenPath) {
  line({4, 10, 1, 4}, {3, 2, 2});
  // Choose piece 0, then pieces 1 and 2 joined, then piece 3; the lone pixel-wide piece 2
  // alone would be a speck.
  const int16_t b0 = bnd(0), b1 = bnd(1), b3 = bnd(3), b4 = bnd(4);
  ZrCrop crop;
  const int16_t joined = zr_new_candidate(cands, b1, b3);
  ASSERT_EQ(zr_crop_piece(at, nullptr, l.bits.data(), l.rows, l.words, bounds, b1, b3, &crop), 0);
  ASSERT_EQ(zr_classify_piece(at, nullptr, nullptr, &request, 0, 12, 0, nullptr, crop.bits, l.rows, crop.width,
                              crop.width, zr_candidate(cands, joined)),
            0);
  zr_crop_free(at, &crop);
  zr_candidate(cands, joined)->next_cand = zr_boundary(bounds, b1)->first_cand;
  zr_boundary(bounds, b1)->first_cand = joined;
  zr_make_speck(zr_candidate(cands, zr_boundary(bounds, b3)->first_cand), 4, 4, 16);
  zr_boundary(bounds, b0)->chosen_next = b1;
  zr_boundary(bounds, b1)->chosen_next = b3;
  zr_boundary(bounds, b3)->chosen_next = b4;
  zr_boundary(bounds, b4)->chosen_next = -1;
  std::vector<std::array<int32_t, 6>> got;
  auto cb = [](void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t cls, int32_t gap, int32_t) {
    static_cast<std::vector<std::array<int32_t, 6>>*>(ctx)->push_back({x0, y0, x1, y1, cls, gap});
    return 0;
  };
  ASSERT_EQ(zr_emit_segment_glyphs(at, cb, &got, nullptr, l.bits.data(), l.rows, l.words, bounds, cands), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::array<int32_t, 6>{4, 4, 8, 16, -1, 0}));
  EXPECT_EQ(got[1], (std::array<int32_t, 6>{11, 4, 24, 16, -1, 3}));
  // A boundary on the path without a candidate for its step fails without a report.
  zr_boundary(bounds, b3)->chosen_next = -1;
  zr_boundary(bounds, b1)->chosen_next = bnd(2);
  zr_boundary(bounds, bnd(2))->chosen_next = b4;
  zeltest::ErrorCapture errors;
  EXPECT_EQ(zr_emit_segment_glyphs(at, cb, &got, nullptr, l.bits.data(), l.rows, l.words, bounds, cands), -1);
  EXPECT_TRUE(errors.reports().empty());
}

// Specks that end a segment carry the gap before them to the next segment's first glyph:
// the word space is measured from the last letter's ink, not from the speck.
TEST_F(Passes, TrailingSpecksCarryTheirWordSpaceToTheNextSegment) {
  auto choose_all = [this]() {
    for (int16_t b = pool_first(bounds); b != -1; b = pool_next(bounds, b))
      zr_boundary(bounds, b)->chosen_next = pool_next(bounds, b);
  };
  // A letter, a gap of 3, a speck ending the segment.
  line({4, 1}, {3});
  choose_all();
  zr_make_speck(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand), 1, 4, 16);
  ZrSpeckCarry carry;
  const int32_t first_gap = zr_boundary(bounds, bnd(0))->gap;
  zr_carry_specks(bounds, cands, &carry);
  EXPECT_EQ(zr_boundary(bounds, bnd(0))->gap, first_gap);  // no carry came in
  EXPECT_EQ(carry.gap, 3);
  EXPECT_EQ(carry.start, zr_boundary(bounds, bnd(1))->right_start);
  const ZrSpeckCarry from_first = carry;
  // The next segment's first gap spans from the letter's ink; it ends on a letter, so it
  // carries nothing on.
  line({4, 4}, {3});
  choose_all();
  SegmentBoundary* f = zr_boundary(bounds, bnd(0));
  const int32_t own_gap = f->gap;
  carry = {2, f->right_start - 12};
  zr_carry_specks(bounds, cands, &carry);
  EXPECT_EQ(f->gap, std::max<int32_t>(own_gap, 14));
  EXPECT_EQ(carry.gap, -1);
  // A speck inside a segment, a letter after it, carries nothing either.
  line({4, 1, 4}, {3, 3});
  choose_all();
  zr_make_speck(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand), 1, 4, 16);
  carry = from_first;
  zr_carry_specks(bounds, cands, &carry);
  EXPECT_EQ(carry.gap, -1);
}

// A blob glued after a letter and read with it as "t." poorly is dirt when it is a third
// wider than tall: the letter reads alone, and the gap after it counts the blob's width, in
// the segment or carried to the next one. A round period, or a good reading, stays.
TEST_F(Passes, GluedSpeckReadAsAPeriodLeavesItsWidthToTheWordSpace) {
  const struct {
    int32_t score, width, height;
    const char* text;
  } cases[] = {
      {200, 5, 3, "t"},
      {200, 4, 3, "t."},  // round enough
      {60, 5, 3, "t."},   // read well
  };
  for (const auto& c : cases)
    for (const bool last : {false, true}) {
      line(last ? std::vector<int32_t>{6} : std::vector<int32_t>{6, 6}, {3});
      for (int16_t b = pool_first(bounds); b != -1; b = pool_next(bounds, b))
        zr_boundary(bounds, b)->chosen_next = pool_next(bounds, b);
      PieceCandidate* p = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
      GlyphCandidates& r = p->readings;
      r.count = 1;
      r.start[0] = 0;
      r.text[0] = 't';
      r.text[1] = '.';
      r.text[2] = 0;
      r.score[0] = c.score;
      r.part_width[1] = uint8_t(c.width);
      r.part_top[1] = 9;
      r.part_bottom[1] = uint8_t(9 + c.height);
      const SegmentBoundary* after = zr_boundary(bounds, bnd(1));
      const int32_t gap = after->gap, speck = after->left_end - c.width;
      ZrSpeckCarry carry;
      zr_carry_specks(bounds, cands, &carry);
      const bool dropped = std::string(c.text) == "t";
      EXPECT_EQ(text0(p), c.text) << c.score << " " << c.width << " " << last;
      if (last) {
        EXPECT_EQ(carry.gap, dropped ? 0 : -1);
        if (dropped) {
          EXPECT_EQ(carry.start, speck);
        }
      } else {
        EXPECT_EQ(after->gap, dropped ? after->right_start - speck : gap) << c.score << " " << c.width;
        EXPECT_EQ(carry.gap, -1);
      }
    }
}

TEST_F(Passes, GlyphPassGivesAnUnreadJoinedSpanTheRowsOfItsInk) {
  // Two strokes (rows 4-16) joined into one span that was never read whole: the glyph
  // reported stands on its ink rows, not on the empty rows 0-0 of a new candidate.
  line({2, 2}, {2});
  const int16_t b0 = bnd(0), b2 = bnd(2);
  const int16_t joined = zr_new_candidate(cands, b0, b2);
  zr_candidate(cands, joined)->next_cand = zr_boundary(bounds, b0)->first_cand;
  zr_boundary(bounds, b0)->first_cand = joined;
  zr_boundary(bounds, b0)->chosen_next = b2;
  zr_boundary(bounds, b2)->chosen_next = -1;
  std::vector<std::array<int32_t, 4>> got;
  auto cb = [](void* ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t, int32_t, int32_t) {
    static_cast<std::vector<std::array<int32_t, 4>>*>(ctx)->push_back({x0, y0, x1, y1});
    return 0;
  };
  ASSERT_EQ(zr_emit_segment_glyphs(at, cb, &got, nullptr, l.bits.data(), l.rows, l.words, bounds, cands), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::array<int32_t, 4>{4, 4, 10, 16}));
}

TEST_F(Passes, GlyphPassKeepsTheSpaceOfALeftOutSpeck) {
  // Pieces at columns 4-8, 14-16 (dirt, made a speck) and 21-25: the last glyph's gap runs
  // from the first glyph's ink, 13 columns, not from the speck, 5.
  line({4, 2, 4}, {6, 5});
  for (int32_t k = 0; k < 3; ++k) zr_boundary(bounds, bnd(k))->chosen_next = bnd(k + 1);
  zr_make_speck(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand), 2, 4, 16);
  std::vector<std::pair<int32_t, int32_t>> got;  // x0, gap
  auto cb = [](void* ctx, int32_t x0, int32_t, int32_t, int32_t, int16_t, int32_t gap, int32_t) {
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(ctx)->push_back({x0, gap});
    return 0;
  };
  ASSERT_EQ(zr_emit_segment_glyphs(at, cb, &got, nullptr, l.bits.data(), l.rows, l.words, bounds, cands), 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], std::make_pair(21, 13));
}

TEST_F(Passes, GlyphPassLearnsEqualGlyphsAsOneClass) {
  banktest::start(MovingAllocator::table());
  GlyphBankSet* set = bank_set_create(at);
  ASSERT_NE(set, nullptr);
  bank_set_current(set);
  ASSERT_EQ(bank_open_page(set), 0);
  line({6, 6, 6}, {3, 3});
  for (int32_t k = 0; k < 3; ++k) zr_boundary(bounds, bnd(k))->chosen_next = bnd(k + 1);
  std::vector<int32_t> classes;
  auto cb = [](void* ctx, int32_t, int32_t, int32_t, int32_t, int16_t cls, int32_t, int32_t) {
    static_cast<std::vector<int32_t>*>(ctx)->push_back(cls);
    return 0;
  };
  ASSERT_EQ(zr_emit_segment_glyphs(at, cb, &classes, set, l.bits.data(), l.rows, l.words, bounds, cands), 0);
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_GE(classes[0], 0);
  EXPECT_EQ(classes[1], classes[0]);
  EXPECT_EQ(classes[2], classes[0]);
  EXPECT_EQ(bank_close_page(set), 0);
  EXPECT_EQ(bank_set_destroy(at, set), 0);
  bank_host_install(nullptr);
}

TEST(RnAsM, AddsTheFirstReplacement) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  const std::vector<std::pair<std::string, int32_t>> in = {{"barn", 20}, {"rnrn", 30}, {"dog", 40}};
  int32_t u = 0;
  for (const auto& [t, s] : in) {
    c.start[c.count] = u;
    c.score[c.count++] = s;
    for (char ch : t) {
      c.x_offset[u] = 1;
      c.part_width[u] = 5;
      c.part_top[u] = uint8_t(ch == 'n' ? 2 : 0);
      c.part_bottom[u] = 9;
      c.text[u++] = UCOD(ch);
    }
    c.text[u++] = 0;
  }
  const UCOD rn[] = {'r', 'n', 0}, m[] = {'m', 0};
  zr_add_rn_as_m(&c, rn, m);
  std::vector<std::pair<std::string, int32_t>> out;
  for (int32_t i = 0; i < c.count; ++i) {
    std::string s;
    for (int32_t k = c.start[i]; c.text[k]; ++k) s += char(c.text[k]);
    out.push_back({s, c.score[i]});
  }
  EXPECT_EQ(out, (std::vector<std::pair<std::string, int32_t>>{
                     {"barn", 20}, {"bam", 21}, {"rnrn", 30}, {"mrn", 31}, {"dog", 40}}));
  // The "m" of "bam": first replaced code's offset, widths 5 + (1 + 5), rows of both.
  const int32_t bam = c.start[1];
  EXPECT_EQ(c.x_offset[bam + 2], 1);
  EXPECT_EQ(c.part_width[bam + 2], 11);
  EXPECT_EQ(c.part_top[bam + 2], 0);
}

// A new glyph read "rn" also reads "m", and one read "m" also reads "rn" (two touching
// letters classified as one), each one score worse, for the decision stage to choose.
TEST_F(Passes, GlyphPassOffersRnAndMForEachOther) {
  static std::string g_reading;
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* h) {
    glyph_candidates_clear(out);
    *h = rows;
    out->count = 1;
    for (size_t k = 0; k < g_reading.size(); ++k) {
      out->text[k] = UCOD(g_reading[k]);
      out->part_width[k] = 5;
    }
    out->score[0] = 6;
    out->extent[0] = rows;
    return 0;
  };
  static uint8_t filter[kUcodRange] = {};
  for (char ch : std::string("mnr")) filter[uint8_t(ch)] = 1;
  cd_set_cells(at);  // the filter's extended copy is a block of the classifier's allocator
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  const struct {
    const char* reading;
    std::vector<std::pair<std::string, int32_t>> alts;
  } cases[] = {
      {"rn", {{"rn", 6}, {"m", 7}}},
      {"m", {{"m", 6}, {"rn", 7}}},
  };
  for (const auto& c : cases) {
    g_reading = c.reading;
    banktest::start(MovingAllocator::table());
    GlyphBankSet* set = bank_set_create(at);
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
    ASSERT_EQ(bank_open_page(set), 0);
    line({12}, {});
    zr_boundary(bounds, bnd(0))->chosen_next = bnd(1);
    int16_t cls = -1;
    auto cb = [](void* ctx, int32_t, int32_t, int32_t, int32_t, int16_t id, int32_t, int32_t) {
      *static_cast<int16_t*>(ctx) = id;
      return 0;
    };
    ASSERT_EQ(zr_emit_segment_glyphs(at, cb, &cls, set, l.bits.data(), l.rows, l.words, bounds, cands), 0);
    ASSERT_GE(cls, 0);
    EXPECT_EQ(bank_close_page(set), 0);
    int32_t n = 0;
    ASSERT_EQ(bank_class_alt_count(set, cls, &n), 0);
    std::vector<std::pair<std::string, int32_t>> got;
    for (int32_t i = 0; i < n; ++i) {
      UCOD text[64] = {};
      uint8_t score = 0;
      ASSERT_EQ(bank_class_alt(set, cls, i, text, &score), 0);
      std::string t;
      for (const UCOD* x = text; *x; ++x) t += char(*x);
      got.push_back({t, score});
    }
    EXPECT_EQ(got, c.alts) << c.reading;
    EXPECT_EQ(bank_set_destroy(at, set), 0);
    bank_host_install(nullptr);
  }
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

TEST_F(Passes, CutPassKeepsNarrowPiecesAndCutsUnreadOnes) {
  // Unread and 9 columns wide: classified once, never cut.
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t, GlyphCandidates* out, int32_t* h) {
    glyph_candidates_clear(out);
    *h = rows;
    return 0;
  };
  line({9}, {}, false);
  ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                         bnd(0), cands),
            0);
  EXPECT_EQ(pool_count(bounds), 2);
  EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
  // Two 14-column blocks joined by a one-row bridge read as nothing (too wide): cut inside
  // the bridge; each part (a block and half the bridge) reads as "o" and the walk stops.
  zr_classifier_run() = read_by_width;
  line({32}, {}, false);
  for (int32_t y = 4; y < 16; ++y)
    for (int32_t x = 18; x < 22; ++x)
      if (y != 15) l.bits[size_t(y * l.words + zr_line_word(l.words, x))] &= ~zr_line_word_bit(x);
  release();
  comps = pool_create(at, 8, int16_t(zr_component_record_size(l.rows)));
  segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
  ASSERT_EQ(zr_find_components(at, 0, l.bits.data(), l.rows, l.words, 0, l.width(), comps), 0);
  ASSERT_EQ(zr_split_segments(at, 1000, 0, l.rows, comps, segs), 0);
  bounds = zr_build_boundary_chain(at, nullptr, l.bits.data(), l.rows, l.words, zr_segment(segs, 0), comps);
  cands = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
  ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                         bnd(0), cands),
            0);
  ASSERT_EQ(pool_count(bounds), 3);
  EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand)), "o");
  EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand)), "o");
  EXPECT_EQ(zr_boundary(bounds, bnd(1))->gap, 0);
  EXPECT_GE(zr_boundary(bounds, bnd(1))->left_end, 18);
  EXPECT_LE(zr_boundary(bounds, bnd(1))->right_start, 22);
}

TEST_F(Passes, WidePiecesAreSpecksAndPitchCellsGetThreeBorders) {
  line({1030}, {}, false);
  ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                         bnd(0), cands),
            0);
  const PieceCandidate* s = zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand);
  EXPECT_EQ(s->readings.count, 1);
  EXPECT_EQ(s->score, 56);
  // Pitch 7 counts as 8: 12 columns are (12 + 4) / 8 = 2 cells, split by three borders
  // at the middle (6) and 2 either side (|8 - 6|).
  line({12}, {}, false);
  request.pitch = 7;
  const int32_t origin = zr_boundary(bounds, bnd(0))->right_start;
  ASSERT_EQ(zr_cut_piece_pitch(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words,
                               bounds, bnd(0), cands),
            0);
  ASSERT_EQ(pool_count(bounds), 5);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(zr_boundary(bounds, bnd(k))->right_start, origin + 4 + 2 * (k - 1));
}

namespace {
int32_t g_m_score = 0;
}

TEST_F(Passes, AGoodMStaysWholeBelowForty) {
  // A piece read as "m": at score 39 it stays one candidate; at 40 and 36 columns it goes on
  // to cutting ("m" is on the split list while dotless i is not allowed).
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* h) {
    glyph_candidates_clear(out);
    *h = rows;
    out->count = 1;
    out->text[0] = width >= 36 ? 'm' : 'n';
    out->score[0] = width >= 36 ? g_m_score : 20;
    out->extent[0] = rows;
    return 0;
  };
  for (int32_t score : {39, 40}) {
    g_m_score = score;
    line({36}, {}, false);
    ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                           bnd(0), cands),
              0);
    if (score == 39) EXPECT_EQ(pool_count(bounds), 2);
    else EXPECT_GT(pool_count(bounds), 2);
  }
}

// A glyph read doubtfully as h that rises over a quarter of the x-height above the good o
// beside it is read again from the o's top down, and that reading (n) joins its readings;
// a well read h, one rising less, or one whose top stands apart (the dot of an i in "ri"
// read as h) keeps its readings alone. A glyph read poorly as small letters and i ("ri",
// dirt over an n) gains the reading even when its top stands apart; one read poorly as a
// letter that rises by its own shape (h) does not.
TEST_F(Passes, DoubtfulAscenderAboveItsNeighboursTopGainsItsBodysReading) {
  zr_classifier_run() = read_tall_as_h;
  request.options = 0;  // no merges: the pieces stay apart
  line_rows = 24;
  // A 10-column glyph (columns 4-13) with a blob joined on its top, then a 16-column o.
  const auto blob = [](int32_t rows, int32_t gap) {
    std::vector<std::pair<int32_t, int32_t>> px;
    for (int32_t y = 4 - rows - gap; y < 4 - gap; ++y)
      for (int32_t x = 4; x < 10; ++x) px.push_back({x, y});
    return px;
  };
  const struct {
    const char* name;
    int32_t blob_rows, gap, h_score;
    const char* readings;
    const char* tall = "h";
  } cases[] = {
      {"doubtful h", 4, 0, 49, "nh"},
      {"well read h", 4, 0, 0, "h"},
      {"rising 3 rows of 12", 3, 0, 49, "h"},
      {"top apart", 2, 2, 49, "h"},
      {"poor ri, top apart", 2, 2, 150, "nr", "ri"},
      {"poor h, top apart", 2, 2, 150, "h"},
  };
  for (const auto& c : cases) {
    g_h_score = c.h_score;
    g_tall_text = c.tall;
    line({10, 16}, {4}, false, blob(c.blob_rows, c.gap));
    RecordPool* out = nullptr;
    int32_t score = 0;
    ASSERT_EQ(zr_cut_segment(at, nullptr, nullptr, nullptr, &request, nullptr, l.bits.data(), l.rows, l.words,
                             zr_segment(segs, pool_first(segs)), bounds, &out, &score),
              0)
        << c.name;
    pool_destroy(cands);
    cands = out;
    const PieceCandidate* first = zr_chosen_candidate(bounds, cands, bnd(0));
    ASSERT_NE(first, nullptr) << c.name;
    std::string readings;
    for (int32_t i = 0; i < first->readings.count; ++i) readings += char(first->readings.text[first->readings.start[i]]);
    EXPECT_EQ(readings, c.readings) << c.name;
    EXPECT_EQ(first->top, 4 - c.blob_rows - c.gap) << c.name;
  }
  g_h_score = 49;
  g_tall_text = "h";
}

// Pieces read '(' and ')' that a cut parted inside one blot of ink, between letters, are an
// o cut in two: the span read whole as o takes their place. Brackets with paper between
// them, or not between letters, stay.
TEST_F(Passes, RoundLetterCutIntoTwoBracketsIsReadWhole) {
  ZrCutStages& st = zr_cut_stages();
  st.cut_piece = cut_as_scripted;
  st.choose_path = path_through_all;
  st.merge_path_readings = st.prefer_longer_candidates = no_repair;
  request.options = 0;
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    bool cut;  // the 20-column middle block cut at its middle column
    const char* script;
    const char* text;
  } cases[] = {
      {"o cut in two", {10, 20, 10}, {4, 4}, true, "n()n", "non"},
      {"brackets apart", {10, 8, 8, 10}, {4, 2, 4}, false, "n()n", "n()n"},
      {"after a mark", {10, 20, 10}, {4, 4}, true, ".()n", ".()n"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripted_text(c.widths, c.spaces, c.cut ? 28 : 0, c.script), c.text) << c.name;
  zr_cut_stages_reset();
}

// The stand-in read as m when wider than 24 columns (an m read whole), else by width.
int32_t read_wide_as_m(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                       const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out,
                       int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width > 24 ? 10 : width, out, height);
  if (width > 24) out->text[0] = 'm';
  return 0;
}

// The scripted cut stand-in, its l pieces rising to row `g_stem_top`, its i pieces to row
// `g_dot_top`, its period pieces reaching from row `g_speck_top` down to row `g_speck_bottom`.
int32_t g_stem_top = 4, g_dot_top = 4, g_speck_top = 12, g_speck_bottom = 18;
int32_t cut_as_scripted_shaped(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* d, GlyphClassRequest* r,
                               int32_t slant, int32_t h, const uint8_t* g, const uint32_t* img, int32_t rows,
                               int32_t words, RecordPool* boundaries, int16_t left, RecordPool* candidates) {
  cut_as_scripted(at, banks, d, r, slant, h, g, img, rows, words, boundaries, left, candidates);
  PieceCandidate* c = zr_candidate(candidates, zr_boundary(boundaries, left)->first_cand);
  if (c->readings.text[0] == 'l') c->top = int16_t(g_stem_top);
  if (c->readings.text[0] == 'i') c->top = int16_t(g_dot_top);
  if (c->readings.text[0] == '.') c->top = int16_t(g_speck_top), c->bottom = int16_t(g_speck_bottom);
  return 0;
}

// The cut stages over scripted pieces: the path `choose` picks, no repairs of the path, no
// merges, and the classifier stand-in `run` for the spans the later steps read.
template <typename Choose, typename Run>
void scripted_cut_stages(GlyphClassRequest* request, Choose choose, Run run) {
  ZrCutStages& st = zr_cut_stages();
  st.cut_piece = cut_as_scripted_shaped;
  st.choose_path = choose;
  st.merge_path_readings = st.prefer_longer_candidates = no_repair;
  zr_classifier_run() = run;
  request->options = 0;
}

// An n and a stem read as l after it that a cut parted inside one blot of ink are an m whose
// last arch broke: the span read whole as m takes their place. A stem with paper before it,
// or one rising above the n (an l), stays.
TEST_F(Passes, StemCutOffAnNIsReadWholeAsM) {
  scripted_cut_stages(&request, path_through_all, read_wide_as_m);
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    bool cut;  // the 30-column middle block cut at column 40
    int32_t stem_top;
    const char* text;
  } cases[] = {
      {"m cut after its second stem", {10, 30, 10}, {4, 4}, true, 4, "nmn"},
      {"a stem apart", {10, 20, 8, 10}, {4, 2, 4}, false, 4, "nnln"},
      {"an l rising above the n", {10, 30, 10}, {4, 4}, true, 0, "nnln"},
  };
  for (const auto& c : cases) {
    g_stem_top = c.stem_top;
    EXPECT_EQ(scripted_text(c.widths, c.spaces, c.cut ? 40 : 0, "nnln"), c.text) << c.name;
  }
  zr_cut_stages_reset();
}

// A stroke of x-height and an i after it that a cut parted inside one blot of ink are an n
// (here the stand-in's o) whose last stem carries dirt read as the i's dot: the span read
// from the x-height down takes their place ("duraIit"). An i with no dot over the x-height,
// an l rising above it, or a stroke and an i apart stay.
TEST_F(Passes, StemUnderDirtAfterAStrokeIsReadWhole) {
  scripted_cut_stages(&request, path_through_all, read_by_width);
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    bool cut;  // the 20-column middle block cut at its middle column
    int32_t stem_top, dot_top;
    const char* text;
  } cases[] = {
      {"dirt over the last stem", {10, 20, 10}, {4, 4}, true, 4, 0, "non"},
      {"no dot over the x-height", {10, 20, 10}, {4, 4}, true, 4, 3, "nlin"},
      {"an l rising above", {10, 20, 10}, {4, 4}, true, 0, 0, "nlin"},
      {"stroke and i apart", {10, 8, 8, 10}, {4, 2, 4}, false, 4, 0, "nlin"},
  };
  for (const auto& c : cases) {
    g_stem_top = c.stem_top;
    g_dot_top = c.dot_top;
    EXPECT_EQ(scripted_text(c.widths, c.spaces, c.cut ? 28 : 0, "nlin"), c.text) << c.name;
  }
  g_stem_top = 4;
  g_dot_top = 4;
  zr_cut_stages_reset();
}

// A period that a cut parted from the letter before it, hanging below that letter's foot
// with a letter after it, is dirt under the letter's stem: the span read as the letter alone
// takes their place ("m.eans"). A period with paper before it, one on the letter's foot or
// one ending the word stays.
TEST_F(Passes, SpeckCutOffUnderALetterJoinsIt) {
  scripted_cut_stages(&request, path_through_all, read_by_width);  // 13 columns read n
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    bool cut;  // the first block cut at column 14, its last 3 columns the speck
    int32_t speck_bottom;
    const char* script;
    const char* text;
  } cases[] = {
      {"hanging under the letter", {13, 10}, {4}, true, 18, "n.n", "nn"},
      {"on the letter's foot", {13, 10}, {4}, true, 16, "n.n", "n.n"},
      {"paper before it", {10, 3, 10}, {1, 4}, false, 18, "n.n", "n.n"},
      {"ending the word", {10, 13}, {4}, true, 18, "nn.", "nn."},
  };
  for (const auto& c : cases) {
    line(c.widths, c.spaces, false);
    if (c.cut) {
      const int32_t at_col = c.widths[0] == 13 ? 14 : 28;
      const std::vector<int16_t> path(12, int16_t(at_col));
      ASSERT_GE(zr_insert_cut_boundary(4, 16, l.rows, 0, bounds, bnd(c.widths[0] == 13 ? 1 : 2), path.data(),
                                       path.data()),
                0)
          << c.name;
    }
    g_script = c.script;
    g_scripted = 0;
    g_speck_bottom = c.speck_bottom;
    EXPECT_EQ(cut_segment_text(), c.text) << c.name;
  }
  g_speck_bottom = 18;
  zr_cut_stages_reset();
}

// A piece read as a period standing wholly over the tops of the letters of x-height on both
// sides of it is dirt, made a speck before the path is chosen ("mclximum"); one reaching down
// among the letters, or with no letter after it, stays a period.
TEST_F(Passes, PeriodOverTheLettersIsASpeck) {
  scripted_cut_stages(&request, path_through_all, read_by_width);
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    const char* script;
    int32_t speck_bottom;  // from row 0; the letters stand on rows 4-15
    const char* text;
  } cases[] = {
      {"over the letters", {10, 3, 10}, {4, 4}, "n.n", 3, "nn"},
      {"down among the letters", {10, 3, 10}, {4, 4}, "n.n", 6, "n.n"},
      {"no letter after it", {10, 3}, {4}, "n.", 3, "n."},
  };
  for (const auto& c : cases) {
    g_speck_top = 0;
    g_speck_bottom = c.speck_bottom;
    EXPECT_EQ(scripted_text(c.widths, c.spaces, 0, c.script), c.text) << c.name;
  }
  g_speck_top = 12;
  g_speck_bottom = 18;
  zr_cut_stages_reset();
}

// The path through every piece, then one glyph over the second and third pieces read as
// `g_glyph_text` (nothing when empty): a speck and a letter read together.
std::string g_glyph_text = ".n";
int32_t path_with_speck_letter(const AllocatorTable* at, ClassifierData* d, DecisionContext* x, RecordPool* boundaries,
                               int16_t first, RecordPool* candidates, int32_t* score, ZrLexiconPicks* picks) {
  path_through_all(at, d, x, boundaries, first, candidates, score, picks);
  const int16_t b1 = pool_next(boundaries, first), b3 = pool_next(boundaries, pool_next(boundaries, b1));
  const int16_t n = zr_new_candidate(candidates, b1, b3);
  PieceCandidate* c = zr_candidate(candidates, n);
  for (size_t k = 0; k < g_glyph_text.size(); ++k) c->readings.text[k] = UCOD(g_glyph_text[k]);
  if (!g_glyph_text.empty()) c->readings.count = 1, c->readings.score[0] = c->score = 57;
  c->next_cand = zr_boundary(boundaries, b1)->first_cand;
  zr_boundary(boundaries, b1)->first_cand = n;
  zr_boundary(boundaries, b1)->chosen_next = b3;
  return 0;
}

// A glyph over a letter and a speck that a cut parted from it, read as the two or as nothing,
// is the letter with dirt stuck to it when the speck hangs below the letter's foot or rises
// over its top with a letter on its side: it takes the letter's readings ("distrib.Ution", a
// c with a speck on its terminal read as nothing). A speck within the letter's rows leaves
// it as it was.
TEST_F(Passes, SpeckCutOffALetterIsDropped) {
  scripted_cut_stages(&request, path_with_speck_letter, read_by_width);
  const struct {
    const char* name;
    bool speck_first;  // else the speck ends the glyph, rising over the letter (rows 0-3)
    int32_t speck_bottom;
    const char* glyph;
    const char* text;
  } cases[] = {
      {"before the letter, below its foot", true, 18, ".n", "nn"},
      {"before the letter, on its foot", true, 16, ".n", "n.n"},
      {"after the letter, over its top", false, 3, "", "nnn"},
  };
  for (const auto& c : cases) {
    // A 13-column block cut 3 columns from its start (the speck first) or its end.
    line(c.speck_first ? std::vector<int32_t>{10, 13} : std::vector<int32_t>{10, 13, 10}, {4, 4}, false);
    const std::vector<int16_t> path(12, int16_t(c.speck_first ? 21 : 28));
    ASSERT_GE(zr_insert_cut_boundary(4, 16, l.rows, 0, bounds, bnd(2), path.data(), path.data()), 0) << c.name;
    g_script = c.speck_first ? "n.n" : "nn.n";
    g_scripted = 0;
    g_speck_top = c.speck_first ? 12 : 0;
    g_speck_bottom = c.speck_bottom;
    g_glyph_text = c.glyph;
    EXPECT_EQ(cut_segment_text(), c.text) << c.name;
  }
  g_speck_top = 12;
  g_speck_bottom = 18;
  g_glyph_text = ".n";
  zr_cut_stages_reset();
}

// The path of the lowest summed scores through the candidates.
int32_t cheapest_path(const AllocatorTable*, ClassifierData*, DecisionContext*, RecordPool* boundaries, int16_t,
                      RecordPool* candidates, int32_t* score, ZrLexiconPicks*) {
  std::vector<int16_t> order;
  for (int16_t b = pool_first(boundaries); b != -1; b = pool_next(boundaries, b)) order.push_back(b);
  std::vector<int32_t> cost(order.size(), 1 << 20);
  auto at_pos = [&](int16_t b) { return size_t(std::find(order.begin(), order.end(), b) - order.begin()); };
  for (size_t i = order.size(); i-- > 0;) {
    SegmentBoundary* b = zr_boundary(boundaries, order[i]);
    b->chosen_next = -1;
    if (b->first_cand == -1) cost[i] = 0;
    for (int16_t c = b->first_cand; c != -1; c = zr_candidate(candidates, c)->next_cand) {
      const PieceCandidate* p = zr_candidate(candidates, c);
      if (p->score + cost[at_pos(p->right)] < cost[i]) {
        cost[i] = p->score + cost[at_pos(p->right)];
        b->chosen_next = p->right;
      }
    }
  }
  *score = cost[0];
  return 0;
}

// The stand-in reading a span by its width as r (up to 7 columns), v (8), u (9-10) or
// `g_wide_code` (11-16), r, u and the wide code scoring 10, v 30.
char g_wide_code = 'w';
int32_t read_r_and_stems(const AllocatorTable* at, ClassifierData* d, GlyphClassRequest* r, int32_t s,
                         const uint8_t* g, const uint32_t* img, int32_t rows, int32_t width, GlyphCandidates* out,
                         int32_t* height) {
  read_by_width(at, d, r, s, g, img, rows, width, out, height);
  const char code = width <= 7 ? 'r' : width == 8 ? 'v' : width <= 10 ? 'u' : width <= 16 ? g_wide_code : 0;
  out->count = code ? 1 : 0;
  out->text[0] = UCOD(code);
  out->score[0] = code == 'v' ? 30 : 10;
  return 0;
}

// An r whose arm touches the first stem of the letter after it reads as an n (here scoring
// 30), the rest of that letter apart (v): the n cut before its second stem offers r, and the
// stem with the piece after it one letter, which a better path takes ("othenvise"). An r
// touching a u reads as m: the part after the cut offers u alone. A stem that reads with
// the piece after it as no letter of x-height, or an n ending the word, stays.
TEST_F(Passes, RTouchingTheNextStemIsOfferedApart) {
  scripted_cut_stages(&request, cheapest_path, read_r_and_stems);
  request.options = kReqCutUnread;
  // Stems of 3 columns from column 4 on rows 4-15, joined by arms on row 4.
  const std::vector<std::pair<int32_t, int32_t>> arm = {{7, 4}, {8, 4}, {9, 4}, {10, 4}};
  const std::vector<std::pair<int32_t, int32_t>> arms = {{7, 4}, {8, 4}, {9, 4}, {10, 4}, {14, 4}, {15, 4}, {16, 4}};
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;
    std::vector<std::pair<int32_t, int32_t>> pixels;
    const char* script;
    char wide;
    const char* text;
  } cases[] = {
      {"r touching the next letter's stem", {3, 3, 8}, {4, 2}, arm, "nv", 'w', "rw"},
      {"the stem and the next piece no letter", {3, 3, 8}, {4, 2}, arm, "nv", 'k', "nv"},
      {"r touching a u", {3, 3, 3}, {4, 3}, arms, "m", 'w', "ru"},
      {"an n ending the word", {3, 3}, {4}, arm, "n", 'w', "n"},
  };
  for (const auto& c : cases) {
    line(c.widths, c.spaces, false, c.pixels);
    g_script = c.script;
    g_scripted = 0;
    g_wide_code = c.wide;
    EXPECT_EQ(cut_segment_text(), c.text) << c.name;
  }
  g_wide_code = 'w';
  zr_cut_stages_reset();
}

// A glyph that reads as nothing and reaches below the foot of the good glyph beside it is
// read again down to that foot, and a fair reading taken (an m with dirt under its first
// foot read as an m scoring 72: "anuel,"); beside a glyph with a descender it is left as
// it was. One read poorly as q gains the reading above the foot first when the blob under
// it is short (a u with dirt hanging under its stem: "qn,"); a fair q, or a foot reaching
// over a third of the body down (a worn descender), keeps its reading.
TEST_F(Passes, UnreadGlyphBelowItsNeighboursFootIsReadAgainAboveIt) {
  zr_classifier_run() = read_tall_narrow_as_nothing;
  request.options = 0;  // no merges: the pieces stay apart
  line_rows = 30;
  // A 4 x 12 stem (columns 4-7, rows 4-15) with a blob joined under its right foot, then a
  // 10-column glyph from column 12, on the stem's foot or hanging to row 25.
  std::vector<std::pair<int32_t, int32_t>> blob, descender, short_blob;
  for (int32_t y = 16; y < 22; ++y)
    for (int32_t x = 6; x < 10; ++x) (y < 20 ? short_blob : blob).push_back({x, y});
  blob.insert(blob.end(), short_blob.begin(), short_blob.end());
  descender = blob;
  for (int32_t y = 16; y < 26; ++y)
    for (int32_t x = 12; x < 22; ++x) descender.push_back({x, y});
  const struct {
    const char* name;
    const std::vector<std::pair<int32_t, int32_t>>& pixels;
    int32_t score;  // of the glyph read down to the foot
    const char* text;
    int32_t bottom;
    int32_t q_score = -1;  // of the whole glyph read as q (-1: read as nothing)
  } cases[] = {
      {"neighbour on the foot", blob, 30, "i", 16},
      {"neighbour with a descender", descender, 30, "", 22},
      {"read fairly down to the foot", blob, 72, "i", 16},
      {"read poorly down to the foot", blob, 150, "", 22},
      {"poor q, a short blob", short_blob, 30, "i", 16, 176},
      {"fair q, a short blob", short_blob, 30, "q", 20, 40},
      {"poor q reaching a third of the body down", blob, 30, "q", 22, 176},
  };
  for (const auto& c : cases) {
    g_narrow_score = c.score;
    g_tall_q_score = c.q_score;
    line({4, 10}, {4}, false, c.pixels);
    RecordPool* out = nullptr;
    int32_t score = 0;
    ASSERT_EQ(zr_cut_segment(at, nullptr, nullptr, nullptr, &request, nullptr, l.bits.data(), l.rows, l.words,
                             zr_segment(segs, pool_first(segs)), bounds, &out, &score),
              0)
        << c.name;
    pool_destroy(cands);
    cands = out;
    const SegmentBoundary* b0 = zr_boundary(bounds, bnd(0));
    const PieceCandidate* first = nullptr;
    for (int16_t k = b0->first_cand; k != -1; k = zr_candidate(cands, k)->next_cand)
      if (zr_candidate(cands, k)->right == b0->chosen_next) first = zr_candidate(cands, k);
    ASSERT_NE(first, nullptr) << c.name;
    EXPECT_EQ(first->readings.count > 0 ? text0(first) : "", c.text) << c.name;
    EXPECT_EQ(first->bottom, c.bottom) << c.name;
  }
  g_narrow_score = 30;
  g_tall_q_score = -1;
}

// An italic T (bar over rows 4-5 reaching right, stem leaning) with a mark at `mark`
// (x, y, width, height) under the bar's right end: one piece, since the bar lies over it.
// The stand-in reads a narrow crop as "." and a wide one as "T".
TEST_F(Passes, MarkUnderASlantedOverhangIsReadApart) {
  struct Case {
    const char* what;
    int32_t x, y, w, h;
    bool apart;
  } cases[] = {
      {"period on the baseline", 14, 17, 3, 3, true},
      {"comma reaching below the baseline", 14, 17, 3, 5, true},
      {"dot at mid height", 14, 11, 3, 3, false},
      {"rule as wide as half the letter", 13, 18, 8, 2, false},
  };
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* h) {
    glyph_candidates_clear(out);
    *h = rows;
    out->count = 1;
    out->text[0] = width <= 4 ? '.' : 'T';
    out->score[0] = 10;
    out->extent[0] = rows;
    return 0;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    release();
    l = zrtest::blank_line(28, 40);
    for (int32_t y = 4; y < 6; ++y)
      for (int32_t x = 9; x < 23; ++x) l.set(x, y);
    for (int32_t y = 6; y < 20; ++y)
      for (int32_t x = 6 + (19 - y) / 3; x < 9 + (19 - y) / 3; ++x) l.set(x, y);
    for (int32_t y = k.y; y < k.y + k.h; ++y)
      for (int32_t x = k.x; x < k.x + k.w; ++x) l.set(x, y);
    comps = pool_create(at, 8, int16_t(zr_component_record_size(l.rows)));
    segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
    ASSERT_EQ(zr_find_components(at, 0, l.bits.data(), l.rows, l.words, 0, l.width(), comps), 0);
    ASSERT_EQ(zr_split_segments(at, 1000, 0, l.rows, comps, segs), 0);
    bounds = zr_build_boundary_chain(at, nullptr, l.bits.data(), l.rows, l.words, zr_segment(segs, 0), comps);
    ASSERT_NE(bounds, nullptr);
    ASSERT_EQ(pool_count(bounds), 2);
    cands = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
    ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                           bnd(0), cands),
              0);
    if (!k.apart) {
      EXPECT_EQ(pool_count(bounds), 2);
      continue;
    }
    // The letter part alone leads from the first boundary (the whole hid the mark), the
    // mark from the cut.
    ASSERT_EQ(pool_count(bounds), 3);
    EXPECT_EQ(list(0), (std::vector<int32_t>{1}));
    EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand)), "T");
    EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand)), ".");
  }
}

// Two 14-column blocks joined by a one-row bridge are cut apart and each part read as j by
// the stand-in: a part without a dot over its stem (its ink rows unbroken) is the italic f
// of a ligature and reads f; with a dot apart above it stays j.
TEST_F(Passes, CutPartReadAsJWithoutADotReadsF) {
  zr_classifier_run() = [](const AllocatorTable*, ClassifierData*, GlyphClassRequest*, int32_t, const uint8_t*,
                           const uint32_t*, int32_t rows, int32_t width, GlyphCandidates* out, int32_t* h) {
    glyph_candidates_clear(out);
    *h = rows;
    if (width > 16) return 0;
    out->count = 1;
    out->text[0] = 'j';
    out->score[0] = 10;
    out->extent[0] = rows;
    return 0;
  };
  for (bool dot : {false, true}) {
    SCOPED_TRACE(dot ? "dot" : "no dot");
    line({32}, {}, false);
    for (int32_t y = 4; y < 15; ++y)
      for (int32_t x = 18; x < 22; ++x) l.bits[size_t(y * l.words + zr_line_word(l.words, x))] &= ~zr_line_word_bit(x);
    if (dot)
      for (int32_t y = 1; y < 3; ++y)
        for (int32_t x = 8; x < 11; ++x) l.set(x, y);
    release();
    comps = pool_create(at, 8, int16_t(zr_component_record_size(l.rows)));
    segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
    ASSERT_EQ(zr_find_components(at, 0, l.bits.data(), l.rows, l.words, 0, l.width(), comps), 0);
    ASSERT_EQ(zr_split_segments(at, 1000, 0, l.rows, comps, segs), 0);
    bounds = zr_build_boundary_chain(at, nullptr, l.bits.data(), l.rows, l.words, zr_segment(segs, 0), comps);
    cands = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
    ASSERT_EQ(zr_cut_piece(at, nullptr, nullptr, &request, 0, 12, nullptr, l.bits.data(), l.rows, l.words, bounds,
                           bnd(0), cands),
              0);
    ASSERT_EQ(pool_count(bounds), 3);
    EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(0))->first_cand)), dot ? "j" : "f");
    EXPECT_EQ(text0(zr_candidate(cands, zr_boundary(bounds, bnd(1))->first_cand)), "f");
  }
}

// A part read "!" is a fragment when its dot and stroke are one ink in the piece: the left
// slice of an italic 2 (ball terminal over the end of its foot) is; a "!" standing beside a
// letter it touches only at its stroke is not; a part with no blank row has no dot.
TEST(DotJoinedToStroke, FragmentOfOneInkOrAMarkApart) {
  auto bits = [](const std::vector<std::string>& pic, int32_t x0, int32_t x1) {
    const int32_t w = x1 - x0, ws = glyph_bits::words_for(w);
    std::vector<uint32_t> out(pic.size() * size_t(ws), 0);
    for (size_t y = 0; y < pic.size(); ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (pic[y][size_t(x)] == '#') out[y * size_t(ws) + size_t((x - x0) / 32)] |= 0x80000000u >> ((x - x0) % 32);
    return out;
  };
  const std::vector<std::string> two = {
      "....######..",
      "..##.....##.",
      ".###......##",
      ".###......##",
      "..........#.",
      ".........#..",
      "........#...",
      "......##....",
      "....##......",
      "..##........",
      ".##########.",
  };
  const std::vector<std::string> bang_beside = {
      "##.....###..",
      "##....#...#.",
      "##.##.#...#.",
      "##..#.#...#.",
      "##...#....#.",
      "##........#.",
      "##.......#..",
      "..........#.",
      "##.........#",
      "##.........#",
      "...........#",
  };
  const std::vector<std::string> bar = {
      "##....####..",
      "##...#....#.",
      "##...#....#.",
      "##....####..",
  };
  struct Case {
    const char* name;
    const std::vector<std::string>* pic;
    int32_t part_end;
    bool joined;
  } cases[] = {{"left slice of a 2", &two, 4, true},
               {"! beside a letter", &bang_beside, 2, false},
               {"no blank row", &bar, 2, false}};
  MovingAllocator::reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t rows = int32_t(c.pic->size()), width = int32_t((*c.pic)[0].size());
    const std::vector<uint32_t> piece = bits(*c.pic, 0, width), part = bits(*c.pic, 0, c.part_end);
    EXPECT_EQ(zr_dot_joined_to_stroke(MovingAllocator::table(), piece.data(), rows, width, part.data(), c.part_end, 0),
              c.joined);
  }
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}
