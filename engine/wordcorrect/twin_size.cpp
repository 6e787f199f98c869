// Twin letters by size: a letter whose two cases have one shape (C O S U V W X Z, their
// small forms, Greek and Cyrillic twins) is weighed against the word's tall, x-height and
// other reference cells, its neighbours, the reference heights carried from word to word
// and the element's case tallies. Lower and upper points are counted; the side with more
// points decides the reading and the cell's case state, which the height steps of the
// ambiguity pass carry on to undecided neighbours. The size rule divides by the tall
// height and the run extent: it is skipped while either is unknown (0), as on the first
// word of a zone before any tall letter was measured.
#include <cstdlib>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kRefReach = 6;
constexpr int32_t kNearReach = 3;
constexpr int32_t kExtentRatioMax = 5;   // run extent over the tall height: beyond, no size rule
constexpr UCOD kDotlessI = 305, kIAcute = 237;
constexpr uint32_t kOtherMarkBit = 0x10000000;

// Tall comparison: -1 lower, 1 upper, 0 nothing; *keep_off set when the tops nearly agree.
int32_t tall_compare(const WordCell& c, const WordCell& r, int32_t cu, bool* keep_off) {
  if (std::abs(c.bottom_gap - r.bottom_gap) > 2 * cu) return 0;
  if (r.top >= c.top) return 1;
  const int32_t below = c.top - r.top;
  if (below > cu) return std::abs(c.height - r.height) > cu ? -1 : 0;
  if (below >= cu - 2) *keep_off = true;
  return std::abs(c.height - r.height) > cu ? 0 : 1;
}

// x-height comparison: -1 lower, 1 upper, 0 nothing.
int32_t x_compare(const WordCell& c, const WordCell& x, int32_t cu, bool* keep_off) {
  const int32_t dg = c.bottom_gap - x.bottom_gap, dt = c.top - x.top;
  if (std::abs(dg) > cu && dg > 0) return 0;
  if (std::abs(dt) > cu) return dt < 0 ? 1 : 0;
  if (2 * dt < cu && 2 * dg + cu < 0) *keep_off = true;
  if (std::abs(c.height - x.height) <= cu) return -1;
  if (x.class_word & class_word::kCaseAmbiguous) return c.height - x.height > 2 * cu ? 1 : 0;
  return c.height <= x.height ? -1 : 0;
}

// A one-code reading with reading class bit 0x20 whose code carries the accent flag.
bool accented_twin(DecisionContext* ctx, const WordCell& c) {
  return c.text[0] && !c.text[1] && (c.reading_class & reading_class::kTwinShape) &&
         (dec_code_flags(ctx, c.text[0]) & reading_class::kAccented);
}

bool first_upper(DecisionContext* ctx, const UCOD* t) { return t[0] && (dec_char_class(ctx, t[0]) & kCcUpper); }
bool last_upper(DecisionContext* ctx, const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n > 0 && (dec_char_class(ctx, t[n - 1]) & kCcUpper);
}

// The height h of the run (pixels) on the cell's 0-128 scale, at most 128.
int32_t on_scale(int32_t h, int32_t extent) {
  const int32_t v = (h * 128 + extent / 2) / extent;
  return v > 128 ? 128 : v;
}

}  // namespace

int32_t amb_twin_size(DecisionContext* ctx, WordCell* cell, WordBuffer* buf, PageWordRecord* rec) {
  WordCell& c = *cell;
  const int32_t cu = amb_unit(ctx), T = c.top, G = c.bottom_gap, H = c.height, pos = buf->position;
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e) return 0;
  int32_t L = 0, U = 0;
  bool keep_off = false, size_rule = false, capital_skipped = false, lower_mark = false, upper_mark = false;
  // 1. Kept values that contradict the word's own reference heights give way to them.
  if (buf->kept_tall && buf->kept_x && buf->kept_tall <= buf->kept_x && buf->tall_height && buf->x_height &&
      buf->tall_height > buf->x_height) {
    buf->kept_tall = buf->tall_height;
    buf->kept_x = buf->x_height;
    keep_off = true;
  }
  // 2. Digits of this class, and the degree sign.
  if (amb_is(c, '2') || amb_is(c, '5')) return 0;
  int32_t keep = 0;
  if (amb_degree_class(ctx, rec, buf, &keep)) return 1;
  const bool one_code = c.text[0] && !c.text[1];
  // 3. The tall reference.
  int32_t ri = amb_is(c, kDegree) ? -1 : amb_ref_cell(buf, kAmbRefTall, kRefReach);
  const int32_t language = ctx->state->language_index;
  if (ri >= 0 && (language == 30 || language == 68) && amb_is(buf->cells[ri], kDotlessI)) {
    if (c.nearest_refs[0] == kNoRef) c.nearest_refs[0] = static_cast<uint8_t>(ri);
    ri = -1;
  }
  if (ri >= 0) {
    const WordCell& R = buf->cells[ri];
    const int32_t r = tall_compare(c, R, cu, &keep_off);
    if (r < 0) {
      L = 1;
      if (amb_holds(R.text, kIAcute)) keep_off = true;
    } else if (r > 0) {
      U = 1;
    }
    if (c.nearest_refs[0] == kNoRef) {
      const int32_t own = amb_ref_cell(buf, kAmbRefTall, -1);
      const int32_t own_gap = own >= 0 ? buf->cells[own].bottom_gap : 0;
      if (amb_is(c, 'o') && pos > 0 && amb_is(buf->cells[pos - 1], 'n') && std::abs(G - R.bottom_gap) > cu &&
          2 * G > 128 - own_gap && dec_allowed(ctx, kDegree)) {
        c.text[0] = kDegree;
        c.sign_code = kDegree;
        el_add_sign_count(ctx, e, kElAdd, kDegree, 1);
        amb_settle(c);
        c.reading_class |= reading_class::kKeep;
        return 0;
      }
      if (U == 0) {
        const WordCell* prev = buf->prev_cell != kNoCell ? &buf->cells[buf->prev_cell] : nullptr;
        const WordCell* next = buf->next_cell != kNoCell ? &buf->cells[buf->next_cell] : nullptr;
        auto fits = [&](const WordCell* n, bool is_next) {
          return (is_next ? first_upper(ctx, n->text) : last_upper(ctx, n->text)) &&
                 std::abs(G - n->bottom_gap) < cu && T - n->top < cu && H + T - n->top - n->height < cu;
        };
        if ((prev || next) && (!prev || fits(prev, false)) && (!next || fits(next, true))) {
          amb_to_case(ctx, c.text, true);
          U = 1;
        }
      }
      if (H >= R.height) ++U;
    }
  }
  // 4. The x-height reference.
  const int32_t xi = amb_ref_cell(buf, kAmbRefX, kRefReach);
  if (xi >= 0) {
    const WordCell& X = buf->cells[xi];
    const int32_t r = x_compare(c, X, cu, &keep_off);
    if (r < 0) {
      ++L;
      if (accented_twin(ctx, X)) keep_off = true;
    } else if (r > 0) {
      ++U;
      if (X.class_word & class_word::kCaseAmbiguous) size_rule = true;
    }
  }
  // 5. The other reference.
  const int32_t oi = amb_ref_cell(buf, kAmbRefOther, kRefReach);
  if (oi >= 0) {
    const WordCell& O = buf->cells[oi];
    uint16_t oc = static_cast<uint16_t>(O.reading_class & ~reading_class::kKeep);
    if (oc & reading_class::kFullHeight)
      oc = reading_class::kFullHeight;
    else if (oc & reading_class::kAscender)
      oc = reading_class::kAscender;
    const int32_t dt = T - O.top, dg = G - O.bottom_gap, dh = H - O.height;
    switch (oc) {
      case 2:
      case 1024:
        if (std::abs(dt) <= cu && !amb_is(O, '/')) ++U;
        break;
      case 8:
      case 64: {
        const int32_t r = tall_compare(c, O, cu, &keep_off);
        if (r < 0) ++L;
        if (r > 0) ++U;
        break;
      }
      case 48:
        if (std::abs(dg) <= cu && O.top - T <= cu) {
          ++L;
        } else if (ri < 0) {
          bool unused = false;
          if (x_compare(c, O, cu, &unused) > 0) ++U;
        }
        break;
      case 72:
      case 128:
      case 136:
        if (std::abs(dg) > cu) break;
        if (std::abs(dt) <= cu) {
          if (std::abs(dh) <= cu) ++U;
        } else if (dt > 0 && H < O.height - cu) {
          if (accented_twin(ctx, O) || accented_twin(ctx, c)) keep_off = true;
          if (!(O.mark_word & kOtherMarkBit)) ++L;
        }
        break;
      case 256:
      case 272:
        if (O.text[0] == 'j' && !O.text[1])
          (dt <= cu ? U : L) += 1;
        else if (std::abs(dt) > cu)
          (O.top >= T ? U : L) += 1;
        else
          (std::abs(dg) < cu ? U : L) += 1;
        break;
      case 2048:
        if (O.text[0] != 't') break;
        (dt < 3 ? U : L) += 1;
        if (xi < 0 && ri < 0 && c.run_extent > 0) {
          if (buf->kept_tall && H >= on_scale(buf->kept_tall, c.run_extent) - cu) ++U;
          if (buf->kept_x && H <= on_scale(buf->kept_x, c.run_extent) + cu) ++L;
        }
        break;
      case 0x4000:
      case 0x4010:
      case 0x4020: {
        const int32_t A = el_cur_vote_a(ctx, e), B = el_cur_vote_b(ctx, e);
        if (A >= 1 && B == 0) {
          ++L;
          lower_mark = true;
        } else if (A == 0 && B > 0) {
          ++U;
          upper_mark = true;
        }
        if (std::abs(oi - pos) <= kNearReach) {
          if (amb_holds(O.text, 't') && !cc_all_upper(ctx, O.text)) {
            if (O.top >= T) {
              ++U;
              if (lower_mark) --L;
            } else {
              if (upper_mark) --U;
              ++L;
            }
          } else {
            (3 * dt <= cu ? U : L) += 1;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  // 6. Size rule switch and the two-cell words.
  if (L == U) {
    size_rule = true;
    if (buf->length == 2 && wa_has_element(buf->cells[0]) && wa_has_element(buf->cells[1]) && L == 0) {
      const WordCell& o = buf->cells[pos == 0 ? 1 : 0];
      const bool upper_first = first_upper(ctx, o.text);
      const bool twin = (o.reading_class & reading_class::kTwinShape) != 0;
      const bool below = (o.reading_class & reading_class::kBelowLine) != 0;
      const int32_t dt = T - o.top;
      int32_t which = 0;  // a, b, c, d
      if (pos == 0 && twin) which = 1;
      else if (pos == 0 && below && upper_first) which = 2;
      else if (pos == 1 && below && upper_first && std::abs(G - o.bottom_gap) <= cu) which = 3;
      else if (pos == 1 && twin) which = 4;
      if (which) {
        if (std::abs(dt) >= cu) {
          size_rule = false;
          (dt < 1 ? U : L) += 1;
        } else if (which == 2 || which == 3) {
          ++U;
          size_rule = false;
        }
      }
    }
  }
  // 7. Size rule: the cell against the tall height and the x-height on its run's scale.
  int32_t k = buf->kept_tall ? buf->kept_tall : buf->tall_height;
  int32_t x = buf->kept_x ? buf->kept_x : buf->x_height;
  if (rec->flags_a & word_a::kZoneFirst) k = x = 0;
  const int32_t ext = c.run_extent;
  if (k != 0 && ext != 0) {
    if (ext / k > kExtentRatioMax) {
      size_rule = false;
      keep_off = true;
    }
    if (size_rule) {
      int32_t K = (k * 128 + ext / 2) / ext;
      bool skip = false;
      if (K > 128) {
        if (K > 2 * cu + 128) ++L;
        if (buf->length >= 2) {
          keep_off = true;
          skip = capital_skipped = true;
        }
        K = 128;
      }
      if (!skip && !keep_off) (K - H > cu ? L : U) += 1;
      const int32_t M = on_scale(x, ext);
      if (!keep_off) (H - M > cu ? U : L) += 1;
    }
  }
  // 8. The cell's own reference heights.
  if (one_code && L == 0 && U == 0) {
    const int32_t xr = amb_ref_cell(buf, kAmbRefX, -1), tr = amb_ref_cell(buf, kAmbRefTall, -1);
    const int32_t dx = xr >= 0 ? std::abs(xr - pos) : 0, dtall = tr >= 0 ? std::abs(tr - pos) : 0;
    if (xr >= 0 && H - buf->cells[xr].height <= cu && tr >= 0 && dtall >= dx) L = 1;
    if (tr >= 0 && buf->cells[tr].height - H <= cu && (xr < 0 || dx >= dtall)) ++U;
  }
  // 9. The element's case tallies.
  const int32_t A = el_cur_vote_a(ctx, e), B = el_cur_vote_b(ctx, e), use = el_use_count(e);
  if (L == U && L > 0) {
    if (B > A && !upper_mark) {
      ++U;
      keep_off = true;
    } else if (A > B && !lower_mark) {
      ++L;
    }
  } else if (L == 0 && U == 0) {
    if (A > B)
      L = 1;
    else if (B > A && ((B > use / 2 && use > 100) || B > 9 || use <= 30))
      U = 1;
  }
  // 10. Decision.
  if (keep) {
    c.case_state = kCaseBoth;
    return 0;
  }
  const int32_t neighbour = pos == 0 ? 1 : pos - 1;
  const bool has_neighbour = neighbour < buf->length && neighbour != pos && wa_has_element(buf->cells[neighbour]);
  if (L > U) {
    if (!amb_is(c, '2') && !amb_is(c, '5')) amb_to_case(ctx, c.text, false);
    amb_vote(ctx, buf, false, 1);
    if (c.sign_code && (dec_char_class(ctx, c.sign_code) & kCcDigit)) c.sign_code = 0;
    if (has_neighbour && buf->cells[neighbour].nearest_refs[0] == kNoRef)
      buf->cells[neighbour].nearest_refs[0] = static_cast<uint8_t>(pos);
    if (!keep_off) c.reading_class |= reading_class::kKeep;
    c.case_state = kCaseLower;
    c.cell_flags |= kCellCaseDecided;
    c.class_word |= class_word::kCaseEvident;
    return 16;
  }
  if (U > L) {
    amb_to_case(ctx, c.text, true);
    amb_vote(ctx, buf, true, 1);
    if (has_neighbour && buf->cells[neighbour].nearest_refs[1] == kNoRef)
      buf->cells[neighbour].nearest_refs[1] = static_cast<uint8_t>(pos);
    if (!keep_off) c.reading_class |= reading_class::kKeep;
    if (!capital_skipped) {
      c.case_state = kCaseUpper;
      c.class_word |= class_word::kCaseEvident;
    }
    return 8;
  }
  c.case_state = kCaseBoth;
  return 0;
}

int32_t amb_twin_letter(DecisionContext* ctx, WordBuffer* buf, int32_t*, PageWordRecord* rec) {
  WordCell& c = wa_cur(buf);
  if (!(c.cell_flags & cell_flag::kMixedTwins)) amb_twin_size(ctx, &c, buf, rec);
  const UCOD s = c.sign_code;
  if (s && c.text[0] && !c.text[1] && s != c.text[0] && s != kDegree && !(dec_char_class(ctx, s) & kCcDigit) &&
      (dec_char_class(ctx, s) & kCcLetter)) {
    const bool lower = (dec_char_class(ctx, c.text[0]) & kCcLower) != 0;
    const UCOD to = lower ? dec_lower(ctx, c.text[0]) : dec_upper(ctx, c.text[0]);
    if (dec_allowed(ctx, to)) c.sign_code = to;
  }
  return 0;
}
