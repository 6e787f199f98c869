// The line driver: runs every correction pass of a page in a fixed order (the line pass
// over each zone's words, the page passes of word correction, the brace and short-word
// case pass, the joining of letter-spaced words), with the lexicon search state set up
// around them and released whatever the passes return. The brace pass pairs unmatched
// brackets across words and repairs a brace read for a parenthesis; the short-word case
// repair lowers the later letters of a short word whose first letter alone is tall; the
// spaced-word join merges a run of words separated by gaps no wider than the letters'
// own spacing when the joined word is found in a lexicon.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/pagerun/page_run.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/lexicon/lex_longest.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/page_passes.h"
#include "engine/wordcorrect/word_fixes.h"
#include "engine/wordcorrect/word_recheck.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_search.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kLineWords = 128;     // words collected for one line of the join
constexpr int32_t kJoinSpanMax = 26;    // stream words of a joined span
constexpr int32_t kGapClip = 511;
constexpr int32_t kProgressEvery = 20;  // records between progress reports
constexpr int32_t kCharCodes = 15;

// Flags of the word passes that these passes read.
constexpr uint32_t kCOpenBracket = 0x20, kCCloseBracket = 0x40, kCParen = 0x80, kCBrace = 0x100;
constexpr uint32_t kACaseChecked = 0x80000, kACaseSettled = 0x100000;
constexpr uint32_t kALineEnd = 0x1000000;
constexpr uint32_t kAJoined = 0x08, kALexiconForm = 0x0100, kA0400 = 0x0400, kADelta = 0x6000;
constexpr uint32_t kBScriptShift = 22, kBScriptMask = 0x7u << kBScriptShift;
constexpr uint32_t kBInternet = 0x80000000u, kBJoined = 0x40000000u;
constexpr uint32_t kBufferLexiconFlag = 0x10;

const uint16_t* stream(const DecisionContext* ctx) { return ctx->state->stream_words + 2; }
WordBuffer* buffer0(DecisionContext* ctx) { return static_cast<WordBuffer*>(ctx->state->word_buffers[0].ptr); }

// ratio(x, y): x against y in 1/128, 128 equal.
int32_t ratio(int32_t x, int32_t y) { return y == 0 ? 0 : (x * 128 + y / 2) / y; }
int32_t ratio_small_large(int32_t a, int32_t b) { return a < b ? ratio(a, b) : ratio(b, a); }

// ---- line pass ----

int32_t word_line_pass(DecisionContext* ctx, PageWordRecord* r, WordBuffer* b) {
  DecisionState* s = ctx->state;
  wa_buffer_begin(b, static_cast<int32_t>(r->number), 1);
  wa_word_unpack(ctx, r, b);
  page_count_flagged_elements(ctx, r, b);
  int32_t result = 0;
  if (s->options & kDecOptLexicon) {
    result = lex_lookup_all(ctx, r, b, 0, 0x6008, 1, 0);
    if (result < 0) return dec_fail(0x7030);
    if (s->greek_lexicon || s->cyrillic_lexicon) {
      wa_word_unpack(ctx, r, b);
      wa_word_refresh_geometry(ctx, b);
      lex_load_readings(ctx, b);
      wa_word_text(ctx, b);
      wfix_choose_alphabet(ctx, r, b, 0);
    } else {
      r->flags_b = (r->flags_b & ~kBScriptMask) | (1u << kBScriptShift);
    }
  }
  if (s->options & kDecOptRecheck) result = wfix_word_recheck(ctx, r, b);
  if ((s->options & kDecOptWordClass) && r->code_count > 1)
    r->word_class = static_cast<uint8_t>(wfix_word_mean_char_score(ctx, b));
  return result;
}

int32_t zone_pass(DecisionContext* ctx, const PageZoneRecord* z) {
  PageWordRecord* words = dec_words(ctx);
  int32_t result = 0;
  for (int32_t i = z->first_word; i < z->first_word + z->word_count && i < ctx->state->word_count; ++i) {
    if (i % kProgressEvery == 0 && dec_report_progress(ctx) < 0) return -2;
    result = word_line_pass(ctx, words + i, buffer0(ctx));
    if (result < 0) return dec_fail(0x7032);
  }
  return result;
}

int32_t page_passes(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const int32_t count = s->word_count;
  for (const PageZoneRecord* z = s->zone_head; z; z = z->next) {
    const int32_t r = zone_pass(ctx, z);
    if (r < 0) {
      if (r != -2) dec_err(0x7034);
      return r;
    }
  }
  wfix_word_value_mean(ctx, nullptr);
  page_unpack_all_words(ctx, count);
  // The page passes in their fixed order, each with the code reported when it fails (0:
  // none); the page word loop reports only -1.
  const struct {
    int32_t (*pass)(DecisionContext*, int32_t);
    int32_t code;
    bool run;
  } passes[] = {
      {[](DecisionContext* c, int32_t) { return alt_page_pass(c, 16); }, 0xAA0B, true},
      {[](DecisionContext* c, int32_t) { return page_word_value_histogram(c); }, 0, true},
      {[](DecisionContext* c, int32_t) { return lex_candidates_setup(c); }, 0, true},
      {page_second_word_loop, 0xAA0F, true},
      {dec_brace_pass, 0xAA10, s->learning != 0},
      {dec_spaced_join_pass, 0xAA11, true},
      {page_word_loop, 0xAA0E, true},
      {dec_doubtful_char_pass, 0, true},
      {dec_sentence_comma_pass, 0, true},
      {[](DecisionContext* c, int32_t) { return page_flag_single_code_words(c); }, 0, true},
      {[](DecisionContext* c, int32_t) { return page_keep_flag_in_groups(c); }, 0, true},
      {dec_brace_pass, 0xA812, true},
      {page_mark_flagged_word_codes, 0xA813, true},
  };
  int32_t r = 0;
  for (const auto& p : passes) {
    if (!p.run) continue;
    r = p.pass(ctx, count);
    if (r < 0) {
      if (p.code && (p.pass != page_word_loop || r == -1)) dec_err(p.code);
      return r;
    }
  }
  return r;
}

// ---- characters of a word record ----

// Calls f(character number) for each character of the record, in order, until f is false.
template <typename F>
void each_char(DecisionContext* ctx, const PageWordRecord* r, F f) {
  const uint16_t* w = stream(ctx) + r->code_offset;
  for (int32_t k = 0; k < r->code_count; ++k)
    if (!(w[k] & 0x8000) && !f(static_cast<int16_t>(w[k]))) return;
}

int32_t write_text(DecisionContext* ctx, int16_t n, UCOD* text, int16_t value) {
  if (text[0] == 0) text[0] = kElSubstitute;
  return res_char_set_text_value(dec_engine(ctx), n, text, value) < 0 ? dec_fail(0xA278) : 0;
}

// ---- brace pass ----

// Changes the first brace a into b in the word when the element's scores allow it.
int32_t fix_brace(DecisionContext* ctx, const PageWordRecord* r, UCOD a, UCOD b) {
  int32_t result = 0;
  each_char(ctx, r, [&](int16_t n) {
    UCOD text[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(dec_engine(ctx), n, text, &value) < 0) {
      result = dec_fail(0xA279);
      return false;
    }
    UCOD* at = ustr_find_code(text, a);
    if (!at) return true;
    const int32_t handle = res_char_element(dec_engine(ctx), n);
    uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
    const int32_t ib = e ? el_find_alt_with_code(ctx, e, b) : 0;
    if (ib == 0) return true;
    const int32_t ia = el_find_alt_with_code(ctx, e, a);
    if (ia == 0) return false;
    const int32_t sb = el_alt_score(e, ib - 1), sa = el_alt_score(e, ia - 1), va = el_alt_delta(e, ia - 1);
    const int32_t d = sb > sa ? sb - sa : sa - sb;
    if (sb < sa || d < (va <= 128 ? 48 : 96)) {
      *at = b;
      result = write_text(ctx, n, text, value) < 0 ? -1 : 1;
    }
    return false;
  });
  return result;
}

int32_t pair_braces(DecisionContext* ctx, int32_t count) {
  PageWordRecord* words = dec_words(ctx);
  PageWordRecord* open = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    PageWordRecord* r = words + i;
    if (r->code_count == 0) continue;
    const uint32_t side = r->flags_c & (kCOpenBracket | kCCloseBracket);
    if (side == kCOpenBracket) {
      open = r;
    } else if (side == kCCloseBracket && open) {
      const uint32_t o = open->flags_c & (kCParen | kCBrace), c = r->flags_c & (kCParen | kCBrace);
      int32_t fixed = 0;
      if (o == c) {
        open = nullptr;
      } else if (o == kCBrace && c == kCParen) {
        fixed = fix_brace(ctx, open, '{', '(');
        open = nullptr;
      } else if (c == kCBrace && o == kCParen) {
        fixed = fix_brace(ctx, r, '}', ')');
        open = nullptr;
      }
      if (fixed < 0) return -1;
    }
  }
  return 0;
}

// The element heights of the record's first letters (all-letter texts), and the largest.
struct Heights {
  int32_t first = 0, second = 0, largest = 0;
  int32_t count = 0;
  int32_t list[kDecMaxWordCodes] = {};
};

Heights letter_heights(DecisionContext* ctx, const PageWordRecord* r) {
  Heights h;
  each_char(ctx, r, [&](int16_t n) {
    UCOD text[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(dec_engine(ctx), n, text, &value) < 0 || text[0] == 0 || !cc_all_letters(ctx, text)) return true;
    const int32_t handle = res_char_element(dec_engine(ctx), n);
    const uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
    const int32_t height = e ? el_height(e) : 0;
    if (h.count == 0) h.first = height;
    if (h.count == 1) h.second = height;
    if (height > h.largest) h.largest = height;
    h.list[h.count++] = height;
    return h.count < kDecMaxWordCodes;
  });
  return h;
}

bool even_heights(const Heights& h, int32_t tol) {
  if (h.first == 0 || h.second == 0) return false;
  for (int32_t i = 2; i < h.count; ++i) {
    const int32_t rf = ratio(h.list[i], h.second);
    if (ratio(h.list[i], h.first) >= 128 - tol || (rf > 128 ? rf - 128 : 128 - rf) >= tol) return false;
  }
  return true;
}

// Lowers every letter after the word's first letter whose lower-case partner is allowed.
int32_t lower_later_letters(DecisionContext* ctx, const PageWordRecord* r) {
  bool seen_letter = false;
  int32_t result = 0;
  each_char(ctx, r, [&](int16_t n) {
    UCOD text[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(dec_engine(ctx), n, text, &value) < 0) {
      result = dec_fail(0xA279);
      return false;
    }
    for (int32_t k = 0; k < kCharCodes && text[k]; ++k) {
      if (!(dec_char_class(ctx, text[k]) & kCcLetter)) continue;
      if (seen_letter) {
        const UCOD l = dec_lower(ctx, text[k]);
        if (dec_allowed(ctx, l)) text[k] = l;
      }
      seen_letter = true;
    }
    if (write_text(ctx, n, text, value) < 0) {
      result = -1;
      return false;
    }
    return true;
  });
  return result;
}

int32_t short_word_case(DecisionContext* ctx, int32_t count) {
  PageWordRecord* words = dec_words(ctx);
  const int32_t tol = dec_param_a(ctx, 1);
  for (int32_t i = 0; i < count; ++i) {
    const PageWordRecord* r = words + i;
    if (r->code_count < 1 || r->code_count > 3) continue;
    if (!(r->flags_a & kACaseChecked) || (r->flags_a & (kWordLastInZone | kACaseSettled))) continue;
    const Heights h = letter_heights(ctx, r);
    if (h.first == 0 || h.second == 0 || ratio(h.second, h.first) >= 128 - tol) continue;
    const PageWordRecord* prev = i > 0 ? r - 1 : nullptr;
    const PageWordRecord* next = i + 1 < count ? r + 1 : nullptr;
    const bool first = (r->flags_a & kWordFirstInZone) != 0;
    if (!first && prev && (prev->flags_a & kWordFirstInZone)) continue;
    const int32_t g = !first && prev && (prev->flags_a & kACaseSettled) ? letter_heights(ctx, prev).largest : 0;
    const int32_t hh = h.largest;
    const int32_t l = next && (next->flags_a & kACaseSettled) ? letter_heights(ctx, next).largest : 0;
    int32_t m = -1;
    if (g == 0) {
      if (next && !(next->flags_a & kWordLastInZone) && (next->flags_a & kACaseSettled) && hh && l)
        m = ratio_small_large(hh, l);
    } else if (hh) {
      const int32_t t = ratio_small_large(g, hh);
      if (l == 0) m = t;
      else if (t < 128 - tol) m = ratio_small_large(hh, l);
    }
    if (m < 0 || m >= 128 - tol || !even_heights(h, tol)) continue;
    if (lower_later_letters(ctx, r) < 0) return -1;
  }
  return 0;
}

// ---- spaced-word joining ----

struct LineWord {
  int32_t record, first_char, last_char, x0, x1, max_gap, mean_gap, spread, gap_before;
};

struct SpacedLine {
  int32_t scanned;
  int32_t n;
  LineWord w[kLineWords];
  int32_t b, a, c;
  int32_t whole;
};

// Inner gaps of a record's characters: the largest, the rounded mean and the spread.
void inner_gaps(DecisionContext* ctx, const PageWordRecord* r, LineWord* lw) {
  int32_t gaps[kDecMaxWordCodes];
  int32_t n = 0, prev_x1 = -1;
  each_char(ctx, r, [&](int16_t c) {
    int16_t box[4] = {};
    if (res_char_box(dec_engine(ctx), c, box) < 0) return true;
    if (prev_x1 >= 0 && n < kDecMaxWordCodes) gaps[n++] = box[0] - prev_x1 > 0 ? box[0] - prev_x1 : 0;
    prev_x1 = box[2];
    return true;
  });
  if (n == 0) {
    lw->max_gap = lw->mean_gap = -1;
    lw->spread = 0xFFFF;
    return;
  }
  int32_t sum = 0, most = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum += gaps[i];
    if (gaps[i] > most) most = gaps[i];
  }
  const int32_t mean = (sum + n / 2) / n;
  int32_t sq = 0;
  for (int32_t i = 0; i < n; ++i) sq += (gaps[i] - mean) * (gaps[i] - mean);
  lw->max_gap = most;
  lw->mean_gap = mean;
  lw->spread = (sq + n / 2) / n;
}

void collect_line(DecisionContext* ctx, int32_t count, SpacedLine* line) {
  PageWordRecord* words = dec_words(ctx);
  line->n = 0;
  while (line->scanned < count && line->n < kLineWords) {
    PageWordRecord* r = words + line->scanned++;
    if (r->code_count == 0) continue;
    LineWord& lw = line->w[line->n++];
    std::memset(&lw, 0, sizeof lw);
    lw.record = static_cast<int32_t>(r - words);
    const uint16_t* s = stream(ctx) + r->code_offset;
    int32_t k = 0;
    while (k < r->code_count - 1 && (s[k] & 0x8000)) ++k;
    lw.first_char = s[k];
    lw.last_char = r->last_char;
    int16_t box[4] = {};
    if (res_char_box(dec_engine(ctx), static_cast<int16_t>(lw.first_char), box) >= 0) lw.x0 = box[0];
    if (res_char_box(dec_engine(ctx), static_cast<int16_t>(lw.last_char), box) >= 0) lw.x1 = box[2];
    inner_gaps(ctx, r, &lw);
    if (r->flags_a & (kWordEndsLine | kWordLastInZone)) break;
  }
}

// Word gaps and the line's means; false when nothing is to be joined.
bool line_gaps(SpacedLine* line) {
  if (line->n <= 2) return false;
  int32_t largest = 0;
  line->w[0].gap_before = -1;
  for (int32_t i = 1; i < line->n; ++i) {
    int32_t g = line->w[i].x0 - line->w[i - 1].x1;
    g = g < 0 ? 0 : (g > kGapClip ? kGapClip : g);
    line->w[i].gap_before = g;
    if (g > largest) largest = g;
  }
  if (largest == 0) return false;
  int32_t sb = 0, sa = 0, k = 0;
  line->c = 0;
  for (int32_t i = 0; i < line->n; ++i) {
    const LineWord& w = line->w[i];
    if (w.mean_gap == -1) continue;
    sb += w.mean_gap;
    sa += w.spread;
    if (w.max_gap > line->c) line->c = w.max_gap;
    ++k;
  }
  line->b = k ? (sb + k / 2) / k : 0;
  line->a = k ? (sa + k / 2) / k : 0;
  for (int32_t i = 0; i < line->n; ++i) {
    LineWord& w = line->w[i];
    if (w.mean_gap == -1) {
      w.mean_gap = line->b;
      w.spread = line->a;
      w.max_gap = line->c;
    }
  }
  return true;
}

bool span_has_table_tags(const uint16_t* s, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    const int32_t hi = s[k] & 0xFF00;
    if (hi == 0xA500 || hi == 0xA600 || hi == 0xA700) return true;
  }
  return false;
}

// The mean cell width plus half the variance of the widths of the joined buffer.
int32_t width_spread(DecisionContext* ctx, const WordBuffer* b) {
  const int32_t n = wa_buffer_cell_count(b);
  int32_t widths[kDecMaxWordCodes];
  int32_t k = 0, sum = 0;
  for (int32_t i = 0; i < n && k < kDecMaxWordCodes; ++i) {
    int16_t box[4] = {};
    const int32_t c = wa_buffer_cell_char(b, i);
    if (c < 0 || res_char_box(dec_engine(ctx), static_cast<int16_t>(c), box) < 0) continue;
    widths[k] = box[2] - box[0];
    sum += widths[k++];
  }
  if (k == 0) return 0;
  const int32_t mean = sum / k;
  int32_t var = 0;
  for (int32_t i = 0; i < k; ++i) var += (widths[i] - mean) * (widths[i] - mean);
  return mean + var / k / 2;
}

// Checks and joins the run of line words [from, to]; negative on a failed lookup.
int32_t try_join(DecisionContext* ctx, SpacedLine* line, int32_t from, int32_t to) {
  DecisionState* s = ctx->state;
  PageWordRecord* words = dec_words(ctx);
  WordBuffer* b = buffer0(ctx);
  for (int32_t i = from; i <= to; ++i) {
    PageWordRecord* r = words + line->w[i].record;
    wa_buffer_begin(b, static_cast<int32_t>(r->number), 0);
    wa_word_unpack(ctx, r, b);
    if (wfix_word_confidence_stats(ctx, r, b) < 0) return 0;
    if ((r->flags_a & kADelta) == 0x2000) {
      r->flags_a &= ~0x2000u;
      if (r->flags_a & kALexiconForm) return 0;
    }
  }
  PageWordRecord& first = words[line->w[from].record];
  PageWordRecord& last = words[line->w[to].record];
  const int32_t start = first.code_offset, span = last.code_offset + last.code_count - start;
  if (span > kJoinSpanMax || span_has_table_tags(stream(ctx) + start, span)) return 0;
  if (!(s->options & kDecOptLexicon)) return 0;
  PageWordRecord tmp = first;
  tmp.code_offset = static_cast<uint16_t>(start);
  tmp.code_count = static_cast<uint16_t>(span);
  tmp.flags_a = (tmp.flags_a | kAJoined) & ~(kALexiconForm | kA0400);
  tmp.sublist_marker = -1;
  tmp.choice_marker = 0;
  wa_buffer_begin(b, static_cast<int32_t>(tmp.number), 0);
  wa_word_unpack(ctx, &tmp, b);
  int32_t r = lex_lookup_all(ctx, &tmp, b, 0, 0xC080, 0, 0);
  tmp.flags_a &= ~(kALexiconForm | kA0400);
  if (r < 0) return r;
  if (r == 0) return 0;
  if (line->whole) {
    int32_t largest = 0;
    for (int32_t i = from + 1; i <= to; ++i)
      if (line->w[i].gap_before > largest) largest = line->w[i].gap_before;
    r = width_spread(ctx, b);
    if (r < largest) return 0;
  }
  if (r <= 0 || (wa_buffer_flags(b) & kBufferLexiconFlag)) return 0;
  // Join: the separators inside the span are dropped from the output.
  uint16_t* sw = ctx->state->stream_words + 2 + start;
  for (int32_t k = 0; k < span; ++k)
    if (sw[k] == 0x81FE || (sw[k] & 0xFF00) == 0x9500) sw[k] = 0x8010;
  last.code_offset = static_cast<uint16_t>(start);
  last.code_count = static_cast<uint16_t>(span);
  last.flags_a = (last.flags_a & ~(kWordStartsLine | kWordFirstInZone)) |
                 (first.flags_a & (kWordStartsLine | kWordFirstInZone));
  last.flags_b = (last.flags_b & ~kBInternet) | (first.flags_b & kBInternet) | kBJoined;
  for (int32_t i = from; i <= to; ++i) {
    PageWordRecord* w = words + line->w[i].record;
    lex_free_result_tree(ctx, w, 1);
    if (i < to) {
      w->code_count = 0;
      w->flags_a &= ~kWordStartsLine;
    }
  }
  return r;
}

int32_t join_line(DecisionContext* ctx, SpacedLine* line) {
  int32_t t = line->b + line->a / 2;
  if (t == 0) t = 1;
  line->whole = line->c == line->b ? 1 : 0;
  int32_t from = 0;
  for (int32_t i = 1; i <= line->n; ++i) {
    const bool breaks = i == line->n || (!line->whole && line->w[i].gap_before >= t);
    if (!breaks) continue;
    if (i - 1 > from) {
      const int32_t r = try_join(ctx, line, from, i - 1);
      if (r < 0) return r;
    }
    from = i;
  }
  return 0;
}

}  // namespace

int32_t dec_line_driver(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (!s->zone_head) return 0;
  int32_t r = lex_candidates_create(ctx);
  if (r < 0) {
    dec_err(0x7033);
    return r;
  }
  lex_lock_all(ctx);
  ng_lock(ctx);
  r = page_passes(ctx);
  if (r == -1) dec_err(0x7035);
  lex_candidates_free(ctx);
  lex_free_result_tree(ctx, dec_words(ctx), s->word_count);
  lex_unlock_all(ctx);
  ng_unlock(ctx);
  return r;
}

// ---- comma before a small word, period before a sentence ----

namespace {

constexpr int32_t kLanguageEnglish = 1, kLanguageGerman = 2, kLanguageFrench = 3;
constexpr int32_t kSentenceWordMax = 48;  // codes of a word the comma pass reads
// A line ending further left of its zone's right edge than twice the height of its last
// word's letters (about four letter widths; a justified line ends at the edge) ends a
// paragraph.
constexpr int32_t kShortLineHeights = 2;

// Abbreviations with a vowel that a small word may follow mid-sentence ("usw. und", "etc.
// and"); the ones without a vowel (bzw, vgl, ggf ...) are known by that.
bool abbreviation(const UCOD* w, int32_t language) {
  static const char* const kGerman[] = {"usw", "etc", "ca", "evtl", "inkl", "sog", "geb", "gem", "max", "min",
                                        "usf", "ebd", "anm", "aufl", "tel", "mio", "mrd", "abb", "kap", "od",
                                        "ugs", "allg", "bes", "einschl", "entspr", "insb", "lat", "engl", "franz",
                                        "nachm", "vorm", "zit", "ausg", "beil", "best", "ehem", "eig", nullptr};
  static const char* const kEnglish[] = {"etc", "ca", "approx", "incl", "resp", "esp", "viz", "al", "fig", "figs",
                                         "no", "nos", "vol", "vols", "ed", "eds", "sec", "ch", "chap", "app",
                                         "max", "min", "inc", "co", "corp", "ave", "dept", "est", "op", "cit",
                                         "ibid", "prof", "rev", "gen", "gov", "jun", "sen", "univ", "misc", nullptr};
  static const char* const kFrench[] = {"etc", "env", "ex", "cf", "ca", "vol", "chap", "fig", "max", "min",
                                        "av", "bd", "ed", "ref", "resp", "mme", "mlle", "sq", "sqq", "op",
                                        "cit", "ibid", "dir", "coll", "trad", "gen", "nat", nullptr};
  const char* const* list = language == kLanguageEnglish ? kEnglish : language == kLanguageFrench ? kFrench : kGerman;
  for (; *list; ++list) {
    const char* a = *list;
    int32_t i = 0;
    while (a[i] && w[i] && (w[i] | 0x20) == static_cast<UCOD>(a[i])) ++i;
    if (!a[i] && !w[i]) return true;
  }
  return false;
}

struct WordChar {
  int16_t n;
  int16_t value;
  UCOD text[kCharTextSize];
};

// The record's characters with their texts; their number, 0 when one cannot be read or
// the word is longer than `max`.
int32_t record_chars(DecisionContext* ctx, const PageWordRecord* r, WordChar* out, int32_t max) {
  int32_t n = 0;
  bool ok = true;
  each_char(ctx, r, [&](int16_t c) {
    if (n >= max) return ok = false;
    WordChar& w = out[n];
    w = WordChar{c, 0, {}};
    if (res_char_text_value(dec_engine(ctx), c, w.text, &w.value) < 0) return ok = false;
    ++n;
    return true;
  });
  return ok ? n : 0;
}

// The record's text (its characters' texts, at most kSentenceWordMax codes) and its last
// character; false when a text cannot be read or the record has no character.
bool record_text(DecisionContext* ctx, const PageWordRecord* r, UCOD* out, int16_t* last) {
  WordChar w[kSentenceWordMax];
  const int32_t n = record_chars(ctx, r, w, kSentenceWordMax);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i)
    for (const UCOD* t = w[i].text; *t && k < kSentenceWordMax; ++t) out[k++] = *t;
  out[k] = 0;
  *last = n > 0 ? w[n - 1].n : -1;
  return n > 0;
}

bool all_of_class(DecisionContext* ctx, const UCOD* w, int32_t n, uint16_t cls) {
  for (int32_t i = 0; i < n; ++i)
    if (!(dec_char_class(ctx, w[i]) & cls)) return false;
  return true;
}

bool has_vowel(DecisionContext* ctx, const UCOD* w, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (dec_char_class(ctx, w[i]) & kCcVowel) return true;
  return false;
}

// The right edge of the record's last character and the height of its tallest; false
// when it has no character.
bool record_extent(DecisionContext* ctx, const PageWordRecord* r, int32_t* right, int32_t* height,
                   int32_t* left = nullptr) {
  bool any = false;
  *height = 0;
  each_char(ctx, r, [&](int16_t c) {
    int16_t box[4];
    if (res_char_box(dec_engine(ctx), c, box) < 0) return any = false;
    if (!any && left) *left = box[0];
    any = true;
    *right = box[2];
    *height = std::max(*height, box[3] - box[1]);
    return true;
  });
  return any;
}

// True when `a` ends a paragraph: it ends its line, and the line stops short of the zone's
// right edge `right` or the next line, starting with `b` (none: the zone ends), does not
// start where a's line (first word `line_first`) does: a term or command name may start the
// next ("vorkommen." before the tag "update").
bool ends_paragraph(DecisionContext* ctx, const PageWordRecord* line_first, const PageWordRecord* a,
                    const PageWordRecord* b, int32_t right) {
  if (!b) return true;
  if (!(a->flags_a & kALineEnd)) return false;
  int32_t end = 0, height = 0, start = 0, next_start = 0, r = 0, h = 0;
  if (!record_extent(ctx, a, &end, &height) || end + kShortLineHeights * height < right) return true;
  return !record_extent(ctx, line_first, &r, &h, &start) || !record_extent(ctx, b, &r, &h, &next_start) ||
         std::abs(next_start - start) * 2 > height;
}

// The word before a period or comma: letters with a small one and a vowel, no abbreviation.
bool sentence_word(DecisionContext* ctx, const UCOD* w, int32_t n) {
  return n >= 2 && all_of_class(ctx, w, n, kCcLetter) && (dec_char_class(ctx, w[n - 1]) & kCcLower) &&
         has_vowel(ctx, w, n) && !abbreviation(w, ctx->state->language_index);
}

// The record's text and its last character, which reads the one code `sign`; its value.
bool ends_in_sign(DecisionContext* ctx, const PageWordRecord* r, UCOD* w, int16_t* last, int16_t* value, UCOD sign) {
  UCOD t[kCharTextSize] = {};
  if (!record_text(ctx, r, w, last)) return false;
  const int32_t n = ustr_len(w);
  return n >= 3 && w[n - 1] == sign && res_char_text_value(dec_engine(ctx), *last, t, value) >= 0 && t[0] == sign &&
         !t[1];
}

// A period is round, as tall as it is wide; a thinned comma that lost its tail keeps a stub
// of it below its head and stands taller than wide.
bool comma_shaped(DecisionContext* ctx, int16_t c) {
  int16_t box[4];
  if (res_char_box(dec_engine(ctx), c, box) < 0) return false;
  return (box[3] - box[1]) * 4 > (box[2] - box[0]) * 5;
}

// Reads the pair: `a` ends in a period that may be a comma, `b` is a small-letter lexicon
// word, and `a` does not end a paragraph. 1 when the period became a comma, 0 not, negative
// on failure.
int32_t comma_before_small_word(DecisionContext* ctx, const PageWordRecord* line_first, const PageWordRecord* a,
                                const PageWordRecord* b, int32_t right) {
  UCOD wa[kSentenceWordMax + 1], wb[kSentenceWordMax + 1];
  int16_t last = -1, last_b = -1, value = 0;
  if (!ends_in_sign(ctx, a, wa, &last, &value, '.') || !record_text(ctx, b, wb, &last_b) ||
      ends_paragraph(ctx, line_first, a, b, right))
    return 0;
  const int32_t na = ustr_len(wa);
  wa[na - 1] = 0;
  if (!sentence_word(ctx, wa, na - 1)) return 0;
  // English and French print a small word after a period more often than German (names of
  // commands and terms, abbreviations): there the glyph must keep a comma's shape too.
  const bool shaped = comma_shaped(ctx, last);
  if (ctx->state->language_index != kLanguageGerman && !shaped) return 0;
  // The next word: small letters (closing punctuation after them) that the lexicon knows;
  // one letter ("a") only after a comma-shaped glyph.
  int32_t nb = 0;
  while (wb[nb] && (dec_char_class(ctx, wb[nb]) & kCcLower)) ++nb;
  for (int32_t i = nb; wb[i]; ++i)
    if (!wfix_is_trailing_punct(ctx, wb[i])) return 0;
  if (nb < (shaped ? 1 : 2)) return 0;
  wb[nb] = 0;
  if (lex_prefix_count(ctx, wb, 0) != nb) return 0;
  const int32_t handle = res_char_element(dec_engine(ctx), last);
  const uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
  static const UCOD kComma[] = {',', 0};
  if (!e || !el_find_alt_text(ctx, e, kComma) || !dec_allowed(ctx, ',')) return 0;
  UCOD comma[] = {',', 0};
  return write_text(ctx, last, comma, value) < 0 ? -1 : 1;
}

// Reads the pair the other way: `a` ends in a comma whose glyph class the classifier reads
// better as a period (a thinned period that matched an apostrophe best, made a comma by its
// low place), and a sentence starts after it: `b` starts with a capital, or `a` ends a
// paragraph (`b` null: the zone ends). 1 when the comma became a period, 0 not, negative on
// failure.
int32_t period_before_sentence(DecisionContext* ctx, const PageWordRecord* line_first, const PageWordRecord* a,
                               const PageWordRecord* b, int32_t right) {
  UCOD wa[kSentenceWordMax + 1], wb[kSentenceWordMax + 1];
  int16_t last = -1, last_b = -1, value = 0;
  if (!ends_in_sign(ctx, a, wa, &last, &value, ',')) return 0;
  const int32_t na = ustr_len(wa);
  if (!sentence_word(ctx, wa, na - 1)) return 0;
  const bool capital = b && record_text(ctx, b, wb, &last_b) && (dec_char_class(ctx, wb[0]) & kCcUpper);
  if (!capital && !ends_paragraph(ctx, line_first, a, b, right)) return 0;
  const int32_t handle = res_char_element(dec_engine(ctx), last);
  const uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
  static const UCOD kPeriod[] = {'.', 0}, kComma[] = {',', 0};
  const int32_t period = e ? el_find_alt_text_index(ctx, e, kPeriod) : -1;
  const int32_t comma = e ? el_find_alt_text_index(ctx, e, kComma) : -1;
  if (period < 0 || comma < 0 || el_alt_score(e, period) >= el_alt_score(e, comma) || !dec_allowed(ctx, '.'))
    return 0;
  UCOD text[] = {'.', 0};
  return write_text(ctx, last, text, value) < 0 ? -1 : 1;
}

}  // namespace

int32_t dec_sentence_commas(DecisionContext* ctx, PageWordRecord* words, int32_t count) {
  const int32_t language = ctx->state->language_index;
  if ((language != kLanguageGerman && language != kLanguageEnglish && language != kLanguageFrench) || !lex_current_slot(ctx))
    return 0;
  int32_t right = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t r = 0, h = 0;
    if (words[i].code_count > 0 && record_extent(ctx, words + i, &r, &h)) right = std::max(right, r);
  }
  int32_t line_first = 0, changed = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (words[i].code_count > 0) {
      // The next word with characters in the zone, if any.
      const PageWordRecord* next = nullptr;
      for (int32_t j = i + 1; j < count && !next; ++j)
        if (words[j].code_count > 0) next = words + j;
      int32_t r = next == words + i + 1 ? comma_before_small_word(ctx, words + line_first, words + i, next, right) : 0;
      if (r == 0) r = period_before_sentence(ctx, words + line_first, words + i, next, right);
      if (r < 0) return -1;
      changed += r;
    }
    if (words[i].flags_a & kALineEnd) line_first = i + 1;
  }
  return changed;
}

int32_t dec_sentence_comma_pass(DecisionContext* ctx, int32_t) {
  DecisionState* s = ctx->state;
  PageWordRecord* words = dec_words(ctx);
  if (!words) return 0;
  for (const PageZoneRecord* z = s->zone_head; z; z = z->next) {
    const int32_t end = std::min<int32_t>(z->first_word + z->word_count, s->word_count);
    if (end > z->first_word && dec_sentence_commas(ctx, words + z->first_word, end - z->first_word) < 0) return -1;
  }
  return 0;
}

// ---- one doubtful character of a word not in the lexicon ----

namespace {

// A character whose reading scores this badly (0 best, 255 worst) is doubtful: the
// classifier found no good match for its shape (a speck or a broken stroke on it).
constexpr int32_t kDoubtfulScore = 100;
constexpr int32_t kLetterWordCells = 3;  // characters of the shortest word the pass mends
constexpr int32_t kLoneGlyphUses = 2;    // uses of an element whose reading a look-alike may replace
// A lone glyph whose reading scores this badly matches it poorly: a speck on or beside a
// letter, or one read as a mark.
constexpr int32_t kSpeckScore = 20;

const uint8_t* char_element(DecisionContext* ctx, const WordChar& c) {
  const int32_t handle = res_char_element(dec_engine(ctx), c.n);
  return handle >= 0 ? el_get(handle) : nullptr;
}

// A character is doubtful when it is unreadable (its glyph matched nothing) or its reading
// scores badly.
bool doubtful(DecisionContext* ctx, const WordChar& c) {
  if (c.text[0] == kElSubstitute && !c.text[1]) return true;
  const uint8_t* e = char_element(ctx, c);
  if (e && el_alt_count(e) == 0) return true;
  const int32_t i = e && c.text[0] ? el_find_alt_text(ctx, e, c.text) : 0;
  return i > 0 && el_alt_score(e, i - 1) >= kDoubtfulScore;
}

// A glyph no other on the page looks like (its element holds it alone or with one more):
// no other word backs its reading.
bool lone_glyph(DecisionContext* ctx, const WordChar& c) {
  const uint8_t* e = char_element(ctx, c);
  return e && el_use_count(e) <= kLoneGlyphUses;
}

// The word's core [*from, *to): leading opening and trailing closing punctuation left out.
void word_core(DecisionContext* ctx, const WordChar* w, int32_t* from, int32_t* to) {
  const auto sign = [&](int32_t i, int32_t (*test)(DecisionContext*, UCOD)) {
    return w[i].text[0] && !w[i].text[1] && test(ctx, w[i].text[0]);
  };
  while (*from < *to && sign(*from, wfix_is_leading_punct)) ++*from;
  while (*to > *from && sign(*to - 1, wfix_is_trailing_punct)) --*to;
}

// Reads the record's characters (room for kSentenceWordMax) and its core [*from, *to);
// false when the core has fewer than `min` characters.
bool read_core(DecisionContext* ctx, const PageWordRecord* r, WordChar* w, int32_t* from, int32_t* to,
               int32_t min) {
  *from = 0;
  *to = record_chars(ctx, r, w, kSentenceWordMax);
  word_core(ctx, w, from, to);
  return *to - *from >= min;
}

// The word's letters from `from` to `to` (exclusive) in small letters, the character at
// `at` spelled `rep`; false when they do not fit.
bool spell(DecisionContext* ctx, const WordChar* w, int32_t from, int32_t to, int32_t at, const UCOD* rep, UCOD* out,
           int32_t size) {
  int32_t n = 0;
  for (int32_t i = from; i < to; ++i)
    for (const UCOD* t = i == at ? rep : w[i].text; *t; ++t) {
      if (n + 1 >= size) return false;
      const UCOD low = static_cast<UCOD>(dec_lower(ctx, *t));
      out[n++] = low ? low : *t;
    }
  out[n] = 0;
  return true;
}

// A reading and the look-alike that worn print turns it into: a speck over an l makes it
// an i, the ligatures fi and fl differ by a hook.
struct LookAlike {
  UCOD read[3], meant[3];
};
constexpr LookAlike kLookAlikes[] = {{{'i'}, {'l'}}, {{'l'}, {'i'}}, {{'f', 'i'}, {'f', 'l'}}, {{'f', 'l'}, {'f', 'i'}}};
constexpr int32_t kLookAlikeCells = 5;  // characters of the shortest word a look-alike mends

struct Mend {
  int32_t at;
  UCOD text[3];
};

// Letters weighed for one doubtful glyph, and the page's characters of one letter it takes to
// know that letter's width.
constexpr int32_t kMendChoices = 4;
constexpr int32_t kWidthSamples = 3;

// The median of `measure(box)` over the characters of `words` read as the one code `code`;
// 0 when fewer than kWidthSamples are.
template <typename Measure>
int32_t page_median(DecisionContext* ctx, const PageWordRecord* words, int32_t count, UCOD code, Measure measure) {
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < count; ++i)
    each_char(ctx, words + i, [&](int16_t c) {
      UCOD t[kCharTextSize] = {};
      int16_t value = 0, box[4];
      if (res_char_text_value(dec_engine(ctx), c, t, &value) >= 0 && t[0] == code && !t[1] &&
          res_char_box(dec_engine(ctx), c, box) >= 0)
        sizes.push_back(measure(box));
      return true;
    });
  if (static_cast<int32_t>(sizes.size()) < kWidthSamples) return 0;
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  return sizes[sizes.size() / 2];
}

int32_t box_width(const int16_t* box) { return box[2] - box[0]; }
int32_t box_area(const int16_t* box) { return (box[2] - box[0]) * (box[3] - box[1]); }

// The median box width of the characters of `words` read as the one code `letter`; 0 when
// fewer than kWidthSamples are.
int32_t page_letter_width(DecisionContext* ctx, const PageWordRecord* words, int32_t count, UCOD letter) {
  return page_median(ctx, words, count, letter, box_width);
}

// Of several letters that each make a lexicon word in place of the doubtful character `c`,
// the one whose width on the page fits the glyph: its width within a quarter of the letter's,
// and under half as far from it as any other letter's ("werdeQ": a speck on an n, werden or
// werder; the glyph is as wide as the page's n, twice an r). -1 when none fits so, or a
// letter's width is not known.
int32_t letter_by_width(DecisionContext* ctx, const PageWordRecord* words, int32_t count, const WordChar& c,
                        const Mend* choices, int32_t n) {
  int16_t box[4];
  if (res_char_box(dec_engine(ctx), c.n, box) < 0) return -1;
  const int32_t glyph = box[2] - box[0];
  int32_t best = -1, best_w = 0, best_d = 0, second_d = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t w = choices[k].text[1] ? 0 : page_letter_width(ctx, words, count, choices[k].text[0]);
    if (w <= 0) return -1;
    const int32_t d = std::abs(glyph - w);
    if (best < 0 || d < best_d) {
      second_d = best < 0 ? -1 : best_d;
      best = k;
      best_w = w;
      best_d = d;
    } else if (second_d < 0 || d < second_d) {
      second_d = d;
    }
  }
  return best >= 0 && 4 * best_d <= best_w && (second_d < 0 || 2 * best_d < second_d) ? best : -1;
}

// Mends one record: 1 when one of its characters was replaced, 0 not, -1 on failure.
// Tried: every small letter in place of the one doubtful character (the first letter of the
// word too: "?nitiale"), else (no doubtful
// one) each look-alike swap of a lone glyph (a regular i, backed by the page's other i,
// stays: "smail"); the record is mended when exactly one makes a lexicon word.
int32_t mend_one_char(DecisionContext* ctx, const PageWordRecord* words, int32_t count, const PageWordRecord* r) {
  WordChar w[kSentenceWordMax];
  int32_t from = 0, to = 0;
  if (!read_core(ctx, r, w, &from, &to, kLetterWordCells)) return 0;
  int32_t at = -1;
  bool small = false;
  for (int32_t i = from; i < to; ++i) {
    if (doubtful(ctx, w[i])) {
      if (at >= 0) return 0;  // one doubtful character only
      at = i;
      continue;
    }
    if (!w[i].text[0] || !all_of_class(ctx, w[i].text, ustr_len(w[i].text), kCcLetter)) return 0;
    small = small || (i > from && (dec_char_class(ctx, w[i].text[0]) & kCcLower));
  }
  if (!small) return 0;
  UCOD word[kSentenceWordMax + 1];
  if (!spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) ||
      lex_prefix_count(ctx, word, 0) == ustr_len(word))
    return 0;
  Mend choices[kMendChoices];
  int32_t hits = 0;
  const auto test = [&](int32_t i, const UCOD* rep) {
    if (!spell(ctx, w, from, to, i, rep, word, kSentenceWordMax + 1) || !lex_exact_word(ctx, word)) return;
    if (hits < kMendChoices) {
      choices[hits].at = i;
      ustr_copy(choices[hits].text, rep);
    }
    ++hits;
  };
  if (at >= from) {
    for (UCOD c = 'a'; c <= kLastLatinCode && hits <= kMendChoices; ++c) {
      const UCOD rep[] = {c, 0};
      if ((dec_char_class(ctx, c) & kCcLower) && dec_allowed(ctx, c) && ustr_differ(rep, w[at].text)) test(at, rep);
    }
  } else if (to - from >= kLookAlikeCells) {
    for (int32_t i = from + 1; i < to && hits < 2; ++i)
      for (const LookAlike& l : kLookAlikes)
        if (!ustr_differ(w[i].text, l.read) && lone_glyph(ctx, w[i])) test(i, l.meant);
  }
  // Several words: the doubtful glyph's width may choose among their letters.
  int32_t pick = hits == 1 ? 0 : -1;
  if (hits > 1 && hits <= kMendChoices && at >= from) pick = letter_by_width(ctx, words, count, w[at], choices, hits);
  if (pick < 0) return 0;  // none, or several words and no choice
  Mend found = choices[pick];
  // A first letter read as a capital stays one; an unreadable one reads small.
  if (found.at == from && w[from].text[0] && (dec_char_class(ctx, w[from].text[0]) & kCcUpper))
    for (UCOD* t = found.text; *t; ++t) *t = static_cast<UCOD>(dec_upper(ctx, *t));
  for (const UCOD* t = found.text; *t; ++t)
    if (!dec_allowed(ctx, *t)) return 0;
  return write_text(ctx, w[found.at].n, found.text, w[found.at].value) < 0 ? -1 : 1;
}

// A stroke read l, I or a bar in a word of figures (two digits or more, besides them only
// strokes and the signs of numbers) is a one: at 200 dpi a one's flag and foot are a pixel
// or two, and the page's class of such strokes may offer no 1 at all ("l99l" for 1991).
// 1 when a stroke changed, 0 not, -1 on failure.
int32_t strokes_in_number(DecisionContext* ctx, const PageWordRecord* r) {
  if (!dec_allowed(ctx, '1')) return 0;
  WordChar w[kSentenceWordMax];
  const int32_t n = record_chars(ctx, r, w, kSentenceWordMax);
  const auto stroke = [](const UCOD* t) { return (t[0] == 'l' || t[0] == 'I' || t[0] == '|') && !t[1]; };
  int32_t digits = 0, strokes = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (stroke(w[i].text)) {
      ++strokes;
      continue;
    }
    for (const UCOD* t = w[i].text; *t; ++t) {
      if (*t >= '0' && *t <= '9') ++digits;
      else if (*t != '.' && *t != ',' && *t != ':' && *t != '-' && *t != '/') return 0;
    }
  }
  if (digits < 2 || strokes == 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!stroke(w[i].text)) continue;
    UCOD one[] = {'1', 0};
    if (write_text(ctx, w[i].n, one, w[i].value) < 0) return -1;
  }
  return 1;
}

// A capital with a size twin between two small letters, on a glyph no other on the page
// looks like (a speck on it made it tall: "analySera", "améliOrer"), takes the small
// twin when the word in small letters is a lexicon word. A regular capital, backed by the
// page's other ones, keeps its case ("PostScript"). 1 when a letter changed, 0 not, -1 on
// failure.
int32_t lower_lone_twin(DecisionContext* ctx, const PageWordRecord* r) {
  WordChar w[kSentenceWordMax];
  const int32_t n = record_chars(ctx, r, w, kSentenceWordMax);
  const auto small = [&](int32_t i) {
    return i >= 0 && i < n && w[i].text[0] && (dec_char_class(ctx, w[i].text[0]) & kCcLower);
  };
  int32_t at = -1;
  for (int32_t i = 1; i + 1 < n; ++i) {
    const UCOD c = w[i].text[0];
    if (w[i].text[1] || !(dec_char_class(ctx, c) & kCcUpper) || !small(i - 1) || !small(i + 1)) continue;
    const UCOD twin = dec_twin(ctx, c);
    if (!twin || twin != dec_lower(ctx, c) || !dec_allowed(ctx, twin) || !lone_glyph(ctx, w[i])) continue;
    if (at >= 0) return 0;
    at = i;
  }
  if (at < 0) return 0;
  int32_t from = 0, to = n;
  word_core(ctx, w, &from, &to);
  UCOD word[kSentenceWordMax + 1];
  if (!spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) || !lex_exact_word(ctx, word)) return 0;
  UCOD text[] = {dec_lower(ctx, w[at].text[0]), 0};
  return write_text(ctx, w[at].n, text, w[at].value) < 0 ? -1 : 1;
}

// A capital with a size twin opening a word mid-sentence, on a glyph no other on the page
// looks like that matches it badly (a speck over a small letter made it tall: "Commande",
// "Sur"), takes the small twin when the word in small letters is a lexicon word. Mid-sentence:
// the word before it in its zone ends in a small letter or a comma. German capitalises its
// nouns there, and keeps them. 1 when the letter changed, 0 not, -1 on failure.
int32_t lower_lone_first_twin(DecisionContext* ctx, const PageWordRecord* words, int32_t i) {
  const PageWordRecord* r = words + i;
  if (i == 0 || (r->flags_a & kWordFirstInZone) || ctx->state->language_index == kLanguageGerman) return 0;
  WordChar w[kSentenceWordMax];
  int32_t from = 0, to = 0;
  if (!read_core(ctx, r, w, &from, &to, 2)) return 0;
  const UCOD c = w[from].text[0];
  const UCOD twin = dec_twin(ctx, c);
  if (w[from].text[1] || !(dec_char_class(ctx, c) & kCcUpper) || !twin || twin != dec_lower(ctx, c) ||
      !dec_allowed(ctx, twin) || !lone_glyph(ctx, w[from]))
    return 0;
  const uint8_t* e = char_element(ctx, w[from]);
  const int32_t k = e ? el_find_alt_text(ctx, e, w[from].text) : 0;
  if (k > 0 && el_alt_score(e, k - 1) < kSpeckScore) return 0;
  for (int32_t j = from + 1; j < to; ++j)
    if (!w[j].text[0] || !all_of_class(ctx, w[j].text, ustr_len(w[j].text), kCcLower)) return 0;
  WordChar prev[kSentenceWordMax];
  const int32_t n = record_chars(ctx, r - 1, prev, kSentenceWordMax);
  const UCOD* last = n > 0 ? prev[n - 1].text : nullptr;
  const UCOD end = last && last[0] ? last[ustr_len(last) - 1] : 0;
  if (end != ',' && !(end && (dec_char_class(ctx, end) & kCcLower))) return 0;
  UCOD word[kSentenceWordMax + 1];
  if (!spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) || !lex_exact_word(ctx, word)) return 0;
  UCOD text[] = {twin, 0};
  return write_text(ctx, w[from].n, text, w[from].value) < 0 ? -1 : 1;
}

// A word the lexicon does not know, none of it doubtful, whose characters of one glyph
// class were given a reading other than the class's best: when the best reading in all
// of them makes the one lexicon word or compound, they take it ("Pakelslalus", t read l,
// is "Paketstatus"). The number of characters changed, or -1.
int32_t best_readings_word(DecisionContext* ctx, const PageWordRecord* r) {
  WordChar w[kSentenceWordMax];
  int32_t from = 0, to = 0;
  if (!read_core(ctx, r, w, &from, &to, kLookAlikeCells)) return 0;
  const uint8_t* el[kSentenceWordMax] = {};
  for (int32_t i = from; i < to; ++i) {
    if (!w[i].text[0] || !all_of_class(ctx, w[i].text, ustr_len(w[i].text), kCcLetter) || doubtful(ctx, w[i]))
      return 0;
    el[i] = char_element(ctx, w[i]);
  }
  UCOD word[kSentenceWordMax + 1];
  if (!spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) ||
      lex_prefix_count(ctx, word, 3) == ustr_len(word))
    return 0;
  const uint8_t* chosen = nullptr;
  for (int32_t i = from; i < to; ++i) {
    const uint8_t* e = el[i];
    const UCOD* best = e && el_alt_count(e) > 0 ? el_alt_text(ctx, e, 0) : nullptr;
    bool seen = false;
    for (int32_t k = from; k < i; ++k) seen = seen || el[k] == e;
    if (!best || seen || !ustr_differ(best, w[i].text) || !all_of_class(ctx, best, ustr_len(best), kCcLower) ||
        !(dec_char_class(ctx, w[i].text[0]) & kCcLower))
      continue;
    WordChar v[kSentenceWordMax];
    for (int32_t k = from; k < to; ++k) {
      v[k] = w[k];
      if (el[k] == e && !ustr_differ(w[k].text, w[i].text)) ustr_copy(v[k].text, best);
    }
    if (!spell(ctx, v, from, to, -1, nullptr, word, kSentenceWordMax + 1) ||
        lex_prefix_count(ctx, word, 3) != ustr_len(word))
      continue;
    if (chosen) return 0;  // two classes: no choice
    chosen = e;
  }
  if (!chosen) return 0;
  const UCOD* best = el_alt_text(ctx, chosen, 0);
  int32_t changed = 0;
  for (int32_t k = from; k < to; ++k) {
    if (el[k] != chosen || !ustr_differ(w[k].text, best)) continue;
    UCOD text[kCharTextSize];
    ustr_copy(text, best);
    if (write_text(ctx, w[k].n, text, w[k].value) < 0) return -1;
    ++changed;
  }
  return changed;
}

// A marked letter the decision may take as its base letter: read on a glyph no other on the
// page looks like (a speck of dirt read as its mark: "distribúzione", "žměněno"), or on one
// whose element scores the base letter within kBaseMargin of the marked reading.
constexpr int32_t kBaseMargin = 32;
constexpr int32_t kMarkedChanges = 2;  // marked letters one word may lose
constexpr int32_t kMarkedCandidates = 4;
constexpr UCOD kDotlessSmallI = 305, kDotlessSmallJ = 11;  // the tables' stem codes

// The letters with a mark below their base letter (hook or cedilla), which the tables do not
// decompose: a speck under an a reads as its hook ("Nąleży").
struct MarkBelow {
  UCOD marked, base;
};
constexpr MarkBelow kMarkBelow[] = {{260, 'A'}, {261, 'a'}, {280, 'E'}, {281, 'e'}, {302, 'I'}, {303, 'i'},
                                   {370, 'U'}, {371, 'u'}, {199, 'C'}, {231, 'c'}, {350, 'S'}, {351, 's'},
                                   {354, 'T'}, {355, 't'}};

// The base letter of a single marked letter in the letter's case, 0 when it has none the
// language allows. The tables give the i and j family the dotless stem: a marked i's base
// letter is i (the dot of i and j is no mark).
UCOD base_in_case(DecisionContext* ctx, const UCOD* t) {
  if (!t[0] || t[1] || t[0] == 'i' || t[0] == 'j') return 0;
  UCOD b = dec_base_letter(ctx, t[0]);
  for (const MarkBelow& m : kMarkBelow)
    if (m.marked == t[0]) b = m.base;
  if (b == kDotlessSmallI) b = 'i';
  if (b == kDotlessSmallJ) b = 'j';
  if (b < ' ' || b == t[0]) return 0;
  const UCOD cased = (dec_char_class(ctx, t[0]) & kCcUpper) ? dec_upper(ctx, b) : dec_lower(ctx, b);
  if (cased) b = cased;
  return dec_allowed(ctx, b) ? b : 0;
}

bool base_backed(DecisionContext* ctx, const WordChar& c, UCOD base) {
  if (lone_glyph(ctx, c)) return true;
  const uint8_t* e = char_element(ctx, c);
  const UCOD b[] = {base, 0};
  const int32_t read = e ? el_find_alt_text(ctx, e, c.text) : 0, plain = e ? el_find_alt_text(ctx, e, b) : 0;
  return read > 0 && plain > 0 && el_alt_score(e, plain - 1) <= el_alt_score(e, read - 1) + kBaseMargin;
}

// A word the lexicon does not know whose marked letters (one or two of them, each backed
// by base_backed) read as their base letters make the one lexicon word takes it. A word
// the lexicon knows as read keeps its marks ('à' and 'a' are both French words). The
// number of characters changed, or -1.
int32_t unmarked_word(DecisionContext* ctx, const PageWordRecord* r) {
  WordChar w[kSentenceWordMax];
  int32_t from = 0, to = 0;
  if (!read_core(ctx, r, w, &from, &to, kLetterWordCells)) return 0;
  int32_t at[kMarkedCandidates], n = 0;
  UCOD base[kMarkedCandidates][2] = {};
  for (int32_t i = from; i < to; ++i) {
    if (!w[i].text[0] || !all_of_class(ctx, w[i].text, ustr_len(w[i].text), kCcLetter)) return 0;
    const UCOD b = base_in_case(ctx, w[i].text);
    if (!b || !base_backed(ctx, w[i], b)) continue;
    if (n == kMarkedCandidates) return 0;
    at[n] = i;
    base[n][0] = b;
    ++n;
  }
  UCOD word[kSentenceWordMax + 1];
  if (n == 0 || !spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) ||
      lex_prefix_count(ctx, word, 3) == ustr_len(word))
    return 0;
  // The fewest changes that make a lexicon word, when they make exactly one.
  for (int32_t size = 1; size <= kMarkedChanges && size <= n; ++size) {
    int32_t hits = 0, pick = 0;
    for (int32_t set = 1; set < (1 << n); ++set) {
      if (__builtin_popcount(static_cast<unsigned>(set)) != size) continue;
      WordChar v[kSentenceWordMax];
      for (int32_t k = from; k < to; ++k) v[k] = w[k];
      for (int32_t k = 0; k < n; ++k)
        if (set & (1 << k)) ustr_copy(v[at[k]].text, base[k]);
      if (spell(ctx, v, from, to, -1, nullptr, word, kSentenceWordMax + 1) && lex_exact_word(ctx, word)) {
        ++hits;
        pick = set;
      }
    }
    if (hits > 1) return 0;
    if (hits == 0) continue;
    for (int32_t k = 0; k < n; ++k)
      if ((pick & (1 << k)) && write_text(ctx, w[at[k]].n, base[k], w[at[k]].value) < 0) return -1;
    return size;
  }
  return 0;
}

// The item marks of a list: a letter or digit and a closing parenthesis ("a)", "2)"), each
// the first word of its line. An unreadable or badly read glyph in such a mark ("?)", dirt
// joined to an a) takes its place in the sequence: before the next mark of the list (a
// "b)" makes it "a)") or after the previous one. Marks are looked for within kListLines
// lines either way.
constexpr int32_t kListLines = 8;

bool line_first(const PageWordRecord* words, int32_t i) { return i == 0 || (words[i - 1].flags_a & kALineEnd); }

// The letter or digit of the list mark words[i] (first on its line, "x)" read well); 0
// when it is none.
UCOD list_mark(DecisionContext* ctx, const PageWordRecord* words, int32_t i) {
  WordChar w[3];
  if (!line_first(words, i) || record_chars(ctx, words + i, w, 3) != 2) return 0;
  const UCOD c = w[0].text[0];
  if (w[0].text[1] || w[1].text[0] != ')' || w[1].text[1] || doubtful(ctx, w[0])) return 0;
  return (c >= '0' && c <= '9') || (dec_char_class(ctx, c) & kCcLetter) ? c : 0;
}

// The mark the sequence gives words[i] from the nearest marks of the lines around it: the
// one before the next mark, or after the previous one. Where they differ, a mark that opens
// a list (a, A, 1) is taken before the next ("d) ... ?) ... b)": a new list starts); else
// none.
UCOD mark_in_sequence(DecisionContext* ctx, const PageWordRecord* words, int32_t count, int32_t i) {
  const auto nearest = [&](int32_t step) -> UCOD {
    for (int32_t j = i + step, lines = 0; j >= 0 && j < count && lines < kListLines; j += step) {
      if (!line_first(words, j)) continue;
      ++lines;
      if (const UCOD c = list_mark(ctx, words, j)) return c;
    }
    return 0;
  };
  const UCOD next = nearest(1), prev = nearest(-1);
  const bool opens_list = next == 'b' || next == 'B' || next == '2';
  const UCOD from_next = next && next != 'a' && next != 'A' && next != '0' && next != '1' ? UCOD(next - 1) : 0;
  const UCOD from_prev = prev && prev != 'z' && prev != 'Z' && prev != '9' ? UCOD(prev + 1) : 0;
  if (from_next && from_prev && from_next != from_prev) return opens_list ? from_next : 0;
  return from_next ? from_next : from_prev;
}

// Mends words[i] when it is a list mark whose glyph is doubtful: 1 mended, 0 not, -1 on
// failure.
int32_t mend_list_mark(DecisionContext* ctx, const PageWordRecord* words, int32_t count, int32_t i) {
  WordChar w[3];
  if (!line_first(words, i) || record_chars(ctx, words + i, w, 3) != 2 || w[1].text[0] != ')' || w[1].text[1] ||
      !doubtful(ctx, w[0]))
    return 0;
  UCOD text[] = {mark_in_sequence(ctx, words, count, i), 0};
  if (!text[0] || !dec_allowed(ctx, text[0])) return 0;
  return write_text(ctx, w[0].n, text, w[0].value) < 0 ? -1 : 1;
}

// A speck of dirt reads as a small mark: a period, comma, quote, asterisk or tilde glued to a
// word ("work.", "'fornite", "Depen'ds:") or standing alone. Such a glyph looks like no other on the page (its element holds it
// alone or with one more), and it matches a mark badly or is far smaller than the page's own
// marks of its kind; a printed mark is backed by the page's others ("etc.", ".list").
constexpr int32_t kSpeckShrink = 2;  // a lone mark this many times smaller than the page's is none
constexpr int32_t kSpeckRun = 2;     // letters on each side of a speck inside a word

bool speck_prone(const UCOD* t) {
  static constexpr UCOD kMarks[] = {'.', ',', '\'', '`', '*', '~', 0x2018, 0x2019};
  return t[0] && !t[1] && std::find(std::begin(kMarks), std::end(kMarks), t[0]) != std::end(kMarks);
}

bool speck_mark(DecisionContext* ctx, const PageWordRecord* words, int32_t count, const WordChar& c) {
  if (!speck_prone(c.text) || !lone_glyph(ctx, c)) return false;
  const uint8_t* e = char_element(ctx, c);
  const int32_t i = e ? el_find_alt_text(ctx, e, c.text) : 0;
  if (i > 0 && el_alt_score(e, i - 1) >= kSpeckScore) return true;
  int16_t box[4];
  if (res_char_box(dec_engine(ctx), c.n, box) < 0) return false;
  const int32_t page = page_median(ctx, words, count, c.text[0], box_area);
  return page > 0 && kSpeckShrink * box_area(box) < page;
}

bool letter_char(DecisionContext* ctx, const WordChar& c) {
  return c.text[0] && all_of_class(ctx, c.text, ustr_len(c.text), kCcLetter);
}

// The run of letters of the word that ends before `at` (step -1) or starts after it (+1):
// its length, and its small-letter spelling in out; 0 when there is none or it does not fit.
int32_t letter_run(DecisionContext* ctx, const WordChar* w, int32_t n, int32_t at, int32_t step, UCOD* out,
                   int32_t size) {
  int32_t end = at;  // the run's far letter
  while (end + step >= 0 && end + step < n && letter_char(ctx, w[end + step])) end += step;
  if (end == at) return 0;
  const int32_t from = step < 0 ? end : at + 1, to = step < 0 ? at : end + 1;
  return spell(ctx, w, from, to, -1, nullptr, out, size) ? to - from : 0;
}

// The height of the smallest of the characters [from, to), all small letters; 0 when one is
// not or its box cannot be read.
int32_t smallest_letter_height(DecisionContext* ctx, const WordChar* w, int32_t from, int32_t to) {
  int32_t low = 0;
  for (int32_t i = from; i < to; ++i) {
    int16_t box[4];
    if (!w[i].text[0] || !all_of_class(ctx, w[i].text, ustr_len(w[i].text), kCcLower) ||
        res_char_box(dec_engine(ctx), w[i].n, box) < 0)
      return 0;
    low = low == 0 ? box[3] - box[1] : std::min(low, box[3] - box[1]);
  }
  return low;
}

// A period opening a word stands off its first letter by its side bearing (".list" leaves 5
// to 13 pixels at an x-height of 19 to 23); one glued closer than a sixth of the word's
// smallest letter height to a word of small letters that the lexicon knows is a speck
// (".of": 2 pixels at an x-height of 17).
constexpr int32_t kGluedPeriodShare = 6;

bool glued_period(DecisionContext* ctx, const WordChar* w, int32_t n) {
  if (n < 3 || w[0].text[0] != '.' || w[0].text[1]) return false;
  int32_t from = 1, to = n;
  word_core(ctx, w, &from, &to);
  if (from != 1 || to - from < 2) return false;
  int16_t mark[4], box[4];
  const int32_t low = smallest_letter_height(ctx, w, from, to);
  if (low == 0 || res_char_box(dec_engine(ctx), w[0].n, mark) < 0 || res_char_box(dec_engine(ctx), w[1].n, box) < 0)
    return false;
  UCOD word[kSentenceWordMax + 1];
  return kGluedPeriodShare * (box[0] - mark[2]) < low && spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) &&
         lex_exact_word(ctx, word);
}

// A speck at a word's end may also read as a letter that matches it very badly ("duS": a
// 6-pixel dot at the x-height's top read S). Such a glyph, no other on the page like it,
// under half the height and width of the word's smallest small letter, is dropped when the
// word without it is a lexicon word.
bool speck_letter(DecisionContext* ctx, const WordChar* w, int32_t n, int32_t at) {
  if (n < 3 || (at != 0 && at != n - 1) || !letter_char(ctx, w[at]) || !lone_glyph(ctx, w[at])) return false;
  const uint8_t* e = char_element(ctx, w[at]);
  const int32_t k = e ? el_find_alt_text(ctx, e, w[at].text) : 0;
  int16_t speck[4];
  if (k <= 0 || el_alt_score(e, k - 1) < kDoubtfulScore || res_char_box(dec_engine(ctx), w[at].n, speck) < 0)
    return false;
  const int32_t from = at == 0 ? 1 : 0, to = at == 0 ? n : n - 1;
  const int32_t low = smallest_letter_height(ctx, w, from, to);
  UCOD word[kSentenceWordMax + 1];
  return 2 * (speck[3] - speck[1]) < low && 2 * (speck[2] - speck[0]) < low &&
         spell(ctx, w, from, to, -1, nullptr, word, kSentenceWordMax + 1) && lex_exact_word(ctx, word);
}

// No text sets a lone period right after a comma that follows a word: the period of
// "archive,." is a speck beside the comma (an ellipsis after a comma is printed, ",...").
bool period_after_comma(DecisionContext* ctx, const WordChar* w, int32_t n, int32_t at) {
  const auto is = [&](int32_t i, UCOD c) { return w[i].text[0] == c && !w[i].text[1]; };
  return at >= 2 && is(at, '.') && is(at - 1, ',') && letter_char(ctx, w[at - 2]) &&
         (at + 1 >= n || !is(at + 1, '.'));
}

// Drops the specks read as marks at the word's ends (and a glued period opening it, or a
// speck read as a letter there), a period right after a comma, and one inside the word
// between runs of letters: the word parts there when both runs are lexicon words ("caso
// contrario", "acerca do"; a speck in a word space joined them), else closes over it when it
// then spells one ("Depends"). The number of characters dropped, or -1.
int32_t drop_specks(DecisionContext* ctx, const PageWordRecord* words, int32_t count, const PageWordRecord* r) {
  WordChar w[kSentenceWordMax];
  const int32_t n = record_chars(ctx, r, w, kSentenceWordMax);
  int32_t dropped = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool after_comma = period_after_comma(ctx, w, n, i);
    if (!speck_mark(ctx, words, count, w[i]) && (i > 0 || !glued_period(ctx, w, n)) && !speck_letter(ctx, w, n, i) &&
        !after_comma)
      continue;
    bool edge_before = true, edge_after = true;
    for (int32_t k = 0; k < i; ++k) edge_before = edge_before && speck_prone(w[k].text);
    for (int32_t k = i + 1; k < n; ++k) edge_after = edge_after && speck_prone(w[k].text);
    // A word space follows the speck: a split part ended there, and it moves to the character
    // before.
    bool part = (w[i].value & kCharBreakAfter) != 0;
    if (!edge_before && !edge_after && !after_comma) {
      UCOD left[kSentenceWordMax + 1], right[kSentenceWordMax + 1], both[2 * kSentenceWordMax + 2];
      if (letter_run(ctx, w, n, i, -1, left, kSentenceWordMax + 1) < kSpeckRun ||
          letter_run(ctx, w, n, i, 1, right, kSentenceWordMax + 1) < kSpeckRun)
        continue;
      ustr_copy(both, left);
      ustr_copy(both + ustr_len(left), right);
      if (lex_exact_word(ctx, left) && lex_exact_word(ctx, right))
        part = true;
      else if (!lex_exact_word(ctx, both))
        continue;
    }
    w[i].value = static_cast<int16_t>(w[i].value | kCharRemoved);
    if (write_text(ctx, w[i].n, w[i].text, w[i].value) < 0) return -1;
    int32_t before = i - 1;  // the kept character before the speck
    while (before >= 0 && (w[before].value & kCharRemoved)) --before;
    if (part && before >= 0) {
      w[before].value = static_cast<int16_t>(w[before].value | kCharBreakAfter);
      if (write_text(ctx, w[before].n, w[before].text, w[before].value) < 0) return -1;
    }
    ++dropped;
  }
  return dropped;
}

}  // namespace

int32_t dec_doubtful_chars(DecisionContext* ctx, PageWordRecord* words, int32_t count) {
  if (!lex_current_slot(ctx)) return 0;
  int32_t changed = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (words[i].code_count == 0) continue;
    const int32_t r = mend_one_char(ctx, words, count, words + i), t = lower_lone_twin(ctx, words + i);
    const int32_t b = best_readings_word(ctx, words + i), m = mend_list_mark(ctx, words, count, i);
    const int32_t u = unmarked_word(ctx, words + i), d = strokes_in_number(ctx, words + i);
    const int32_t s = drop_specks(ctx, words, count, words + i), f = lower_lone_first_twin(ctx, words, i);
    if (r < 0 || t < 0 || b < 0 || m < 0 || u < 0 || d < 0 || s < 0 || f < 0) return -1;
    changed += r + t + b + m + u + d + s + f;
  }
  return changed;
}

int32_t dec_doubtful_char_pass(DecisionContext* ctx, int32_t count) {
  PageWordRecord* words = dec_words(ctx);
  const int32_t n = std::min<int32_t>(count, ctx->state->word_count);
  return words && n > 0 && dec_doubtful_chars(ctx, words, n) < 0 ? -1 : 0;
}

int32_t dec_brace_pass(DecisionContext* ctx, int32_t count) {
  DecisionState* s = ctx->state;
  s->current_word_buffer = 0;
  if (WordBuffer* b = buffer0(ctx)) wa_buffer_begin(b, -1, 0);
  if (pair_braces(ctx, count) < 0) return -1;
  if (!s->field_mode && short_word_case(ctx, count) < 0) return -1;
  return 0;
}

int32_t dec_spaced_join_pass(DecisionContext* ctx, int32_t count) {
  DecBlock work = {kEmptyCell, nullptr};
  if (dec_block_alloc(ctx, &work, static_cast<int32_t>(sizeof(SpacedLine))) != 0) return dec_fail(0xB000);
  auto* line = static_cast<SpacedLine*>(work.ptr);
  ctx->state->current_word_buffer = 0;
  int32_t r = 0;
  while (line->scanned < count) {
    collect_line(ctx, count, line);
    if (!line_gaps(line)) continue;
    r = join_line(ctx, line);
    if (r < 0) {
      dec_err(0xB001);
      break;
    }
  }
  dec_block_free(ctx, &work);
  return r < 0 ? r : 0;
}
