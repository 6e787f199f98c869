// Merging outlines into the zone table: relations by poly_inclusion, unions by poly_fuse, and
// deletions from the end of the table so that the indices of the relation list stay valid.
#include "app/zones/zone_merge.h"

#include <algorithm>
#include <vector>

#include "app/zones/poly.h"
#include "app/zones/zone_view.h"

namespace {
// Keeps zones of one type from overlapping or holding each other. The steps share a relation list
// indexed by table position: zed_same_type_relations fills it, zed_fuse_same_type extends it while
// growing the union, and zed_delete_merged consumes it, so the table must not change in between.
// zed_merge_marked runs that chain over zones already in the table. It restarts its scan after
// each change and uses the flag below to skip finished zones.
constexpr uint16_t kHandled = 0x0100;  // transient: a zone the release step has dealt with
}

// Repeats poly_simplify until a pass removes nothing, since one removal can expose another: 10
// coordinates losing 2 leave 8, which are tried again. Orientation is set last, on the final
// points.
int32_t zed_prepare_outline(int16_t* c, int32_t n) {
  for (int32_t removed = 1; n >= 4 && removed > 0; n -= removed) removed = poly_simplify(c, n);
  if (n >= 4) poly_orient(c, n);
  return n < 0 ? 0 : n;
}

void zed_same_type_relations(const int16_t* c, int32_t n, int32_t type, int32_t excluded, int8_t* rel) {
  int16_t z[kZoneVertexPool];
  // Every slot is set, also those past the zone count, so callers can scan all kZoneMax entries.
  for (int32_t i = 0; i < kZoneMax; ++i) rel[i] = -1;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
    if (i != excluded && ze_read(g_zone_table, i).type == type)
      rel[i] = int8_t(poly_inclusion(c, n, z, ze_outline(g_zone_table, i, z)));
}

int32_t zed_fuse_same_type(int16_t* c, int32_t* n, int8_t* rel, int32_t type, int32_t excluded, int32_t replaced,
                           int32_t* order) {
  std::vector<int16_t> cur(c, c + *n), out(kPolyMaxCoords);
  // Work happens on copies, so an early return leaves the caller's outline, list and order
  // untouched. The list `fused` is needed because a fused zone keeps its overlap mark.
  std::vector<int8_t> marks(rel, rel + kZoneMax), fused(kZoneMax, 0), again(kZoneMax);
  int16_t z[kZoneVertexPool];
  int32_t new_order = *order;
  for (bool more = true; more;) {
    more = false;
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      if (marks[size_t(i)] != kRelOverlap || fused[size_t(i)]) continue;
      const int32_t m = poly_fuse(cur.data(), int32_t(cur.size()), z, ze_outline(g_zone_table, i, z), out.data(),
                                  kPolyMaxCoords);
      if (m < 4) return -1;
      cur.assign(out.begin(), out.begin() + m);
      fused[size_t(i)] = 1;
      // Starting from 0, fusing zones numbered 5 and 7 gives 5 and then -1; zones numbered 0 and 7
      // give 7, as 0 still counts as no number.
      new_order = new_order != 0 ? -1 : ze_read(g_zone_table, i).order;
      more = true;
    }
    if (!more) break;
    zed_same_type_relations(cur.data(), int32_t(cur.size()), type, excluded, again.data());
    // Marks are only raised, never lowered. A zone already fused may now read as inside the union,
    // yet it must stay marked for deletion; one newly overlapped is fused in the next round.
    for (int32_t i = 0; i < kZoneMax; ++i)
      if (marks[size_t(i)] != kRelOverlap && marks[size_t(i)] != kRelBInA &&
          (again[size_t(i)] == kRelOverlap || again[size_t(i)] == kRelBInA))
        marks[size_t(i)] = again[size_t(i)];
  }
  // Room is the unused part of the pool plus the coordinates of every zone about to go. The joined
  // condition counts `replaced` once even if it is also marked.
  int32_t freed = kZoneVertexPool - zt_vertex_used(g_zone_table);
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
    if (marks[size_t(i)] == kRelBInA || marks[size_t(i)] == kRelOverlap || i == replaced)
      freed += ze_read(g_zone_table, i).count;
  if (int32_t(cur.size()) > freed) return -1;
  std::copy(cur.begin(), cur.end(), c);
  std::copy(marks.begin(), marks.end(), rel);
  *n = int32_t(cur.size());
  *order = new_order;
  return 0;
}

void zed_delete_merged(void* window, const int8_t* rel, bool clear_orders) {
  const int32_t count = zt_count(g_zone_table);
  // One numbered zone among those to go is enough, as zt_clear_orders resets the whole table.
  if (clear_orders)
    for (int32_t i = 0; i < count; ++i)
      if ((rel[i] == kRelBInA || rel[i] == kRelOverlap) && ze_read(g_zone_table, i).order > 0) {
        zt_clear_orders(window);
        break;
      }
  // Deleting shifts later entries down, so going backwards keeps the lower indices in step with
  // `rel`.
  for (int32_t i = count - 1; i >= 0; --i)
    if (rel[i] == kRelBInA || rel[i] == kRelOverlap) {
      // Drawing comes before the delete, because afterwards the index belongs to the next zone or
      // to none.
      pv_draw_selection(window, i, 0);
      pv_draw_zone_outlines(window, 0, i);
      zt_delete_zone(window, i);
    }
}

namespace {

void delete_one(void* window, int32_t i) {
  if (ze_read(g_zone_table, i).order > 0) zt_clear_orders(window);
  pv_draw_selection(window, i, 0);
  pv_draw_zone_outlines(window, 0, i);
  zt_delete_zone(window, i);
}

}  // namespace

int32_t zed_merge_marked(void* window, uint16_t mark) {
  int16_t c[kPolyMaxCoords];
  int8_t rel[kZoneMax];
  int32_t result = 0;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const uint16_t f = ze_flags(g_zone_table, i);
    if (!(f & mark) || (f & kHandled)) continue;
    int32_t n = ze_outline(g_zone_table, i, c);
    const int32_t type = ze_read(g_zone_table, i).type;
    zed_same_type_relations(c, n, type, i, rel);
    // Tested before fusing. Of two equal marked zones the first is dropped, and the other no
    // longer finds a twin when the scan restarts.
    if (std::any_of(rel, rel + kZoneMax, [](int8_t v) { return v == kRelAInB || v == kRelEqual; })) {
      delete_one(window, i);
      i = -1;
      continue;
    }
    const bool fuses = std::any_of(rel, rel + kZoneMax, [](int8_t v) { return v == kRelOverlap; });
    const bool holds = std::any_of(rel, rel + kZoneMax, [](int8_t v) { return v == kRelBInA; });
    // The flag sits in the entry, so it travels with the zone when deletions shift the table.
    ze_set_flags(g_zone_table, i, uint16_t(f | kHandled));
    if (!fuses && !holds) continue;
    // Starting at -1 keeps the order at -1 through every fusion, so the union takes over no
    // number.
    int32_t order = -1;
    if (zed_fuse_same_type(c, &n, rel, type, i, i, &order) < 0) {
      result = -1;
      break;
    }
    rel[i] = fuses ? kRelOverlap : -1;  // a fused zone goes with the zones it swallowed
    zed_delete_merged(window, rel, true);
    if (fuses) {
      const int32_t added = zt_add_zone(window, c, n, type, -1, -1, 1);
      if (added < 0) {
        result = -1;
        break;
      }
      // The union keeps the caller's mark for later steps but counts as handled, since the fusion
      // already followed every overlap.
      ze_set_flags(g_zone_table, added, uint16_t(ze_flags(g_zone_table, added) | mark | kZfSelected | kHandled));
      pv_draw_zone_outlines(window, 1, added);
    }
    // Indices have changed, so the scan starts over. It ends because each restart follows a net
    // loss of at least one zone.
    i = -1;
  }
  // Also reached after a failure, so the transient flag does not stay in the table.
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
    ze_set_flags(g_zone_table, i, uint16_t(ze_flags(g_zone_table, i) & ~kHandled));
  return result;
}
