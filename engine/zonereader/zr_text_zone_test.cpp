// The text-zone reader with its per-segment stages replaced by recorders; grey
// normalisation; the line-image bit operations against plain pixel references.
#include "engine/zonereader/zr_text_zone.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "engine/classifier/glyph_bits.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_line_bits.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_line_testing.h"

using zeltest::MovingAllocator;
using zrtest::LineImage;

namespace {

struct Recorded {
  std::vector<WordSegment> segments;
  std::vector<GlyphClassRequest> requests;
  std::vector<std::vector<uint8_t>> greys;  // the grey mask as each chain saw it
  std::vector<std::array<int32_t, 5>> glyphs;
  int32_t grey_bytes = 0;
};
Recorded* g_rec = nullptr;

RecordPool* record_chain(const AllocatorTable* at, const uint8_t* grey, const uint32_t*, int32_t, int32_t,
                         const WordSegment* segment, RecordPool*) {
  g_rec->segments.push_back(*segment);
  if (grey) g_rec->greys.emplace_back(grey, grey + g_rec->grey_bytes);
  return pool_create(at, 8, 4);
}

int32_t record_cut(const AllocatorTable* at, GlyphBankSet*, ClassifierData*, DecisionContext*,
                   GlyphClassRequest* request, const uint8_t*, const uint32_t*, int32_t, int32_t, const WordSegment*,
                   RecordPool*, RecordPool** out, int32_t* score) {
  g_rec->requests.push_back(*request);
  *out = pool_create(at, 8, 4);
  *score = 0;
  return *out ? 0 : -1;
}

int32_t emit_segment_box(const AllocatorTable*, ZrGlyphCallback callback, void* context, GlyphBankSet*,
                         const uint32_t*, int32_t, int32_t, RecordPool*, RecordPool*) {
  const WordSegment& s = g_rec->segments.back();
  return callback(context, s.first_col, s.top, s.end_col, s.bottom, 0, s.gap, 0);
}

int32_t collect_glyph(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t, int32_t gap, int32_t) {
  static_cast<Recorded*>(context)->glyphs.push_back({x0, y0, x1, y1, gap});
  return 0;
}

class TextZone : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    g_rec = &rec_;
    zr_segment_stages() = {record_chain, record_cut, emit_segment_box};
    params_ = RecognitionParams{};
    params_.resolution = 300;
  }
  void TearDown() override {
    zr_segment_stages_reset();
    g_rec = nullptr;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    MovingAllocator::reset();
  }
  int32_t read(LineImage& l, uint8_t* grey = nullptr) {
    rec_.grey_bytes = l.rows * l.width();
    return zr_read_text_zone(MovingAllocator::table(), collect_glyph, &rec_, &params_, grey, l.bits.data(), l.rows,
                             l.words, 0, l.width());
  }
  Recorded rec_;
  RecognitionParams params_;
};

// Blocks of the given widths, separated by the given white columns, rows 2..rows-3.
LineImage blocks(int32_t rows, const std::vector<int32_t>& widths, const std::vector<int32_t>& spaces) {
  int32_t w = 4;
  for (size_t i = 0; i < widths.size(); ++i) w += widths[i] + (i < spaces.size() ? spaces[i] : 0);
  LineImage l = zrtest::blank_line(rows, w + 4);
  int32_t x = 2;
  for (size_t i = 0; i < widths.size(); ++i) {
    l.fill(x, widths[i], 2, rows - 2);
    x += widths[i] + (i < spaces.size() ? spaces[i] : 0);
  }
  return l;
}

}  // namespace

TEST_F(TextZone, LinesWithoutComponentsReadNothing) {
  LineImage empty = zrtest::blank_line(30, 100);
  EXPECT_EQ(read(empty), 0);
  LineImage tall = blocks(513, {5, 5}, {20});
  EXPECT_EQ(read(tall), 0);
  EXPECT_TRUE(rec_.glyphs.empty());
  EXPECT_TRUE(rec_.segments.empty());
}

TEST_F(TextZone, FailingStagesFailTheLineWithTheirCodes) {
  zr_segment_stages().build_boundary_chain = [](const AllocatorTable*, const uint8_t*, const uint32_t*, int32_t,
                                                int32_t, const WordSegment*, RecordPool*) -> RecordPool* {
    return nullptr;
  };
  zeltest::ErrorCapture errors;
  LineImage l = blocks(20, {5}, {});
  EXPECT_EQ(read(l), -1);
  EXPECT_TRUE(errors.has_code(1560));
  EXPECT_TRUE(errors.has_code(1553));
  // A failing callback fails the glyph pass.
  zr_segment_stages() = {record_chain, record_cut, emit_segment_box};
  errors.clear();
  EXPECT_EQ(zr_read_text_zone(
                MovingAllocator::table(), [](void*, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t,
                                             int32_t) { return -1; },
                nullptr, &params_, nullptr, l.bits.data(), l.rows, l.words, 0, l.width()),
            -1);
  EXPECT_TRUE(errors.has_code(1557));
}

TEST_F(TextZone, PitchSplitsAtThreeQuartersOfThePitch) {
  // Pitch 20: gaps above 15 split. k white columns between straight edges give gap k.
  params_.pitch = 20;
  LineImage joined = blocks(24, {10, 10, 10}, {15, 16});
  ASSERT_EQ(read(joined), 0);
  ASSERT_EQ(rec_.segments.size(), 2u);
  EXPECT_EQ(rec_.segments[0].comp_count, 2);
  EXPECT_EQ(rec_.segments[0].first_col, 2);
  EXPECT_EQ(rec_.segments[0].end_col, 37);
  EXPECT_EQ(rec_.segments[1].first_col, 53);
  EXPECT_EQ(rec_.segments[1].gap, 16);
  EXPECT_EQ(rec_.segments[1].line_height, 20);
  EXPECT_EQ(rec_.segments[1].width_limit, 20);
  ASSERT_EQ(rec_.glyphs.size(), 2u);
  EXPECT_EQ(rec_.glyphs[1], (std::array<int32_t, 5>{53, 2, 63, 22, 16}));
  // The request carries the run's values and the pitch of its mode.
  EXPECT_EQ(rec_.requests[0].pitch, 20);
  EXPECT_EQ(rec_.requests[0].resolution, 300);
  EXPECT_EQ(rec_.requests[0].options, 29);
  rec_ = Recorded{};
  params_.recognition_mode = 10;  // fixed-width cells: pitch 30 whatever the run says
  ASSERT_EQ(read(joined), 0);
  EXPECT_EQ(rec_.requests[0].pitch, 30);
  EXPECT_EQ(rec_.requests[0].options, 1);
}

// Stages that read each component of a segment as one glyph: any three columns wide as an
// apostrophe, the shortest ones as a dash when eight columns wide or more, else as a period,
// any six or thirteen columns wide as a period, any fourteen wide as the figure 3, short ones as a comma,
// the others as "a"; the glyphs the line reports are their readings, "" for a speck left out.
namespace {
std::vector<std::u16string> g_read;
int32_t g_rows = 0;

RecordPool* chain_of_components(const AllocatorTable* at, const uint8_t*, const uint32_t*, int32_t rows, int32_t,
                                const WordSegment* segment, RecordPool* comps) {
  g_rows = rows;
  RecordPool* bounds = pool_create(at, 8, int16_t(zr_boundary_record_size(rows)));
  int16_t prev = -1;
  auto add = [&](int32_t left_end, int32_t right_start, int32_t gap) {
    const int16_t n = pool_insert(bounds, kPoolAppend);
    SegmentBoundary* s = zr_boundary(bounds, n);
    s->left_end = int16_t(left_end);
    s->right_start = int16_t(right_start);
    s->gap = int16_t(gap);
    s->first_cand = -1;
    s->chosen_next = -1;
    s->cand_count = 0;
    if (prev >= 0) zr_boundary(bounds, prev)->chosen_next = n;
    prev = n;
  };
  int32_t end = segment->first_col;
  for (int16_t ci = segment->first_comp; ci != -1; ci = zr_component(comps, ci)->next_in_seg) {
    const LineComponent* c = zr_component(comps, ci);
    add(end, c->first_col, c->gap);
    end = c->end_col;
  }
  add(end, end, 0);
  return bounds;
}

int32_t read_components(const AllocatorTable* at, GlyphBankSet*, ClassifierData*, DecisionContext*,
                        GlyphClassRequest*, const uint8_t*, const uint32_t* image, int32_t rows, int32_t words,
                        const WordSegment*, RecordPool* bounds, RecordPool** out, int32_t* score) {
  *out = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
  *score = 0;
  for (int16_t b = pool_first(bounds); zr_boundary(bounds, b)->chosen_next != -1; b = zr_boundary(bounds, b)->chosen_next) {
    const int16_t e = zr_boundary(bounds, b)->chosen_next;
    const int16_t n = zr_new_candidate(*out, b, e);
    PieceCandidate* c = zr_candidate(*out, n);
    int32_t top = rows, bottom = 0;
    // The glyph's own columns: those it shares with the next glyph are that glyph's.
    const int32_t end = std::min(zr_boundary(bounds, e)->left_end, zr_boundary(bounds, e)->right_start);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = zr_boundary(bounds, b)->right_start; x < end; ++x)
        if (zr_line_pixel(image + y * words, words, x)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
        }
    c->top = int16_t(top);
    c->bottom = int16_t(bottom);
    glyph_candidates_clear(&c->readings);
    c->readings.count = 1;
    c->readings.start[0] = 0;
    const int32_t width = zr_boundary(bounds, e)->left_end - zr_boundary(bounds, b)->right_start;
    c->readings.text[0] = width == 3                          ? u'\''
                          : width == 14                            ? u'3'
                          : width == 7                             ? u'*'
                          : bottom - top < 7 && width >= 8         ? u'-'
                          : bottom - top < 7 || width == 6 || width == 13 ? u'.'
                          : bottom - top < 12                      ? u','
                          : width == 5                             ? u'['
                                                                   : u'a';
    c->readings.text[1] = 0;
    c->readings.score[0] = 0;
    zr_boundary(bounds, b)->first_cand = n;
    zr_boundary(bounds, b)->cand_count = 1;
  }
  return 0;
}

int32_t record_readings(const AllocatorTable*, ZrGlyphCallback, void*, GlyphBankSet*, const uint32_t*, int32_t, int32_t,
                        RecordPool* bounds, RecordPool* cands) {
  for (int16_t b = pool_first(bounds); zr_boundary(bounds, b)->chosen_next != -1; b = zr_boundary(bounds, b)->chosen_next) {
    const PieceCandidate* c = zr_candidate(cands, zr_boundary(bounds, b)->first_cand);
    g_read.push_back(std::u16string(reinterpret_cast<const char16_t*>(c->readings.text + c->readings.start[0])));
  }
  return 0;
}
}  // namespace

// A comma ends its word: one low between two letters of a word is dirt and left out; high
// there it is an apostrophe and stays, and so does a comma after the word's last letter, and
// a whole comma, a third of the letter height tall with its tail a quarter of it below the
// base line, between words set solid ("altdev,libreadline2").
TEST_F(TextZone, LowCommaInsideAWordIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t mark_top, mark_rows, next_width;
    std::vector<std::u16string> want;
  } cases[] = {
      {"low, between letters", 36, 9, 12, {u"a", u"a", u"", u"a"}},
      {"high, between letters", 10, 9, 12, {u"a", u"a", u",", u"a"}},
      {"low, after the last letter", 36, 9, 0, {u"a", u"a", u","}},
      {"a whole comma between letters", 37, 11, 12, {u"a", u"a", u",", u"a"}},
      {"a tall blob on the base line", 30, 11, 12, {u"a", u"a", u"", u"a"}},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39, the mark 4 columns wide, 3 columns apart.
    LineImage l = zrtest::blank_line(50, 100);
    int32_t x = 4;
    for (int32_t w : {12, 12, 4, c.next_width}) {
      const bool mark = w == 4;
      l.fill(x, w, mark ? c.mark_top : 10, mark ? c.mark_top + c.mark_rows : 40);
      x += w + 3;
    }
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// Reads as read_components, then hands the candidate of the glyph starting at column
// g_patch_at to g_patch, a test's change of its reading.
int32_t g_patch_at = 0;
void (*g_patch)(PieceCandidate*) = nullptr;
int32_t read_patched(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data, DecisionContext* dc,
                     GlyphClassRequest* request, const uint8_t* grey, const uint32_t* image, int32_t rows,
                     int32_t words, const WordSegment* segment, RecordPool* bounds, RecordPool** out,
                     int32_t* score) {
  if (read_components(at, banks, data, dc, request, grey, image, rows, words, segment, bounds, out, score) != 0) return -1;
  for (int16_t b = pool_first(bounds); zr_boundary(bounds, b)->chosen_next != -1; b = zr_boundary(bounds, b)->chosen_next)
    if (zr_boundary(bounds, b)->right_start == g_patch_at && g_patch)
      g_patch(zr_candidate(*out, zr_boundary(bounds, b)->first_cand));
  return 0;
}

// The glued reading ".a": a period part of 4 columns, then a letter part g_glued_offset
// columns from it.
int32_t g_glued_offset = 0;
void glued_period(PieceCandidate* c) {
  GlyphCandidates& r = c->readings;
  const UCOD text[] = {'.', 'a', 0};
  for (int32_t k = 0; k < 3; ++k) r.text[k] = text[k];
  r.x_offset[0] = 0, r.x_offset[1] = int8_t(g_glued_offset);
  r.part_width[0] = 4, r.part_width[1] = 12;
}

// A period read glued before a letter at a word's start, the letter reaching back into its
// columns, is dropped: the foot of a slanted f cut off (".first") or dirt on the letter
// (".any"); one standing apart from the letter, or glued inside a word, stays.
TEST_F(TextZone, GluedPeriodUnderTheFirstLetterIsDropped) {
  zr_segment_stages() = {chain_of_components, read_patched, record_readings};
  g_patch = glued_period;
  const struct {
    int32_t at, offset;  // the glued glyph's first column, the letter part's offset
    std::vector<std::u16string> want;
  } cases[] = {
      {4, -1, {u"a", u"a", u"a"}},
      {4, 2, {u".a", u"a", u"a"}},
      {19, -1, {u"a", u".a", u"a"}},
  };
  for (const auto& c : cases) {
    // Three glyphs rows 10..39 at columns 4-15, 19-30 and 34-45.
    LineImage l = zrtest::blank_line(50, 60);
    for (const int32_t x : {4, 19, 34}) l.fill(x, 12, 10, 40);
    g_patch_at = c.at, g_glued_offset = c.offset;
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.at << " " << c.offset;
    EXPECT_EQ(g_read, c.want) << c.at << " " << c.offset;
  }
}

// A round dot about half the letter height, centred in the x-height, alone before a line's
// text is a list bullet; the same dot after a word, on the base line, small, or followed by
// no letters is not.
TEST_F(TextZone, RoundDotBeforeALinesTextIsABullet) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t words_before, dot_width, dot_top, dot_bottom;
    bool text_after;
    std::vector<std::u16string> want;
  } cases[] = {
      {"a bullet", 0, 13, 20, 33, true, {u"\u2022", u"a", u"a"}},
      {"after a word", 1, 13, 20, 33, true, {u"a", u"a", u"", u"a", u"a"}},
      {"on the base line", 0, 13, 27, 40, true, {u"", u"a", u"a"}},
      {"a period's size", 0, 6, 30, 36, true, {u"", u"a", u"a"}},
      {"nothing after it", 0, 13, 20, 33, false, {u""}},
  };
  for (const auto& c : cases) {
    // Letters 12 columns wide on rows 14..39, two to a word, words 24 columns apart.
    LineImage l = zrtest::blank_line(50, 160);
    int32_t x = 4;
    const auto word = [&] {
      for (int32_t k = 0; k < 2; ++k, x += 15) l.fill(x, 12, 14, 40);
      x += 21;
    };
    for (int32_t k = 0; k < c.words_before; ++k) word();
    l.fill(x, c.dot_width, c.dot_top, c.dot_bottom);
    x += c.dot_width + 24;
    if (c.text_after) word();
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// A comma or period standing alone as a word right after a word whose letters end in one
// is dirt; after a word without letters it stays. A quote opens or closes the word it
// touches: one standing alone as a line's first or last word is dirt ("' erreur",
// "binário. '"); one set before or after the word stays. A small comma standing alone so is
// dirt too (", ficheiro"), and so is any small blob alone last ("code *") or first, save an
// asterisk (a bullet); a whole comma stays. A period ends its word: alone as a line's first
// word it is dirt too; set before the word (".bashrc") it stays.
TEST_F(TextZone, LoneMarksAreDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    std::vector<int32_t> widths, spaces;  // 12: a letter, 4: a low mark, 3: a quote, 6: a period,
                                          // 2: a comma a third of the letters' height, 7: a small
                                          // blob read '*' on the base line
    std::vector<std::u16string> want;
  } cases[] = {
      {"after letters", {12, 12, 4, 4}, {3, 3, 30}, {u"a", u"a", u",", u""}},
      {"after a mark alone", {4, 4}, {30}, {u",", u","}},
      {"a quote alone first", {3, 12, 12}, {30, 3}, {u"", u"a", u"a"}},
      {"a quote before the word", {3, 12, 12}, {3, 3}, {u"'", u"a", u"a"}},
      {"a quote alone last", {12, 12, 3}, {3, 30}, {u"a", u"a", u""}},
      {"a quote after the word", {12, 12, 3}, {3, 3}, {u"a", u"a", u"'"}},
      {"a quote alone inside the line", {12, 12, 3, 12}, {3, 30, 30}, {u"a", u"a", u"'", u"a"}},
      {"a period alone first", {6, 12, 12}, {30, 3}, {u"", u"a", u"a"}},
      {"a period before the word", {6, 12, 12}, {3, 3}, {u".", u"a", u"a"}},
      {"a small comma alone first", {4, 12, 12}, {30, 3}, {u"", u"a", u"a"}},
      {"a small comma alone last", {12, 12, 4}, {3, 30}, {u"a", u"a", u""}},
      {"a whole comma alone last", {12, 12, 2}, {3, 30}, {u"a", u"a", u","}},
      {"a small blob alone last", {12, 12, 7}, {3, 30}, {u"a", u"a", u""}},
      {"an asterisk alone first", {7, 12, 12}, {30, 3}, {u"*", u"a", u"a"}},
  };
  for (const auto& c : cases) {
    LineImage l = zrtest::blank_line(50, 120);
    int32_t x = 4;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      const int32_t w = c.widths[i];  // 6: a period on the base line
      l.fill(x, w, w == 4 ? 36 : w == 6 ? 35 : w == 2 ? 30 : w == 7 ? 33 : 10,
             w == 4 ? 45 : w == 3 ? 19 : w == 2 ? 41 : 40);
      x += w + (i < c.spaces.size() ? c.spaces[i] : 0);
    }
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// A period on rows 35..39 (the fake reader would count the ink of a letter it overlaps as
// its own).
void period_rows(PieceCandidate* c) {
  c->top = 35, c->bottom = 40;
  c->readings.text[0] = '.';
}

// A period between two letters that reaches back into the columns of the letter before it
// is dirt on that letter ("de.letion"); one set after the letter's ink stays.
TEST_F(TextZone, PeriodUnderTheLetterBeforeIsDirt) {
  zr_segment_stages() = {chain_of_components, read_patched, record_readings};
  g_patch = period_rows;
  const struct {
    int32_t period_x;  // the letter before ends at column 30, its foot at 26
    std::u16string mark;
  } cases[] = {{29, u""}, {32, u"."}};
  for (const auto& c : cases) {
    LineImage l = zrtest::blank_line(50, 60);
    l.fill(4, 12, 10, 40);
    l.fill(19, 12, 10, 30);
    l.fill(19, 8, 30, 40);
    l.fill(c.period_x, 5, 35, 40);
    l.fill(40, 12, 10, 40);
    g_patch_at = c.period_x;
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.period_x;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", u"a", c.mark, u"a"})) << c.period_x;
  }
}

// A period is set right after its letter. One between two letters that sits nearer the
// next letter than half its distance from the one before stands in a word space: dirt. So
// is one standing alone in a word space nearer the word after it than half its gap from the
// word before ("du . fichier"); one with word spaces alike on both sides stays ("find .
// -name").
TEST_F(TextZone, PeriodLeaningOnTheNextLetterIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t before, after;  // white columns either side of the period
    std::vector<std::u16string> want;  // a second letter after the period when 5 readings
  } cases[] = {
      {"nearer the next letter", 8, 2, {u"a", u"a", u"", u"a"}},
      {"right after its letter", 2, 8, {u"a", u"a", u".", u"a"}},
      {"centred between letters", 8, 8, {u"a", u"a", u".", u"a"}},
      {"close to both letters", 3, 1, {u"a", u"a", u".", u"a"}},
      {"alone, nearer the next word", 40, 16, {u"a", u"a", u"", u"a", u"a"}},
      {"alone, centred in the space", 28, 28, {u"a", u"a", u".", u"a", u"a"}},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39, the period 5 by 5 on their base line.
    LineImage l = zrtest::blank_line(50, 160);
    std::vector<std::pair<int32_t, int32_t>> glyphs{{12, 3}, {12, c.before}, {5, c.after}, {12, 3}};
    if (c.want.size() == 5) glyphs.push_back({12, 0});
    int32_t x = 4;
    for (const auto& [w, space] : glyphs) {
      l.fill(x, w, w == 5 ? 35 : 10, 40);
      x += w + space;
    }
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// A small blob read as a sign no blob of its size prints ('*') is dirt off the line's body,
// floating in the x-height or hanging below the base line: specks in a word space split it
// in two gaps too narrow for a space ("fee,7you"). On the base line it may be a
// period read wrongly and stays, and so does a larger blob or a stroke.
TEST_F(TextZone, StrayBlobOffTheLineIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t x, width, top, rows;  // the mark, after letters ending at column 31
    std::u16string want;
  } cases[] = {
      {"floating in the x-height", 40, 7, 22, 7, u""},
      {"below the base line", 40, 7, 41, 7, u""},
      {"on the base line", 40, 7, 33, 7, u"*"},
      {"a larger blob", 40, 7, 20, 12, u"*"},
      {"a stroke", 40, 3, 22, 7, u"'"},
      {"close between the letters", 33, 7, 22, 7, u""},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39 at columns 4-15, 19-30 and two columns or more after the mark.
    LineImage l = zrtest::blank_line(50, 72);
    const int32_t next = c.x < 40 ? 42 : 55;
    for (const int32_t x : {4, 19, next}) l.fill(x, 12, 10, 40);
    l.fill(c.x, c.width, c.top, c.top + c.rows);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", u"a", c.want, u"a"})) << c.name;
  }
}

// An asterisk is raised: one read wholly below the base line is dirt however wide it is
// ("when*started", where the stray-blob test leaves blobs over a third of the letter height
// wide alone). A blob under a third of the letter height with no letter within reach is dirt
// whatever it reads as; one near the letters is left to the other tests.
TEST_F(TextZone, WideAsteriskBelowTheLineAndLoneSpeckAreDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    int32_t letters_top, x, top, rows;  // the mark is 7 columns wide (read '*')
    std::u16string want;
  } cases[] = {
      {20, 40, 41, 3, u""},    // below the base line, over a third of the letter height wide
      {20, 40, 36, 4, u"*"},   // on the base line
      {10, 140, 30, 4, u""},   // far from the letters
      {10, 40, 30, 4, u"*"},   // near them in the x-height, a blob of its own size
  };
  for (const auto& c : cases) {
    // Letters rows letters_top..39 at columns 4-15, 19-30, and 55-66 when the mark stands
    // near them.
    LineImage l = zrtest::blank_line(50, 160);
    for (const int32_t x : {4, 19}) l.fill(x, 12, c.letters_top, 40);
    if (c.x < 55) l.fill(55, 12, c.letters_top, 40);
    l.fill(c.x, 7, c.top, c.top + c.rows);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.x << " " << c.top;
    std::vector<std::u16string> want{u"a", u"a", c.want};
    if (c.x < 55) want.push_back(u"a");
    EXPECT_EQ(g_read, want) << c.x << " " << c.top;
  }
}

// A period floating above the base line of the letters around it is dirt; periods in a row,
// level and close, are an ellipsis and stay.
TEST_F(TextZone, PeriodsInARowStayAboveTheBaseLine) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t periods;
    std::vector<std::u16string> want;
  } cases[] = {
      {"one period", 1, {u"a", u"a", u""}},
      {"three periods", 3, {u"a", u"a", u".", u".", u"."}},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39, the periods 6 by 5 nine rows above their base line.
    LineImage l = zrtest::blank_line(50, 120);
    int32_t x = 4;
    for (int32_t i = 0; i < 2 + c.periods; ++i) {
      const bool period = i >= 2;
      l.fill(x, period ? 6 : 12, period ? 26 : 10, period ? 31 : 40);
      x += (period ? 6 : 12) + 3;
    }
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// A bar read first as a period with a dash a little worse, g_dash_score.
int32_t g_dash_score = 30;
void period_then_dash(PieceCandidate* c) {
  GlyphCandidates& r = c->readings;
  r.text[0] = '.', r.text[1] = 0, r.text[2] = '-', r.text[3] = 0;
  r.start[1] = 2;
  r.score[0] = 10, r.score[1] = g_dash_score;
  r.count = 2;
}

// A hyphen read as a period floats at half the letter height, where no period stands: set
// close between two letters, a bar wider than tall, it reads as the dash among its readings
// ("apt.cache"). Further off the letters it is dirt in a word space, and so is a round blob
// or one whose dash reading is far worse.
TEST_F(TextZone, HyphenReadAsAPeriodReadsDash) {
  zr_segment_stages() = {chain_of_components, read_patched, record_readings};
  g_patch = period_then_dash;
  const struct {
    const char* name;
    int32_t width, space, dash_score;
    std::u16string mark;
  } cases[] = {
      {"a bar set close", 10, 3, 30, u"-"},
      {"a bar in a word space", 10, 8, 30, u""},
      {"a round blob", 6, 3, 30, u""},
      {"a far worse dash", 10, 3, 90, u""},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39, the bar 6 rows tall at half their height.
    LineImage l = zrtest::blank_line(50, 80);
    l.fill(4, 12, 10, 40);
    l.fill(16 + c.space, c.width, 22, 28);
    l.fill(16 + 2 * c.space + c.width, 12, 10, 40);
    g_patch_at = 16 + c.space;
    g_dash_score = c.dash_score;
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", c.mark, u"a"})) << c.name;
  }
  g_patch = nullptr;
}

// A period that starts a word and reaches into the columns of the letter after it or up to
// them, paper not between them, is dirt on that letter's foot (".work"); one standing apart before the
// letter stays (".bashrc").
TEST_F(TextZone, PeriodReachingUnderTheNextLetterIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t period_x;  // the letter's box starts at column 70, its foot at 74
    std::u16string mark;
  } cases[] = {
      {"reaching under the letter", 67, u""},
      {"touching the letter's columns", 65, u""},
      {"apart before it", 62, u"."},
  };
  for (const auto& c : cases) {
    // Two letters, a word space, the period 5x5 on the base line, a letter whose top half is
    // 4 columns wider to the left than its foot, and a letter.
    LineImage l = zrtest::blank_line(50, 120);
    l.fill(4, 12, 10, 40);
    l.fill(19, 12, 10, 40);
    l.fill(c.period_x, 5, 35, 40);
    l.fill(70, 12, 10, 30);
    l.fill(74, 8, 30, 40);
    l.fill(85, 12, 10, 40);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", u"a", c.mark, u"a", u"a"})) << c.name;
  }
}

// A period sits on the base line of the letters near it, which descenders do not pull down
// even where they are most of the letters within reach ("рту."); a mark well above that
// line is dirt.
TEST_F(TextZone, PeriodAfterDescendersKeepsTheBaseLine) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t mark_top;
    std::u16string mark;
  } cases[] = {
      {"on the base line", 35, u"."},
      {"floating above it", 20, u""},
  };
  for (const auto& c : cases) {
    // Four letters on rows 10..39, five with descenders to row 51, then the mark 4x5.
    LineImage l = zrtest::blank_line(60, 240);
    int32_t x = 4;
    for (int32_t i = 0; i < 10; ++i) {
      const bool mark = i == 9;
      const int32_t w = mark ? 4 : 20, top = mark ? c.mark_top : 10, bottom = mark ? c.mark_top + 5 : i < 4 ? 40 : 52;
      l.fill(x, w, top, bottom);
      x += w + 3;
    }
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    ASSERT_EQ(g_read.size(), 10u) << c.name;
    EXPECT_EQ(g_read.back(), c.mark) << c.name;
  }
}

// On a skewed line the letters further off stand higher than the last one and put the base
// line they give above a period on its foot: set close after that letter and level with its
// foot, the period stays; a speck level with it but a word space away is dirt ("de .").
TEST_F(TextZone, PeriodOnTheFootOfASkewedLinesLastLetterStays) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t gap;
    std::u16string mark;
  } cases[] = {
      {"close after the letter", 2, u"."},
      {"a word space after it", 10, u""},
  };
  for (const auto& c : cases) {
    // Ten letters 30 rows tall whose feet step down a row each, then the period 4x5.
    LineImage l = zrtest::blank_line(60, 260);
    int32_t x = 4;
    for (int32_t i = 0; i < 10; ++i) {
      l.fill(x, 20, 10 + i, 40 + i);
      x += 20 + (i == 9 ? c.gap : 3);
    }
    l.fill(x, 4, 44, 49);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    ASSERT_EQ(g_read.size(), 11u) << c.name;
    EXPECT_EQ(g_read.back(), c.mark) << c.name;
  }
}

// The periods of a section number ("1.3.") on a skewed line where the words further off
// stand higher: level with the feet of the figures around them, even where the first
// figure is a segment of its own and the number's last period ends it, they stay; specks
// hanging below those feet are dirt.
TEST_F(TextZone, SectionNumberPeriodsOnASkewedLineStay) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t drop;  // rows the periods' feet lie below the figures' feet
    std::u16string mark;
  } cases[] = {
      {"level with the figures' feet", 0, u"."},
      {"below their feet", 3, u""},
  };
  for (const auto& c : cases) {
    // Figures 14 columns wide on rows 10..39, periods 6x6, then letters whose feet rise a
    // row each.
    LineImage l = zrtest::blank_line(60, 320);
    l.fill(4, 14, 10, 40);
    l.fill(32, 6, 34 + c.drop, 40 + c.drop);
    l.fill(46, 14, 10, 40);
    l.fill(68, 6, 34 + c.drop, 40 + c.drop);
    for (int32_t i = 0; i < 8; ++i) l.fill(110 + 23 * i, 20, 7 - i, 37 - i);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    ASSERT_EQ(g_read.size(), 12u) << c.name;
    EXPECT_EQ(g_read[1], c.mark) << c.name;
    EXPECT_EQ(g_read[3], c.mark) << c.name;
  }
}

// A hyphen stands at half the x-height: a blob read as a dash wholly below the base line
// of the letters beside it is dirt, before a word ("-ein") or after it; a thin stroke there
// is an underscore and stays.
TEST_F(TextZone, DashBelowTheBaseLineIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  enum Where { kFirst, kLast, kBetween };  // the dash before the letters, after them, between them
  const struct {
    const char* name;
    int32_t top;  // the dash's first row; the letters stand on row 40
    Where where;
    std::u16string want;
    int32_t rows = 5;  // the dash's height; it is 9 columns wide
  } cases[] = {
      {"at half height, first", 22, kFirst, u"-"},
      {"below the base line, first", 41, kFirst, u""},
      {"touching the base line, first", 38, kFirst, u"-"},
      {"below the base line, last", 42, kLast, u""},
      {"a thin stroke below the base line", 42, kLast, u"-", 2},  // an underscore
      {"a thin stroke below the letters around it", 41, kBetween, u"_", 2},
      {"a thin stroke touching the letters around it", 38, kBetween, u"-", 2},
      {"at half height, between letters", 22, kBetween, u"-"},
  };
  for (const auto& c : cases) {
    LineImage l = zrtest::blank_line(50, 80);
    const int32_t dash_x = c.where == kFirst ? 4 : c.where == kLast ? 46 : 19;
    const int32_t letter_x[2] = {c.where == kFirst ? 16 : 4, c.where == kFirst ? 31 : c.where == kLast ? 19 : 31};
    l.fill(dash_x, 9, c.top, c.top + c.rows);
    for (int32_t x : letter_x) l.fill(x, 12, 10, 40);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    const std::vector<std::u16string> want = c.where == kFirst  ? std::vector<std::u16string>{c.want, u"a", u"a"}
                                             : c.where == kLast ? std::vector<std::u16string>{u"a", u"a", c.want}
                                                                : std::vector<std::u16string>{u"a", c.want, u"a"};
    EXPECT_EQ(g_read, want) << c.name;
  }
}

// A square bracket reaches down to the descenders. One read beside a letter, its foot level
// with the letter's, is an l whose foot curls out ("Vie[zah[" for "Vielzahl"); one reaching
// below the letters' feet stays a bracket.
TEST_F(TextZone, BracketStandingOnTheBaseLineReadsL) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t bottom;  // the bracket's last row + 1; the letters stand on row 40
    bool first;      // the bracket before the letters, else between them
    std::u16string want;
  } cases[] = {
      {"on the base line, between letters", 40, false, u"l"},
      {"on the base line, before letters", 40, true, u"l"},
      {"down to the descenders, between letters", 49, false, u"["},
      {"down to the descenders, before letters", 49, true, u"["},
  };
  for (const auto& c : cases) {
    LineImage l = zrtest::blank_line(56, 80);
    const int32_t bracket_x = c.first ? 4 : 19;
    const int32_t letter_x[2] = {c.first ? 12 : 4, c.first ? 27 : 27};
    l.fill(bracket_x, 5, 2, c.bottom);
    for (int32_t x : letter_x) l.fill(x, 12, 10, 40);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    const std::vector<std::u16string> want = c.first ? std::vector<std::u16string>{c.want, u"a", u"a"}
                                                     : std::vector<std::u16string>{u"a", c.want, u"a"};
    EXPECT_EQ(g_read, want) << c.name;
  }
}

// A colon read after a letter whose ink reaches well below the base line and whose top
// stands well above the letter's is a comma with a speck over it: it reads ',' on the
// comma's own rows. A colon on the base line, or one piece of ink, stays as read.
TEST_F(TextZone, ColonOfACommaUnderASpeckReadsComma) {
  const struct {
    const char* name;
    std::vector<std::array<int16_t, 2>> pieces;  // rows [top, bottom) of the colon's pieces
    char16_t want;
    int16_t top;
  } cases[] = {
      {"a speck over a comma", {{3, 7}, {32, 48}}, u',', 32},
      {"a colon on the base line", {{12, 18}, {34, 40}}, u':', 12},
      {"a comma with a speck over it in one piece", {{3, 48}}, u':', 3},
      {"a comma under a dot at the x-height", {{11, 17}, {32, 48}}, u':', 11},
  };
  for (const auto& c : cases) {
    // Two letters on rows 10..39 (the base line 40), the colon in columns 34..39.
    RecordPool* comps = pool_create(MovingAllocator::table(), 8, int16_t(zr_component_record_size(60)));
    ASSERT_NE(comps, nullptr);
    auto add = [&](int16_t first, int16_t end, int16_t top, int16_t bottom) {
      LineComponent* k = zr_component(comps, pool_insert(comps, kPoolAppend));
      k->first_col = first;
      k->end_col = end;
      k->top = top;
      k->bottom = bottom;
    };
    add(4, 16, 10, 40);
    add(19, 31, 10, 40);
    for (const auto& p : c.pieces) add(34, 40, p[0], p[1]);
    PieceCandidate prev{}, colon{};
    prev.top = 10;
    prev.bottom = 40;
    colon.top = c.pieces.front()[0];
    colon.bottom = c.pieces.back()[1];
    colon.readings.count = 1;
    colon.readings.text[0] = ':';
    zr_comma_under_speck(comps, 34, 40, 30, &prev, &colon);
    EXPECT_EQ(colon.readings.text[0], c.want) << c.name;
    EXPECT_EQ(colon.top, c.top) << c.name;
    pool_destroy(comps);
  }
}

// An apostrophe is a stroke high up: a dot there read as one, under a sixth of the letter
// height, its foot over two fifths of it above the base line, is dirt ("'Pour", "GNU`General");
// a taller one stays, and so does a dot touching the glyph before it (the hook of an f broken
// off its stem). A mark read as one wholly below the base line is dirt too ("command'e",
// "déterminés'").
TEST_F(TextZone, DotReadAsAnApostropheIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t mark_x, mark_top, mark_rows;  // the mark is 3 columns wide
    std::vector<std::u16string> want;
  } cases[] = {
      {"a dot before the word", 4, 10, 3, {u"", u"a", u"a"}},
      {"an apostrophe before the word", 4, 10, 9, {u"'", u"a", u"a"}},
      {"a dot touching the letter before", 42, 10, 3, {u"a", u"a", u"'"}},
      {"a dot below the base line", 42, 41, 4, {u"a", u"a", u""}},
      {"a dot on the base line", 42, 37, 4, {u"a", u"a", u"'"}},
      {"a dot in the x-height", 44, 24, 3, {u"a", u"a", u""}},
      {"a dot just under half the height", 44, 26, 3, {u"a", u"a", u"'"}},
  };
  for (const auto& c : cases) {
    // Letters rows 10..39 at columns 10-21 and 26-37 (or 29-40 with the mark last).
    LineImage l = zrtest::blank_line(50, 80);
    const int32_t first = c.mark_x < 10 ? 10 : 14;
    l.fill(first, 12, 10, 40);
    l.fill(first + 15, 12, 10, 40);
    l.fill(c.mark_x, 3, c.mark_top, c.mark_top + c.mark_rows);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, c.want) << c.name;
  }
}

// Dirt floating over the line: a small blob whose foot stands higher above the base line
// than the letters are tall is left out whatever it reads as (a speck over a word space read
// as an apostrophe joined "ordina'ry"); an apostrophe or a comma reaching down to the letters'
// tops stays.
TEST_F(TextZone, BlobWhollyAboveTheLettersIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    const char* name;
    int32_t width, top, rows;  // the mark, at column 34
    std::u16string want;
  } cases[] = {
      {"a blob high over the letters", 4, 1, 7, u""},
      {"an apostrophe at the letters' tops", 3, 14, 7, u"'"},
      {"a mark reaching down near the tops", 4, 9, 7, u","},
      {"a tall stroke high up", 4, 0, 11, u","},
  };
  for (const auto& c : cases) {
    // Letters rows 20..39 at columns 4-15, 19-30 and 41-52.
    LineImage l = zrtest::blank_line(50, 60);
    for (const int32_t x : {4, 19, 41}) l.fill(x, 12, 20, 40);
    l.fill(34, c.width, c.top, c.top + c.rows);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.name;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", u"a", c.want, u"a"})) << c.name;
  }
}

// A blob read as a period but over two fifths of the letter height is no period.
TEST_F(TextZone, PeriodTallerThanAPeriodIsDirt) {
  zr_segment_stages() = {chain_of_components, read_components, record_readings};
  const struct {
    int32_t top;  // the mark's first row; it ends on the base line, row 40
    std::u16string want;
  } cases[] = {{26, u""}, {34, u"."}};
  for (const auto& c : cases) {
    LineImage l = zrtest::blank_line(50, 60);
    for (const auto& [x, w, top] : std::vector<std::array<int32_t, 3>>{{4, 12, 10}, {19, 12, 10}, {34, 6, c.top}})
      l.fill(x, w, top, 40);
    g_read.clear();
    EXPECT_EQ(read(l), 0) << c.top;
    EXPECT_EQ(g_read, (std::vector<std::u16string>{u"a", u"a", c.want})) << c.top;
  }
}

TEST_F(TextZone, SmallMarksGetTheLeastLineHeight) {
  LineImage dots = blocks(12, {3, 3, 3, 3, 3, 3}, {4, 4, 4, 4, 4});
  for (int32_t y = 5; y < 10; ++y)
    for (int32_t x = 0; x < dots.width(); ++x)
      if (dots.get(x, y)) dots.bits[size_t(y * dots.words + zr_line_word(dots.words, x))] &= ~zr_line_word_bit(x);
  ASSERT_EQ(read(dots), 0);
  ASSERT_FALSE(rec_.segments.empty());
  EXPECT_EQ(rec_.segments[0].line_height, 16);
  EXPECT_EQ(rec_.segments[0].width_limit, 28);
}

TEST_F(TextZone, SegmentsCarryTheirSlant) {
  LineImage l = zrtest::blank_line(60, 300);
  for (int32_t s = 0; s < 4; ++s)
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 4; ++x) l.set(20 + 12 * s + x + (59 - y) * 9 / 40, y);
  for (int32_t s = 0; s < 4; ++s)
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 4; ++x) l.set(160 + 12 * s + x, y);
  ASSERT_EQ(read(l), 0);
  ASSERT_EQ(rec_.segments.size(), 2u);
  EXPECT_EQ(rec_.segments[0].slant, 12);
  EXPECT_EQ(rec_.segments[1].slant, 0);
}

TEST_F(TextZone, GreyMasksAreNormalisedAroundTheThreshold) {
  LineImage l = blocks(16, {6, 6}, {40});
  std::vector<uint8_t> grey(size_t(l.rows * l.width()));
  std::mt19937 rng(3);
  for (int32_t y = 0; y < l.rows; ++y)
    for (int32_t x = 0; x < l.width(); ++x) {
      uint8_t& g = grey[size_t(y * l.width() + x)];
      if (y == 0) g = 255;  // outside the group
      else if (l.get(x, y)) g = uint8_t(20 + rng() % 90);
      else g = uint8_t(150 + rng() % 90);
    }
  grey[size_t(5 * l.width() + 3)] = 200;  // a light pixel of black ink
  grey[size_t(1 * l.width() + 1)] = 60;   // a dark pixel of white paper
  ASSERT_EQ(read(l, grey.data()), 0);
  ASSERT_EQ(rec_.greys.size(), 2u);
  const std::vector<uint8_t>& out = rec_.greys[0];
  for (int32_t y = 0; y < l.rows; ++y)
    for (int32_t x = 0; x < l.width(); ++x) {
      const int32_t v = out[size_t(y * l.width() + x)];
      if (y == 0) EXPECT_EQ(v, 128);
      else if (l.get(x, y)) EXPECT_LE(v, 128) << x << "," << y;
      else EXPECT_GE(v, 128) << x << "," << y;
    }
}

TEST(GreyNormalise, NoContrastLeavesTheRange) {
  LineImage l = zrtest::blank_line(2, 32);
  l.set(0, 0);
  std::vector<uint8_t> grey(64, 100);
  grey[0] = 99;  // ink 99, paper 100
  const std::vector<uint8_t> before = grey;
  int32_t t = -7, a = -7, w = -7;
  EXPECT_EQ(zr_normalise_grey(grey.data(), 2, 32, 0, 32, l.bits.data(), 4, &t, &a, &w), -1);
  EXPECT_EQ(grey, before);
  EXPECT_EQ(t, -7);
  // Ink 40, paper 200, apart: the threshold lies halfway.
  grey.assign(64, 200);
  grey[0] = 40;
  EXPECT_EQ(zr_normalise_grey(grey.data(), 2, 32, 0, 32, l.bits.data(), 4, &t, &a, &w), 0);
  EXPECT_EQ(a, 40);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(t, 120);
  EXPECT_EQ(grey[0], 0);
  EXPECT_EQ(grey[1], 255);
}

TEST(LightComponents, LeaveTheirSegment) {
  MovingAllocator::reset();
  LineImage l = blocks(10, {4, 4, 4}, {3, 3});
  RecordPool* comps = pool_create(MovingAllocator::table(), 8, int16_t(zr_component_record_size(l.rows)));
  RecordPool* segs = pool_create(MovingAllocator::table(), 8, int16_t(sizeof(WordSegment)));
  ASSERT_EQ(zr_find_components(MovingAllocator::table(), 0, l.bits.data(), l.rows, l.words, 0, l.width(), comps), 0);
  ASSERT_EQ(zr_split_segments(MovingAllocator::table(), 20, 0, l.rows, comps, segs), 0);
  ASSERT_EQ(pool_count(segs), 1);
  std::vector<uint8_t> grey(size_t(l.rows * l.width()), 200);
  for (int32_t y = 0; y < l.rows; ++y)
    for (int32_t x = 0; x < l.width(); ++x)
      if (l.get(x, y) && (x < 6 || x > 12)) grey[size_t(y * l.width() + x)] = 10;  // the middle block is light
  WordSegment* seg = zr_segment(segs, pool_first(segs));
  zr_drop_light_components(grey.data(), l.rows, l.width(), seg, comps);
  EXPECT_EQ(seg->comp_count, 2);
  EXPECT_EQ(pool_count(comps), 2);
  const LineComponent* first = zr_component(comps, seg->first_comp);
  const LineComponent* last = zr_component(comps, first->next_in_seg);
  EXPECT_EQ(last->first_col, 16);
  EXPECT_EQ(last->gap, 16 - 6);
  pool_destroy(segs);
  pool_destroy(comps);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(LineBits, ReversedRowsCropLikePlainPixels) {
  std::mt19937 rng(11);
  for (int32_t trial = 0; trial < 100; ++trial) {
    const int32_t rows = 1 + int32_t(rng() % 6), width = 8 + int32_t(rng() % 120);
    LineImage l = zrtest::blank_line(rows, width);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (rng() % 2) l.set(x, y);
    std::vector<int16_t> first(static_cast<size_t>(rows)), end(static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
      first[size_t(y)] = int16_t(rng() % uint32_t(width));
      end[size_t(y)] = int16_t(first[size_t(y)] + int32_t(rng() % uint32_t(width - first[size_t(y)] + 1)));
    }
    std::vector<uint32_t> out(size_t(rows * l.words) + 1, 0xDEADBEEF);
    int32_t w = -1;
    const int32_t r = zr_extract_row_spans(first.data(), end.data(), l.bits.data(), rows, l.words, out.data(), &w);
    int32_t lo = width, hi = 0;
    for (int32_t y = 0; y < rows; ++y)
      if (first[size_t(y)] < end[size_t(y)]) {
        lo = std::min<int32_t>(lo, first[size_t(y)]);
        hi = std::max<int32_t>(hi, end[size_t(y)]);
      }
    if (lo >= hi) {
      EXPECT_EQ(r, -1);
      continue;
    }
    ASSERT_EQ(r, 0);
    ASSERT_EQ(w, hi - lo);
    const int32_t ow = (w + 31) / 32;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < ow * 32; ++x) {
        const bool want = x < w && lo + x >= first[size_t(y)] && lo + x < end[size_t(y)] && l.get(lo + x, y);
        ASSERT_EQ(glyph_bits::get_pixel(out.data() + y * ow, x), want) << trial << ": " << x << "," << y;
      }
    // Crop a band of it in place; ink rows and columns of the result.
    const int32_t a = int32_t(rng() % uint32_t(w)), b = a + 1 + int32_t(rng() % uint32_t(w - a));
    std::vector<uint32_t> copy(out.begin(), out.begin() + rows * ow);
    int32_t cw = 0;
    ASSERT_EQ(zr_crop_columns(a, b, copy.data(), rows, w, copy.data(), &cw), 0);
    ASSERT_EQ(cw, b - a);
    const int32_t cww = (cw + 31) / 32;
    int32_t ink_l = cw, ink_e = 0, row_a = -1, row_e = -1;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cww * 32; ++x) {
        const bool want = x < cw && glyph_bits::get_pixel(out.data() + y * ow, a + x);
        ASSERT_EQ(glyph_bits::get_pixel(copy.data() + y * cww, x), want);
        if (want) {
          ink_l = std::min(ink_l, x);
          ink_e = std::max(ink_e, x + 1);
          if (row_a < 0) row_a = y;
          row_e = y + 1;
        }
      }
    int32_t got_l = -5, got_e = -5, got_a = -5, got_re = -5;
    const int32_t cols = zr_ink_column_range(copy.data(), rows, cw, &got_l, &got_e);
    const uint32_t* first_row = zr_ink_row_range(copy.data(), rows, cw, &got_a, &got_re);
    if (ink_e == 0) {
      EXPECT_EQ(cols, -1);
      EXPECT_EQ(first_row, nullptr);
      EXPECT_EQ(got_a, -5);
    } else {
      EXPECT_EQ(cols, 0);
      EXPECT_EQ(got_l, ink_l);
      EXPECT_EQ(got_e, ink_e);
      EXPECT_EQ(got_a, row_a);
      EXPECT_EQ(got_re, row_e);
      EXPECT_EQ(first_row, copy.data() + row_a * cww);
    }
  }
}

TEST(LineBits, GreySpans) {
  const int16_t first[2] = {1, 3}, end[2] = {4, 5};
  const uint8_t grey[12] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  uint8_t out[8];
  int32_t w = 0;
  ASSERT_EQ(zr_copy_grey_spans(first, end, grey, 2, 6, out, &w), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{11, 12, 13, 255, 255, 255, 23, 24}));
  ASSERT_EQ(zr_copy_grey_spans_zero(first, end, grey, 2, 6, out, &w), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{11, 12, 13, 0, 0, 0, 23, 24}));
  uint8_t inplace[12];
  std::copy(grey, grey + 12, inplace);
  ASSERT_EQ(zr_crop_grey_columns(2, 5, inplace, 2, 6, inplace, &w), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(std::vector<uint8_t>(inplace, inplace + 6), (std::vector<uint8_t>{12, 13, 14, 22, 23, 24}));
}
