#include "engine/classifier/packed_matcher.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/base/err.h"

const uint32_t kEvidenceTable1[256] = {
    1000000, 799902, 666341, 570801, 499024, 443090, 398246, 361467,
    330739, 304664, 282247, 262756, 245643, 230489, 216968, 204822,
    193846, 183873, 174767, 166415, 158724, 151614, 145019, 138883,
    133157, 127799, 122772, 118045, 113591, 109385, 105406, 101635,
    98055, 94651, 91409, 88318, 85367, 82546, 79846, 77260,
    74779, 72398, 70110, 67910, 65793, 63754, 61789, 59893,
    58064, 56298, 54592, 52942, 51347, 49804, 48310, 46863,
    45462, 44104, 42788, 41512, 40274, 39073, 37907, 36776,
    35678, 34611, 33576, 32570, 31592, 30643, 29720, 28823,
    27952, 27105, 26281, 25481, 24703, 23947, 23211, 22496,
    21801, 21125, 20468, 19830, 19209, 18605, 18018, 17448,
    16893, 16354, 15831, 15322, 14827, 14347, 13880, 13426,
    12986, 12558, 12142, 11738, 11347, 10966, 10597, 10238,
    9890, 9553, 9225, 8907, 8599, 8300, 8010, 7729,
    7457, 7193, 6937, 6689, 6449, 6216, 5991, 5773,
    5561, 5357, 5159, 4968, 4782, 4603, 4430, 4263,
    4101, 3944, 3793, 3647, 3505, 3369, 3237, 3110,
    2987, 2869, 2755, 2645, 2538, 2436, 2337, 2242,
    2150, 2061, 1976, 1894, 1815, 1739, 1666, 1595,
    1527, 1462, 1399, 1339, 1281, 1225, 1172, 1121,
    1071, 1024, 978, 934, 893, 852, 814, 777,
    741, 707, 675, 643, 613, 585, 557, 531,
    506, 482, 459, 437, 416, 396, 377, 358,
    341, 324, 308, 293, 278, 264, 251, 238,
    226, 215, 204, 193, 183, 174, 165, 156,
    148, 140, 133, 126, 119, 113, 107, 101,
    95, 90, 85, 81, 76, 72, 68, 64,
    61, 57, 54, 51, 48, 45, 43, 40,
    38, 36, 34, 32, 30, 28, 26, 25,
    23, 22, 21, 19, 18, 17, 16, 15,
    14, 13, 12, 11, 11, 10, 9, 9,
    8, 8, 7, 7, 6, 6, 5, 5,
};

const uint32_t kEvidenceTable2[256] = {
    1000000, 799975, 666585, 571271, 499755, 444105, 399560, 363093,
    332682, 306932, 284843, 265683, 248903, 234083, 220896, 209085,
    198443, 188803, 180029, 172007, 164644, 157861, 151590, 145775,
    140367, 135325, 130610, 126193, 122044, 118140, 114459, 110982,
    107692, 104574, 101614, 98800, 96122, 93568, 91132, 88804,
    86576, 84443, 82399, 80437, 78552, 76740, 74997, 73318,
    71700, 70139, 68632, 67177, 65770, 64410, 63093, 61818,
    60582, 59383, 58221, 57093, 55997, 54932, 53897, 52890,
    51911, 50958, 50029, 49125, 48243, 47384, 46546, 45728,
    44930, 44151, 43389, 42646, 41919, 41209, 40514, 39835,
    39170, 38519, 37882, 37259, 36648, 36050, 35464, 34890,
    34327, 33774, 33233, 32702, 32181, 31670, 31169, 30676,
    30193, 29719, 29253, 28795, 28345, 27904, 27470, 27043,
    26624, 26212, 25807, 25409, 25017, 24632, 24254, 23881,
    23515, 23154, 22799, 22450, 22107, 21769, 21436, 21109,
    20786, 20469, 20156, 19849, 19546, 19247, 18954, 18664,
    18379, 18099, 17822, 17550, 17281, 17017, 16757, 16500,
    16247, 15998, 15753, 15511, 15273, 15038, 14806, 14578,
    14353, 14132, 13914, 13698, 13486, 13277, 13071, 12868,
    12668, 12471, 12276, 12084, 11895, 11709, 11526, 11345,
    11166, 10990, 10817, 10646, 10478, 10312, 10148, 9986,
    9827, 9671, 9516, 9364, 9214, 9066, 8920, 8776,
    8634, 8494, 8357, 8221, 8087, 7955, 7825, 7697,
    7571, 7447, 7324, 7203, 7084, 6967, 6851, 6737,
    6625, 6514, 6405, 6298, 6192, 6088, 5985, 5884,
    5784, 5686, 5589, 5494, 5400, 5307, 5216, 5127,
    5038, 4951, 4865, 4781, 4698, 4616, 4535, 4456,
    4378, 4300, 4225, 4150, 4076, 4004, 3933, 3863,
    3794, 3726, 3659, 3593, 3528, 3464, 3401, 3340,
    3279, 3219, 3160, 3102, 3045, 2989, 2934, 2880,
    2826, 2774, 2722, 2671, 2621, 2572, 2523, 2476,
    2429, 2383, 2338, 2293, 2249, 2206, 2164, 2122,
};

const int8_t kMatchShifts[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

namespace {

constexpr int32_t kMaxGlyphWords = 512;
// The most candidates of one match: a pool's classes are numbered in 16 bits.
constexpr int32_t kMaxCandidates = 32768;

ClsBankFind g_bank_find = nullptr;

// The votes of the matches of tables that fit it, at zero between matches: a match clears the
// names it voted for (cls_match_work_free) rather than zeroing every name of the table.
NameVotes g_kept_votes[kStoreNameCapacity];

// The costs of four cells from a nibble of the 4-cost mask (high four bits of the key) and
// one of the 1-cost mask (low four), the nibble's top bit first.
struct NibbleCosts {
  int32_t v[256][4];
  constexpr NibbleCosts() : v() {
    for (int32_t key = 0; key < 256; ++key)
      for (int32_t k = 0; k < 4; ++k) v[key][k] = ((key >> (7 - k)) & 1) * 4 + ((key >> (3 - k)) & 1);
  }
};
constexpr NibbleCosts kNibbleTable;
constexpr const int32_t (&kNibbleCosts)[256][4] = kNibbleTable.v;

uint32_t add_sat(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

// A row word with its bits in reverse order: pixel x (bit 31 - x) becomes bit x.
uint32_t reversed(uint32_t x) {
  x = (x >> 1 & 0x55555555u) | (x & 0x55555555u) << 1;
  x = (x >> 2 & 0x33333333u) | (x & 0x33333333u) << 2;
  x = (x >> 4 & 0x0F0F0F0Fu) | (x & 0x0F0F0F0Fu) << 4;
  x = (x >> 8 & 0x00FF00FFu) | (x & 0x00FF00FFu) << 8;
  return x >> 16 | x << 16;
}

// Puts the low `n` bits of `bits` at bit `at` of a set.
void put_bits(uint64_t* set, int32_t at, uint32_t bits, int32_t n) {
  const int32_t w = at >> 6, off = at & 63;
  set[w] |= static_cast<uint64_t>(bits) << off;
  if (off + n > 64) set[w + 1] |= static_cast<uint64_t>(bits) >> (64 - off);
}

// The tree's candidates straight from the glyph's planes, without a cost map (see
// cls_plane_cost_sets). False (nothing done) when the sets cannot serve.
bool tree_candidates_from_planes(ClassStore* store, const uint32_t* gp, int32_t r, int32_t c, int32_t budget,
                                 int32_t* list) {
  ClassTree* tree = cd_store_tree(store);
  uint64_t dear[kClsCellSetWords], cheap[kClsCellSetWords];
  if (!cls_plane_cost_sets(tree, gp, r, c, budget, dear, cheap)) return false;
  list[0] = 0;
  const ClassPool* pool = store->pool;
  return cd_tree_search_sets(tree, dear, cheap, 1, budget, list, pool ? pool->records : nullptr,
                             pool ? pool->record_size : 0) == 0;
}

// The candidates of the whole tree search, from the planes' sets or the cost map.
int32_t tree_candidates(ClassStore* store, GlyphClassRequest* request, const uint32_t* gp, int32_t r, int32_t c,
                        MatchWork* mw, void*) {
  if (!tree_candidates_from_planes(store, gp, r, c, request->tree_budget, mw->list)) {
    cls_cell_costs(gp, r, c, mw->cost_map);
    cls_tree_candidates(store, mw->cost_map, mw->cells, request->tree_budget, mw->classes, mw->list);
  }
  return 0;
}

}  // namespace

int32_t cls_evidence_score(uint32_t a, const uint32_t* t) {
  if (a > t[0]) return 0;
  if (a < t[255]) return 255;
  int32_t lo = 0, hi = 255;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (t[mid] < a) hi = mid - 1;
    else if (t[mid] == a) return mid;
    else lo = mid + 1;
  }
  // t[hi] > a > t[lo]: the nearer entry, the higher index on a tie.
  return (t[hi] - a < a - t[lo]) ? hi : lo;
}

int32_t cls_unpack_bits(const uint32_t* rows, int32_t r, int32_t c, int32_t* out) {
  for (int32_t y = 0; y < r; ++y)
    for (int32_t x = 0; x < c; ++x) out[y * c + x] = static_cast<int32_t>((rows[y] >> (31 - x)) & 1u);
  return 0;
}

int32_t cls_cell_costs(const uint32_t* gp, int32_t r, int32_t c, int32_t* out) {
  const uint32_t* glyph = gp;
  const uint32_t* block = gp + 2 * r;
  const uint32_t* line = gp + 3 * r;
  const int32_t n = r * c;
  // A cell costs 4 in the block plane, else 1 in the line plane, else 0: charged in the
  // first half where the glyph is white, in the second where it is black. Four columns
  // at a time: a nibble of the 4-cost mask and one of the 1-cost mask pick their costs.
  for (int32_t y = 0; y < r; ++y) {
    const uint32_t four = block[y], one = line[y] & ~block[y];
    const uint32_t masks[2][2] = {{four & ~glyph[y], one & ~glyph[y]}, {four & glyph[y], one & glyph[y]}};
    for (int32_t half = 0; half < 2; ++half) {
      int32_t* row = out + half * n + y * c;
      const uint32_t m4 = masks[half][0], m1 = masks[half][1];
      int32_t x = 0;
      for (; x + 4 <= c; x += 4) {
        const uint32_t key = ((m4 >> (28 - x)) & 15u) << 4 | ((m1 >> (28 - x)) & 15u);
        std::memcpy(row + x, kNibbleCosts[key], sizeof kNibbleCosts[key]);
      }
      for (; x < c; ++x) row[x] = static_cast<int32_t>(((m4 >> (31 - x)) & 1u) << 2 | ((m1 >> (31 - x)) & 1u));
    }
  }
  return 0;
}

void cls_cell_cost_sets(const uint32_t* gp, int32_t r, int32_t c, int32_t words, uint64_t* four, uint64_t* one) {
  std::memset(four, 0, sizeof(uint64_t) * static_cast<size_t>(words));
  std::memset(one, 0, sizeof(uint64_t) * static_cast<size_t>(words));
  const int32_t n = r * c;
  const uint32_t inside = c >= 32 ? ~0u : (1u << c) - 1;
  for (int32_t y = 0; y < r; ++y) {
    const uint32_t g = reversed(gp[y]), block = reversed(gp[2 * r + y]) & inside;
    const uint32_t line = reversed(gp[3 * r + y]) & inside & ~block;
    // The first half charges where the glyph is white, the second where it is black.
    put_bits(four, y * c, block & ~g, c);
    put_bits(one, y * c, line & ~g, c);
    put_bits(four, n + y * c, block & g, c);
    put_bits(one, n + y * c, line & g, c);
  }
}

bool cls_plane_cost_sets(const ClassTree* tree, const uint32_t* gp, int32_t r, int32_t c, int32_t budget,
                         uint64_t* four, uint64_t* one) {
  const int32_t words = cd_tree_set_words(tree);
  if (budget < 1 || budget > 3 || words < (2 * r * c + 63) / 64 || words > kClsCellSetWords) return false;
  cls_cell_cost_sets(gp, r, c, words, four, one);
  return true;
}

void cls_shift_glyph(const uint32_t* glyph, int32_t r, int32_t rs, int32_t cs, ClsShiftedGlyph* out) {
  out->first = rs < 0 ? 1 : 0;
  out->end = rs < 0 ? r : r - 1;
  out->cs = cs;
  for (int32_t j = out->first; j < out->end; ++j) {
    uint32_t g = glyph[j + rs], p = glyph[r + j + rs];
    if (cs < 0) {
      g >>= 1;
      p >>= 1;
    } else if (cs > 0) {
      g <<= 1;
      p <<= 1;
    }
    out->g[j] = g;
    out->p[j] = p;
    out->row[j] = j + rs;
  }
}

int32_t cls_count_mismatches(const uint32_t* glyph, const uint32_t* cls, int32_t r, int32_t rs, int32_t cs,
                             int32_t limit, int32_t* out) {
  ClsShiftedGlyph s;
  cls_shift_glyph(glyph, r, rs, cs, &s);
  *out = cls_count_shifted(s, cls, r, limit);
  return 0;
}

void cls_grey_costs(const GreyCompareMaps* maps, int32_t r, int32_t row_length, ClsGreyCosts* out) {
  for (int32_t y = 0; y < r; ++y)
    for (int32_t x = 0; x < row_length; ++x) {
      out->cost[64 * y + 31 - x] = static_cast<int16_t>(128 - maps->ink[y * row_length + x]);
      out->cost[64 * y + 63 - x] = static_cast<int16_t>(maps->background[y * row_length + x] - 128);
    }
}

void cls_grey_shift(const uint32_t* ink, const uint32_t* background, int32_t r, int32_t row_length, int32_t rs,
                    int32_t cs, ClsGreyShifted* out) {
  // Where the glyph pixel of a mismatch bit came from: one place left of the bit when the
  // glyph moved right, one place right when it stands for the class moved right.
  const int32_t from = cs < 0 ? -1 : (cs > 0 ? 1 : 0);
  const uint32_t inside = cs > 0 ? glyph_bits::top_bits(row_length) << 1 : glyph_bits::top_bits(row_length);
  // The glyph moved right is its rows shifted down one bit, the class moved right up one.
  const int32_t up = cs > 0 ? 1 : 0, down = cs < 0 ? 1 : 0;
  out->first = rs < 0 ? 1 : 0;
  out->end = rs < 0 ? r : r - 1;
  for (int32_t j = out->first; j < out->end; ++j) {
    // Glyph ink counts wherever the class is surely white, also at the glyph's stroke edges
    // outside its plane: its grey strength already makes faint edge ink cheap, while a mark
    // or a bar the class lacks costs its full strength even where it touches the body.
    out->ink[j] = (ink[j + rs] << up >> down) & inside;
    out->background[j] = (background[j + rs] << up >> down) & inside;
    // Bit b is column 31 - b of the class row and column 31 - b + from of the glyph row,
    // whose ink cost is at 64 * row + b - from and its background cost 32 further.
    out->at[j] = 64 * (j + rs) - from;
  }
}

int32_t cls_grey_shift_floor(const ClsGreyCosts& costs, const uint32_t* ink, const uint32_t* cls, int32_t r,
                             int32_t row_length, int32_t limit) {
  // Columns 1 .. row length - 2: every shift compares them and their neighbours.
  const uint32_t cols = glyph_bits::top_bits(row_length - 1) & 0x7FFFFFFFu;
  const uint32_t* plane = cls + r;
  int32_t sum = 0;
  int32_t y = 1;
#if defined(__SSE2__)
  // Rows y .. y + 3 at once (their neighbours y - 1 .. y + 4 lie within the rows).
  const __m128i lanes = _mm_set1_epi32(static_cast<int32_t>(cols)), zero = _mm_setzero_si128();
  auto white = [&](int32_t j) {
    return _mm_andnot_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cls + j)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + j)));
  };
  auto across = [](__m128i v) { return _mm_and_si128(_mm_slli_epi32(v, 1), _mm_srli_epi32(v, 1)); };
  for (; y + 4 < r; y += 4) {
    const __m128i up = white(y - 1), mid = white(y), down = white(y + 1);
    const __m128i m = _mm_and_si128(
        _mm_and_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ink + y)), lanes),
                      _mm_and_si128(up, across(up))),
        _mm_and_si128(across(mid), _mm_and_si128(down, across(down))));
    const int32_t clear = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(m, zero)));
    if (clear == 0xF) continue;
    alignas(16) uint32_t rows4[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows4), m);
    for (uint32_t rows = ~static_cast<uint32_t>(clear) & 0xFu; rows; rows &= rows - 1) {
      const int32_t t = static_cast<int32_t>(glyph_bits::low_bit(rows));
      sum = cls_grey_detail::add_some_row_costs(costs.cost + 64 * (y + t), rows4[t], sum);
    }
    if (sum >= limit) return sum;
  }
#endif
  auto white1 = [&](int32_t j) { return ~cls[j] & plane[j]; };
  auto across1 = [](uint32_t v) { return (v << 1) & (v >> 1); };
  for (; y + 1 < r; ++y) {
    const uint32_t up = white1(y - 1), down = white1(y + 1);
    const uint32_t m = ink[y] & cols & up & across1(up) & across1(white1(y)) & down & across1(down);
    if (m) sum = cls_grey_detail::add_some_row_costs(costs.cost + 64 * y, m, sum);
    if (sum >= limit) return sum;
  }
  return sum;
}

int32_t cls_grey_mismatch_cost(const GreyCompareMaps* maps, const uint32_t* glyph, const uint32_t* cls,
                               int32_t r, int32_t row_length, int32_t rs, int32_t cs, int32_t limit,
                               int32_t* out) {
  if (r <= 0 || r > kClsMaxGridRows) return -1;
  uint32_t ink[kClsMaxGridRows], background[kClsMaxGridRows];
  for (int32_t y = 0; y < r; ++y) {
    ink[y] = glyph[y];
    background[y] = ~glyph[y] & glyph[r + y];
  }
  ClsGreyCosts costs;
  cls_grey_costs(maps, r, row_length, &costs);
  ClsGreyShifted g;
  cls_grey_shift(ink, background, r, row_length, rs, cs, &g);
  *out = cls_grey_cost_ready(costs, g, cls, r, limit);
  return 0;
}

void cls_add_class_votes(const ClassRecord* rec, uint32_t vote, NameVotes* votes) {
  uint32_t style = rec->style & 0x0F;
  if (!(style & 3)) style |= 3;
  for (int32_t b = 0; b < 4; ++b)
    if (style & (1u << b)) votes[rec->name_index].v[b] = add_sat(votes[rec->name_index].v[b], vote);
}

void cls_add_listed_votes(const ClassRecord* rec, uint32_t vote, NameVotes* votes, int32_t* listed, int32_t* count) {
  if ((votes[rec->name_index].v[0] | votes[rec->name_index].v[1]) == 0) listed[(*count)++] = rec->name_index;
  cls_add_class_votes(rec, vote, votes);
}

int32_t cls_tree_candidates(ClassStore* store, const int32_t* cost_map, int32_t cells, int32_t budget,
                            int32_t classes, int32_t* list) {
  ClassTree* tree = cd_store_tree(store);
  list[0] = 0;
  if (tree) {
    const ClassPool* pool = store->pool;
    return cd_tree_search(tree, cost_map, cells, budget, list, pool ? pool->records : nullptr,
                          pool ? pool->record_size : 0);
  }
  for (int32_t k = 0; k < classes; ++k) {
    list[1 + 2 * k] = k;
    list[2 + 2 * k] = 0;
  }
  list[0] = classes;
  return 0;
}

int32_t cls_candidate_records(ClassStore* store, const int32_t* list, CandidateRecords* out) {
  const int32_t count = store && store->pool ? store->pool->count : 0;
  for (int32_t k = 0; k < list[0]; ++k) {
    const int32_t cls = list[1 + 2 * k];
    if (cls < 0 || cls >= count) {
      cd_store_class(store, cls);  // reports the missing record
      err_report(kModClassifier, kSevError, 20);
      return -1;
    }
  }
  out->records = count > 0 ? store->pool->records : nullptr;
  out->size = count > 0 ? store->pool->record_size : 0;
  return 0;
}

namespace {

template <typename Count>
GLYPH_BITS_ALWAYS_INLINE int32_t record_costs(ClassStore* store, const uint32_t* gp, int32_t r, int32_t c,
                                              const int32_t* list, const uint32_t* table, int32_t grey_mode,
                                              NameVotes* votes, int32_t* costs, int32_t* best_cost,
                                              int32_t* best_class, int32_t* voted, int32_t* voted_count) {
  int32_t w = grey_mode == 0 ? 4 : 0;
  int32_t n = list[0];
  const int32_t* pairs = list + 1;
  int32_t best = 32, limit = 32;
  // Every candidate's record is checked once; rows are then found by index.
  CandidateRecords recs;
  if (cls_candidate_records(store, list, &recs) != 0) return -1;
  auto class_rows = [&](int32_t k) { return recs.rows(pairs[2 * k]); };
  // Each candidate's rows and its shifted comparisons' base cost (its tree cost's share
  // and 1), found once for every pass over the candidates.
  static const uint32_t* rows_at[kMaxCandidates];
  static int32_t shifted_base[kMaxCandidates];
  if (n > kMaxCandidates) return -1;
  for (int32_t k = 0; k < n; ++k) {
    rows_at[k] = class_rows(k);
    shifted_base[k] = w * pairs[2 * k + 1] + 1;
  }
  ClsShiftedGlyph sg;
  cls_shift_glyph(gp, r, 0, 0, &sg);
  // A candidate whose base cost alone reaches the limit (or the best cost, in the shift
  // pass) can change nothing and is not compared: costs at the limit or above are never
  // voted, whatever they are.
  constexpr int32_t kAhead = 4;
  int32_t least = 32767;  // the least tree cost of a candidate
  for (int32_t k = 0; k < n; ++k) {
    // The records lie apart in the pool: the rows of a later candidate are fetched early.
    if (k + kAhead < n && w * pairs[2 * (k + kAhead) + 1] < limit) recs.prefetch(pairs[2 * (k + kAhead)]);
    if (pairs[2 * k + 1] < least) least = pairs[2 * k + 1];
    int32_t base = w * pairs[2 * k + 1];
    if (base >= limit) {
      costs[k] = base;
      continue;
    }
    costs[k] = base + cls_count_shifted<Count>(sg, rows_at[k], r, limit - base);
    if (costs[k] < best) {
      best = costs[k];
      *best_class = pairs[2 * k];
    }
    if (costs[k] + 16 < limit) limit = costs[k] + 16;
  }
  if (r < 2 * c && c < 2 * r) {
    int32_t won = 0;
    // A shifted comparison costs its tree cost's share and 1 more: once that of the least
    // tree cost is no longer below the best cost (which only falls), no candidate can win
    // in the shifts left, and the glyph is not shifted for them.
    const int32_t least_base = w * least + 1;
    for (int32_t s = 1; s <= 8 && least_base < best; ++s) {
      cls_shift_glyph(gp, r, kMatchShifts[s][0], kMatchShifts[s][1], &sg);
      auto offer = [&](int32_t k, int32_t cost) {
        if (cost < best) {
          best = cost;
          *best_class = pairs[2 * k];
          won = s;
        }
      };
      // The shifted glyph's first row pair is held for every candidate: it ends most of
      // their comparisons before any other row is read.
      const int32_t j0 = sg.first;
      if (sg.end - j0 >= 2) {
        uint64_t g0 = 0, p0 = 0;
        std::memcpy(&g0, sg.g + j0, sizeof g0);
        std::memcpy(&p0, sg.p + j0, sizeof p0);
        for (int32_t k = 0; k < n; ++k) {
          const int32_t base = shifted_base[k];
          if (base >= best) continue;
          const uint32_t* rows = rows_at[k];
          uint64_t cg = 0, cp = 0;
          std::memcpy(&cg, rows + j0, sizeof cg);
          std::memcpy(&cp, rows + r + j0, sizeof cp);
          const int32_t first = Count::count((g0 ^ cg) & p0 & cp);
          if (first >= best - base) continue;
          offer(k, base + cls_count_shifted<Count, 2>(sg, rows, r, best - base, j0 + 2, first));
        }
      } else {
        for (int32_t k = 0; k < n; ++k) {
          const int32_t base = shifted_base[k];
          if (base < best) offer(k, base + cls_count_shifted<Count, 2>(sg, rows_at[k], r, best - base));
        }
      }
    }
    if (won) {
      if (best + 16 < limit) limit = best + 16;
      cls_shift_glyph(gp, r, kMatchShifts[won][0], kMatchShifts[won][1], &sg);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t base = shifted_base[k];
        if (base >= limit) continue;
        const int32_t count = cls_count_shifted<Count>(sg, rows_at[k], r, limit - base);
        if (base + count < costs[k]) costs[k] = base + count;
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    if (costs[k] >= limit) continue;
    const ClassRecord* rec = recs.record(pairs[2 * k]);
    if (voted) cls_add_listed_votes(rec, table[8 * costs[k]], votes, voted, voted_count);
    else cls_add_class_votes(rec, table[8 * costs[k]], votes);
  }
  *best_cost = best;
  return 0;
}

GLYPH_BITS_HW_COUNT_FN int32_t record_costs_hw(ClassStore* store, const uint32_t* gp, int32_t r, int32_t c,
                                               const int32_t* list, const uint32_t* table, int32_t grey_mode,
                                               NameVotes* votes, int32_t* costs, int32_t* best_cost,
                                               int32_t* best_class, int32_t* voted, int32_t* voted_count) {
  return record_costs<glyph_bits::HwCount>(store, gp, r, c, list, table, grey_mode, votes, costs, best_cost,
                                           best_class, voted, voted_count);
}

}  // namespace

int32_t cls_record_costs(ClassStore* store, const uint32_t* gp, int32_t r, int32_t c, const int32_t* list,
                         const uint32_t* table, int32_t grey_mode, NameVotes* votes, int32_t* costs,
                         int32_t* best_cost, int32_t* best_class, int32_t* voted, int32_t* voted_count) {
  if (voted_count) *voted_count = 0;
  if (!voted_count) voted = nullptr;
  if (glyph_bits::has_hw_count())
    return record_costs_hw(store, gp, r, c, list, table, grey_mode, votes, costs, best_cost, best_class, voted,
                           voted_count);
  return record_costs<glyph_bits::TableCount>(store, gp, r, c, list, table, grey_mode, votes, costs, best_cost,
                                              best_class, voted, voted_count);
}

int32_t cls_votes_to_result(ClassStore* store, const NameVotes* votes, int32_t names, const uint32_t* table,
                            int32_t cutoff, int32_t limit, int32_t* order, GlyphResult* result, int32_t voted) {
  auto evidence = [&](int32_t i) { return votes[i].v[0] > votes[i].v[1] ? votes[i].v[0] : votes[i].v[1]; };
  int32_t m = 0;
  // The voted names, listed in `order` in any order: sorted there in place, by decreasing
  // evidence and, on equal evidence, in name order, as the pass over all names sorts them.
  for (; m < voted; ++m) {
    const int32_t i = order[m];
    const uint32_t e = evidence(i);
    int32_t j = m;
    while (j > 0 && (evidence(order[j - 1]) < e || (evidence(order[j - 1]) == e && order[j - 1] > i))) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = i;
  }
  for (int32_t i = 0; voted < 0 && i < names; ++i) {
    if (evidence(i) == 0) continue;
    // Insertion by decreasing evidence; equal evidence keeps name order.
    int32_t j = m++;
    while (j > 0 && evidence(order[j - 1]) < evidence(i)) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = i;
  }
  cls_result_clear(result);
  if (m == 0) return 0;
  if (m > limit) m = limit;
  int32_t s0 = cls_evidence_score(evidence(order[0]), table);
  int32_t n = 0, at = 0;
  for (int32_t k = 0; k < m && n < kResultAlts; ++k) {
    int32_t i = order[k];
    int32_t s = cls_evidence_score(evidence(i), table);
    if (s >= s0 + cutoff) continue;
    UCOD name[kStoreNameCodes];
    cd_store_name(store, i, name);
    int32_t len = 0;
    while (len < kStoreNameCodes - 1 && name[len]) ++len;
    if (at + len + 1 > kResultCodes) break;
    result->offset[n] = at;
    for (int32_t q = 0; q < len; ++q) result->text[at + q] = name[q];
    result->text[at + len] = 0;
    at += len + 1;
    result->score[n] = s;
    result->style_a[n] = (cls_evidence_score(votes[i].v[0], table) - cls_evidence_score(votes[i].v[1], table)) / 2;
    result->style_b[n] = (cls_evidence_score(votes[i].v[2], table) - cls_evidence_score(votes[i].v[3], table)) / 2;
    result->extent[n] = 0;
    ++n;
  }
  result->count = n;
  if (n == 0) cls_result_clear(result);
  return 0;
}

int32_t cls_match_bits_listed(ClassStore* store, GlyphClassRequest* request, const uint32_t* grid_image, int32_t r,
                              int32_t c, ClsCandidateStep candidates, void* context, int32_t* best_class,
                              GlyphResult* result) {
  int32_t wanted = result->count;
  result->text[0] = 0;
  if (r <= 0 || r > kClsMaxGridRows || c <= 0 || c > 32) return -1;
  MatchWork mw;
  if (cls_match_work_alloc(store, r, c, &mw) != 0) return -1;
  int32_t* list = mw.list;
  list[0] = 0;
  uint32_t gp[4 * kClsMaxGridRows];
  std::memcpy(gp, grid_image, sizeof(uint32_t) * static_cast<size_t>(r));
  cls_plane_block(gp, r, c, gp + 2 * r);
  cls_plane_line(gp, r, c, gp + 3 * r);
  int32_t voted = 0;  // names listed in mw.order
  if (candidates(store, request, gp, r, c, &mw, context) != 0) {
    cls_match_work_free(&mw, voted);
    return -1;
  }
  const uint32_t* table = request->grey_mode == 0 ? kEvidenceTable1 : kEvidenceTable2;
  if (list[0] > 0) {
    if (request->grey_mode) cls_plane_cross(gp, r, c, gp + r);
    else cls_plane_core(gp, r, c, gp + r);
    int32_t best_cost = 32, best = -1;
    if (cls_record_costs(store, gp, r, c, list, table, request->grey_mode, mw.votes, mw.costs, &best_cost, &best,
                         mw.order, &voted) != 0) {
      cls_match_work_free(&mw, voted);
      return -1;
    }
    if (best >= 0 && best_class) *best_class = best;
  }
  cls_votes_to_result(store, mw.votes, mw.names, table, 64, wanted, mw.order, result, voted);
  cls_match_work_free(&mw, voted);
  return 0;
}

int32_t cls_match_table_bits(ClassStore* store, GlyphClassRequest* request, const uint32_t* grid_image,
                             int32_t r, int32_t c, int32_t* best_class, GlyphResult* result) {
  return cls_match_bits_listed(store, request, grid_image, r, c, tree_candidates, nullptr, best_class, result);
}

void cls_set_bank_find(ClsBankFind find) { g_bank_find = find; }

int32_t cls_bank_precheck(const uint32_t* glyph, int32_t rows, int32_t width, int32_t flag, GlyphResult* result) {
  int32_t wpr = glyph_bits::words_for(width);
  cls_result_clear(result);
  if (rows < 0 || width <= 0 || (rows + 4) * wpr > kMaxGlyphWords) {
    err_report(kModClassifier, kSevError, 134);
    return -1;
  }
  if (!g_bank_find) return 0;  // no banks installed: no bank answer
  uint32_t buf[kMaxGlyphWords];
  std::memset(buf, 0, sizeof(uint32_t) * static_cast<size_t>((rows + 4) * wpr));
  std::memcpy(buf + 2 * wpr, glyph, sizeof(uint32_t) * static_cast<size_t>(rows * wpr));
  if (g_bank_find(buf, rows + 4, width, flag, result) < 0) {
    err_report(kModClassifier, kSevError, 134);
    return -1;
  }
  return 0;
}

int32_t cls_match_work_alloc(const ClassStore* store, int32_t rows, int32_t cols, MatchWork* w) {
  int32_t classes = 0;
  if (cd_store_class_count(store, &classes) != 0) return -1;
  const int32_t names = cd_store_name_count(store);
  const int32_t cells = 2 * rows * cols;
  const int32_t bytes = names * static_cast<int32_t>(sizeof(NameVotes)) + 4 * (names + 1 + 3 * classes + cells);
  auto* block = static_cast<uint8_t*>(cd_block_alloc(bytes));
  if (!block) return -1;
  // Only the votes start at zero; every other part is written before it is read.
  w->kept = names <= kStoreNameCapacity;
  if (!w->kept) std::memset(block, 0, static_cast<size_t>(names) * sizeof(NameVotes));
  w->block = block;
  w->votes = w->kept ? g_kept_votes : reinterpret_cast<NameVotes*>(block);
  w->order = reinterpret_cast<int32_t*>(block + names * sizeof(NameVotes));
  w->list = w->order + names;
  w->costs = w->list + 1 + 2 * classes;
  w->cost_map = w->costs + classes;
  w->names = names;
  w->classes = classes;
  w->cells = cells;
  return 0;
}

void cls_match_work_free(MatchWork* w, int32_t listed) {
  if (w->kept)
    for (int32_t i = 0; i < listed; ++i) w->votes[w->order[i]] = NameVotes{};
  cd_block_free(w->block);
}
