/*
 * Keeps the zones of a page with their outline edges, and the cells, lines and components hanging
 * under them, as records in pools that refer to each other by 16-bit index. A zone's edges form
 * two chains: next_walk follows the outline in the order the edges were added, next_sorted runs
 * from top to bottom. Adding an edge extends the walk chain and the zone's box; sorting or turning
 * a zone rebuilds the sorted chain and the box. Removal goes from the children up to the zone,
 * since the zone holds the heads of the chains.
 */
#include "engine/records/zones.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"

namespace {

constexpr int16_t kNone = -1;
constexpr int32_t kFull = 34;       // a pool cannot take another record
constexpr int32_t kNoBuffer = 145;  // a sort buffer cannot be allocated
// Reported when a box or an edge lies off the page, and also after 145 when a turn gets no sort
// buffer.
constexpr int32_t kTurnFailed = 339;

template <typename T>
T* rec(RecordPool* p, int16_t n) {
  // Makes no in-use check of its own; callers test the index with zl_pool_in_use or take it from a
  // list they are walking.
  return static_cast<T*>(pool_item(p, n));
}

// A key tuple of the sorts: two keys and the record index.
struct Key {
  int32_t k1, k2, index;
};

// The index as the last key makes the order total, so std::sort, which is not stable, still gives
// one fixed result: of two boxes at y 40 and x 10, record 3 comes before record 7.
bool key_less(const Key& a, const Key& b) {
  if (a.k1 != b.k1) return a.k1 < b.k1;
  if (a.k2 != b.k2) return a.k2 < b.k2;
  return a.index < b.index;
}

// Sort buffer of n keys through the allocator; reports 145 when it cannot be had.
Key* alloc_keys(const AllocatorTable* at, int32_t n) {
  Key* k = static_cast<Key*>(eng_block_alloc(at, n * static_cast<int32_t>(sizeof(Key))));
  if (!k) err_report(kModPage, kSevError, kNoBuffer);
  return k;
}

// Relinks the used list of p in the order of keys filled by key_of(record index).
template <typename KeyOf>
int32_t sort_list(const AllocatorTable* at, RecordPool* p, KeyOf key_of) {
  // Only the links change: a record keeps its index, so indexes held in other records stay valid.
  // The buffer is taken before the list is unlinked, so a failed allocation leaves the old order
  // in place.
  const int16_t count = pool_count(p);
  if (count <= 0) return 0;
  Key* keys = alloc_keys(at, count);
  if (!keys) return -1;
  int32_t n = 0;
  // The test against count keeps the walk inside the buffer even if the chain is longer than the
  // pool's count.
  for (int16_t i = pool_first(p); i != kNone && n < count; i = pool_next(p, i)) keys[n++] = key_of(i);
  std::sort(keys, keys + n, key_less);
  pool_unlink_all(p);
  for (int32_t i = 0; i < n; ++i) pool_append_index(p, static_cast<int16_t>(keys[i].index));
  eng_block_free(at, keys);
  return 0;
}

// Indexes, orders and coordinates arrive unsigned but are stored as int16_t, where a set bit 15
// would turn them negative and read as missing or deleted.
bool bit15(uint16_t v) { return (v & 0x8000u) != 0; }

// The removal of one line and the components chained under it.
void remove_line(RecordPool* lines, RecordPool* components, int16_t l) {
  if (!zl_pool_in_use(lines, l)) return;
  LineRecord* line = rec<LineRecord>(lines, l);
  int16_t c = line->first;
  for (int32_t guard = 0; c != kNone && zl_pool_in_use(components, c) && guard < 32767; ++guard) {
    int16_t next;
    // The component's type is not used here, just the byte offset of its chain link, so the link
    // is copied out bytewise. It must be read before pool_remove gives the record back.
    std::memcpy(&next, static_cast<uint8_t*>(pool_item(components, c)) + kComponentNextMemberOffset,
                sizeof next);
    pool_remove(components, c);
    c = next;
  }
  pool_remove(lines, l);
}

void remove_line_chain(RecordPool* lines, RecordPool* components, int16_t first) {
  for (int32_t guard = 0; first != kNone && zl_pool_in_use(lines, first) && guard < 32767; ++guard) {
    // The link is saved first because remove_line gives the record back to the pool.
    const int16_t next = rec<LineRecord>(lines, first)->next_line;
    remove_line(lines, components, first);
    first = next;
  }
}

void remove_children(ZoneRecord* z, bool as_text, RecordPool* cells, RecordPool* lines,
                     RecordPool* components) {
  // first_child is a line index in a text zone and a cell index otherwise; each cell in turn heads
  // its own chain of lines. Reading it as the wrong kind would remove unrelated records, so
  // as_text must match the zone's type.
  if (as_text) {
    remove_line_chain(lines, components, z->first_child);
  } else if (cells) {
    int16_t c = z->first_child;
    for (int32_t guard = 0; c != kNone && zl_pool_in_use(cells, c) && guard < 32767; ++guard) {
      CellRecord* cell = rec<CellRecord>(cells, c);
      const int16_t next = cell->next_cell;
      remove_line_chain(lines, components, cell->first_line);
      pool_remove(cells, c);
      c = next;
    }
  }
  // Cleared in each case, so no index to a removed record stays behind in the zone.
  z->first_child = kNone;
  z->child_count = 0;
}

void remove_edges(ZoneRecord* z, RecordPool* edges) {
  int16_t e = z->first_edge;
  for (int32_t guard = 0; e != kNone && zl_pool_in_use(edges, e) && guard < 32767; ++guard) {
    // The removal follows the walk chain, which links the edges without need of a sort; the sorted
    // chain may not have been built yet.
    const int16_t next = rec<ZoneEdge>(edges, e)->next_walk;
    pool_remove(edges, e);
    e = next;
  }
  // All five edge indexes go together, the reading cursor included, or zl_next_edge could go on
  // from a removed edge.
  z->first_edge = z->last_edge = z->first_sorted = z->last_sorted = z->edge_cursor = kNone;
  z->edge_count = 0;
}

// Reads the edge at e into the outs; -1 for a missing edge or negative coordinates.
int32_t read_edge(RecordPool* edges, int16_t e, int16_t* y, int16_t* x0, int16_t* x1) {
  if (!zl_pool_in_use(edges, e)) return -1;
  const ZoneEdge* ed = rec<ZoneEdge>(edges, e);
  // Nothing has been written to the outs at this point, so a refused edge leaves the caller's
  // values alone.
  if (ed->y < 0 || ed->x0 < 0 || ed->x1 < 0) return -1;
  *y = ed->y;
  *x0 = ed->x0;
  *x1 = ed->x1;
  return 0;
}

// Sorts one zone's edges with a caller-given buffer of at least edge_count keys.
void sort_edges_with(ZoneRecord* z, RecordPool* edges, Key* keys) {
  // Inverted start values, so the first edge sets all four sides. They would end up in the zone if
  // it had no edges, which is why both callers return early in that case. Edges 50 to 20 at y 10
  // and 20 to 50 at y 40 give the box x 20..50, y 10..40.
  int16_t bx0 = 32767, bx1 = 0, by0 = 32767, by1 = 0;
  int32_t n = 0;
  for (int16_t e = z->first_edge; e != kNone && n < z->edge_count; e = rec<ZoneEdge>(edges, e)->next_walk) {
    const ZoneEdge* ed = rec<ZoneEdge>(edges, e);
    by0 = std::min(by0, ed->y);
    by1 = std::max(by1, ed->y);
    // An edge keeps its walking direction, so x0 may lie right of x1. The smaller end serves for
    // the box and the sort key, while the record is left as it is.
    const int16_t lo = std::min(ed->x0, ed->x1), hi = std::max(ed->x0, ed->x1);
    bx0 = std::min(bx0, lo);
    bx1 = std::max(bx1, hi);
    keys[n++] = Key{ed->y, lo, e};
  }
  std::sort(keys, keys + n, key_less);
  z->x0 = bx0;
  z->x1 = bx1;
  z->y0 = by0;
  z->y1 = by1;
  z->first_sorted = n ? static_cast<int16_t>(keys[0].index) : kNone;
  z->last_sorted = n ? static_cast<int16_t>(keys[n - 1].index) : kNone;
  // Only next_sorted is rewritten; next_walk must keep the outline order, which the quarter turns
  // depend on.
  for (int32_t i = 0; i < n; ++i)
    rec<ZoneEdge>(edges, static_cast<int16_t>(keys[i].index))->next_sorted =
        i + 1 < n ? static_cast<int16_t>(keys[i + 1].index) : kNone;
}

enum class Turn { kCcw, kHalf, kCw, kMirror };

// True when the zone's box and every edge lie on the page, so the turned values stay
// inside 0..32767.
bool zone_on_page(const ZoneRecord* z, RecordPool* edges, int32_t h, int32_t w) {
  // With the page at most 32767 each way and all values within it, differences such as w - x lie
  // in 0..32767 and fit an int16_t.
  if (h < 0 || w < 0 || h > 32767 || w > 32767) return false;
  auto in = [](int32_t v, int32_t hi) { return v >= 0 && v <= hi; };
  if (!in(z->x0, w) || !in(z->x1, w) || !in(z->y0, h) || !in(z->y1, h)) return false;
  int32_t n = 0;
  for (int16_t e = z->first_edge; e != kNone && n < z->edge_count; ++n) {
    if (!zl_pool_in_use(edges, e)) return false;
    const ZoneEdge* ed = rec<ZoneEdge>(edges, e);
    if (!in(ed->x0, w) || !in(ed->x1, w) || !in(ed->y, h)) return false;
    e = ed->next_walk;
  }
  // A walk chain that ends before edge_count is refused.
  return n == z->edge_count;
}

// Turns one zone's box and edges (no allocation), then sorts with keys.
void turn_zone(ZoneRecord* z, RecordPool* edges, int32_t h, int32_t w, Turn t, Key* keys) {
  const int16_t x0 = z->x0, x1 = z->x1, y0 = z->y0, y1 = z->y1;
  auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
  // The box is turned by itself first, because a zone without edges returns right after this. With
  // edges, sort_edges_with computes the box again from the turned outline.
  switch (t) {
    case Turn::kCcw:
      z->x0 = y0, z->x1 = y1, z->y0 = s16(w - x1), z->y1 = s16(w - x0);
      break;
    case Turn::kHalf:
      z->x0 = s16(w - x1), z->x1 = s16(w - x0), z->y0 = s16(h - y1), z->y1 = s16(h - y0);
      break;
    case Turn::kCw:
      z->x0 = s16(h - y1), z->x1 = s16(h - y0), z->y0 = x0, z->y1 = x1;
      break;
    case Turn::kMirror:
      z->x0 = s16(w - x1), z->x1 = s16(w - x0);
      break;
  }
  if (z->edge_count == 0 || z->first_edge == kNone) return;
  ZoneEdge* first = rec<ZoneEdge>(edges, z->first_edge);
  ZoneEdge* last = rec<ZoneEdge>(edges, z->last_edge);
  // Kept because the first edge is already overwritten when the last edge, whose successor it is,
  // needs its old y.
  const int16_t first_y = first->y;
  // The predecessor of the first edge is the last one (clockwise turn).
  int16_t prev_x1 = last->x1, prev_y = last->y;
  for (int16_t e = z->first_edge; e != kNone;) {
    ZoneEdge* ed = rec<ZoneEdge>(edges, e);
    // The old values are copied before the record is overwritten: the turn mixes them, and the
    // next edge needs them as its predecessor's.
    const int16_t ex0 = ed->x0, ex1 = ed->x1, ey = ed->y;
    // The following edge has not been turned yet, so this is still its old y.
    const int16_t next_y = ed->next_walk != kNone ? rec<ZoneEdge>(edges, ed->next_walk)->y : first_y;
    switch (t) {
      case Turn::kCcw:  // image of the vertical side after the edge
        // Edges store the horizontal sides; the vertical ones are implied between an edge's x1 and
        // the next edge's y. A quarter turn makes the vertical sides horizontal. With w 100, the
        // edge 20 to 50 at y 10 followed by one at y 40 becomes 10 to 40 at y 50.
        ed->y = s16(w - ex1), ed->x0 = ey, ed->x1 = next_y;
        break;
      case Turn::kHalf:
        ed->y = s16(h - ey), ed->x0 = s16(w - ex0), ed->x1 = s16(w - ex1);
        break;
      case Turn::kCw:  // image of the vertical side before the edge
        // With h 200, an edge at y 40 whose predecessor ended at x 50, y 10 becomes 190 to 160 at
        // y 50. Taking the side before the edge, where the other turn takes the one after, lets a
        // clockwise turn undo a counter-clockwise one edge by edge when the edges of the outline
        // meet.
        ed->y = prev_x1, ed->x0 = s16(h - prev_y), ed->x1 = s16(h - ey);
        break;
      case Turn::kMirror:
        ed->x0 = s16(w - ex0), ed->x1 = s16(w - ex1);
        break;
    }
    // The old values, not the turned ones, go to the next edge.
    prev_x1 = ex1;
    prev_y = ey;
    e = ed->next_walk;
  }
  sort_edges_with(z, edges, keys);
}

int32_t turn_one(const AllocatorTable* at, ZoneRecord* z, RecordPool* edges, int32_t h, int32_t w, Turn t) {
  // Checked before anything is written, so a refused zone keeps its box and edges.
  if (!z || !edges || !zone_on_page(z, edges, h, w)) {
    err_report(kModPage, kSevError, kTurnFailed);
    return -1;
  }
  Key* keys = nullptr;
  // Without edges keys stays null, which is fine because turn_zone returns before it sorts.
  if (z->edge_count > 0) {
    keys = alloc_keys(at, z->edge_count);
    if (!keys) {
      err_report(kModPage, kSevError, kTurnFailed);
      return -1;
    }
  }
  turn_zone(z, edges, h, w, t, keys);
  if (keys) eng_block_free(at, keys);
  return 0;
}

// Checks every zone first and takes one buffer for the largest outline, so that the
// turn itself cannot fail half-way.
int32_t turn_all(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t h, int32_t w, Turn t) {
  if (!zones || !edges) return -1;
  int32_t most = 0;
  for (int16_t i = pool_first(zones); i != kNone; i = pool_next(zones, i)) {
    ZoneRecord* z = rec<ZoneRecord>(zones, i);
    // A negative order marks a zone as not in use, the same rule as in zl_zone; such zones are
    // neither checked nor turned.
    if (z->order < 0) continue;
    if (!zone_on_page(z, edges, h, w)) {
      err_report(kModPage, kSevError, kTurnFailed);
      return -1;
    }
    // The sorts run one after the other, so one buffer with room for the largest outline serves
    // all zones.
    most = std::max<int32_t>(most, z->edge_count);
  }
  Key* keys = nullptr;
  if (most > 0) {
    keys = alloc_keys(at, most);
    if (!keys) {
      err_report(kModPage, kSevError, kTurnFailed);
      return -1;
    }
  }
  for (int16_t i = pool_first(zones); i != kNone; i = pool_next(zones, i)) {
    ZoneRecord* z = rec<ZoneRecord>(zones, i);
    if (z->order >= 0) turn_zone(z, edges, h, w, t, keys);
  }
  if (keys) eng_block_free(at, keys);
  return 0;
}

}  // namespace

bool zl_pool_in_use(const RecordPool* p, int16_t n) {
  // The pool has no flag per record: a record is in use when it lies below the high water mark and
  // is not on the free chain. With high water 5 and free chain 3, 1, record 4 is in use while 3
  // and 5 are not. Each call may walk the whole free chain, which counts inside loops over long
  // chains.
  if (!p || !p->data || n < 0 || n >= p->high_water) return false;
  for (int16_t f = p->free_head, guard = 0; f != kNone && guard < 32767; ++guard) {
    if (f == n) return false;
    f = pool_next(p, f);
  }
  return true;
}

RecordPool* zl_create_zone_list(const AllocatorTable* at) { return pool_create(at, 256, sizeof(ZoneRecord)); }
RecordPool* zl_create_edge_list(const AllocatorTable* at) { return pool_create(at, 256, sizeof(ZoneEdge)); }
RecordPool* zl_create_cell_list(const AllocatorTable* at) { return pool_create(at, 256, sizeof(CellRecord)); }
RecordPool* zl_create_line_list(const AllocatorTable* at) { return pool_create(at, 1024, sizeof(LineRecord)); }

ZoneRecord* zl_zone(RecordPool* zones, int16_t n) {
  if (!zl_pool_in_use(zones, n)) return nullptr;
  ZoneRecord* z = rec<ZoneRecord>(zones, n);
  // A record still in the pool but with a negative order is treated as no zone.
  return z->order < 0 ? nullptr : z;
}

int32_t zl_read_zone(RecordPool* zones, uint16_t n, int16_t* x0, int16_t* x1, int16_t* y0, int16_t* y1,
                     int16_t* order, int16_t* edge_count, int32_t* type) {
  if (!zones || bit15(n) || n >= static_cast<uint16_t>(pool_high_water(zones))) return -1;
  const ZoneRecord* z = rec<ZoneRecord>(zones, static_cast<int16_t>(n));
  // A negative box side, order or edge count makes the whole read fail, and the outs are then left
  // unwritten.
  if (!zl_pool_in_use(zones, static_cast<int16_t>(n)) || z->x0 < 0 || z->x1 < 0 || z->y0 < 0 ||
      z->y1 < 0 || z->order < 0 || z->edge_count < 0)
    return -1;
  *x0 = z->x0, *x1 = z->x1, *y0 = z->y0, *y1 = z->y1;
  *order = z->order;
  *edge_count = z->edge_count;
  *type = z->type;
  return 0;
}

// Starts a walk over the outline in the order the edges were added. The position lives in the zone
// record itself, so a zone can carry one walk at a time: starting another one on the same zone
// moves the first.
int32_t zl_first_edge(RecordPool* zones, RecordPool* edges, uint16_t n, int16_t* y, int16_t* x0, int16_t* x1) {
  ZoneRecord* z = bit15(n) ? nullptr : zl_zone(zones, static_cast<int16_t>(n));
  if (!z || z->first_edge == kNone) return -1;
  if (read_edge(edges, z->first_edge, y, x0, x1) != 0) return -1;
  // The cursor already points at the second edge here, or is -1 when the outline has just one.
  z->edge_cursor = rec<ZoneEdge>(edges, z->first_edge)->next_walk;
  return 0;
}

// Needs zl_first_edge before it, since a new zone's cursor is -1. The end of the outline and an
// unreadable edge both give -1, so the caller cannot tell them apart.
int32_t zl_next_edge(RecordPool* zones, RecordPool* edges, uint16_t n, int16_t* y, int16_t* x0, int16_t* x1) {
  ZoneRecord* z = bit15(n) ? nullptr : zl_zone(zones, static_cast<int16_t>(n));
  if (!z || z->edge_cursor == kNone) return -1;
  if (read_edge(edges, z->edge_cursor, y, x0, x1) != 0) return -1;
  z->edge_cursor = rec<ZoneEdge>(edges, z->edge_cursor)->next_walk;
  return 0;
}

int32_t zl_add_zone(RecordPool* zones, int32_t type, uint16_t order, int16_t* out_index) {
  // The order may not have bit 15 set, because a negative order means a deleted zone.
  if (!zones || type < 0 || type > 2 || bit15(order)) return -1;
  const int16_t n = pool_insert(zones, kPoolAppend);
  if (n < 0) {
    err_report(kModPage, kSevError, kFull);
    return -1;
  }
  ZoneRecord* z = rec<ZoneRecord>(zones, n);
  // The pool has already linked the new record, so its links must outlive the memset.
  const int16_t prev = z->prev, next = z->next;
  std::memset(z, 0, sizeof *z);
  z->prev = prev, z->next = next;
  z->order = static_cast<int16_t>(order);
  z->type = static_cast<int16_t>(type);
  // Index 0 is a valid record, so the zeroed links have to be set to -1 explicitly.
  z->first_edge = z->last_edge = z->first_sorted = z->last_sorted = z->edge_cursor = kNone;
  z->first_child = kNone;
  z->order_link = kNone;
  if (out_index) *out_index = n;
  return 0;
}

// Changes the zone's order and leaves its type alone. The list is not resorted; zl_sort_by_kind
// does that.
int32_t zl_set_zone_kind(RecordPool* zones, uint16_t n, uint16_t order) {
  ZoneRecord* z = bit15(n) ? nullptr : zl_zone(zones, static_cast<int16_t>(n));
  if (!z || bit15(order)) return -1;
  z->order = static_cast<int16_t>(order);
  return 0;
}

// Edges must be added in walking order around the outline, since each is chained behind the last
// one and the quarter turns read the vertical sides from that order. The sorted chain is not built
// here; zl_zone_sort_edges does that once the outline is complete.
int32_t zl_add_edge(RecordPool* zones, RecordPool* edges, uint16_t n, uint16_t y, uint16_t x0, uint16_t x1) {
  if (bit15(n) || bit15(y) || bit15(x0) || bit15(x1) || !edges) return -1;
  // The zone is checked before the insert, so a bad zone number leaves no ownerless edge in the
  // pool.
  if (!zl_zone(zones, static_cast<int16_t>(n))) return -1;
  const int16_t e = pool_insert(edges, kPoolAppend);
  if (e < 0) {
    err_report(kModPage, kSevError, kFull);
    return -1;
  }
  ZoneRecord* z = rec<ZoneRecord>(zones, static_cast<int16_t>(n));  // after the edge pool grew
  ZoneEdge* ed = rec<ZoneEdge>(edges, e);
  ed->x0 = static_cast<int16_t>(x0), ed->x1 = static_cast<int16_t>(x1), ed->y = static_cast<int16_t>(y);
  ed->zone = static_cast<int16_t>(n);
  ed->next_walk = ed->next_sorted = kNone;
  // The first edge sets the box outright. Widening the zeroed box of a new zone instead would keep
  // its left and top at 0.
  if (z->first_edge == kNone || z->edge_count == 0) {
    z->first_edge = e;
    z->first_sorted = z->last_sorted = kNone;
    z->x0 = ed->x0, z->x1 = ed->x1, z->y0 = z->y1 = ed->y;
  } else {
    // Links the former last edge to the new one; last_edge moves on below, so this has to come
    // first.
    rec<ZoneEdge>(edges, z->last_edge)->next_walk = e;
    z->x0 = std::min(z->x0, ed->x0);
    z->x1 = std::max(z->x1, ed->x1);
    z->y0 = std::min(z->y0, ed->y);
    z->y1 = std::max(z->y1, ed->y);
  }
  z->last_edge = e;
  z->edge_count++;
  return 0;
}

int32_t zl_delete_zone(RecordPool* zones, uint16_t n, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool* components) {
  ZoneRecord* z = bit15(n) ? nullptr : zl_zone(zones, static_cast<int16_t>(n));
  // Removing a line also removes its components, so a line list without a component list is
  // refused before anything changes.
  if (!z || (lines && !components)) return -1;
  // Children and edges go before the zone, because their chains can be reached only through its
  // record. A list passed as null is skipped, and its records stay in their pool.
  if (lines) remove_children(z, z->type == 0, cells, lines, components);
  if (edges) remove_edges(z, edges);
  // Marks the record as deleted for code that tests the order, such as zl_zone.
  z->order = -1;
  pool_remove(zones, static_cast<int16_t>(n));
  return 0;
}

int32_t zl_delete_all_zones(RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                            RecordPool* components) {
  if (!zones || (lines && !components)) return -1;
  // The children go in a pass of their own, while the zone list is still whole and can be walked.
  if (lines)
    for (int16_t i = pool_first(zones); i != kNone; i = pool_next(zones, i)) {
      ZoneRecord* z = rec<ZoneRecord>(zones, i);
      remove_children(z, z->type == 0, cells, lines, components);
    }
  // Starts from the head again each time, as pool_remove takes the current zone out of the chain
  // that pool_next would follow.
  while (pool_first(zones) != kNone) {
    const int16_t i = pool_first(zones);
    ZoneRecord* z = rec<ZoneRecord>(zones, i);
    if (edges) remove_edges(z, edges);
    z->order = -1;
    pool_remove(zones, i);
  }
  return 0;
}

// Drops the links to the children without removing any child record. It suits the case where the
// child lists themselves have been destroyed, as in eng_free_run_lists.
int32_t zl_clear_zone_children(RecordPool* zones) {
  if (!zones) return -1;
  for (int16_t i = pool_first(zones); i != kNone; i = pool_next(zones, i)) {
    ZoneRecord* z = rec<ZoneRecord>(zones, i);
    z->first_child = kNone;
    z->child_count = 0;
  }
  return 0;
}

int32_t zl_compare_pair(int16_t a1, int16_t a2, int16_t b1, int16_t b2) {
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  return 0;
}
int32_t zl_compare_key(int16_t a, int16_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
int32_t zl_compare_pair32(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  return 0;
}

// Every box list starts with prev, next, x0, x1, y0, y1.
struct BoxHead {
  int16_t prev, next, x0, x1, y0, y1;
};

// Sorts any list whose records begin with the BoxHead fields: by top, then by left side, then by
// record number.
int32_t zl_sort_by_top_left(const AllocatorTable* at, RecordPool* boxes) {
  if (!boxes) return -1;
  return sort_list(at, boxes, [&](int16_t i) {
    const BoxHead* b = rec<BoxHead>(boxes, i);
    return Key{b->y0, b->x0, i};
  });
}

int32_t zl_sort_by_top_minx(const AllocatorTable* at, RecordPool* boxes) {
  if (!boxes) return -1;
  return sort_list(at, boxes, [&](int16_t i) {
    const BoxHead* b = rec<BoxHead>(boxes, i);
    // For records whose x0 may lie right of x1, such as edges: one running 50 to 20 sorts at 20,
    // where zl_sort_by_top_left would place it at 50.
    return Key{b->y0, std::min(b->x0, b->x1), i};
  });
}

// The key is the zone's order, not its type; zones of equal order go by record number.
int32_t zl_sort_by_kind(const AllocatorTable* at, RecordPool* zones) {
  if (!zones) return -1;
  return sort_list(at, zones, [&](int16_t i) { return Key{rec<ZoneRecord>(zones, i)->order, 0, i}; });
}

// Leaves the pool's own links alone and chains the zones through order_link instead, so the list
// order and the order by number can be used side by side. An empty list returns 0 without writing
// out_first, so the caller has to set it beforehand.
int32_t zl_order_by_kind(const AllocatorTable* at, RecordPool* zones, int32_t* out_first) {
  if (!zones || !out_first) return -1;
  const int16_t count = pool_count(zones);
  if (count <= 0) return 0;
  Key* keys = alloc_keys(at, count);
  if (!keys) return -1;
  int32_t n = 0;
  for (int16_t i = pool_first(zones); i != kNone && n < count; i = pool_next(zones, i))
    keys[n++] = Key{rec<ZoneRecord>(zones, i)->order, 0, i};
  std::sort(keys, keys + n, key_less);
  *out_first = n ? keys[0].index : -1;
  for (int32_t i = 0; i < n; ++i)
    rec<ZoneRecord>(zones, static_cast<int16_t>(keys[i].index))->order_link =
        i + 1 < n ? static_cast<int16_t>(keys[i + 1].index) : kNone;
  eng_block_free(at, keys);
  return 0;
}

int32_t zl_sort_blocks32(const AllocatorTable* at, RecordPool32* rows) {
  if (!rows) return -1;
  const int32_t count = pool32_count(rows);
  if (count <= 0) return 0;
  // The byte size is computed in 32 bits. With a Key of 12 bytes more than 178956970 rows would
  // overflow it; the 16-bit lists cannot come near that, so the test stands only here.
  if (count > 2147483647 / static_cast<int32_t>(sizeof(Key))) {
    err_report(kModPage, kSevError, kNoBuffer);
    return -1;
  }
  Key* keys = alloc_keys(at, count);
  if (!keys) return -1;
  // These rows carry 32-bit links, so their coordinates start at another offset than in BoxHead.
  struct Row32 {
    int32_t prev, next;
    int16_t x0, x1, y;
  };
  int32_t n = 0;
  for (int32_t i = pool32_first(rows); i != -1 && n < count; i = pool32_next(rows, i)) {
    const Row32* r = static_cast<const Row32*>(pool32_item(rows, i));
    keys[n++] = Key{r->y, std::min(r->x0, r->x1), i};
  }
  std::sort(keys, keys + n, key_less);
  pool32_unlink_all(rows);
  for (int32_t i = 0; i < n; ++i) pool32_append_index(rows, keys[i].index);
  eng_block_free(at, keys);
  return 0;
}

// Rebuilds the sorted chain and the box of one zone. A zone without edges returns 0 and keeps the
// box it has.
int32_t zl_zone_sort_edges(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges) {
  if (!zone || !edges) return -1;
  if (zone->edge_count <= 0) return 0;
  Key* keys = alloc_keys(at, zone->edge_count);
  if (!keys) return -1;
  sort_edges_with(zone, edges, keys);
  eng_block_free(at, keys);
  return 0;
}

// In all the turns h and w are the page's height and width before the turn; after a quarter turn
// the page is w high and h wide, and a following turn needs them swapped.
int32_t zl_rotate_zones_ccw(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  return turn_all(at, zones, edges, h, w, Turn::kCcw);
}
int32_t zl_rotate_zones_180(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  return turn_all(at, zones, edges, h, w, Turn::kHalf);
}
int32_t zl_rotate_zones_cw(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  return turn_all(at, zones, edges, h, w, Turn::kCw);
}
int32_t zl_mirror_zones(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  return turn_all(at, zones, edges, h, w, Turn::kMirror);
}
// The turns of one zone report an error for a null zone or edge list too, while those of a whole
// list return -1 silently for a null list.
int32_t zl_zone_rotate_ccw(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges, int32_t h, int32_t w) {
  return turn_one(at, zone, edges, h, w, Turn::kCcw);
}
int32_t zl_zone_rotate_180(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges, int32_t h, int32_t w) {
  return turn_one(at, zone, edges, h, w, Turn::kHalf);
}
int32_t zl_zone_rotate_cw(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges, int32_t h, int32_t w) {
  return turn_one(at, zone, edges, h, w, Turn::kCw);
}
int32_t zl_zone_mirror(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges, int32_t h, int32_t w) {
  return turn_one(at, zone, edges, h, w, Turn::kMirror);
}

// Appends a copy of each zone of src to dst. Edges, cells and lines are not copied but handed
// over: their back links are set to the new zone, while the src record still holds the same chain
// heads. Deleting the children or edges through both lists would therefore hit the same records
// twice.
int32_t zl_publish_zones(RecordPool* src, RecordPool* dst, RecordPool* edges, RecordPool* cells, RecordPool* lines) {
  if (!src || !dst) return -1;
  for (int16_t i = pool_first(src); i != kNone; i = pool_next(src, i)) {
    const int16_t d = pool_insert(dst, kPoolAppend);
    if (d < 0) {
      err_report(kModPage, kSevError, kFull);
      return -1;
    }
    const ZoneRecord* s = rec<ZoneRecord>(src, i);
    if (s->type == 0 && lines) {
      // Nothing is removed on this walk, so the in-use test would not end a chain that loops; the
      // counter g does.
      for (int16_t l = s->first_child, g = 0; l != kNone && zl_pool_in_use(lines, l) && g < 32767; ++g) {
        rec<LineRecord>(lines, l)->owner = d;
        l = rec<LineRecord>(lines, l)->next_line;
      }
    } else if (s->type == 2 && cells) {
      // Just the cells are given the new owner; the lines below them are not touched.
      for (int16_t c = s->first_child, g = 0; c != kNone && zl_pool_in_use(cells, c) && g < 32767; ++g) {
        rec<CellRecord>(cells, c)->zone = d;
        c = rec<CellRecord>(cells, c)->next_cell;
      }
    }
    if (edges)
      for (int16_t e = s->first_edge, g = 0; e != kNone && zl_pool_in_use(edges, e) && g < 32767; ++g) {
        rec<ZoneEdge>(edges, e)->zone = d;
        e = rec<ZoneEdge>(edges, e)->next_walk;
      }
    ZoneRecord* z = rec<ZoneRecord>(dst, d);
    // The whole record is copied over the new one, so dst's own links are put back; those of src
    // would chain the record into the wrong list.
    const int16_t prev = z->prev, next = z->next;
    *z = *s;
    z->prev = prev, z->next = next;
    // The published zone is numbered by its index in dst, whatever order it had in src.
    z->order = d;
  }
  return 0;
}

int32_t zl_scale_zones(RecordPool* zones, RecordPool* edges, int32_t num, int32_t den) {
  if (!zones || !edges || num < 1 || den < 1) return -1;
  // Multiplies before dividing, so the fraction is lost just once: 101 at 3/2 gives 303 / 2 = 151.
  auto scaled = [&](int16_t v) { return static_cast<int32_t>(v) * num / den; };
  auto fits = [&](int16_t v) { return v >= 0 && scaled(v) <= 32767; };
  // Zones and edges are all checked before the first one is changed, so a refused scale leaves the
  // page as it was. At 4/1 the limit is 8191, which gives 32764; 8192 is refused.
  for (int16_t i = pool_first(zones); i >= 0; i = pool_next(zones, i)) {
    const auto* z = static_cast<const ZoneRecord*>(pool_item(zones, i));
    if (!fits(z->x0) || !fits(z->x1) || !fits(z->y0) || !fits(z->y1)) return -1;
  }
  for (int16_t i = pool_first(edges); i >= 0; i = pool_next(edges, i)) {
    const auto* e = static_cast<const ZoneEdge*>(pool_item(edges, i));
    if (!fits(e->x0) || !fits(e->x1) || !fits(e->y)) return -1;
  }
  for (int16_t i = pool_first(zones); i >= 0; i = pool_next(zones, i)) {
    auto* z = static_cast<ZoneRecord*>(pool_item(zones, i));
    z->x0 = static_cast<int16_t>(scaled(z->x0));
    z->x1 = static_cast<int16_t>(scaled(z->x1));
    z->y0 = static_cast<int16_t>(scaled(z->y0));
    z->y1 = static_cast<int16_t>(scaled(z->y1));
  }
  // Goes through the whole edge pool rather than zone by zone, so each edge is scaled exactly
  // once.
  for (int16_t i = pool_first(edges); i >= 0; i = pool_next(edges, i)) {
    auto* e = static_cast<ZoneEdge*>(pool_item(edges, i));
    e->x0 = static_cast<int16_t>(scaled(e->x0));
    e->x1 = static_cast<int16_t>(scaled(e->x1));
    e->y = static_cast<int16_t>(scaled(e->y));
  }
  return 0;
}
