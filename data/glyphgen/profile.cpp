#include "data/glyphgen/profile.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/packed_matcher.h"

namespace glyphgen {

namespace {

constexpr int32_t kMaxRows = 80;
// Longest cell list of a node of the split that sets the roads: enough to stop most wrong
// glyphs, few enough that glyphs of worn print keep their own class.
constexpr int32_t kMaxList = 48;
// Longest cell list of an inner node of the search tree: the split's lists set what a
// search answers; longer lists here only let it drop wrong subtrees with fewer steps.
constexpr int32_t kSearchList = 96;
// A grey cost below this is anti-aliasing at an edge, not a contradiction.
constexpr int32_t kGreyFree = 16;

// The packed cost map of an image: the glyph's rows, its block and line planes.
void packed_costs(const std::vector<uint32_t>& rows, int32_t h, int32_t w, int32_t* cost) {
  uint32_t gp[4 * kMaxRows] = {};
  for (int32_t y = 0; y < h; ++y) gp[y] = rows[static_cast<size_t>(y)];
  cls_plane_block(gp, h, w, gp + 2 * h);
  cls_plane_line(gp, h, w, gp + 3 * h);
  cls_cell_costs(gp, h, w, cost);
}

}  // namespace

int32_t distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int32_t d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += __builtin_popcount(a[i] ^ b[i]);
  return d;
}

int32_t near_distance(const GridTable& table) {
  const int32_t cells = table.height * table.width;
  return cells / 40 > 2 ? cells / 40 : 2;
}

std::vector<DesignTable> design_tables(const std::vector<GridTable>& tables, const std::vector<const NameRefs*>& common,
                                       const std::vector<Design>& designs, size_t per_name) {
  std::vector<DesignTable> out;
  std::map<std::pair<size_t, bool>, size_t> at;  // (common table, bold) -> its designs' set in `out`
  for (int32_t pass = 0; pass < 2; ++pass)
    for (const Design& e : designs) {
      if (e.clean != (pass == 0)) continue;
      const size_t t = static_cast<size_t>(e.g.table);
      if (!at.count({t, e.bold})) {
        at[{t, e.bold}] = out.size();
        out.push_back({t, {}, {}, e.bold});
      }
      DesignTable& own = out[at[{t, e.bold}]];
      offer(&own.cands, tables[t], e.name, e.g, e.clean);
      int32_t gap = 1 << 30;
      auto near = [&](const NameRefs& refs) {
        auto theirs = refs.find(e.name);
        if (theirs != refs.end())
          for (const auto& rows : theirs->second) gap = std::min(gap, distance(rows, e.g.rows));
      };
      // A bold design is also measured against the regular set; a regular one never
      // against the bold set, so that the regular set is the same with or without it.
      near(*common[t]);
      if (e.bold && at.count({t, false})) near(out[at[{t, false}]].refs);
      near(own.refs);
      auto& list = own.refs[e.name];
      if (gap > near_distance(tables[t]) && list.size() < per_name) list.push_back(e.g.rows);
    }
  std::vector<DesignTable> kept;
  for (DesignTable& d : out) {
    size_t n = 0;
    for (const auto& kv : d.refs) n += kv.second.size();
    if (n >= 2) kept.push_back(std::move(d));
  }
  // Each table's regular set first: its classes and its search stay as they were.
  std::stable_sort(kept.begin(), kept.end(), [](const DesignTable& a, const DesignTable& b) { return a.bold < b.bold; });
  return kept;
}

classdata::Tree join_trees(const classdata::Tree& first, const classdata::Tree& second) {
  if (second.nodes.empty()) return first;
  if (first.nodes.empty()) return second;
  const int32_t ka = (static_cast<int32_t>(first.nodes.size()) + 1) / 2;
  const int32_t kb = (static_cast<int32_t>(second.nodes.size()) + 1) / 2;
  // Leaves of both trees, the inner nodes of the first, those of the second, the new root.
  auto of_first = [&](int32_t n) { return n < 0 ? n : n < ka ? n : n + kb; };
  auto of_second = [&](int32_t n) { return n < 0 ? n : n < kb ? ka + n : 2 * ka - 1 + n; };
  classdata::Tree out;
  out.nodes.resize(static_cast<size_t>(2 * (ka + kb) - 1));
  for (size_t n = 0; n < first.nodes.size(); ++n) {
    classdata::TreeNode node = first.nodes[n];
    node.first = of_first(node.first);
    node.second = of_first(node.second);
    out.nodes[static_cast<size_t>(of_first(static_cast<int32_t>(n)))] = node;
  }
  for (size_t n = 0; n < second.nodes.size(); ++n) {
    classdata::TreeNode node = second.nodes[n];
    node.first = of_second(node.first);
    node.second = of_second(node.second);
    out.nodes[static_cast<size_t>(of_second(static_cast<int32_t>(n)))] = node;
  }
  // A search starts below the root: the old roots' lists were never walked.
  const int32_t ra = of_first(2 * ka - 2), rb = of_second(2 * kb - 2);
  out.nodes[static_cast<size_t>(ra)].cells.clear();
  out.nodes[static_cast<size_t>(rb)].cells.clear();
  out.nodes.back().first = ra;
  out.nodes.back().second = rb;
  return out;
}

void offer(Candidates* c, const GridTable& table, const std::string& name, const Routed& g, bool clean) {
  const int32_t h = table.height, w = table.width, cells = 2 * h * w;
  Candidate& k = (*c)[name][g.rows];
  if (k.count == 0) k.grey_charged = CellSet(cells);
  k.clean = k.clean || clean;
  ++k.count;
  if (g.grey.empty()) return;
  // Grey cost map, as the grey matcher builds it.
  uint32_t a[kMaxRows], b[kMaxRows];
  std::vector<int32_t> cost(static_cast<size_t>(cells));
  cls_grey_glyph_cost_map(g.grey.data(), h, w, a, b, cost.data());
  for (int32_t i = 0; i < cells; ++i)
    if (cost[static_cast<size_t>(i)] >= kGreyFree) k.grey_charged.set(i);
}

classdata::Tree class_tree(const GridTable& table, const NameRefs& refs, const Candidates& cands, TreeStats* stats) {
  const int32_t h = table.height, w = table.width, cells = 2 * h * w;
  std::map<std::string, int32_t> first;  // class number of each name's first reference
  int32_t classes = 0;
  for (const auto& kv : refs) {
    first[kv.first] = classes;
    classes += static_cast<int32_t>(kv.second.size());
  }
  std::vector<CellSet> stable(static_cast<size_t>(classes), CellSet(cells, true));
  std::vector<uint32_t> charged(static_cast<size_t>(cells), 0);
  std::vector<int32_t> cost(static_cast<size_t>(cells));
  for (const auto& kv : cands) {
    auto it = refs.find(kv.first);
    if (it == refs.end() || it->second.empty()) continue;
    for (const auto& c : kv.second) {
      const std::vector<uint32_t>& rows = c.first;
      int32_t best = -1, best_d = 1 << 30;
      for (size_t i = 0; i < it->second.size(); ++i) {
        int32_t d = 0;
        for (int32_t y = 0; y < h; ++y)
          d += __builtin_popcount(it->second[i][static_cast<size_t>(y)] ^ rows[static_cast<size_t>(y)]);
        if (d < best_d) best_d = d, best = static_cast<int32_t>(i);
      }
      CellSet& free = stable[static_cast<size_t>(first[kv.first] + best)];
      packed_costs(rows, h, w, cost.data());
      for (int32_t i = 0; i < cells; ++i)
        if (cost[static_cast<size_t>(i)] > 0) {
          free.clear(i);
          charged[static_cast<size_t>(i)] += static_cast<uint32_t>(c.second.count);
        }
      for (size_t k = 0; k < free.bits.size(); ++k) free.bits[k] &= ~c.second.grey_charged.bits[k];
    }
  }
  TreeInput in;
  in.cells = cells;
  // A cell counts as free for a class only when its four neighbours are free too: glyphs
  // of unseen faces land a pixel off more often than the training faces do.
  in.stable = stable;
  for (size_t k = 0; k < stable.size(); ++k)
    for (int32_t c = 0; c < cells; ++c) {
      const int32_t half = c / (h * w) * (h * w), y = (c - half) / w, x = (c - half) % w;
      const bool keep = stable[k].has(c) && (y == 0 || stable[k].has(c - w)) && (y == h - 1 || stable[k].has(c + w)) &&
                        (x == 0 || stable[k].has(c - 1)) && (x == w - 1 || stable[k].has(c + 1));
      if (!keep) in.stable[k].clear(c);
    }
  in.charged = charged;
  in.max_list = kMaxList;
  in.search_list = kSearchList;
  return build_class_tree(in, stats);
}

}  // namespace glyphgen
