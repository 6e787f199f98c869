// Matching of a glyph at a font table's grid against the table's classes: the class tree
// prunes by a cost map, survivors are compared pixel by pixel (also moved by one pixel),
// and the comparisons vote as evidence per name, read back as scores 0..255.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/classifier/class_store.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_request.h"

// Evidence tables, decreasing from 1,000,000: table 1 for grey mode 0, table 2 otherwise.
extern const uint32_t kEvidenceTable1[256];
extern const uint32_t kEvidenceTable2[256];

// Score of an evidence value: the index of the nearest table entry (the higher on a tie),
// 0 above the first entry, 255 below the last.
int32_t cls_evidence_score(uint32_t evidence, const uint32_t* table);

// The nine (row shift, column shift) pairs of the detailed comparison.
extern const int8_t kMatchShifts[9][2];

int32_t cls_unpack_bits(const uint32_t* rows, int32_t r, int32_t c, int32_t* out);

// Cost map (2 x R x C) of a glyph whose rows are followed by its comparison, block and
// line planes (R rows each).
int32_t cls_cell_costs(const uint32_t* glyph_planes, int32_t r, int32_t c, int32_t* out);

constexpr int32_t kClsCellSetWords = 2 * 80 * 32 / 64;
// The cost map's cells of cost 4 and of cost 1 as bit sets of `words` words (cell k is bit
// k % 64 of word k / 64; words >= (2 R C + 63) / 64).
void cls_cell_cost_sets(const uint32_t* glyph_planes, int32_t r, int32_t c, int32_t words, uint64_t* four,
                        uint64_t* one);
// cls_cell_cost_sets at the words of the tree's walk, when they are the whole tree search:
// with a budget of 1 to 3 the cost map's 4-cost cells end a road and its 1-cost cells are
// counted. False (nothing written) when the tree has no walk over sets of this grid or the
// budget asks for the costs themselves.
bool cls_plane_cost_sets(const ClassTree* tree, const uint32_t* glyph_planes, int32_t r, int32_t c, int32_t budget,
                         uint64_t* four, uint64_t* one);

constexpr int32_t kClsMaxGridRows = 80;

// The glyph rows and plane under one shift, aligned with the class rows they meet: class
// row j meets rows g[j] and p[j], taken from glyph row row[j], for j in [first, end)
// (R - 1 rows). A class moved right is the glyph moved left: the mismatch bits of a
// pair are the same, one place higher.
struct ClsShiftedGlyph {
  uint32_t g[kClsMaxGridRows], p[kClsMaxGridRows];
  int32_t row[kClsMaxGridRows];
  int32_t first, end, cs;
};
void cls_shift_glyph(const uint32_t* glyph_planes, int32_t r, int32_t row_shift, int32_t col_shift,
                     ClsShiftedGlyph* out);

// cls_count_mismatches on a shifted glyph (answers the count); Count counts a word's bits
// (glyph_bits::TableCount or, in functions built for it, HwCount).
// The count is checked against the limit after every four rows: most comparisons pass
// their limit within the first rows, and one well-predicted test of four rows costs less
// than a mispredicted exit from a loop of one or two.
// Step is the rows counted between checks (2 or 4); a count at the limit or above differs
// with it. `from` and `count` go on with a count already taken over rows s.first .. from - 1.
template <typename Count = glyph_bits::TableCount, int32_t Step = 4>
GLYPH_BITS_ALWAYS_INLINE int32_t cls_count_shifted(const ClsShiftedGlyph& s, const uint32_t* cls, int32_t r,
                                                   int32_t limit, int32_t from = -1, int32_t count = 0) {
  const uint32_t* plane = cls + r;
  auto row = [&](int32_t j) { return Count::count((s.g[j] ^ cls[j]) & s.p[j] & plane[j]); };
  // Two rows at a time as one 64-bit word (the rows of each array lie side by side).
  auto pair = [](const uint32_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  auto rows2 = [&](int32_t j) {
    return Count::count((pair(s.g + j) ^ pair(cls + j)) & pair(s.p + j) & pair(plane + j));
  };
  int32_t j = from < 0 ? s.first : from;
  for (; j + Step <= s.end; j += Step) {
    count += Step == 4 ? rows2(j) + rows2(j + 2) : rows2(j);
    if (count >= limit) return count;
  }
  for (; j < s.end; ++j) {
    count += row(j);
    if (count >= limit) break;
  }
  return count;
}

// Mismatches between glyph and class over the R - 1 row pairs, where both planes are set;
// stops once the count reaches the limit.
int32_t cls_count_mismatches(const uint32_t* glyph, const uint32_t* cls, int32_t r, int32_t row_shift,
                             int32_t col_shift, int32_t limit, int32_t* out);

// Grey comparison maps: ink strengths where the glyph is black and the class surely white
// (the class's plane set), then background strengths where the glyph is surely white (its
// plane set) and the class black and in its plane; R rows of row-length bytes each, taken
// at the glyph's rows. The ink map is the glyph's grey itself (not split by its plane): a
// mark or bar of the glyph that the class lacks costs even where it touches the body.
struct GreyCompareMaps {
  const uint8_t* ink;         // G2: values <= 128
  const uint8_t* background;  // G3: values >= 128
};
int32_t cls_grey_mismatch_cost(const GreyCompareMaps* maps, const uint32_t* glyph, const uint32_t* cls,
                               int32_t r, int32_t row_length, int32_t row_shift, int32_t col_shift,
                               int32_t limit, int32_t* out);
// The comparison maps of one glyph as costs, 64 to a row: 32 ink costs (128 - ink), then
// 32 background costs (background - 128), each with the rightmost column first, so that
// the number of a mismatch bit (ink in the low word, background in the high) finds its
// pixel's cost.
struct ClsGreyCosts {
  int16_t cost[kClsMaxGridRows * 64];
};
void cls_grey_costs(const GreyCompareMaps* maps, int32_t r, int32_t row_length, ClsGreyCosts* out);
// A shifted glyph readied for grey costs: for class row j, the bits where the glyph is black
// (ink, anywhere in the row) and where it is white within its plane (background), and where the
// glyph row's costs start (ClsGreyCosts), less the column shift (consecutive rows' 64 apart).
struct ClsGreyShifted {
  uint32_t ink[kClsMaxGridRows], background[kClsMaxGridRows];
  int32_t at[kClsMaxGridRows];
  int32_t first, end;
};
// The glyph's R ink rows and background rows (white within its plane) under one shift, as
// cls_shift_glyph moves them.
void cls_grey_shift(const uint32_t* ink, const uint32_t* background, int32_t r, int32_t row_length, int32_t row_shift,
                    int32_t col_shift, ClsGreyShifted* out);
// The least grey comparison cost of a class (rows and plane at `cls`, R rows) under any of
// the eight one-pixel shifts: a glyph ink pixel (`ink`, R rows) whose eight neighbours are
// all surely white in the class (its plane set, its ink clear) meets white under every
// shift, at its own ink cost. Once the sum reaches `limit`, some sum at least as large.
int32_t cls_grey_shift_floor(const ClsGreyCosts& costs, const uint32_t* ink, const uint32_t* cls, int32_t r,
                             int32_t row_length, int32_t limit);
// cls_grey_mismatch_cost of a readied glyph: the sum, or once it is above the limit, some
// sum above the limit.
namespace cls_grey_detail {
// Adds the costs of a row's mismatch bits (ink in the low word, background in the high) to
// `sum`; `at` is the row's costs less the column shift.
GLYPH_BITS_ALWAYS_INLINE int32_t add_row_costs(const int16_t* at, uint64_t m, int32_t sum) {
#if defined(__GNUC__)
  // The row's address held in a register: else the compiler adds the row's place to every
  // bit's index.
  __asm__("" : "+r"(at));
#endif
  for (; m; m &= m - 1) sum += at[glyph_bits::low_bit(m)];
  return sum;
}
// The same for a word known to hold a mismatch bit: no test before the first.
GLYPH_BITS_ALWAYS_INLINE int32_t add_some_row_costs(const int16_t* at, uint64_t m, int32_t sum) {
#if defined(__GNUC__)
  __asm__("" : "+r"(at));
#endif
  do sum += at[glyph_bits::low_bit(m)];
  while (m &= m - 1);
  return sum;
}
inline int32_t add_row_costs(const int16_t* at, uint32_t ink, uint32_t background, int32_t sum) {
  return add_row_costs(at, static_cast<uint64_t>(background) << 32 | ink, sum);
}
}  // namespace cls_grey_detail

inline int32_t cls_grey_cost_ready(const ClsGreyCosts& costs, const ClsGreyShifted& s, const uint32_t* cls, int32_t r,
                            int32_t limit) {
  const uint32_t* plane = cls + r;
  int32_t sum = 0;
  int32_t j = s.first;
#if defined(__SSE2__)
  // Four rows' mismatch bits at once; most rows of a close class have none, and only the
  // others are summed bit by bit, each row's ink and background bits as one 64-bit word.
  const __m128i zero = _mm_setzero_si128();
  for (; j + 4 <= s.end; j += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cls + j));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + j));
    const __m128i gi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.ink + j));
    const __m128i gb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.background + j));
    const __m128i ink = _mm_andnot_si128(c, _mm_and_si128(gi, p));
    const __m128i background = _mm_and_si128(gb, _mm_and_si128(c, p));
    const int32_t clear = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_or_si128(ink, background), zero)));
    if (clear == 0xF) continue;
    alignas(16) uint64_t rows4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows4), _mm_unpacklo_epi32(ink, background));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows4 + 2), _mm_unpackhi_epi32(ink, background));
    // The glyph rows of class rows j .. j + 3 follow one another: their costs lie 64 apart.
    // A row not clear has a mismatch bit.
    const int16_t* at = costs.cost + s.at[j];
    for (uint32_t rows = ~static_cast<uint32_t>(clear) & 0xFu; rows; rows &= rows - 1) {
      const uint64_t t = glyph_bits::low_bit(rows);
      sum = cls_grey_detail::add_some_row_costs(at + 64 * t, rows4[t], sum);
      if (sum > limit) return sum;
    }
  }
#endif
  for (; j < s.end; ++j) {
    // Ink and background mismatches in one word, so that one loop (and one exit from it)
    // takes the row's costs.
    sum = cls_grey_detail::add_row_costs(costs.cost + s.at[j], s.ink[j] & ~cls[j] & plane[j], s.background[j] & cls[j] & plane[j], sum);
    if (sum > limit) return sum;
  }
  return sum;
}


// Per-name accumulators of one match: evidence per style bit.
struct NameVotes {
  uint32_t v[4];
};

// The work block of one table match: votes per name (at zero), name order, candidate list,
// per-class costs and a cost map of 2 x rows x cols cells. Tables of up to
// kStoreNameCapacity names vote into one array kept at zero between matches (`kept`): a
// match lists the names it votes for in `order` and clears them alone, rather than zeroing
// every name of its table. The block goes back with cls_match_work_free.
struct MatchWork {
  uint8_t* block;
  NameVotes* votes;
  int32_t* order;
  int32_t* list;
  int32_t* costs;
  int32_t* cost_map;
  int32_t names;
  int32_t classes;
  int32_t cells;  // entries of the cost map
  bool kept;
};

// 0, or -1 when the store cannot be read or the block cannot be had.
int32_t cls_match_work_alloc(const ClassStore* store, int32_t rows, int32_t cols, MatchWork* w);

// Clears the votes of the `listed` names first in w->order (kept votes) and frees the block.
void cls_match_work_free(MatchWork* w, int32_t listed);

// Adds a class's vote to the accumulators of its name: one per style bit set, bits 0 and 1
// both when neither is set.
void cls_add_class_votes(const ClassRecord* rec, uint32_t vote, NameVotes* votes);

// The same, listing the name in `listed` (`*count` of them) at its first vote: every vote
// is above zero, so a name without votes has not been listed.
void cls_add_listed_votes(const ClassRecord* rec, uint32_t vote, NameVotes* votes, int32_t* listed, int32_t* count);

// Candidates of the class tree within the budget (count, then class/cost pairs); a store
// without a tree offers every class at cost 0.
int32_t cls_tree_candidates(ClassStore* store, const int32_t* cost_map, int32_t cells, int32_t budget,
                            int32_t classes, int32_t* list);

// The class records of a candidate list, checked once so that the detailed comparisons
// find rows by index.
struct CandidateRecords {
  const uint8_t* records;
  int32_t size;
  const ClassRecord* record(int32_t cls) const {
    return reinterpret_cast<const ClassRecord*>(records + cls * size);
  }
  const uint32_t* rows(int32_t cls) const { return cd_class_words(record(cls)); }
  // Asks for a record's cache lines ahead of its use (records of a list lie apart in the
  // pool); nothing where the compiler has no prefetch hint.
  void prefetch(int32_t cls) const {
#if defined(__GNUC__)
    const uint8_t* p = records + cls * size;
    for (int32_t at = 0; at < size; at += 64) __builtin_prefetch(p + at);
#else
    (void)cls;
#endif
  }
};
// 0, or -1 when a listed class has no record (code 20 reported).
int32_t cls_candidate_records(ClassStore* store, const int32_t* list, CandidateRecords* out);

// Detailed costs of the tree's candidates (list: count, then class/tree-cost pairs) and
// their votes (on zeroed votes). With `voted_count`, the names that got votes are listed in
// `voted` (room for every name) and counted. Answers 0, or -1 when a class record is
// missing (code 20).
int32_t cls_record_costs(ClassStore* store, const uint32_t* glyph_planes, int32_t r, int32_t c,
                         const int32_t* list, const uint32_t* table, int32_t grey_mode, NameVotes* votes,
                         int32_t* costs, int32_t* best_cost, int32_t* best_class, int32_t* voted = nullptr,
                         int32_t* voted_count = nullptr);

// Writes the voted names into the result (best first, within 64 of the best score).
// `limit` is the result's count on entry. `voted` >= 0: `order` lists every name with votes,
// that many (as cls_record_costs lists them), and the other names are not looked at.
int32_t cls_votes_to_result(ClassStore* store, const NameVotes* votes, int32_t names, const uint32_t* table,
                            int32_t cutoff, int32_t limit, int32_t* order, GlyphResult* result,
                            int32_t voted = -1);

// Matches a packed glyph at the store's grid (R x C, one word per row). The result's
// count on entry is the largest number of alternatives wanted. Answers 0 or -1.
int32_t cls_match_table_bits(ClassStore* store, GlyphClassRequest* request, const uint32_t* grid_image,
                             int32_t r, int32_t c, int32_t* best_class, GlyphResult* result);
// The step that lists a match's candidate classes in mw->list (count, then class and tree
// cost pairs) from the glyph's planes (comparison, block and line rows set): 0, or -1.
typedef int32_t (*ClsCandidateStep)(ClassStore* store, GlyphClassRequest* request, const uint32_t* glyph_planes,
                                    int32_t r, int32_t c, MatchWork* mw, void* context);
// cls_match_table_bits with the candidates `candidates` lists in place of the tree search's.
int32_t cls_match_bits_listed(ClassStore* store, GlyphClassRequest* request, const uint32_t* grid_image, int32_t r,
                              int32_t c, ClsCandidateStep candidates, void* context, int32_t* best_class,
                              GlyphResult* result);

// The glyph-bank look-up used before classification. The banks install it; until then
// no bank answers (0 with an empty result).
typedef int32_t (*ClsBankFind)(const uint32_t* image, int32_t rows, int32_t width, int32_t level,
                               GlyphResult* result);
void cls_set_bank_find(ClsBankFind find);
int32_t cls_bank_precheck(const uint32_t* glyph, int32_t rows, int32_t width, int32_t flag, GlyphResult* result);
