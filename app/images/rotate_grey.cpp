// Three-shear rotation of grey and colour images.
#include "app/images/rotate_grey.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Shear factors of slope s/512 with theta = atan(s/512): k = -tan(theta/2) for the row
// shears, sigma = sin(theta) for the column shear. Written with sqrt and the four basic
// operations only, which IEEE double gives bit for bit on every build.
struct Factors {
  double k, sigma;
};
// Uses tan(theta/2) = u / (1 + r) and sin(theta) = u / r. For s = 96, u = 0.1875 and r is about
// 1.0174, which gives k of about -0.0929 and sigma of about 0.1843.
Factors shear_factors(int32_t s) {
  const double u = s / 512.0;
  const double r = std::sqrt(1.0 + u * u);
  return {-u / (1.0 + r), u / r};
}

// The shift at the middle of the last line, rounded down before the sign is dropped. 100 lines at
// -0.0929 give -9.24, so 10 extra pixels; at +0.1843 they give 18.34, so 18.
inline int32_t widening(int32_t lines, double factor) {
  return int32_t(std::fabs(std::floor((lines - 0.5) * factor)));
}

struct Sizes {
  int32_t w1, h1, w2;
};
// Each size feeds the next: the widened rows set the number of columns, and the lengthened columns
// the number of rows for the last shear. rot_rotate_shear follows the same chain, so its check
// against these sizes covers all three passes.
Sizes shear_sizes(int32_t s, int32_t height, int32_t width) {
  const Factors f = shear_factors(s);
  Sizes z{};
  z.w1 = width + widening(height, f.k);
  z.h1 = height + widening(z.w1, f.sigma);
  z.w2 = z.w1 + widening(z.h1, f.k);
  return z;
}

// Pixel formats: N bytes per pixel; channels mixed with weights out of `kScale`.
template <int N>
struct Pixel {
  static constexpr int32_t kScale = 256;
  static void mix(const uint8_t* cur, const uint8_t* left, int32_t t, uint8_t* out) {
    // t is the share of the left neighbour: 200 beside 100 with t = 64 gives 200 - 50 + 25 = 175.
    // Equal neighbours come out unchanged, because the same truncated product is taken off and
    // added back.
    for (int c = 0; c < N; ++c) out[c] = uint8_t(cur[c] - (t * cur[c]) / 256 + (t * left[c]) / 256);
  }
};
template <>
struct Pixel<2> {
  // The channels have five bits, so the weight has 32 steps as well.
  static constexpr int32_t kScale = 32;
  static void mix(const uint8_t* cur, const uint8_t* left, int32_t t, uint8_t* out) {
    // The pixel is stored high byte first, with channels at bits 10, 5 and 0. Bit 15 is not
    // carried over, so a mixed pixel has it clear.
    const int32_t a = (cur[0] << 8) | cur[1], b = (left[0] << 8) | left[1];
    int32_t v = 0;
    for (int shift = 10; shift >= 0; shift -= 5) {
      const int32_t ca = (a >> shift) & 31, cb = (b >> shift) & 31;
      v |= (ca - (t * ca) / 32 + (t * cb) / 32) << shift;
    }
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v);
  }
};

// One shear; `step` is the distance between neighbouring pixels of a line and `advance`
// the distance between lines, both in pixels.
template <int N>
int32_t shear(uint8_t fill, uint8_t* buffer, int32_t step, int32_t advance, int32_t lines, int32_t length,
              double factor, int32_t* new_length) {
  const int32_t e = widening(lines, factor);
  const int32_t out_len = length + e;
  // Negative factors give negative shifts; adding e brings them into range, with the last line at
  // 0.
  const int32_t g = factor < 0 ? e : 0;
  *new_length = out_len;
  // The sheared line is built apart from the buffer, since writing in place would destroy pixels
  // still to be read. At least one pixel is requested because malloc(0) may return null.
  auto* line = static_cast<uint8_t*>(std::malloc(size_t(out_len > 0 ? out_len : 1) * N));
  if (!line) return -1;
  for (int32_t i = 0; i < lines; ++i) {
    const double h = (i + 0.5) * factor;
    const double m = std::floor(h);
    const int32_t t = int32_t((h - m) * Pixel<N>::kScale);
    int32_t lead = int32_t(m) + g;
    // Keeping the lead within 0..e guarantees that lead + length fits in the scratch line.
    if (lead < 0) lead = 0;
    if (lead > e) lead = e;
    uint8_t* src = buffer + int64_t(i) * advance * N;
    std::memset(line, fill, size_t(out_len) * N);
    if (length > 0) {
      uint8_t* o = line + int64_t(lead) * N;
      // The first pixel has no left neighbour, so it is copied without mixing.
      std::memcpy(o, src, N);
      for (int32_t j = 1; j < length; ++j)
        Pixel<N>::mix(src + int64_t(j) * step * N, src + int64_t(j - 1) * step * N, t, o + int64_t(j) * N);
    }
    // Writes out_len pixels back, more than were read, so the caller must have left room for the
    // growth in the buffer.
    for (int32_t j = 0; j < out_len; ++j) std::memcpy(src + int64_t(j) * step * N, line + int64_t(j) * N, N);
  }
  std::free(line);
  return 0;
}

template <int N>
int32_t row_kernel(uint8_t fill, uint8_t* buffer, int32_t stride, int32_t lines, int32_t length, double factor,
                   int32_t* new_length) {
  return shear<N>(fill, buffer, 1, stride, lines, length, factor, new_length);
}
// The same shear with the distances swapped: neighbours lie a stride apart and the lines are
// adjacent columns.
template <int N>
int32_t column_kernel(uint8_t fill, uint8_t* buffer, int32_t stride, int32_t lines, int32_t length, double factor,
                      int32_t* new_length) {
  return shear<N>(fill, buffer, stride, 1, lines, length, factor, new_length);
}

}  // namespace

// Two bytes per pixel selects the five-bit channel version; a size outside 1..4 yields null, which
// rot_rotate_shear turns into -1.
RotShearKernel rot_row_kernel(int32_t bytes_per_pixel) {
  static const RotShearKernel k[] = {row_kernel<1>, row_kernel<2>, row_kernel<3>, row_kernel<4>};
  return bytes_per_pixel >= 1 && bytes_per_pixel <= 4 ? k[bytes_per_pixel - 1] : nullptr;
}

RotShearKernel rot_column_kernel(int32_t bytes_per_pixel) {
  static const RotShearKernel k[] = {column_kernel<1>, column_kernel<2>, column_kernel<3>, column_kernel<4>};
  return bytes_per_pixel >= 1 && bytes_per_pixel <= 4 ? k[bytes_per_pixel - 1] : nullptr;
}

int32_t rot_rotated_size(int32_t slope, int32_t denominator, int32_t height, int32_t width, int32_t* rotated_height,
                         int32_t* rotated_width) {
  *rotated_height = *rotated_width = 0;
  int32_t s = 0;
  if (rot_normalise_slope(slope, denominator, &s) != 0) return -1;
  const Sizes z = shear_sizes(s, height, width);
  *rotated_height = z.h1;
  *rotated_width = z.w2;
  return 0;
}

// Works in place. The buffer comes in with rows packed at width pixels and must hold
// rotated_height rows of rotated_width pixels. If a kernel runs out of memory the result is -1,
// but the rows have already been spread out by then.
int32_t rot_rotate_shear(int32_t slope, int32_t denominator, int32_t bytes_per_pixel, uint8_t* buffer,
                         int32_t height, int32_t width, int32_t rotated_height, int32_t rotated_width,
                         RotProgress progress) {
  int32_t s = 0;
  if (!buffer || height < 0 || width < 0 || rot_normalise_slope(slope, denominator, &s) != 0) return -1;
  const RotShearKernel rows = rot_row_kernel(bytes_per_pixel), columns = rot_column_kernel(bytes_per_pixel);
  if (!rows || !columns) return -1;
  const Factors f = shear_factors(s);
  const Sizes z = shear_sizes(s, height, width);
  if (rotated_width < z.w2 || rotated_height < z.h1) return -1;
  const uint8_t fill = 255;
  const int32_t b = bytes_per_pixel;
  if (progress) progress(0, 4);
  // Spread the rows to the new stride, last first; whatever no shear reaches is white.
  const int64_t in_row = int64_t(width) * b, out_row = int64_t(rotated_width) * b;
  // Rows move to higher addresses, so the last goes first. Going from 10 to 14 bytes, row 3 lands
  // at 42, over the old row 4 at 40..49, which has already moved. memmove is needed because a row
  // can overlap its own old place.
  for (int32_t y = rotated_height - 1; y >= 0; --y) {
    uint8_t* d = buffer + y * out_row;
    if (y < height) {
      std::memmove(d, buffer + y * in_row, size_t(in_row));
      std::memset(d + in_row, fill, size_t(out_row - in_row));
    } else {
      std::memset(d, fill, size_t(out_row));
    }
  }
  if (progress) progress(1, 4);
  int32_t w1 = 0, h1 = 0, w2 = 0;
  // The three shears must run in this order, each taking the length the previous one reported:
  // height rows of width, then w1 columns of height, then h1 rows of w1. The stride stays
  // rotated_width throughout.
  if (rows(fill, buffer, rotated_width, height, width, f.k, &w1) != 0) return -1;
  if (progress) progress(2, 4);
  if (columns(fill, buffer, rotated_width, w1, height, f.sigma, &h1) != 0) return -1;
  if (progress) progress(3, 4);
  if (rows(fill, buffer, rotated_width, h1, w1, f.k, &w2) != 0) return -1;
  if (progress) progress(4, 4);
  return 0;
}
