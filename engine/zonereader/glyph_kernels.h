// Word-parallel neighbourhood tests on glyph planes (rows of 32-bit words, most
// significant bit leftmost), shared by the separating-pixel search, the stable masks and
// the template comparison. A test at (row r, word w) gives one hit word: bit b is the
// answer for the pixel at column 32w + (31 - b). Pixels outside a plane read as 0 (white
// in an image, unstable in a mask); an inverted plane reads its outside as 1.
#pragma once
#include <cstdint>

namespace gk {

struct Plane {
  const uint32_t* d = nullptr;
  int32_t rows = 0;
  int32_t words = 0;
  uint32_t flip = 0;  // ~0u reads the plane inverted

  uint32_t at(int32_t r, int32_t w) const {
    if (r < 0 || r >= rows || w < 0 || w >= words) return flip;
    return d[r * words + w] ^ flip;
  }
  // Value of the left (column c - 1) and right (c + 1) neighbour, aligned to c.
  uint32_t left(int32_t r, int32_t w) const { return (at(r, w) >> 1) | (at(r, w - 1) << 31); }
  uint32_t right(int32_t r, int32_t w) const { return (at(r, w) << 1) | (at(r, w + 1) >> 31); }
  uint32_t left2(int32_t r, int32_t w) const { return (at(r, w) >> 2) | (at(r, w - 1) << 30); }
  uint32_t right2(int32_t r, int32_t w) const { return (at(r, w) << 2) | (at(r, w + 1) >> 30); }
  Plane inverted() const {
    Plane p = *this;
    p.flip = ~flip;
    return p;
  }
};

inline Plane plane(const uint32_t* d, int32_t rows, int32_t words) {
  Plane p;
  p.d = d;
  p.rows = rows;
  p.words = words;
  return p;
}

inline uint32_t vert(const Plane& x, int32_t r, int32_t w) { return x.at(r - 1, w) & x.at(r, w) & x.at(r + 1, w); }
inline uint32_t horz(const Plane& x, int32_t r, int32_t w) { return x.left(r, w) & x.at(r, w) & x.right(r, w); }
// Falling diagonal (r-1, c-1), (r, c), (r+1, c+1); rising (r+1, c-1), (r, c), (r-1, c+1).
inline uint32_t fall(const Plane& x, int32_t r, int32_t w) { return x.left(r - 1, w) & x.at(r, w) & x.right(r + 1, w); }
inline uint32_t rise(const Plane& x, int32_t r, int32_t w) { return x.left(r + 1, w) & x.at(r, w) & x.right(r - 1, w); }
inline uint32_t cross(const Plane& x, int32_t r, int32_t w) { return vert(x, r, w) & horz(x, r, w); }
inline uint32_t block(const Plane& x, int32_t r, int32_t w) {
  return horz(x, r - 1, w) & horz(x, r, w) & horz(x, r + 1, w);
}
inline uint32_t hv_line(const Plane& x, int32_t r, int32_t w) { return horz(x, r, w) | vert(x, r, w); }
inline uint32_t any_line(const Plane& x, int32_t r, int32_t w) {
  return horz(x, r, w) | vert(x, r, w) | fall(x, r, w) | rise(x, r, w);
}
inline uint32_t uniform_cross(const Plane& x, int32_t r, int32_t w) {
  return cross(x, r, w) | cross(x.inverted(), r, w);
}
inline uint32_t uniform_block(const Plane& x, int32_t r, int32_t w) {
  return block(x, r, w) | block(x.inverted(), r, w);
}

// Crossing test k (1-8): a black line of three of one glyph through the pixel meets a
// white line of three of the other in the crossing direction. `p_black`/`e_black` give
// the black lines, `p_white`/`e_white` the planes whose inverted lines are the white ones.
inline uint32_t crossing(int32_t k, const Plane& p_black, const Plane& p_white, const Plane& e_black,
                         const Plane& e_white, int32_t r, int32_t w) {
  const Plane pw = p_white.inverted(), ew = e_white.inverted();
  switch (k) {
    case 1: return horz(e_black, r, w) & vert(pw, r, w);
    case 2: return horz(p_black, r, w) & vert(ew, r, w);
    case 3: return vert(e_black, r, w) & horz(pw, r, w);
    case 4: return vert(p_black, r, w) & horz(ew, r, w);
    case 5: return rise(p_black, r, w) & fall(ew, r, w);
    case 6: return fall(p_black, r, w) & rise(ew, r, w);
    case 7: return rise(e_black, r, w) & fall(pw, r, w);
    case 8: return fall(e_black, r, w) & rise(pw, r, w);
    default: return 0;
  }
}

}  // namespace gk
