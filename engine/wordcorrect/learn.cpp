// Interactive learning: the question loop over a word's doubtful cells, the decisions the
// user gives, how an accepted or corrected reading is written into the cell's element (the
// slash rule for a stroke read where a '/' stands, the shortlist choice, the user's own text
// replacing the element's alternatives), the undo ring, the log bookkeeping through the
// host's callback and the accessors the host's Learn dialog reads the word through.
//
// The element is the glyph-bank class itself, so what is learnt here is what the next
// occurrence of the same glyph reads: kinds 5 and 6 make the element fixed, and its user
// text becomes its only alternative with the best score.
#include "engine/wordcorrect/learn.h"

#include <algorithm>
#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_rules.h"
#include "engine/banks/bank_set.h"

namespace {

// Error codes.
constexpr int32_t kErrNoCallback = 0xDEAD, kErrNoWorkArea = 0xDEAE, kErrSelectRefused = 0xDEAF;
constexpr int32_t kErrUndo = 0xAD03, kErrStore = 0xADA0;
constexpr int32_t kErrDepth = 0xAD88, kErrPosition = 0xAD89, kErrLength = 0xAD8A, kErrBitmapContext = 0xAD8B,
                  kErrBitmapIndex = 0xAD8C, kErrCellContext = 0xAD8D, kErrCellIndex = 0xAD8E,
                  kErrTextContext = 0xAD8F, kErrTextIndex = 0xAD90, kErrTextLong = 0xAD91;

constexpr UCOD kStroke = 1;          // a vertical stroke not yet read as I, l or 1
constexpr UCOD kLineEndHyphen = 27;  // the line-end hyphen mark of a joined word
// Stands in for an empty cell text when learn_store_results writes the character records, so a
// deleted cell stores this code and not an empty string.
constexpr UCOD kSubstitute = 31;
// word_done sets kFlagANoneAnew; learn_undo clears it again on the words it goes back over and
// marks them kFlagALearnt. kFlagAUnsettled is set on the word to be asked again and cleared when
// learn_run_word takes that word up.
constexpr uint32_t kFlagANoneAnew = 0x10, kFlagAFormSearch = 0x100, kFlagALearnt = 0x200, kFlagAFormOther = 0x400,
                   kFlagASignRule = 0x1000, kFlagAUnsettled = 0x800000;
constexpr uint32_t kLearnMark = 0x10, kLearnMarkOthers = 0x60;
constexpr uint16_t kVariantBits = 0x8001;  // a variant entry that stands for its code alone
constexpr int32_t kLogText = 3 * kWordTextSize;

// Null when the host has set no callback; learn_show_word and its neighbours test for that before
// they send anything.
LearnCallback callback(const DecisionContext* ctx) { return ctx->store->learn; }

// Calls through the pointer without a null test, so the callback must be known to exist by now.
// The argument travels as a pointer-sized integer, and callers treat a negative reply as failure.
int32_t send(DecisionContext* ctx, int32_t command, const void* argument) {
  return callback(ctx)(ctx, command, reinterpret_cast<intptr_t>(argument));
}

// A text shorter than s fails at its terminating zero, so nothing is read beyond it. The cast
// through uint8_t keeps character values above 127 from becoming negative before they are widened.
bool is_text(const UCOD* t, const char* s) {
  for (; *s; ++s, ++t)
    if (*t != static_cast<UCOD>(static_cast<uint8_t>(*s))) return false;
  return *t == 0;
}

// The unread stroke code kStroke is not one of these; callers test for it separately.
bool stroke_like(UCOD c) { return c == '1' || c == 'I' || c == 'l'; }
// An empty text gives false, so an emptied cell is never handled as a stroke reading.
bool all_stroke_like(const UCOD* t) {
  if (!*t) return false;
  for (; *t; ++t)
    if (!stroke_like(*t)) return false;
  return true;
}

// The code's variant entry stands for the code alone (bits 15 and 0 of its flag word).
bool single_variant(const DecisionContext* ctx, UCOD c) {
  // Both bits must be set: a flag word of 0x8000 alone fails the test, and so does a code without
  // an entry.
  const uint16_t* v = dec_variant_entry(ctx, c);
  return v && (v[0] & kVariantBits) == kVariantBits;
}

// The word's log text: the word text and a space, the line-end hyphen mark only for the first
// half of a word joined over a line end, the internal codes mapped to standard ones.
void log_text(const PageWordRecord* rec, const WordBuffer* buf, UCOD* out) {
  int32_t n = 0;
  const bool keep_hyphen = (rec->flags_b & word_b::kHyphenFirst) != 0;
  // Stopping at kLogText - 2 leaves room for the space and the terminating zero. Dropped hyphen
  // marks do not advance n, so the output closes up over them.
  for (const UCOD* t = buf->word_text; *t && n < kLogText - 2; ++t)
    if (*t != kLineEndHyphen || keep_hyphen) out[n++] = *t;
  out[n++] = ' ';
  out[n] = 0;
  dec_map_special_codes(out);
}

int32_t append_log(DecisionContext* ctx, const UCOD* text) {
  // The host gets the address of this local pointer, not the text itself, so it has to follow one
  // more level to reach the codes.
  const UCOD* p = text;
  return send(ctx, kLearnLogAppend, &p);
}

// ---- decisions ----

// The slash rule for the user's text u against the element's current text c: 0 the stroke
// stands for a '/' (the caller resets the kind), 1 it does not, 2 a '/' alternative was made
// the current one of a new shortlist.
int32_t slash_rule(DecisionContext* ctx, uint8_t* e, const UCOD* u, const UCOD* c) {
  // The result steers the kind set in accept: 0 leads to kind 2, 1 to kind 4, and 2 leaves the
  // kind as it is after this function.
  const int32_t nc = ustr_len(c);
  if (el_cur_alt(e) == 0 && nc == 1) return 1;
  // Longer texts are compared place by place up to the end of the shorter one. With c = {kStroke,
  // 'a'}, the user text "/a" gives 0, while "la" gives 1. The element is not changed on this path.
  if (nc >= 2) {
    for (int32_t i = 0; c[i] && u[i]; ++i)
      if (c[i] == kStroke && u[i] == '/') return 0;
    return 1;
  }
  const int32_t sl = el_shortlist_len(e);
  // Only a user text starting with '/' over a current text starting with the stroke goes further,
  // and only while the shortlist has fewer than three entries.
  if (!(sl < 3 && u[0] == '/' && c[0] == kStroke)) return 1;
  if (sl > 0) {
    // A '/' already in the shortlist just becomes the current alternative. The result is still 1,
    // so accept gives the element kind 4.
    for (int32_t i = 0; i < sl; ++i) {
      const int32_t a = el_shortlist_item(e, i);
      if (el_alt_text(ctx, e, a)[0] == '/') {
        el_upd_cur_alt(e, kElSet, a);
        return 1;
      }
    }
    for (int32_t a = 0; a < sl && a < el_alt_count(e); ++a) {
      if (el_alt_text(ctx, e, a)[0] != '/') continue;
      // The '/' goes in front and the old entries follow in their order. With shortlist {2, 3} and
      // '/' as alternative 1, the new list is {1, 2, 3}.
      uint8_t list[kElShortlistMax] = {static_cast<uint8_t>(a)};
      int32_t n = 1;
      for (int32_t i = 0; i < sl && n < kElShortlistMax; ++i) list[n++] = static_cast<uint8_t>(el_shortlist_item(e, i));
      el_set_shortlist(e, n, list);
      el_upd_fixed(e, kElSet, 1);
      el_upd_cur_alt(e, kElSet, a);
      return 2;
    }
    return 0;
  }
  // Without a shortlist, one is built from the single-code alternatives; longer and empty ones are
  // passed over.
  int32_t slash = -1, same = -1, found = 0;
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    const UCOD* t = el_alt_text(ctx, e, a);
    if (!t[0] || t[1]) continue;
    if (t[0] == '/') {
      slash = a;
      ++found;
    } else if (t[0] == c[0]) {
      same = a;
      ++found;
    }
  }
  // Passes only when '/' and the current code each occur exactly once. Two '/' alternatives also
  // make found 2, but then same is still -1 and the rule gives 0.
  if (found != 2 || slash < 0 || same < 0) return 0;
  const uint8_t list[2] = {static_cast<uint8_t>(slash), static_cast<uint8_t>(same)};
  el_set_shortlist(e, 2, list);
  el_upd_fixed(e, kElSet, 1);
  // accept reads the kind again after this, sees 10 and, for a plain accept of a text other than
  // "|", leaves the cell undecided.
  el_upd_kind(ctx, e, kElSet, 10);
  el_upd_cur_alt(e, kElSet, 0);
  return 2;
}

// Kind 5 with the user's text as the element's only alternative, or kind 3 when the text is
// the element's current one.
void accept_step(DecisionContext* ctx, uint8_t* e, const UCOD* u) {
  if (ustr_differ(el_cur_alt_text(ctx, e), u)) {
    el_upd_kind(ctx, e, kElSet, 5);
    el_set_user_text(ctx, e, kElSet, u);
  } else {
    el_upd_kind(ctx, e, kElSet, 3);
  }
}

// The cell holds its own copy of the element's choices. They are recomputed in the element first
// and then copied; in the other order the cell would keep the choices from before the change. An
// element without a choices record leaves the cell's copy alone.
void refill_choices(DecisionContext* ctx, uint8_t* e, WordCell& c) {
  if (ElementChoices* r = el_choices(ctx, e)) {
    lex_position_from_element(ctx, e, r);
    c.choices = *r;
  }
}

// Two texts of equal length whose codes match, the stroke-like codes standing for each other.
bool strokes_match(const UCOD* a, const UCOD* b) {
  // The loop ends with the shorter text, and the last test then rejects unequal lengths. "I1"
  // matches "l1"; "Ib" does not match "l6", because 'b' and '6' are not strokes.
  for (; *a && *b; ++a, ++b)
    if (*a != *b && !(stroke_like(*a) && stroke_like(*b))) return false;
  return *a == 0 && *b == 0;
}

// Writes the text u into the element. Mode 1 goes straight to the replacement at the end. Mode 0
// first tries to keep what the element has: a shortlist for kinds 10 and 11, or the open stroke
// when u is made of stroke-like codes only.
void user_text_step(DecisionContext* ctx, uint8_t* e, WordCell& c, const UCOD* u, int32_t mode) {
  const int32_t kind = el_kind(e);
  if (mode != 1 && (kind == 10 || kind == 11)) {
    bool strokes = false;
    // Only kind 11 gets this loose match, so "Il" is accepted for a shortlist entry "ll" without
    // becoming a new user text.
    if (kind == 11 && all_stroke_like(u))
      for (int32_t i = 0; i < el_shortlist_len(e) && !strokes; ++i)
        strokes = strokes_match(u, el_alt_text(ctx, e, el_shortlist_item(e, i)));
    if (!strokes) {
      int32_t found = -1;
      // The search does not stop at the first hit, so among equal alternatives the last one is
      // checked against the shortlist.
      for (int32_t a = 0; a < el_alt_count(e); ++a)
        if (!ustr_differ(el_alt_text(ctx, e, a), u)) found = a;
      // No alternative has this text, so the shortlist is dropped and the text becomes the user's
      // own through accept_step. The choices are refilled last because they are derived from the
      // changed element.
      if (found < 0) {
        wa_set_cell_type(c, cell_type::kDecided);
        c.reading_index = 0;
        el_upd_cur_tag(e, kElSet, 0);
        el_upd_shortlist_len(e, kElSet, 0);
        el_upd_stat_flag(ctx, e, kElSet, 10, 0);
        accept_step(ctx, e, u);
        refill_choices(ctx, e, c);
        return;
      }
      // A known alternative leaves the element as it is, unless the kind is 11 and the alternative
      // is in the shortlist; that case goes on to become kind 10.
      if (!el_alt_in_shortlist(e, found) || kind != 11) return;
    }
    el_upd_cur_mark(ctx, e, kElSet, 0);
    el_upd_cur_tag(e, kElSet, 0);
    el_upd_kind(ctx, e, kElSet, 10);
    return;
  }
  // The user confirmed a stroke the element still holds as kStroke. accept_step is not called, so
  // the alternatives stay and the choice between I, l and 1 remains open; kind 6 keeps
  // learn_cell_ok from asking about it as an undecided cell.
  if (mode != 1 && all_stroke_like(u) && el_cur_alt_text(ctx, e)[0] == kStroke) {
    c.reading_index = 0;
    el_upd_kind(ctx, e, kElSet, 6);
    el_upd_shortlist_len(e, kElSet, 0);
    wa_set_cell_type(c, cell_type::kUndecided1);
    return;
  }
  el_upd_stat_flag(ctx, e, kElSet, 10, 0);
  el_upd_cur_tag(e, kElSet, 0);
  el_upd_shortlist_len(e, kElSet, 0);
  wa_set_cell_type(c, cell_type::kDecided);
  accept_step(ctx, e, u);
  c.reading_index = 0;
  refill_choices(ctx, e, c);
}

// The element read as code k alone (a code whose variant entry stands for it alone).
void take_single(DecisionContext* ctx, uint8_t* e, WordCell& c) {
  // Touches neither the alternatives nor the cell's text; only the kind, the shortlist length and
  // the cell type change.
  el_upd_kind(ctx, e, kElSet, 6);
  el_upd_shortlist_len(e, kElSet, 0);
  wa_set_cell_type(c, cell_type::kUndecided1);
}

// The user accepted the cell's text (mode 1: as a plain replacement).
void accept(DecisionContext* ctx, WordBuffer* buf, int32_t p, uint8_t* e, int32_t mode) {
  WordCell& c = buf->cells[p];
  UCOD u[kCellTextSize];
  ustr_copy(u, c.text);
  UCOD cur[kCellTextSize];
  // Copied before slash_rule runs, since that may make another alternative current. The later test
  // of cur[0] needs the reading the element had when the user answered.
  ustr_copy_n(cur, el_cur_alt_text(ctx, e), kCellTextSize - 1);
  cur[kCellTextSize - 1] = 0;
  int32_t kind = el_kind(e);
  // Kinds 129 and 130 are what learn_undo leaves behind. 129 goes through the slash rule again
  // like 4 and 10, and 130 returns to 10 if its shortlist is still there.
  if (kind == 4 || kind == 10 || kind == 129) {
    const int32_t r = slash_rule(ctx, e, u, cur);
    if (r == 0) el_upd_kind(ctx, e, kElSet, 2);
    if (r == 1) el_upd_kind(ctx, e, kElSet, 4);
  } else if (kind == 130 && el_shortlist_len(e) > 0) {
    el_upd_kind(ctx, e, kElSet, 10);
  }
  // Read again because the branches above may have changed it.
  kind = el_kind(e);
  const bool bar = is_text(u, "|");
  // A plain replacement (mode 1) skips the special readings unless the text is "|". In mode 0 they
  // are skipped for kinds 4 and 10, again except for "|".
  bool special = bar || (mode == 0 && kind != 4 && kind != 10);
  if (!special && mode == 0) {  // kind 4 or 10: the reading stays open
    wa_set_cell_type(c, cell_type::kUndecided1);
    return;
  }
  if (special) {
    UCOD k = 0;
    if (u[0] && !u[1] && single_variant(ctx, u[0])) k = u[0];
    // A "|" counts as the unread stroke when the stroke's variant entry stands alone, and this
    // overrides a k found from '|' itself.
    if (bar && single_variant(ctx, kStroke)) k = kStroke;
    if (k) {
      const UCOD one[2] = {k, 0};
      user_text_step(ctx, e, c, one, 0);
      c.reading_index = 0;
      // Has to follow user_text_step, whose paths can leave other kinds and cell types; the
      // element always ends as kind 6 here.
      take_single(ctx, e, c);
      return;
    }
    if (is_text(u, "I") && cur[0] == kStroke) {
      if (single_variant(ctx, kStroke)) {
        take_single(ctx, e, c);
      } else {
        // Kind 5 is set without el_set_user_text, so unlike in accept_step the element keeps its
        // alternatives.
        el_upd_kind(ctx, e, kElSet, 5);
        el_upd_shortlist_len(e, kElSet, 0);
        wa_set_cell_type(c, cell_type::kDecided);
      }
      return;
    }
    if (is_text(u, "l") || is_text(u, "1")) {
      // Both "l" and "1" are decided by the variant entry of '1'.
      if (single_variant(ctx, '1'))
        take_single(ctx, e, c);
      else
        user_text_step(ctx, e, c, u, 0);
      return;
    }
  }
  user_text_step(ctx, e, c, u, mode);
  // Later cells of the same glyph class take over the text and type. Once decided they also lose
  // the ask flag, so question_loop does not stop at them for that flag. Earlier cells are not
  // revisited, and the early returns above skip this step.
  for (int32_t q = p + 1; q < buf->length; ++q) {
    WordCell& d = buf->cells[q];
    if (d.element != c.element) continue;
    ustr_copy(d.text, c.text);
    wa_set_cell_type(d, wa_cell_type(c));
    d.reading_index = 0;
    if (wa_cell_type(d) == cell_type::kDecided) d.cell_flags &= ~cell_flag::kAskInLearning;
  }
}

// Applies the cell's decision to its element: 0 go on, 4 finish, 6 undo, 7 abandon, -1 error.
int32_t apply_decision(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  WordCell& c = buf->cells[p];
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  // Even delete and keep need an element; a cell without one ends the word with an error.
  if (!e) return -1;
  switch (c.decision) {
    case kAnswerDelete:
      el_upd_fixed(e, kElSet, 1);
      // The emptied text is later stored as kSubstitute by learn_store_results.
      c.text[0] = 0;
      wa_set_cell_type(c, cell_type::kRemoved);
      return 0;
    case kAnswerKeep:
      el_upd_fixed(e, kElSet, 1);
      wa_set_cell_type(c, cell_type::kKept);
      return 0;
    // Finishing is the one known answer that does not fix the element.
    case kAnswerFinish:
      return kAnswerFinish;
    case kAnswerUndo:
    case kAnswerAbandon:
      el_upd_fixed(e, kElSet, 1);
      return c.decision;
    case kAnswerTake:
    case kAnswerAccept:
      el_upd_fixed(e, kElSet, 1);
      accept(ctx, buf, p, e, c.decision == kAnswerTake ? 1 : 0);
      return 0;
    default:
      return -1;
  }
}

// write is the next free slot, and write equal to oldest means the ring is empty. When an entry
// would make a full ring look empty, the oldest step is dropped, so at most kLearnUndoSteps - 1
// entries are kept.
void push_undo(LearnRecord* r, const LearnUndoEntry& entry) {
  r->ring[r->write] = entry;
  r->write = static_cast<uint16_t>((r->write + 1) % kLearnUndoSteps);
  if (r->write == r->oldest) r->oldest = static_cast<uint16_t>((r->oldest + 1) % kLearnUndoSteps);
}

// The word is done with: no element of it is chosen anew, its text is cleared for the rebuild.
int32_t word_done(PageWordRecord* rec, WordBuffer* buf, int32_t result) {
  rec->flags_a |= kFlagANoneAnew;
  buf->word_text[0] = 0;
  return result;
}

// Asks about every doubtful cell in turn. 0 all asked, 4 finished, 6 undo, 7 abandoned, -1.
int32_t question_loop(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, LearnRecord* record,
                      int32_t index) {
  DecisionState* s = ctx->state;
  bool first = true;
  for (int32_t p = 0; p < buf->length; ++p) {
    // learn_cell_ok judges the cell at this position, and learn_cur_position reports it to the
    // dialog.
    buf->position = static_cast<int16_t>(p);
    // Tested when the cell's turn comes and not in advance, because accepting an earlier cell may
    // have settled this one through a shared element.
    const int32_t ok = learn_cell_ok(ctx, buf);
    if (ok < 0) return -1;
    if (ok > 0) continue;
    WordCell& c = buf->cells[p];
    UCOD mapped[kShownTextSize];
    ustr_copy_n(mapped, c.text, kShownTextSize - 1);
    mapped[kShownTextSize - 1] = 0;
    dec_map_special_codes(mapped);
    const bool was_mapped = ustr_differ(mapped, c.text) != 0;
    ustr_copy(c.shown_text, mapped);
    if (send(ctx, first ? kLearnShowWord : kLearnMoveHighlight, buf) < 0) return -1;
    first = false;
    // The answer comes back in the cell itself: learn_set_cell_text writes shown_text and
    // decision, which are read below.
    if (send(ctx, kLearnWait, buf) < 0) return -1;
    // If mapping changed the text and the user left the shown form alone, the cell keeps its
    // internal codes. An edited text, or one that needed no mapping, is taken from shown_text.
    if (!was_mapped || ustr_differ(c.shown_text, mapped)) ustr_copy(c.text, c.shown_text);
    const int32_t d = apply_decision(ctx, buf, p);
    if (d < 0) return -1;
    // Returns without word_done, so the word is not marked as finished and its text is not
    // cleared; learn_undo sorts out the flags.
    if (d == kAnswerUndo) return d;
    if (d != 0) return word_done(rec, buf, d);
    uint16_t selection[2] = {0, 0};
    if (send(ctx, kLearnLogSelection, selection) < 0) return -1;
    // Pushed only after the answer has been applied, so a failed, finishing or abandoning answer
    // leaves no undo step. The entry keeps the log position from which learn_undo deletes.
    push_undo(record, LearnUndoEntry{static_cast<uint16_t>(index), selection[0],
                                     static_cast<uint16_t>(selection[1] + 1), c.element,
                                     static_cast<uint16_t>(p)});
    // A yes-or-no value, not a count: it stays 1 until learn_undo finds or makes the ring empty.
    s->undo_depth = 1;
  }
  return word_done(rec, buf, 0);
}

// ---- accessors ----

// Runs f with the context's state locked and its word; `fallback` when either is missing
// (the error `code` reported).
template <typename T, typename F>
T with_word(DecisionContext* ctx, int32_t code, T fallback, F f) {
  // The state is unlocked on each path that locked it. After learn_close the buffer pointer is
  // null, so the accessors report the error and return their fallback.
  DecisionState* s = ctx ? dec_state_lock(ctx) : nullptr;
  if (!s || !s->learn_buffer) {
    if (s) dec_state_unlock(ctx);
    dec_err(code);
    return fallback;
  }
  const T r = f(s->learn_buffer);
  dec_state_unlock(ctx);
  return r;
}

// The same for cell i (0-127; `index_code` reported otherwise).
template <typename T, typename F>
T with_cell(DecisionContext* ctx, int32_t i, int32_t code, int32_t index_code, T fallback, F f) {
  // The limit is the capacity of the cell array, not the word's length. A null context passes this
  // test on purpose of order: with_word then reports the context error instead of the index error.
  if (ctx && (i < 0 || i >= kWordCells)) {
    dec_err(index_code);
    return fallback;
  }
  return with_word<T>(ctx, code, fallback, [&](WordBuffer* buf) { return f(buf->cells[i]); });
}

DecisionContext* as_context(void* word) { return static_cast<DecisionContext*>(word); }

// The accessors as the Learn dialog's table.
const LearnAccess kDecisionAccess = {
    [](void* w) { return learn_word_len(as_context(w)); },
    [](void* w) { return learn_cur_position(as_context(w)); },
    [](void* w) { return learn_word_box(as_context(w)); },
    [](void* w, int32_t i) { return learn_cell(as_context(w), i); },
    [](void* w, int32_t* width, int32_t* height, int32_t i) {
      return learn_cell_bitmap(as_context(w), width, height, i);
    },
    [](void* w, int32_t i) { return learn_cell_text(as_context(w), i); },
    [](void* w, int32_t i, const UCOD* t, int32_t flags, int32_t decision) {
      return learn_set_cell_text(as_context(w), i, t, flags, decision);
    },
    [](void* w) { return learn_undo_depth(as_context(w)); },
};
}  // namespace

const LearnAccess& learn_decision_access() { return kDecisionAccess; }

int32_t learn_open(DecisionContext* ctx, LearnRecord* record) {
  DecisionState* s = ctx->state;
  // Learning being off is not an error, and the record is left untouched.
  if (!s->learning) return 0;
  LearnCallback cb = callback(ctx);
  // A host that refuses to open switches learning off, and the run goes on without questions. A
  // missing callback, by contrast, is reported as a failure below.
  if (cb && cb(ctx, kLearnOpen, 0) < 0) {
    s->learning = 0;
    return 0;
  }
  // Zeroing makes write and oldest equal, which is the empty undo ring.
  std::memset(record, 0, sizeof *record);
  if (!cb) return dec_fail(kErrNoCallback);
  if (dec_block_alloc(ctx, &s->learn_work, kLearnWorkBytes) != 0) return dec_fail(kErrNoWorkArea);
  if (send(ctx, kLearnLogSelect, s->learn_range) < 0) {
    dec_block_free(ctx, &s->learn_work);  // the loop ends without closing learning
    return dec_fail(kErrSelectRefused);
  }
  return 0;
}

void learn_close(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  dec_block_free(ctx, &s->learn_work);
  // Cuts the accessors off from the word buffer.
  s->learn_buffer = nullptr;
}

// Gives 1 for a settled cell, 0 for one to ask about and -1 when its element cannot be reached.
// The ask flag outranks the cell type; type 1 is the only one that needs a look at the element.
int32_t learn_cell_ok(DecisionContext* ctx, WordBuffer* buf) {
  const WordCell& c = wa_cur(buf);
  if (c.cell_flags & cell_flag::kAskInLearning) return 0;
  switch (wa_cell_type(c)) {
    case 2: case 3: case 11: case 12: return 1;
    case 1: break;
    default: return 0;
  }
  if (!wa_has_element(c)) return 1;
  uint8_t* e = el_get(c.element);
  if (!e) return -1;
  // Kind 6 is a stroke deliberately left open, and alternative 0 is the element's first reading,
  // so neither needs a question.
  if (el_kind(e) == 6 || el_cur_alt(e) == 0) return 1;
  const UCOD* cur = el_cur_alt_text(ctx, e);
  UCOD cur_copy[kCellTextSize];
  ustr_copy_n(cur_copy, cur, kCellTextSize - 1);
  cur_copy[kCellTextSize - 1] = 0;
  const UCOD* first = el_alt_text(ctx, e, 0);
  // From here only a slash conflict between two longer readings asks the user: a current text
  // {kStroke, 'a'} against a first alternative "/a" gives 0. It is the same place-by-place test as
  // in slash_rule.
  if (ustr_len(cur_copy) < 2 || ustr_len(first) < 2) return 1;
  for (int32_t i = 0; cur_copy[i] && first[i]; ++i)
    if (cur_copy[i] == kStroke && first[i] == '/') return 0;
  return 1;
}

int32_t learn_word_ok(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  // Ambiguous cells are marked first, except in a word that has stored forms and carries
  // kFlagAFormSearch.
  if (!(rec->stored_form_count > 0 && (rec->flags_a & kFlagAFormSearch))) wa_word_mark_ambiguous_cells(ctx, buf);
  const int16_t saved = buf->position;
  int32_t r = 1;
  // Stops at the first cell that is not settled, or at an error; an empty word counts as settled.
  for (int32_t p = 0; p < buf->length && r == 1; ++p) {
    buf->position = static_cast<int16_t>(p);
    r = learn_cell_ok(ctx, buf);
  }
  buf->position = saved;
  return r < 0 ? -1 : r;
}

int32_t learn_show_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!ctx->state->learning || !callback(ctx)) return 0;
  UCOD text[kLogText];
  log_text(rec, buf, text);
  return append_log(ctx, text) < 0 ? -1 : 0;
}

int32_t learn_sync_text(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  if (!s->learning || !callback(ctx)) return 0;
  UCOD text[kLogText];
  log_text(rec, buf, text);
  // The selection before the append gives the start of the word's range and the one after it gives
  // the end. If the host reports {10, 10} and then an end of 15, learn_range becomes {10, 15}. The
  // different negative results tell which step failed.
  if (send(ctx, kLearnLogSelection, s->learn_range) < 0) return -1;
  if (append_log(ctx, text) < 0) return -2;
  uint16_t after[2] = {0, 0};
  if (send(ctx, kLearnLogSelection, after) < 0) return -3;
  s->learn_range[1] = after[1];
  if (send(ctx, kLearnLogSelect, s->learn_range) < 0) return -4;
  return 0;
}

// Deletes the log text covered by learn_range, the range learn_sync_text recorded; the stored
// range itself is not changed.
int32_t learn_send_insert(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (!s->learning || !callback(ctx)) return 0;
  return send(ctx, kLearnLogDelete, s->learn_range) < 0 ? -1 : 0;
}

int32_t learn_run_word(DecisionContext* ctx, int32_t* finished, int32_t* undone, WordBuffer* buf,
                       PageWordRecord* records, LearnRecord* record, int32_t* word_result, int32_t index) {
  DecisionState* s = ctx->state;
  if (!s->learning) return index;
  if (!callback(ctx)) return -2;
  PageWordRecord* rec = records + index;
  // Must be set before the first question, since the dialog's accessors read the word through it.
  s->learn_buffer = buf;
  int32_t bottom = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const int32_t top = c.top_offset;
    // Boxes are ordered top, left, bottom, right. A cell with top 4, left 30, height 20 and width
    // 12 gets {4, 30, 24, 42}.
    c.learn_box[0] = static_cast<int16_t>(top);
    c.learn_box[1] = c.left;
    c.learn_box[2] = static_cast<int16_t>(top + c.element_height);
    c.learn_box[3] = static_cast<int16_t>(c.left + c.element_width);
    bottom = std::max(bottom, top + c.element_height);
  }
  buf->word_box[0] = buf->word_box[1] = 0;
  buf->word_box[2] = static_cast<int16_t>(bottom);
  // The right edge comes from the last cell, while the bottom is the lowest of the cells; an empty
  // word gets a box of zeros.
  buf->word_box[3] = buf->length > 0 ? buf->cells[buf->length - 1].learn_box[3] : 0;
  rec->flags_a &= ~kFlagAUnsettled;
  const int32_t r = question_loop(ctx, buf, rec, record, index);
  if (r < 0) return -2;
  if (send(ctx, kLearnRedraw, nullptr) < 0) return -2;
  if (r == kAnswerFinish) {
    *finished = 1;
    return index;
  }
  if (r == kAnswerUndo) {
    // The result is one less than the word to resume at, so -1 is a valid answer for word 0 and
    // only -2 means failure.
    const int32_t to = learn_undo(ctx, record, records, index);
    if (to == -2) {
      dec_err(kErrUndo);
      return -2;
    }
    *undone = 1;
    return to;
  }
  if (r == kAnswerAbandon) return -7;
  // The rules run before storing, so the character records get the cells as the rules leave them.
  // Finish, undo and abandon return earlier and store nothing.
  wfix_apply_word_rules(ctx, buf, rec);
  if (learn_store_results(ctx, buf) < 0) {
    dec_err(kErrStore);
    return -2;
  }
  *word_result = 0;
  return index;
}

int32_t learn_undo(DecisionContext* ctx, LearnRecord* record, PageWordRecord* records, int32_t index) {
  DecisionState* s = ctx->state;
  if (record->write == record->oldest) {
    // Nothing to undo: the word is asked again, its text is taken out of the log first.
    s->undo_depth = 0;
    return send(ctx, kLearnLogDelete, s->learn_range) < 0 ? -2 : index - 1;
  }
  // Adding kLearnUndoSteps - 1 before the modulo steps back without going negative: from slot 0 it
  // leads to the last slot.
  record->write = static_cast<uint16_t>((record->write + kLearnUndoSteps - 1) % kLearnUndoSteps);
  const LearnUndoEntry entry = record->ring[record->write];
  if (uint8_t* e = el_get(entry.element)) {
    // Kinds 4 and 12 become 129, kinds 10 and 11 with a shortlist become 130, and others become
    // 64. When the user accepts the cell again, accept recognises 129 and 130 and takes up the
    // earlier treatment.
    const int32_t kind = el_kind(e);
    const int32_t undone = kind == 4 || kind == 12                ? 129
                           : (kind == 10 || kind == 11) && el_shortlist_len(e) > 0 ? 130
                                                                   : 64;
    el_upd_kind(ctx, e, kElSet, undone);
  }
  uint16_t selection[2] = {0, 0};
  if (send(ctx, kLearnLogSelection, selection) < 0) return -2;
  // The deletion runs from the position saved with the answer to the end of the present selection.
  const uint16_t range[2] = {entry.log_start, selection[1]};
  if (send(ctx, kLearnLogDelete, range) < 0) return -2;
  if (record->write == record->oldest) s->undo_depth = 0;
  // An entry from another record array (a sub-word list) cannot lie after the current word.
  const int32_t from = std::min<int32_t>(entry.record, index);
  PageWordRecord& first = records[from];
  first.flags_a = (first.flags_a & ~kFlagANoneAnew) | kFlagAUnsettled;
  // With an entry for word 3 undone at word 5, words 3 and 4 lose their settled flags and are
  // marked learnt, and the result is 2. When the entry belongs to the current word, the loop does
  // not run.
  for (int32_t i = from; i < index; ++i)
    records[i].flags_a = (records[i].flags_a & ~(kFlagANoneAnew | kFlagAFormSearch | kFlagAFormOther | kFlagASignRule)) |
                         kFlagALearnt;
  return from - 1;
}

int32_t learn_store_results(DecisionContext* ctx, WordBuffer* buf) {
  EngineInstance* ins = wa_engine(ctx);
  static const UCOD kEmpty[] = {kSubstitute, 0};
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    int16_t status;
    switch (wa_cell_type(c)) {
      case 1: case 2: status = char_status::kUndecided; break;
      case 3: status = char_status::kDecided; break;
      case 4: case 7: case 8: status = char_status::kKept; break;
      case 9: case 12: status = char_status::kRemoved; break;
      default: status = char_status::kOther; break;
    }
    // The user mark outranks the learn mark: a cell with both gets 0x10 added and not 0x20.
    if (c.user_mark == 1)
      status = static_cast<int16_t>(status + 0x10);
    else if ((c.class_word & class_word::kLearnMarks) == kLearnMark)
      status = static_cast<int16_t>(status + 0x20);
    // The first failure ends the loop, leaving the records of earlier cells already written.
    if (res_char_set_text_value(ins, static_cast<int16_t>(c.char_record), c.text[0] ? c.text : kEmpty, status) < 0)
      return -1;
  }
  return 0;
}

int32_t learn_undo_depth(DecisionContext* ctx) {
  // Needs only the state, not a current word, so it does not go through with_word.
  DecisionState* s = ctx ? dec_state_lock(ctx) : nullptr;
  if (!s) return dec_fail(kErrDepth);
  const int32_t depth = s->undo_depth;
  dec_state_unlock(ctx);
  return depth;
}

int32_t learn_cur_position(DecisionContext* ctx) {
  return with_word<int32_t>(ctx, kErrPosition, -1, [](WordBuffer* buf) { return int32_t{buf->position}; });
}

int32_t learn_word_len(DecisionContext* ctx) {
  return with_word<int32_t>(ctx, kErrLength, -1, [](WordBuffer* buf) { return buf->length; });
}

const int16_t* learn_word_box(DecisionContext* ctx) {
  return with_word<const int16_t*>(ctx, kErrLength, nullptr, [](WordBuffer* buf) { return buf->word_box; });
}

const int16_t* learn_cell(DecisionContext* ctx, int32_t i) {
  return with_cell<const int16_t*>(ctx, i, kErrCellContext, kErrCellIndex, nullptr,
                                   [](WordCell& c) { return c.learn_box; });
}

const UCOD* learn_cell_text(DecisionContext* ctx, int32_t i) {
  return with_cell<const UCOD*>(ctx, i, kErrTextContext, kErrTextIndex, nullptr,
                                [](WordCell& c) { return c.shown_text; });
}

const uint32_t* learn_cell_bitmap(DecisionContext* ctx, int32_t* width, int32_t* height, int32_t i) {
  *width = *height = 0;
  // Width and height were zeroed beforehand and are set only once a bitmap has been found, so they
  // stay 0 with a null result.
  return with_cell<const uint32_t*>(ctx, i, kErrBitmapContext, kErrBitmapIndex, nullptr,
                                    [&](WordCell& c) -> const uint32_t* {
                                      if (!wa_has_element(c)) return nullptr;
                                      uint16_t h = 0, w = 0;
                                      int32_t status = 0;
                                      // The bank function delivers the height before the width,
                                      // the reverse of this accessor's own parameters.
                                      const uint8_t* rows =
                                          bank_class_bitmap(static_cast<int16_t>(c.element), &h, &w, &status);
                                      if (!rows) return nullptr;
                                      *width = w;
                                      *height = h;
                                      return reinterpret_cast<const uint32_t*>(rows);
                                    });
}

int32_t learn_set_cell_text(DecisionContext* ctx, int32_t i, const UCOD* text, int32_t flags, int32_t decision) {
  static const UCOD kNone[] = {0};
  const UCOD* t = text ? text : kNone;
  const int32_t n = ustr_len(t);
  return with_cell<int32_t>(ctx, i, kErrTextContext, kErrTextIndex, -1, [&](WordCell& c) {
    // Tested before anything is written, so a text that is too long leaves the cell as it was.
    if (n > kLearnTextMax) return dec_fail(kErrTextLong);
    // Bit 0 of flags becomes the user mark and bit 1 the learn mark; a clear bit removes its mark.
    // learn_store_results later turns them into the status additions 0x10 and 0x20.
    c.user_mark = (flags & 1) ? 1 : 0;
    if (flags & 2)
      c.class_word = (c.class_word & ~kLearnMarkOthers) | kLearnMark;
    else
      c.class_word &= ~class_word::kLearnMarks;
    ustr_copy(c.shown_text, t);
    // Only noted here; apply_decision acts on it once the host's wait call has returned to
    // question_loop.
    c.decision = decision;
    return n;
  });
}
