#include "engine/classifier/mark_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/classifier/accent_split.h"
#include "engine/classifier/accents.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"

namespace {

constexpr int32_t kMaxRows = 256;
constexpr int32_t kMaxCols = 256;
// Grey lighter than this is paper: the blur's faint fringe says nothing of the mark's course.
constexpr int32_t kPaper = 224;

// Solves the 4 x 4 system a x = b (Gaussian elimination with pivoting); false when singular.
bool solve4(double a[4][4], double b[4], double x[4]) {
  for (int32_t c = 0; c < 4; ++c) {
    int32_t p = c;
    for (int32_t r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (std::fabs(a[p][c]) < 1e-9) return false;
    for (int32_t k = 0; k < 4; ++k) std::swap(a[c][k], a[p][k]);
    std::swap(b[c], b[p]);
    for (int32_t r = c + 1; r < 4; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int32_t k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (int32_t c = 3; c >= 0; --c) {
    double s = b[c];
    for (int32_t k = c + 1; k < 4; ++k) s -= a[c][k] * x[k];
    x[c] = s / a[c][c];
  }
  return true;
}

}  // namespace

bool cls_mark_shape(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, MarkShape* out) {
  *out = MarkShape{};
  if ((!grey && !bits) || h < 8 || h > kMaxRows || w < 1 || w > kMaxCols) return false;
  const int32_t words = glyph_bits::words_for(w);
  auto weight = [&](int32_t y, int32_t x) -> int32_t {
    if (grey) return std::max(0, kPaper - grey[y * w + x]);
    return glyph_bits::get_pixel(bits + y * words, x) ? kPaper : 0;
  };
  int32_t row[kMaxRows];
  for (int32_t y = 0; y < h; ++y) {
    row[y] = 0;
    for (int32_t x = 0; x < w; ++x) row[y] += weight(y, x);
  }
  // The gap: the lightest row in the upper part, the last of equals; the mark above it.
  int32_t gap = h / 8;
  for (int32_t y = h / 8; y < 3 * h / 8; ++y)
    if (row[y] <= row[gap]) gap = y;
  int32_t top = 0;
  while (top < gap && row[top] == 0) ++top;
  int32_t most = 0;
  for (int32_t y = top; y < gap; ++y) most = std::max(most, row[y]);
  if (top >= gap || 4 * row[gap] > most) return false;
  int32_t end = gap;
  int32_t col[kMaxCols];
  int64_t ysum[kMaxCols];
  int32_t widest = 0;
  for (int32_t x = 0; x < w; ++x) {
    col[x] = 0;
    ysum[x] = 0;
    for (int32_t y = top; y < end; ++y) {
      const int32_t v = weight(y, x);
      col[x] += v;
      ysum[x] += static_cast<int64_t>(v) * y;
    }
    widest = std::max(widest, col[x]);
  }
  if (widest == 0) return false;
  int32_t x0 = -1, x1 = -1;
  for (int32_t x = 0; x < w; ++x)
    if (4 * col[x] >= widest) {
      if (x0 < 0) x0 = x;
      if (x1 >= 0 && x1 < x - 1) ++out->pieces;
      x1 = x;
    }
  ++out->pieces;
  out->cols = x1 - x0 + 1;
  out->rows = end - top;
  double a[4][4] = {}, b[4] = {}, mass = 0;
  int32_t n = 0;
  for (int32_t x = x0; x <= x1; ++x) {
    if (4 * col[x] < widest) continue;
    const double u = x1 > x0 ? 2.0 * (x - x0) / (x1 - x0) - 1.0 : 0.0;
    const double c = static_cast<double>(ysum[x]) / col[x] - top;
    const double p[4] = {1, u, u * u, u * u * u};
    const double wt = col[x];
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 4; ++j) a[i][j] += wt * p[i] * p[j];
      b[i] += wt * p[i] * c;
    }
    mass += col[x];
    ++n;
  }
  out->thick = mass / n / kPaper;
  if (n < 4) return true;
  double f[4] = {};
  if (!solve4(a, b, f)) return true;
  out->slope = f[1] + f[3];
  out->sag = -f[2];
  out->twist = -f[3];
  out->fitted = true;
  return true;
}

namespace {

enum Bend : uint8_t { kMacron, kBreve, kCaron, kCircumflex, kTilde, kAcute, kGrave, kBends, kNoBend = kBends };

// The usual course of each mark on worn print (degraded renderings of the training faces):
// median and spread (half the 16-84 % range) of its slope, sag and twist per row of its height.
struct BendModel {
  double mean[3], spread[3];
};
constexpr BendModel kModels[kBends] = {
    {{0.0, 0.0, 0.0}, {0.03, 0.03, 0.03}},       // macron: a flat bar
    {{0.0, 0.37, 0.0}, {0.04, 0.09, 0.05}},      // breve: a bowl
    {{0.0, 0.43, 0.0}, {0.04, 0.09, 0.07}},      // caron: a bowl with a point
    {{0.0, -0.42, 0.0}, {0.04, 0.10, 0.07}},     // circumflex: a roof
    {{-0.12, 0.0, 0.42}, {0.07, 0.06, 0.16}},    // tilde: up, down and up
    {{-0.25, -0.05, -0.04}, {0.05, 0.04, 0.07}},  // acute: rising to the right
    {{0.25, -0.05, 0.04}, {0.05, 0.04, 0.06}},    // grave: falling to the right
};

struct BendCode {
  UCOD code;
  Bend bend;
};
// The Latin letters with such a mark above (sorted by code). The caron beside the stem of
// ď ľ ť Ľ is an apostrophe, not a bowl: not listed.
constexpr BendCode kBendCodes[] = {
    {192, kGrave},  {193, kAcute},  {194, kCircumflex}, {195, kTilde},      {200, kGrave},      {201, kAcute},
    {202, kCircumflex}, {204, kGrave}, {205, kAcute},   {206, kCircumflex}, {209, kTilde},      {210, kGrave},
    {211, kAcute},  {212, kCircumflex}, {213, kTilde},  {217, kGrave},      {218, kAcute},      {219, kCircumflex},
    {221, kAcute},  {224, kGrave},  {225, kAcute},      {226, kCircumflex}, {227, kTilde},      {232, kGrave},
    {233, kAcute},  {234, kCircumflex}, {236, kGrave},  {237, kAcute},      {238, kCircumflex}, {241, kTilde},
    {242, kGrave},  {243, kAcute},  {244, kCircumflex}, {245, kTilde},      {249, kGrave},      {250, kAcute},
    {251, kCircumflex}, {253, kAcute}, {256, kMacron},  {257, kMacron},     {258, kBreve},      {259, kBreve},
    {262, kAcute},  {263, kAcute},  {264, kCircumflex}, {265, kCircumflex}, {268, kCaron},      {269, kCaron},
    {270, kCaron},  {274, kMacron}, {275, kMacron},     {282, kCaron},      {283, kCaron},      {284, kCircumflex},
    {285, kCircumflex}, {286, kBreve}, {287, kBreve},   {292, kCircumflex}, {293, kCircumflex}, {296, kTilde},
    {297, kTilde},  {298, kMacron}, {299, kMacron},     {300, kBreve},      {301, kBreve},      {308, kCircumflex},
    {309, kCircumflex}, {313, kAcute}, {314, kAcute},   {323, kAcute},      {324, kAcute},      {327, kCaron},
    {328, kCaron},  {332, kMacron}, {333, kMacron},     {334, kBreve},      {335, kBreve},      {340, kAcute},
    {341, kAcute},  {344, kCaron},  {345, kCaron},      {346, kAcute},      {347, kAcute},      {348, kCircumflex},
    {349, kCircumflex}, {352, kCaron}, {353, kCaron},   {356, kCaron},      {360, kTilde},      {361, kTilde},
    {362, kMacron}, {363, kMacron}, {364, kBreve},      {365, kBreve},      {372, kCircumflex}, {373, kCircumflex},
    {374, kCircumflex}, {375, kCircumflex}, {377, kAcute}, {378, kAcute},   {381, kCaron},      {382, kCaron},
};

Bend bend_of(UCOD code) {
  const BendCode* end = kBendCodes + sizeof(kBendCodes) / sizeof(kBendCodes[0]);
  const BendCode* at = std::lower_bound(kBendCodes, end, code, [](const BendCode& b, UCOD c) { return b.code < c; });
  return at != end && at->code == code ? at->bend : kNoBend;
}

// The base letter in small form (the dotless i as i): Ā and ã share theirs.
UCOD folded_base(UCOD code) {
  const UCOD b = cs_base_letter(code);
  if (b == 305) return 'i';
  return b >= 'A' && b <= 'Z' ? b + 32 : b;
}

// How far the mark's course lies from a mark's usual one (negative log-likelihood, less a constant).
double misfit(const MarkShape& s, Bend b) {
  const double f[3] = {s.slope / s.rows, s.sag / s.rows, s.twist / s.rows};
  double d = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const double z = (f[i] - kModels[b].mean[i]) / kModels[b].spread[i];
    d += z * z / 2 + std::log(kModels[b].spread[i]);
  }
  return d;
}

}  // namespace

void cls_settle_mark_bends(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  const Bend b0 = bend_of(first);
  if (b0 == kNoBend) return;
  const UCOD base = folded_base(first);
  int32_t pick = 0;
  Bend best = kNoBend;
  MarkShape shape;
  bool measured = false;
  double least = 0;
  const int32_t reach = grey ? kBendTie : kBendFarTie;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + reach; ++j) {
    const UCOD code = cls_single_code(r, j);
    const Bend b = bend_of(code);
    if (b == kNoBend || b == b0 || b == best || folded_base(code) != base) continue;
    if (!measured) {
      measured = true;
      if (!cls_mark_shape(grey, bits, h, w, &shape) || !shape.fitted || shape.cols < 4) return;
      least = misfit(shape, b0);
    }
    if (r->score[j] - r->score[0] > kBendTie && (misfit(shape, b0) < kFarMisfit || misfit(shape, b) > 0)) continue;
    const double m = misfit(shape, b) + kBendMargin + (r->score[j] - r->score[0]) * kBendPerScore;
    if (m <= least) least = m, pick = j, best = b;
  }
  if (pick == 0) return;
  // From beyond the first three the pick pushes one of them out: the one of these marks
  // that fits worst (the first answer at most), rather than the third.
  int32_t out = 2;
  if (pick > 2) {
    double worst = -1e9;
    for (int32_t j = 0; j < 3; ++j) {
      const UCOD code = cls_single_code(r, j);
      const Bend b = bend_of(code);
      if (b == kNoBend || folded_base(code) != base) continue;
      const double m = misfit(shape, b);
      if (m > worst) worst = m, out = j;
    }
  }
  cls_raise_answer(r, pick, 0);
  for (int32_t k = out + 1; k < 3; ++k) cls_swap_answers(r, k, k + 1);
}

namespace {

// Grey darker than this joins ink: a blurred arm keeps a dark trail to its stem, where the
// caron's gap stays lighter (at 192 the blur's fringe closed that gap too).
constexpr int32_t kJoinGrey = 64;
// Pieces smaller than this are specks of noise, not strokes.
constexpr int32_t kSpeck = 3;

// Pieces of ink (8-connected, kSpeck pixels or more) of an H x W glyph: its packed ink, and
// on a grey glyph every pixel darker than `join` as well.
int32_t ink_pieces(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, int32_t join) {
  const int32_t words = glyph_bits::words_for(w);
  auto inked = [&](int32_t y, int32_t x) {
    if (bits && glyph_bits::get_pixel(bits + y * words, x)) return true;
    return grey && grey[y * w + x] < join;
  };
  std::vector<uint8_t> seen(static_cast<size_t>(h * w), 0);
  std::vector<int32_t> stack;
  int32_t pieces = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (seen[static_cast<size_t>(y * w + x)] || !inked(y, x)) continue;
      int32_t n = 0;
      seen[static_cast<size_t>(y * w + x)] = 1;
      stack.push_back(y * w + x);
      while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        ++n;
        const int32_t cy = at / w, cx = at % w;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t ny = cy + dy, nx = cx + dx;
            if (ny < 0 || ny >= h || nx < 0 || nx >= w || seen[static_cast<size_t>(ny * w + nx)] || !inked(ny, nx))
              continue;
            seen[static_cast<size_t>(ny * w + nx)] = 1;
            stack.push_back(ny * w + nx);
          }
      }
      pieces += n >= kSpeck;
    }
  return pieces;
}

constexpr UCOD kSmallR = 'r';
constexpr UCOD kSmallEth = 0x00F0;
constexpr UCOD kCapitalB = 'B';
constexpr UCOD kSharpS = 0x00DF;
constexpr UCOD kSmallD = 'd', kSmallDStroke = 0x0111;
constexpr UCOD kSmallU = 'u', kSmallN = 'n';
constexpr UCOD kCapitalARing = 0x00C5, kSmallARing = 0x00E5, kCapitalURing = 0x016E, kSmallURing = 0x016F;
constexpr UCOD kCapitalOSlash = 0x00D8;
constexpr UCOD kSmallOSlash = 0x00F8;
constexpr UCOD kSmallLCaron = 0x013E;

}  // namespace

void cls_settle_joined_arm(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || r->count < 2 || h <= 0 || w <= 0 || h > kMaxRows || w > kMaxCols) return;
  if (!grey && !bits) return;
  if (cls_single_code(r, 0) != kSmallLCaron) return;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kArmTie; ++j) {
    if (cls_single_code(r, j) != kSmallR) continue;
    if (ink_pieces(grey, bits, h, w, kJoinGrey) != 1) return;
    cls_raise_answer(r, j, 0);
    return;
  }
}

namespace {

constexpr int32_t kDiaeresisType = 3;  // the accent type of the diaeresis (accents.h)
// Runs of ink a row of the dots may hold: worn dots break into pieces.
constexpr int32_t kDotRuns = 4;

// The runs of ink of row y, at most `most` (their first and last columns); the count, or
// most + 1 when there are more.
int32_t row_runs(const uint32_t* row, int32_t w, int32_t most, int32_t* first, int32_t* last) {
  int32_t n = 0;
  for (int32_t x = 0; x < w; ++x) {
    if (!glyph_bits::get_pixel(row, x)) continue;
    if (x == 0 || !glyph_bits::get_pixel(row, x - 1)) {
      if (n == most) return most + 1;
      first[n++] = x;
    }
    last[n - 1] = x;
  }
  return n;
}

// The runs of ink of a packed glyph's rows, read from the top by the tests of a mark
// joined to the body: runs(y) counts row y's runs (kDotRuns + 1 for more) and leaves their
// columns in `first` and `last`.
struct RowRuns {
  const uint32_t* bits = nullptr;
  int32_t words = 0, w = 0;
  int32_t first[kDotRuns] = {}, last[kDotRuns] = {};
  int32_t operator()(int32_t y) { return row_runs(bits + y * words, w, kDotRuns, first, last); }
};

// Sets `runs` up on an H x W glyph and `top` to its first inked row; false for a glyph too
// small (or too large) to hold a mark worth reading.
bool runs_from_top(const uint32_t* bits, int32_t h, int32_t w, RowRuns* runs, int32_t* top) {
  if (!bits || h < 8 || h > kMaxRows || w < 5 || w > kMaxCols) return false;
  runs->bits = bits;
  runs->words = glyph_bits::words_for(w);
  runs->w = w;
  *top = 0;
  while (*top < h && (*runs)(*top) == 0) ++*top;
  return true;
}

// The mark apart at the top of an H-row glyph whose runs are read from `top`: `end` one past
// its last row and `body` the first inked row under the blank band. False when no band parts
// a mark in the upper half from a body under it.
bool mark_apart_from_body(RowRuns& runs, int32_t h, int32_t top, int32_t* end, int32_t* body) {
  *end = top;
  while (*end < h && runs(*end) != 0) ++*end;
  *body = *end;
  while (*body < h && runs(*body) == 0) ++*body;
  return *end > top && *body < h && 2 * *end <= h;
}

// Moves the first one-code answer listed within `tie` of the first answer that `wanted`
// takes to the first place if `holds()` (asked only then); the scores keep their places.
template <class Want, class Test>
void raise_listed_if(GlyphResult* r, int32_t tie, Want wanted, Test holds) {
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + tie; ++j) {
    if (!wanted(cls_single_code(r, j))) continue;
    if (!holds()) return;
    cls_raise_answer(r, j, 0);
    return;
  }
}

// The same for the one answer `code`.
template <class Test>
void raise_listed(GlyphResult* r, UCOD code, int32_t tie, Test holds) {
  raise_listed_if(r, tie, [code](UCOD c) { return c == code; }, holds);
}

}  // namespace

bool cls_two_dots_above(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  const int32_t* first = runs.first;
  const int32_t* last = runs.last;
  // The mark's rows: from the top, rows of a few runs no wider than a third of the glyph,
  // up to a blank row (a mark apart) or the body's first row. The rows of two runs give
  // each dot's columns.
  int32_t lo[2] = {kMaxCols, kMaxCols}, hi[2] = {-1, -1};
  int32_t end = top, n = 0;
  for (; end < h; ++end) {
    n = runs(end);
    if (n == 0 || n > kDotRuns) break;
    bool narrow = true;
    for (int32_t k = 0; k < n; ++k) narrow = narrow && 3 * (last[k] - first[k] + 1) <= w;
    if (!narrow) break;
    if (n == 2)
      for (int32_t k = 0; k < 2; ++k) lo[k] = std::min(lo[k], first[k]), hi[k] = std::max(hi[k], last[k]);
  }
  if (end - top < 2 || 2 * end > h || hi[0] < 0 || hi[0] + 1 >= lo[1]) return false;
  // The body's top row blurred where the dots stand on it may keep a notch between them:
  // two wide runs there, and the body's one run under them.
  if (n == 2 && end + 1 < h) n = runs(end + 1);
  if (n != 0) {
    // Dots joined to the body stand on its top: one run at least half the glyph wide under
    // both of them (a roof's apex, a caron's point, a breve's or a tilde's middle are
    // narrower), and no blank row under it in the upper half (a mark's own wide row).
    if (n != 1 || 2 * (last[0] - first[0] + 1) < w || first[0] > lo[0] || last[0] < hi[1]) return false;
    for (int32_t y = end + 1; 2 * y <= h; ++y)
      if (runs(y) == 0) return false;
  }
  // Each run lies in one dot's columns (widened by a pixel) and leaves the columns between
  // them blank (a roof's apex or a breve's bowl crosses them); each dot's first and last
  // rows and the doubled middles of its ink there.
  int32_t from[2] = {-1, -1}, to[2] = {-1, -1}, mid_top[2] = {0, 0}, mid_end[2] = {0, 0}, mid_before[2] = {0, 0};
  for (int32_t y = top; y < end; ++y) {
    const int32_t m = runs(y);
    int32_t l[2] = {kMaxCols, kMaxCols}, r[2] = {-1, -1};
    for (int32_t k = 0; k < m; ++k) {
      int32_t side = -1;
      for (int32_t d = 0; d < 2; ++d)
        if (first[k] >= lo[d] - 1 && last[k] <= hi[d] + 1) side = d;
      if (side < 0 || (first[k] <= lo[1] - 1 && last[k] >= hi[0] + 1)) return false;
      l[side] = std::min(l[side], first[k]);
      r[side] = std::max(r[side], last[k]);
    }
    for (int32_t d = 0; d < 2; ++d) {
      if (r[d] < 0) continue;
      if (from[d] < 0) from[d] = y, mid_top[d] = l[d] + r[d];
      to[d] = y;
      mid_before[d] = mid_end[d];
      mid_end[d] = l[d] + r[d];
    }
  }
  // Each dot holds two rows at least: a row alone tells no dot from a worn stroke's end.
  if (to[0] - from[0] < 1 || to[1] - from[1] < 1) return false;
  // Side by side: the dots start and end within a row of each other (a worn tilde's halves
  // stand one above the other, and a caron's arms reach down to its point).
  if (std::abs(from[0] - from[1]) > 1 || std::abs(to[0] - to[1]) > 1) return false;
  // Upright: legs that lean together by more than a pixel are a roof's or a caron's. Dots
  // joined to the body blur into its top in their last row, which is left out when they
  // keep two rows above it.
  if (n != 0)
    for (int32_t d = 0; d < 2; ++d)
      if (to[d] - from[d] >= 2) mid_end[d] = mid_before[d];
  const int32_t lean = (mid_end[0] - mid_top[0]) - (mid_end[1] - mid_top[1]);
  return lean >= -2 && lean <= 2;
}

void cls_settle_mark_dots(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (bend_of(first) == kNoBend) return;
  const UCOD base = cs_base_letter(first);
  UCOD dots = 0;
  if (cls_accent_compose(base, kDiaeresisType, &dots) != 0 || dots == 0) return;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kDotsTie; ++j) {
    if (cls_single_code(r, j) != dots) continue;
    if (!cls_two_dots_above(bits, h, w)) return;
    // From beyond the first three the diaeresis pushes one of them out: the last of them
    // with a one-stroke mark on the same letter (the dots belie it; the first answer at
    // most), rather than the third.
    int32_t out = 2;
    if (j > 2)
      for (int32_t k = 0; k < 3; ++k) {
        const UCOD code = cls_single_code(r, k);
        if (bend_of(code) != kNoBend && cs_base_letter(code) == base) out = k;
      }
    cls_raise_answer(r, j, 0);
    for (int32_t k = out + 1; k < 3; ++k) cls_swap_answers(r, k, k + 1);
    return;
  }
}

namespace {

// The tonos form and the form with the dialytika and the tonos of one Greek letter.
struct TonosDots {
  UCOD tonos, dots;
};
constexpr TonosDots kTonosDots[] = {{0x03CD, 0x03B0}, {0x03AF, 0x0390}};

}  // namespace

bool cls_dots_beside_tonos(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || h > kMaxRows || w < 3 || w > kMaxCols) return false;
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows(bits, h, w, &e, &b, &g);
  if (e < 2 || b <= e || 4 * g > w) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t first[kDotRuns], last[kDotRuns];
  int32_t top = 0;
  while (top < e && row_runs(bits + top * words, w, kDotRuns, first, last) == 0) ++top;
  // A tonos is one stroke, steep and narrow: each row holds one run, and the mark is taller
  // than it is wide. The dots beside it leave a row of two runs or more, or, joined to the
  // stroke by a thickened print, widen the mark to five columns and more than its rows.
  int32_t lo = kMaxCols, hi = -1;
  bool apart = false;
  for (int32_t y = top; y < e; ++y) {
    const int32_t n = row_runs(bits + y * words, w, kDotRuns, first, last);
    if (n > kDotRuns) return false;
    apart = apart || n >= 2;
    if (n > 0) lo = std::min(lo, first[0]), hi = std::max(hi, last[n - 1]);
  }
  const int32_t wide = hi - lo + 1;
  return apart || (wide >= 5 && wide > e - top);
}

void cls_settle_tonos_dots(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  for (const TonosDots& p : kTonosDots)
    if (p.tonos == first) {
      raise_listed(r, p.dots, kTonosDotsTie, [&] { return cls_dots_beside_tonos(bits, h, w); });
      return;
    }
}

bool cls_one_stroke_above(const uint32_t* bits, int32_t h, int32_t w, int32_t* shift) {
  *shift = 0;
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  const int32_t* first = runs.first;
  const int32_t* last = runs.last;
  // The mark's rows: one narrow run each, down to the body's first row (one run half the
  // glyph wide or more); a blank row parts a mark that the bends judge.
  int32_t mid_top = 0, mid = 0, dir = 0, end = top;
  for (; end < h; ++end) {
    const int32_t n = runs(end);
    if (n != 1) return false;
    const int32_t len = last[0] - first[0] + 1;
    if (2 * len >= w) break;
    if (3 * len > w) return false;
    const int32_t m = first[0] + last[0];
    if (end == top) {
      mid_top = mid = m;
      continue;
    }
    // One way down: a roof or a caron worn to a blob turns back or stands still.
    const int32_t step = m - mid;
    if (step != 0) {
      const int32_t d = step > 0 ? 1 : -1;
      if (dir != 0 && d != dir) return false;
      dir = d;
    }
    mid = m;
  }
  if (end - top < 3 || 2 * end > h || end >= h) return false;
  *shift = mid - mid_top;
  return *shift >= 4 || *shift <= -4;
}

void cls_settle_joined_stroke(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  const Bend b0 = bend_of(first);
  if (b0 != kCircumflex && b0 != kCaron) return;
  const UCOD base = folded_base(first);
  int32_t shift = 0;
  bool measured = false;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kStrokeTie; ++j) {
    const UCOD code = cls_single_code(r, j);
    const Bend b = bend_of(code);
    if ((b != kAcute && b != kGrave) || folded_base(code) != base) continue;
    if (!measured) {
      measured = true;
      if (!cls_one_stroke_above(bits, h, w, &shift)) return;
    }
    if ((b == kAcute) != (shift < 0)) continue;
    cls_raise_answer(r, j, 0);
    return;
  }
}

bool cls_eth_stroke_above(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  // Down from the top to the body's first row (a run half the glyph wide or more); the
  // last row narrower than a third of the glyph shows where the stroke comes down.
  int32_t lo = -1, hi = -1, y = top;
  for (; y < h; ++y) {
    const int32_t n = runs(y);
    if (n == 0 || n > kDotRuns) return false;  // a mark apart (the split reads it), or noise
    const int32_t l = runs.first[0], r = runs.last[n - 1];
    if (2 * (r - l + 1) >= w) break;
    if (3 * (r - l + 1) < w) lo = l, hi = r;
  }
  if (lo < 0 || y - top < 2 || 2 * y > h) return false;
  // Right of the middle: a roof's legs stand either side of it, a tilde's or a macron's
  // ends as well, and an eth's stroke runs down into the bowl's right shoulder.
  return lo + hi >= w + 1;
}

void cls_settle_eth(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  // An O with a mark above. The slashed O's stroke crosses its body; a tilde joined to the
  // body comes down right of the middle as the eth's stroke does, so both are left alone.
  if (first == kCapitalOSlash || first == kSmallOSlash || first == 'O' || first == 'o') return;
  if (folded_base(first) != 'o' || bend_of(first) == kTilde) return;
  raise_listed(r, kSmallEth, kEthTie, [&] { return cls_eth_stroke_above(bits, h, w); });
}

bool cls_arched_top(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top) || top + 5 > h) return false;
  // The top row a stroke across (three pixels or more: no speck of noise), starting two
  // pixels or more right of where the four rows under it reach left: the top bends down
  // into the stem. A B's stem stands straight up into its top bar, or leans (italic) a
  // pixel a row at most.
  const int32_t n = runs(top);
  if (n == 0 || runs.last[std::min(n, kDotRuns) - 1] - runs.first[0] + 1 < 3) return false;
  const int32_t left = runs.first[0];
  int32_t least = w;
  for (int32_t y = top + 1; y < top + 5; ++y) {
    if (runs(y) == 0) return false;
    least = std::min(least, runs.first[0]);
  }
  return left - least >= 2;
}

void cls_settle_sharp_s(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2 || cls_single_code(r, 0) != kCapitalB) return;
  raise_listed(r, kSharpS, kSharpSTie, [&] { return cls_arched_top(bits, h, w); });
}

bool cls_ring_above(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  int32_t end = 0, body = 0;
  if (!mark_apart_from_body(runs, h, top, &end, &body)) return false;
  // A hole: a row of two runs whose gap a run covers in a row above and in a row below.
  auto covered = [&](int32_t from, int32_t to, int32_t g0, int32_t g1) {
    for (int32_t y = from; y < to; ++y) {
      const int32_t n = std::min(runs(y), kDotRuns);
      for (int32_t k = 0; k < n; ++k)
        if (runs.first[k] <= g0 && runs.last[k] >= g1) return true;
    }
    return false;
  };
  for (int32_t y = top + 1; y + 1 < end; ++y) {
    if (runs(y) != 2) continue;
    const int32_t g0 = runs.last[0] + 1, g1 = runs.first[1] - 1;
    if (covered(top, y, g0, g1) && covered(y + 1, end, g0, g1)) return true;
  }
  return false;
}

void cls_settle_ring(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (bend_of(first) == kNoBend) return;
  UCOD ring = 0;
  switch (cs_base_letter(first)) {
    case 'A': ring = kCapitalARing; break;
    case 'a': ring = kSmallARing; break;
    case 'U': ring = kCapitalURing; break;
    case 'u': ring = kSmallURing; break;
    default: return;
  }
  raise_listed(r, ring, kRingTie, [&] { return cls_ring_above(bits, h, w); });
}

bool cls_bar_across_ascender(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  // The extent of each row in the upper 45 % of the ink: the ascender over the bowl.
  const int32_t rows = (h - top) * 45 / 100;
  if (rows < 5) return false;
  int32_t wide[kMaxRows], order[kMaxRows];
  for (int32_t k = 0; k < rows; ++k) {
    const int32_t n = runs(top + k);
    if (n == 0 || n > kDotRuns) return false;
    wide[k] = order[k] = runs.last[n - 1] - runs.first[0] + 1;
  }
  std::nth_element(order, order + rows / 2, order + rows);
  const int32_t stem = order[rows / 2];
  // A bar: a row two pixels or more wider than the stem, under two rows of the stem's own
  // width (a top serif or a flag widens row by row from the top), and the stem again one
  // or two rows under it (a bowl's top stays wide).
  for (int32_t i = 2; i + 1 < rows; ++i) {
    if (wide[i] < stem + 2 || std::abs(wide[i - 1] - stem) > 1 || std::abs(wide[i - 2] - stem) > 1) continue;
    if (wide[i + 1] <= stem + 1 || (i + 2 < rows && wide[i + 2] <= stem + 1)) return true;
  }
  return false;
}

void cls_settle_barred_d(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2 || cls_single_code(r, 0) != kSmallD) return;
  raise_listed(r, kSmallDStroke, kBarTie, [&] { return cls_bar_across_ascender(bits, h, w); });
}

bool cls_vee_above(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top) || runs(top) != 2) return false;
  const int32_t left = runs.first[0], right = runs.last[1];
  // Down to the body's first row (one run half the glyph wide or more): rows of the two
  // legs, then rows of one run between the legs' outer edges (the point), never the legs
  // again. A roof starts with one run; dots keep two runs down to the body.
  bool point = false;
  int32_t y = top + 1;
  for (; y < h; ++y) {
    const int32_t n = runs(y);
    if (n == 0 || n > 2) return false;
    if (n == 1 && 2 * (runs.last[0] - runs.first[0] + 1) >= w) break;
    if (n == 2) {
      if (point) return false;
      continue;
    }
    if (runs.first[0] <= left || runs.last[0] >= right) return false;
    point = true;
  }
  return point && y < h && 2 * y <= h;
}

void cls_settle_joined_caron(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (bend_of(first) != kCircumflex) return;
  const UCOD base = folded_base(first);
  raise_listed_if(
      r, kStrokeTie, [&](UCOD c) { return bend_of(c) == kCaron && folded_base(c) == base; },
      [&] { return cls_vee_above(bits, h, w); });
}

bool cls_arch_under_mark(const uint32_t* bits, int32_t h, int32_t w) {
  RowRuns runs;
  int32_t top = 0;
  if (!runs_from_top(bits, h, w, &runs, &top)) return false;
  // A mark apart, then the body's first two rows.
  int32_t end = 0, body = 0;
  if (!mark_apart_from_body(runs, h, top, &end, &body) || body + 1 >= h) return false;
  // An n's arch: its top row one run across three fifths of the glyph or more, and the row
  // under it as wide. A u's stems stand apart up to its top.
  if (runs(body) != 1 || 5 * (runs.last[0] - runs.first[0] + 1) < 3 * w) return false;
  const int32_t n = runs(body + 1);
  return n >= 1 && n <= kDotRuns && 5 * (runs.last[n - 1] - runs.first[0] + 1) >= 3 * w;
}

void cls_settle_arched_body(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || r->count < 2) return;
  if (cs_base_letter(cls_single_code(r, 0)) != kSmallU) return;
  raise_listed_if(
      r, kArchTie, [](UCOD c) { return c != kSmallN && cs_base_letter(c) == kSmallN; },
      [&] { return cls_arch_under_mark(bits, h, w); });
}
