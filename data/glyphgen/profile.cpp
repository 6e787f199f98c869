#include "data/glyphgen/profile.h"

#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/packed_matcher.h"

namespace glyphgen {

namespace {

constexpr int32_t kMaxRows = 80;
// Longest cell list of a node: enough to stop most wrong glyphs, short enough to walk.
constexpr int32_t kMaxList = 48;
// A grey cost below this is anti-aliasing at an edge, not a contradiction.
constexpr int32_t kGreyFree = 16;

}  // namespace

TableProfiles::TableProfiles(const GridTable& table, const NameRefs& refs)
    : table_(table), refs_(&refs), cells_(2 * table.height * table.width) {
  int32_t k = 0;
  for (const auto& kv : refs) {
    first_[kv.first] = k;
    k += static_cast<int32_t>(kv.second.size());
  }
  stable_.assign(static_cast<size_t>(k), CellSet(cells_, true));
  charged_.assign(static_cast<size_t>(cells_), 0);
}

void TableProfiles::add(const std::string& name, const Routed& g) {
  auto it = refs_->find(name);
  if (it == refs_->end() || it->second.empty()) return;
  const int32_t h = table_.height, w = table_.width;
  int32_t best = -1, best_d = 1 << 30;
  for (size_t i = 0; i < it->second.size(); ++i) {
    int32_t d = 0;
    for (int32_t y = 0; y < h; ++y) d += __builtin_popcount(it->second[i][static_cast<size_t>(y)] ^ g.rows[static_cast<size_t>(y)]);
    if (d < best_d) best_d = d, best = static_cast<int32_t>(i);
  }
  CellSet& free = stable_[static_cast<size_t>(first_[name] + best)];
  // Packed cost map: the glyph's rows, its block and line planes.
  uint32_t gp[4 * kMaxRows] = {};
  for (int32_t y = 0; y < h; ++y) gp[y] = g.rows[static_cast<size_t>(y)];
  cls_plane_block(gp, h, w, gp + 2 * h);
  cls_plane_line(gp, h, w, gp + 3 * h);
  std::vector<int32_t> cost(static_cast<size_t>(cells_));
  cls_cell_costs(gp, h, w, cost.data());
  for (int32_t c = 0; c < cells_; ++c)
    if (cost[static_cast<size_t>(c)] > 0) {
      free.clear(c);
      ++charged_[static_cast<size_t>(c)];
    }
  if (g.grey.empty()) return;
  // Grey cost map, as the grey matcher builds it.
  uint32_t a[kMaxRows], b[kMaxRows], pa[kMaxRows], pb[kMaxRows], p[kMaxRows];
  std::vector<uint8_t> maps(static_cast<size_t>(4 * h * w));
  uint8_t* m = maps.data();
  const size_t hw = static_cast<size_t>(h * w);
  cls_ink_planes(g.grey.data(), h, w, a, b);
  cls_plane_block(a, h, w, pa);
  cls_plane_block(b, h, w, pb);
  for (int32_t y = 0; y < h; ++y) p[y] = pa[y] & pb[y];
  cls_split_by_plane(p, g.grey.data(), h, w, m, m + hw);
  cls_plane_line(a, h, w, pa);
  cls_plane_line(b, h, w, pb);
  for (int32_t y = 0; y < h; ++y) p[y] = pa[y] & pb[y];
  cls_split_by_plane(p, g.grey.data(), h, w, m + 2 * hw, m + 3 * hw);
  cls_cost_map(m, m + hw, m + 2 * hw, m + 3 * hw, h, w, cost.data());
  for (int32_t c = 0; c < cells_; ++c)
    if (cost[static_cast<size_t>(c)] >= kGreyFree) free.clear(c);
}

classdata::Tree TableProfiles::tree(TreeStats* stats) const {
  TreeInput in;
  in.cells = cells_;
  // A cell counts as free for a class only when its four neighbours are free too: glyphs
  // of unseen faces land a pixel off more often than the training faces do.
  const int32_t h = table_.height, w = table_.width;
  in.stable = stable_;
  for (size_t k = 0; k < stable_.size(); ++k)
    for (int32_t c = 0; c < cells_; ++c) {
      const int32_t half = c / (h * w) * (h * w), y = (c - half) / w, x = (c - half) % w;
      const bool keep = stable_[k].has(c) && (y == 0 || stable_[k].has(c - w)) &&
                        (y == h - 1 || stable_[k].has(c + w)) && (x == 0 || stable_[k].has(c - 1)) &&
                        (x == w - 1 || stable_[k].has(c + 1));
      if (!keep) in.stable[k].clear(c);
    }
  in.charged = charged_;
  in.max_list = kMaxList;
  return build_class_tree(in, stats);
}

}  // namespace glyphgen
