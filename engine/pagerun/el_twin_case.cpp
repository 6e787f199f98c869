#include "engine/pagerun/el_twin_case.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/el_access.h"

namespace {

constexpr int32_t kSideRefs = 3;      // x-height letters taken on each side of a glyph
constexpr int32_t kTwinMargin = 16;   // score gap within which the twin stays in question
constexpr int32_t kMarkReach = 8;     // marked references within this many x-heights

// Twins with an acute, grave, circumflex or caron above (small, capital): their tops are
// the mark's, so they stand against the marks of other small letters.
struct MarkedTwin {
  UCOD small, capital;
};
constexpr MarkedTwin kMarkedTwins[] = {
    {0xF3, 0xD3}, {0xF2, 0xD2}, {0xF4, 0xD4}, {0xF5, 0xD5}, {0xFA, 0xDA}, {0xF9, 0xD9}, {0xFB, 0xDB},
    {0xFD, 0xDD}, {0xED, 0xCD}, {0xEC, 0xCC}, {0xEE, 0xCE}, {0x15B, 0x15A}, {0x17A, 0x179},
    {0x161, 0x160}, {0x17E, 0x17D}, {0x10D, 0x10C}, {0x107, 0x106}};
const MarkedTwin* marked_twin(UCOD c) {
  for (const MarkedTwin& t : kMarkedTwins)
    if (t.small == c || t.capital == c) return &t;
  return nullptr;
}
// Small letters without twins under such a mark: á à â ã é è ê ě ń ň ŕ ř.
bool mark_ref(UCOD c) {
  switch (c) {
    case 0xE1: case 0xE0: case 0xE2: case 0xE3: case 0xE9: case 0xE8: case 0xEA:
    case 0x11B: case 0x144: case 0x148: case 0x155: case 0x159:
      return true;
    default:
      return false;
  }
}

bool twin_shaped_small(UCOD c) {
  switch (c) {
    case 'c': case 'o': case 'p': case 's': case 'u': case 'v': case 'w': case 'x': case 'y': case 'z':
      return true;
    default:
      return false;
  }
}
bool twin_shaped(UCOD c) { return twin_shaped_small(c) || (c >= 'A' && c <= 'Z' && twin_shaped_small(UCOD(c | 0x20))); }
// The degree sign is an o raised to the capitals' top: it stands as the o's capital form.
constexpr UCOD kDegree = 0xB0;
UCOD other_case(UCOD c) {
  if (const MarkedTwin* t = marked_twin(c)) return c == t->small ? t->capital : t->small;
  if (c == kDegree) return 'o';
  return c >= 'a' ? UCOD(c - 0x20) : UCOD(c + 0x20);
}
bool raised_form(UCOD c) {
  if (const MarkedTwin* t = marked_twin(c)) return c == t->capital;
  return c < 'a' || c == kDegree;
}
// x-height letters without marks or twins: their tops mark the line's x-height.
bool x_height_ref(UCOD c) { return c == 'a' || c == 'e' || c == 'm' || c == 'n' || c == 'r'; }
// Flat-topped capitals without a small twin: their tops mark a line of capitals.
bool capital_ref(UCOD c) {
  switch (c) {
    case 'B': case 'D': case 'E': case 'F': case 'H': case 'K': case 'L': case 'M': case 'N': case 'R': case 'T':
      return true;
    default:
      return false;
  }
}

UCOD single_code(const UCOD* t) { return t && t[0] && !t[1] ? t[0] : 0; }

int32_t median(std::vector<int32_t>& v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// An element in question: its current twin-shaped code and the index of its case twin.
struct TwinElement {
  int32_t twin_alt = -1;
  int32_t capital = 0;  // 1 when the current reading is the capital
  int32_t votes[2] = {0, 0};  // small, capital
};

int32_t twin_alternative(DecisionContext* ctx, uint8_t* e) {
  const UCOD c = single_code(el_cur_text(ctx, e));
  if (!twin_shaped(c) && c != kDegree && !marked_twin(c)) return -1;
  const int32_t cur = el_cur_alt(e);
  for (int32_t a = 0; a < el_alt_count(e); ++a)
    if (a != cur && single_code(el_alt_text(ctx, e, a)) == other_case(c) &&
        el_alt_score(e, a) <= el_cur_score(e) + kTwinMargin)
      return a;
  return -1;
}

}  // namespace

int32_t el_twin_case_vote(const TwinGlyph* line, int32_t n, int32_t i) {
  if (i < 0 || i >= n) return 0;
  // Median top and height of the nearest glyphs of one role; false with fewer than two.
  // Glyphs farther than `reach` pixels to either side are passed over (0: any).
  auto reference = [&](int8_t role, int32_t* top, int32_t* height, int32_t reach = 0) {
    std::vector<int32_t> tops, heights;
    for (int32_t step : {-1, 1}) {
      int32_t taken = 0;
      for (int32_t k = i + step; k >= 0 && k < n && taken < kSideRefs; k += step) {
        if (reach > 0 && std::abs(line[k].x0 - line[i].x0) > reach) break;
        if (line[k].role != role) continue;
        tops.push_back(line[k].y0);
        heights.push_back(line[k].y1 - line[k].y0);
        ++taken;
      }
    }
    if (tops.size() < 2) return false;
    *top = median(tops);
    *height = median(heights);
    return true;
  };
  const TwinGlyph& g = line[i];
  const int32_t h = g.y1 - g.y0;
  int32_t top = 0, x = 0;
  if (g.role == kTwinMarkedCandidate) {
    // Against the marks of small letters near it (where the line's slope cannot part them).
    int32_t mark_top = 0, mark_height = 0;
    if (!reference(kTwinRefX, &top, &x) || x < 4 || 2 * h < x ||
        !reference(kTwinRefMark, &mark_top, &mark_height, kMarkReach * x))
      return 0;
    const int32_t raise = mark_top - g.y0;
    if (5 * raise >= x) return 1;
    if (10 * std::abs(raise) <= x) return -1;
    return 0;
  }
  if (reference(kTwinRefX, &top, &x)) {
    if (x < 4 || 2 * h < x) return 0;
    const int32_t raise = top - g.y0;  // how far the glyph reaches above the x-height
    if (5 * raise >= x) return 1;
    if (10 * raise <= x) return -1;
    return 0;
  }
  int32_t cap = 0;
  if (!reference(kTwinRefCap, &top, &cap) || cap < 6 || 2 * h < cap) return 0;
  const int32_t drop = g.y0 - top;  // how far the glyph's top stands below the capitals'
  if (10 * drop <= cap && 10 * h >= 8 * cap) return 1;
  if (5 * drop >= cap) return -1;
  return 0;
}

void el_settle_twin_case(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<TwinElement> twins(top_id + 1);
  std::vector<int8_t> roles(top_id + 1, kTwinOther);
  bool any = false;
  for (int16_t id : ids) {
    if (id < 0) continue;
    uint8_t* e = el_get(id);
    if (!e || el_alt_count(e) == 0) continue;
    const UCOD c = single_code(el_cur_text(ctx, e));
    if (x_height_ref(c)) roles[id] = kTwinRefX;
    if (capital_ref(c)) roles[id] = kTwinRefCap;
    if (mark_ref(c)) roles[id] = kTwinRefMark;
    const int32_t a = twin_alternative(ctx, e);
    if (a < 0) continue;
    twins[id].twin_alt = a;
    twins[id].capital = raised_form(c) ? 1 : 0;
    roles[id] = marked_twin(c) ? kTwinMarkedCandidate : kTwinCandidate;
    any = true;
  }
  if (!any) return;
  EngineInstance* ins = dec_engine(ctx);
  std::vector<TwinGlyph> line;
  std::vector<int16_t> line_ids;
  auto vote_line = [&]() {
    for (int32_t i = 0; i < static_cast<int32_t>(line.size()); ++i) {
      if (line[i].role != kTwinCandidate && line[i].role != kTwinMarkedCandidate) continue;
      const int32_t v = el_twin_case_vote(line.data(), static_cast<int32_t>(line.size()), i);
      if (v != 0) ++twins[line_ids[i]].votes[v > 0 ? 1 : 0];
    }
    line.clear();
    line_ids.clear();
  };
  while (p < end) {
    int32_t length = 1;
    const uint16_t w = dec_stream_item(&p, 0, 1, &length);
    p += std::min<std::ptrdiff_t>(length, end - p);
    if (w & 0x8000) {
      if (w == kTagLineEnd || w == kTagCellLineEnd || (w & 0xFF00) == kTagZone) vote_line();
      continue;
    }
    const int32_t id = res_char_element(ins, static_cast<int16_t>(w));
    int16_t box[4] = {0, 0, 0, 0};
    if (id < 0 || id > top_id || res_char_box(ins, static_cast<int16_t>(w), box) < 0) continue;
    line.push_back(TwinGlyph{box[0], box[1], box[2], box[3], roles[id]});
    line_ids.push_back(static_cast<int16_t>(id));
  }
  vote_line();
  for (int32_t id = 0; id <= top_id; ++id) {
    const TwinElement& t = twins[id];
    if (t.twin_alt < 0 || t.votes[1 - t.capital] <= 2 * t.votes[t.capital]) continue;
    uint8_t* e = el_get(id);
    if (!e) continue;
    el_upd_cur_alt(e, kElSet, t.twin_alt);
    el_save_cur_alt(ctx, e);
  }
}
