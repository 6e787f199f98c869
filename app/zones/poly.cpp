// Orthogonal polygon geometry on 16-bit coordinate lists (see poly.h for the outline form).
// Point positions are computed on doubled coordinates so that the exact middle of a piece of
// edge can be tested; the union is traced on the grid of the outlines' own coordinates.
#include "app/zones/poly.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

inline int32_t at(const int16_t* c, int32_t n, int32_t i) { return c[((i % n) + n) % n]; }

inline bool between(int32_t v, int32_t a, int32_t b) { return a <= b ? (a <= v && v <= b) : (b <= v && v <= a); }
inline bool strictly_between(int32_t v, int32_t a, int32_t b) {
  return a <= b ? (a < v && v < b) : (b < v && v < a);
}

// Position of the point (X, Y) given in doubled coordinates.
int32_t position2(int32_t X, int32_t Y, const int16_t* c, int32_t n) {
  for (int32_t i = 0; i < n; i += 2) {
    const int32_t x0 = 2 * c[i], y0 = 2 * c[i + 1], x1 = 2 * at(c, n, i + 2), y1 = 2 * at(c, n, i + 3);
    if ((X == x0 && Y == y0) || (X == x1 && Y == y0)) return kPolyOnVertex;
    if ((Y == y0 && strictly_between(X, x0, x1)) || (X == x1 && strictly_between(Y, y0, y1))) return kPolyOnEdge;
  }
  // Off the boundary: a ray towards smaller x crosses the vertical edges whose span holds the
  // point's y, each counted on its half-open span so that a vertex on the ray counts once.
  int32_t crossings = 0;
  for (int32_t i = 1; i < n; i += 2) {
    const int32_t x = 2 * c[i + 1 < n ? i + 1 : 0];
    const int32_t ya = 2 * c[i], yb = 2 * at(c, n, i + 2);
    if (x < X && std::min(ya, yb) <= Y && Y < std::max(ya, yb)) ++crossings;
  }
  return (crossings & 1) ? kPolyInside : kPolyOutside;
}

bool is_degenerate_edge(const int16_t* c, int32_t n, int32_t k) { return at(c, n, k) == at(c, n, k + 2); }

}  // namespace

int32_t poly_orient(int16_t* c, int32_t n) {
  if (n < 4 || (n & 1)) return 0;
  int32_t t = 1;
  for (int32_t i = 3; i < n; i += 2)
    if (c[i] < c[t]) t = i;
  if (c[t - 1] < at(c, n, t + 1)) return 0;
  for (int32_t j = 0; j <= n / 2 - 2; ++j) std::swap(c[j], c[n - 2 - j]);
  return 1;
}

int32_t poly_simplify(int16_t* c, int32_t n) {
  if (n < 4) return 0;
  int32_t m = n;
  int32_t i = 0;
  while (i < m - 2) {
    if (c[i] == c[i + 2]) {
      if (n == 4) return 4;
      for (int32_t j = i + 1; j + 2 < m; ++j) c[j] = c[j + 2];
      m -= 2;
      i = i <= 1 ? 0 : i - 1;
      continue;
    }
    ++i;
  }
  if (m >= 4) {
    if (c[m - 2] == c[0]) {
      if (n == 4) return 4;
      m -= 2;
    } else if (c[m - 1] == c[1]) {
      if (n == 4) return 4;
      c[0] = c[m - 2];
      m -= 2;
    }
  }
  return n - m;
}

int32_t poly_self_intersects(const int16_t* c, int32_t n) {
  if (n < 4 || (n & 1)) return 0;
  for (int32_t i = 0; i <= n - 4; ++i) {
    const int32_t a = c[i], b = at(c, n, i + 2);
    if (a == b) continue;
    int32_t j = i + 2;
    while (j < n + i && is_degenerate_edge(c, n, j - 1)) ++j;
    int32_t k = i == 0 ? n - 1 : n;
    while (k > j && is_degenerate_edge(c, n, k)) --k;
    for (; j < k; ++j) {
      const int32_t p0 = at(c, n, j), q0 = at(c, n, j + 2);
      if (p0 == q0) continue;
      const int32_t p = std::min(p0, q0), q = std::max(p0, q0);
      const int32_t fi = at(c, n, i + 1), fj = at(c, n, j + 1);
      if ((j - i) & 1) {
        if (between(fi, p, q) && between(fj, a, b)) return -1;
      } else if (fi == fj && std::max(std::min(a, b), p) <= std::min(std::max(a, b), q)) {
        return -1;
      }
    }
  }
  return 0;
}

int32_t poly_point_position(int32_t x, int32_t y, const int16_t* c, int32_t n) {
  if (n < 4) return kPolyOutside;
  return position2(2 * x, 2 * y, c, n);
}

int32_t poly_edge_crossings(const int16_t* c, int32_t n, int32_t from, int32_t fixed, int32_t to,
                            int32_t horizontal, int16_t* result) {
  int32_t count = 0;
  for (int32_t i = horizontal ? 1 : 0; i < n; i += 2) {
    const int32_t l = c[i + 1 < n ? i + 1 : 0];
    if (between(l, from, to) && between(fixed, c[i], at(c, n, i + 2))) result[count++] = int16_t(l);
  }
  if (from < to)
    std::sort(result, result + count);
  else
    std::sort(result, result + count, [](int16_t p, int16_t q) { return p > q; });
  return count;
}

int32_t poly_edge_position(int32_t from, int32_t fixed, int32_t to, const int16_t* c, int32_t n,
                           int32_t horizontal) {
  if (n < 4 || n > kPolyMaxCoords) return 0;
  int16_t list[kPolyMaxCoords / 2 + 2];
  list[0] = int16_t(from);
  const int32_t k = poly_edge_crossings(c, n, from, fixed, to, horizontal, list + 1);
  list[k + 1] = int16_t(to);
  bool outside = false, inside = false, judged = false;
  for (int32_t i = 0; i <= k; ++i) {
    if (list[i] == list[i + 1] && (judged || i < k)) continue;  // a point of contact says nothing
    judged = true;
    const int32_t along = list[i] + list[i + 1];  // doubled middle
    const int32_t pos = horizontal ? position2(along, 2 * fixed, c, n) : position2(2 * fixed, along, c, n);
    (pos == kPolyOutside ? outside : inside) = true;
  }
  if (!inside) return 0;
  return outside ? 2 : 1;
}

int32_t poly_inclusion(const int16_t* a, int32_t na, const int16_t* b, int32_t nb) {
  // Per side: any edge outside, any edge not outside (inside, on or crossing), any crossing.
  struct Tally {
    bool out = false, in = false, cross = false;
  };
  auto classify = [](const int16_t* p, int32_t np, const int16_t* q, int32_t nq) {
    Tally t;
    for (int32_t i = 0; i < np; ++i) {
      if (p[i] == at(p, np, i + 2)) continue;  // a zero-length edge is a point: no contact
      const int32_t pos = poly_edge_position(p[i], at(p, np, i + 1), at(p, np, i + 2), q, nq, (i & 1) == 0);
      if (pos == 0) t.out = true;
      if (pos == 1) t.in = true;
      if (pos == 2) t.cross = true;
    }
    return t;
  };
  const Tally ta = classify(a, na, b, nb), tb = classify(b, nb, a, na);
  const bool a_all_out = !ta.in && !ta.cross, b_all_out = !tb.in && !tb.cross;
  const bool a_all_in = !ta.out && !ta.cross, b_all_in = !tb.out && !tb.cross;
  if (a_all_out && b_all_out) return kRelDisjoint;
  if (a_all_in && b_all_in) return kRelEqual;
  if (b_all_in) return kRelBInA;
  if (a_all_in) return kRelAInB;
  return kRelOverlap;
}

int32_t poly_nearest_crossing(const int16_t* c, int32_t n, int32_t from, int32_t fixed, int32_t to,
                              int32_t horizontal, int32_t* x, int32_t* y, int32_t* edge) {
  int32_t count = 0, best = -1, best_edge = -1;
  for (int32_t i = horizontal ? 1 : 0; i < n; i += 2) {
    const int32_t l = c[i + 1 < n ? i + 1 : 0];
    if (!between(l, from, to) || !between(fixed, c[i], at(c, n, i + 2))) continue;
    ++count;
    if (best < 0 || std::abs(l - from) < std::abs(best - from)) {
      best = l;
      best_edge = i;
    }
  }
  if (horizontal) {
    *x = best;
    *y = fixed;
  } else {
    *x = fixed;
    *y = best;
  }
  if (edge) *edge = best_edge;
  return count;
}

namespace {

// The union of two outlines on the grid of their distinct coordinates.
struct FuseGrid {
  std::vector<int16_t> xs, ys;
  std::vector<uint8_t> cell;  // (ys.size() + 1) rows x (xs.size() + 1) columns, a free border round it
  int32_t w = 0, h = 0;       // cell columns and rows, border included

  uint8_t& at(int32_t i, int32_t j) { return cell[size_t(j) * size_t(w) + size_t(i)]; }
  uint8_t get(int32_t i, int32_t j) const {
    return (i < 0 || j < 0 || i >= w || j >= h) ? 0 : cell[size_t(j) * size_t(w) + size_t(i)];
  }
  int32_t col(int32_t x) const { return int32_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()); }
  int32_t row(int32_t y) const { return int32_t(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin()); }

  // Cell (i, j) lies between xs[i-1] and xs[i], ys[j-1] and ys[j]; the outline's inside is
  // found row by row from the parity of the vertical edges left of each cell.
  void paint(const int16_t* c, int32_t n) {
    std::vector<uint8_t> flip(size_t(w) * size_t(h), 0);
    for (int32_t k = 1; k < n; k += 2) {
      const int32_t x = c[k + 1 < n ? k + 1 : 0];
      const int32_t ya = c[k], yb = ::at(c, n, k + 2);
      const int32_t y0 = std::min(ya, yb), y1 = std::max(ya, yb);
      const int32_t ci = col(x) + 1, r0 = row(y0) + 1, r1 = row(y1);
      for (int32_t j = r0; j <= r1; ++j) flip[size_t(j) * size_t(w) + size_t(ci)] ^= 1;
    }
    for (int32_t j = 0; j < h; ++j) {
      uint8_t in = 0;
      for (int32_t i = 0; i < w; ++i) {
        in ^= flip[size_t(j) * size_t(w) + size_t(i)];
        if (in) at(i, j) = 1;
      }
    }
  }
};

}  // namespace

int32_t poly_fuse(const int16_t* a, int32_t na, const int16_t* b, int32_t nb, int16_t* out,
                  int32_t capacity) {
  if (na < 4 || nb < 4 || capacity < 4) return -1;
  FuseGrid g;
  for (const auto& [p, np] : {std::pair{a, na}, std::pair{b, nb}})
    for (int32_t i = 0; i < np; ++i) (i & 1 ? g.ys : g.xs).push_back(p[i]);
  for (auto* v : {&g.xs, &g.ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  g.w = int32_t(g.xs.size()) + 1;
  g.h = int32_t(g.ys.size()) + 1;
  g.cell.assign(size_t(g.w) * size_t(g.h), 0);
  g.paint(a, na);
  g.paint(b, nb);

  // One region, joined side to side: flood from the first filled cell (top row, leftmost).
  std::vector<int32_t> stack;
  int32_t start = -1, filled = 0;
  for (size_t k = 0; k < g.cell.size(); ++k)
    if (g.cell[k]) {
      if (start < 0) start = int32_t(k);
      ++filled;
    }
  if (start < 0) return -2;
  int32_t reached = 0;
  auto flood = [&](int32_t first, uint8_t from, uint8_t to) {
    int32_t count = 0;
    stack.assign(1, first);
    g.cell[size_t(first)] = to;
    while (!stack.empty()) {
      const int32_t k = stack.back();
      stack.pop_back();
      ++count;
      const int32_t i = k % g.w, j = k / g.w;
      const int32_t next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      for (const auto& q : next)
        if (q[0] >= 0 && q[1] >= 0 && q[0] < g.w && q[1] < g.h && g.at(q[0], q[1]) == from) {
          g.at(q[0], q[1]) = to;
          stack.push_back(q[1] * g.w + q[0]);
        }
    }
    return count;
  };
  reached = flood(start, 1, 2);
  if (reached != filled) return -2;
  // Outer boundary: everything the outside cannot reach side to side is filled.
  flood(0, 0, 3);
  for (auto& v : g.cell) v = v == 3 ? 0 : 1;

  // Trace clockwise (y down) from the top-left corner of the start cell. A grid point where
  // the boundary meets itself (two filled cells touching at a corner only) is refused.
  const int32_t si = start % g.w, sj = start / g.w;
  int32_t px = si - 1, py = sj - 1;  // grid point (index into xs, ys)
  int32_t dir = 0;                   // 0 right, 1 down, 2 left, 3 up
  const int32_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  int32_t count = 0;
  auto emit = [&](int32_t v) {
    if (count >= capacity) return false;
    out[count++] = int16_t(v);
    return true;
  };
  if (!emit(g.xs[size_t(px)]) || !emit(g.ys[size_t(py)])) return -1;
  const int32_t limit = 4 * g.w * g.h;
  for (int32_t steps = 0; steps < limit; ++steps) {
    px += dx[dir];
    py += dy[dir];
    // Cells round grid point (px, py): upper-left, upper-right, lower-right, lower-left.
    const uint8_t ul = g.get(px, py), ur = g.get(px + 1, py), lr = g.get(px + 1, py + 1), ll = g.get(px, py + 1);
    if ((ul && lr && !ur && !ll) || (ur && ll && !ul && !lr)) return -2;
    // The filled side is on the right of the walk: turn right when the cell ahead-right is
    // free, left when the cell ahead-left is filled, else go straight.
    int32_t ndir = dir;
    const uint8_t ahead_left[4] = {ur, lr, ll, ul}, ahead_right[4] = {lr, ll, ul, ur};
    if (!ahead_right[dir])
      ndir = (dir + 1) & 3;
    else if (ahead_left[dir])
      ndir = (dir + 3) & 3;
    if (px == si - 1 && py == sj - 1) break;
    if (ndir != dir) {
      if (!emit((dir & 1) ? g.ys[size_t(py)] : g.xs[size_t(px)])) return -1;
      dir = ndir;
    }
  }
  if (px != si - 1 || py != sj - 1) return -2;
  // The walk ends with the turn onto the upward edge into the start point: that x is c[0]
  // again, and the edge's y closes onto c[1].
  if (!(count & 1) || out[count - 1] != out[0]) return -2;
  --count;
  if (count >= capacity) return -1;
  return count - poly_simplify(out, count);
}

int32_t poly_area_profile(const int16_t* c, int32_t n, int32_t* work, int32_t axis) {
  if (n < 4) return 0;
  const int32_t m = n / 2;
  // Indices of the axis's values, sorted by value (insertion sort: outlines are short).
  int32_t idx[kPolyMaxCoords / 2];
  if (m > kPolyMaxCoords / 2) return 0;
  for (int32_t k = 0; k < m; ++k) idx[k] = 2 * k + (axis ? 1 : 0);
  std::stable_sort(idx, idx + m, [&](int32_t p, int32_t q) { return c[p] < c[q]; });
  int32_t sign = 0;
  int64_t width = 0, area = 0;
  for (int32_t s = 0; s < m; ++s) {
    const int32_t k = idx[s];
    int32_t len = at(c, n, k + 1) - at(c, n, k - 1);
    if (sign == 0) sign = len < 0 ? -1 : 1;
    width += int64_t(sign) * len;
    const int32_t next = s + 1 < m ? c[idx[s + 1]] : c[k];
    int64_t strip = width * (next - c[k]);
    if (strip >= 1 && strip <= 1023) strip = 1024;
    area += strip;
    work[2 * s] = c[k];
    work[2 * s + 1] = int32_t(area / 1024);
  }
  return int32_t(area / 1024);
}

int32_t poly_label_point(const int16_t* c, int32_t n, int32_t* x, int32_t* y) {
  if ((n & 1) || n < 2) return -1;
  if (n == 2) {
    *x = c[0];
    *y = c[1];
    return 0;
  }
  if (n == 4 || n > kPolyMaxCoords) {
    *x = (c[0] + c[2]) / 2;
    *y = (c[1] + c[3]) / 2;
    return 0;
  }
  int32_t work[kPolyMaxCoords];
  for (int32_t axis = 0; axis < 2; ++axis) {
    const int32_t total = poly_area_profile(c, n, work, axis);
    const int32_t half = total / 2, m = n / 2;
    int32_t before = 0, value = (c[axis] + c[axis + 2]) / 2;
    for (int32_t s = 0; s < m; ++s) {
      const int32_t cum = work[2 * s + 1];
      if (cum >= half) {
        if (cum != before && s + 1 < m) {
          const int32_t c1 = work[2 * s], c2 = work[2 * s + 2];
          value = c1 + (c2 - c1) * (half - before) / (cum - before);
        }
        break;
      }
      before = cum;
    }
    (axis ? *y : *x) = value;
  }
  return 0;
}
