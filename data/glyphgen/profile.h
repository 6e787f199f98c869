// Training images of the font tables and the class trees built from them. Every distinct
// image a name's samples gave at a table's grid is kept once, with how many samples gave
// it and the grey cost-map cells any of them charged. A tree's class profiles are the
// cost-map cells (packed and grey, as the matchers compute them) that stayed free on every
// image assigned to the class, an image going to the nearest reference of its name.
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

struct Candidate {
  bool clean = false;   // a rendering without blur or noise gave it
  int32_t count = 0;    // samples that gave it
  CellSet grey_charged;  // grey cost-map cells charged by one of its samples at least
};
// Per name: every distinct image (a word per row) of one table.
using Candidates = std::map<std::string, std::map<std::vector<uint32_t>, Candidate>>;

// Records one training glyph of `name` routed to `table`.
void offer(Candidates* c, const GridTable& table, const std::string& name, const Routed& g, bool clean);

// Pixels two images of one grid differ in.
int32_t distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
// Images this close (pixels apart) to a reference count as covered by it.
int32_t near_distance(const GridTable& table);

// One training image of a face that teaches a few designs of its own.
struct Design {
  std::string name;
  Routed g;  // its table among the common ones, and its image there
  bool clean = false;
  bool bold = false;  // of a bold face
};
// A table of such designs beside the common table `beside`, on that table's grid.
struct DesignTable {
  size_t beside = 0;
  NameRefs refs;
  Candidates cands;
  bool bold = false;  // the bold faces' set
};
// The designs' references, one set beside each common table they route to (in the order of
// their first design), and after it a set of the bold faces' designs: clean images first,
// each one that no reference of its name covers yet in any, at most `per_name` references a
// name in each set; a set of one class is dropped (its tree would list nothing, and every
// glyph would be matched with it). `common` holds the references of the common tables,
// which the designs leave as they are; the regular designs' set stays what it is without
// the bold ones, whose heavy strokes would reshape its tree and take its places.
std::vector<DesignTable> design_tables(const std::vector<GridTable>& tables, const std::vector<const NameRefs*>& common,
                                       const std::vector<Design>& designs, size_t per_name);

// One tree of the classes of two trees, those of `first` numbered first (as before), then
// those of `second`: a new root joins the two roots, whose cell lists stay empty. A search
// meets and charges the classes of `first` as it did in that tree alone, in the same order,
// then those of `second`.
classdata::Tree join_trees(const classdata::Tree& first, const classdata::Tree& second);

// The class tree of a table with the given references.
classdata::Tree class_tree(const GridTable& table, const NameRefs& refs, const Candidates& cands, TreeStats* stats);

}  // namespace glyphgen
