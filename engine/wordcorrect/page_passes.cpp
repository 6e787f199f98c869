// Page passes over the word records as a whole: size votes for one-character words from the
// heights of the word before them, a histogram of the records' word class values whose
// widest empty stretch above the median word separates a group standing above the rest
// (those are marked, and the mark spreads to short words between marked ones), line-start bullets
// ('.' or '*') kept only where three or more of them line up at one left edge, counts of
// elements met in words under attribute 1, the words' confidence and output flags, and
// the output flag of the characters of words under attribute 9. Their results are bits of
// the word records and counters of the elements; the page class threshold is kept from
// page to page in the DecisionState.
#include <cstdlib>
#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_fixes.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/page_passes.h"

namespace {

constexpr int32_t kBins = 256;
constexpr uint16_t kNoMarking = 255;   // off marker: the class marking is switched off
constexpr int32_t kWideGap = 10;       // a gap wider than this settles the threshold at once
constexpr int32_t kFairGap = 8;        // ... at least this wide asks for a second search
constexpr int32_t kSecondGap = 6;      // ... that must find one wider than this
constexpr int32_t kBulletColumn = 6;   // pixels: left edges of one bullet column
constexpr int32_t kChainMin = 3;       // bullets that make a column
constexpr int32_t kCodeLexicon = 137;  // lexicon type of the code lexicon ("ccc")
constexpr int16_t kFlaggedValue = 0x0200;
constexpr int32_t kReadFailed = 0xA814, kWriteFailed = 0xA815;

WordBuffer* first_buffer(DecisionContext* ctx) { return static_cast<WordBuffer*>(ctx->state->word_buffers[0].ptr); }

bool code_lexicon_attached(DecisionContext* ctx) {
  for (int32_t i = 0; i < ctx->state->lexicon_count; ++i)
    if (lex_slot_type(ctx, i) == kCodeLexicon) return true;
  return false;
}

bool has_words(const PageWordRecord& r) { return r.code_count > 0; }
bool marked(const PageWordRecord& r) { return (r.flags_a & (word_a::kClassMark | word_a::kClassMarkOff)) == word_a::kClassMark; }

// Unpacks a record into the buffer with its cells' boxes and run geometry.
void unpack_with_geometry(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  wa_buffer_begin(buf, static_cast<int32_t>(rec->number), 0);
  wa_word_unpack(ctx, rec, buf);
  wa_word_refresh_geometry(ctx, buf);
  wfix_run_geometry(buf);
}

// Size votes of a one-character word from the capital and x-height of the word before it.
void single_char_size_votes(DecisionContext* ctx, const PageWordRecord* words, int32_t i, WordBuffer* buf) {
  const PageWordRecord* rec = words + i;
  if (rec->flags_a & word_a::kNoLeft) return;
  if (buf->length < 1 || !wa_has_element(buf->cells[0]) || i == 0) return;
  uint8_t* e = el_get(buf->cells[0].element);
  if (!e) return;
  HeightVote h{};
  case_reference_heights(ctx, rec - 1, 0, &h);
  const int32_t hc = h.cap_height, hx = h.x_height, a = el_height(e), tol = dec_param_a(ctx, 1);
  int32_t capital = 0, x_like = 0;
  bool small = false;
  if (hc != 0) capital = a >= hc || ((hc - a) * 128 + hc / 2) / hc < tol ? 1 : 0;
  if (hx != 0) {
    const int32_t m = a > hx ? a : hx;
    const int32_t d = (std::abs(a - hx) * 128 + m / 2) / m;
    if (d <= tol)
      x_like = 1;
    else if (d >= 2 * tol && a >= hx)
      capital += 1;
    else if (a < hx && d > 3 * tol)
      small = true;
  }
  if (x_like > capital)
    el_upd_solo_votes(ctx, e, 2, kElAdd, 1);
  else if (capital > x_like)
    el_upd_solo_votes(ctx, e, 1, kElAdd, 1);
  else if (small)
    el_upd_solo_votes(ctx, e, 0, kElAdd, 1);
}

// 1 when the record's second stream word is the attribute toggle (such words stay out of
// the class histogram).
bool toggled(DecisionContext* ctx, const PageWordRecord& r) { return wjoin_starts_with_toggle(ctx, &r) != 0; }

}  // namespace

PageGap page_longest_gap_from(const int32_t* bins, int32_t start) {
  PageGap best{0, 0};
  int32_t s = start < 0 ? 0 : start;
  while (s < kBins && bins[s]) ++s;
  int32_t run = 0;
  for (int32_t b = s; b < kBins; ++b) {
    if (!bins[b]) {
      ++run;
      continue;
    }
    if (run > best.length) best = {run, b - 1};
    run = 0;
  }
  return best;
}

int32_t page_median_bin(const int32_t* bins) {
  int64_t total = 0;
  for (int32_t b = 0; b < kBins; ++b) total += bins[b];
  if (total == 0) return 0;
  int64_t below = 0;
  for (int32_t b = 0; b < kBins; ++b)
    if ((below += bins[b]) * 2 >= total) return b;
  return 0;
}

PageGap page_longest_gap(const int32_t* bins, int32_t threshold) {
  int32_t s = threshold < 0 ? 0 : (threshold >= kBins ? kBins - 1 : threshold);
  while (s >= 0 && !bins[s]) --s;
  // A group standing above the rest holds fewer than half the words, so the gap that sets
  // it apart lies above the median word. Searched from below, the empty stretch between a
  // few words without a value (0) and the body text would make the body text the group;
  // and a page whose words all lie above the threshold (the first page starts at 0) is
  // searched from its median as well.
  const int32_t median = page_median_bin(bins);
  return page_longest_gap_from(bins, s > median ? s : median);
}

int32_t page_unpack_all_words(DecisionContext* ctx, int32_t count) {
  PageWordRecord* words = dec_words(ctx);
  WordBuffer* buf = first_buffer(ctx);
  if (!words || !buf) return 0;
  for (int32_t i = 0; i < count; ++i) {
    PageWordRecord* r = words + i;
    if (r->code_count != 1) continue;
    unpack_with_geometry(ctx, r, buf);
    single_char_size_votes(ctx, words, i, buf);
  }
  return 0;
}

int32_t page_word_value_histogram(DecisionContext* ctx) {
  if (code_lexicon_attached(ctx)) return 0;
  DecisionState* s = ctx->state;
  PageWordRecord* words = dec_words(ctx);
  const int32_t count = s->word_count;
  if (!words) return 0;
  int32_t bins[kBins] = {};
  for (int32_t i = 0; i < count; ++i)
    if (has_words(words[i]) && !toggled(ctx, words[i])) ++bins[words[i].word_class];
  const PageGap gap = page_longest_gap(bins, s->page_class_threshold);
  if (gap.length > kWideGap) {
    s->page_class_threshold = static_cast<uint16_t>(gap.last);
    s->page_class_off = 0;
  } else if (gap.length >= kFairGap) {
    const PageGap second = page_longest_gap_from(bins, gap.last);
    if (second.length > kSecondGap) {
      s->page_class_threshold = static_cast<uint16_t>(second.last);
      s->page_class_off = 0;
    } else {
      s->page_class_threshold = s->page_class_off = kNoMarking;
    }
  } else {
    s->page_class_threshold = s->page_class_off = kNoMarking;
  }
  if (s->page_class_off == kNoMarking) return 0;
  for (int32_t i = 0; i < count; ++i) {
    PageWordRecord& r = words[i];
    if (!has_words(r) || toggled(ctx, r) || r.word_class < s->page_class_threshold) continue;
    r.flags_a = (r.flags_a | word_a::kClassMark) & ~word_a::kClassMarkOff;
  }
  // The mark spreads to short words between or beside marked ones.
  for (int32_t i = 1; i < count; ++i) {
    PageWordRecord& r = words[i];
    if (r.code_count == 0 || r.code_count > 2 || toggled(ctx, r) || marked(r)) continue;
    const bool starts = (r.flags_a & word_a::kNoLeft) != 0, ends = (r.flags_a & word_a::kNoRight) != 0;
    bool mark = false;
    if (!starts && !ends)
      mark = marked(words[i - 1]) && i + 1 < count && marked(words[i + 1]);
    else if (ends && !starts)
      mark = marked(words[i - 1]);
    else if (starts && !ends)
      mark = i + 1 < count && marked(words[i + 1]);
    if (mark) r.flags_a = (r.flags_a | word_a::kClassMark) & ~word_a::kClassMarkOff;
  }
  return 0;
}

int32_t page_count_flagged_elements(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!(rec->flags_c & word_c::kAttribute1)) return 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    if (!wa_has_element(buf->cells[p])) continue;
    if (uint8_t* e = el_get(buf->cells[p].element)) el_add_flagged_hits(ctx, e, 1);
  }
  return 0;
}

int32_t page_is_bullet_char(DecisionContext* ctx, int32_t char_record) {
  UCOD text[kCharTextSize] = {};
  int16_t value = 0;
  if (res_char_text_value(wa_engine(ctx), static_cast<int16_t>(char_record), text, &value) < 0) return 0;
  return (text[0] == '.' || text[0] == '*') && text[1] == 0 ? 1 : 0;
}

int32_t page_flag_single_code_words(DecisionContext* ctx) {
  if (code_lexicon_attached(ctx)) return 0;
  PageWordRecord* words = dec_words(ctx);
  WordBuffer* buf = first_buffer(ctx);
  if (!words || !buf) return 0;
  const int32_t count = ctx->state->word_count;
  for (int32_t i = 0; i < count; ++i) {
    PageWordRecord* r = words + i;
    if (!has_words(*r)) continue;
    wa_buffer_begin(buf, static_cast<int32_t>(r->number), 0);
    wa_word_unpack(ctx, r, buf);
    if (r->code_count == 1 && (r->flags_a & word_a::kLineStart)) {
      if (buf->length == 1 && page_is_bullet_char(ctx, buf->cells[0].char_record))
        r->flags_c |= word_c::kBullet;
      else
        r->flags_c &= ~word_c::kBullet;
    }
    // No pass of the page makes sub-word lists yet: every record is its own word here.
    const int32_t result = wfix_word_confidence_stats(ctx, r, buf);
    if (result < 0) return result;
    if (wa_mark_record_chars(ctx, r) < 0) return -1;
  }
  return 0;
}

int32_t page_keep_flag_in_groups(DecisionContext* ctx) {
  PageWordRecord* words = dec_words(ctx);
  WordBuffer* buf = first_buffer(ctx);
  if (!words || !buf) return 0;
  const int32_t count = ctx->state->word_count;
  int32_t b = 0;
  for (int32_t i = 0; i < count; ++i) b += has_words(words[i]) && (words[i].flags_c & word_c::kBullet);
  if (b <= 2) return 0;
  struct Bullet {
    int32_t record, x0, link;
    bool member;
  };
  DecBlock work = {kEmptyCell, nullptr};
  if (dec_block_alloc(ctx, &work, b * static_cast<int32_t>(sizeof(Bullet))) != 0) return -1;
  auto* list = static_cast<Bullet*>(work.ptr);
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < b; ++i) {
    PageWordRecord* r = words + i;
    if (!has_words(*r) || !(r->flags_c & word_c::kBullet)) continue;
    unpack_with_geometry(ctx, r, buf);
    list[n] = {i, buf->length > 0 ? buf->cells[0].box[0] : 0, -1, false};
    ++n;
  }
  for (int32_t k = 0; k < n; ++k)
    for (int32_t j = k + 1; j < n && list[k].link < 0; ++j)
      if (std::abs(list[j].x0 - list[k].x0) < kBulletColumn) list[k].link = j;
  int32_t chains = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (list[k].member || list[k].link < 0) continue;
    int32_t length = 0;
    for (int32_t j = k; j >= 0; j = list[j].link) ++length;
    if (length < kChainMin) continue;
    for (int32_t j = k; j >= 0; j = list[j].link) list[j].member = true;
    ++chains;
  }
  if (chains > 0)
    for (int32_t k = 0; k < n; ++k)
      if (!list[k].member) words[list[k].record].flags_c &= ~word_c::kBullet;
  dec_block_free(ctx, &work);
  return chains;
}

int32_t page_mark_flagged_word_codes(DecisionContext* ctx, int32_t count) {
  DecisionState* s = ctx->state;
  s->marked_code_count = 0;
  PageWordRecord* words = dec_words(ctx);
  if (!words) return 0;
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t i = 0; i < count && i < s->word_count; ++i) {
    const PageWordRecord* r = words + i;
    if (!has_words(*r) || !(r->flags_c & word_c::kAttribute9) || r->stored_form_count > 0) continue;
    int32_t failed = 0;
    wa_record_items(ctx, r, [&](uint16_t w) {
      if (failed || !wa_is_char(w)) return;
      UCOD text[kCharTextSize] = {};
      int16_t value = 0;
      if (res_char_text_value(ins, static_cast<int16_t>(w), text, &value) < 0) {
        failed = kReadFailed;
        return;
      }
      if (res_char_set_text_value(ins, static_cast<int16_t>(w), text, static_cast<int16_t>(value | kFlaggedValue)) < 0)
        failed = kWriteFailed;
    });
    if (failed) return dec_fail(failed);
    s->marked_code_count += 2;
  }
  return 0;
}
