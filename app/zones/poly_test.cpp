// Orthogonal polygons: the listed cases, then random outlines on a small grid checked against a
// cell raster drawn at twice the scale (a doubled point with odd coordinates is the middle of
// a cell or of a unit side, so a shared side is contact and a shared corner is not).
#include "app/zones/poly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Coords = std::vector<int16_t>;

TEST(Poly, OrientSimplifyAndPositions) {
  Coords ccw = {10, 0, 0, 5};
  EXPECT_EQ(poly_orient(ccw.data(), 4), 1);
  EXPECT_EQ(ccw, (Coords{0, 0, 10, 5}));
  EXPECT_EQ(poly_orient(ccw.data(), 4), 0);

  Coords flat = {3, 0, 3, 5};
  EXPECT_EQ(poly_simplify(flat.data(), 4), 4);
  // L shape 0,0 10,0 10,5 5,5 5,10 0,10 with its top edge split by a zero-length vertical edge.
  Coords l_split = {0, 0, 6, 0, 10, 5, 5, 10};
  EXPECT_EQ(poly_simplify(l_split.data(), 8), 2);
  EXPECT_EQ(Coords(l_split.begin(), l_split.begin() + 6), (Coords{0, 0, 10, 5, 5, 10}));

  const Coords l = {0, 0, 10, 5, 5, 10};
  struct P {
    int x, y, code;
  } cases[] = {{0, 0, 3}, {5, 0, 2}, {7, 7, 0}, {3, 3, 1}, {7, 5, 2}, {5, 5, 3}, {11, 5, 0}, {3, 5, 1}};
  for (const auto& p : cases) EXPECT_EQ(poly_point_position(p.x, p.y, l.data(), 6), p.code) << p.x << "," << p.y;
}

TEST(Poly, InclusionAndTouching) {
  const Coords a = {0, 0, 10, 10}, side = {10, 0, 20, 10}, corner = {10, 10, 20, 20}, inner = {2, 2, 5, 5};
  EXPECT_EQ(poly_inclusion(a.data(), 4, side.data(), 4), kRelOverlap);
  EXPECT_EQ(poly_inclusion(a.data(), 4, a.data(), 4), kRelEqual);
  EXPECT_EQ(poly_inclusion(a.data(), 4, inner.data(), 4), kRelBInA);
  EXPECT_EQ(poly_inclusion(inner.data(), 4, a.data(), 4), kRelAInB);
  // Mended: a corner is no contact (the middle of the zero-length piece at the corner used to
  // count as "on", so corner-touching zones were fused into a pinched outline).
  EXPECT_EQ(poly_inclusion(a.data(), 4, corner.data(), 4), kRelDisjoint);
  // Mended: a one-pixel piece beyond a crossing is judged at its true middle (the truncated
  // middle fell on the crossing and called the edge inside).
  const Coords top = {-5, -5, 3, 5};
  EXPECT_EQ(poly_edge_position(0, 0, 4, top.data(), 4, 1), 2);

  Coords loop = {0, 0, 10, 10, 5, 5, 15, 15};  // a drawn outline whose edges meet
  EXPECT_EQ(poly_self_intersects(loop.data(), 8), -1);
  Coords touch = {0, 0, 10, 10, 5, 5, 10, 15};  // edges that only touch
  EXPECT_EQ(poly_self_intersects(touch.data(), 8), -1);
  const Coords l = {0, 0, 10, 5, 5, 10};
  EXPECT_EQ(poly_self_intersects(l.data(), 6), 0);
}

TEST(Poly, FuseSquaresAtCapacity) {
  const Coords a = {0, 0, 10, 10}, b = {5, 5, 15, 15};
  int16_t out[16];
  EXPECT_EQ(poly_fuse(a.data(), 4, b.data(), 4, out, 9), 8);
  EXPECT_EQ(Coords(out, out + 8), (Coords{0, 0, 10, 5, 15, 15, 5, 10}));
  EXPECT_EQ(poly_fuse(a.data(), 4, b.data(), 4, out, 8), -1);
  EXPECT_EQ(poly_fuse(b.data(), 4, a.data(), 4, out, 9), 8);  // B on top: same outline
  EXPECT_EQ(Coords(out, out + 8), (Coords{0, 0, 10, 5, 15, 15, 5, 10}));
  EXPECT_EQ(poly_fuse(a.data(), 2, b.data(), 4, out, 9), -1);
  const Coords far = {20, 20, 30, 30}, corner = {10, 10, 20, 20};
  EXPECT_EQ(poly_fuse(a.data(), 4, far.data(), 4, out, 16), -2);
  EXPECT_EQ(poly_fuse(a.data(), 4, corner.data(), 4, out, 16), -2);
  // A U and a bar closing it: the hole is dropped, the outer boundary stays.
  const Coords u = {0, 0, 3, 10, 7, 0, 10, 13}, bar = {0, -3, 10, 0};
  const int32_t n = poly_fuse(u.data(), 8, bar.data(), 4, out, 16);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(Coords(out, out + 4), (Coords{0, -3, 10, 13}));
}

TEST(Poly, LabelPointAndArea) {
  const Coords r = {0, 0, 100, 50};
  int32_t x = 0, y = 0;
  EXPECT_EQ(poly_label_point(r.data(), 4, &x, &y), 0);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);
  int32_t work[16];
  EXPECT_EQ(poly_area_profile(r.data(), 4, work, 1), 4);  // 5000 square pixels
  const Coords flat = {0, 0, 100, 0};
  EXPECT_EQ(poly_area_profile(flat.data(), 4, work, 1), 0);
  const Coords l = {0, 0, 100, 50, 50, 100};  // L: label in its heavier arm
  EXPECT_EQ(poly_label_point(l.data(), 6, &x, &y), 0);
  EXPECT_EQ(poly_point_position(x, y, l.data(), 6), kPolyInside);
}

// ---- random outlines against the raster reference ----

constexpr int kGrid = 8;
using Cells = std::vector<uint8_t>;  // kGrid x kGrid, cell (i, j) = [i, i+1] x [j, j+1]

uint8_t cell(const Cells& c, int i, int j) {
  return (i < 0 || j < 0 || i >= kGrid || j >= kGrid) ? 0 : c[size_t(j * kGrid + i)];
}

int components(const Cells& c, uint8_t value, bool with_border) {
  // 4-connected components of cells equal to value; with_border adds the ring outside the grid.
  const int w = kGrid + 2;
  std::vector<int> seen(size_t(w * w), 0);
  int count = 0;
  for (int s = 0; s < w * w; ++s) {
    const int si = s % w - 1, sj = s / w - 1;
    const bool border = si < 0 || sj < 0 || si >= kGrid || sj >= kGrid;
    if (seen[size_t(s)] || (border && !with_border) || cell(c, si, sj) != value) continue;
    ++count;
    std::vector<int> st{s};
    seen[size_t(s)] = 1;
    while (!st.empty()) {
      const int k = st.back();
      st.pop_back();
      const int i = k % w - 1, j = k / w - 1;
      const int nb[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      for (const auto& q : nb) {
        if (q[0] < -1 || q[1] < -1 || q[0] > kGrid || q[1] > kGrid) continue;
        const bool qb = q[0] < 0 || q[1] < 0 || q[0] >= kGrid || q[1] >= kGrid;
        const int qk = (q[1] + 1) * w + q[0] + 1;
        if (seen[size_t(qk)] || (qb && !with_border) || cell(c, q[0], q[1]) != value) continue;
        seen[size_t(qk)] = 1;
        st.push_back(qk);
      }
    }
  }
  return count;
}

bool pinched(const Cells& c) {
  for (int j = -1; j < kGrid; ++j)
    for (int i = -1; i < kGrid; ++i) {
      const int ul = cell(c, i, j), ur = cell(c, i + 1, j), ll = cell(c, i, j + 1), lr = cell(c, i + 1, j + 1);
      if ((ul && lr && !ur && !ll) || (ur && ll && !ul && !lr)) return true;
    }
  return false;
}

// A simple region: one side-connected piece, no hole, no pinch.
bool simple_region(const Cells& c) {
  return components(c, 1, false) == 1 && components(c, 0, true) == 1 && !pinched(c);
}

Cells fill_holes(Cells c) {
  Cells out = c;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      if (c[size_t(j * kGrid + i)]) continue;
      Cells probe = c;  // is this empty cell joined to the outside?
      // Flood the empty cells from this one and see whether the flood reaches the border.
      std::vector<int> st{j * kGrid + i};
      std::vector<uint8_t> seen(size_t(kGrid * kGrid), 0);
      seen[size_t(j * kGrid + i)] = 1;
      bool open = false;
      while (!st.empty() && !open) {
        const int k = st.back();
        st.pop_back();
        const int x = k % kGrid, y = k / kGrid;
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& q : nb) {
          if (q[0] < 0 || q[1] < 0 || q[0] >= kGrid || q[1] >= kGrid) {
            open = true;
            break;
          }
          const int qk = q[1] * kGrid + q[0];
          if (!seen[size_t(qk)] && !probe[size_t(qk)]) {
            seen[size_t(qk)] = 1;
            st.push_back(qk);
          }
        }
      }
      if (!open) out[size_t(j * kGrid + i)] = 1;
    }
  return out;
}

struct V {
  int x, y;
};

// Boundary of a simple region as corner points, clockwise from the top-left corner of its
// first cell, one point per unit step.
std::vector<V> trace(const Cells& c) {
  int si = 0, sj = 0;
  for (int k = 0; k < kGrid * kGrid; ++k)
    if (c[size_t(k)]) {
      si = k % kGrid;
      sj = k / kGrid;
      break;
    }
  std::vector<V> path;
  int x = si, y = sj, dir = 0;
  const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  do {
    path.push_back({x, y});
    // Try right turn, straight, left turn: keep a filled cell on the right and a free one on the left.
    for (int turn : {1, 0, 3, 2}) {
      const int d = (dir + turn) & 3;
      // Cells beside the unit step from (x, y) in direction d: right side and left side.
      int rx, ry, lx, ly;
      switch (d) {
        case 0: rx = x, ry = y, lx = x, ly = y - 1; break;
        case 1: rx = x - 1, ry = y, lx = x, ly = y; break;
        case 2: rx = x - 1, ry = y - 1, lx = x - 1, ly = y; break;
        default: rx = x, ry = y - 1, lx = x - 1, ly = y - 1; break;
      }
      if (cell(c, rx, ry) && !cell(c, lx, ly)) {
        dir = d;
        break;
      }
    }
    x += dx[dir];
    y += dy[dir];
  } while (x != si || y != sj);
  return path;
}

// Corner points (where the direction turns), starting with a horizontal edge.
std::vector<V> corners(const std::vector<V>& path) {
  std::vector<V> out;
  const size_t m = path.size();
  for (size_t k = 0; k < m; ++k) {
    const V& p = path[(k + m - 1) % m];
    const V& q = path[k];
    const V& r = path[(k + 1) % m];
    if ((q.x - p.x) != (r.x - q.x) || (q.y - p.y) != (r.y - q.y)) out.push_back(q);
  }
  return out;
}

// Coordinate list of a closed vertex sequence whose first edge is horizontal.
Coords to_list(const std::vector<V>& v) {
  Coords c;
  c.push_back(int16_t(v[0].x));
  c.push_back(int16_t(v[0].y));
  for (size_t k = 2; k < v.size(); ++k) c.push_back(int16_t(k & 1 ? v[k - 1].y : v[k - 1].x));
  return c;
}

// Every vertex of a coordinate list as the Part defines them (listed vertices).
std::vector<V> listed_vertices(const Coords& c) {
  std::vector<V> v;
  const size_t n = c.size();
  for (size_t k = 0; k < n; k += 2) {
    v.push_back({c[k], c[k + 1]});
    v.push_back({c[(k + 2) % n], c[k + 1]});
  }
  return v;
}

struct Shape {
  Cells cells;
  Coords c;
};

Cells random_cells(std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(0, kGrid - 1), count(1, 4), kind(0, 3);
  for (;;) {
    Cells c(size_t(kGrid * kGrid), 0);
    const int rects = count(rng);
    for (int r = 0; r < rects; ++r) {
      int x0 = pos(rng), x1 = pos(rng), y0 = pos(rng), y1 = pos(rng);
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      if (kind(rng) == 0) {  // a staircase step: a thin bar
        y1 = y0;
      }
      for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) c[size_t(j * kGrid + i)] = 1;
    }
    if (simple_region(c)) return c;
  }
}

// An outline of the cells: random start, random direction, collinear splits and zero-length
// edges inserted.
Shape random_shape(std::mt19937& rng) {
  Shape s;
  s.cells = random_cells(rng);
  std::vector<V> v = corners(trace(s.cells));
  std::uniform_int_distribution<int> coin(0, 1);
  if (coin(rng)) {  // the other direction: v1, v0, v[m-1], ... starts with a horizontal edge
    std::vector<V> r;
    r.push_back(v[1]);
    for (size_t k = 0; k < v.size() - 1; ++k) r.push_back(v[(v.size() - k) % v.size()]);
    v = r;
  }
  const size_t shift = 2 * std::uniform_int_distribution<size_t>(0, v.size() / 2 - 1)(rng);
  std::rotate(v.begin(), v.begin() + long(shift), v.end());
  s.c = to_list(v);
  // Split an edge: after c[i+1] insert (m, c[i+1]) for a horizontal edge i, giving the pieces
  // c[i]..m and m..c[i+2] and a zero-length vertical edge between them.
  const int splits = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int k = 0; k < splits; ++k) {
    const size_t n = s.c.size();
    const size_t i = 2 * std::uniform_int_distribution<size_t>(0, n / 2 - 1)(rng);
    const int a = s.c[i], b = s.c[(i + 2) % n];
    const int m = std::uniform_int_distribution<int>(std::min(a, b), std::max(a, b))(rng);
    s.c.insert(s.c.begin() + long(i) + 2, {int16_t(m), s.c[i + 1]});
  }
  return s;
}

// Reference closure of a doubled point: 1 inside, 2 on the boundary, 0 outside.
int ref_closure(const Cells& c, int X, int Y) {
  // Cells touching the doubled point: one for odd/odd, two across a grid line, four at a corner.
  std::vector<int> is;
  std::vector<int> js;
  if (X & 1) is = {(X - 1) / 2}; else is = {X / 2 - 1, X / 2};
  if (Y & 1) js = {(Y - 1) / 2}; else js = {Y / 2 - 1, Y / 2};
  if (X < 0) is = {-1};
  if (Y < 0) js = {-1};
  int filled = 0, total = 0;
  for (int i : is)
    for (int j : js) {
      ++total;
      filled += cell(c, i, j);
    }
  return filled == 0 ? 0 : filled == total ? 1 : 2;
}

TEST(PolyRandom, PointPositionAgainstRaster) {
  std::mt19937 rng(11);
  for (int t = 0; t < 300; ++t) {
    const Shape s = random_shape(rng);
    const int32_t n = int32_t(s.c.size());
    const auto verts = listed_vertices(s.c);
    for (int y = -1; y <= kGrid + 1; ++y)
      for (int x = -1; x <= kGrid + 1; ++x) {
        int want = ref_closure(s.cells, 2 * x, 2 * y);
        // Rule of the outline form: every listed vertex is a vertex, also where an edge was
        // split into collinear pieces.
        if (want == 2)
          for (const V& v : verts)
            if (v.x == x && v.y == y) want = 3;
        ASSERT_EQ(poly_point_position(x, y, s.c.data(), n), want) << "shape " << t << " at " << x << "," << y;
      }
  }
}

TEST(PolyRandom, EdgePositionAgainstRaster) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> pos(-1, kGrid + 1), coin(0, 1);
  for (int t = 0; t < 300; ++t) {
    const Shape s = random_shape(rng);
    for (int e = 0; e < 30; ++e) {
      const int from = pos(rng), to = pos(rng), fixed = pos(rng), horizontal = coin(rng);
      bool in = false, out = false;
      // Odd doubled samples along the edge (the point itself for a zero-length edge).
      const int a = std::min(from, to), b = std::max(from, to);
      std::vector<int> along;
      for (int k = 2 * a + 1; k < 2 * b; k += 2) along.push_back(k);
      if (a == b) along.push_back(2 * a);
      for (int k : along) {
        const int r = horizontal ? ref_closure(s.cells, k, 2 * fixed) : ref_closure(s.cells, 2 * fixed, k);
        (r == 0 ? out : in) = true;
      }
      const int want = !in ? 0 : out ? 2 : 1;
      ASSERT_EQ(poly_edge_position(from, fixed, to, s.c.data(), int32_t(s.c.size()), horizontal), want)
          << "shape " << t << " edge " << from << "," << fixed << "," << to << " h" << horizontal;
    }
  }
}

// Unit sides on the boundary of a cell set, as (doubled middle x, doubled middle y).
std::set<std::pair<int, int>> boundary_sides(const Cells& c) {
  std::set<std::pair<int, int>> sides;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      if (!cell(c, i, j)) continue;
      if (!cell(c, i, j - 1)) sides.insert({2 * i + 1, 2 * j});
      if (!cell(c, i, j + 1)) sides.insert({2 * i + 1, 2 * j + 2});
      if (!cell(c, i - 1, j)) sides.insert({2 * i, 2 * j + 1});
      if (!cell(c, i + 1, j)) sides.insert({2 * i + 2, 2 * j + 1});
    }
  return sides;
}

int ref_relation(const Cells& a, const Cells& b) {
  bool common = false, a_in_b = true, b_in_a = true;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] && b[k]) common = true;
    if (a[k] && !b[k]) a_in_b = false;
    if (b[k] && !a[k]) b_in_a = false;
  }
  if (a_in_b && b_in_a) return kRelEqual;
  if (b_in_a) return kRelBInA;
  if (a_in_b) return kRelAInB;
  if (common) return kRelOverlap;
  const auto sa = boundary_sides(a), sb = boundary_sides(b);
  for (const auto& s : sa)
    if (sb.count(s)) return kRelOverlap;  // a shared side
  return kRelDisjoint;
}

// Cells whose middle lies inside a coordinate list (even-odd rule on the middles, which never
// lie on an edge).
Cells raster_of(const Coords& c) {
  Cells out(size_t(kGrid * kGrid), 0);
  const size_t n = c.size();
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const int X = 2 * i + 1, Y = 2 * j + 1;
      int crossings = 0;
      for (size_t k = 1; k < n; k += 2) {
        const int x = 2 * c[(k + 1) % n], y0 = 2 * c[k], y1 = 2 * c[(k + 2) % n];
        if (x < X && std::min(y0, y1) < Y && Y < std::max(y0, y1)) ++crossings;
      }
      out[size_t(j * kGrid + i)] = uint8_t(crossings & 1);
    }
  return out;
}

TEST(PolyRandom, InclusionAndFuseAgainstRaster) {
  std::mt19937 rng(13);
  int fused = 0;
  for (int t = 0; t < 3000; ++t) {
    const Shape a = random_shape(rng), b = random_shape(rng);
    const int32_t na = int32_t(a.c.size()), nb = int32_t(b.c.size());
    const int want = ref_relation(a.cells, b.cells);
    ASSERT_EQ(poly_inclusion(a.c.data(), na, b.c.data(), nb), want) << "pair " << t;
    if (want != kRelOverlap) continue;
    Cells u(a.cells.size());
    for (size_t k = 0; k < u.size(); ++k) u[k] = a.cells[k] | b.cells[k];
    const Cells outer = fill_holes(u);
    int16_t out[kPolyMaxCoords];
    const int32_t n = poly_fuse(a.c.data(), na, b.c.data(), nb, out, kPolyMaxCoords);
    // Sharing area or a side, the union is one piece, and with its holes filled its outer
    // boundary never meets itself (a corner contact inside a joined union encloses a hole).
    ASSERT_EQ(components(u, 1, false), 1);
    ASSERT_FALSE(pinched(outer));
    ASSERT_GE(n, 4) << "pair " << t;
    const Coords c(out, out + n);
    EXPECT_EQ(raster_of(c), outer) << "pair " << t;
    Coords copy = c;
    EXPECT_EQ(poly_orient(copy.data(), n), 0) << "pair " << t;
    EXPECT_EQ(poly_simplify(copy.data(), n), 0) << "pair " << t;
    EXPECT_EQ(poly_self_intersects(c.data(), n), 0) << "pair " << t;
    EXPECT_EQ(c, to_list(corners(trace(outer)))) << "pair " << t;  // starts top-left
    ++fused;
  }
  EXPECT_GT(fused, 300);
}

TEST(PolyRandom, SelfIntersectionAgainstWalk) {
  std::mt19937 rng(14);
  std::uniform_int_distribution<int> val(0, 5), len(2, 6);
  int crossing = 0;
  for (int t = 0; t < 20000; ++t) {
    Coords c(size_t(2 * len(rng)));
    for (auto& v : c) v = int16_t(val(rng));
    int32_t n = int32_t(c.size());
    n -= poly_simplify(c.data(), n);
    c.resize(size_t(std::max(n, 0)));
    if (n < 4) continue;
    bool degenerate = false;
    for (int32_t i = 0; i < n; ++i) degenerate |= c[size_t(i)] == c[size_t((i + 2) % n)];
    // Rule of the Part: only outlines without zero-length edges are judged here (the edges
    // next to a zero-length edge count as adjacent); every caller simplifies first.
    if (degenerate) continue;
    // The walk: every doubled point of the boundary, in order; a point met twice is a touch.
    std::set<std::pair<int, int>> seen;
    bool touch = false;
    const auto v = listed_vertices(c);
    for (size_t k = 0; k < v.size() && !touch; ++k) {
      const V p = v[k], q = v[(k + 1) % v.size()];
      const int sx = (q.x > p.x) - (q.x < p.x), sy = (q.y > p.y) - (q.y < p.y);
      for (int x = 2 * p.x, y = 2 * p.y; x != 2 * q.x || y != 2 * q.y; x += sx, y += sy)
        if (!seen.insert({x, y}).second) touch = true;
    }
    crossing += touch;
    ASSERT_EQ(poly_self_intersects(c.data(), n), touch ? -1 : 0) << "case " << t;
  }
  EXPECT_GT(crossing, 100);
}

}  // namespace
