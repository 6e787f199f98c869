// Zone measures and the clean-up of candidate zones (see zone_measures.h).
#include "engine/pageanalysis/zone_measures.h"

#include <algorithm>
#include <bitset>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"

namespace {

constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrDelete = 377;
constexpr int32_t kErrInside = 581;
constexpr int32_t kSmallGraphic = 127;  // graphic zones up to this many pixels both ways go
constexpr int32_t kEdgeRows = 32;       // rows from the region's top or bottom edge

int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// The inside intervals of a zone's rows, walked from its top: a two-edge zone is its box,
// any other is scan-converted from its sorted edges.
class ZoneRows {
 public:
  ZoneRows(const AllocatorTable* at, const ZoneRecord* z, RecordPool* edges) : at_(at) {
    box_ = z->edge_count == 2;
    room_ = box_ ? 2 : 2 * std::max(lay_region_edge_count(z, edges), 16) + 2;
    buffer_ = static_cast<int32_t*>(eng_block_alloc(at, room_ * int32_t(sizeof(int32_t))));
    if (buffer_) {
      rows_.start(box_ ? nullptr : z, edges, buffer_, room_);
      if (box_) buffer_[0] = z->x0, buffer_[1] = z->x1;
    }
  }
  ~ZoneRows() {
    if (buffer_) eng_block_free(at_, buffer_);
  }
  ZoneRows(const ZoneRows&) = delete;
  ZoneRows& operator=(const ZoneRows&) = delete;
  bool ok() const { return buffer_ != nullptr; }
  // The intervals of row y (rows taken in ascending order).
  int32_t advance(int32_t y) {
    if (box_) return 2;
    rows_.advance(y);
    return rows_.count;
  }
  const int32_t* bounds() const { return buffer_; }
  int32_t width(int32_t count) const {
    int32_t w = 0;
    for (int32_t i = 0; i + 1 < count; i += 2) w += buffer_[i + 1] - buffer_[i];
    return w;
  }

 private:
  const AllocatorTable* at_;
  bool box_ = false;
  int32_t room_ = 0;
  int32_t* buffer_ = nullptr;
  RegionRows rows_;
};

inline int32_t pixel(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Black pixels of x0 .. x1 - 1 in a row, whole bytes through the popcount.
int32_t count_black(const uint8_t* row, int32_t x0, int32_t x1) {
  int32_t n = 0;
  while (x0 < x1 && (x0 & 7)) n += pixel(row, x0++);
  while (x1 > x0 && (x1 & 7)) n += pixel(row, --x1);
  for (int32_t b = x0 >> 3; b < x1 >> 3; ++b) n += int32_t(std::bitset<8>(row[b]).count());
  return n;
}

// The span from the first black pixel of x0 .. x1 - 1 to just after the last, 0 without one.
int32_t black_span(const uint8_t* row, int32_t x0, int32_t x1) {
  int32_t a = x0, b = x1;
  while (a < b && !pixel(row, a)) {
    if (!(a & 7) && a + 8 <= b && row[a >> 3] == 0) a += 8;
    else ++a;
  }
  if (a >= b) return 0;
  while (b > a && !pixel(row, b - 1)) {
    if (!(b & 7) && b - 8 >= a && row[(b - 8) >> 3] == 0) b -= 8;
    else --b;
  }
  return b - a;
}

// Black pixels of the image whose mask pixel is white.
int32_t count_outside(const uint8_t* row, const uint8_t* mask, int32_t x0, int32_t x1) {
  int32_t n = 0;
  for (int32_t x = x0; x < x1;) {
    if (!(x & 7) && x + 8 <= x1) {
      n += int32_t(std::bitset<8>(uint8_t(row[x >> 3] & ~mask[x >> 3])).count());
      x += 8;
    } else {
      n += pixel(row, x) & (1 - pixel(mask, x));
      ++x;
    }
  }
  return n;
}

// The ink of a zone, with the mask's twin when `mask` is given.
int32_t zone_ink(const AllocatorTable* at, const uint8_t* rows, const uint8_t* mask, int32_t bpr,
                 const ZoneRecord* z, RecordPool* edges, int32_t* span, int32_t* black, int32_t* border) {
  *span = *black = 0;
  if (border) *border = 1;
  ZoneRows zr(at, z, edges);
  if (!zr.ok()) return fail(kErrMemory);
  for (int32_t y = z->y0; y < z->y1; ++y) {
    const int32_t n = zr.advance(y);
    const uint8_t* row = rows + size_t(y) * size_t(bpr);
    for (int32_t i = 0; i + 1 < n; i += 2) {
      const int32_t x0 = zr.bounds()[i], x1 = zr.bounds()[i + 1];
      *span += black_span(row, x0, x1);
      *black += mask ? count_outside(row, mask + size_t(y) * size_t(bpr), x0, x1) : count_black(row, x0, x1);
    }
    if (border && *border && n >= 2 && !pixel(row, zr.bounds()[0])) *border = 0;
  }
  if (border && *border) {
    for (int16_t e = z->first_edge, k = 0; e >= 0 && k < z->edge_count && *border; ++k) {
      const ZoneEdge* ed = static_cast<const ZoneEdge*>(pool_item(edges, e));
      if (ed->x0 < ed->x1) {
        const int32_t y = ed->y == z->y1 ? ed->y - 1 : ed->y;
        const uint8_t* row = rows + size_t(y) * size_t(bpr);
        for (int32_t x = ed->x0; x < ed->x1; ++x)
          if (!pixel(row, x)) {
            *border = 0;
            break;
          }
      }
      e = ed->next_walk;
    }
  }
  return 0;
}

bool inside_box(const ZoneRecord* a, const ZoneRecord* b) {
  return b->x0 >= a->x0 && b->x1 <= a->x1 && b->y0 >= a->y0 && b->y1 <= a->y1;
}

}  // namespace

int32_t az_zone_area(const AllocatorTable* at, const ZoneRecord* zone, RecordPool* edges, int32_t* area) {
  if (!zone || !area) return -1;
  if (zone->edge_count == 2) {
    *area = (zone->x1 - zone->x0) * (zone->y1 - zone->y0);
    return 0;
  }
  ZoneRows zr(at, zone, edges);
  if (!zr.ok()) return fail(kErrMemory);
  int32_t sum = 0;
  for (int32_t y = zone->y0; y < zone->y1; ++y) sum += zr.width(zr.advance(y));
  *area = sum;
  return 0;
}

int32_t az_zone_inside(const AllocatorTable* at, const ZoneRecord* a, const ZoneRecord* b, RecordPool* edges,
                       int32_t* area_a, int32_t* area_b) {
  if (!a || !b || !area_a || !area_b) return -1;
  *area_a = *area_b = 0;
  if (!inside_box(a, b)) return 0;
  ZoneRows ra(at, a, edges), rb(at, b, edges);
  if (!ra.ok() || !rb.ok()) return fail(kErrMemory);
  for (int32_t y = a->y0; y < b->y0; ++y) *area_a += ra.width(ra.advance(y));
  for (int32_t y = b->y0; y < b->y1; ++y) {
    const int32_t na = ra.advance(y), nb = rb.advance(y);
    *area_a += ra.width(na);
    *area_b += rb.width(nb);
    // Every interval of B inside one interval of A.
    int32_t j = 0;
    for (int32_t i = 0; i + 1 < nb; i += 2) {
      const int32_t s = rb.bounds()[i], e = rb.bounds()[i + 1];
      while (j + 1 < na && ra.bounds()[j + 1] <= s) j += 2;
      if (j + 1 >= na || s < ra.bounds()[j] || e > ra.bounds()[j + 1]) return 0;
    }
  }
  for (int32_t y = b->y1; y < a->y1; ++y) *area_a += ra.width(ra.advance(y));
  return 1;
}

int32_t az_zone_ink(const AllocatorTable* at, const uint8_t* rows, int32_t bytes_per_row, const ZoneRecord* zone,
                    RecordPool* edges, int32_t* span, int32_t* black, int32_t* border) {
  if (!rows || !zone || !span || !black || !border) return -1;
  return zone_ink(at, rows, nullptr, bytes_per_row, zone, edges, span, black, border);
}

int32_t az_zone_ink_outside_mask(const AllocatorTable* at, const uint8_t* rows, const uint8_t* mask,
                                 int32_t bytes_per_row, const ZoneRecord* zone, RecordPool* edges, int32_t* span,
                                 int32_t* black) {
  if (!rows || !mask || !zone || !span || !black) return -1;
  return zone_ink(at, rows, mask, bytes_per_row, zone, edges, span, black, nullptr);
}

namespace {

// A text zone whose one line holds one component, a solid round dot (at least 5/8 of its
// box black, its sides within 3/4 of each other): a speck or a bullet standing alone, which
// the zone reader could only read as a stray full stop.
bool lone_dot(const ZoneRecord* z, RecordPool* lines, RecordPool* components) {
  if (z->type != 0 || !lines || !components || z->first_child < 0 || z->first_child >= pool_high_water(lines))
    return false;
  const LineRecord* l = lay_line(lines, z->first_child);
  if (l->next_line >= 0 || l->count != 1 || l->first < 0 || l->first >= pool_high_water(components)) return false;
  const ComponentBox* c = lay_comp(components, l->first);
  const int32_t w = c->x1 - c->x0, h = c->y1 - c->y0;
  return 4 * w >= 3 * h && 4 * h >= 3 * w && 8 * int64_t(c->pixel_count) >= 5 * int64_t(w) * h;
}

}  // namespace

int32_t az_clean_zones(const LayoutContext* ctx, int32_t left, int32_t right, int32_t top, int32_t bottom,
                       RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool* components) {
  (void)left, (void)right;
  if (!ctx || !ctx->params || !zones) return -1;
  const AllocatorTable* at = ctx->alloc;
  const int32_t side = ctx->params->min_zone_side;
  auto remove = [&](int16_t n) {
    return zl_delete_zone(zones, uint16_t(n), edges, cells, lines, components) == 0 ? 0 : fail(kErrDelete);
  };
  // 1-3: small graphics, narrow text and lone dots, low text and type 3 at the region's top
  // or bottom.
  for (int16_t n = pool_first(zones); n >= 0;) {
    const int16_t next = pool_next(zones, n);
    const ZoneRecord* z = zl_zone(zones, n);
    const int32_t w = z->x1 - z->x0, h = z->y1 - z->y0;
    const bool at_edge = z->y0 <= top + kEdgeRows || z->y1 >= bottom - kEdgeRows;
    if ((z->type == 1 && w <= kSmallGraphic && h <= kSmallGraphic) || (z->type == 0 && w < side) ||
        lone_dot(z, lines, components) ||
        ((z->type == kZoneTypeNoText || (z->type == 0 && h < side)) && at_edge))
      if (remove(n) != 0) return -1;
    n = next;
  }
  // 4: a graphic zone inside another graphic zone goes.
  for (bool again = true; again;) {
    again = false;
    for (int16_t a = pool_first(zones); a >= 0 && !again; a = pool_next(zones, a)) {
      if (zl_zone(zones, a)->type != 1) continue;
      for (int16_t b = pool_first(zones); b >= 0; b = pool_next(zones, b)) {
        if (b == a || zl_zone(zones, b)->type != 1) continue;
        int32_t aa = 0, ab = 0;
        const int32_t r = az_zone_inside(at, zl_zone(zones, a), zl_zone(zones, b), edges, &aa, &ab);
        if (r < 0) return fail(kErrInside);
        if (r == 1) {
          if (remove(b) != 0) return -1;
          again = true;
          break;
        }
      }
    }
  }
  // 5: a graphic zone against the text, table and type-3 zones inside it.
  for (int16_t a = pool_first(zones); a >= 0;) {
    const int16_t next = pool_next(zones, a);
    if (zl_zone(zones, a)->type != 1) {
      a = next;
      continue;
    }
    for (int16_t n = pool_first(zones); n >= 0; n = pool_next(zones, n)) zl_zone(zones, n)->stream_mark = 0;
    int32_t sum = 0, area_a = 0;
    for (int16_t b = pool_first(zones); b >= 0; b = pool_next(zones, b)) {
      const int16_t type = zl_zone(zones, b)->type;
      if (b == a || (type != 0 && type != 2 && type != kZoneTypeNoText)) continue;
      int32_t aa = 0, ab = 0;
      const int32_t r = az_zone_inside(at, zl_zone(zones, a), zl_zone(zones, b), edges, &aa, &ab);
      if (r < 0) return fail(kErrInside);
      if (r != 1) continue;
      area_a = aa;
      if (type == 2) {
        sum = aa;
        break;
      }
      zl_zone(zones, b)->stream_mark = 1;
      sum += ab;
    }
    if (sum > 0) {
      if (3 * int64_t(sum) <= area_a) {
        for (int16_t b = pool_first(zones); b >= 0;) {
          const int16_t bn = pool_next(zones, b);
          if (zl_zone(zones, b)->stream_mark && remove(b) != 0) return -1;
          b = bn;
        }
        a = pool_next(zones, a);
        continue;
      }
      if (remove(a) != 0) return -1;
    }
    a = next;
  }
  return 0;
}
