/*
 * Looks up glyphs in a bank's decision tree and grows that tree when a glyph is new. bank_search
 * is the main path: it loads the comparison settings, completes the mask, publishes the bank's
 * index, walks to a single leaf, compares the glyph with the entry named there and inserts only
 * after that. An insertion hangs one new leaf under several tests, so nodes are shared and carry
 * reference counts and visit stamps. The node functions take no bank and work on the blocks in
 * g_bank_index, so the index must be published before they run.
 */
#include "engine/zonereader/bank_index.h"

#include <cstring>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_report.h"
#include "engine/zonereader/separating_pixels.h"
#include "engine/zonereader/template_compare.h"

namespace {

// ---- nodes of the current index ----

const BankIndexBlocks& ix() { return g_bank_index; }
uint16_t hdr(int32_t off) { return bank_get_u16(ix().header + off); }
void set_hdr(int32_t off, int32_t v) { bank_put_u16(ix().header + off, static_cast<uint16_t>(v)); }
uint8_t kind(int32_t n) { return ix().kinds[n]; }
uint16_t first_child(int32_t n) { return bank_get_u16(ix().first_children + 2 * n); }
uint16_t second_child(int32_t n) { return bank_get_u16(ix().second_children + 2 * n); }
int16_t leaf_entry(int32_t n) { return bank_get_i16(ix().leaf_entries + 2 * n); }
uint16_t stamp(int32_t n) { return bank_get_u16(ix().stamps + 2 * n); }
uint16_t refs(int32_t n) { return bank_get_u16(ix().ref_counts + 2 * n); }
void set_children(int32_t n, int32_t a, int32_t b) {
  bank_put_u16(ix().first_children + 2 * n, static_cast<uint16_t>(a));
  bank_put_u16(ix().second_children + 2 * n, static_cast<uint16_t>(b));
}
void set_stamp(int32_t n, int32_t v) { bank_put_u16(ix().stamps + 2 * n, static_cast<uint16_t>(v)); }
void set_refs(int32_t n, int32_t v) { bank_put_u16(ix().ref_counts + 2 * n, static_cast<uint16_t>(v)); }
void make_leaf(int32_t n, int32_t entry, int32_t ref_count, int32_t st) {
  ix().kinds[n] = kNodeLeaf;
  ix().first_params[n] = 0;
  ix().second_params[n] = 0;
  set_children(n, 0, 0);
  bank_put_i16(ix().leaf_entries + 2 * n, static_cast<int16_t>(entry));
  set_refs(n, ref_count);
  set_stamp(n, st);
}
// Leaves the entry, the reference count and the stamp as they are, so a leaf can become a test in
// place while its parents keep pointing at it.
void make_test(int32_t n, uint8_t k, uint8_t a, uint8_t b, int32_t first, int32_t second) {
  ix().kinds[n] = k;
  ix().first_params[n] = a;
  ix().second_params[n] = b;
  set_children(n, first, second);
}

// Bit 31 is the leftmost pixel of a word: column 33 is bit 30 of word 1. Positions outside the
// glyph read as white, which lets the insertion ask for neighbours at row -1 or column -1.
bool pixel_black(const uint32_t* d, const GlyphShape& s, int32_t r, int32_t c) {
  if (r < 0 || c < 0 || r >= s.rows || c >= s.width) return false;
  return (d[r * s.words + c / 32] >> (31 - c % 32)) & 1u;
}

// Pixel tested by a pixel node for this glyph; false when it lies outside the glyph
// (r + 1 >= rows or c >= width): the glyph then goes to the first child.
bool pixel_inside(uint8_t a, uint8_t b, const GlyphShape& s, int32_t* r, int32_t* c) {
  bank_pixel_node_target(a, b, s.words, r, c);
  return *r + 1 < s.rows && *c < s.width;
}

// Child a glyph goes to at inner node n: 1 the second, 0 the first.
int32_t goes_second(int32_t n, const uint32_t* d, const GlyphShape& s) {
  // A value equal to the threshold goes to the first child, so with threshold 11 a width of 11
  // goes first and 12 second. Leaves, free nodes and unknown kinds give -1, which bank_index_find
  // reports as a broken index.
  const uint8_t a = ix().first_params[n], b = ix().second_params[n];
  switch (kind(n)) {
    case kNodePixel: {
      int32_t r, c;
      return pixel_inside(a, b, s, &r, &c) && pixel_black(d, s, r, c);
    }
    case kNodeHeight: return s.rows > a;
    case kNodeWidth: return s.width > a;
    case kNodeLevel: return s.level != a;
    default: return -1;
  }
}

// The insertion's context (module state, one insertion at a time).
struct Insertion {
  BankCell* banks;
  int32_t bank;
  const uint32_t* data;
  GlyphShape shape;
  int32_t leaf;     // L
  int32_t entry;    // k, the new entry index
  int32_t visit;    // the visit stamp
  bool full;        // a node could not be taken
  int32_t failure;  // error code, 0 none
};

int32_t node_limit() { return hdr(kIndexCapacity); }

// Splits leaf n (entry e, reached from parent p) from the new glyph, or, when nothing
// separates them, makes the new glyph that entry.
void insert_at_leaf(Insertion& in, int32_t n, int32_t p) {
  const int32_t e = leaf_entry(n);
  if (e < 0) {
    in.failure = 157;
    return;
  }
  BankTableAccess ta(in.banks, in.bank);
  BankSlotAccess slot(ta.table(), kSlotFirstEntry + e);
  if (!slot.data()) {
    in.failure = 157;
    return;
  }
  GlyphShape es;
  const uint32_t* ed = bank_entry_glyph(slot.data(), &es);
  const GlyphShape& ns = in.shape;
  const int32_t L = in.leaf;
  uint8_t k = 0, a = 0, b = 0;
  bool m_first = false;  // M is the first child
  // Level, width and height are tried before pixels. Sizes count as different only from 3 upwards,
  // and the threshold is the midpoint, which must fit in a byte: widths 10 and 13 give 10 + 3 / 2
  // = 11, so 10 goes first and 13 second.
  if (ns.level != es.level) {
    k = kNodeLevel;
    a = static_cast<uint8_t>(ns.level);
    m_first = false;
  } else if (ns.width + 2 < es.width && ns.width + (es.width - ns.width) / 2 < 256) {
    k = kNodeWidth;
    a = static_cast<uint8_t>(ns.width + (es.width - ns.width) / 2);
  } else if (es.width + 2 < ns.width && es.width + (ns.width - es.width) / 2 < 256) {
    k = kNodeWidth;
    a = static_cast<uint8_t>(es.width + (ns.width - es.width) / 2);
    m_first = true;
  } else if (ns.rows + 2 < es.rows && ns.rows + (es.rows - ns.rows) / 2 < 256) {
    k = kNodeHeight;
    a = static_cast<uint8_t>(ns.rows + (es.rows - ns.rows) / 2);
  } else if (es.rows + 2 < ns.rows && es.rows + (ns.rows - es.rows) / 2 < 256) {
    k = kNodeHeight;
    a = static_cast<uint8_t>(es.rows + (ns.rows - es.rows) / 2);
    m_first = true;
  } else {
    uint8_t row = 0;
    int32_t column = 0;
    if (ns.words > 1 || es.words > 1 || ns.width > 32 || es.width > 32) {
      uint16_t c16 = 0;
      if (gm_separating_pixel_wide(in.data, &ns, ed, &es, &row, &c16) != 0) {
        in.failure = 141;
        return;
      }
      column = c16;
    } else {
      uint8_t c8 = 0;
      gm_separating_pixel(in.data, &ns, ed, &es, &row, &c8);
      column = c8;
    }
    // Row 0 is taken as no separating pixel. From column 256 on, the row shares its byte with the
    // high column bits and must stay below 32; otherwise k stays 0.
    if (row != 0 && (column < 256 || row < 32)) {
      k = kNodePixel;
      bank_pixel_node_params(row, column, &a, &b);
      // Black goes second, so if the new glyph is black here, the old entry takes the first side.
      m_first = pixel_black(in.data, ns, row, column);
    }
  }
  if (k == 0) {
    // Nothing separates them: the new glyph is entry e. The first such leaf turns L into
    // a leaf of e and puts it in n's place under the parent; later ones change nothing.
    if (leaf_entry(L) != in.entry) return;
    // Tests that already point at L now lead to entry e as well, because they share the node.
    // bank_index_insert reads the entry back from L after the walk.
    bank_put_i16(ix().leaf_entries + 2 * L, static_cast<int16_t>(e));
    if (p == 0) return;  // n is the root: it stays, L is given back after the walk
    if (first_child(p) == n)
      bank_put_u16(ix().first_children + 2 * p, static_cast<uint16_t>(L));
    else if (second_child(p) == n)
      bank_put_u16(ix().second_children + 2 * p, static_cast<uint16_t>(L));
    else
      return;
    // The link moves from n to L, so one count goes up and the other down. n is freed only when no
    // other parent is left.
    set_refs(L, refs(L) + 1);
    const int32_t left = refs(n) > 0 ? refs(n) - 1 : 0;
    set_refs(n, left);
    if (left == 0) bank_index_node_free(n);
    return;
  }
  const int32_t m = bank_index_node_alloc();
  if (m < 0) {
    in.full = true;
    return;
  }
  make_leaf(m, e, 1, 0);
  // n itself becomes the test, so the links from its parents stay valid; M takes over the old
  // entry and L is shared as the other child.
  if (m_first)
    make_test(n, k, a, b, m, L);
  else
    make_test(n, k, a, b, L, m);
  set_refs(L, refs(L) + 1);
}

}  // namespace

// ---- nodes ----

int32_t bank_index_node_alloc() {
  if (!ix().header) return -1;
  const int32_t head = hdr(kIndexFreeHead), hw = hdr(kIndexHighWater);
  int32_t n;
  if (head != 0 && head < hw) {
    n = head;
    set_hdr(kIndexFreeHead, first_child(n));
  } else {
    // With a capacity of 100, the last node given out is 98 and the high water stops at 99.
    if (hw + 1 >= node_limit()) return -1;
    n = hw;
    set_hdr(kIndexHighWater, hw + 1);
  }
  set_hdr(kIndexInUse, hdr(kIndexInUse) + 1);
  make_leaf(n, -1, 0, 0);
  return n;
}

void bank_index_node_free(int32_t n) {
  if (!ix().header || n <= 0) return;
  make_test(n, kNodeFree, 0, 0, 0, 0);
  bank_put_i16(ix().leaf_entries + 2 * n, 0);
  set_refs(n, 0);
  set_stamp(n, 0);
  // Freeing the topmost node lowers the high water: with a high water of 10, node 9 drops it to 9,
  // while node 4 goes to the head of the free list.
  if (n + 1 == hdr(kIndexHighWater)) {
    set_hdr(kIndexHighWater, n);
  } else {
    set_children(n, hdr(kIndexFreeHead), 0);
    set_hdr(kIndexFreeHead, n);
  }
  const int32_t used = hdr(kIndexInUse);
  set_hdr(kIndexInUse, used > 0 ? used - 1 : 0);
}

// Packs a pixel position into two bytes: row 20, column 300 gives 20 + 32 * 1 = 52 and 300 - 256 =
// 44. The three bits above the row limit the column to 2047.
void bank_pixel_node_params(int32_t row, int32_t column, uint8_t* first, uint8_t* second) {
  *first = static_cast<uint8_t>(row + 32 * (column >> 8));
  *second = static_cast<uint8_t>(column & 0xFF);
}

// The same node can test different pixels depending on the glyph's width: 52 and 44 mean row 20,
// column 300 for nine words a row, but row 52, column 44 for eight or fewer.
void bank_pixel_node_target(uint8_t first, uint8_t second, int32_t words, int32_t* row, int32_t* column) {
  if (words > 8 && first >= 32) {
    *row = first & 31;
    *column = second + 256 * (first >> 5);
  } else {
    *row = first;
    *column = second;
  }
}

const uint32_t* bank_entry_glyph(const uint8_t* entry, GlyphShape* shape) {
  // The stored height leaves out the four margin rows, which the shape includes.
  const int32_t rows = bank_get_i16(entry + kEntryHeight) + 4;
  const int32_t width = bank_get_u16(entry + kEntryWidth);
  *shape = glyph_shape(rows, width, entry[kEntryLevel], false);
  shape->data_length = bank_get_u16(entry + kEntryDataLength);
  shape->boldness = entry[kEntryBoldness];
  return reinterpret_cast<const uint32_t*>(entry + kEntryHeaderSize);
}

// ---- walk and insertion ----

int32_t bank_index_find(const uint32_t* probe, const GlyphShape* ps, int16_t* entry, int32_t* highest_column) {
  *entry = -1;
  if (highest_column) *highest_column = 0;
  if (!ix().header) return -1;
  int32_t n = hdr(kIndexRoot);
  if (n == 0) return 0;
  const int32_t hw = hdr(kIndexHighWater);
  // At most one step a node: a broken index cannot hold the walk in a cycle.
  for (int32_t steps = 0; steps <= hw; ++steps) {
    if (n <= 0 || n >= hw) return -1;
    if (kind(n) == kNodeLeaf) {
      *entry = leaf_entry(n);
      return 0;
    }
    const int32_t side = goes_second(n, probe, *ps);
    if (side < 0) return -1;
    if (side == 1 && highest_column) {
      int32_t r, c = 0;
      if (kind(n) == kNodePixel) bank_pixel_node_target(ix().first_params[n], ix().second_params[n], ps->words, &r, &c);
      if (kind(n) == kNodeWidth) c = ix().first_params[n];
      if ((kind(n) == kNodePixel || kind(n) == kNodeWidth) && c > *highest_column) *highest_column = c;
    }
    n = side ? second_child(n) : first_child(n);
  }
  return -1;
}

int32_t bank_index_insert(BankCell* banks, int32_t i, const uint32_t* data, const GlyphShape* shape,
                          int16_t* entry) {
  if (!ix().header) return -1;
  if (hdr(kIndexRoot) == 0) {
    const int32_t n = bank_index_node_alloc();
    if (n < 0) return bank_fail(125);
    make_leaf(n, *entry, 0, 0);
    set_hdr(kIndexRoot, n);
    return 0;
  }
  const int32_t L = bank_index_node_alloc();
  // Takes a second node as a trial, so that the first split is sure to find one for M; without it
  // the insertion gives up before any link is changed.
  const int32_t spare = L < 0 ? -1 : bank_index_node_alloc();
  if (spare < 0) {
    if (L >= 0) bank_index_node_free(L);
    return 4;
  }
  bank_index_node_free(spare);
  make_leaf(L, *entry, 0, 0);
  int32_t visit = hdr(kIndexStamp) + 1;
  // Stamps are 16-bit. Before they can wrap, the node stamps are cleared to 0 and counting
  // restarts at 1, or an old stamp could make the walk skip an unvisited node.
  if (visit >= 65000) {
    visit = 1;
    for (int32_t n = 0; n < hdr(kIndexHighWater); ++n) set_stamp(n, 0);
  }
  set_hdr(kIndexStamp, visit);
  set_stamp(L, visit);

  Insertion in{banks, i, data, *shape, L, *entry, visit, false, 0};
  // Depth-first from the root with an explicit stack of (node, parent); a node is visited
  // once per insertion. The second child of a test is explored before the first.
  const int32_t hw_limit = node_limit();
  // Holds 65536 pairs and is shared by all calls, so insertions must not run at the same time.
  static uint16_t stack[2 * 65536];
  int32_t top = 0;
  stack[top++] = hdr(kIndexRoot);
  stack[top++] = 0;
  while (top > 0 && !in.full && in.failure == 0) {
    const int32_t p = stack[--top];
    const int32_t n = stack[--top];
    if (n <= 0 || n >= hdr(kIndexHighWater) || n >= hw_limit) {
      in.failure = 113;
      break;
    }
    // A shared node can be reached through several parents; splitting it twice would hang L under
    // it again.
    if (stamp(n) == visit) continue;
    set_stamp(n, visit);
    const uint8_t k = kind(n);
    auto push = [&](int32_t child) {
      if (top + 2 > static_cast<int32_t>(sizeof stack / sizeof stack[0])) {
        in.failure = 113;
        return;
      }
      stack[top++] = static_cast<uint16_t>(child);
      stack[top++] = static_cast<uint16_t>(n);
    };
    const GlyphShape& s = in.shape;
    if (k == kNodeLeaf) {
      insert_at_leaf(in, n, p);
    } else if (k == kNodePixel) {
      int32_t r, c;
      // Same choice as in goes_second, so a later lookup of this glyph follows a path the
      // insertion took.
      if (!pixel_inside(ix().first_params[n], ix().second_params[n], s, &r, &c)) {
        push(first_child(n));
      } else {
        const bool black = pixel_black(data, s, r, c);
        // A pixel on an outline may flip in another rendering, so the glyph goes down both sides.
        // A black pixel with three black neighbours counts as outline; one with four is solid and
        // goes to the second child alone.
        const int32_t around = pixel_black(data, s, r - 1, c) + pixel_black(data, s, r + 1, c) +
                               pixel_black(data, s, r, c - 1) + pixel_black(data, s, r, c + 1);
        const bool solid = black ? around == 4 : around == 0;
        // Pushed in reverse: the stack gives the main side first.
        if (black) {
          if (!solid) push(first_child(n));
          push(second_child(n));
        } else {
          if (!solid) push(second_child(n));
          push(first_child(n));
        }
      }
    } else if (k == kNodeHeight || k == kNodeWidth) {
      // A value right on the threshold goes both ways: with threshold 11, a width of 11 is looked
      // up on the first side, but a rendering one column wider would go second.
      const int32_t v = k == kNodeHeight ? s.rows : s.width, h = ix().first_params[n];
      if (v < h) {
        push(first_child(n));
      } else if (v > h) {
        push(second_child(n));
      } else {
        push(first_child(n));
        push(second_child(n));
      }
    } else if (k == kNodeLevel) {
      push(s.level == ix().first_params[n] ? first_child(n) : second_child(n));
    } else {
      in.failure = 113;
    }
  }
  if (in.failure != 0) {
    bank_fail(in.failure);
    // Once a test points at L it has to stay, or that link would lead to a freed node.
    if (refs(L) == 0) bank_index_node_free(L);
    return -1;
  }
  // L under no parent (the new glyph proved to be the root's entry, or no node was left
  // for the first split) is given back. A split that ran out of nodes after L was placed
  // keeps the glyph inserted where it got: every leaf then names an entry that exists.
  const int32_t named = leaf_entry(L);
  if (refs(L) == 0) {
    bank_index_node_free(L);
    if (in.full && named == *entry) return 4;
  }
  *entry = static_cast<int16_t>(named);
  return 0;
}

// ---- comparison settings and comparison ----

namespace {

// The bank's parameter block for one configuration.
class ParamAccess {
 public:
  ParamAccess(BankCell* banks, int32_t i) : ta_(banks, i), slot_(ta_.table(), kSlotParams) {}
  uint8_t* data() const { return slot_.data(); }
  int32_t get(int32_t key) const { return bank_param_get(slot_.data(), key); }

 private:
  BankTableAccess ta_;
  BankSlotAccess slot_;
};

}  // namespace

int32_t bank_search_config(BankCell* banks, int32_t i, const uint32_t*, int32_t rows, int32_t,
                           int32_t reference_size) {
  ParamAccess pa(banks, i);
  if (!pa.data()) return -1;
  BankCompareSettings& s = g_bank_compare;
  s.stored_mask = 1;
  s.split_mode = 0;
  const int32_t size = pa.get(kParamSearchSize);
  switch (pa.get(kParamSearchMode)) {
    case 0:
      s.mask_mode = pa.get(kParamMaskMode);
      s.first_pass = pa.get(kParamFirstPass);
      s.template_measure = pa.get(kParamTemplate);
      s.positions = pa.get(kParamSearchPositions);
      break;
    case 1:
    // The mask mode follows the glyph's size. With a size parameter of 30, 40 rows and a reference
    // size of 14 give mode 1, and since 2 * 14 < 30 the positions are forced to 3 as well.
    case 3:
      s.template_measure = pa.get(kParamTemplate);
      s.first_pass = pa.get(kParamFirstPass);
      s.positions = pa.get(kParamSearchPositions);
      s.mask_mode = rows < size || reference_size < size ? 1 : 2;
      if (2 * reference_size < size || rows < 16) s.positions = 3;
      break;
    case 2:
      s.mask_mode = pa.get(kParamMaskMode);
      s.first_pass = pa.get(kParamFirstPass);
      s.positions = pa.get(kParamSearchPositions);
      s.template_measure = rows < size || reference_size < size ? 2 : 3;
      break;
    default:
      return -1;
  }
  return 0;
}

int32_t bank_split_config(BankCell* banks, int32_t i, const uint32_t*, int32_t rows, int32_t width) {
  ParamAccess pa(banks, i);
  if (!pa.data()) return -1;
  BankCompareSettings& s = g_bank_compare;
  s.stored_mask = 1;
  s.split_mode = 1;
  // This writes to the bank's own parameter block, not just to the shared settings, so it outlasts
  // this call.
  if (pa.get(kParamSplitSwitch) == 0) bank_param_put(pa.data(), kParamSplitSwitch, 1);
  const int32_t size = pa.get(kParamSplitSize);
  s.template_measure = pa.get(kParamSplitTemplate);
  s.positions = pa.get(kParamSplitPositions);
  if (pa.get(kParamSplitMode) == 0) {
    s.mask_mode = pa.get(kParamMaskMode);
  } else {
    s.mask_mode = rows < size || width < size ? 1 : 2;
    if (2 * width < size || rows < 16) s.positions = 3;
  }
  return 0;
}

int32_t bank_compare_glyphs(int32_t limit, const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                            const GlyphShape* es, uint32_t* work, int32_t* difference) {
  BankCompareSettings& s = g_bank_compare;
  // Measure 0 turns the comparison off: the glyph counts as equal to whichever entry the index led
  // to.
  if (s.template_measure == 0) {
    *difference = 0;
    return 0;
  }
  *difference = limit + 1;
  const int32_t dr = ps->rows - es->rows, dw = ps->width - es->width;
  if (dr > 4 || dr < -4 || dw > 4 || dw < -4 || ps->level != es->level) return 0;
  const uint32_t* emask = glyph_mask(entry, *es);
  const uint32_t* pmask = glyph_mask(probe, *ps);
  // Small glyphs of low boldness are compared at one position whatever the parameters say. This
  // overwrites the shared settings, which hold until the next configuration call.
  if (es->rows <= 20 && es->width <= 12 && es->boldness <= 8) {
    s.template_measure = 3;
    s.positions = 1;
  } else if (s.positions != 1 && s.positions != 3 && s.positions != 5 && s.positions != 9) {
    return 0;
  }
  // The order makes each permitted count a fixed pattern: 1 is the centre, 3 adds both neighbours
  // in one direction, 5 completes the cross and 9 the full square.
  static const int8_t kOrder[9][2] = {{1, 1}, {1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {0, 2}, {2, 0}, {2, 2}};
  int32_t bound = limit + 1;
  for (int32_t k = 0; k < s.positions; ++k) {
    int32_t d = 0;
    if (gm_template_diff(bound, kOrder[k][0], kOrder[k][1], probe, pmask, ps, entry, emask, es, work, &d) != 0)
      return bank_fail(53);
    *difference = d;
    if (d <= limit) break;
    bound = d;
  }
  return 0;
}

// ---- search ----

int32_t bank_search(BankCell* banks, int32_t i, int32_t insert, uint32_t* data, GlyphShape* shape,
                    int32_t reference_size, int16_t* entry) {
  *entry = -1;
  if (bank_search_config(banks, i, data, shape->rows, shape->width, reference_size) != 0) return bank_fail(21);
  shape->words = glyph_words(shape->width);
  // Bytes of one plane: 36 rows of one word make 144, so the mask starts 36 words in and the
  // length grows from 144 to 288. A length of 2 * f says the mask is already there.
  const int32_t f = shape->rows * shape->words * 4;
  if (shape->data_length == f) {
    if (gm_stable_mask(data, data + f / 4, shape) != 0) return bank_fail(41);
    shape->data_length = static_cast<uint16_t>(2 * f);
  } else if (shape->data_length != 2 * f) {
    return -1;
  }
  if (bank_index_publish(banks, i) != 0) return bank_fail(485);
  int16_t found = -1;
  if (bank_index_find(data, shape, &found, nullptr) != 0) return bank_fail(105);
  static uint32_t work[kGlyphPlaneWords];
  if (found >= 0) {
    BankTableAccess ta(banks, i);
    BankSlotAccess slot(ta.table(), kSlotFirstEntry + found);
    if (!slot.data()) return bank_fail(157);
    GlyphShape es;
    const uint32_t* ed = bank_entry_glyph(slot.data(), &es);
    int32_t d = 0;
    if (bank_compare_glyphs(0, data, shape, ed, &es, work, &d) != 0) return bank_fail(49);
    if (d == 0) {
      *entry = found;
      return 0;
    }
  }
  if (!insert) return 0;
  const int32_t k = bank_entries_next_index(banks, i);
  if (k < 0) return 0;
  int16_t e = static_cast<int16_t>(k);
  const int32_t rc = bank_index_insert(banks, i, data, shape, &e);
  if (rc < 0) return bank_fail(109);
  if (rc == 4) return 0;
  *entry = e;
  // An unchanged index means a new leaf, and the caller has to create the entry; a different one
  // is an existing entry that nothing separated from the glyph.
  return e == k ? 1 : 0;
}
