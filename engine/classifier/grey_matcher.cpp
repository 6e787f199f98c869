#include "engine/classifier/grey_matcher.h"

#include <cstring>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/frame/err.h"

namespace {
constexpr int32_t kMaxRows = 80;
}  // namespace

int32_t cls_score_of_vote(uint32_t vote, const uint32_t* table) { return cls_evidence_score(vote, table); }

int32_t cls_match_table_grey(ClassStore* store, GlyphClassRequest* req, const uint8_t* grey, int32_t h, int32_t w,
                             GlyphResult* result) {
  int32_t wanted = result->count;
  result->text[0] = 0;
  if (h <= 0 || h > kMaxRows || w <= 0 || w > 32) return -1;
  MatchWork mw;
  if (cls_match_work_alloc(store, h, w, &mw) != 0) return -1;
  uint8_t* work = mw.block;
  NameVotes* votes = mw.votes;
  int32_t* order = mw.order;
  int32_t* list = mw.list;
  int32_t* totals = mw.costs;
  int32_t* cost_map = mw.cost_map;
  const int32_t names = mw.names, classes = mw.classes, cells = mw.cells;

  // Ink planes and the cost map the tree search charges.
  uint32_t a[kMaxRows], b[kMaxRows], pa[kMaxRows], pb[kMaxRows];
  cls_grey_glyph_cost_map(grey, h, w, a, b, cost_map);

  cls_tree_candidates(store, cost_map, cells, req->tree_budget * 128 - 1, classes, list);
  const uint32_t* table = req->grey_mode == 0 ? kEvidenceTable1 : kEvidenceTable2;
  int32_t n = list[0];
  const int32_t* pairs = list + 1;
  if (n > 0) {
    // The comparison plane of both ink planes splits the grey glyph once more.
    bool cross = req->grey_mode != 0 || (req->options & kReqCrossPlane);
    uint32_t glyph[2 * kMaxRows];
    if (cross) {
      cls_plane_cross(a, h, w, pa);
      cls_plane_cross(b, h, w, pb);
    } else {
      cls_plane_core(a, h, w, pa);
      cls_plane_core(b, h, w, pb);
    }
    for (int32_t y = 0; y < h; ++y) {
      glyph[y] = a[y];
      glyph[h + y] = pa[y] & pb[y];
    }
    ClsGreyCosts costs;
    cls_grey_compare_costs(grey, glyph + h, h, w, costs.cost);
    const int32_t wt = req->grey_mode == 0 ? 4 : 0;
    CandidateRecords recs;
    if (cls_candidate_records(store, list, &recs) != 0) {
      cd_block_free(work);
      return -1;
    }
    auto rows_of = [&](int32_t k) { return recs.rows(pairs[2 * k]); };
    int32_t best = 4096, limit = 4096;
    constexpr int32_t kAhead = 4;
    ClsShiftedGlyph sg;
    ClsGreyShifted gs;
    cls_shift_glyph(glyph, h, 0, 0, &sg);
    cls_grey_shift(sg, w, &gs);
    // A candidate whose base cost alone reaches the limit (or the best total, in the shift
    // pass) can change nothing and is not compared: totals at the limit or above are never
    // voted, whatever they are.
    for (int32_t k = 0; k < n; ++k) {
      if (k + kAhead < n && wt * pairs[2 * (k + kAhead) + 1] < limit) recs.prefetch(pairs[2 * (k + kAhead)]);
      int32_t base = wt * pairs[2 * k + 1];
      if (base >= limit) {
        totals[k] = base;
        continue;
      }
      const int32_t c = cls_grey_cost_ready(costs, gs, rows_of(k), h, limit - base);
      totals[k] = base + c;
      if (totals[k] < best) best = totals[k];
      if (totals[k] + 2048 < limit) limit = totals[k] + 2048;
    }
    if (h < 2 * w && w < 2 * h) {
      int32_t won = 0;
      for (int32_t s = 1; s <= 8; ++s) {
        cls_shift_glyph(glyph, h, kMatchShifts[s][0], kMatchShifts[s][1], &sg);
        cls_grey_shift(sg, w, &gs);
        for (int32_t k = 0; k < n; ++k) {
          int32_t base = wt * pairs[2 * k + 1] + 128;
          if (base >= best) continue;
          const int32_t c = cls_grey_cost_ready(costs, gs, rows_of(k), h, best - base);
          if (base + c < best) {
            best = base + c;
            won = s;
          }
        }
      }
      if (won) {
        if (best + 2048 < limit) limit = best + 2048;
        cls_shift_glyph(glyph, h, kMatchShifts[won][0], kMatchShifts[won][1], &sg);
        cls_grey_shift(sg, w, &gs);
        for (int32_t k = 0; k < n; ++k) {
          int32_t base = wt * pairs[2 * k + 1] + 128;
          if (base >= limit) continue;
          const int32_t c = cls_grey_cost_ready(costs, gs, rows_of(k), h, limit - base);
          if (base + c < totals[k]) totals[k] = base + c;
        }
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      if (totals[k] >= limit) continue;
      cls_add_class_votes(recs.record(pairs[2 * k]), table[totals[k] * 8 / 128], votes);
    }
  }
  cls_votes_to_result(store, votes, names, table, 128, wanted, order, result);
  cd_block_free(work);
  return 0;
}
