#include "engine/classifier/grey_matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"

namespace {
constexpr int32_t kMaxRows = 80;
ClsSeenClasses* g_seen = nullptr;

void note_seen(const ClassStore* store, const int32_t* list, const int32_t* totals, int32_t limit) {
  ClsSeenClasses* s = g_seen;
  for (int32_t k = 0; k < list[0]; ++k) {
    if (totals[k] >= limit) continue;
    if (s->count == ClsSeenClasses::kMax) {
      s->full = true;
      return;
    }
    s->store[s->count] = store;
    s->cls[s->count] = static_cast<int16_t>(list[1 + 2 * k]);
    ++s->count;
  }
}
}  // namespace

void cls_grey_watch(ClsSeenClasses* seen) {
  g_seen = seen;
  if (seen) {
    seen->count = 0;
    seen->full = false;
  }
}

bool cls_seen_in_store(const ClsSeenClasses* seen, const ClassStore* store) {
  for (int32_t k = 0; k < seen->count; ++k)
    if (seen->store[k] == store) return true;
  return false;
}

int32_t cls_score_of_vote(uint32_t vote, const uint32_t* table) { return cls_evidence_score(vote, table); }

namespace {

struct WantedNames {
  const UCOD* const* names;
  int32_t count;
};

// The classes of the wanted names with their roads' tree costs (those within the budget),
// listed as the tree search lists its finds.
void named_grey_candidates(ClassStore* store, const WantedNames& want, const ClsGreyChargedSets* sets,
                           int32_t words, const int32_t* cost_map, int32_t cells, int32_t budget, int32_t* list) {
  static std::vector<int32_t> classes, costs;
  classes.clear();
  for (int32_t i = 0; i < want.count; ++i) {
    const UCOD* name = want.names[i];
    bool again = false;
    for (int32_t j = 0; j < i && !again; ++j) again = ucod_cmp(want.names[j], name) == 0;
    for (int32_t k = 0; !again && k < store->name_count; ++k) {
      if (store->names[k][0] != name[0] || ucod_cmp(store->names[k], name) != 0) continue;
      const int32_t* of = nullptr;
      int32_t count = 0;
      if (cd_store_name_classes(store, k, &of, &count) == 0) classes.insert(classes.end(), of, of + count);
      break;
    }
  }
  const int32_t n = static_cast<int32_t>(classes.size());
  costs.assign(classes.size(), 0);
  ClassTree* tree = cd_store_tree(store);
  list[0] = 0;
  if (tree && (!sets || cd_tree_class_costs_charged(tree, classes.data(), n, sets->dear, sets->cheap, words, cost_map,
                                                    budget, costs.data()) != 0) &&
      cd_tree_class_costs(tree, classes.data(), n, cost_map, cells, budget, costs.data()) != 0)
    return;
  for (int32_t k = 0; k < n; ++k) {
    if (costs[static_cast<size_t>(k)] < 0) continue;
    list[1 + 2 * list[0]] = classes[static_cast<size_t>(k)];
    list[2 + 2 * list[0]] = costs[static_cast<size_t>(k)];
    ++list[0];
  }
}

// cls_match_table_grey, or with `want` only against the wanted names' classes.
int32_t match_grey(ClassStore* store, GlyphClassRequest* req, const uint8_t* grey, int32_t h, int32_t w,
                   GlyphResult* result, const WantedNames* want) {
  int32_t wanted = result->count;
  result->text[0] = 0;
  if (h <= 0 || h > kMaxRows || w <= 0 || w > 32) return -1;
  MatchWork mw;
  if (cls_match_work_alloc(store, h, w, &mw) != 0) return -1;
  NameVotes* votes = mw.votes;
  int32_t voted = 0;  // names listed in `order` as they get their first vote
  int32_t* order = mw.order;
  int32_t* list = mw.list;
  int32_t* totals = mw.costs;
  int32_t* cost_map = mw.cost_map;
  const int32_t names = mw.names, classes = mw.classes, cells = mw.cells;

  // Ink planes and the cost map the tree search charges.
  // The dark pixels as they are (before the widening) ready the detailed comparison below.
  // The walk takes the map's charged cells as the map is built, when its sets cover it.
  uint32_t a[kMaxRows], b[kMaxRows], pa[kMaxRows], pb[kMaxRows], dark[kMaxRows];
  const int32_t budget = std::min(req->tree_budget * 128 - 1, 32767);
  ClassTree* tree = cd_store_tree(store);
  const int32_t words = (cells + 63) / 64;
  ClsGreyChargedSets sets;
  const bool by_sets = tree && budget >= 0 && cd_tree_set_words(tree) == words;
  sets.budget = budget;
  // Ink costs at every pixel (glyph ink is charged outside its plane too); the background
  // bits of the detailed comparison stay within its plane.
  ClsGreyCosts costs;
  cls_grey_glyph_cost_map(grey, h, w, a, b, cost_map, dark, by_sets ? &sets : nullptr, costs.cost);
  const ClassPool* pool = store->pool;
  list[0] = 0;
  if (want)
    named_grey_candidates(store, *want, by_sets ? &sets : nullptr, words, cost_map, cells,
                          std::min(req->tree_budget * 128 - 1, 32767), list);
  else if (!by_sets || cd_tree_search_charged(tree, sets.dear, sets.cheap, words, cost_map, budget, list,
                                         pool ? pool->records : nullptr, pool ? pool->record_size : 0) != 0)
    cls_tree_candidates(store, cost_map, cells, req->tree_budget * 128 - 1, classes, list);
  const uint32_t* table = req->grey_mode == 0 ? kEvidenceTable1 : kEvidenceTable2;
  int32_t n = list[0];
  const int32_t* pairs = list + 1;
  if (n > 0) {
    // The comparison plane of both ink planes splits the grey glyph once more.
    bool cross = req->grey_mode != 0 || (req->options & kReqCrossPlane);
    uint32_t glyph[2 * kMaxRows];
    // Equal ink planes (no pixel of 128) have equal comparison planes.
    const bool same = std::memcmp(a, b, sizeof(uint32_t) * static_cast<size_t>(h)) == 0;
    if (cross) {
      cls_plane_cross(a, h, w, pa);
      if (!same) cls_plane_cross(b, h, w, pb);
    } else {
      cls_plane_core(a, h, w, pa);
      if (!same) cls_plane_core(b, h, w, pb);
    }
    if (same) std::memcpy(pb, pa, sizeof(uint32_t) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      glyph[y] = a[y];
      glyph[h + y] = pa[y] & pb[y];
    }
    const int32_t wt = req->grey_mode == 0 ? 4 : 0;
    CandidateRecords recs;
    if (cls_candidate_records(store, list, &recs) != 0) {
      cls_match_work_free(&mw, voted);
      return -1;
    }
    auto rows_of = [&](int32_t k) { return recs.rows(pairs[2 * k]); };
    int32_t best = 4096, limit = 4096;
    constexpr int32_t kAhead = 4;
    // Ink bits of the thickened plane on pixels of 128 or more cost nothing: the readied
    // glyph keeps only its dark pixels' (same sums, fewer bits).
    uint32_t ink[kMaxRows], background[kMaxRows];
    for (int32_t y = 0; y < h; ++y) {
      ink[y] = glyph[y] & dark[y];
      background[y] = ~glyph[y] & glyph[h + y];
    }
    ClsGreyShifted gs;
    auto ready = [&](int32_t rs, int32_t cs) { cls_grey_shift(ink, background, h, w, rs, cs, &gs); };
    ready(0, 0);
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
      // A shifted comparison costs its tree cost's share, 128 more and at least its floor
      // (the ink no shift moves off the class's white): only the candidates for which that
      // is below the best total can win, and the best only falls, so they are listed once
      // with it (and dropped as it falls).
      static std::vector<std::pair<int32_t, int32_t>> near;
      near.clear();
      for (int32_t k = 0; k < n; ++k) {
        const int32_t base = wt * pairs[2 * k + 1] + 128;
        if (base >= best) continue;
        const int32_t floor = base + cls_grey_shift_floor(costs, ink, rows_of(k), h, w, best - base);
        if (floor < best) near.emplace_back(k, floor);
      }
      int32_t won = 0;
      for (int32_t s = 1; s <= 8 && !near.empty(); ++s) {
        ready(kMatchShifts[s][0], kMatchShifts[s][1]);
        size_t kept = 0;
        for (size_t i = 0; i < near.size(); ++i) {
          const int32_t k = near[i].first;
          if (near[i].second >= best) continue;
          near[kept++] = near[i];
          const int32_t base = wt * pairs[2 * k + 1] + 128;
          const int32_t c = cls_grey_cost_ready(costs, gs, rows_of(k), h, best - base);
          if (base + c < best) {
            best = base + c;
            won = s;
          }
        }
        near.resize(kept);
      }
      if (won) {
        if (best + 2048 < limit) limit = best + 2048;
        ready(kMatchShifts[won][0], kMatchShifts[won][1]);
        // Only a total below the candidate's own and below the limit changes anything: the
        // comparison stops once it reaches either.
        for (int32_t k = 0; k < n; ++k) {
          int32_t base = wt * pairs[2 * k + 1] + 128;
          const int32_t below = std::min(limit, totals[k]);
          if (base >= below) continue;
          const int32_t c = cls_grey_cost_ready(costs, gs, rows_of(k), h, below - 1 - base);
          if (base + c < below) totals[k] = base + c;
        }
      }
    }
    if (g_seen) note_seen(store, list, totals, limit);
    for (int32_t k = 0; k < n; ++k) {
      if (totals[k] >= limit) continue;
      cls_add_listed_votes(recs.record(pairs[2 * k]), table[totals[k] * 8 / 128], votes, order, &voted);
    }
  }
  cls_votes_to_result(store, votes, names, table, 128, wanted, order, result, voted);
  cls_match_work_free(&mw, voted);
  return 0;
}

}  // namespace

int32_t cls_match_table_grey(ClassStore* store, GlyphClassRequest* req, const uint8_t* grey, int32_t h, int32_t w,
                             GlyphResult* result) {
  return match_grey(store, req, grey, h, w, result, nullptr);
}

int32_t cls_match_named_grey(ClassStore* store, GlyphClassRequest* req, const uint8_t* grey, int32_t h, int32_t w,
                             const UCOD* const* names, int32_t count, GlyphResult* result) {
  const WantedNames want{names, count};
  return match_grey(store, req, grey, h, w, result, &want);
}

namespace {

struct NamedClasses {
  const ClsSeenClasses* seen;
  const UCOD* const* names;
  int32_t count;
  bool charged;
};

// The candidates of cls_match_named_bits: the classes of the wanted names the grey searches
// offered in this store, each once, in class order, with their roads' tree costs.
int32_t named_candidates(ClassStore* store, GlyphClassRequest* req, const uint32_t* gp, int32_t h, int32_t w,
                         MatchWork* mw, void* context) {
  const NamedClasses& want = *static_cast<const NamedClasses*>(context);
  // The seen classes of the wanted names, each once, in class order (the watch holds at
  // most kMax of them). A name is compared with the wanted ones at its first seen class and
  // its verdict kept for this call (1 wanted, 2 not; stamped with the call).
  static int32_t classes[ClsSeenClasses::kMax];
  static int32_t tree_costs[ClsSeenClasses::kMax];
  static uint32_t stamp[kStoreNameCapacity];
  static uint8_t verdict[kStoreNameCapacity];
  static uint32_t call = 0;
  if (++call == 0) {
    std::memset(stamp, 0, sizeof(stamp));
    call = 1;
  }
  int32_t found = 0;
  const ClassPool* pool = store->pool;
  const int32_t names = std::min(mw->names, kStoreNameCapacity);
  if (pool) {
    for (int32_t k = 0; k < want.seen->count; ++k) {
      const int32_t cls = want.seen->cls[k];
      if (want.seen->store[k] != store || cls < 0 || cls >= mw->classes || cls >= pool->count) continue;
      const int32_t name = reinterpret_cast<const ClassRecord*>(pool->records + cls * pool->record_size)->name_index;
      if (name < 0 || name >= names) continue;
      if (stamp[name] != call) {
        stamp[name] = call;
        verdict[name] = 2;
        for (int32_t i = 0; i < want.count && verdict[name] == 2; ++i)
          if (store->names[name][0] == want.names[i][0] && ucod_cmp(store->names[name], want.names[i]) == 0)
            verdict[name] = 1;
      }
      if (verdict[name] == 1) classes[found++] = cls;
    }
    std::sort(classes, classes + found);
    found = static_cast<int32_t>(std::unique(classes, classes + found) - classes);
  }
  for (int32_t k = 0; k < found; ++k) tree_costs[k] = 0;
  ClassTree* tree = cd_store_tree(store);
  if (tree && found > 0 && want.charged) {
    const int32_t budget = req->tree_budget;
    uint64_t four[kClsCellSetWords], one[kClsCellSetWords];
    const bool by_sets = cls_plane_cost_sets(tree, gp, h, w, budget, four, one) &&
                         cd_tree_class_costs_sets(tree, classes, found, four, one, 1, budget, tree_costs) == 0;
    if (!by_sets) {
      cls_cell_costs(gp, h, w, mw->cost_map);
      cd_tree_class_costs(tree, classes, found, mw->cost_map, mw->cells, budget, tree_costs);
    }
  }
  int32_t* list = mw->list;
  for (int32_t k = 0; k < found; ++k) {
    if (tree_costs[k] < 0) continue;
    list[1 + 2 * list[0]] = classes[k];
    list[2 + 2 * list[0]] = tree_costs[k];
    ++list[0];
  }
  return 0;
}

}  // namespace

int32_t cls_match_named_bits(ClassStore* store, GlyphClassRequest* req, const uint32_t* grid, int32_t h, int32_t w,
                             const ClsSeenClasses* seen, const UCOD* const* names, int32_t count,
                             GlyphResult* result, bool charged) {
  NamedClasses want{seen, names, count, charged};
  return cls_match_bits_listed(store, req, grid, h, w, named_candidates, &want, nullptr, result);
}
