#include "data/glyphgen/tree.h"

#include <algorithm>

namespace glyphgen {

namespace {

int32_t distance(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  int32_t d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += __builtin_popcountll(a[i] ^ b[i]);
  return d;
}

class Builder {
 public:
  Builder(const TreeInput& in) : in_(in), words_((in.cells + 63) / 64) {
    useful_.assign(static_cast<size_t>(words_), 0);
    for (int32_t c = 0; c < in.cells; ++c)
      if (in.charged[static_cast<size_t>(c)] > 0) useful_[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
    const size_t k = in.stable.size();
    tree_.nodes.resize(k);
    below_.resize(k);
    for (size_t i = 0; i < k; ++i) below_[i] = masked(in.stable[i].bits);
  }

  classdata::Tree run(TreeStats* stats) {
    const int32_t k = static_cast<int32_t>(in_.stable.size());
    if (k == 0) return tree_;
    std::vector<int32_t> all(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) all[static_cast<size_t>(i)] = i;
    const int32_t root = build(all);
    std::vector<uint64_t> listed(static_cast<size_t>(words_), 0);
    assign(root, listed, true, 0, stats);
    stats->nodes = static_cast<int32_t>(tree_.nodes.size());
    return tree_;
  }

 private:
  std::vector<uint64_t> masked(const std::vector<uint64_t>& b) const {
    std::vector<uint64_t> m(b);
    for (size_t i = 0; i < m.size(); ++i) m[i] &= useful_[i];
    return m;
  }

  // Splits a class set in two; returns the node of the set.
  int32_t build(std::vector<int32_t>& set) {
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
    const int32_t l = build(left);
    const int32_t r = build(right);
    classdata::TreeNode node;
    node.first = l;
    node.second = r;
    std::vector<uint64_t> both(below_[static_cast<size_t>(l)]);
    for (size_t w = 0; w < both.size(); ++w) both[w] &= below_[static_cast<size_t>(r)][w];
    tree_.nodes.push_back(node);
    below_.push_back(both);
    return static_cast<int32_t>(tree_.nodes.size()) - 1;
  }

  // Lists at each node the cells free below it that no ancestor lists yet, the cells that
  // charge most training glyphs first.
  void assign(int32_t n, std::vector<uint64_t> listed, bool root, int32_t depth, TreeStats* stats) {
    stats->depth = std::max(stats->depth, depth);
    if (!root) {
      std::vector<int32_t> fresh;
      const auto& s = below_[static_cast<size_t>(n)];
      for (int32_t w = 0; w < words_; ++w)
        for (uint64_t x = s[static_cast<size_t>(w)] & ~listed[static_cast<size_t>(w)]; x; x &= x - 1)
          fresh.push_back(w * 64 + __builtin_ctzll(x));
      std::stable_sort(fresh.begin(), fresh.end(), [&](int32_t x, int32_t y) {
        return in_.charged[static_cast<size_t>(x)] > in_.charged[static_cast<size_t>(y)];
      });
      if (static_cast<int32_t>(fresh.size()) > in_.max_list) fresh.resize(static_cast<size_t>(in_.max_list));
      for (int32_t c : fresh) listed[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
      stats->listed += static_cast<int32_t>(fresh.size());
      tree_.nodes[static_cast<size_t>(n)].cells = fresh;
    }
    const classdata::TreeNode& node = tree_.nodes[static_cast<size_t>(n)];
    if (node.first < 0) return;
    const int32_t a = node.first, b = node.second;
    assign(a, listed, false, depth + 1, stats);
    assign(b, listed, false, depth + 1, stats);
  }

  const TreeInput& in_;
  int32_t words_;
  std::vector<uint64_t> useful_;
  classdata::Tree tree_;
  std::vector<std::vector<uint64_t>> below_;  // per node: cells free on every class below
};

}  // namespace

classdata::Tree build_class_tree(const TreeInput& in, TreeStats* stats) {
  TreeStats local;
  Builder b(in);
  classdata::Tree t = b.run(stats ? stats : &local);
  return t;
}

}  // namespace glyphgen
