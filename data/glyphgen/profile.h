// Cost-map profiles of the classes of one font table: for every training glyph routed to
// the table, the class of its name nearest to it, and the cells of the glyph's cost maps
// (packed and grey, as the matchers compute them) that charge it. The class tree is built
// from what stayed free.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/glyphgen/route.h"
#include "data/glyphgen/tree.h"

namespace glyphgen {

// Reference glyphs per name, a word per row; classes are numbered in map order, then in
// list order, as the file holds them.
using NameRefs = std::map<std::string, std::vector<std::vector<uint32_t>>>;

class TableProfiles {
 public:
  TableProfiles(const GridTable& table, const NameRefs& refs);
  // One training glyph of `name` at this table's grid.
  void add(const std::string& name, const Routed& g);
  classdata::Tree tree(TreeStats* stats) const;

 private:
  GridTable table_;
  const NameRefs* refs_;
  std::map<std::string, int32_t> first_;  // class number of each name's first reference
  int32_t cells_ = 0;
  std::vector<CellSet> stable_;
  std::vector<uint32_t> charged_;
};

}  // namespace glyphgen
