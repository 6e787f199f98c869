// The size of a page's body text, measured on its own bilevel image, and the enlargement
// that brings small text into the range the classifier reads well.
//
// The measure is the most frequent height among the page's letter-like connected
// components (8-connected black, neither specks nor rules nor blocks): on a page of text
// most letters are small letters without ascender or descender, so the peak sits at the
// body text's x-height, whatever the titles, figures and noise add around it. The plan
// turns that height into an enlargement (a ratio num/den) and the resolution to tell the
// engine. The enlargement resamples grey and colour pages to grey by bilinear
// interpolation, before binarisation, so that the binarisation sees the small letters'
// strokes and gaps at a size it keeps; bilevel pages the same way with the result
// thresholded halfway, so that strokes keep their weight at fractional factors.
#pragma once
#include <cstdint>
#include <vector>

struct TextSize {
  int32_t x_height = 0;  // pixels; 0 when the page holds too few letter-like components to tell
  int32_t letters = 0;   // letter-like components counted
};

// Measures a bilevel image (1 black, bit 7 leftmost, `stride` bytes a row).
TextSize ts_measure(const uint8_t* bits, int32_t width, int32_t rows, int32_t stride);

// The x-height the classifier reads best: small letters of 10- to 11-point type at 300 dpi,
// the middle of the range its glyphs were made at. Smaller text is enlarged to reach it.
constexpr int32_t kTsAimXHeight = 22;
// Below these x-heights text is enlarged. A grey page loses its small letters' thin strokes
// and narrow gaps when binarised at their own size, and enlarging the grey first keeps them;
// a bilevel page has nothing more to give than size, and its clean text reads down to
// smaller sizes.
constexpr int32_t kTsSmallXHeightGrey = 16;
constexpr int32_t kTsSmallXHeightBilevel = 13;
// Physical x-height of ordinary body text (10-point type) in 1/100 point: a page that
// states no resolution is taken at the resolution that gives its text this x-height.
constexpr int32_t kTsBodyXHeightCentipoints = 450;
constexpr int32_t kTsMinResolution = 50;
// Largest enlargement in quarters, and the largest enlarged page in grey bytes.
constexpr int32_t kTsMaxFactorQuarters = 12;
constexpr int64_t kTsMaxEnlargedBytes = 24LL * 1024 * 1024;

struct TextScale {
  int32_t num = 1, den = 1;  // enlarge by num / den (1 / 1: the page stays as it is)
  int32_t resolution = 300;  // the resolution to tell the engine for the page as enlarged
};

// The enlargement of a page of width x rows pixels, grey (before binarisation) or bilevel,
// whose text measures `size` at `resolution` dpi (`stated`: the file or the user gave it;
// otherwise it is a default that the text's size overrules, except that a page enlarged
// for small text is told at least the default enlarged). With no text measured the page
// stays as it is at the resolution given.
TextScale ts_plan(const TextSize& size, int32_t width, int32_t rows, int32_t resolution, bool stated, bool grey);

// n pixels after the enlargement.
int32_t ts_scaled(int32_t n, const TextScale& s);

// Enlarges a page in memory as planned, by bilinear interpolation between pixel centres.
// `type` is the binarisation's: 1 grey, 3 colour (red, green, blue), or 0 bilevel (1 black,
// bit 7 leftmost); rows of `stride` bytes. A grey or colour page comes back as grey bytes,
// ts_scaled(width) a row without padding; a bilevel one as 1-bit rows of
// bm_stride_for(ts_scaled(width)) bytes, black where the interpolated ink covers at least
// half the pixel. Empty for a bad page or plan.
std::vector<uint8_t> ts_enlarge_page(const uint8_t* pixels, int32_t type, int32_t width, int32_t rows, int32_t stride,
                                     const TextScale& s);
