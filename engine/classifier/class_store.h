// The reference glyphs of one font table (a ClassStore: class pool, name table and class
// tree) and the budgeted depth-first search of the class tree.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// One node of a class tree. Leaves are the classes 0 .. K-1; every parent has a higher
// number than its children; the root is the last node.
struct ClassTreeNode {
  int32_t cell_offset;  // start of the node's cell list in the cell-list area
  int16_t first_child;  // -1 for a leaf
  int16_t second_child;
  int16_t parent;       // -1 for the root
  int16_t next;         // node visited after this node's subtree, -1 at the end
};

// The search walk is one stream of 64-bit units, nodes of the tree in pre-order (the
// root's children first: the root's own cells are not charged, but for a tree of one node),
// each a head unit and then the nonzero 56-cell chunks of its cell set:
//   head:  bits 0..31 the unit after the node's subtree, 32..47 the node, 48..55 the number
//          of chunks that follow, 56..63 its depth in the walk (1 for the first level);
//   chunk: bits 0..7 k, bits 8..63 cells 56 k .. 56 k + 55 of the cost map (the place in
//          the low byte: a search reads it without a shift).
// A chunk names its own place, so a search reads one stream; a surviving node's first
// child follows it, and a node that ends goes on after its subtree. A node of few cells
// is left out, its cells charged with each of its children's (a class's road passes one
// of them): its children then stand one level higher. A set may hold two chunks of one
// place. A search moves the chunk that ended a node to the front of the node's chunks.
constexpr int32_t kWalkChunkCells = 56;
constexpr uint64_t kWalkChunkBits = (uint64_t{1} << kWalkChunkCells) - 1;
// A chunk's place, its cells (cell i of the chunk at bit i) and the chunk of both.
inline uint32_t cd_chunk_place(uint64_t x) { return static_cast<uint32_t>(x & 0xFF); }
inline uint64_t cd_chunk_cells(uint64_t x) { return x >> 8; }
inline uint64_t cd_make_chunk(uint32_t place, uint64_t cells) { return cells << 8 | place; }

struct ClassTree {
  // The 32-byte file header; only node_count and cell_bytes are used.
  uint16_t cells;
  uint16_t word1;
  uint16_t word2;
  uint16_t node_count;  // M
  uint32_t dword;
  uint32_t cell_bytes;  // D
  ClassTreeNode* nodes;  // M records
  uint8_t* cell_lists;   // D bytes: cell numbers, 254 adds 254 to the base, 255 ends a list
  int16_t* cost;         // per node: costs of the last search through the cell lists
  uint8_t* active;       // per-node active flags
  // Built at load, null when absent: the search walk (see above), followed in the same
  // block by each node's place in the walk (walk_at; all ones for a node left out).
  uint64_t* walk;
  uint32_t* walk_at;
  int32_t walk_units;   // units of the walk
  int32_t walk_chunks;  // chunks of a full set
  int32_t bit_words;    // 64-bit words of a full set (cd_tree_set_words)
  // Built with the walk, null when absent: the walk's first levels as one table charged
  // at once (class_store.cpp, build_top).
  uint64_t* top;
};

// A class record in the pool. 2 x H row words follow it (cd_class_words): the H rows of
// the reference glyph, leftmost pixel in bit 31, then its derived plane or the second
// glyph of a pair.
struct ClassRecord {
  uint8_t reserved[6];
  int16_t name_index;
  UCOD name[4];
  int16_t next;   // the class added after this one, -1 for the last
  uint8_t style;  // style bits 0..3 of the glyph record
  uint8_t pad;
};
static_assert(sizeof(ClassRecord) == 20, "class record header is 20 bytes");

inline uint32_t* cd_class_words(ClassRecord* r) { return reinterpret_cast<uint32_t*>(r + 1); }
inline const uint32_t* cd_class_words(const ClassRecord* r) {
  return reinterpret_cast<const uint32_t*>(r + 1);
}

// The class pool: one block holding this header and the records.
struct ClassPool {
  int32_t record_size;
  int16_t capacity;
  int16_t count;
  uint8_t* records;  // just after this header; set again on every attach
};

constexpr int32_t kStoreNameCapacity = 1500;
constexpr int32_t kStoreNameCodes = 4;  // up to 3 codes and the terminating 0
constexpr int16_t kClassPoolStep = 128;

struct ClassStore {
  ClassPool* pool;  // while locked
  MemCell pool_cell;  // while unlocked
  int16_t name_count;
  UCOD (*names)[kStoreNameCodes];  // kStoreNameCapacity entries, while locked
  MemCell names_cell;
  int16_t first_class;
  int16_t cursor;
  ClassTree* tree;  // while locked
  MemCell tree_cell;
  int32_t has_tree;
  // The classes by name (cd_store_name_classes), made at its first call, null until then
  // and again once a class is added: name_count + 1 starts, then the classes.
  int32_t* by_name;
};

ClassStore* cd_store_create(int32_t capacity, int32_t words_per_class);
int32_t cd_store_add_class(ClassStore* s, const uint32_t* words, int32_t word_count,
                           const UCOD* name, uint8_t style);
// Gives back the pool's room beyond its classes (a store made for as many classes as a
// file could hold, once its classes are in): 0, or -1 (no store, or no memory for the move:
// the pool stays as it was).
int32_t cd_store_fit(ClassStore* s);
int32_t cd_store_name_index(ClassStore* s, const UCOD* name);
ClassRecord* cd_store_class(ClassStore* s, int32_t index);
int32_t cd_store_class_count(const ClassStore* s, int32_t* out);
int32_t cd_store_name_count(const ClassStore* s);
int32_t cd_store_name(const ClassStore* s, int32_t index, UCOD* out);
// The classes of the name at `index`, in class order: *count of them at *classes. 0, or -1
// (no such name, or no block for the index).
int32_t cd_store_name_classes(ClassStore* s, int32_t index, const int32_t** classes, int32_t* count);
int32_t cd_store_set_tree(ClassStore* s, ClassTree* tree);
ClassTree* cd_store_tree(const ClassStore* s);
int32_t cd_store_mark_allowed(ClassStore* s, uint8_t* flags);
int32_t cd_store_detach(ClassStore* s, MemCell* out);
ClassStore* cd_store_attach(MemCell cell);
int32_t cd_store_free(ClassStore* s);

struct CdReader;
typedef int32_t(ZEL_CALL* CdReadFn)(int32_t handle, void* buf, int32_t n);

// Reads one class tree with the direct reader. `classes` is the number of classes of its
// table and `grid_cells` its H x W: a tree that does not fit them is refused (code 151).
ClassTree* cd_read_class_tree(CdReader* r, CdReadFn read, int32_t classes, int32_t grid_cells);
int32_t cd_tree_free(ClassTree* t);
uint8_t* cd_tree_clear_active(ClassTree* t);
int32_t cd_tree_activate_parents(ClassTree* t, uint8_t* flags);

// Out list of the search: a 32-bit count, then (class, cost) pairs. The active flags are
// taken as cd_tree_activate_parents leaves them: a node is active when a child is. With
// `records` (the class pool's records, `record_size` bytes each) the walk asks for each
// found class's record ahead of its detailed comparison.
int32_t cd_tree_search(ClassTree* t, const int32_t* cost_map, int32_t cells, int32_t budget,
                       int32_t* out, const uint8_t* records = nullptr, int32_t record_size = 0);
// The costs cd_tree_search finds for the `n` classes given (0 .. budget each), or -1 for a
// class the search would not offer (a node of its road inactive, or the budget spent):
// their roads' cells charged from the leaves up, each node once, without a walk of the
// whole tree. 0, or -1 without a tree or cost map.
int32_t cd_tree_class_costs(const ClassTree* t, const int32_t* classes, int32_t n, const int32_t* cost_map,
                            int32_t cells, int32_t budget, int32_t* out);
// cd_tree_class_costs on a cost map whose charged cells are also given as sets, as
// cd_tree_search_charged takes them.
int32_t cd_tree_class_costs_charged(const ClassTree* t, const int32_t* classes, int32_t n, const uint64_t* dear,
                                    const uint64_t* cheap, int32_t words, const int32_t* cost_map, int32_t budget,
                                    int32_t* out);
// cd_tree_class_costs on a cost map given as its charged cells, as cd_tree_search_sets
// takes them; -1 (nothing done) when the tree has no walk or unit is below 1.
int32_t cd_tree_class_costs_sets(const ClassTree* t, const int32_t* classes, int32_t n, const uint64_t* dear,
                                 const uint64_t* cheap, int32_t unit, int32_t budget, int32_t* out);
// Words of the bit sets over the cost map that the tree's search walk uses (cell k is bit
// k % 64 of word k / 64), 0 when the tree has no walk.
int32_t cd_tree_set_words(const ClassTree* t);
// The search of a cost map given as its charged cells: `dear` those dearer than the
// budget, `cheap` the others of nonzero cost, every one of which costs `unit`. Answers as
// cd_tree_search on that cost map, or -1 (nothing searched) when the tree has no walk or
// unit is below 1. `records` (null, or `record_size` bytes a class) are the class records
// the classes found will be compared with: each found class's record is fetched ahead
// while the search goes on.
int32_t cd_tree_search_sets(ClassTree* t, const uint64_t* dear, const uint64_t* cheap, int32_t unit, int32_t budget,
                            int32_t* out, const uint8_t* records = nullptr, int32_t record_size = 0);
// The search of a cost map whose charged cells are given as well (`dear` and `cheap` as
// cd_tree_search_sets takes them, the cheap cells' costs read from the map): answers as
// cd_tree_search, or -1 (nothing searched) when the tree has no walk over sets of `words`
// words.
int32_t cd_tree_search_charged(ClassTree* t, const uint64_t* dear, const uint64_t* cheap, int32_t words,
                               const int32_t* cost_map, int32_t budget, int32_t* out,
                               const uint8_t* records = nullptr, int32_t record_size = 0);
// Whether a search of varied cheap costs sifts the top's entries eight words at a time in
// 256-bit registers (on by default where the processor has them) or four at a time: the
// same answers either way.
void cd_tree_wide_sift(bool on);
