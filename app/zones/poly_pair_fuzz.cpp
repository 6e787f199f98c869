// Fuzz target: two outlines made from the bytes (counts and coordinates on a small grid),
// through inclusion both ways and, when they overlap, fusion into an output of exactly the
// given capacity. The relations must mirror each other; a union of two simple outlines must be
// simple, canonical, hold every vertex of both, and never write past its capacity.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/zones/poly.h"
#include "testing/fuzz_seeds.h"

namespace {

// Coordinates from the bytes: a count (4 to 32, even) and that many values 0 to 63.
std::vector<int16_t> take(const uint8_t*& p, const uint8_t* end) {
  std::vector<int16_t> c;
  if (p == end) return c;
  const size_t n = 4 + 2 * (*p++ % 15);
  while (c.size() < n && p != end) c.push_back(int16_t(*p++ % 64));
  if (c.size() & 1) c.pop_back();
  return c;
}

bool simple(std::vector<int16_t>& c) {
  if (c.size() < 4) return false;
  int32_t n = int32_t(c.size());
  n -= poly_simplify(c.data(), n);
  c.resize(size_t(n < 0 ? 0 : n));
  if (n < 4) return false;
  for (int32_t i = 0; i < n; ++i)
    if (c[size_t(i)] == c[size_t((i + 2) % n)]) return false;
  return poly_self_intersects(c.data(), n) == 0;
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  // capacity, count, coordinates ...: two squares; an L and a bar; a U and the bar closing it.
  out->push_back({9, 0, 0, 0, 10, 10, 0, 5, 5, 15, 15});
  out->push_back({36, 1, 0, 0, 20, 10, 10, 20, 0, 10, 0, 30, 5});
  out->push_back({36, 2, 0, 0, 3, 10, 7, 0, 10, 13, 0, 0, 0, 60, 10, 3});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const size_t capacity = p != end ? 4 + *p++ % 40 : 4;
  std::vector<int16_t> a = take(p, end), b = take(p, end);
  const int32_t na = int32_t(a.size()), nb = int32_t(b.size());
  // Any lists: the operations stay inside their arrays.
  std::vector<int16_t> out(capacity);
  if (na >= 4 && nb >= 4) {
    poly_inclusion(a.data(), na, b.data(), nb);
    poly_fuse(a.data(), na, b.data(), nb, out.data(), int32_t(capacity));
  }
  if (!simple(a) || !simple(b)) return 0;
  poly_orient(a.data(), int32_t(a.size()));
  const int32_t ab = poly_inclusion(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
  const int32_t ba = poly_inclusion(b.data(), int32_t(b.size()), a.data(), int32_t(a.size()));
  const int32_t mirror[5] = {0, 1, 3, 2, 4};
  if (ba != mirror[ab]) std::abort();
  if (ab != kRelOverlap) return 0;
  std::vector<int16_t> u(capacity);
  const int32_t n = poly_fuse(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), u.data(), int32_t(capacity));
  if (n == -1) return 0;  // no room
  if (n < 4 || size_t(n) >= capacity) std::abort();
  u.resize(size_t(n));
  if (poly_self_intersects(u.data(), n) != 0 || poly_orient(u.data(), n) != 0) std::abort();
  for (const auto* c : {&a, &b})
    for (size_t k = 0; k < c->size(); k += 2) {
      const int16_t x = (*c)[k], y = (*c)[k + 1], x2 = (*c)[(k + 2) % c->size()];
      if (poly_point_position(x, y, u.data(), n) == kPolyOutside || poly_point_position(x2, y, u.data(), n) == kPolyOutside)
        std::abort();
    }
  return 0;
}
