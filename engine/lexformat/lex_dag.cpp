// Interning and writing of trie graphs (see lex_dag.h).
#include "engine/lexformat/lex_dag.h"

#include "engine/lexformat/lex_format.h"

// Stores equal nodes once and flattens the graph under a root into 16-bit words. Children are
// interned before their parent, because a node names them by id; those ids are positions in an
// append-only vector and stay valid while the object lives. Writing turns the ids into word
// indices, and nodes that the root does not reach are left out, so the output can be shorter than
// the running word total.
int32_t LexDag::node_words(size_t children) {
  return 1 + static_cast<int32_t>(children) + (children == 0 || children > static_cast<size_t>(lexfmt::kMaxCounted) ? 1 : 0);
}

int32_t LexDag::intern(const LexDagNode& n) {
  auto it = ids_.find(n);
  if (it != ids_.end()) return it->second;
  const auto id = static_cast<int32_t>(nodes_.size());
  nodes_.push_back(n);
  ids_.emplace(n, id);
  words_ += node_words(n.children.size());
  return id;
}

std::vector<uint16_t> LexDag::emit(int32_t root) const {
  std::vector<uint16_t> out;
  std::vector<int32_t> index(nodes_.size(), -1);
  std::vector<std::pair<size_t, int32_t>> fixups;  // reference position, node id
  // Explicit stack of (node, next child) so deep words cannot exhaust the call stack.
  std::vector<std::pair<int32_t, size_t>> stack;
  auto place = [&](int32_t id) {
    const LexDagNode& n = nodes_[static_cast<size_t>(id)];
    index[static_cast<size_t>(id)] = static_cast<int32_t>(out.size());
    const size_t c = n.children.size();
    auto head = static_cast<uint16_t>((n.code & lexfmt::kCodeMask) | n.ends);
    if (c >= 1 && c <= static_cast<size_t>(lexfmt::kMaxCounted)) head = static_cast<uint16_t>(head | c << lexfmt::kCountShift);
    out.push_back(head);
    for (size_t k = 0; k < c; ++k) {
      // A child may have no index yet, so its slot holds 0 until the last loop patches it.
      fixups.push_back({out.size(), n.children[k]});
      out.push_back(0);
    }
    if (c == 0 || c > static_cast<size_t>(lexfmt::kMaxCounted)) out.push_back(0);
    stack.push_back({id, 0});
  };
  place(root);
  while (!stack.empty()) {
    auto& top = stack.back();
    const LexDagNode& n = nodes_[static_cast<size_t>(top.first)];
    if (top.second >= n.children.size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before place() runs, since its push can reallocate the stack and leave
    // top dangling.
    const int32_t ch = n.children[top.second++];
    if (index[static_cast<size_t>(ch)] < 0) place(ch);
  }
  for (const auto& f : fixups) out[f.first] = static_cast<uint16_t>(index[static_cast<size_t>(f.second)]);
  return out;
}
