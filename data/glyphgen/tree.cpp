#include "data/glyphgen/tree.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace glyphgen {

namespace {

// Cells two sets share, those in `busy` counted twice.
int32_t common(const uint64_t* a, const uint64_t* b, const uint64_t* busy, int32_t words) {
  int32_t n = 0;
  for (int32_t i = 0; i < words; ++i) {
    const uint64_t both = a[i] & b[i];
    n += __builtin_popcountll(both) + __builtin_popcountll(both & busy[i]);
  }
  return n;
}

// The cells of set s not yet listed, those that charge most training glyphs first (the
// lower cell of equal ones), at most `most` of them; each is then listed.
std::vector<int32_t> take_fresh(const uint64_t* s, std::vector<uint64_t>& listed, const std::vector<uint32_t>& charged,
                                int32_t most) {
  std::vector<int32_t> fresh;
  for (size_t w = 0; w < listed.size(); ++w)
    for (uint64_t x = s[w] & ~listed[w]; x; x &= x - 1) fresh.push_back(static_cast<int32_t>(w) * 64 + __builtin_ctzll(x));
  std::stable_sort(fresh.begin(), fresh.end(), [&](int32_t x, int32_t y) {
    return charged[static_cast<size_t>(x)] > charged[static_cast<size_t>(y)];
  });
  if (static_cast<int32_t>(fresh.size()) > most) fresh.resize(static_cast<size_t>(most));
  for (int32_t c : fresh) listed[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
  return fresh;
}

// The roads: the classes split in two again and again (two seed profiles, each moved to
// the majority profile of its side), every node of that split listing up to max_list of
// the cells free below it that no ancestor lists, the cells that charge most training
// glyphs first. A class's road is what the nodes above it and its own node list.
class Roads {
 public:
  explicit Roads(const TreeInput& in) : in_(in), words_((in.cells + 63) / 64) {
    useful_.assign(static_cast<size_t>(words_), 0);
    for (int32_t c = 0; c < in.cells; ++c)
      if (in.charged[static_cast<size_t>(c)] > 0) useful_[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
    const size_t k = in.stable.size();
    nodes_.assign(k, {-1, -1});
    below_.resize(k);
    for (size_t i = 0; i < k; ++i) {
      below_[i] = in.stable[i].bits;
      for (size_t w = 0; w < below_[i].size(); ++w) below_[i][w] &= useful_[w];
    }
    roads_.assign(k, CellSet(in.cells));
  }

  std::vector<CellSet> run() {
    const int32_t k = static_cast<int32_t>(in_.stable.size());
    if (k == 0) return roads_;
    std::vector<int32_t> all(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) all[static_cast<size_t>(i)] = i;
    const int32_t root = split(all);
    std::vector<uint64_t> listed(static_cast<size_t>(words_), 0);
    assign(root, listed, true);
    return roads_;
  }

 private:
  static int32_t distance(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    int32_t d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += __builtin_popcountll(a[i] ^ b[i]);
    return d;
  }

  // Splits a class set in two; returns the node of the set.
  int32_t split(std::vector<int32_t>& set) {
    if (set.size() == 1) return set[0];
    const size_t n = set.size();
    // Seeds: the class farthest from the first, then the one farthest from that.
    auto farthest = [&](const std::vector<uint64_t>& from) {
      int32_t best = -1;
      size_t at = 0;
      for (size_t i = 0; i < n; ++i) {
        const int32_t d = distance(below_[static_cast<size_t>(set[i])], from);
        if (d > best) best = d, at = i;
      }
      return at;
    };
    std::vector<uint64_t> a = below_[static_cast<size_t>(set[farthest(below_[static_cast<size_t>(set[0])])])];
    std::vector<uint64_t> b = below_[static_cast<size_t>(set[farthest(a)])];
    std::vector<int32_t> lean(n);  // distance to a minus distance to b
    std::vector<int32_t> counts(static_cast<size_t>(words_) * 64);
    for (int32_t iter = 0; iter < 4; ++iter) {
      for (size_t i = 0; i < n; ++i) {
        const auto& p = below_[static_cast<size_t>(set[i])];
        lean[i] = distance(p, a) - distance(p, b);
      }
      // Seeds move to the majority profile of their side.
      for (int32_t side = 0; side < 2; ++side) {
        std::fill(counts.begin(), counts.end(), 0);
        int32_t members = 0;
        for (size_t i = 0; i < n; ++i) {
          if ((lean[i] <= 0) != (side == 0)) continue;
          ++members;
          const auto& p = below_[static_cast<size_t>(set[i])];
          for (int32_t w = 0; w < words_; ++w)
            for (uint64_t x = p[static_cast<size_t>(w)]; x; x &= x - 1)
              ++counts[static_cast<size_t>(w * 64 + __builtin_ctzll(x))];
        }
        if (members == 0) continue;
        std::vector<uint64_t>& s = side == 0 ? a : b;
        std::fill(s.begin(), s.end(), 0);
        for (int32_t c = 0; c < in_.cells; ++c)
          if (2 * counts[static_cast<size_t>(c)] > members) s[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
      }
    }
    for (size_t i = 0; i < n; ++i) {
      const auto& p = below_[static_cast<size_t>(set[i])];
      lean[i] = distance(p, a) - distance(p, b);
    }
    // Order by lean; cut where the sign changes, but keep each side at least an eighth.
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return lean[x] < lean[y]; });
    size_t cut = 0;
    while (cut < n && lean[order[cut]] <= 0) ++cut;
    const size_t least = std::max<size_t>(1, n / 8);
    cut = std::min(std::max(cut, least), n - least);
    std::vector<int32_t> left, right;
    for (size_t i = 0; i < n; ++i) (i < cut ? left : right).push_back(set[order[i]]);
    std::vector<int32_t>().swap(set);
    const int32_t l = split(left);
    const int32_t r = split(right);
    std::vector<uint64_t> both(below_[static_cast<size_t>(l)]);
    for (size_t w = 0; w < both.size(); ++w) both[w] &= below_[static_cast<size_t>(r)][w];
    nodes_.push_back({l, r});
    below_.push_back(both);
    return static_cast<int32_t>(nodes_.size()) - 1;
  }

  void assign(int32_t n, std::vector<uint64_t> listed, bool root) {
    if (!root) take_fresh(below_[static_cast<size_t>(n)].data(), listed, in_.charged, in_.max_list);
    const auto [a, b] = nodes_[static_cast<size_t>(n)];
    if (a < 0) {
      roads_[static_cast<size_t>(n)].bits = listed;
      return;
    }
    assign(a, listed, false);
    assign(b, listed, false);
  }

  const TreeInput& in_;
  int32_t words_;
  std::vector<uint64_t> useful_;
  std::vector<std::pair<int32_t, int32_t>> nodes_;  // children of each node, -1 for a class
  std::vector<std::vector<uint64_t>> below_;        // per node: cells free on every class below
  std::vector<CellSet> roads_;
};

class Builder {
 public:
  Builder(const TreeInput& in, const std::vector<CellSet>& roads)
      : in_(in), words_((in.cells + 63) / 64) {
    const size_t k = roads.size();
    tree_.nodes.resize(k);
    below_.assign(k == 0 ? 0 : (2 * k - 1) * static_cast<size_t>(words_), 0);
    for (size_t i = 0; i < k; ++i)
      std::copy(roads[i].bits.begin(), roads[i].bits.end(), set(static_cast<int32_t>(i)));
    // The busy cells: those charging at least the median count of training glyphs of
    // the cells any charges.
    busy_.assign(static_cast<size_t>(words_), 0);
    std::vector<uint32_t> counts;
    for (uint32_t n : in.charged)
      if (n > 0) counts.push_back(n);
    if (counts.empty()) return;
    std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
    const uint32_t median = counts[counts.size() / 2];
    for (int32_t c = 0; c < in.cells; ++c)
      if (in.charged[static_cast<size_t>(c)] >= median) busy_[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
  }

  classdata::Tree run(TreeStats* stats) {
    const int32_t k = static_cast<int32_t>(tree_.nodes.size());
    if (k == 0) return tree_;
    join(k);
    renumber(k);
    std::vector<uint64_t> listed(static_cast<size_t>(words_), 0);
    assign(static_cast<int32_t>(tree_.nodes.size()) - 1, listed, true, 0, stats);
    stats->nodes = static_cast<int32_t>(tree_.nodes.size());
    return tree_;
  }

 private:
  uint64_t* set(int32_t n) { return below_.data() + static_cast<size_t>(n) * static_cast<size_t>(words_); }

  // Joins the two subtrees whose roads share the most cells (busy cells count twice: they
  // drop most wrong glyphs), again and again, so that every node keeps as many cells
  // common to the roads below it as the classes allow. Sharing
  // only shrinks as subtrees grow, so a chain of nearest neighbours finds the same joins
  // as a search of all pairs at each step would, at a fraction of the work.
  void join(int32_t k) {
    std::vector<int32_t> open(static_cast<size_t>(k));  // subtrees not yet joined
    for (int32_t i = 0; i < k; ++i) open[static_cast<size_t>(i)] = i;
    std::vector<int32_t> chain;
    while (open.size() > 1) {
      if (chain.empty()) chain.push_back(open.front());
      const int32_t top = chain.back();
      const int32_t prev = chain.size() > 1 ? chain[chain.size() - 2] : -1;
      // The nearest neighbour of the chain's top; a tie keeps the previous link, else the
      // lowest node, so that the chain ends at two subtrees each nearest to the other.
      int32_t best = prev, best_n = prev >= 0 ? common(set(top), set(prev), busy_.data(), words_) : -1;
      for (int32_t o : open) {
        if (o == top || o == prev) continue;
        const int32_t n = common(set(top), set(o), busy_.data(), words_);
        if (n > best_n || (n == best_n && best != prev && o < best)) best_n = n, best = o;
      }
      auto in_chain = std::find(chain.begin(), chain.end(), best);
      if (in_chain == chain.end()) {
        chain.push_back(best);
        continue;
      }
      // Joined with the previous link, or, should the chain come back to an earlier link,
      // with that one: every subtree is joined once.
      chain.erase(in_chain);
      chain.pop_back();
      classdata::TreeNode node;
      node.first = std::min(top, best);
      node.second = std::max(top, best);
      const int32_t id = static_cast<int32_t>(tree_.nodes.size());
      tree_.nodes.push_back(node);
      uint64_t* s = set(id);
      for (int32_t w = 0; w < words_; ++w) s[w] = set(top)[w] & set(best)[w];
      open.erase(std::remove_if(open.begin(), open.end(), [&](int32_t o) { return o == top || o == best; }), open.end());
      open.push_back(id);
    }
  }

  // Numbers the inner nodes in post-order (children first, the root last), the order in
  // which a search meets them: their per-node flags then lie near one another.
  void renumber(int32_t k) {
    const int32_t m = static_cast<int32_t>(tree_.nodes.size());
    std::vector<int32_t> id(static_cast<size_t>(m), -1);
    for (int32_t i = 0; i < k; ++i) id[static_cast<size_t>(i)] = i;
    int32_t next = k;
    std::vector<std::pair<int32_t, bool>> stack{{m - 1, false}};
    while (!stack.empty()) {
      const auto [n, children_done] = stack.back();
      stack.pop_back();
      if (n < k) continue;
      if (children_done) {
        id[static_cast<size_t>(n)] = next++;
        continue;
      }
      stack.push_back({n, true});
      stack.push_back({tree_.nodes[static_cast<size_t>(n)].second, false});
      stack.push_back({tree_.nodes[static_cast<size_t>(n)].first, false});
    }
    std::vector<classdata::TreeNode> nodes(static_cast<size_t>(m));
    std::vector<uint64_t> below(below_.size());
    for (int32_t n = 0; n < m; ++n) {
      classdata::TreeNode& to = nodes[static_cast<size_t>(id[static_cast<size_t>(n)])];
      to = tree_.nodes[static_cast<size_t>(n)];
      if (to.first >= 0) to.first = id[static_cast<size_t>(to.first)], to.second = id[static_cast<size_t>(to.second)];
      std::copy(set(n), set(n) + words_, below.begin() + static_cast<std::ptrdiff_t>(id[static_cast<size_t>(n)]) * words_);
    }
    tree_.nodes.swap(nodes);
    below_.swap(below);
  }

  // Lists at each node the cells of the roads below it that no ancestor lists yet: at most
  // search_list at an inner node, all that are left at a class, so that a search charges
  // every class its whole road.
  void assign(int32_t n, std::vector<uint64_t> listed, bool root, int32_t depth, TreeStats* stats) {
    stats->depth = std::max(stats->depth, depth);
    if (!root) {
      const bool leaf = tree_.nodes[static_cast<size_t>(n)].first < 0;
      std::vector<int32_t> fresh = take_fresh(set(n), listed, in_.charged, leaf ? in_.cells : (in_.search_list > 0 ? in_.search_list : in_.max_list));
      stats->listed += static_cast<int32_t>(fresh.size());
      tree_.nodes[static_cast<size_t>(n)].cells = std::move(fresh);
    }
    const classdata::TreeNode& node = tree_.nodes[static_cast<size_t>(n)];
    if (node.first < 0) {
      for (int32_t w = 0; w < words_; ++w) stats->road += __builtin_popcountll(listed[static_cast<size_t>(w)]);
      return;
    }
    const int32_t a = node.first, b = node.second;
    assign(a, listed, false, depth + 1, stats);
    assign(b, listed, false, depth + 1, stats);
  }

  const TreeInput& in_;
  int32_t words_;
  classdata::Tree tree_;
  std::vector<uint64_t> below_;  // per node, words_ each: cells on the roads of every class below
  std::vector<uint64_t> busy_;   // cells charging many training glyphs
};

}  // namespace

std::vector<CellSet> class_roads(const TreeInput& in) { return Roads(in).run(); }

classdata::Tree build_class_tree(const TreeInput& in, TreeStats* stats) {
  TreeStats local;
  Builder b(in, class_roads(in));
  return b.run(stats ? stats : &local);
}

}  // namespace glyphgen
