#include "data/glyphgen/tree.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace glyphgen {

namespace {

int32_t common(const uint64_t* a, const uint64_t* b, int32_t words) {
  int32_t n = 0;
  for (int32_t i = 0; i < words; ++i) n += __builtin_popcountll(a[i] & b[i]);
  return n;
}

class Builder {
 public:
  explicit Builder(const TreeInput& in) : in_(in), words_((in.cells + 63) / 64) {
    std::vector<uint64_t> useful(static_cast<size_t>(words_), 0);
    for (int32_t c = 0; c < in.cells; ++c)
      if (in.charged[static_cast<size_t>(c)] > 0) useful[static_cast<size_t>(c / 64)] |= 1ull << (c % 64);
    const size_t k = in.stable.size();
    tree_.nodes.resize(k);
    below_.assign(k == 0 ? 0 : (2 * k - 1) * static_cast<size_t>(words_), 0);
    for (size_t i = 0; i < k; ++i)
      for (int32_t w = 0; w < words_; ++w)
        set(static_cast<int32_t>(i))[w] = in.stable[i].bits[static_cast<size_t>(w)] & useful[static_cast<size_t>(w)];
  }

  classdata::Tree run(TreeStats* stats) {
    const int32_t k = static_cast<int32_t>(in_.stable.size());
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

  // Joins the two subtrees that share the most free cells, again and again, so that every
  // node keeps as many cells free for all classes below it as the classes allow. Sharing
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
      int32_t best = prev, best_n = prev >= 0 ? common(set(top), set(prev), words_) : -1;
      for (int32_t o : open) {
        if (o == top || o == prev) continue;
        const int32_t n = common(set(top), set(o), words_);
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

  // Lists at each node the cells free below it that no ancestor lists yet, the cells that
  // charge most training glyphs first.
  void assign(int32_t n, std::vector<uint64_t> listed, bool root, int32_t depth, TreeStats* stats) {
    stats->depth = std::max(stats->depth, depth);
    if (!root) {
      std::vector<int32_t> fresh;
      const uint64_t* s = set(n);
      for (int32_t w = 0; w < words_; ++w)
        for (uint64_t x = s[w] & ~listed[static_cast<size_t>(w)]; x; x &= x - 1)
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
  classdata::Tree tree_;
  std::vector<uint64_t> below_;  // per node, words_ each: cells free on every class below
};

}  // namespace

classdata::Tree build_class_tree(const TreeInput& in, TreeStats* stats) {
  TreeStats local;
  Builder b(in);
  return b.run(stats ? stats : &local);
}

}  // namespace glyphgen
