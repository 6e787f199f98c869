// Rotation of 1-bit pages by a slope of at most 96/512 without resampling.
//
// Slopes are s/512 (angle atan(s/512)); a positive slope carries the right edge of the
// page down. Small slopes (|s| <= 32) move each connected component whole unless the
// rotation would bend it by a pixel, in which case it is sheared run by run; larger
// slopes shear rows by pixels and byte columns by rows. Slope 0 copies. Integer
// arithmetic only; every product truncates toward zero.
#pragma once
#include <cstdint>

#include "app/images/run_components.h"

// s = trunc(slope * 512 / denominator): 0, or -1 when the denominator is 0 or s is
// outside -96..96.
int32_t rot_normalise_slope(int32_t slope, int32_t denominator, int32_t* s);

// The rotated size for slope s: W2 = W + E with E = |trunc(H*s/512)|; S2 the stride of a
// W2-pixel row (multiple of 4 bytes); G = |trunc(s*S2*8/512)|; H2 = H + G; the placement
// offsets X0 (E for s >= 0) and Y0 (G for s < 0).
struct RotBilevelSize {
  int32_t e, width, stride, g, height, x0, y0;
};
RotBilevelSize rot_bilevel_size(int32_t s, int32_t height, int32_t width);

// Rotates the source into the destination (at least W2 x H2; strides at least the
// 4-byte-aligned row of their widths). 0; -1 for a slope outside -96..96/512 or a failed
// component path (reported); -2 for a short stride or a small destination. On -1 from
// the slope check and on -2 the destination is untouched. Progress (done, total).
int32_t rot_rotate_bilevel(int32_t slope, int32_t denominator, const uint8_t* src, int32_t src_height,
                           int32_t src_width, int32_t src_stride, uint8_t* dst, int32_t dst_height,
                           int32_t dst_width, int32_t dst_stride, RotProgress progress);

// The component path for normalised slope s into a cleared destination; run colour 0
// moves the black runs. 0, -1 after a report, -2 when the destination is too small.
int32_t rot_rotate_components(const AllocatorTable* at, int32_t s, int32_t colour, const RotImage& src,
                              const RotImage& dst, RotProgress progress);
// The shear path for normalised slope s into a cleared destination. 0 or -2.
int32_t rot_rotate_by_bytes(int32_t s, const RotImage& src, const RotImage& dst, RotProgress progress);
// Slope 0: rows copied, padding and rows below the source white. 0.
int32_t rot_copy_bilevel(const uint8_t* src, int32_t src_height, int32_t src_width, int32_t src_stride,
                         uint8_t* dst, int32_t dst_height, int32_t dst_stride, RotProgress progress);
