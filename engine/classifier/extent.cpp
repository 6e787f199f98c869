/*
 * Loads per-code extent tables from the classifier data's trailer and uses them to judge how well
 * a text fits the measured size of its glyphs. cd_read_trailer must fill the ClassifierData first;
 * the measuring functions then fetch a group's upper, lower and width rows and reduce a text to
 * its largest upper, largest lower and summed width. From these come a distance between two
 * neighbouring texts, which may swap in capital twins, and a penalty for one text by aspect or by
 * size. The searches over groups keep the best fit, so one group that suits is enough.
 */
#include "engine/classifier/extent.h"

#include <cstring>

#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"

namespace {

constexpr int32_t kRow = kCdTrailerTableBytes;

void copy_entry(int8_t* t, int32_t to, int32_t from) { t[to] = t[from]; }

// The shape codes get the extents of the letters they stand for.
void adjust_language_table(int8_t* t) {
  copy_entry(t, 1, 108);
  copy_entry(t, 11, 106);
  copy_entry(t, 976, 948);
  // Copied only when the table has a value at 951; otherwise entry 1016 keeps what was read. The
  // copy from 120 below depends on 967 in the same way.
  if (t[951] != 0) copy_entry(t, 1016, 110);
  copy_entry(t, 1017, 940);
  if (t[967] != 0) copy_entry(t, 1018, 120);
  copy_entry(t, 3, 1074);
  copy_entry(t, 4, 1075);
  copy_entry(t, 5, 1073);
  copy_entry(t, 6, 1080);
  copy_entry(t, 7, 1081);
  copy_entry(t, 8, 1087);
  copy_entry(t, 9, 1090);
  copy_entry(t, 10, 1107);
  copy_entry(t, 12, 48);
}

// A guillemet the zone reader cut in two angle brackets ("<<", ">>") is sized as the
// guillemet it stands for: the bracket sits lower than the guillemet in most faces.
UCOD guillemet_of(const UCOD* s) {
  // Exactly two equal codes are needed: 60, 60 gives 171, while a single 60 or three of them give
  // 0. The tests run in order so that nothing past the terminator is read.
  if (!s[0] || s[1] != s[0] || s[2]) return 0;
  return s[0] == 60 ? 171 : s[0] == 62 ? 187 : 0;
}

// Extents of a text in one group's rows: largest upper and lower, summed width.
// false for a code of 1280 or more.
bool text_extent(const int8_t* rows, const UCOD* s, int32_t start, int32_t* upper, int32_t* lower,
                 int32_t* width) {
  const UCOD one[2] = {guillemet_of(s), 0};
  if (one[0]) s = one;
  *upper = *lower = start;
  *width = 0;
  for (int32_t i = 0; s[i]; ++i) {
    if (s[i] >= kUcodRange) return false;
    const int32_t u = rows[kExtentUpper * kRow + s[i]];
    const int32_t l = rows[kExtentLower * kRow + s[i]];
    // With start 0 the first code replaces the start value, so negative extents are not lifted to
    // 0. A start of -255 lies below any int8_t and needs no such step. An empty text leaves both
    // extents at start.
    if (i == 0 && start != -255) {
      *upper = u;
      *lower = l;
    }
    if (u > *upper) *upper = u;
    if (l > *lower) *lower = l;
    *width += rows[kExtentWidth * kRow + s[i]];
  }
  return true;
}

int32_t cap255(int64_t v) { return v >= 256 ? 255 : static_cast<int32_t>(v); }

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

constexpr int32_t kTextMax = 64;  // longest text whose twin is tried

// The capital twin is tried first, the small one only if that fails. The length limit leaves room
// for the terminator in a buffer of kTextMax codes.
bool twin_text(const UCOD* s, UCOD* out) {
  if (ucod_len(s) >= kTextMax) return false;
  return cs_capital_twin(s, out) == 1 || cs_small_twin(s, out) == 1;
}

bool capital_text(const UCOD* s, UCOD* out) {
  return ucod_len(s) < kTextMax && cs_capital_twin(s, out) == 1;
}

bool starts_round(const UCOD* s) { return (s[0] == 'O' || s[0] == 'o') && s[1] != 1; }

// Extents of a text in one group, from its first code on: 0, 1 when the text has no
// height there, -1 for a bad group or code.
int32_t group_text_extent(const ClassifierData* d, int32_t group, const UCOD* s, int32_t* u,
                          int32_t* l, int32_t* w) {
  // A result of 0 promises u + l above zero, so callers may divide by the sum. For an empty text
  // the outputs are left unset.
  const int8_t* rows = cd_language_tables(d, group);
  if (!rows || !s) return -1;
  if (!s[0]) return 1;
  if (!text_extent(rows, s, 0, u, l, w)) return -1;
  return *u + *l <= 0 ? 1 : 0;
}

}  // namespace

// The tables are read into a local block, and d is changed only after every read has succeeded, so
// a failed call leaves d as it was.
int32_t cd_read_trailer(ClassifierData* d, CdReader* r, CdReadFn read) {
  uint8_t head[12];
  if (cd_reader_read(r, head, 12, read) != 0 || std::memcmp(head, "zelatop", 7) != 0 ||
      (head[11] != '0' && head[11] != '1')) {
    err_report(kModClassifier, kSevError, 151);
    return -1;
  }
  const int32_t flag = head[11] - '0';
  if (head[9] < '0' || head[9] > '9' || head[10] < '0' || head[10] > '9') return -1;
  // Two decimal digits give the table count, so '0' and '7' mean 7. What remains after the general
  // tables must be at least one whole group of three.
  const int32_t tables = 10 * (head[9] - '0') + (head[10] - '0');
  if (tables <= kCdGeneralTables || (tables - kCdGeneralTables) % 3 != 0) {
    err_report(kModClassifier, kSevError, 151);
    return -1;
  }
  int8_t* block = static_cast<int8_t*>(cd_block_alloc(tables * kRow));
  if (!block) {
    err_report(kModClassifier, kSevError, 147);
    return -1;
  }
  for (int32_t t = 0; t < tables; ++t) {
    if (cd_reader_read_direct(r, block + t * kRow, kRow, read) != 0) {
      err_report(kModClassifier, kSevError, 151);
      cd_block_free(block);
      return -1;
    }
  }
  // Mark positions: code 1017 as 942, code 10 as 1107.
  for (int32_t k = 0; k < 6; ++k) block[6102 + k] = block[5652 + k];
  // Each code owns six consecutive bytes here, so code 10 starts at 60 and code 1107 at 6642.
  for (int32_t k = 0; k < 6; ++k) block[60 + k] = block[6642 + k];
  const int32_t groups = (tables - kCdGeneralTables) / 3;
  // Only the language tables hold one extent per code; the general tables in front of them are
  // left alone.
  for (int32_t t = kCdGeneralTables; t < tables; ++t) adjust_language_table(block + t * kRow);
  d->trailer = block;
  d->trailer_cell = kEmptyCell;
  d->language_tables = block + kCdGeneralTables * kRow;
  d->group_count = groups;
  d->trailer_flag = flag;
  return 0;
}

int32_t cd_language_count(const ClassifierData* d, int32_t* out) {
  if (!d) return -1;
  if (out) *out = d->group_count;
  return 0;
}

// Each group takes three consecutive rows, and the pointer returned is to the first. It points
// into the trailer block, so the caller does not own it.
const int8_t* cd_language_tables(const ClassifierData* d, int32_t group) {
  if (!d || !d->language_tables || group < 0 || group >= d->group_count) return nullptr;
  return d->language_tables + group * 3 * kRow;
}

// Compares the measured top and bottom offsets with those the tables predict, both multiplied by
// scale to stay in integers. With uppers 70 and 50, lowers 0, scale 70, top -18 and bottom 0, h is
// 70 and tp is -1260 + 1400 = 140, so both errors are 140 * 140 / 4900 = 4. Returns 1 when the
// pair has no height, with the errors unset.
int32_t cs_group_pair_distance(const ClassifierData* d, int32_t group, const UCOD* a, const UCOD* b,
                               int32_t scale, int32_t top, int32_t bottom, int32_t* sum_error,
                               int32_t* diff_error) {
  const int8_t* rows = cd_language_tables(d, group);
  if (!rows || !a || !b) return -1;
  int32_t ua, la, wa, ub, lb, wb;
  if (!text_extent(rows, a, -255, &ua, &la, &wa) || !text_extent(rows, b, -255, &ub, &lb, &wb))
    return -1;
  const int64_t h = (la > lb ? la : lb) + (ua > ub ? ua : ub);
  if (h == 0) return 1;
  const int64_t sc = scale < 1 ? 1 : scale;
  const int64_t bot = static_cast<int64_t>(bottom) * h - static_cast<int64_t>(lb - la) * sc;
  const int64_t tp = static_cast<int64_t>(top) * h - static_cast<int64_t>(ub - ua) * sc;
  *sum_error = cap255((bot + tp) * (bot + tp) / (sc * sc));
  *diff_error = cap255((tp - bot) * (tp - bot) / (sc * sc));
  return 0;
}

// The smallest distance over the groups. A group where the pair has no height is skipped, but a
// bad code fails the whole call. If no group can measure the pair, the distance is 0.
int32_t cs_pair_distance(const ClassifierData* d, const UCOD* a, const UCOD* b, int32_t scale,
                         int32_t top, int32_t bottom, int32_t* out) {
  *out = 0;
  if (!d) return -1;
  int32_t best = -1;
  for (int32_t g = 0; g < d->group_count; ++g) {
    int32_t s = 0, df = 0;
    const int32_t rc = cs_group_pair_distance(d, g, a, b, scale, top, bottom, &s, &df);
    if (rc < 0) return -1;
    if (rc > 0) continue;
    // Offsets of opposite sign cancel in the sum but add up in the difference, so the larger of
    // the two catches either kind of misfit.
    const int32_t v = s > df ? s : df;
    if (best < 0 || v < best) best = v;
    if (best == 0) break;
  }
  *out = best < 0 ? 0 : best;
  return 0;
}

// A distance under 16 is good enough and ends the search at once; otherwise capital twins are
// tried where twin_a and twin_b allow. The texts are overwritten only on a successful return, so a
// failure leaves a and b as they came.
int32_t cs_word_distance(const ClassifierData* d, int32_t twin_a, int32_t twin_b, UCOD* a, UCOD* b,
                         int32_t scale, int32_t top, int32_t bottom, int32_t* out) {
  *out = 0;
  if (!a || !b || !a[0] || !b[0]) return 0;
  int32_t best = 0;
  if (cs_pair_distance(d, a, b, scale, top, bottom, &best) != 0) return -1;
  *out = best;
  if (best < 16) return 0;
  UCOD a2[kTextMax], b2[kTextMax];
  bool keep_a = false, keep_b = false;
  // One trial: 1 when it improved and ended the call, 0 when it went on, -1 on failure.
  auto trial = [&](const UCOD* x, const UCOD* y, bool use_a, bool use_b, bool& improved) -> int32_t {
    int32_t v = 0;
    improved = false;
    if (cs_pair_distance(d, x, y, scale, top, bottom, &v) != 0) return -1;
    // A twin must be strictly better, so a tie keeps the text already chosen.
    if (v >= best) return 0;
    best = v;
    *out = v;
    improved = true;
    if (v < 16) {
      if (use_a) ucod_copy(a, a2);
      if (use_b) ucod_copy(b, b2);
      return 1;
    }
    return 0;
  };
  bool improved = false;
  const bool has_a2 = twin_a == 1 && capital_text(a, a2);
  if (has_a2) {
    int32_t rc = trial(a2, b, true, false, improved);
    if (rc != 0) return rc < 0 ? -1 : 0;
    keep_a = improved;
    if (twin_b == 1 && capital_text(b, b2)) {
      rc = trial(a2, b2, true, true, improved);
      if (rc != 0) return rc < 0 ? -1 : 0;
      if (improved) keep_b = true;
      // then as for a call whose twins of A were not tried
    } else if (twin_b != 1) {
      // With no twin allowed for b, the trial of a's twin alone decides.
      if (keep_a) ucod_copy(a, a2);
      return 0;
    }
  } else if (twin_b != 1) {
    return 0;
  }
  if (twin_b == 1 && capital_text(b, b2)) {
    int32_t rc = trial(a, b2, false, true, improved);
    if (rc != 0) return rc < 0 ? -1 : 0;
    if (improved) keep_b = true;
    if (has_a2) {
      rc = trial(a2, b2, true, true, improved);
      if (rc != 0) return rc < 0 ? -1 : 0;
      // The pair of twins is now the best: both are taken.
      if (improved) keep_a = keep_b = true;
    }
  }
  if (keep_a) ucod_copy(a, a2);
  if (keep_b) ucod_copy(b, b2);
  return 0;
}

// Width over height in units of 128: width 50 with upper 70 and lower 10 gives 50 * 128 / 80 = 80.
int32_t cs_text_aspect(const ClassifierData* d, int32_t group, const UCOD* s, int32_t* ratio) {
  int32_t u, l, w;
  const int32_t rc = group_text_extent(d, group, s, &u, &l, &w);
  if (rc != 0) return rc;
  *ratio = w * 128 / (u + l);
  return 0;
}

// Builds the range of ratios the groups give the text and charges only what lies more than 32
// outside it. For a range of 80 to 100, a measured ratio of 140 costs 140 - 100 - 32 = 8. When
// trailer_flag is 1 the size penalty answers instead.
int32_t cs_aspect_penalty(const ClassifierData* d, UCOD* s, int32_t resolution, int32_t flag,
                          int32_t height, int32_t width, int32_t* out) {
  *out = 0;
  if (!d || !s || !s[0]) return 0;
  if (d->trailer_flag == 1) return cs_size_penalty(d, s, resolution, flag, height, width, out);
  const int32_t r = width * 128 / (height < 1 ? 1 : height);
  // For a lone hyphen the lower bound starts at 277 and can only fall, so a ratio of 245 or more
  // is not charged as too narrow.
  int32_t smallest = (s[0] == 45 && s[1] == 0) ? 277 : 32767;
  int32_t largest = 0;
  bool found = false;
  auto widen = [&](int32_t g, const UCOD* t) {
    int32_t ratio = 0;
    if (cs_text_aspect(d, g, t, &ratio) != 0) return;
    found = true;
    if (ratio < smallest) smallest = ratio;
    if (ratio > largest) largest = ratio;
  };
  for (int32_t g = 0; g < d->group_count; ++g) {
    widen(g, s);
    // The twin and the zero widen the range by group 0 only; further groups add just the text
    // itself.
    if (g == 0) {
      UCOD twin[kTextMax];
      if (twin_text(s, twin)) widen(g, twin);
      if (starts_round(s)) {
        const UCOD zero[2] = {'0', 0};
        widen(g, zero);
      }
    }
    // Later groups can only widen the range, so once it holds r the penalty is settled at 0.
    if (found && smallest <= r && r <= largest) break;
  }
  if (!found) return 0;
  if (r < smallest - 32) *out = smallest - 32 - r;
  else if (r > largest + 32) *out = r - largest - 32;
  return 0;
}

// Squared misfit in pixels, with two pixels forgiven in each direction. At resolution 300 a table
// height of 30 against a measured 35 leaves 5 - 2 = 3, adding 9.
int32_t cs_group_size_error(const ClassifierData* d, int32_t group, const UCOD* s,
                            int32_t resolution, int32_t width_mode, int32_t height, int32_t width,
                            int32_t* out) {
  if (!out) return -1;
  *out = 0;
  int32_t u, l, w;
  const int32_t rc = group_text_extent(d, group, s, &u, &l, &w);
  if (rc != 0) return rc;
  int32_t he = abs32((height * 300 - resolution * (u + l)) / 300) - 2;
  if (he < 0) he = 0;
  int32_t we = (width * 300 - resolution * w) / 300;
  if (width_mode == 1 && we < 0) {
    // In this mode a glyph that is too narrow is compared again at one and a half times its width.
    // At resolution 300, table width 30 and measured 18, the shortage drops from 12 to 3, and to 0
    // from a width of 20 on.
    we = (width * 450 - resolution * w) * 2 / 600;
    we = we < 0 ? -we : 0;
  }
  we = abs32(we) - 2;
  if (we < 0) we = 0;
  *out = he * he + we * we;
  return 0;
}

// The smallest size error over all groups for the text, its twin and, for a round start, a zero.
// An exact fit stops both loops; a text that no group can measure costs 0.
int32_t cs_size_penalty(const ClassifierData* d, const UCOD* s, int32_t resolution,
                        int32_t width_mode, int32_t height, int32_t width, int32_t* out) {
  *out = 0;
  if (!d || !s || !s[0]) return 0;
  int32_t best = -1;
  UCOD twin[kTextMax];
  const bool has_twin = twin_text(s, twin);
  const UCOD zero[2] = {'0', 0};
  for (int32_t g = 0; g < d->group_count && best != 0; ++g) {
    const UCOD* tries[3] = {s, has_twin ? twin : nullptr, starts_round(s) ? zero : nullptr};
    for (const UCOD* t : tries) {
      if (!t) continue;
      int32_t e = 0;
      if (cs_group_size_error(d, g, t, resolution, width_mode, height, width, &e) != 0) continue;
      if (best < 0 || e < best) best = e;
      if (best == 0) break;
    }
  }
  *out = best < 0 ? 0 : best;
  return 0;
}
