// Building a trie as a directed acyclic graph: nodes (a code, word-end bits, child
// nodes) are interned, so equal continuations are stored once, and the graph is written
// as a node array depth first from its root (pre-order, each node once), in the node
// word format of the lexicon files. Used by the text compiler and the lexicon builder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct LexDagNode {
  uint16_t code;
  uint16_t ends;  // lexfmt::kEnd and/or lexfmt::kEndCapital
  std::vector<int32_t> children;  // interned ids, in the order they are written
  bool operator==(const LexDagNode& o) const { return code == o.code && ends == o.ends && children == o.children; }
};

struct LexDagNodeHash {
  size_t operator()(const LexDagNode& n) const {
    uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(n.code) << 16 | n.ends);
    for (int32_t c : n.children) h = (h ^ static_cast<uint32_t>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

class LexDag {
 public:
  // The id of the node equal to n (interning it when new).
  int32_t intern(const LexDagNode& n);
  // Node words that the interned nodes take when written.
  int32_t words() const { return words_; }
  // The node array from `root` (without the two zero words a trie carries behind it).
  std::vector<uint16_t> emit(int32_t root) const;
  // Words one node takes: the header, its references and, with no child or more than 7,
  // the terminating zero.
  static int32_t node_words(size_t children);

 private:
  std::vector<LexDagNode> nodes_;
  std::unordered_map<LexDagNode, int32_t, LexDagNodeHash> ids_;
  int32_t words_ = 0;
};
