// Word verification: the lexicon lookup of one word of a WordBuffer over every attached
// lexicon. Each position gets a copy of its element's readings (the position at the word
// length is an end marker), the search mode or language-group member of the slot runs, and
// the fall-backs follow: the exact search, the number-and-sign acceptance, the join of a
// word hyphenated over a line end, and the split of a compound into two or three lexicon
// words. Found words stay in the candidate list and may be stored with the word record.
#include <algorithm>
#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_search.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/decision/word_buffer.h"

namespace {

// Looks up a word in the attached lexicons and notes in the buffer's lookup_flags how it was
// accepted. lex_lookup_all steps current_lexicon through the slots and calls lookup; lookup loads
// the cells with their own copies of the readings, tries the searches in turn, and leaves storing
// and votes to finish. The steps share the WordBuffer and change the copied readings, the split
// masks and even the length, so callers save the length and restore it. lex_load_readings sets the
// cells' reading_index, which lex_load_variant_texts uses to spell the word.
constexpr UCOD kBreak = 27, kStroke = 1;
constexpr int32_t kJoinLimit = kDecMaxWordCodes;  // codes of a word and its continuation

bool checking_on(const DecisionContext* ctx) { return !(ctx->state->options & kDecOptNoOwnLexicon); }

// One reading with one code of value 0: the position after the word looks like an ordinary one
// that holds the terminator.
void end_marker(ElementChoices& ch) {
  std::memset(&ch, 0, sizeof ch);
  ch.reading_count = 1;
  ch.try_count = 1;
  ch.readings[0].code_count = 1;
}

// The per-cell marks a lookup leaves: word ends, split masks and compound boundaries.
void clear_cell_marks(WordBuffer* b) {
  // The end-marker cell at b->length is cleared too.
  for (int32_t p = 0; p <= b->length && p <= kWordCells; ++p) {
    WordCell& c = b->cells[p];
    c.case_values_word &= ~case_values::kWordEndAfter;
    c.split_mask_first = c.split_mask_second = 0;
    c.accepted_masks[0] = c.accepted_masks[1] = 0;
    c.mark_word &= ~mark_word::kSlashClass;
  }
}

// The copy lets later steps alter readings without touching the element. A cell without choices is
// zeroed, and its reading_count of 0 makes fill_from refuse the word.
void copy_position(DecisionContext* ctx, WordBuffer* b, int32_t p) {
  const ElementChoices* src = el_choices_at(ctx, b->cells[p].element);
  if (src) b->cells[p].choices = *src;
  else std::memset(&b->cells[p].choices, 0, sizeof(ElementChoices));
}

// Trailing non-letter codes of the readings flagged 0x2000 are cut (text and lower).
void cut_trailing_signs(DecisionContext* ctx, ElementChoices& ch) {
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
    ChoiceReading& r = ch.readings[ch.try_list[ti] & 7];
    if (!(r.flags & rflag::kEndsPunct)) continue;
    int32_t n = r.code_count;
    while (n > 0 && !(dec_char_class(ctx, r.text[n - 1]) & kCcLetter)) --n;
    r.text[n] = r.lower[n] = 0;
    r.code_count = static_cast<uint8_t>(n);
  }
}

bool all_tried_signs(const ElementChoices& ch) {
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti)
    if (!(ch.readings[ch.try_list[ti] & 7].flags & rflag::kPlainSign)) return false;
  return ch.try_count > 0;
}

// A length of kWordCells is refused because the end marker needs the cell after the last position.
// Failure sets b->length to 0, so a caller that goes on with the buffer has to restore it.
int32_t fill_from(DecisionContext* ctx, WordBuffer* b, int32_t from) {
  if (b->length >= kWordCells) {
    b->length = 0;
    return 0;
  }
  for (int32_t p = from; p < b->length; ++p) {
    copy_position(ctx, b, p);
    if (b->cells[p].choices.reading_count == 0) {
      b->length = 0;
      return 0;
    }
  }
  end_marker(b->cells[b->length].choices);
  const int32_t last = b->length - 1;
  if (last >= 0 && all_tried_signs(b->cells[last].choices)) {
    // In a word of two positions the one before is the first, and it keeps its signs.
    if (b->length > 2) cut_trailing_signs(ctx, b->cells[last - 1].choices);
    cut_trailing_signs(ctx, b->cells[last].choices);
  }
  return 1;
}

ChoiceReading& first_tried(ElementChoices& ch) { return ch.readings[ch.try_list[0] & 7]; }

// The abbreviation rule: a single letter and a period are not looked up.
bool abbreviation(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  // Judged by the first tried reading: "A." matches as two positions or as one reading of two
  // codes. I, l, 1 and the stroke code do not count as letters here, so "I." is still looked up.
  // With `start` the test can run on the appended half of a joined word.
  const int32_t n = b->length - start;
  auto letter = [&](UCOD c) {
    return (dec_char_class(ctx, c) & kCcLetter) && c != kStroke && c != '1' && c != 'I' && c != 'l';
  };
  if (n == 2) {
    const ChoiceReading& a = first_tried(b->cells[start].choices);
    const ChoiceReading& p = first_tried(b->cells[start + 1].choices);
    return a.code_count == 1 && letter(a.text[0]) && p.code_count == 1 && p.text[0] == '.';
  }
  if (n == 1) {
    const ChoiceReading& a = first_tried(b->cells[start].choices);
    return a.code_count == 2 && letter(a.text[0]) && a.text[1] == '.';
  }
  return false;
}

// Takes kJoints from the tried readings of the last position. If the longest of them that is not a
// plain sign has one code, the position before loses it too, provided b->position is above 3.
// refill_end brings the flags back by copying the positions again.
void clear_end_flags(WordBuffer* b) {
  const int32_t last = b->length - 1;
  if (last < 0) return;
  ElementChoices& ch = b->cells[last].choices;
  int32_t longest = 0;
  for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
    ChoiceReading& r = ch.readings[ch.try_list[ti] & 7];
    r.flags &= ~rflag::kJoints;
    if (!(r.flags & rflag::kPlainSign) && r.code_count > longest) longest = r.code_count;
  }
  if (b->position > 3 && longest == 1 && last >= 1) {
    ElementChoices& prev = b->cells[last - 1].choices;
    for (int32_t ti = 0; ti < prev.try_count && ti < kElAlts; ++ti) prev.readings[prev.try_list[ti] & 7].flags &= ~rflag::kJoints;
  }
}

// Fetches the last two positions afresh, so that edits made by clear_end_flags are gone before the
// line-end join. lex_mark_line_hyphens also needs a fresh copy: it drops a reading whose kHyphen
// flag it has already turned into kLineHyphen.
void refill_end(DecisionContext* ctx, WordBuffer* b) {
  for (int32_t p = b->length - 2; p < b->length; ++p)
    if (p >= 0) copy_position(ctx, b, p);
  if (b->length == 1) {
    ElementChoices& ch = b->cells[0].choices;
    for (int32_t i = 0; i < ch.reading_count && i < kElAlts; ++i)
      if (ch.readings[i].code_count == 1) ch.readings[i].flags &= ~rflag::kJoints;
  }
}

// A code with 0 variants leaves the product alone: 2, 0 and 3 give 6. The cap is applied at each
// step, so the product cannot grow without bound.
void recount_variants(ChoiceReading& r) {
  int32_t product = 1;
  for (int32_t i = 0; i < r.code_count; ++i)
    if (r.code_variants[i]) product = std::min(product * r.code_variants[i], kLexMaxVariants);
  r.variant_count = static_cast<uint16_t>(product);
}

// rec must point into the page's word array, since its index comes from the pointer difference.
// The last word has no successor.
PageWordRecord* next_record(DecisionContext* ctx, PageWordRecord* rec) {
  PageWordRecord* words = dec_words(ctx);
  if (!words || !rec) return nullptr;
  const ptrdiff_t i = rec - words;
  if (i < 0 || i + 1 >= ctx->state->word_count) return nullptr;
  return rec + 1;
}

}  // namespace

// Appends behind the cells already there, so it can also add the continuation of a hyphenated
// word. Items of 0x8000 and up are passed over, and one cell stays free for the end marker. The
// result counts what was added.
int32_t lex_read_word_codes(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* b) {
  EngineInstance* ins = dec_engine(ctx);
  int32_t added = 0;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (w >= 0x8000 || b->length >= kWordCells - 1) return;
    WordCell& c = b->cells[b->length++];
    c.char_record = w;
    const int32_t h = ins ? res_char_element(ins, static_cast<int16_t>(w)) : -1;
    c.element = h >= 0 ? static_cast<uint16_t>(h) : kNoElement;
    ++added;
  });
  return added;
}

namespace {

// Line-end hyphen: the last position keeps the readings that end in a hyphen, marked 27;
// the next word's positions are appended. 1 ready, 0 not.
int32_t join_prepare(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t* old_length) {
  PageWordRecord* next = next_record(ctx, rec);
  if (!(rec->flags_a & kWordEndsLine) || (rec->flags_a & kWordLastInZone) || !next || !next->code_count ||
      rec->code_count + next->code_count >= kJoinLimit || b->length < 1)
    return 0;
  // The marking comes before the append because it edits the word's own last position. A failure
  // after this point leaves b->length changed, possibly to 0, and it has to be restored outside.
  if (lex_mark_line_hyphens(ctx, &b->cells[b->length - 1].choices) == 0) return 0;
  *old_length = b->length;
  if (lex_read_word_codes(ctx, next, b) == 0 || fill_from(ctx, b, *old_length) == 0) return 0;
  return 1;
}

void clear_first_appended(WordBuffer* b, int32_t at) {
  ElementChoices& ch = b->cells[at].choices;
  for (int32_t i = 0; i < ch.reading_count && i < kElAlts; ++i) ch.readings[i].flags &= ~0x1E0u;
}

int32_t hyphen_join(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b) {
  int32_t old = 0;
  const int32_t length = b->length;
  if (!join_prepare(ctx, rec, b, &old)) {
    b->length = length;
    return 0;
  }
  if (abbreviation(ctx, b, old)) {
    b->length = length;
    return 0;
  }
  clear_first_appended(b, old);
  // On success the length goes on covering both words. A full list (-2) counts as found.
  const int32_t r = lex_search_family(ctx, b, b->lookup_start);
  if (r == -2) return 1;
  return r;
}

int32_t codes_of(WordBuffer* b, int32_t p) { return first_tried(b->cells[p].choices).code_count; }

int32_t boundaries(const WordBuffer* b) {
  int32_t n = 0;
  for (int32_t p = 0; p < b->length; ++p) n += (b->cells[p].mark_word & 0x100000) != 0;
  return n;
}

// Cuts the word from the right. Bit k of split_mask_first allows a cut after the first k codes of
// that position, highest k first. With eight one-code positions and d = 0, a cut at i = 4, k = 0
// gives part 4 and rest 4; at i = 6, k = 0 the rest is 2 and the cut is skipped. The right-hand
// side must be found by the search or split again from i.
int32_t split_compound(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t d, int32_t depth) {
  if (depth > 3) return 0;
  for (int32_t i = b->length - 1; i > d; --i) {
    WordCell& cell = b->cells[i];
    uint16_t marks = cell.split_mask_first;
    while (marks) {
      int32_t k = 15;
      while (k > 0 && !(marks & (1u << k))) --k;
      marks = static_cast<uint16_t>(marks & ~(1u << k));
      int32_t rest = codes_of(b, i) - k, part = k;
      for (int32_t p = i + 1; p < b->length; ++p) rest += codes_of(b, p);
      for (int32_t p = d; p < i; ++p) part += codes_of(b, p);
      if (rest < 3) continue;
      // Cuts further left make the first part shorter still, so the search ends here.
      if (part < 3) {
        cell.split_mask_first &= static_cast<uint16_t>(~(1u << k));
        cell.split_mask_second &= static_cast<uint16_t>(~(1u << k));
        return 0;
      }
      const int32_t length = b->length;
      lex_reset_candidates(ctx);
      // 0x400 keeps the loaded readings and their masks, 0x800 asks for the compound-end search,
      // and k passes on the cut inside position i. The candidates of the previous trial are reset
      // first.
      int32_t found = lex_lookup_current(ctx, rec, b, i, 0xC00, 0, k);
      b->length = length;
      if (found < 0) return found;
      if (found == 0) found = split_compound(ctx, rec, b, i, depth + 1);
      if (found > 0) {
        cell.mark_word |= 0x100000;
        cell.accepted_masks[0] |= static_cast<uint16_t>(1u << k);
        if (cell.split_mask_second & (1u << k)) cell.accepted_masks[1] |= static_cast<uint16_t>(1u << k);
        // Three boundaries would mean four parts, which is refused.
        return boundaries(b) > 2 ? 0 : 1;
      }
      cell.split_mask_first &= static_cast<uint16_t>(~(1u << k));
      cell.split_mask_second &= static_cast<uint16_t>(~(1u << k));
    }
  }
  return 0;
}

int32_t finish(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t flags) {
  if ((flags & 0x2000) && rec && lex_store_candidates(ctx, rec) < 0) return -1;
  if (b->votes_wanted && ctx->state->candidate_count) lex_candidate_votes(ctx, rec, b);
  return 1;
}

// -2 (the list is full) counts as "found nothing" and clears the result flags; other
// negatives go up.
bool full_list(int32_t r, WordBuffer* b) {
  if (r != -2) return false;
  b->lookup_flags = 0;
  return true;
}

// The special modes return early; then the exact and family searches run until one sets
// lookup_flags, and the sign, join and compound steps follow in the last lexicon. The flags tell
// how the word was accepted: 0x20 by a search, 0x10 as signs, 0x08 by the line-end join, 0x02 as a
// compound. The result is 0 for not found, positive for found and negative for an error.
int32_t lookup(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start, int32_t flags, int32_t votes,
               int32_t extra) {
  DecisionState* s = ctx->state;
  s->candidate_overflow = s->candidate_unlimited = 0;
  if (s->current_lexicon < 0 || s->current_lexicon >= s->lexicon_count) {
    s->current_lexicon = 0;
    return dec_fail(0xA221);
  }
  b->lookup_start = static_cast<int16_t>(start);
  b->votes_wanted = static_cast<int16_t>(votes);
  b->lookup_flags = 0;
  // 0x400 marks a nested call on prepared cells: loading them again would overwrite the split
  // masks narrowed in the readings.
  if (!(flags & 0x400)) {
    if (!lex_prepare_lookup(ctx, b, start, flags)) return 0;
    if (abbreviation(ctx, b, start)) return 0;
  }
  s->lookup_length = b->length;
  if (start >= b->length) return 0;
  const bool on = checking_on(ctx);
  if (on && (s->search_options & (lexfmt::kOptChecked1 | lexfmt::kOptChecked2))) {
    const int32_t r = lex_search_checked(ctx, b, start);
    if (full_list(r, b)) return 0;
    if (r < 0) return r;
    // In the checked modes a result of 0 counts as found as well, whereas the pattern mode below
    // goes on to the other searches on 0.
    b->lookup_flags |= 0x20;
    return finish(ctx, rec, b, flags);
  }
  if (on && (s->search_options & lexfmt::kOptPattern)) {
    const int32_t r = lex_search_pattern(ctx, b, start);
    if (full_list(r, b)) return 0;
    if (r < 0) return r;
    if (r) {
      b->lookup_flags |= 0x20;
      return finish(ctx, rec, b, flags);
    }
  }
  if (on && (flags & 0x1000)) {
    const int32_t r = lex_search_exact(ctx, b, start, extra);
    // A full list does not end the lookup here: full_list has cleared the flags, and the family
    // search still gets its turn.
    if (!full_list(r, b)) {
      if (r < 0) return r;
      if (r) b->lookup_flags |= 0x20;
    }
  }
  // The exact, compound-end and joined runs keep the end flags.
  if (!(flags & 0x1900)) clear_end_flags(b);
  if (on && (flags & 0x100)) {
    refill_end(ctx, b);
    int32_t old = 0;
    // On success the appended positions stay in the buffer after the return; lex_lookup_compound
    // relies on that to split both words together.
    if (!join_prepare(ctx, rec, b, &old)) return 0;
    clear_first_appended(b, old);
  }
  // This branch and the 0x200 one return without finish, so they neither store candidates nor
  // count votes; lex_lookup_compound does its own storing.
  if (on && (flags & 0x900)) {
    const int32_t r = lex_search_compound_ends(ctx, b, start, extra);
    if (full_list(r, b)) return 0;
    if (r < 0) return r;
    if (r > 0) b->lookup_flags |= 0x20;
    return r;
  }
  if (on && (flags & 0x200)) {
    const int32_t r = lex_search_split_rest(ctx, b, start);
    if (full_list(r, b)) return 0;
    if (r < 0) return r;
    if (r > 0) b->lookup_flags |= 0x20;
    return r;
  }
  if (!b->lookup_flags && on) {
    const int32_t r = lex_search_family(ctx, b, start);
    // Unlike in the modes above, a full list means found here.
    if (r == -2 || r > 0) b->lookup_flags |= 0x20;
    else if (r < 0) return r;
  }
  // Without 0x1000 the exact search is the fall-back of the family search; with it, it has already
  // run.
  if (!(flags & 0x1000) && !b->lookup_flags) {
    const int32_t r = lex_search_exact(ctx, b, start, 0);
    if (r == -2 || r > 0) b->lookup_flags |= 0x20;
    else if (r < 0) return r;
  }
  // Signs and the join are tried even when a search has succeeded; the compound split needs
  // lookup_flags to be still empty.
  if (s->current_lexicon == s->lexicon_count - 1) {
    const int32_t r = s->candidate_overflow ? lex_accept_signs_unlimited(ctx, rec, b, start)
                                            : lex_accept_signs(ctx, rec, b, start);
    if (r < 0) return r;
    if (r > 0) b->lookup_flags |= 0x10;
    if (!(flags & 0x8000) && on && rec) {
      const int32_t length = b->length;
      refill_end(ctx, b);
      const int32_t j = hyphen_join(ctx, rec, b);
      if (j < 0) return 0;
      if (j > 0) {
        // Both records are marked, as the match covers the two words.
        rec->flags_b |= 0x120000;
        if (PageWordRecord* next = next_record(ctx, rec)) next->flags_b |= 0x40000;
        b->lookup_flags |= 0x08;
      } else {
        b->length = length;
      }
    }
    const int32_t lang = s->language_index;
    if (!b->lookup_flags && on && (lang == 30 || lang == 68 || lang == 38 || (flags & 0x80)) && !(flags & 0x1000)) {
      // This does not recurse without end: 0x800 makes the nested lookup return at the
      // compound-end search, before it gets here. The nested calls rewrite votes_wanted, so after
      // a successful split finish sees the 1 passed by the last of them.
      const int32_t r2 = lex_lookup_compound(ctx, rec, b, start, 0x800 | (flags & 0x2000), 0);
      if (r2 < 0) return r2;
      if (r2 > 0) b->lookup_flags |= 0x02;
    }
  }
  if (!b->lookup_flags) return 0;
  return finish(ctx, rec, b, flags);
}

}  // namespace

int32_t lex_candidates_setup(DecisionContext* ctx) { return lex_forms_list_alloc(ctx); }

int32_t lex_prepare_lookup(DecisionContext* ctx, WordBuffer* b, int32_t start, int32_t flags) {
  DecisionState* s = ctx->state;
  if (b->length >= kWordCells || start < 0 || start > b->length) {
    b->length = 0;
    return 0;
  }
  // With these two options together one open position is allowed: it has no reading, or a single
  // one whose text is just the code 31. Two open positions empty the buffer. In the other branch
  // one position without readings is enough to refuse the word.
  if ((s->search_options & lexfmt::kOptWildcard) && (s->search_options & lexfmt::kOptChecked1)) {
    int32_t open = 0;
    for (int32_t p = start; p < b->length; ++p) {
      copy_position(ctx, b, p);
      const ElementChoices& ch = b->cells[p].choices;
      open += ch.reading_count == 0 || (ch.reading_count == 1 && ch.readings[0].text[0] == 31 && !ch.readings[0].text[1]);
    }
    end_marker(b->cells[b->length].choices);
    if (open > 1) {
      for (int32_t p = start; p < b->length; ++p) std::memset(&b->cells[p].choices, 0, sizeof(ElementChoices));
      b->length = 0;
      return 0;
    }
  } else if (!lex_fill_position_choices(ctx, b, start)) {
    return 0;
  }
  // The limit comes after the loading, since the copy brings the element's own try list with it.
  lex_limit_alternatives(ctx, b, start, flags);
  s->lookup_length = b->length;
  return 1;
}

int32_t lex_fill_position_choices(DecisionContext* ctx, WordBuffer* b, int32_t start) {
  return fill_from(ctx, b, start);
}

// With 0x4000 the low three bits cap the alternatives: 0x4003 and five readings leave the list 0,
// 1, 2, while 0 in those bits keeps the list as loaded. Without 0x4000 the readings are listed in
// order up to kElAlts. Positions of the kinds tested below keep their own list.
void lex_limit_alternatives(DecisionContext*, WordBuffer* b, int32_t start, int32_t flags) {
  for (int32_t p = start; p < b->length; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    const int32_t kind = ch.kind;
    if ((kind >= 3 && kind <= 6) || kind == 10 || kind == 33 || kind == 131) continue;
    const int32_t n = std::min<int32_t>(ch.reading_count, kElAlts);
    int32_t k = n;
    if (flags & 0x4000) {
      if ((flags & 7) == 0) continue;
      k = std::min(flags & 7, n);
    }
    for (int32_t i = 0; i < k; ++i) ch.try_list[i] = static_cast<uint8_t>(i);
    ch.try_count = static_cast<uint8_t>(k);
  }
}

// Gives the cells the text of their first tried reading and returns how many had none. kAtSign is
// cleared first, so it reflects the readings chosen now.
int32_t lex_load_readings(DecisionContext* ctx, WordBuffer* b) {
  if (!ctx || !b) return 0;
  b->flags &= ~buffer_flag::kAtSign;
  int32_t missing = 0;
  for (int32_t p = 0; p < b->length && p < kWordCells; ++p) {
    WordCell& c = b->cells[p];
    const ElementChoices* ch = el_choices_at(ctx, c.element);
    if (ch && ch->try_count > 0) {
      const int32_t ri = ch->try_list[0] & 7;
      const ChoiceReading& r = ch->readings[ri];
      c.reading_index = static_cast<int16_t>(ri);
      ustr_copy(c.text, r.text);
      if (r.flags & rflag::kAtSign) b->flags |= buffer_flag::kAtSign;
    } else {
      c.text[0] = 0;
      c.reading_index = 0;
      ++missing;
    }
  }
  return missing;
}

// Cuts the try list down to the readings that can continue on the next line, edits them in place
// and returns their number; 0 rules the join out. A reading that carries both hyphen flags gets
// the code 27 appended. One that merely ends in a hyphen has it replaced in `lower`, while `text`
// keeps it: "foo-" becomes "foo" plus 27, still four codes.
int32_t lex_mark_line_hyphens(DecisionContext*, ElementChoices* ch) {
  uint8_t kept[kElAlts];
  int32_t n = 0;
  for (int32_t ti = 0; ti < ch->try_count && ti < kElAlts; ++ti) {
    const int32_t ri = ch->try_list[ti] & 7;
    ChoiceReading& r = ch->readings[ri];
    const int32_t len = r.code_count;
    const bool ends_hyphen = len > 0 && r.lower[len - 1] == '-';
    const bool both = (r.flags & rflag::kHyphen) && (r.flags & rflag::kLineHyphen);
    if (!((r.flags & rflag::kHyphen) && ends_hyphen) && !both) continue;
    // The append needs room for the code and its terminator; without it a final hyphen is replaced
    // instead.
    if ((r.flags & rflag::kLineHyphen) && len < kElReadingCodes - 1) {
      r.text[len] = r.lower[len] = kBreak;
      r.text[len + 1] = r.lower[len + 1] = 0;
      const int32_t sl = ustr_len(r.script);
      if (sl < kElReadingCodes - 1) {
        r.script[sl] = kBreak;
        r.script[sl + 1] = 0;
      }
      r.code_variants[len] = 0;
      r.code_count = static_cast<uint8_t>(len + 1);
    } else if (ends_hyphen) {
      r.lower[len - 1] = kBreak;
      r.code_variants[len - 1] = 0;
      // The hyphen's variants no longer count, so the product is taken again.
      recount_variants(r);
    }
    r.flags = (r.flags & ~rflag::kHyphen) | rflag::kLineHyphen;
    kept[n++] = static_cast<uint8_t>(ri);
  }
  for (int32_t i = 0; i < n; ++i) ch->try_list[i] = kept[i];
  ch->try_count = static_cast<uint8_t>(n);
  ch->try_index = 0;
  return n;
}

int32_t lex_lookup_current(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start, int32_t flags,
                           int32_t votes, int32_t extra) {
  if (!ctx || !ctx->state || !b) return 0;
  return lookup(ctx, rec, b, start, flags, votes, extra);
}

// Returns the sum over the lexicons: a word that finish accepts in two of them gives 2. The loop
// runs on the state's current_lexicon because lookup reads it there, and it is put back to 0 on an
// error as well.
int32_t lex_lookup_all(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start, int32_t flags,
                       int32_t votes, int32_t extra) {
  if (!ctx || !ctx->state || !b || start < 0) return 0;
  DecisionState* s = ctx->state;
  const int32_t length = b->length;
  int32_t total = 0, last = 0;
  for (s->current_lexicon = 0; s->current_lexicon < s->lexicon_count; ++s->current_lexicon) {
    clear_cell_marks(b);
    lex_reset_candidates(ctx);
    last = lookup(ctx, rec, b, start, flags, votes, extra);
    // A line-end join may have lengthened the buffer, and a refused fill sets the length to 0; the
    // next lexicon needs the word's own length.
    b->length = length;
    if (last < 0) {
      s->current_lexicon = 0;
      return last;
    }
    total += last;
  }
  s->current_lexicon = 0;
  if (s->lexicon_count == 1 && (last == 0 || (b->lookup_flags & 0x10))) {
    LexiconSlot& slot = s->lexicons.slots[0];
    // A single Cyrillic lexicon gets a second pass with its alternate decoder when the first found
    // nothing or accepted signs. saved_decoder doubles as the mark of a swap in progress, and the
    // decoder is restored before the error test, so an error does not leave it swapped.
    if (slot.cyrillic && slot.alternate_decoder != kDecodeNone && slot.saved_decoder == kDecodeNone) {
      slot.saved_decoder = slot.decoder;
      slot.decoder = slot.alternate_decoder;
      clear_cell_marks(b);
      lex_reset_candidates(ctx);
      const int32_t r = lookup(ctx, rec, b, start, flags, votes, extra);
      b->length = length;
      slot.decoder = slot.saved_decoder;
      slot.saved_decoder = kDecodeNone;
      if (r < 0) return r;
      total += r;
    }
  }
  return total;
}

// Works in three passes over the same cells: a search that leaves split masks, split_compound to
// confirm cuts, and a last lookup on readings narrowed to those cuts. The cells must have been
// loaded before the call, as codes_of reads the copied readings.
int32_t lex_lookup_compound(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start, int32_t flags,
                            int32_t store) {
  DecisionState* s = ctx->state;
  const LexiconSlot* slot = lex_current_slot(ctx);
  if (!slot || !slot->compound || (rec && (rec->flags_b & 0x10000000))) return 0;
  int32_t codes = 0;
  for (int32_t p = start; p < b->length; ++p) codes += codes_of(b, p);
  if (codes < 6) return 0;
  const int32_t length = b->length;
  clear_cell_marks(b);
  lex_reset_candidates(ctx);
  // 0x8000 keeps the nested lookup from trying the line-end join as a fall-back of its own.
  int32_t r = lookup(ctx, rec, b, start, flags | 0xC000, 0, -1);
  // A line-end hyphen join leaves the next word's positions behind the word's own: the
  // split runs over both, and the caller restores the length.
  const int32_t joined = (flags & 0x100) ? b->length : length;
  b->length = joined;
  if (r < 0) return r;
  for (int32_t p = 0; p < b->length; ++p) b->cells[p].mark_word &= ~0x100000u;
  r = split_compound(ctx, rec, b, start, 0);
  b->length = joined;
  if (r < 0) return r;
  const int32_t n = boundaries(b);
  // One boundary makes two parts, two make three.
  if (r == 0 || n < 1 || n > 2) return 0;
  for (int32_t p = start; p < b->length; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    const uint16_t* m = b->cells[p].accepted_masks;
    for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts; ++ti) {
      ChoiceReading& rd = ch.readings[ch.try_list[ti] & 7];
      rd.split_masks[0] &= m[0];
      rd.split_masks[1] &= m[1];
    }
  }
  lex_reset_candidates(ctx);
  // lookup starts by zeroing lookup_flags, so the earlier ones are saved here and merged back
  // afterwards.
  const int32_t flags_before = b->lookup_flags;
  // 0x400 keeps the masks narrowed above from being reloaded, and 0x200 picks the split-rest
  // search.
  r = lookup(ctx, rec, b, start, 0x600, 1, 0);
  b->length = joined;
  b->lookup_flags = static_cast<uint16_t>(flags_before | b->lookup_flags);
  if (r > 0 && store && rec && lex_store_candidates(ctx, rec) < 0) return -1;
  (void)s;
  return r;
}

namespace {

// The word of the cells' texts in small letters (as the tries hold them); false when it
// does not fit.
bool small_word(DecisionContext* ctx, const WordBuffer* b, UCOD* out, int32_t size) {
  int32_t k = 0;
  for (int32_t p = 0; p < b->length && p < kWordCells; ++p)
    for (const UCOD* t = b->cells[p].text; *t; ++t) {
      // k + 1 leaves room for the terminator.
      if (k + 1 >= size) return false;
      out[k++] = dec_lower(ctx, *t);
    }
  out[k] = 0;
  return k > 0;
}

}  // namespace

int32_t lex_load_variant_texts(DecisionContext* ctx, WordBuffer* b) {
  // Each cell spelled with the decision data's variants, and with the lexicon type's
  // marked letters (ä for a); the marked spelling is taken when the lexicon holds it and
  // not the plain one, as a found word whose umlaut came from a variant ("standardmäßig").
  UCOD marked[kWordCells][kElReadingCodes];
  bool differs = false;
  for (int32_t p = 0; p < b->length && p < kWordCells; ++p) {
    WordCell& c = b->cells[p];
    const ElementChoices* ch = el_choices_at(ctx, c.element);
    marked[p][0] = 0;
    if (!ch) continue;
    const ChoiceReading& r = ch->readings[c.reading_index & 7];
    c.mark_word = (r.flags & rflag::kStroke) ? (c.mark_word | mark_word::kStrokeCode) : (c.mark_word & ~mark_word::kStrokeCode);
    c.mark_word = (r.flags & 0x02) ? (c.mark_word | (1u << 30)) : (c.mark_word & ~(1u << 30));
    // variant_number packs the choices of the codes, the first code as the lowest digit. With 2
    // and 3 variants, the number 5 gives 5 % 2 = 1 for the first code and then 2 % 3 = 2 for the
    // second.
    int32_t v = c.variant_number;
    int32_t i = 0;
    for (; i < r.code_count && i < kElReadingCodes - 1; ++i) {
      const int32_t n = r.code_variants[i];
      if (r.variant_count > 1 && n > 0) {
        c.text[i] = lex_nth_variant(ctx, r.text[i], v % n);
        marked[p][i] = lex_form_variant(ctx, r.text[i], v % n);
        v /= n;
      } else {
        c.text[i] = marked[p][i] = r.text[i];
      }
      differs = differs || marked[p][i] != c.text[i];
    }
    c.text[i] = marked[p][i] = 0;
  }
  if (differs) {
    UCOD plain[kWordTextSize], other[kWordTextSize];
    // This has to come before the cells are overwritten, since small_word reads their texts. For
    // the same reason the marked spelling is written into the cells for its own test and taken
    // back if it loses.
    const bool known = small_word(ctx, b, plain, kWordTextSize) && lex_exact_word(ctx, plain);
    UCOD saved[kWordCells][kElReadingCodes];
    for (int32_t p = 0; p < b->length && p < kWordCells; ++p) {
      ustr_copy(saved[p], b->cells[p].text);
      // Cells without choices keep their text, because `marked` is empty for them.
      if (b->cells[p].element != kNoElement && el_choices_at(ctx, b->cells[p].element)) ustr_copy(b->cells[p].text, marked[p]);
    }
    if (known || !small_word(ctx, b, other, kWordTextSize) || !lex_exact_word(ctx, other))
      for (int32_t p = 0; p < b->length && p < kWordCells; ++p) ustr_copy(b->cells[p].text, saved[p]);
  }
  return b->length;
}
