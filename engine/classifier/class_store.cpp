#include "engine/classifier/class_store.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"

namespace {

constexpr int32_t kPoolHeader = static_cast<int32_t>((sizeof(ClassPool) + 3) & ~size_t{3});
constexpr int32_t kNameTableBytes = kStoreNameCapacity * kStoreNameCodes * 2;

void fail(int32_t code) { err_report(kModClassifier, kSevError, code); }

void set_records(ClassPool* p) { p->records = reinterpret_cast<uint8_t*>(p) + kPoolHeader; }

ClassPool* pool_create(int32_t capacity, int32_t record_size) {
  ClassPool* p = static_cast<ClassPool*>(cd_block_alloc(kPoolHeader + capacity * record_size));
  if (!p) return nullptr;
  p->record_size = record_size;
  p->capacity = static_cast<int16_t>(capacity);
  p->count = 0;
  set_records(p);
  return p;
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A tree is taken only when its links make exactly the binary tree the search expects:
// leaves 0..K-1, internal nodes with two lower-numbered children, root M-1, and next
// links as a stackless pre-order walk needs them. Its cell lists are checked as the walk
// is built (build_walk).
bool tree_is_sound(const ClassTree* t, int32_t classes) {
  const int32_t m = t->node_count;
  if (classes < 1 || m != 2 * classes - 1) return false;
  const int32_t root = m - 1;
  if (t->nodes[root].parent != -1 || t->nodes[root].next != -1) return false;
  for (int32_t i = 0; i < m; ++i) {
    const ClassTreeNode& n = t->nodes[i];
    if (i < classes) {
      if (n.first_child != -1 || n.second_child != -1) return false;
    } else {
      const int32_t a = n.first_child, b = n.second_child;
      if (a < 0 || b < 0 || a >= i || b >= i || a == b) return false;
      if (t->nodes[a].parent != i || t->nodes[b].parent != i) return false;
      if (t->nodes[a].next != b || t->nodes[b].next != n.next) return false;
    }
    if (i != root && (n.parent <= i || n.parent >= m)) return false;
    if (n.cell_offset < 0 || static_cast<uint32_t>(n.cell_offset) >= t->cell_bytes) return false;
  }
  // Parent links and child links agree, and every node but the root has its parent
  // above it, so the parent of each node names it as a child exactly once.
  for (int32_t i = 0; i < root; ++i) {
    const ClassTreeNode& p = t->nodes[t->nodes[i].parent];
    if (p.first_child != i && p.second_child != i) return false;
  }
  return true;
}

enum class Walk { kBuilt, kBadList, kNoMemory };

// The most chunks a walk's sets may have: a chunk's place must fit its top byte.
constexpr int32_t kMaxWalkChunks = 255;
constexpr uint32_t kFoldedNode = 0xFFFFFFFFu;  // walk_at of a node not in the walk
// A node of at most this many chunks (its own and those it takes from its parent) is left
// out of the walk, its chunks charged with each of its children's.
constexpr int32_t kFoldChunks = 4;
// The most copies of one cell a set takes from a node and the nodes folded into it.
constexpr int32_t kMaxCopies = kFoldChunks + 1;
// The most words of a search's sets over the cost map, and chunks of them.
constexpr int32_t kMaxBitWords = 2 * kCdMaxGlyphHeight * kCdMaxGlyphWidth / 64 + 1;
constexpr int32_t kMaxChunks = (64 * kMaxBitWords + kWalkChunkCells - 1) / kWalkChunkCells;

// The search walk (see class_store.h): the nodes in pre-order with their cell lists as
// bit sets, of which only the nonzero chunks are kept (a set covers a small part of the
// cost map). Nodes of few chunks are folded into their children: every road through such
// a node passes one of its children, so charging its cells with each child's gives every
// class the same cost, and the search visits fewer nodes. A set's chunks come in the
// order its list first names them, a folded parent's before the node's own: lists that
// start with the cells most glyphs are charged at let a search leave a node early. One
// pass over the lists builds each node's own chunks and checks every list (inside the
// area, ended, naming cells of the cost map). The walk is left out (the lists serve
// alone) when the cost map has more chunks than a chunk can name, a list names a cell
// twice (which a set could not charge twice), or the tree is deeper than a head can tell.
Walk build_walk(ClassTree* t, int32_t cost_cells) {
  const int32_t chunks = (cost_cells + kWalkChunkCells - 1) / kWalkChunkCells;
  const int32_t m = t->node_count, root = m - 1;
  bool walk = chunks >= 1 && chunks <= kMaxWalkChunks;
  uint64_t full[kMaxCopies][kMaxWalkChunks] = {};
  uint8_t touched[kMaxWalkChunks + 1];  // one more than the chunks: a cell past them is noted, not counted
  int32_t* order = static_cast<int32_t*>(cd_block_alloc(28 * m));
  if (!order) return Walk::kNoMemory;
  int32_t* unit_of = order + m;
  int32_t* depth = order + 2 * m;   // in the walk: 1 for the root's children
  int32_t* own_at = order + 3 * m;  // a node's own chunks in `own`
  int32_t* own_chunks = order + 4 * m;
  int32_t* taken = order + 5 * m;   // chunks a node takes from folded parents
  int32_t* folded = order + 6 * m;
  // The walk of a sound tree reaches every node once; a node's parent comes before it.
  int32_t at = 0;
  order[at++] = root;
  for (int32_t n = t->nodes[root].first_child; n != -1;
       n = t->nodes[n].first_child != -1 ? t->nodes[n].first_child : t->nodes[n].next)
    order[at++] = n;
  uint64_t* own = nullptr;  // every node's own chunks, as the walk holds them
  uint64_t* units = nullptr;
  int32_t own_room = 0, own_used = 0, room = 0, used = 0;
  // Ends the build; the walk is kept only when made whole.
  auto done = [&](Walk w, bool keep = false) {
    if (own) cd_block_free(own);
    if (units && !keep) cd_block_free(units);
    cd_block_free(order);
    return w;
  };
  auto grow = [](uint64_t*& block, int32_t& have, int32_t need) {
    if (need <= have) return true;
    const int32_t size = std::max(need, std::min(2 * have, 0x0FFFFFFF));
    auto* grown = static_cast<uint64_t*>(block ? cd_block_realloc(block, 8 * size) : cd_block_alloc(8 * size));
    if (!grown) return false;
    block = grown;
    have = size;
    return true;
  };
  if (walk && !grow(own, own_room, static_cast<int32_t>(std::min<uint32_t>(t->cell_bytes / 4 + 64, 0x0FFFFFFF))))
    return done(Walk::kNoMemory);
  const uint8_t* lists = t->cell_lists;
  const uint32_t list_end = t->cell_bytes;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t node = order[i];
    int32_t base = 0, count = 0;
    uint64_t twice = 0;  // nonzero once a cell came twice
    for (uint32_t k = static_cast<uint32_t>(t->nodes[node].cell_offset);; ++k) {
      if (k >= list_end) return done(Walk::kBadList);
      const uint8_t b = lists[k];
      if (b >= 254) {
        if (b == 255) break;
        base += 254;
        continue;
      }
      const int32_t cell = base + b;
      if (cell >= cost_cells) return done(Walk::kBadList);
      if (!walk) continue;
      // Without a branch per cell: a chunk is noted when its first cell comes.
      const int32_t c = cell / kWalkChunkCells;
      const uint64_t bit = uint64_t{1} << (cell - c * kWalkChunkCells);
      uint64_t& w = full[0][c];
      touched[count] = static_cast<uint8_t>(c);
      count += w == 0;
      twice |= w & bit;
      w |= bit;
    }
    own_chunks[node] = count;
    if (!walk) continue;
    if (twice || own_used + count > 0x0FFFFFFF / 2) {
      walk = false;
      continue;
    }
    if (!grow(own, own_room, own_used + count)) return done(Walk::kNoMemory);
    own_at[node] = own_used;
    for (int32_t j = 0; j < count; ++j) {
      own[own_used++] = cd_make_chunk(touched[j], full[0][touched[j]]);
      full[0][touched[j]] = 0;
    }
  }
  if (!walk) return done(Walk::kBuilt);
  int32_t deepest = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t node = order[i], parent = t->nodes[node].parent;
    if (node == root) {
      taken[node] = folded[node] = 0;
      depth[node] = m > 1 ? 0 : 1;  // the root of a tree of one node is its class
      continue;
    }
    taken[node] = folded[parent] ? taken[parent] + own_chunks[parent] : 0;
    depth[node] = parent == root ? 1 : depth[parent] + (folded[parent] ? 0 : 1);
    folded[node] = t->nodes[node].first_child != -1 && taken[node] + own_chunks[node] <= kFoldChunks;
    deepest = std::max(deepest, depth[node]);
  }
  if (deepest > 255) return done(Walk::kBuilt);
  // The walk's room at most, made at once: growing it copied the walk several times.
  int64_t most = (m + 1) / 2;
  for (int32_t node = 0; node < m; ++node)
    if (!folded[node]) most += 1 + taken[node] + own_chunks[node];
  if (!grow(units, room, static_cast<int32_t>(std::min<int64_t>(most, 0x0FFFFFFF)))) return done(Walk::kNoMemory);
  // The nodes of the walk in pre-order (the root only in a tree of one node), each with
  // its folded parents' chunks and its own. A chunk goes to the first copy of its place
  // that holds none of its cells; the copies of a place are separate chunks.
  for (int32_t i = m > 1 ? 1 : 0; i < m; ++i) {
    const int32_t node = order[i];
    if (folded[node]) continue;
    if (used + 1 + taken[node] + own_chunks[node] > 0x0FFFFFFF / 2) return done(Walk::kBuilt);
    if (!grow(units, room, used + 1 + taken[node] + own_chunks[node])) return done(Walk::kNoMemory);
    unit_of[node] = used;
    units[used] = static_cast<uint64_t>(node) << 32 | static_cast<uint64_t>(depth[node]) << 56;
    const int32_t head = used++;
    if (taken[node] == 0) {
      std::memcpy(units + used, own + own_at[node], 8 * static_cast<size_t>(own_chunks[node]));
      used += own_chunks[node];
    } else {
      // (Each folded parent with chunks adds to what the node takes, at most kFoldChunks.)
      int32_t chain[kMaxCopies] = {}, links = 0;
      for (int32_t p = t->nodes[node].parent; p != -1 && folded[p]; p = t->nodes[p].parent)
        if (own_chunks[p] > 0) chain[links++] = p;
      const int32_t start = used;
      for (int32_t l = links; l >= 0; --l) {
        const int32_t from = l > 0 ? chain[l - 1] : node;
        for (int32_t j = 0; j < own_chunks[from]; ++j) {
          const uint64_t x = own[own_at[from] + j];
          const int32_t c = static_cast<int32_t>(cd_chunk_place(x));
          const uint64_t cells = cd_chunk_cells(x);
          int32_t copy = 0;
          while (full[copy][c] & cells) ++copy;
          if (full[copy][c] == 0) units[used++] = static_cast<uint64_t>(copy) << 8 | static_cast<uint64_t>(c);
          full[copy][c] |= cells;
        }
      }
      for (int32_t u = start; u < used; ++u) {
        const int32_t copy = static_cast<int32_t>(units[u] >> 8), c = static_cast<int32_t>(units[u] & 0xFF);
        units[u] = cd_make_chunk(static_cast<uint32_t>(c), full[copy][c]);
        full[copy][c] = 0;
      }
    }
    units[head] |= static_cast<uint64_t>(used - head - 1) << 48;
  }
  if (!grow(units, room, used + (m + 1) / 2)) return done(Walk::kNoMemory);
  // A folded node stands where its first child does; a node that ends goes on after its
  // subtree.
  for (int32_t i = m - 1; i >= 0; --i)
    if (folded[order[i]]) unit_of[order[i]] = unit_of[t->nodes[order[i]].first_child];
  for (int32_t i = m > 1 ? 1 : 0; i < m; ++i) {
    const int32_t node = order[i];
    if (folded[node]) continue;
    const int32_t next = t->nodes[node].next;
    units[unit_of[node]] |= static_cast<uint32_t>(next == -1 ? used : unit_of[next]);
  }
  t->walk_at = reinterpret_cast<uint32_t*>(units + used);
  for (int32_t node = 0; node < m; ++node)
    t->walk_at[node] = folded[node] || (node == root && m > 1) ? kFoldedNode : static_cast<uint32_t>(unit_of[node]);
  t->walk = units;
  t->walk_units = used;
  t->walk_chunks = chunks;
  t->bit_words = (cost_cells + 63) / 64;
  return done(Walk::kBuilt, true);
}


// The walk's first levels as one table, the top: its entries are the walk's nodes at depth
// kTopDepth (or less, where they would be too many) and the classes above it, in walk order, each with every cell its road charges
// down to it. The table holds, per cell of the sets, a bit set over the entries, so that a
// search charges every entry at once in one pass over its charged cells: most nodes of the
// first levels end, and a walk that visits them one by one takes a branch it cannot
// foresee at each. A cell that a road charges twice (a node and a parent folded into it
// may name one cell) is noted again as an extra. Layout, in 64-bit words: entries (low
// 32 bits) and words (high); cells and extras; the cell table, cells x words; per entry,
// its head's place in the walk (low 32 bits) and the nodes of its road at depths 1 and 2
// (16 bits each; the entry's own node where the road has none); the extras, cell (low 32
// bits) and entry (high).
constexpr int32_t kTopDepth = 3;
static_assert(kTopDepth >= 1 && kTopDepth <= 3, "an entry notes the nodes of its road at depths 1 and 2");
// The most entries, in words of 64: the table's cost to a search grows with them, but
// below 2048 entries it costs less than visiting the nodes of the largest trees' third level.
constexpr int32_t kTopMaxWords = 32;

struct TopView {
  int32_t entries, words, cells, extras;
  const uint64_t* table;
  const uint64_t* entry;
  const uint64_t* extra;
};

TopView top_view(const uint64_t* top) {
  TopView v;
  v.entries = static_cast<int32_t>(top[0] & 0xFFFFFFFFu);
  v.words = static_cast<int32_t>(top[0] >> 32);
  v.cells = static_cast<int32_t>(top[1] & 0xFFFFFFFFu);
  v.extras = static_cast<int32_t>(top[1] >> 32);
  v.table = top + 2;
  v.entry = v.table + static_cast<size_t>(v.cells) * static_cast<size_t>(v.words);
  v.extra = v.entry + v.entries;
  return v;
}

// Calls `fn(w, b)` for each entry 64 w + b of the top that neither met a dear cell (`ended`)
// nor counted four (`four`), in walk order.
template <typename Fn>
GLYPH_BITS_ALWAYS_INLINE void each_live_entry(const TopView& v, const uint64_t* ended, const uint64_t* four, Fn&& fn) {
  for (int32_t w = 0; w < v.words; ++w) {
    const int32_t in_word = std::min(64, v.entries - 64 * w);
    uint64_t live = ~(ended[w] | four[w]) & (in_word == 64 ? ~uint64_t{0} : (uint64_t{1} << in_word) - 1);
    for (; live; live &= live - 1) fn(w, __builtin_ctzll(live));
  }
}

// The places in the walk of the top's entries at `depth` and of the nodes of their roads at
// depths 1 and 2 (~0u for none), in walk order: their count, or -1 when there are more than
// `most`.
int32_t top_entries(const ClassTree* t, int32_t depth, int32_t most, uint32_t (*at_of)[3]) {
  const int32_t classes = (t->node_count + 1) / 2;
  uint32_t road[3] = {~0u, ~0u, ~0u};
  int32_t n = 0;
  for (uint32_t at = 0; at < static_cast<uint32_t>(t->walk_units);) {
    const uint64_t head = t->walk[at];
    const int32_t d = static_cast<int32_t>(head >> 56);
    const int32_t node = static_cast<int32_t>(head >> 32 & 0xFFFF);
    if (d < depth && node >= classes) {
      road[d] = at;
      at += 1 + static_cast<uint32_t>(head >> 48 & 0xFF);
      continue;
    }
    if (n == most) return -1;
    at_of[n][0] = at;
    at_of[n][1] = d > 1 ? road[1] : ~0u;
    at_of[n][2] = d > 2 ? road[2] : ~0u;
    ++n;
    at = static_cast<uint32_t>(head);
  }
  return n;
}

// Builds t->top (left null when the walk has none or its entries are too many: the walk
// alone gives the same answers). False when memory is short.
bool build_top(ClassTree* t) {
  if (!t->walk) return true;
  constexpr int32_t kMost = 64 * kTopMaxWords;
  auto* at_of = static_cast<uint32_t(*)[3]>(cd_block_alloc(static_cast<int32_t>(sizeof(uint32_t[3])) * kMost));
  if (!at_of) return false;
  int32_t n = -1;
  for (int32_t depth = kTopDepth; depth >= 1 && n < 0; --depth) n = top_entries(t, depth, kMost, at_of);
  const int32_t words = (n + 63) / 64, cells = t->walk_chunks * kWalkChunkCells;
  // Every chunk of entry e's road.
  auto road = [&](int32_t e, auto&& take) {
    for (const uint32_t at : at_of[e]) {
      if (at == ~0u) continue;
      const int32_t chunks = static_cast<int32_t>(t->walk[at] >> 48 & 0xFF);
      for (int32_t k = 1; k <= chunks; ++k) take(t->walk[at + k]);
    }
  };
  // The extras first: cells a road names again.
  uint64_t seen[kMaxWalkChunks] = {};
  int64_t extras = 0;
  for (int32_t e = 0; e < n; ++e) {
    road(e, [&](uint64_t x) {
      const uint64_t bits = cd_chunk_cells(x);
      uint64_t& s = seen[cd_chunk_place(x)];
      extras += __builtin_popcountll(s & bits);
      s |= bits;
    });
    road(e, [&](uint64_t x) { seen[cd_chunk_place(x)] = 0; });
  }
  // (Four spare words at the end: a search reads the table's rows four words at a time.)
  const int64_t size = 2 + static_cast<int64_t>(cells) * words + n + extras + 4;
  if (n <= 0 || 8 * size > 0x3FFFFFFF) {
    cd_block_free(at_of);
    return true;
  }
  auto* top = static_cast<uint64_t*>(cd_block_alloc(static_cast<int32_t>(8 * size)));
  if (!top) {
    cd_block_free(at_of);
    return false;
  }
  std::memset(top, 0, static_cast<size_t>(8 * size));
  top[0] = static_cast<uint64_t>(words) << 32 | static_cast<uint32_t>(n);
  top[1] = static_cast<uint64_t>(extras) << 32 | static_cast<uint32_t>(cells);
  uint64_t* table = top + 2;
  uint64_t* entry = table + static_cast<size_t>(cells) * static_cast<size_t>(words);
  uint64_t* extra = entry + n;
  for (int32_t e = 0; e < n; ++e) {
    const uint64_t bit = uint64_t{1} << (e % 64);
    road(e, [&](uint64_t x) {
      const int32_t c = static_cast<int32_t>(cd_chunk_place(x));
      for (uint64_t m = cd_chunk_cells(x); m; m &= m - 1) {
        const int32_t cell = c * kWalkChunkCells + __builtin_ctzll(m);
        uint64_t& w = table[static_cast<size_t>(cell) * static_cast<size_t>(words) + static_cast<size_t>(e / 64)];
        if (w & bit) *extra++ = static_cast<uint64_t>(e) << 32 | static_cast<uint32_t>(cell);
        w |= bit;
      }
    });
    auto node_at = [&](uint32_t at) { return t->walk[at] >> 32 & 0xFFFF; };
    const uint64_t own = node_at(at_of[e][0]);
    entry[e] = at_of[e][0] | (at_of[e][1] == ~0u ? own : node_at(at_of[e][1])) << 32 |
               (at_of[e][2] == ~0u ? own : node_at(at_of[e][2])) << 48;
  }
  cd_block_free(at_of);
  t->top = top;
  return true;
}

}  // namespace

namespace {
// The classes-by-name index is made again at its next use once the store changes.
void drop_name_index(ClassStore* s) {
  if (s->by_name) cd_block_free(s->by_name);
  s->by_name = nullptr;
}
}  // namespace

ClassStore* cd_store_create(int32_t capacity, int32_t words_per_class) {
  if (capacity <= 0) capacity = kClassPoolStep;
  if (capacity > 32767 || words_per_class < 0 || words_per_class > 2 * 80) {
    fail(49);
    return nullptr;
  }
  ClassStore* s = static_cast<ClassStore*>(cd_block_alloc(sizeof(ClassStore)));
  if (!s) {
    fail(147);
    return nullptr;
  }
  std::memset(s, 0, sizeof(*s));
  s->pool = pool_create(capacity, static_cast<int32_t>(sizeof(ClassRecord)) + 4 * words_per_class);
  if (!s->pool) {
    fail(49);
    cd_block_free(s);
    return nullptr;
  }
  s->names = static_cast<UCOD(*)[kStoreNameCodes]>(cd_block_alloc(kNameTableBytes));
  if (!s->names) {
    fail(147);
    cd_block_free(s->pool);
    cd_block_free(s);
    return nullptr;
  }
  std::memset(s->names, 0, kNameTableBytes);
  s->name_count = 0;
  s->first_class = -1;
  s->cursor = -1;
  return s;
}

int32_t cd_store_fit(ClassStore* s) {
  if (!s || !s->pool) return -1;
  ClassPool* p = s->pool;
  const int32_t cap = std::max<int32_t>(p->count, 1);
  if (cap >= p->capacity) return 0;
  ClassPool* q = static_cast<ClassPool*>(cd_block_realloc(p, kPoolHeader + cap * p->record_size));
  if (!q) return -1;  // the larger block stays good
  s->pool = q;
  set_records(q);
  q->capacity = static_cast<int16_t>(cap);
  return 0;
}

int32_t cd_store_name_index(ClassStore* s, const UCOD* name) {
  if (!s || !name || ucod_len(name) >= kStoreNameCodes) return -1;
  for (int32_t i = 0; i < s->name_count; ++i)
    if (ucod_cmp(s->names[i], name) == 0) return i;
  if (s->name_count >= kStoreNameCapacity) return -1;
  drop_name_index(s);
  ucod_copy(s->names[s->name_count], name);
  return s->name_count++;
}

int32_t cd_store_add_class(ClassStore* s, const uint32_t* words, int32_t word_count,
                           const UCOD* name, uint8_t style) {
  if (!s || !s->pool || !name || ucod_len(name) >= kStoreNameCodes) return -1;
  ClassPool* p = s->pool;
  if (word_count * 4 != p->record_size - static_cast<int32_t>(sizeof(ClassRecord))) return -1;
  if (p->count >= p->capacity) {
    // Large tables load thousands of classes: the pool doubles (by 128 at least), so that
    // loading copies it a few times rather than once per 128 classes.
    const int32_t cap = p->capacity >= 32767 ? 32768 : std::min(32767, p->capacity + std::max<int32_t>(kClassPoolStep, p->capacity));
    if (cap > 32767) {
      fail(51);
      return -1;
    }
    ClassPool* q = static_cast<ClassPool*>(cd_block_realloc(p, kPoolHeader + cap * p->record_size));
    if (!q) {
      fail(149);
      return -1;
    }
    s->pool = p = q;
    set_records(p);
    p->capacity = static_cast<int16_t>(cap);
  }
  drop_name_index(s);
  const int16_t index = p->count;
  // Classes of one name mostly come one after another: the last class's entry first.
  const ClassRecord* last =
      index > 0 ? reinterpret_cast<const ClassRecord*>(p->records + (index - 1) * p->record_size) : nullptr;
  const int32_t name_index =
      last && ucod_cmp(last->name, name) == 0 ? last->name_index : cd_store_name_index(s, name);
  if (name_index < 0) return -1;
  ClassRecord* r = reinterpret_cast<ClassRecord*>(p->records + index * p->record_size);
  std::memset(r, 0, sizeof(ClassRecord));
  ucod_copy(r->name, name);
  r->name_index = static_cast<int16_t>(name_index);
  r->style = style;
  r->next = -1;
  if (word_count) std::memcpy(cd_class_words(r), words, 4 * static_cast<size_t>(word_count));
  if (index == 0) s->first_class = 0;
  else reinterpret_cast<ClassRecord*>(p->records + (index - 1) * p->record_size)->next = index;
  p->count = static_cast<int16_t>(index + 1);
  return 0;
}

ClassRecord* cd_store_class(ClassStore* s, int32_t index) {
  if (!s || !s->pool || index < 0 || index >= s->pool->count) {
    fail(52);
    return nullptr;
  }
  return reinterpret_cast<ClassRecord*>(s->pool->records + index * s->pool->record_size);
}

int32_t cd_store_class_count(const ClassStore* s, int32_t* out) {
  if (!s || !s->pool || !out) {
    fail(53);
    return -1;
  }
  *out = s->pool->count;
  return 0;
}

int32_t cd_store_name_count(const ClassStore* s) { return s ? s->name_count : 0; }

int32_t cd_store_name(const ClassStore* s, int32_t index, UCOD* out) {
  if (!s || !out || index < 0 || index >= s->name_count) return -1;
  ucod_copy(out, s->names[index]);
  return 0;
}

int32_t cd_store_name_classes(ClassStore* s, int32_t index, const int32_t** classes, int32_t* count) {
  *count = 0;
  if (!s || !s->pool || index < 0 || index >= s->name_count) return -1;
  const int32_t names = s->name_count, n = s->pool->count;
  if (!s->by_name) {
    // Counted per name, then each class put after those of the names before its own.
    int32_t* index_block = static_cast<int32_t*>(cd_block_alloc(4 * (names + 1 + n)));
    if (!index_block) return -1;
    std::memset(index_block, 0, 4 * static_cast<size_t>(names + 1));
    auto name_of = [&](int32_t c) {
      return static_cast<int32_t>(reinterpret_cast<const ClassRecord*>(s->pool->records + c * s->pool->record_size)->name_index);
    };
    for (int32_t c = 0; c < n; ++c)
      if (name_of(c) >= 0 && name_of(c) < names) ++index_block[name_of(c) + 1];
    for (int32_t i = 0; i < names; ++i) index_block[i + 1] += index_block[i];
    std::vector<int32_t> at(index_block, index_block + names);
    for (int32_t c = 0; c < n; ++c)
      if (name_of(c) >= 0 && name_of(c) < names) index_block[names + 1 + at[name_of(c)]++] = c;
    s->by_name = index_block;
  }
  *classes = s->by_name + names + 1 + s->by_name[index];
  *count = s->by_name[index + 1] - s->by_name[index];
  return 0;
}

int32_t cd_store_set_tree(ClassStore* s, ClassTree* tree) {
  s->tree = tree;
  if (tree) s->has_tree = 1;
  return 0;
}

ClassTree* cd_store_tree(const ClassStore* s) { return s ? s->tree : nullptr; }

int32_t cd_store_mark_allowed(ClassStore* s, uint8_t* flags) {
  int32_t count = 0;
  if (cd_store_class_count(s, &count) != 0) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const ClassRecord* r = reinterpret_cast<const ClassRecord*>(s->pool->records + i * s->pool->record_size);
    const int32_t a = cs_text_allowed(r->name);
    if (a < 0) return -1;
    if (a == 1) flags[i] = 1;
  }
  return 0;
}

int32_t cd_store_detach(ClassStore* s, MemCell* out) {
  if (!s || !out) return -1;
  drop_name_index(s);
  if (cd_block_detach(s->pool, &s->pool_cell) != 0) return -1;
  s->pool = nullptr;
  if (s->tree) {
    if (cd_block_detach(s->tree, &s->tree_cell) != 0) return -1;
    s->tree = nullptr;
  }
  if (cd_block_detach(s->names, &s->names_cell) != 0) return -1;
  s->names = nullptr;
  return cd_block_detach(s, out);
}

ClassStore* cd_store_attach(MemCell cell) {
  ClassStore* s = static_cast<ClassStore*>(cd_block_attach(cell));
  if (!s) return nullptr;
  s->pool = static_cast<ClassPool*>(cd_block_attach(s->pool_cell));
  if (!s->pool) return nullptr;
  set_records(s->pool);
  s->names = static_cast<UCOD(*)[kStoreNameCodes]>(cd_block_attach(s->names_cell));
  if (!s->names) return nullptr;
  if (s->has_tree) {
    s->tree = static_cast<ClassTree*>(cd_block_attach(s->tree_cell));
    if (!s->tree) return nullptr;
  }
  return s;
}

int32_t cd_tree_free(ClassTree* t) {
  if (!t) return 0;
  if (t->nodes) cd_block_free(t->nodes);
  if (t->cell_lists) cd_block_free(t->cell_lists);
  if (t->cost) cd_block_free(t->cost);
  if (t->active) cd_block_free(t->active);
  if (t->walk) cd_block_free(t->walk);
  if (t->top) cd_block_free(t->top);
  cd_block_free(t);
  return 0;
}

int32_t cd_store_free(ClassStore* s) {
  if (!s) return 0;
  cd_tree_free(s->tree);
  if (s->names) cd_block_free(s->names);
  if (s->pool) cd_block_free(s->pool);
  if (s->by_name) cd_block_free(s->by_name);
  cd_block_free(s);
  return 0;
}

ClassTree* cd_read_class_tree(CdReader* r, CdReadFn read, int32_t classes, int32_t grid_cells) {
  uint8_t head[32];
  if (cd_reader_read_direct(r, head, 32, read) != 0) {
    fail(151);
    return nullptr;
  }
  const int32_t m = be16(head + 6);
  const uint32_t d = be32(head + 12);
  // A sound tree lists each of its at most 2 x grid cells once per node, with one
  // 254 step for every 254 of them and its end byte.
  const int64_t most = static_cast<int64_t>(m) * (2 * grid_cells + (2 * grid_cells) / 254 + 2);
  if (m != 2 * classes - 1 || m < 1 || d < 1 || static_cast<int64_t>(d) > most) {
    fail(151);
    return nullptr;
  }
  ClassTree* t = static_cast<ClassTree*>(cd_block_alloc(sizeof(ClassTree)));
  if (!t) {
    fail(147);
    return nullptr;
  }
  std::memset(t, 0, sizeof(*t));
  t->cells = be16(head);
  t->word1 = be16(head + 2);
  t->word2 = be16(head + 4);
  t->node_count = static_cast<uint16_t>(m);
  t->dword = be32(head + 8);
  t->cell_bytes = d;
  t->nodes = static_cast<ClassTreeNode*>(cd_block_alloc(m * static_cast<int32_t>(sizeof(ClassTreeNode))));
  t->cell_lists = static_cast<uint8_t*>(cd_block_alloc(static_cast<int32_t>(d)));
  t->cost = static_cast<int16_t*>(cd_block_alloc(2 * m));
  t->active = static_cast<uint8_t*>(cd_block_alloc(m));
  uint8_t* raw = static_cast<uint8_t*>(cd_block_alloc(12 * m));
  if (!t->nodes || !t->cell_lists || !t->cost || !t->active || !raw) {
    fail(147);
    if (raw) cd_block_free(raw);
    cd_tree_free(t);
    return nullptr;
  }
  bool ok = cd_reader_read_direct(r, raw, 12 * m, read) == 0 &&
            cd_reader_read_direct(r, t->cell_lists, static_cast<int32_t>(d), read) == 0;
  if (ok) {
    for (int32_t i = 0; i < m; ++i) {
      const uint8_t* p = raw + 12 * i;
      ClassTreeNode& n = t->nodes[i];
      n.cell_offset = static_cast<int32_t>(be32(p));
      n.first_child = static_cast<int16_t>(be16(p + 4));
      n.second_child = static_cast<int16_t>(be16(p + 6));
      n.parent = static_cast<int16_t>(be16(p + 8));
      n.next = static_cast<int16_t>(be16(p + 10));
    }
    ok = tree_is_sound(t, classes);
  }
  cd_block_free(raw);
  if (!ok) {
    fail(151);
    cd_tree_free(t);
    return nullptr;
  }
  std::memset(t->cost, 0, 2 * static_cast<size_t>(m));
  std::memset(t->active, 1, static_cast<size_t>(m));
  const Walk w = build_walk(t, 2 * grid_cells);
  if (w != Walk::kBuilt) {
    fail(w == Walk::kBadList ? 151 : 147);
    cd_tree_free(t);
    return nullptr;
  }
  if (!build_top(t)) {
    fail(147);
    cd_tree_free(t);
    return nullptr;
  }
  return t;
}

uint8_t* cd_tree_clear_active(ClassTree* t) {
  if (!t) return nullptr;
  std::memset(t->active, 0, t->node_count);
  return t->active;
}

int32_t cd_tree_activate_parents(ClassTree* t, uint8_t* flags) {
  const int32_t m = t->node_count;
  // A tree of one node is its own class: its flag stays as the filter set it.
  if (m <= 1) return 0;
  for (int32_t i = 0; i < m - 1; ++i)
    if (flags[i]) flags[t->nodes[i].parent] = 1;
  flags[m - 1] = 1;
  return 0;
}

namespace {
// Budget left after charging a node's cells; stops at the first overrun.
int32_t charge(const ClassTree* t, const ClassTreeNode& n, const int32_t* cost_map, int32_t cells,
               int32_t r) {
  int32_t base = 0;
  for (uint32_t k = static_cast<uint32_t>(n.cell_offset); k < t->cell_bytes; ++k) {
    const uint8_t b = t->cell_lists[k];
    if (b == 255) break;
    if (b == 254) {
      base += 254;
      continue;
    }
    if (base + b < cells) r -= cost_map[base + b];
    if (r < 0) break;
  }
  return r;
}

// Ones in a 64-bit word as eight byte counts (each at most 8), to be added up over at
// most 31 words and then summed by byte_sum.
inline uint64_t byte_counts(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}
inline int32_t byte_sum(uint64_t x) {
  x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
  x += x >> 16;
  x += x >> 32;
  return static_cast<int32_t>(x & 0xFFFF);
}

// The most chunks whose charges of equal-cost cells are counted at once as byte counts.
constexpr int32_t kMaxCountedChunks = 31;

// The cells of nonzero cost of one search as chunk sets (chunk k: cells 56 k ..), split
// into those dearer than the whole budget (one of them ends any node) and the others.
// `unit` is the cost every other cell has, 0 when they differ.
struct ChargedCells {
  const uint64_t* dear;
  const uint64_t* cheap;
  const int32_t* cost_map;
  int32_t unit;
  const uint8_t* records;  // fetched ahead for each class found (null: none)
  int32_t record_size;
  // Both sets in one (dear or cheap), read where the cheap costs differ: most chunks of a
  // walk meet no charged cell, and one test passes them.
  const uint64_t* charged = nullptr;
};

// A word read from memory once more, where the compiler would keep the value it read
// before (and a copy of it through the test that read it).
GLYPH_BITS_ALWAYS_INLINE uint64_t reread(const uint64_t* p) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t v;
  __asm__("movq %1, %0" : "=r"(v) : "m"(*p));
  return v;
#else
  return *p;
#endif
}

// Budget left after charging the `n` chunks of a node's set: the same sign as charge() when
// no cost is negative, as costs only lower it, and the same budget left when it is not
// negative. With kUnit (every cheap cell costs cc.unit) the cheap cells are counted without
// a branch per cell; else their costs are taken one by one, until the budget is spent.
// kOne: cc.unit is 1 (the packed matcher's cost map), so that a count needs no product.
template <bool kUnit, bool kHw = false, bool kOne = false>
GLYPH_BITS_ALWAYS_INLINE int32_t charge_chunks(uint64_t* set, int32_t n, const ChargedCells& cc, int32_t r) {
  // Most sets the search reaches hold no charged cell or a dear one: one pass tells,
  // ending at the first dear cell. A chunk's place (its low byte) falls outside the
  // charged sets' chunks, whose low bytes are clear. The chunk that ends a node moves to
  // the front of its set: the cells that end a node for one glyph mostly end it for the
  // next, and the order of a set's chunks changes no answer.
  uint64_t counts = 0;
  int32_t counted = 0;
  const uint64_t* dear = cc.dear;
  const uint64_t* cheap = cc.cheap;
  if constexpr (!kUnit) {
    const uint64_t* charged = cc.charged;
    for (int32_t k = 0; k < n; ++k) {
      if (!(set[k] & charged[cd_chunk_place(set[k])])) continue;
      // The chunk is read again here: the scan of the chunks that meet no charged cell
      // (most of them) then keeps nothing in registers beyond its test.
      const uint64_t x = reread(set + k);
      const uint32_t c = cd_chunk_place(x);
      if (x & dear[c]) {
        set[k] = set[0];
        set[0] = x;
        return -1;
      }
      const int32_t* costs = cc.cost_map + kWalkChunkCells * c;
      for (uint64_t m = cd_chunk_cells(x & cheap[c]); m; m &= m - 1) {
        r -= costs[glyph_bits::low_bit(m)];
        if (r < 0) return r;
      }
    }
    return r;
  }
  for (int32_t k = 0; k < n; ++k) {
    const uint64_t x = set[k];
    const uint32_t c = cd_chunk_place(x);
    if (x & dear[c]) {
      set[k] = set[0];
      set[0] = x;
      return -1;
    }
    if (kUnit && kHw) {
      // Ended as soon as the cheap cells overrun the budget: a node that ends mostly ends
      // at its first chunks, not after all of them.
      r -= (kOne ? 1 : cc.unit) * __builtin_popcountll(x & cheap[c]);
      if (r < 0) return r;
    } else {
      counts += byte_counts(x & cheap[c]);
      if (k % kMaxCountedChunks == kMaxCountedChunks - 1) {
        counted += byte_sum(counts);
        counts = 0;
      }
    }
  }
  return r - cc.unit * (counted + (kHw ? 0 : byte_sum(counts)));
}

// The walk from unit `at` to `end`: in pre-order, a node is charged with the budget its
// parent in the walk left (kept per depth in `left`); a surviving node's first child is
// the next node of the stream, and a node that ends goes on after its subtree. A node
// survives only when its parents did, so the budget its parent left is the one last kept
// at the depth above it. Answers the count of classes in `out`.
// Lists a class the walk reached with its cost, and asks for its record while the walk goes on.
GLYPH_BITS_ALWAYS_INLINE int32_t list_found(const ChargedCells& cc, int32_t* out, int32_t found, int32_t node,
                                            int32_t cost) {
  out[1 + 2 * found] = node;
  out[2 + 2 * found] = cost;
#if defined(__GNUC__)
  if (cc.records)
    for (int32_t b = 0; b < cc.record_size; b += 64) __builtin_prefetch(cc.records + node * cc.record_size + b);
#endif
  return found + 1;
}

template <bool kUnit, bool kHw = false, bool kOne = false>
GLYPH_BITS_ALWAYS_INLINE int32_t walk_units(ClassTree* t, const ChargedCells& cc, uint32_t at, uint32_t end,
                                            int32_t budget, int32_t* left, int32_t* out, int32_t found) {
  uint64_t* walk = t->walk;
  const int32_t classes = (t->node_count + 1) / 2;
  const uint8_t* active = t->active;
  while (at < end) {
    const uint64_t head = walk[at];
    const int32_t n = static_cast<int32_t>(head >> 48 & 0xFF);
    const int32_t node = static_cast<int32_t>(head >> 32 & 0xFFFF);
    const int32_t depth = static_cast<int32_t>(head >> 56);
    if (active[node]) {
#if defined(__GNUC__)
      // Where the walk goes when this node ends is asked for while the node is charged:
      // it lies away from the stream the memory system fetches ahead.
      __builtin_prefetch(walk + static_cast<uint32_t>(head));
#endif
      const int32_t r = charge_chunks<kUnit, kHw, kOne>(walk + at + 1, n, cc, left[depth - 1]);
      if (r >= 0) {
        if (node < classes) {
          found = list_found(cc, out, found, node, budget - r);
        } else {
          left[depth] = r;
        }
        at += 1 + static_cast<uint32_t>(n);
        continue;
      }
    }
    at = static_cast<uint32_t>(head);
  }
  return found;
}

template <bool kUnit, bool kHw = false>
GLYPH_BITS_ALWAYS_INLINE void walk_tree(ClassTree* t, const ChargedCells& charged, int32_t budget, int32_t* out) {
  // A copy of its own: the stores to the walk and the out list leave it in registers.
  const ChargedCells cc = charged;
  int32_t left[256];
  left[0] = budget;
  out[0] = walk_units<kUnit, kHw>(t, cc, 0, static_cast<uint32_t>(t->walk_units), budget, left, out, out[0]);
}

// The walk with its first levels charged through the top (build_top), every cheap cell
// costing cc.unit; budget < 4 x unit, so that a road of four cheap cells has ended. The
// entries' cheap cells are counted in three bit planes (1, 2 and 4 or more); the entries
// that live, in walk order, go on as the walk would below them. kOne: cc.unit is 1.
template <bool kHw, bool kOne = false>
GLYPH_BITS_ALWAYS_INLINE void walk_top(ClassTree* t, const ChargedCells& charged, int32_t budget, int32_t* out) {
  const ChargedCells cc = charged;
  const TopView v = top_view(t->top);
  const int32_t words = v.words;
  uint64_t ended[kTopMaxWords] = {}, one[kTopMaxWords] = {}, two[kTopMaxWords] = {}, four[kTopMaxWords] = {};
  auto add = [&](int32_t w, uint64_t m) {
    const uint64_t carry = one[w] & m;
    one[w] ^= m;
    four[w] |= two[w] & carry;
    two[w] ^= carry;
  };
  for (int32_t c = 0; c < t->walk_chunks; ++c) {
    for (uint64_t m = cd_chunk_cells(cc.dear[c]); m; m &= m - 1) {
      const uint64_t* row = v.table + static_cast<size_t>(c * kWalkChunkCells + __builtin_ctzll(m)) * words;
      for (int32_t w = 0; w < words; ++w) ended[w] |= row[w];
    }
    for (uint64_t m = cd_chunk_cells(cc.cheap[c]); m; m &= m - 1) {
      const uint64_t* row = v.table + static_cast<size_t>(c * kWalkChunkCells + __builtin_ctzll(m)) * words;
      for (int32_t w = 0; w < words; ++w) add(w, row[w]);
    }
  }
  for (int32_t k = 0; k < v.extras; ++k) {
    const int32_t cell = static_cast<int32_t>(v.extra[k] & 0xFFFFFFFFu), e = static_cast<int32_t>(v.extra[k] >> 32);
    const int32_t c = cell / kWalkChunkCells, b = cell - c * kWalkChunkCells;
    const uint64_t bit = uint64_t{1} << (e % 64);
    if (cd_chunk_cells(cc.dear[c]) >> b & 1) ended[e / 64] |= bit;
    else if (cd_chunk_cells(cc.cheap[c]) >> b & 1) add(e / 64, bit);
  }
  const int32_t classes = (t->node_count + 1) / 2;
  const uint8_t* active = t->active;
  int32_t left[256];
  left[0] = budget;
  int32_t found = out[0];
  each_live_entry(v, ended, four, [&](int32_t w, int32_t b) {
    const int32_t r = budget - (kOne ? 1 : cc.unit) * static_cast<int32_t>((one[w] >> b & 1) + 2 * (two[w] >> b & 1));
    if (r < 0) return;
    const uint64_t e = v.entry[64 * w + b];
    const uint32_t at = static_cast<uint32_t>(e);
    const uint64_t head = t->walk[at];
    const int32_t node = static_cast<int32_t>(head >> 32 & 0xFFFF);
    if (!active[e >> 32 & 0xFFFF] || !active[e >> 48] || !active[node]) return;
    if (node < classes) {
      found = list_found(cc, out, found, node, budget - r);
      return;
    }
    left[head >> 56] = r;
    found = walk_units<true, kHw, kOne>(t, cc, at + 1 + static_cast<uint32_t>(head >> 48 & 0xFF),
                                        static_cast<uint32_t>(head), budget, left, out, found);
  });
  out[0] = found;
}

// The table rows of a sift's charged cells by what they add to the entries' counts: the
// dear cells', those of one or three steps and those of two or more.
struct SiftRows {
  const int32_t* dear;
  int32_t dears;
  const int32_t* odd;
  int32_t odds;
  const int32_t* heavy;
  int32_t heavies;
};

#if defined(__GNUC__)
// Words of the entries' counts as vectors: two words (an SSE2 register), or four in the
// function built for processors with 256-bit registers.
typedef uint64_t SiftPair __attribute__((vector_size(16)));
typedef uint64_t SiftQuad __attribute__((vector_size(32)));

// The counts of kVecs vectors of words from word w, made in registers over all the rows
// (the table ends in four spare words for the rows read past their end).
template <typename V, int32_t kVecs>
GLYPH_BITS_ALWAYS_INLINE void sift_words(const uint64_t* table, int32_t w, const SiftRows& rows, uint64_t* ended,
                                         uint64_t* one, uint64_t* two, uint64_t* four) {
  constexpr int32_t kWords = static_cast<int32_t>(sizeof(V) / sizeof(uint64_t));
  V e[kVecs], o[kVecs], d[kVecs], f[kVecs];
  for (int32_t q = 0; q < kVecs; ++q) e[q] = o[q] = d[q] = f[q] = V{};
  const uint64_t* from = table + w;
  auto at = [&](int32_t row, int32_t q, V* x) { std::memcpy(x, from + row + kWords * q, sizeof *x); };
  for (int32_t k = 0; k < rows.dears; ++k)
    for (int32_t q = 0; q < kVecs; ++q) {
      V x;
      at(rows.dear[k], q, &x);
      e[q] |= x;
    }
  for (int32_t k = 0; k < rows.odds; ++k)
    for (int32_t q = 0; q < kVecs; ++q) {
      V x;
      at(rows.odd[k], q, &x);
      const V carry = o[q] & x;
      o[q] ^= x;
      f[q] |= d[q] & carry;
      d[q] ^= carry;
    }
  for (int32_t k = 0; k < rows.heavies; ++k)
    for (int32_t q = 0; q < kVecs; ++q) {
      V x;
      at(rows.heavy[k], q, &x);
      f[q] |= d[q] & x;
      d[q] ^= x;
    }
  for (int32_t q = 0; q < kVecs; ++q) {
    std::memcpy(ended + w + kWords * q, &e[q], sizeof e[q]);
    std::memcpy(one + w + kWords * q, &o[q], sizeof o[q]);
    std::memcpy(two + w + kWords * q, &d[q], sizeof d[q]);
    std::memcpy(four + w + kWords * q, &f[q], sizeof f[q]);
  }
}

void sift_plain(const uint64_t* table, int32_t words, const SiftRows& rows, uint64_t* ended, uint64_t* one,
                uint64_t* two, uint64_t* four) {
  for (int32_t w = 0; w < words; w += 4) sift_words<SiftPair, 2>(table, w, rows, ended, one, two, four);
}
#if defined(__i386__) || defined(__x86_64__)
// Eight words at a time while their reads stay within the four spare words, then four.
__attribute__((target("avx2"))) void sift_wide(const uint64_t* table, int32_t words, const SiftRows& rows,
                                               uint64_t* ended, uint64_t* one, uint64_t* two, uint64_t* four) {
  int32_t w = 0;
  for (; w + 4 < words; w += 8) sift_words<SiftQuad, 2>(table, w, rows, ended, one, two, four);
  for (; w < words; w += 4) sift_words<SiftQuad, 1>(table, w, rows, ended, one, two, four);
}
// Asked once at start-up; a sift made before then takes the plain passes, with the same counts.
const bool g_has_wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
bool g_wide_sift = g_has_wide;
#endif
#endif

// The entries' counts over the sift's rows: `ended` (met a dear cell) and the steps they
// count in three bit planes (1, 2 and 4 or more), words of 64 entries.
void sift_counts(const uint64_t* table, int32_t words, const SiftRows& rows, uint64_t* ended, uint64_t* one,
                 uint64_t* two, uint64_t* four) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  if (g_wide_sift) {
    sift_wide(table, words, rows, ended, one, two, four);
    return;
  }
#endif
#if defined(__GNUC__)
  sift_plain(table, words, rows, ended, one, two, four);
#else
  for (int32_t w = 0; w < words; ++w) {
    const uint64_t* at = table + w;
    uint64_t e = 0, o = 0, d = 0, f = 0;
    for (int32_t k = 0; k < rows.dears; ++k) e |= at[rows.dear[k]];
    for (int32_t k = 0; k < rows.odds; ++k) {
      const uint64_t x = at[rows.odd[k]], carry = o & x;
      o ^= x;
      f |= d & carry;
      d ^= carry;
    }
    for (int32_t k = 0; k < rows.heavies; ++k) {
      f |= d & at[rows.heavy[k]];
      d ^= at[rows.heavy[k]];
    }
    ended[w] = e;
    one[w] = o;
    two[w] = d;
    four[w] = f;
  }
#endif
}

// The walk with its first levels sifted through the top where the cheap cells' costs differ
// (the grey matcher's cost map). Each cheap cell counts floor(cost / step) in the planes, step
// the least with 4 x step > budget: an entry whose count reaches four (or that meets a dear
// cell) costs more than the budget and ends, as it would in the walk. The roads of the entries
// left are charged in full, each node once (entries of one road come one after another), and
// the walk goes on below them as walk_top's.
template <bool kHw>
GLYPH_BITS_ALWAYS_INLINE void walk_top_varied(ClassTree* t, const ChargedCells& charged, int32_t budget, int32_t* out) {
  const ChargedCells cc = charged;
  const TopView v = top_view(t->top);
  const int32_t words = v.words, step = budget / 4 + 1;
  auto units = [&](int32_t cost) { return (cost >= step) + (cost >= 2 * step) + (cost >= 3 * step); };
  // The table rows of the dear cells, of the cheap ones of one or three steps and of those of
  // two or more.
  int32_t dear_rows[kMaxChunks * kWalkChunkCells], odd_rows[kMaxChunks * kWalkChunkCells],
      heavy_rows[kMaxChunks * kWalkChunkCells];
  int32_t dear = 0, odd = 0, heavy = 0;
  for (int32_t c = 0; c < t->walk_chunks; ++c) {
    for (uint64_t m = cd_chunk_cells(cc.dear[c]); m; m &= m - 1)
      dear_rows[dear++] = (c * kWalkChunkCells + __builtin_ctzll(m)) * words;
    const int32_t* costs = cc.cost_map + kWalkChunkCells * c;
    for (uint64_t m = cd_chunk_cells(cc.cheap[c]); m; m &= m - 1) {
      const int32_t b = __builtin_ctzll(m), row = (c * kWalkChunkCells + b) * words, u = units(costs[b]);
      odd_rows[odd] = row;
      heavy_rows[heavy] = row;
      odd += u & 1;
      heavy += u >> 1;
    }
  }
  uint64_t ended[kTopMaxWords], one[kTopMaxWords], two[kTopMaxWords], four[kTopMaxWords];
  sift_counts(v.table, words, SiftRows{dear_rows, dear, odd_rows, odd, heavy_rows, heavy}, ended, one, two, four);
  for (int32_t k = 0; k < v.extras; ++k) {
    const int32_t cell = static_cast<int32_t>(v.extra[k] & 0xFFFFFFFFu), e = static_cast<int32_t>(v.extra[k] >> 32);
    const int32_t c = cell / kWalkChunkCells, b = cell - c * kWalkChunkCells, w = e / 64;
    const uint64_t bit = uint64_t{1} << (e % 64);
    if (cd_chunk_cells(cc.dear[c]) >> b & 1) ended[w] |= bit;
    const int32_t u = cd_chunk_cells(cc.cheap[c]) >> b & 1 ? units(cc.cost_map[cell]) : 0;
    if (u & 1) {
      const uint64_t carry = one[w] & bit;
      one[w] ^= bit;
      four[w] |= two[w] & carry;
      two[w] ^= carry;
    }
    if (u >> 1) {
      four[w] |= two[w] & bit;
      two[w] ^= bit;
    }
  }
  const int32_t classes = (t->node_count + 1) / 2;
  const uint8_t* active = t->active;
  uint64_t* walk = t->walk;
  int32_t left[256];
  left[0] = budget;
  // The budget left by the last road node charged at depths 1 and 2.
  int32_t road_node[3] = {-1, -1, -1}, road_left[3] = {budget, budget, budget};
  auto road = [&](int32_t d, int32_t node, int32_t r) {
    if (road_node[d] != node) {
      road_node[d] = node;
      uint64_t* head = walk + t->walk_at[node];
      road_left[d] = charge_chunks<false, kHw>(head + 1, static_cast<int32_t>(*head >> 48 & 0xFF), cc, r);
    }
    return road_left[d];
  };
  int32_t found = out[0];
  each_live_entry(v, ended, four, [&](int32_t w, int32_t b) {
    const uint64_t e = v.entry[64 * w + b];
    const uint32_t at = static_cast<uint32_t>(e);
    const uint64_t head = walk[at];
    const int32_t node = static_cast<int32_t>(head >> 32 & 0xFFFF), depth = static_cast<int32_t>(head >> 56);
    const int32_t first = static_cast<int32_t>(e >> 32 & 0xFFFF), second = static_cast<int32_t>(e >> 48);
    if (!active[first] || !active[second] || !active[node]) return;
    int32_t r = budget;
    if (depth > 1 && (r = road(1, first, r)) < 0) return;
    if (depth > 2 && (r = road(2, second, r)) < 0) return;
    const int32_t n = static_cast<int32_t>(head >> 48 & 0xFF);
    r = charge_chunks<false, kHw>(walk + at + 1, n, cc, r);
    if (r < 0) return;
    if (node < classes) {
      found = list_found(cc, out, found, node, budget - r);
      return;
    }
    left[depth] = r;
    found = walk_units<false, kHw>(t, cc, at + 1 + static_cast<uint32_t>(n), static_cast<uint32_t>(head), budget,
                                   left, out, found);
  });
  out[0] = found;
}

// The walk of equal-cost cells with the processor's bit count.
GLYPH_BITS_HW_COUNT_FN void walk_tree_hw(ClassTree* t, const ChargedCells& cc, int32_t budget, int32_t* out) {
  walk_tree<true, GLYPH_BITS_HW_COUNT != 0>(t, cc, budget, out);
}
GLYPH_BITS_HW_COUNT_FN void walk_top_hw(ClassTree* t, const ChargedCells& cc, int32_t budget, int32_t* out) {
  if (cc.unit == 1) walk_top<GLYPH_BITS_HW_COUNT != 0, true>(t, cc, budget, out);
  else walk_top<GLYPH_BITS_HW_COUNT != 0>(t, cc, budget, out);
}

// A set of 64-bit words (cell k is bit k % 64 of word k / 64) as `chunks` chunks' cells, at
// their places in a chunk (the low byte clear).
void chunk_set(const uint64_t* set, int32_t words, int32_t chunks, uint64_t* out) {
  for (int32_t c = 0; c < chunks; ++c) {
    const int32_t bit = kWalkChunkCells * c, w = bit >> 6, off = bit & 63;
    uint64_t v = set[w] >> off;
    if (off > 64 - kWalkChunkCells && w + 1 < words) v |= set[w + 1] << (64 - off);
    out[c] = cd_make_chunk(0, v & kWalkChunkBits);
  }
}
}  // namespace

namespace {

// The charged cells of a cost map's first `used` cells as bit sets of `words` words:
// those dearer than the budget and the others of nonzero cost, with the least and most
// cost of the latter (32767 and 0 without any). False when a cost is negative.
bool charged_sets(const int32_t* cost, int32_t used, int32_t words, int32_t budget, uint64_t* dear, uint64_t* cheap,
                  int32_t* low, int32_t* high) {
  int32_t negative = 0, lo = 32767, hi = 0;
  for (int32_t w = 0; w < words; ++w) {
    const int32_t* c = cost + 64 * w;
    const int32_t n = std::max(0, std::min(64, used - 64 * w));
    uint64_t d = 0, ch = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four cells at a time: compare masks become four bits of each set.
    const __m128i b = _mm_set1_epi32(budget), zero = _mm_setzero_si128();
    __m128i neg = zero, lov = _mm_set1_epi32(32767), hiv = zero;
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      neg = _mm_or_si128(neg, v);
      const __m128i gt = _mm_cmpgt_epi32(v, b);
      const __m128i is_cheap = _mm_andnot_si128(_mm_or_si128(gt, _mm_cmpeq_epi32(v, zero)), _mm_set1_epi32(-1));
      d |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(gt))) << i;
      ch |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(is_cheap))) << i;
      // Least and most of the cheap costs: others stand in as 32767 and 0.
      const __m128i as_low = _mm_or_si128(_mm_and_si128(is_cheap, v), _mm_andnot_si128(is_cheap, _mm_set1_epi32(32767)));
      const __m128i lower = _mm_cmpgt_epi32(lov, as_low);
      lov = _mm_or_si128(_mm_and_si128(lower, as_low), _mm_andnot_si128(lower, lov));
      const __m128i as_high = _mm_and_si128(is_cheap, v);
      const __m128i higher = _mm_cmpgt_epi32(as_high, hiv);
      hiv = _mm_or_si128(_mm_and_si128(higher, as_high), _mm_andnot_si128(higher, hiv));
    }
    alignas(16) int32_t lanes[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), neg);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), lov);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), hiv);
    for (int32_t k = 0; k < 4; ++k) {
      negative |= lanes[0][k];
      lo = std::min(lo, lanes[1][k]);
      hi = std::max(hi, lanes[2][k]);
    }
#endif
    for (; i < n; ++i) {
      const int32_t v = c[i];
      negative |= v;
      const bool is_cheap = v != 0 && v <= budget;
      d |= static_cast<uint64_t>(v > budget) << i;
      ch |= static_cast<uint64_t>(is_cheap) << i;
      lo = is_cheap && v < lo ? v : lo;
      hi = is_cheap && v > hi ? v : hi;
    }
    dear[w] = d;
    cheap[w] = ch;
  }
  *low = lo;
  *high = hi;
  return negative >= 0;
}

// The charged cells of a cost map as sets of the tree's bit words, and the cost of each
// cheap cell when they are equal (else 0). False when the tree has no walk or a cost is
// negative: the cell lists serve then.
bool cost_map_sets(const ClassTree* t, const int32_t* cost_map, int32_t cells, int32_t budget, uint64_t* dear,
                   uint64_t* cheap, int32_t* unit) {
  const int32_t words = cd_tree_set_words(t);
  *unit = 0;
  if (words == 0) return false;
  const int32_t used = cells < 64 * words ? (cells > 0 ? cells : 0) : 64 * words;
  int32_t low = 0, high = 0;
  if (!charged_sets(cost_map, used, words, budget, dear, cheap, &low, &high)) return false;
  // Equal cheap costs (the packed matcher's) are charged by count.
  if (high == 0 || low == high) *unit = high == 0 ? 1 : high;
  return true;
}


// The walk's search once the charged cells are known (as sets of the tree's bit words).
void search_walk(ClassTree* t, const uint64_t* dear, const uint64_t* cheap, const int32_t* cost_map, int32_t unit,
                 int32_t budget, int32_t* out, const uint8_t* records = nullptr, int32_t record_size = 0) {
  uint64_t dear_chunks[kMaxChunks], cheap_chunks[kMaxChunks];
  chunk_set(dear, t->bit_words, t->walk_chunks, dear_chunks);
  chunk_set(cheap, t->bit_words, t->walk_chunks, cheap_chunks);
  uint64_t charged_chunks[kMaxChunks];
  for (int32_t c = 0; !unit && c < t->walk_chunks; ++c) charged_chunks[c] = dear_chunks[c] | cheap_chunks[c];
  const ChargedCells cc{dear_chunks, cheap_chunks, cost_map, unit, records, record_size, charged_chunks};
  // The top serves while a road of four cheap cells has ended (its counts stop at four).
  const bool top = unit && t->top && budget < 4 * unit;
  if (!unit && t->top && cost_map) {
    walk_top_varied<false>(t, cc, budget, out);
    return;
  }
  if (top && glyph_bits::has_hw_count()) walk_top_hw(t, cc, budget, out);
  else if (top) walk_top<false>(t, cc, budget, out);
  else if (unit && glyph_bits::has_hw_count()) walk_tree_hw(t, cc, budget, out);
  else if (unit) walk_tree<true>(t, cc, budget, out);
  else walk_tree<false>(t, cc, budget, out);
}

}  // namespace

void cd_tree_wide_sift(bool on) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  g_wide_sift = on && g_has_wide;
#else
  (void)on;
#endif
}

int32_t cd_tree_set_words(const ClassTree* t) {
  return t && t->walk && t->bit_words <= kMaxBitWords ? t->bit_words : 0;
}

int32_t cd_tree_search_sets(ClassTree* t, const uint64_t* dear, const uint64_t* cheap, int32_t unit, int32_t budget,
                            int32_t* out, const uint8_t* records, int32_t record_size) {
  if (!t || !dear || !cheap || !out || unit < 1 || cd_tree_set_words(t) == 0) return -1;
  if (budget > 32767) budget = 32767;
  search_walk(t, dear, cheap, nullptr, unit, budget, out, records, record_size);
  return 0;
}

int32_t cd_tree_search_charged(ClassTree* t, const uint64_t* dear, const uint64_t* cheap, int32_t words,
                               const int32_t* cost_map, int32_t budget, int32_t* out, const uint8_t* records,
                               int32_t record_size) {
  if (!t || !dear || !cheap || !cost_map || !out || cd_tree_set_words(t) == 0 || words != t->bit_words) return -1;
  if (budget > 32767) budget = 32767;
  // The cheap costs taken one by one: the same answers as counting equal ones.
  search_walk(t, dear, cheap, cost_map, 0, budget, out, records, record_size);
  return 0;
}

namespace {
// The class costs with `charge_node(node, r)` as the budget r left after charging a node
// (negative: overrun). A node's cost is the sum of its road's from the root's children down,
// kept under a mark of this call for every road through it: a road is charged from the top,
// each node with the budget its parent left, and the nodes below one that overran are not
// charged (their sums are over the budget whatever they hold).
template <typename Charge>
GLYPH_BITS_ALWAYS_INLINE void class_costs(const ClassTree* t, const int32_t* classes, int32_t n, int32_t budget, int32_t* out,
                 const Charge& charge_node) {
  const int32_t root = t->node_count - 1;
  static uint32_t marks[65536];
  static int32_t sum[65536];
  static int32_t road[65536];
  static uint32_t mark = 0;
  if (++mark == 0) {
    std::memset(marks, 0, sizeof(marks));
    mark = 1;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t cls = classes[k];
    out[k] = -1;
    if (cls < 0 || cls >= t->node_count || (cls == root && root > 0)) continue;
    // A tree of one node is its class and its cells are charged; else the root's are not.
    // Up to the first node whose sum is known (or the root), then down again.
    int32_t depth = 0, node = cls;
    while (node >= 0 && (node != root || root == 0) && marks[node] != mark) {
      road[depth++] = node;
      node = t->nodes[node].parent;
    }
    int32_t spent = node >= 0 && (node != root || root == 0) ? sum[node] : 0;
    while (depth > 0) {
      node = road[--depth];
      marks[node] = mark;
      if (spent <= budget) {
        const int32_t r = t->active[node] ? charge_node(node, budget - spent) : -1;
        spent = r < 0 ? budget + 1 : budget - r;
      }
      sum[node] = spent;
    }
    if (spent <= budget) out[k] = spent;
  }
}
}  // namespace

int32_t cd_tree_class_costs(const ClassTree* t, const int32_t* classes, int32_t n, const int32_t* cost_map,
                            int32_t cells, int32_t budget, int32_t* out) {
  if (!t || !cost_map || t->node_count < 1) return -1;
  if (budget > 32767) budget = 32767;
  class_costs(t, classes, n, budget, out,
              [&](int32_t node, int32_t r) { return charge(t, t->nodes[node], cost_map, cells, r); });
  return 0;
}

namespace {
// A node's budget left, charged through its walk set (kHw: with the processor's bit count;
// kUnit: every cheap cell costs cc.unit, else its cost in the cost map).
template <bool kHw, bool kUnit = true>
struct SetCharge {
  const ClassTree* t;
  const ChargedCells* cc;
  GLYPH_BITS_ALWAYS_INLINE int32_t operator()(int32_t node, int32_t r) const {
    // A node folded into its children costs nothing itself: its children carry its cells.
    if (t->walk_at[node] == kFoldedNode) return r;
    uint64_t* at = t->walk + t->walk_at[node];
    return charge_chunks<kUnit, kHw>(at + 1, static_cast<int32_t>(at[0] >> 48 & 0xFF), *cc, r);
  }
};

GLYPH_BITS_HW_COUNT_FN void class_costs_sets_hw(const ClassTree* t, const int32_t* classes, int32_t n,
                                                const ChargedCells& cc, int32_t budget, int32_t* out) {
  class_costs(t, classes, n, budget, out, SetCharge<GLYPH_BITS_HW_COUNT != 0>{t, &cc});
}
}  // namespace

int32_t cd_tree_class_costs_sets(const ClassTree* t, const int32_t* classes, int32_t n, const uint64_t* dear,
                                 const uint64_t* cheap, int32_t unit, int32_t budget, int32_t* out) {
  if (!t || !dear || !cheap || unit < 1 || cd_tree_set_words(t) == 0) return -1;
  if (budget > 32767) budget = 32767;
  uint64_t dear_chunks[kMaxChunks], cheap_chunks[kMaxChunks];
  chunk_set(dear, t->bit_words, t->walk_chunks, dear_chunks);
  chunk_set(cheap, t->bit_words, t->walk_chunks, cheap_chunks);
  const ChargedCells cc{dear_chunks, cheap_chunks, nullptr, unit, nullptr, 0};
  if (glyph_bits::has_hw_count()) class_costs_sets_hw(t, classes, n, cc, budget, out);
  else class_costs(t, classes, n, budget, out, SetCharge<false>{t, &cc});
  return 0;
}

int32_t cd_tree_class_costs_charged(const ClassTree* t, const int32_t* classes, int32_t n, const uint64_t* dear,
                                    const uint64_t* cheap, int32_t words, const int32_t* cost_map, int32_t budget,
                                    int32_t* out) {
  if (!t || !dear || !cheap || !cost_map || cd_tree_set_words(t) == 0 || words != t->bit_words) return -1;
  if (budget > 32767) budget = 32767;
  uint64_t dear_chunks[kMaxChunks], cheap_chunks[kMaxChunks], charged_chunks[kMaxChunks];
  chunk_set(dear, t->bit_words, t->walk_chunks, dear_chunks);
  chunk_set(cheap, t->bit_words, t->walk_chunks, cheap_chunks);
  for (int32_t c = 0; c < t->walk_chunks; ++c) charged_chunks[c] = dear_chunks[c] | cheap_chunks[c];
  const ChargedCells cc{dear_chunks, cheap_chunks, cost_map, 0, nullptr, 0, charged_chunks};
  class_costs(t, classes, n, budget, out, SetCharge<false, false>{t, &cc});
  return 0;
}

int32_t cd_tree_search(ClassTree* t, const int32_t* cost_map, int32_t cells, int32_t budget,
                       int32_t* out, const uint8_t* records, int32_t record_size) {
  if (!t || !cost_map || !out || t->node_count < 1) return 0;
  if (budget > 32767) budget = 32767;
  const int32_t m = t->node_count;
  const int32_t root = m - 1;
  auto emit = [&](int32_t n, int32_t cost) {
    out[1 + 2 * out[0]] = n;
    out[2 + 2 * out[0]] = cost;
    ++out[0];
  };
  // The cells of nonzero cost, when the walk's sets can serve.
  uint64_t dear[kMaxBitWords], cheap[kMaxBitWords];
  int32_t unit = 0;
  if (!cost_map_sets(t, cost_map, cells, budget, dear, cheap, &unit)) {
    // The cell lists themselves, costs per node.
    t->cost[root] = 0;
    if (t->nodes[root].first_child == -1) {
      if (t->active[root]) {
        const int32_t r = charge(t, t->nodes[root], cost_map, cells, budget);
        if (r >= 0) emit(root, budget - r);
      }
      return 0;
    }
    int32_t n = t->nodes[root].first_child;
    while (n != -1) {
      const ClassTreeNode& node = t->nodes[n];
      if (!t->active[n]) {
        n = node.next;
        continue;
      }
      const int32_t r = charge(t, node, cost_map, cells, budget - t->cost[node.parent]);
      if (r < 0) {
        n = node.next;
        continue;
      }
      t->cost[n] = static_cast<int16_t>(budget - r);
      if (node.first_child != -1) {
        n = node.first_child;
      } else {
        emit(n, budget - r);
        n = node.next;
      }
    }
    return 0;
  }
  search_walk(t, dear, cheap, cost_map, unit, budget, out, records, record_size);
  return 0;
}
