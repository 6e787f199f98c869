// The line band separator on one-line bands of rendered text: several faces at 10, 12 and
// 14 pt at 300 dpi, the line above heavy in descenders and the line below in ascenders,
// both reaching into the band. With ordinary line spacing the band's own line keeps every
// pixel and the neighbours' ink goes; with the lines set so tight that their strokes
// touch, no letter of the own line loses more than a sliver where the cut passes through
// a touching stroke.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "engine/pageanalysis/band_separate.h"
#include "engine/pageanalysis/band_testing.h"
#include "engine/testing/moving_allocator.h"

using namespace bandtest;  // NOLINT: the band helpers

namespace {

// Letter boxes of a rendered line: each letter's pixels in an image of its own.
struct Line {
  std::vector<Bits> letters;
};

// Sets `text` on the baseline into `img` (and each letter into the line's list).
Line set_text(glyphgen::Renderer& r, int32_t px, const std::string& text, int32_t baseline, Bits& img) {
  Line line;
  glyphgen::Degrade plain;
  int32_t x = px / 4;
  for (char ch : text) {
    if (ch == ' ') {
      x += px / 3;
      continue;
    }
    glyphgen::Sample s;
    if (!r.render(uint16_t(uint8_t(ch)), px, plain, &s)) continue;
    if (x + s.w >= img.w - px / 4) break;
    Bits letter(img.w, img.h);
    const int32_t words = (s.w + 31) / 32;
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t c = 0; c < s.w; ++c)
        if (s.bits[size_t(y * words + c / 32)] & (0x80000000u >> (c % 32))) {
          dot(img, x + c, baseline - s.top + y);
          dot(letter, x + c, baseline - s.top + y);
        }
    line.letters.push_back(std::move(letter));
    x += s.w + px / 12 + 1;
  }
  return line;
}

struct Outcome {
  int32_t contacts = 0;  // own pixels with a neighbour's pixel beside them
  int32_t own_ink = 0, own_lost = 0, worst_letter_lost_permille = 0, other_ink = 0, other_left = 0;
};

Outcome separate(const std::string& font, int32_t points, int32_t pitch_percent) {
  glyphgen::Renderer r;
  Outcome o;
  if (!r.open(font)) return o;
  const int32_t px = points * 300 / 72;
  const int32_t pitch = px * pitch_percent / 100;
  // The band: one pitch and a half, the own line's x-height band in the middle.
  const int32_t rows = pitch * 3 / 2, baseline = rows / 2 + px / 5;
  Bits img(1400, rows);
  Bits others(1400, rows);
  const Line own = set_text(r, px, "Typesetting a quick lazy line", baseline, img);
  Bits above(1400, rows), below(1400, rows);
  set_text(r, px, "pygmy jigsaw quaggy gypsy jay", baseline - pitch, above);
  set_text(r, px, "Thick bold fluff hid Kafka", baseline + pitch, below);
  for (size_t i = 0; i < img.bits.size(); ++i) {
    others.bits[i] = uint8_t((above.bits[i] | below.bits[i]) & ~img.bits[i]);
    img.bits[i] |= others.bits[i];
  }
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < img.w; ++x)
      if (black(img, x, y) && !black(others, x, y) && (black(others, x, y - 1) || black(others, x, y + 1) || black(others, x - 1, y) || black(others, x + 1, y)))
        ++o.contacts;
  std::vector<uint8_t> mask(img.bits.size(), 0);
  zeltest::MovingAllocator::reset();
  EXPECT_EQ(band_line_mask(zeltest::MovingAllocator::table(), img.data(), img.h, img.w, img.bpr, 300,
                           mask.data()),
            0);
  EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
  for (const Bits& letter : own.letters) {
    const int32_t n = ink(letter), kept = kept_of(img, letter);
    o.own_ink += n;
    o.own_lost += n - kept;
    const int32_t permille = n ? (n - kept) * 1000 / n : 0;
    if (permille > o.worst_letter_lost_permille) o.worst_letter_lost_permille = permille;
  }
  o.other_ink = ink(others);
  o.other_left = kept_of(img, others);
  return o;
}

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf",
};

TEST(BandRender, OrdinarySpacingKeepsTheLineAndDropsTheNeighbours) {
  for (const char* font : kFonts)
    for (int32_t points : {10, 12, 14})
      for (int32_t pitch : {100, 110, 120}) {
        SCOPED_TRACE(::testing::Message() << font << " " << points << " pt, pitch " << pitch << "%");
        const Outcome o = separate(font, points, pitch);
        if (o.own_ink == 0) continue;  // face not installed
        EXPECT_EQ(o.own_lost, 0);
        EXPECT_LE(o.other_left * 200, o.other_ink) << o.other_left << " neighbour pixels left";
      }
}

// Lines so tight that descenders and ascenders touch: no white channel separates them
// there, so the cut may take a sliver of a touching letter, but the line stays.
TEST(BandRender, TouchingStrokesKeepTheLine) {
  int32_t touching = 0;
  for (const char* font : kFonts)
    for (int32_t points : {10, 12, 14})
      for (int32_t pitch : {96, 98}) {
        SCOPED_TRACE(::testing::Message() << font << " " << points << " pt, pitch " << pitch << "%");
        const Outcome o = separate(font, points, pitch);
        if (o.own_ink == 0) continue;
        touching += o.contacts > 0;
        EXPECT_LE(o.own_lost * 10, o.own_ink) << "own ink lost";
      }
  EXPECT_GT(touching, 6);
}

}  // namespace
