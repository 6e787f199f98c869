// The whole text-zone reader on rendered lines with the generated Latin classifier data
// and the glyph banks: character accuracy of the glyphs it reports (bank readings in
// order) against the text, on lines with ordinary spacing and with letters pulled
// together until they touch, beside the single-glyph reading of every component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>  // getpid: scratch files of concurrent test runs apart

#include "data/glyphgen/render.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/base/host.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_line_bits.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_render_testing.h"
#include "engine/zonereader/zr_text_zone.h"
#include "testing/missing.h"

using zrtest::LineRenderer;
using zrtest::RenderedLine;

namespace {

ClassifierData* latin() {
  static bool host = false;
  if (!host) eng_set_host_callbacks(zeltest::CountingHost::table());
  host = true;
  return zrtest::latin_classifier(GLYPHORA_LATIN_OCR);
}

using zrtest::edit_distance;

std::string describe(const std::string& face, int32_t points) {
  return face.substr(face.find_last_of('/') + 1) + " " + std::to_string(points) + " pt";
}
// A reading for a message: ASCII as it is, anything else as '?'.
std::string ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

struct Reading {
  GlyphBankSet* set;
  std::vector<std::pair<int32_t, std::u16string>> glyphs;  // x0, first reading
};

int32_t collect(void* ctx, int32_t x0, int32_t, int32_t, int32_t, int16_t cls, int32_t, int32_t) {
  Reading* r = static_cast<Reading*>(ctx);
  UCOD text[16] = {};
  std::u16string s;
  if (cls >= 0 && bank_class_sure_text(r->set, cls, 255, 0, text, 16) == 0)
    for (int32_t k = 0; text[k]; ++k) s += char16_t(text[k]);
  r->glyphs.push_back({x0, s});
  return 0;
}

class ZoneReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!latin()) GLYPH_MISSING() << "no classifier data at " << GLYPHORA_LATIN_OCR;
    zeltest::MovingAllocator::reset();
    set = banktest::open_page_set(zeltest::MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    params = RecognitionParams{};
    params.classifier_data = latin();
    params.banks = set;
    params.resolution = 300;
    params.spacing_mode = 1;
    params.score_limit = 255;
  }
  void TearDown() override {
    if (!set) return;
    EXPECT_TRUE(banktest::close_page_set(zeltest::MovingAllocator::table(), set));
    zr_cut_stages_reset();
  }
  // The zone reader's glyphs of a line, in order.
  std::u16string read(RenderedLine& l) {
    Reading r{set, {}};
    EXPECT_EQ(zr_read_text_zone(zeltest::MovingAllocator::table(), collect, &r, &params, nullptr, l.image.bits.data(),
                                l.image.rows, l.image.words, 0, l.image.width()),
              0);
    std::u16string s;
    for (const auto& g : r.glyphs) s += g.second;
    return s;
  }
  // Every component read alone by the classifier.
  std::u16string single(RenderedLine& l) {
    const AllocatorTable* at = zeltest::MovingAllocator::table();
    RecordPool* comps = pool_create(at, 8, int16_t(zr_component_record_size(l.image.rows)));
    EXPECT_EQ(zr_find_components(at, 0, l.image.bits.data(), l.image.rows, l.image.words, 0, l.image.width(), comps),
              0);
    GlyphClassRequest req;
    int32_t cls;
    zr_line_request(&params, &req, &cls);
    std::u16string s;
    for (int16_t i = pool_first(comps); i != -1; i = pool_next(comps, i)) {
      const LineComponent* c = zr_component(comps, i);
      std::vector<int16_t> first(size_t(l.image.rows), c->first_col), end(size_t(l.image.rows), c->end_col);
      std::vector<uint32_t> glyph(size_t(l.image.rows * ((c->end_col - c->first_col + 31) / 32)) + 1);
      int32_t w = 0;
      zr_extract_row_spans(first.data(), end.data(), l.image.bits.data(), l.image.rows, l.image.words, glyph.data(),
                           &w);
      GlyphCandidates g;
      int16_t bank = -1;
      int32_t r0 = 0, r1 = 0;
      if (zr_classify_glyph(at, nullptr, params.classifier_data, &req, 0, l.image.rows, 0, nullptr, glyph.data(),
                            l.image.rows, w, w, &bank, &g, &r0, &r1) == 0 &&
          g.count > 0)
        for (int32_t u = g.start[0]; g.text[u]; ++u) s += char16_t(g.text[u]);
    }
    pool_destroy(comps);
    return s;
  }
  GlyphBankSet* set = nullptr;
  RecognitionParams params;
};

}  // namespace

TEST_F(ZoneReader, ReadsRenderedLinesAndCutsTouchingLetters) {
  const std::vector<std::string> texts = {"The quick brown fox leaps over lazy dogs", "minimum burn rnm fly warm ray"};
  LineRenderer r;
  int32_t chars = 0, errors_plain = 0, errors_touch = 0, errors_single = 0, chars_touch = 0;
  std::string worst;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      const int32_t px = LineRenderer::pixels(pt);
      for (const std::string& t : texts) {
        RenderedLine plain, touch;
        if (!r.render(t, px, 0, &plain) || !r.render(t, px, -px / 14, &touch)) continue;
        const std::u16string want = zrtest::letters_of(t);
        const int32_t e = edit_distance(read(plain), want);
        errors_plain += e;
        chars += int32_t(want.size());
        errors_touch += edit_distance(read(touch), want);
        errors_single += edit_distance(single(touch), want);
        chars_touch += int32_t(want.size());
      }
    }
  }
  const double acc_plain = 1.0 - double(errors_plain) / std::max(chars, 1);
  const double acc_touch = 1.0 - double(errors_touch) / std::max(chars_touch, 1);
  const double acc_single = 1.0 - double(errors_single) / std::max(chars_touch, 1);
  std::printf("character accuracy: ordinary lines %.3f (%d chars); touching letters: zone reader %.3f, components "
              "read alone %.3f\n",
              acc_plain, chars, acc_touch, acc_single);
  EXPECT_GT(acc_touch, acc_single);
  EXPECT_GT(acc_plain, 0.82);
}

// Letters broken apart, as a worn or thinly printed scan breaks them: a white column down
// the middle of every "o" leaves two pieces that read alone as "(" and ")". The merge
// passes read the two together as the whole letter, and the lattice prefers it. Letters
// beside their commas and periods (pieces of unequal height), or beside each other, are
// not merged: read as one glyph such a pair reads as a single letter and a glyph is lost.
TEST_F(ZoneReader, BrokenLettersReadWholeAndMarksStayApart) {
  const std::string broken_text = "no color too good so do look", marks_text = "at 1.1, l, d. il. f, all.";
  LineRenderer r;
  int32_t broken = 0, whole = 0, parens = 0, lines = 0, mark_lines = 0, glyphs_lost = 0;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      RenderedLine l, m;
      if (!r.render(broken_text, LineRenderer::pixels(pt), 0, &l) || !r.render(marks_text, LineRenderer::pixels(pt), 0, &m))
        continue;
      for (size_t i = 0; i < broken_text.size(); ++i) {
        if (broken_text[i] != 'o') continue;
        const int32_t mid = (l.ink_first[i] + l.ink_end[i]) / 2;
        for (int32_t y = 0; y < l.image.rows; ++y)
          l.image.bits[size_t(y * l.image.words + zr_line_word(l.image.words, mid))] &= ~zr_line_word_bit(mid);
      }
      // Only lines where the cut really left the pieces apart count.
      if (single(l).find(u"()") != std::u16string::npos) {
        ++lines;
        const std::u16string got = read(l);
        for (char c : broken_text) broken += c == 'o';
        for (char16_t c : got) whole += c == u'o' || c == u'O' || c == u'0';
        for (size_t k = 0; k + 1 < got.size(); ++k) parens += got[k] == u'(' && got[k + 1] == u')';
      }
      // Every glyph of the second line is read on its own, whatever it reads as.
      ++mark_lines;
      const std::u16string got = read(m), want = zrtest::letters_of(marks_text);
      if (got.size() < want.size()) {
        glyphs_lost += int32_t(want.size() - got.size());
        std::printf("  %s: %s\n", describe(face, pt).c_str(), ascii(got).c_str());
      }
    }
  }
  std::printf("%d lines with broken letters: %d of %d read whole, %d read as \"()\"; %d lines with marks: %d glyphs lost\n",
              lines, whole, broken, parens, mark_lines, glyphs_lost);
  ASSERT_GT(lines, 4);
  EXPECT_GE(whole * 10, broken * 9);
  EXPECT_LE(parens * 20, broken);
  EXPECT_EQ(glyphs_lost, 0);
}

namespace {

// Parts the top of every `letter` of `text` from its stem: `columns` white columns just right
// of the stem, whose right edge is taken on the row `stem_row` picks, from the glyph's top
// down to the row `last_row` picks (both from the glyph's top and bottom rows).
template <class StemRow, class LastRow>
void part_from_stem(RenderedLine* l, const std::string& text, char letter, int32_t columns, StemRow stem_row,
                    LastRow last_row) {
  const int32_t width = l->image.width();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != letter) continue;
    int32_t top = l->image.rows, bottom = 0;
    for (int32_t p : l->ink[i]) {
      top = std::min(top, p / width);
      bottom = std::max(bottom, p / width);
    }
    const int32_t at = stem_row(top, bottom);
    int32_t stem = -1;
    for (int32_t p : l->ink[i])
      if (p / width == at) stem = std::max(stem, p % width);
    for (int32_t y = top; y <= last_row(top, bottom); ++y)
      for (int32_t x = stem + 1; x <= stem + columns; ++x)
        l->image.bits[size_t(y * l->image.words + zr_line_word(l->image.words, x))] &= ~zr_line_word_bit(x);
  }
}

}  // namespace

// A thickened scan can part the ball of an "f" from its stem: the ball alone reads as a
// backtick or an apostrophe. The stem with its bar reaches under the ball, so the two
// pieces share columns; the merge passes read them together as the "f". Apostrophes
// beside letters stand apart from them and stay.
TEST_F(ZoneReader, BrokenOffBallOfAnFReadsWhole) {
  const std::string text = "affiche fort effet", marks = "qu'il s'en n'a";
  LineRenderer r;
  int32_t lines = 0, fs = 0, read_f = 0, ticks = 0, glyphs_lost = 0;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      RenderedLine l, m;
      if (!r.render(text, LineRenderer::pixels(pt), 0, &l) || !r.render(marks, LineRenderer::pixels(pt), 0, &m)) continue;
      // Two white columns just right of the stem (its right edge low down, where the stem
      // stands alone) through the top quarter of every "f".
      part_from_stem(&l, text, 'f', 2, [](int32_t top, int32_t bottom) { return bottom - (bottom - top) / 5; },
                     [](int32_t top, int32_t bottom) { return top + (bottom - top) / 4; });
      // Only lines where the cut really parted the balls count.
      if (single(l).size() <= zrtest::letters_of(text).size()) continue;
      ++lines;
      const std::u16string got = read(l), got_marks = read(m);
      for (char c : text) fs += c == 'f';
      for (char16_t c : got) {
        read_f += c == u'f';
        ticks += c == u'`' || c == u'\'' || c > 127;
      }
      const size_t want_marks = zrtest::letters_of(marks).size();
      if (got_marks.size() < want_marks) glyphs_lost += int32_t(want_marks - got_marks.size());
      if (got.find(u"ff") == std::u16string::npos)
        std::printf("  %s: %s | %s\n", describe(face, pt).c_str(), ascii(got).c_str(), ascii(got_marks).c_str());
    }
  }
  std::printf("%d lines with parted balls: %d of %d f read, %d ticks read; %d glyphs lost beside apostrophes\n", lines,
              read_f, fs, ticks, glyphs_lost);
  ASSERT_GT(lines, 4);
  EXPECT_GE(read_f * 4, fs * 3);
  EXPECT_LE(ticks, lines);
  EXPECT_EQ(glyphs_lost, 0);
}

// A thickened scan can part the arm of an "r" from its stem by a column: the arm alone
// reads as a period or a tick and the stem as an l. The arm stands on the stem's top right,
// a column from it; the merge passes read the two as the "r". Apostrophes beside letters
// stand further apart and stay.
TEST_F(ZoneReader, ArmOfAnRPartedByAColumnReadsWhole) {
  const std::string text = "utiliser ordre partir", marks = "qu'il s'en n'a";
  LineRenderer r;
  int32_t lines = 0, rs = 0, read_r = 0, glyphs_lost = 0;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      RenderedLine l, m;
      if (!r.render(text, LineRenderer::pixels(pt), 0, &l) || !r.render(marks, LineRenderer::pixels(pt), 0, &m)) continue;
      // One white column just right of the stem (its right edge half way down, where the
      // stem stands alone) through the top half of every "r".
      auto mid = [](int32_t top, int32_t bottom) { return (top + bottom) / 2; };
      part_from_stem(&l, text, 'r', 1, mid, mid);
      // Only lines where the column really parted the arms count.
      if (single(l).size() <= zrtest::letters_of(text).size()) continue;
      ++lines;
      const std::u16string got = read(l), got_marks = read(m);
      for (char c : text) rs += c == 'r';
      for (char16_t c : got) read_r += c == u'r';
      const size_t want_marks = zrtest::letters_of(marks).size();
      if (got_marks.size() < want_marks) glyphs_lost += int32_t(want_marks - got_marks.size());
      if (got.find(u"rdr") == std::u16string::npos)
        std::printf("  %s: %s | %s\n", describe(face, pt).c_str(), ascii(got).c_str(), ascii(got_marks).c_str());
    }
  }
  std::printf("%d lines with parted arms: %d of %d r read; %d glyphs lost beside apostrophes\n", lines, read_r, rs,
              glyphs_lost);
  ASSERT_GT(lines, 4);
  EXPECT_GE(read_r * 4, rs * 3);
  EXPECT_EQ(glyphs_lost, 0);
}

// An italic f descends below the line, where an upright f stands on it: beside its
// neighbours it still reads as f, and is not left out of the word nor read as a bracket.
TEST_F(ZoneReader, DescendingItalicFReadsAsF) {
  const std::string text = "printf ./foo.gz after of";
  LineRenderer r;
  int32_t lines = 0, fs = 0, read_f = 0;
  for (const std::string& face : zrtest::line_test_faces(true)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {10, 12}) {
      RenderedLine l;
      if (!r.render(text, LineRenderer::pixels(pt), 0, &l)) continue;
      // Only faces whose f reaches below the baseline (the bottom of the "o").
      int32_t o_bottom = 0, f_bottom = 0;
      const int32_t width = l.image.width();
      for (int32_t p : l.ink[text.find('o')]) o_bottom = std::max(o_bottom, p / width);
      for (int32_t p : l.ink[text.find('f')]) f_bottom = std::max(f_bottom, p / width);
      if (f_bottom < o_bottom + 3) continue;
      ++lines;
      const std::u16string got = read(l);
      for (char c : text) fs += c == 'f';
      int32_t n = 0;
      for (char16_t c : got) n += c == u'f';
      read_f += n;
      if (n < 4) std::printf("  %s: %s\n", describe(face, pt).c_str(), ascii(got).c_str());
    }
  }
  std::printf("%d lines with a descending f: %d of %d f read\n", lines, read_f, fs);
  ASSERT_GT(lines, 2);
  EXPECT_GE(read_f * 10, fs * 8);
}

// A guillemet is two chevrons: in many faces they part into two pieces that each read
// alone as "{" or "(" at least as well as the whole reads as the guillemet. Small beside
// the letters, they are no brackets: the reader gives the guillemets, not two braces each.
TEST_F(ZoneReader, GuillemetsInTwoPiecesReadWhole) {
  const std::string text = "dit \xab upgrade \xbb ici";
  LineRenderer r;
  int32_t lines = 0, whole = 0;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    for (int32_t pt : {9, 10}) {
      RenderedLine l;
      if (!r.render(text, LineRenderer::pixels(pt), 0, &l)) continue;
      // Only faces whose chevrons lie apart (more components than characters) count.
      if (single(l).size() <= size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }))) continue;
      ++lines;
      const std::u16string got = read(l);
      const bool left = got.find(u"<<") != std::u16string::npos || got.find(u'\xab') != std::u16string::npos;
      const bool right = got.find(u">>") != std::u16string::npos || got.find(u'\xbb') != std::u16string::npos;
      whole += left && right;
      if (!(left && right)) std::printf("  %s: %s\n", describe(face, pt).c_str(), ascii(got).c_str());
    }
  }
  std::printf("%d lines with guillemets in pieces: both read whole on %d\n", lines, whole);
  ASSERT_GT(lines, 4);
  EXPECT_GE(3 * whole, 2 * lines);
}

// Dirt on a scan: a round speck in the space between two words, two thirds up the small
// letters or hanging below their base line, or on the base line far beyond the last word,
// reads alone as a period. A period sits on the base line at the end of its word, so the
// reader leaves such a speck out and keeps the real period of the line.
TEST_F(ZoneReader, FloatingSinkingOrStraySpeckIsNoPeriod) {
  const std::string text = "see the package. Then            ";  // room after the last word
  enum Place { kAbove, kBelow, kFar };
  const char* const names[] = {"above", "below", "far"};
  LineRenderer r;
  for (const Place place : {kAbove, kBelow, kFar}) {
    int32_t lines = 0, periods = 0, specks_read = 0;
    for (const std::string& face : zrtest::line_test_faces(false)) {
      if (!r.open(face)) continue;
      for (int32_t pt : {10, 12}) {
        RenderedLine l;
        if (!r.render(text, LineRenderer::pixels(pt), 0, &l)) continue;
        // The base line and the x-height from the "e" of "the"; the speck in the space after
        // it, or six x-heights after the "n" of "Then".
        const size_t e = text.find("the ") + 2, n = text.find("Then") + 3;
        int32_t top = l.image.rows, base = 0;
        for (int32_t p : l.ink[e]) {
          top = std::min(top, p / l.image.width());
          base = std::max(base, p / l.image.width());
        }
        const int32_t radius = std::max(2, (base - top) / 6);
        const int32_t cx = place == kFar ? l.ink_end[n] + 6 * (base - top) : (l.ink_end[e] + l.ink_first[e + 2]) / 2;
        const int32_t cy = place == kBelow  ? base + radius + 2 + (base - top) / 5
                           : place == kFar ? base - radius
                                           : base - 2 * (base - top) / 3;
        ASSERT_LT(cx + radius, l.image.width());
        for (int32_t y = cy - radius; y <= cy + radius; ++y)
          for (int32_t x = cx - radius; x <= cx + radius; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) l.image.set(x, y);
        ++lines;
        const std::u16string got = read(l);
        const int32_t k = int32_t(std::count(got.begin(), got.end(), u'.'));
        periods += k >= 1;
        specks_read += k > 1;
        if (k != 1) std::printf("  %s: %s\n", describe(face, pt).c_str(), ascii(got).c_str());
      }
    }
    std::printf("speck %s: %d lines, the period read on %d, the speck read as a period on %d\n", names[place], lines,
                periods, specks_read);
    ASSERT_GT(lines, 4);
    EXPECT_EQ(specks_read, 0) << names[place];
    EXPECT_GE(periods * 10, lines * 9) << names[place];
  }
}

// Grey documents (kind 9): the line's grey mask is normalised per segment and every glyph
// is read from its grey window; a field window reads one glyph.
TEST_F(ZoneReader, GreyLinesAndFieldWindows) {
  LineRenderer r;
  const std::string t = "Grey pages read well";
  int32_t errors = 0, chars = 0;
  for (const std::string& face : zrtest::line_test_faces(false)) {
    if (!r.open(face)) continue;
    RenderedLine l;
    if (!r.render(t, LineRenderer::pixels(11), 0, &l)) continue;
    for (uint8_t& g : l.grey) g = std::min<uint8_t>(g, 254);  // 255 would mark pixels outside the group
    params.recognition_mode = 9;
    Reading rd{set, {}};
    ASSERT_EQ(zr_read_text_zone(zeltest::MovingAllocator::table(), collect, &rd, &params, l.grey.data(),
                                l.image.bits.data(), l.image.rows, l.image.words, 0, l.image.width()),
              0);
    std::u16string got;
    for (const auto& g : rd.glyphs) got += g.second;
    errors += edit_distance(got, zrtest::letters_of(t));
    chars += int32_t(zrtest::letters_of(t).size());
  }
  const double acc = 1.0 - double(errors) / std::max(chars, 1);
  std::printf("grey lines (kind 9): character accuracy %.3f (%d chars)\n", acc, chars);
  EXPECT_GT(acc, 0.6);
  // One glyph in a field window (line-image layout, changed in place).
  ASSERT_TRUE(r.open(zrtest::line_test_faces(false).front()));
  RenderedLine w;
  ASSERT_TRUE(r.render("A", LineRenderer::pixels(14), 0, &w));
  params.recognition_mode = 18;
  int32_t left = -1, end = -1, top = -1, bottom = -1, count = 0;
  UCOD codes[4] = {};
  uint8_t scores[4] = {};
  ASSERT_EQ(zr_classify_window(zeltest::MovingAllocator::table(), &params, nullptr, w.image.bits.data(), w.image.rows,
                               w.image.width(), &left, &end, &top, &bottom, 4, &count, codes, scores),
            0);
  ASSERT_GE(count, 1);
  EXPECT_EQ(codes[0], 'A');
  EXPECT_EQ(left, w.ink_first[0]);
  EXPECT_EQ(end, w.ink_end[0]);
}

// A picture beside the text of a line (500 rows x 600 columns of ink, too large for any
// glyph) gets no readings and costs the line nothing.
TEST_F(ZoneReader, PictureInALineCostsNoText) {
  LineRenderer r;
  ASSERT_TRUE(r.open(zrtest::line_test_faces(false).front()));
  RenderedLine text;
  ASSERT_TRUE(r.render("minimum", LineRenderer::pixels(12), 0, &text));
  const int32_t w = text.image.width();
  zrtest::LineImage l = zrtest::blank_line(500, w + 700);
  for (int32_t y = 0; y < text.image.rows; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (text.image.get(x, y)) l.set(x, y + 200);
  for (int32_t y = 0; y < 500; ++y)
    for (int32_t x = w + 50; x < w + 650; ++x) l.set(x, y);
  Reading rd{set, {}};
  ASSERT_EQ(zr_read_text_zone(zeltest::MovingAllocator::table(), collect, &rd, &params, nullptr, l.bits.data(), l.rows,
                              l.words, 0, l.width()),
            0);
  std::u16string got;
  for (const auto& g : rd.glyphs)
    if (g.first < w) got += g.second;
  EXPECT_LE(edit_distance(got, u"minimum"), 2);
}


// Corpus pages of one column: every band of inked rows is handed to the reader as a line
// (the zone a person would draw round each printed line); the glyphs' readings, in order,
// against the page's ground truth (white space left out on both sides).
TEST_F(ZoneReader, CorpusPagesLineByLine) {
  const char* dir = std::getenv("GLYPHORA_CORPUS_DIR");
  const std::string corpus = dir ? dir : "/work/shared/corpus";
  int32_t pages = 0;
  for (const char* name : {"p01", "p03", "p04", "p05", "p14", "p15"}) {
    const std::string pbm = testing::TempDir() + "zr_page." + std::to_string(getpid()) + ".pbm";
    if (std::system(("tifftopnm '" + corpus + "/" + name + ".tif' > '" + pbm + "' 2>/dev/null").c_str()) != 0)
      continue;
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    int32_t cols = 0, rows = 0;
    in >> magic >> cols >> rows;
    in.get();
    if (magic != "P4") continue;
    const int32_t bpr = (cols + 7) / 8, words = (cols + 31) / 32;
    std::vector<uint8_t> bits(size_t(bpr) * size_t(rows));
    in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size()));
    std::ifstream gt(corpus + "/" + name + ".txt");
    const std::string truth((std::istreambuf_iterator<char>(gt)), std::istreambuf_iterator<char>());
    auto inked = [&](int32_t r) {
      for (int32_t i = 0; i < bpr; ++i)
        if (bits[size_t(r) * bpr + i]) return true;
      return false;
    };
    std::u16string got;
    int32_t lines = 0, glyphs = 0;
    for (int32_t r = 0; r < rows;) {
      if (!inked(r)) {
        ++r;
        continue;
      }
      int32_t e = r;
      while (e < rows && inked(e)) ++e;
      const int32_t y0 = std::max(0, r - 2), y1 = std::min(rows, e + 2), h = y1 - y0;
      r = e;
      if (h > kZrMaxLineRows) continue;
      // The band in the reader's layout: each row's bytes in reverse order.
      std::vector<uint32_t> line(size_t(h) * words, 0);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(line.data() + size_t(y) * words);
        for (int32_t i = 0; i < bpr; ++i) dst[4 * words - 1 - i] = bits[size_t(y0 + y) * bpr + i];
      }
      Reading rd{set, {}};
      ASSERT_EQ(zr_read_text_zone(zeltest::MovingAllocator::table(), collect, &rd, &params, nullptr, line.data(), h,
                                  words, 0, cols),
                0)
          << name << " row " << y0;
      for (const auto& g : rd.glyphs) got += g.second;
      glyphs += int32_t(rd.glyphs.size());
      ++lines;
    }
    const std::u16string want = zrtest::letters_of(truth);
    const double acc = 1.0 - double(edit_distance(got, want)) / std::max<size_t>(want.size(), 1);
    std::printf("%s: %d bands, %d glyphs, %zu characters of ground truth, character accuracy %.3f\n", name, lines,
                glyphs, want.size(), acc);
    EXPECT_GT(acc, 0.7) << name;
    ++pages;
  }
  if (pages == 0) GLYPH_MISSING() << "no corpus pages at " << corpus;
}

// The italic 2 of a Century-like face has a ball terminal over the left end of its foot: a
// cut through it leaves a part that reads "!" or ":" beside a right part that reads 2. The
// 2 reads whole, with no mark before it, and the page's bank does not learn the pair.
TEST_F(ZoneReader, ItalicTwoWithABallTerminalReadsWhole) {
  const std::string face = "/usr/share/fonts/opentype/urw-base35/C059-Italic.otf", text = "libreadline2 12.1-1 2";
  LineRenderer r;
  if (!r.open(face)) GLYPH_MISSING() << "no face " << face;
  for (int32_t pt : {9, 10, 11}) {
    RenderedLine l;
    ASSERT_TRUE(r.render(text, LineRenderer::pixels(pt), 0, &l));
    if (single(l).find(u"2") == std::u16string::npos) continue;  // the whole 2 unread alone
    const std::string got = ascii(read(l));
    EXPECT_EQ(std::count(got.begin(), got.end(), '2'), 3) << describe(face, pt) << ": " << got;
    EXPECT_EQ(got.find_first_of("!:"), std::string::npos) << describe(face, pt) << ": " << got;
  }
}
