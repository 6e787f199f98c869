// Class trees for the generated font tables. Every class carries a profile: the cost-map
// cells that stayed free of charge on every training sample assigned to it. Its road, the
// cells a search charges on the way to it, is a part of those, so the budgeted tree search
// never charges a training glyph on the road to its own class, while other glyphs run
// over the budget high up and skip whole subtrees. The roads alone set what a search
// answers; the tree's shape sets only how fast it gets there.
#pragma once
#include <cstdint>
#include <vector>

#include "data/classdata/classdata_writer.h"

namespace glyphgen {

// A set of cost-map cells, one bit per cell.
struct CellSet {
  std::vector<uint64_t> bits;
  explicit CellSet(int32_t cells = 0, bool full = false)
      : bits(static_cast<size_t>((cells + 63) / 64), full ? ~0ull : 0ull) {}
  bool has(int32_t c) const { return (bits[static_cast<size_t>(c / 64)] >> (c % 64)) & 1u; }
  void clear(int32_t c) { bits[static_cast<size_t>(c / 64)] &= ~(1ull << (c % 64)); }
  void set(int32_t c) { bits[static_cast<size_t>(c / 64)] |= 1ull << (c % 64); }
};

struct TreeInput {
  int32_t cells = 0;               // 2 x rows x columns of the table's grid
  std::vector<CellSet> stable;     // per class: cells never charged on its samples
  std::vector<uint32_t> charged;   // per cell: how many of the table's samples it charged
  int32_t max_list = 0;            // longest cell list of a node of the split (class_roads)
  int32_t search_list = 0;         // longest cell list of an inner node of the search tree, 0: max_list
};

struct TreeStats {
  int32_t nodes = 0, listed = 0, depth = 0;
  int64_t road = 0;  // cells on the roads of all classes
};

// The road of every class: the cells a search charges on its way to the class. They come
// from splitting the classes top-down, each node of the split listing up to max_list of
// the cells free for all its classes (the cells charging most training glyphs first), and
// they alone set the cost a search gives a class and whether it drops the class.
std::vector<CellSet> class_roads(const TreeInput& in);

// The search tree over those roads. Nodes 0..K-1 are the classes; inner nodes join, from
// the bottom up, the two subtrees whose roads share the most cells (cells that charge many
// training glyphs count twice), and list up to
// search_list of the shared cells no ancestor lists; a class lists the rest of its road. A
// search meets the cells of every road exactly, so it answers as the split tree would, but
// drops wrong subtrees sooner.
classdata::Tree build_class_tree(const TreeInput& in, TreeStats* stats);

}  // namespace glyphgen
