// Joins of words the zone reader cut apart. The boundary after a word record R is judged in
// this order: a mark standing apart (an opening mark before a word, a closing mark after
// it) is attached when its gap is near the line's word gap; a lone '/' pair in a code
// lexicon; then a window of R, R+1 and R+2 is read into the word buffer with a boundary
// mark on the last cell of each word, and the text around the first boundary is tested by
// the contraction, elision and punctuation rules and, failing those, by the pixel gap at
// the boundary against the gaps around it. A false boundary is confirmed by a lexicon
// lookup of the joined text or, without a lexicon entry, by the gap measures of the words;
// the join then moves the earlier words' codes over the separators in the page code stream
// (a separator becomes the filler tag 0x8010 in front of the span) so that the surviving
// record spans one run of codes, empties the others and marks the survivor for a re-read.
#include "engine/wordcorrect/word_joins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/word_recheck.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr UCOD kApostrophe = 39, kQuote = 34, kStrokeCode = 1, kReject = 31;
constexpr int32_t kWindowCells = 53;       // cells a join window may hold
constexpr uint16_t kTagFiller = 0x8010;    // takes the place of a separator moved over

// Window bits of the buffer's flag word.
constexpr uint32_t kVeto = 0x10000;        // a record's confidence value is 0x2000
constexpr uint32_t kCountMask = 0xE0000;   // records counted (form-corrected, with a letter)
constexpr int32_t kCountShift = 17;
constexpr uint32_t kCountedBits = 0x700000;  // which of R, R+1, R+2 were counted
constexpr uint32_t kKeepMark = 0x800000;
constexpr uint32_t kInternet = buffer_flag::kInternet;
constexpr uint32_t kWideGap = buffer_flag::kJoinDone;  // the small gap was 5 pixels or more
constexpr uint32_t kJoinBits = buffer_flag::kJoinWindow | kKeepMark | kInternet | kWideGap;

// Boundary bits of a cell's mark word.
constexpr uint32_t kEndInLine = 0x100000;
constexpr uint32_t kEndAtLineEnd = 0x200000;
constexpr uint32_t kBoundary = kEndInLine | kEndAtLineEnd;

constexpr uint32_t kAttrBits = word_a::kClassMark | word_a::kClassMarkOff;
constexpr uint32_t kLineStartBits = word_a::kLineStart | word_a::kZoneFirst;
constexpr uint32_t kBit30 = 0x40000000, kBit31 = 0x80000000;
constexpr uint16_t kCodeLexicon = 137;     // lexicon type of code lexicons

EngineInstance* engine(DecisionContext* ctx) { return wa_engine(ctx); }

int32_t gap_value(DecisionContext* ctx, int32_t ch) {
  int16_t g = 0;
  return ch >= 0 && res_char_attr(engine(ctx), static_cast<int16_t>(ch), &g) >= 0 ? g : 0;
}
int32_t line_gap_value(DecisionContext* ctx, int32_t ch) {
  int16_t g = 0;
  return ch >= 0 && res_char_line_attr(engine(ctx), static_cast<int16_t>(ch), &g) >= 0 ? g : 0;
}
bool char_box(DecisionContext* ctx, int32_t ch, int16_t* box) {
  return ch >= 0 && res_char_box(engine(ctx), static_cast<int16_t>(ch), box) >= 0;
}
int32_t char_left(DecisionContext* ctx, int32_t ch) {
  int16_t b[4] = {};
  return char_box(ctx, ch, b) ? b[0] : 0;
}
int32_t char_right(DecisionContext* ctx, int32_t ch) {
  int16_t b[4] = {};
  return char_box(ctx, ch, b) ? b[2] : 0;
}

int32_t last_char(DecisionContext* ctx, const PageWordRecord* rec) {
  int32_t last = -1;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (wa_is_char(w)) last = w;
  });
  return last;
}

bool has_codes(const PageWordRecord* r) { return r && r->code_count > 0; }
bool ends_or_last(const PageWordRecord* r) { return (r->flags_a & word_a::kNoRight) != 0; }

// Line position: 2 when the word does not start a line, 1 when it does not end one.
int32_t line_position(const PageWordRecord* r) {
  return ((r->flags_a & word_a::kNoLeft) ? 0 : 2) | ((r->flags_a & word_a::kNoRight) ? 0 : 1);
}

// b follows a in the code stream with exactly one separator between them.
bool follows(const PageWordRecord* a, const PageWordRecord* b) {
  return has_codes(b) && b->code_offset == a->code_offset + a->code_count + 1;
}

bool letter(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLetter) != 0; }
bool digit(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }
bool stroke_like(UCOD c) { return ucod_in(c, {'1', 'I', 'l', kStrokeCode}); }

// ---- marks standing apart ----

// The record unpacked with its readings loaded; the text of its first two cells.
bool record_text(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD* text, int32_t size) {
  if (wa_word_unpack(ctx, rec, buf) < 0 || wa_word_refresh_geometry(ctx, buf) < 0) return false;
  if (lex_load_readings(ctx, buf) > 0) return false;
  text[0] = 0;
  for (int32_t p = 0; p < buf->length && p < 2; ++p)
    if (ustr_len(text) + ustr_len(buf->cells[p].text) < size) ustr_append(text, buf->cells[p].text);
  return true;
}

bool is(const UCOD* t, std::initializer_list<UCOD> codes) {
  int32_t i = 0;
  for (UCOD c : codes)
    if (t[i++] != c) return false;
  return t[i] == 0;
}

bool single_of(const UCOD* t, std::initializer_list<UCOD> set) { return t[0] && !t[1] && ucod_in(t[0], set); }

bool doubled_marks(const UCOD* t) {
  return is(t, {kApostrophe}) || is(t, {kApostrophe, kApostrophe}) || is(t, {'<', '<'}) || is(t, {'>', '>'});
}

constexpr UCOD kOpenGuillemet = 171, kCloseGuillemet = 187;
constexpr int32_t kFrench = 3;

// French print keeps a space after an opening guillemet and before a closing one and before
// ; : ! ?: such a mark stands apart on purpose. Its guillemets never point the other way (a
// German closing '«' or opening '»'), so on their outer side too a guillemet stands a word
// space from the word beside it: at 200 dpi such spaces come near the line's letter gap
// ("paquet« xless »remplit").
bool french_spaced_mark(DecisionContext* ctx, const UCOD* t, bool opening) {
  if (ctx->state->language_index != kFrench) return false;
  if (single_of(t, {kOpenGuillemet, kCloseGuillemet}) || is(t, {'<', '<'}) || is(t, {'>', '>'})) return true;
  return !opening && single_of(t, {';', ':', '!', '?'});
}

bool is_opening_mark(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  UCOD t[2 * kCellTextSize];
  if (!record_text(ctx, rec, buf, t, 2 * kCellTextSize) || french_spaced_mark(ctx, t, true)) return false;
  return single_of(t, {kQuote, '(', '[', '{', kOpenGuillemet, kCloseGuillemet}) || doubled_marks(t) ||
         is(t, {',', ','});
}

bool is_closing_mark(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  UCOD t[2 * kCellTextSize];
  if (!record_text(ctx, rec, buf, t, 2 * kCellTextSize) || french_spaced_mark(ctx, t, false)) return false;
  return single_of(t, {'!', kQuote, ')', ',', '.', ':', ';', '?', ']', '}', kOpenGuillemet, kCloseGuillemet}) ||
         doubled_marks(t) || (is(t, {'-'}) && (rec->flags_a & word_a::kLineEnd));
}

// The gap before Y's first character is near the line gap at X (within one and a half), or
// two or three times X's own gap.
bool mark_close(DecisionContext* ctx, const PageWordRecord* x, const PageWordRecord* y) {
  const int32_t xc = wjoin_first_char(ctx, x);
  const int32_t d = gap_value(ctx, wjoin_first_char(ctx, y));
  const int32_t l = line_gap_value(ctx, xc), o = gap_value(ctx, xc);
  if (l + (l + 1) / 2 >= d) return true;
  if (d == 0) return false;
  const int32_t q = (o + d / 2) / d;
  return q == 2 || q == 3;
}

// ---- merging ----

// Moves the record's codes one place over the item behind them; the freed place in front
// receives that item, or the filler tag for a separator.
void shift_codes(DecisionContext* ctx, PageWordRecord* x) {
  int32_t count = 0;
  const uint16_t* words = wa_page_stream(ctx, &count);
  if (!words || x->code_offset + x->code_count >= count) return;
  uint16_t* w = const_cast<uint16_t*>(words) + x->code_offset;
  const uint16_t saved = w[x->code_count];
  std::memmove(w + 1, w, static_cast<size_t>(x->code_count) * sizeof(uint16_t));
  w[0] = saved == kTagWordBreak || (saved & 0xFF00) == 0x9500 ? kTagFiller : saved;
  ++x->code_offset;
}

// R into the record after it. A re-read merge asks for the re-read and drops the target's
// internet bit; a plain one keeps the target's flags B.
void merge_into(DecisionContext* ctx, PageWordRecord* r, PageWordRecord* n, bool reread) {
  shift_codes(ctx, r);
  n->flags_a |= r->flags_a & kAttrBits;
  n->code_count = static_cast<uint16_t>(n->code_count + n->code_offset - r->code_offset);
  n->code_offset = r->code_offset;
  n->flags_a |= r->flags_a & kLineStartBits;
  lex_free_forms(ctx, r);
  r->code_count = 0;
  r->flags_a &= ~word_a::kLineStart;
  n->flags_b = reread ? (n->flags_b & ~(kBit30 | kBit31)) | word_b::kRereadRequest | (r->flags_b & kBit31)
                      : (n->flags_b & ~kBit31) | (r->flags_b & kBit31);
  lex_free_forms(ctx, n);
}

void merge_pair(DecisionContext* ctx, PageWordRecord* r) { merge_into(ctx, r, r + 1, true); }
void merge_into_next(DecisionContext* ctx, PageWordRecord* r) { merge_into(ctx, r, r + 1, false); }

void merge_three(DecisionContext* ctx, PageWordRecord* r) {
  PageWordRecord* n = r + 1;
  PageWordRecord* m = r + 2;
  shift_codes(ctx, n);
  shift_codes(ctx, r);
  shift_codes(ctx, r);
  m->code_count = static_cast<uint16_t>(m->code_count + m->code_offset - r->code_offset);
  m->code_offset = r->code_offset;
  m->flags_a |= r->flags_a & kLineStartBits;
  r->code_count = n->code_count = 0;
  r->flags_a &= ~word_a::kLineStart;
  m->flags_b |= word_b::kRereadRequest;
  for (PageWordRecord* x : {r, n, m}) lex_free_forms(ctx, x);
}

// ---- the mark attachment and slash pairs ----

// An empty pair of brackets set apart ("[ ]", a box to tick) is two words.
bool empty_brackets(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf) {
  UCOD a[2 * kCellTextSize], b[2 * kCellTextSize];
  return record_text(ctx, r, buf, a, 2 * kCellTextSize) && single_of(a, {'(', '[', '{'}) &&
         record_text(ctx, r + 1, buf, b, 2 * kCellTextSize) && single_of(b, {')', ']', '}'});
}

// 1 when R was merged into R+1.
int32_t attach_marks(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf) {
  PageWordRecord* n = r + 1;
  if (r->code_count > 2 && n->code_count > 2) return 0;
  const bool opening = r->code_count <= 2 && is_opening_mark(ctx, r, buf);
  if (!opening && !(n->code_count <= 2 && is_closing_mark(ctx, n, buf))) return 0;
  if (opening && n->code_count <= 2 && empty_brackets(ctx, r, buf)) return 0;
  const int32_t pos = line_position(r);
  bool join = false;
  if (pos == 3) join = mark_close(ctx, r, n);
  if (!join && pos == 1 && (line_position(n) & 1)) join = mark_close(ctx, r + 2, n);
  if (!join) return 0;
  merge_into_next(ctx, r);
  return 1;
}

bool code_lexicon_attached(DecisionContext* ctx) {
  const DecisionState* s = ctx->state;
  for (int32_t i = 0; i < s->lexicon_count && i < kDecMaxLexicons; ++i)
    if (s->lexicons.slots[i].lexicon_type == kCodeLexicon) return true;
  return false;
}

bool lone_slash(WordBuffer* buf) { return buf->length == 1 && is(buf->cells[0].text, {'/'}); }

// A lone '/' before a word of a code lexicon needs no further steps; two lone slashes join.
int32_t slash_pair(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf) {
  PageWordRecord* n = r + 1;
  if (ends_or_last(r) || !has_codes(r) || !has_codes(n) || !code_lexicon_attached(ctx)) return 0;
  UCOD t[2 * kCellTextSize];
  if (!record_text(ctx, r, buf, t, 2 * kCellTextSize) || !lone_slash(buf)) return 0;
  if (!record_text(ctx, n, buf, t, 2 * kCellTextSize)) return 0;
  if (lone_slash(buf)) merge_into_next(ctx, r);
  return 1;
}

// ---- the window ----

bool c_section(DecisionContext* ctx) {
  const DecisionState* s = ctx->state;
  return s->lexicon_count > 0 && s->lexicons.slots[0].trie_cells[static_cast<uint8_t>('c')] != kEmptyCell;
}

// Appends the record's characters as cells; false when the window would pass its size or
// a cell's element reads the reject code.
bool append_record(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const int32_t start = buf->length;
  bool ok = true;
  const bool take_element_text = (rec->flags_c & word_c::kOOrA) && c_section(ctx);
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (!ok || !wa_is_char(w)) return;
    if (buf->length >= kWindowCells) {
      ok = false;
      return;
    }
    WordCell& c = buf->cells[buf->length++];
    c.char_record = w;
    const int32_t handle = res_char_element(engine(ctx), static_cast<int16_t>(w));
    c.element = handle >= 0 ? static_cast<uint16_t>(handle) : kNoElement;
    UCOD text[kCharTextSize] = {};
    res_char_text(engine(ctx), static_cast<int16_t>(w), text);
    ustr_copy_n(c.text, text, kCharTextSize - 1);
    c.text[kCharTextSize - 1] = 0;
    uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
    c.alt_number = 0;
    c.mark_word &= ~kBoundary;
    if (!e) return;
    c.alt_number = static_cast<int16_t>(el_cur_alt(e) + 1);
    const UCOD* cur = el_cur_text(ctx, e);
    if (!cur) return;
    if (ustr_find_code(const_cast<UCOD*>(cur), kReject)) {
      ok = false;
      return;
    }
    const bool mark = cur[0] && !cur[1] && (cur[0] == ',' || cur[0] == kApostrophe);
    if (mark || (take_element_text && el_stat_flag(ctx, e, 10) && ustr_differ_folded(ctx, cur, c.text)))
      ustr_copy(c.text, cur);
  });
  if (!ok || buf->length == start) return false;
  buf->cells[buf->length - 1].mark_word |= (rec->flags_a & word_a::kLineEnd) ? kEndAtLineEnd : kEndInLine;
  if ((rec->flags_a & word_a::kConfidence) == word_a::kConfidentAbove) buf->flags |= kVeto;
  return true;
}

void count_record(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, int32_t from, uint32_t bit) {
  if (!(rec->flags_a & word_a::kFormSearch)) return;
  bool has_letter = false;
  for (int32_t p = from; p < buf->length; ++p) has_letter = has_letter || cc_has_letter(ctx, buf->cells[p].text);
  if (!has_letter) return;
  const uint32_t n = ((buf->flags & kCountMask) >> kCountShift) + 1;
  buf->flags = (buf->flags & ~kCountMask) | ((n << kCountShift) & kCountMask) | bit;
}

int32_t window_count(const WordBuffer* buf) { return static_cast<int32_t>((buf->flags & kCountMask) >> kCountShift); }
void set_window_count(WordBuffer* buf, uint32_t n) {
  buf->flags = (buf->flags & ~(kCountMask | kCountedBits)) | ((n << kCountShift) & kCountMask);
}

// The window of R, R+1 and, when it follows on the same line, R+2. Its number of records (0
// when no window can be made).
int32_t build_window(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf) {
  buf->flags &= ~buffer_flag::kJoinWindow;
  PageWordRecord* n = r + 1;
  if (ends_or_last(r) || !has_codes(r) || !has_codes(n) || !follows(r, n)) return 0;
  const uint32_t flags = buf->flags;
  const int32_t number = buf->record_number;
  wa_word_clear(buf);
  buf->flags = flags;
  buf->record_number = number;
  if (!append_record(ctx, r, buf)) return 0;
  count_record(ctx, r, buf, 0, 0x100000);
  int32_t from = buf->length;
  if (!append_record(ctx, n, buf)) return 0;
  count_record(ctx, n, buf, from, 0x200000);
  int32_t records = 2;
  if (!ends_or_last(n) && follows(n, n + 1)) {
    from = buf->length;
    if (!append_record(ctx, n + 1, buf)) return 0;
    count_record(ctx, n + 1, buf, from, 0x400000);
    records = 3;
  }
  buf->cells[buf->length - 1].mark_word &= ~kBoundary;
  pw_fill_geometry(ctx, r, buf);
  wchk_clear_recheck(buf);
  case_rerun_word_plain(ctx, r, buf);
  return records;
}

// ---- the text around a boundary ----

constexpr int32_t kTextRoom = 2 + 6 * kCellTextSize + 4;

// Codes of cells P-2 .. P+3 from position 2 on, with the word-end mark of each code (its
// cell number plus one when the cell ends a word); k the position of P's last code.
struct BoundaryText {
  UCOD t[kTextRoom];
  int32_t m[kTextRoom];
  int32_t k;
  UCOD at(int32_t i) const { return i >= 0 && i < kTextRoom ? t[i] : 0; }
  int32_t mark(int32_t i) const { return i >= 0 && i < kTextRoom ? m[i] : 0; }
  void clear_mark(int32_t i) {
    if (i >= 0 && i < kTextRoom) m[i] = 0;
  }
};

void boundary_text(const WordBuffer* buf, int32_t p, BoundaryText* bt) {
  std::memset(bt, 0, sizeof *bt);
  int32_t i = 2;
  for (int32_t c = p - 2; c <= p + 3; ++c) {
    if (c < 0 || c >= buf->length) continue;
    const WordCell& cell = buf->cells[c];
    const int32_t mark = (cell.mark_word & kBoundary) ? c + 1 : 0;
    for (const UCOD* s = cell.text; *s && i < kTextRoom - 2; ++s, ++i) {
      bt->t[i] = *s;
      bt->m[i] = mark;
    }
    if (c == p) bt->k = i - 1;
  }
}

// The position of the letter before the apostrophe: the boundary code, or the code before it
// when the boundary code is the apostrophe (the mark after it is then cleared).
int32_t before_apostrophe(BoundaryText* bt) {
  if (bt->at(bt->k) != kApostrophe) return bt->k;
  bt->clear_mark(bt->k + 1);
  return bt->k - 1;
}

bool end_mark_near(const BoundaryText& bt) { return bt.mark(bt.k) || bt.mark(bt.k + 1); }

// The letters after the first apostrophe from boundary cell p on, up to the end of their word.
int32_t letters_after_apostrophe(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  int32_t n = -1;  // -1 until the apostrophe is passed
  for (int32_t c = p; c < buf->length; ++c) {
    for (const UCOD* s = buf->cells[c].text; *s; ++s) {
      if (n < 0) {
        if (*s == kApostrophe) n = 0;
      } else if (!letter(ctx, *s)) {
        return n;
      } else {
        ++n;
      }
    }
    if (c > p && n >= 0 && (buf->cells[c].mark_word & kBoundary)) return n;
  }
  return std::max(n, 0);
}

// English: don 't, I 'm, we 're ... The ending is one or two letters: a word opened by a
// quote ("man 'man(7)'") is no ending.
bool contraction(DecisionContext* ctx, const WordBuffer* buf, int32_t p, BoundaryText* bt) {
  const int32_t j = before_apostrophe(bt);
  if (!letter(ctx, bt->at(j)) || bt->at(j + 1) != kApostrophe) return false;
  return ucod_in(dec_fold(ctx, bt->at(j + 2)), {'1', 'd', 'i', 'l', 'm', 'r', 's', 't', 'v'}) && end_mark_near(*bt) &&
         letters_after_apostrophe(ctx, buf, p) <= 2;
}

// French, Italian, Catalan, Corsican: l 'Etat, qu 'il ...
bool elision(DecisionContext* ctx, BoundaryText* bt) {
  const int32_t j = before_apostrophe(bt);
  const UCOD x = bt->at(j), before = bt->at(j - 1);
  const bool alone = !letter(ctx, before) && !digit(ctx, before);
  const bool elided = (ucod_in(dec_fold(ctx, x), {'1', 'c', 'd', 'j', 'l', 'm', 'n', 's', 't'}) && alone) ||
                      x == 'I' || (dec_fold(ctx, x) == 'u' && dec_fold(ctx, before) == 'q');
  if (!elided || bt->at(j + 1) != kApostrophe) return false;
  return (dec_char_class(ctx, bt->at(j + 2)) & kCcVowel) && end_mark_near(*bt);
}

bool is_vwy(UCOD c) { return ucod_in(c, {'V', 'W', 'Y', 'v', 'w', 'y'}); }

// "tp:" followed by two slashes (or strokes read for them) anywhere in the window's text.
bool is_http(WordBuffer* buf) {
  UCOD t[kWordTextSize];
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length; ++p)
    for (const UCOD* s = buf->cells[p].text; *s && n < kWordTextMax; ++s) t[n++] = *s;
  auto slashy = [](UCOD c) { return ucod_in(c, {'/', 'I', 'l', kStrokeCode}); };
  for (int32_t i = 0; i + 4 < n; ++i)
    if (t[i] == 't' && t[i + 1] == 'p' && t[i + 2] == ':' && slashy(t[i + 3]) && slashy(t[i + 4])) {
      buf->flags |= kInternet;
      return true;
    }
  return false;
}

// The records of R's line, first to last.
void line_span(PageWordRecord* r, PageWordRecord** first, PageWordRecord** last) {
  *first = *last = r;
  while (!((*first)->flags_a & word_a::kNoLeft)) --*first;
  while (!((*last)->flags_a & word_a::kNoRight)) ++*last;
}

// The word gap of R's line: the median gap value of the first characters of its words, the
// line's first word and the word after R left out; 0 when no other word gives one.
int32_t line_word_gap(DecisionContext* ctx, PageWordRecord* r) {
  PageWordRecord *first = nullptr, *last = nullptr;
  line_span(r, &first, &last);
  int32_t gaps[64];
  int32_t n = 0;
  for (PageWordRecord* x = first + 1; x <= last && n < 64; ++x)
    if (x != r + 1 && has_codes(x)) gaps[n++] = gap_value(ctx, wjoin_first_char(ctx, x));
  if (n == 0) return 0;
  std::sort(gaps, gaps + n);
  return gaps[n / 2];
}

// The space before the closing mark b after R is a printed one: French sets it off, or the
// gap is as wide as the line's own word gaps (three quarters of their median or more).
// The gap after cell p is a printed word space: at least 3/4 of R's line word gap.
bool word_space_after(DecisionContext* ctx, PageWordRecord* r, const WordBuffer* buf, int32_t p) {
  const int32_t words = line_word_gap(ctx, r);
  return words > 0 && 4 * gap_value(ctx, buf->cells[p + 1].char_record) >= 3 * words;
}

bool space_before_mark(DecisionContext* ctx, PageWordRecord* r, const WordBuffer* buf, int32_t p, UCOD b) {
  const UCOD mark[2] = {b, 0};
  return french_spaced_mark(ctx, mark, false) || word_space_after(ctx, r, buf, p);
}

bool punct_rules(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf, int32_t p, BoundaryText* bt) {
  const int32_t k = bt->k;
  const UCOD a = bt->at(k), b = bt->at(k + 1), prev = bt->at(k - 1);
  auto mk = [&](int32_t i) { return bt->mark(i); };
  auto ends_here = [&] { return mk(k) && mk(k) != mk(k + 1); };
  // Closing punctuation after a word is attached unless its space is a printed one.
  const bool closing = wfix_is_trailing_punct(ctx, b) && !space_before_mark(ctx, r, buf, p, b);
  bool attached = false;
  if (!mk(k - 1) && mk(k) && mk(k + 1) && mk(k) != mk(k + 1) && (letter(ctx, a) || digit(ctx, a)) && closing) {
    bt->clear_mark(k + 1);
    attached = true;
  }
  if (!mk(k - 1) && ends_here() && letter(ctx, a) && (is_vwy(a) || bt->at(k + 2) == 0) && closing) {
    bt->clear_mark(k + 1);
    attached = true;
  }
  if (ends_here() && letter(ctx, a) && p + 1 < buf->length && (buf->cells[p].mark_word & kBoundary) &&
      (buf->cells[p + 1].mark_word & kBoundary) && ustr_len(buf->cells[p + 1].text) == 1 && closing) {
    bt->clear_mark(k + 1);
    return true;
  }
  if (attached) return true;
  const bool absent = !mk(k - 1) || wfix_is_leading_punct(ctx, prev);
  // A kerned pair (Va, We, yo) cut apart joins, but not across a word space of the line: a
  // one-letter word (French and Spanish y, Polish w, Czech v) before a word in a, e or o.
  if (absent && is_vwy(a) && ucod_in(b, {'a', 'e', 'o'}) && !word_space_after(ctx, r, buf, p)) return true;
  if (absent && stroke_like(a) && (ucod_in(b, {',', '.', '/'}) || dec_fold(ctx, b) == 'o' || digit(ctx, b)))
    return true;
  if (absent && digit(ctx, a) && (ucod_in(b, {',', '.', '/'}) || digit(ctx, b))) return true;
  if (absent && ucod_in(a, {',', '.', '/'}) && digit(ctx, b)) return true;
  if (!ends_here()) return false;
  if (buf->flags & kInternet) {
    bt->clear_mark(k + 1);
    return true;
  }
  const bool pair = (prev == 'p' && a == ':') || (prev == ':' && (a == '/' || a == 'I')) ||
                    (prev == '/' && a == '/') || (prev == 'I' && a == 'I') || (a == 'p' && b == ':');
  if (!pair || !is_http(buf)) return false;
  bt->clear_mark(k + 1);
  return true;
}

// ---- gaps ----

bool small_gap(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  if (p + 1 >= buf->length) return false;
  const WordCell& c = buf->cells[p];
  if (c.case_values_word & case_values::kBoundaryMark) return true;
  const int32_t next = buf->cells[p + 1].char_record;
  const int32_t g = char_left(ctx, next) - char_right(ctx, c.char_record);
  if (g <= 2) {
    const int32_t d = std::abs(gap_value(ctx, next) - line_gap_value(ctx, next));
    return g <= 0 ? d < 6 : d < 5;
  }
  if (g >= 10) return false;
  const int32_t f = gap_value(ctx, buf->cells[0].char_record);
  if (3 * g < f && f < 12 * g && g < line_gap_value(ctx, next)) {
    if (g >= 5) buf->flags |= kWideGap;
    return true;
  }
  if (g < f && p == 0 && 3 * g > f && cc_all_letters(ctx, buf->cells[0].text) && buf->length > 1 &&
      g < line_gap_value(ctx, buf->cells[1].char_record)) {
    buf->flags |= kWideGap;
    return true;
  }
  return false;
}

int32_t count_small_gaps(DecisionContext* ctx, WordBuffer* buf) {
  if (window_count(buf) == 3) return 0;
  int32_t n = 0;
  bool first = true;
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    if (!(buf->cells[p].mark_word & kBoundary)) continue;
    if (first && (buf->flags & 0x300000) == 0x300000) {
      const int32_t g = char_left(ctx, buf->cells[p + 1].char_record) - char_right(ctx, buf->cells[p].char_record);
      if (g > 1) return 0;
    }
    first = false;
    if (small_gap(ctx, buf, p)) ++n;
  }
  return n;
}

// The boundary index k when the first boundary of the window is false, else 0.
int32_t decide_boundary(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf, BoundaryText* bt) {
  buf->flags &= ~kKeepMark;
  int32_t p = 0;
  while (p < buf->length - 1 && !(buf->cells[p].mark_word & kBoundary)) ++p;
  if (p >= buf->length - 1) return 0;
  WordCell& cell = buf->cells[p];
  cell.case_values_word &= ~case_values::kBoundaryMark;
  boundary_text(buf, p, bt);
  const int32_t lang = ctx->state->language_index;
  const auto clear_counts = [&] { buf->flags &= ~(kCountMask | kCountedBits); };
  if ((lang == 1 || lang == 6) && contraction(ctx, buf, p, bt)) {
    clear_counts();
    return bt->k;
  }
  if ((lang == 3 || lang == 5 || lang == 43 || lang == 48) && elision(ctx, bt)) {
    clear_counts();
    return bt->k;
  }
  if (punct_rules(ctx, r, buf, p, bt)) {
    r->flags_b = (r->flags_b & ~kBit31) | ((buf->flags & kInternet) ? kBit31 : 0);
    clear_counts();
    return bt->k;
  }
  if (!small_gap(ctx, buf, p)) {
    const WordCell& first = buf->cells[0];
    if (!(first.mark_word & kBoundary) || ustr_len(first.text) != 1 || !wjoin_starts_with_toggle(ctx, r)) return 0;
    buf->flags |= kKeepMark;
    cell.case_values_word |= case_values::kBoundaryMark;
  }
  if (buf->flags & kVeto) return 0;
  if (window_count(buf) >= 2 && count_small_gaps(ctx, buf) == 0) return 0;
  set_window_count(buf, 1);
  return bt->k;
}

// ---- confirmation ----

// Looks up the text of the records from r to last as one word. The lookup's answer
// (negative: an error), *weak the weak-match mark.
int32_t lookup_joined(DecisionContext* ctx, const PageWordRecord* r, const PageWordRecord* last, WordBuffer* buf,
                      bool* weak) {
  *weak = false;
  const uint32_t kept = buf->flags & kJoinBits;
  wa_word_clear(buf);
  buf->flags |= kept;
  if (!(ctx->state->options & kDecOptLexicon)) return 0;
  PageWordRecord tmp = *r;
  int32_t positions = 0;
  for (const PageWordRecord* x = r; x <= last; ++x) positions += x->code_count;
  tmp.code_count = static_cast<uint16_t>(positions);
  tmp.sublist_marker = -1;
  tmp.choice_marker = 0;
  tmp.flags_a = (tmp.flags_a & ~word_a::kFormTextMask) | word_a::kPrepared;
  tmp.stored_forms = kEmptyCell;
  tmp.stored_form_count = 0;
  if (wa_word_unpack(ctx, &tmp, buf) < 0) return 0;
  const int32_t e = lex_lookup_all(ctx, &tmp, buf, 0, 0xC080, 0, 0);
  *weak = (buf->lookup_flags & 0x10) != 0;
  buf->flags |= kept;
  return e;
}

bool right_gap_small(DecisionContext* ctx, const PageWordRecord* x) {
  const WordGaps g = wjoin_word_gaps(ctx, x);
  if (g.left != 0 && g.right >= g.left) return false;
  const int32_t l = line_gap_value(ctx, wjoin_first_char(ctx, x));
  return (l == 0 || g.right < 2 * l) && (g.left == 0 || g.right + g.inner < g.left);
}

bool left_gap_small(DecisionContext* ctx, const PageWordRecord* x) {
  const WordGaps g = wjoin_word_gaps(ctx, x);
  if (g.right != 0 && g.left >= g.right) return false;
  const int32_t l = line_gap_value(ctx, wjoin_first_char(ctx, x));
  if (l != 0 && g.left >= 2 * l) return false;
  return g.right == 0 || g.left + g.inner < g.right;
}

// A real word space after R (strict: only a gap far above the line gap counts).
bool real_space(DecisionContext* ctx, const PageWordRecord* r, bool strict) {
  const PageWordRecord* n = r + 1;
  const int32_t nc = wjoin_first_char(ctx, n);
  const int32_t h = line_gap_value(ctx, nc), m = gap_value(ctx, nc);
  if (strict) return 16 * h < m;
  int16_t box[4] = {};
  const int32_t width = char_box(ctx, last_char(ctx, r), box) ? box[2] - box[0] : 0;
  if (h < m && h < width + 4 && h + 8 < m) return true;
  const WordGaps g = wjoin_word_gaps(ctx, r);
  if (h != 0 || ends_or_last(r) || !has_codes(n)) {
    if (h != 0 && g.right < 2 * h) return std::abs(g.right - g.left) <= 1 && g.left != 0;
    return true;
  }
  const WordGaps gn = wjoin_word_gaps(ctx, n);
  const int32_t i = g.inner > gn.code_width ? g.inner : gn.code_width;
  return g.right != 0 && i != 0 && g.right / i > 4;
}

// The gap between R and R+1 against the spacing of R's line.
bool internet_gap_ok(DecisionContext* ctx, PageWordRecord* r) {
  PageWordRecord *first = nullptr, *last = nullptr;
  line_span(r, &first, &last);
  int32_t counts[256] = {};
  int32_t sum = 0, chars = 0;
  for (PageWordRecord* x = first; x <= last; ++x) {
    int32_t index = 0;
    wa_record_items(ctx, x, [&](uint16_t w) {
      if (!wa_is_char(w)) return;
      const int32_t l = line_gap_value(ctx, w);
      ++counts[l < 0 ? 0 : (l > 255 ? 255 : l)];
      if (index++ > 0) {
        sum += gap_value(ctx, w);
        ++chars;
      }
    });
  }
  int32_t most = 0;
  for (int32_t v = 1; v < 256; ++v)
    if (counts[v] > counts[most]) most = v;
  const int32_t mean = chars ? (sum + chars / 2) / chars : 0;
  const int32_t nc = wjoin_first_char(ctx, r + 1);
  if (char_left(ctx, nc) - char_right(ctx, last_char(ctx, r)) <= mean) return true;
  const int32_t gv = gap_value(ctx, nc);
  return gv <= line_gap_value(ctx, nc) + 2 && gv <= most + 2;
}

int32_t apply_join(DecisionContext* ctx, PageWordRecord* r, WordBuffer* buf, const BoundaryText& bt, int32_t records) {
  const int32_t k = bt.k;
  if (!bt.mark(k)) return 0;
  const bool keep = (buf->flags & kKeepMark) != 0;
  const int32_t cells = buf->length;
  bool weak = false;
  if (bt.mark(k + 1) && records == 3) {
    const int32_t e = lookup_joined(ctx, r, r + 2, buf, &weak);
    if (e < 0) return 0;
    if (e > 0 && (!weak || (right_gap_small(ctx, r) && left_gap_small(ctx, r + 2)))) {
      merge_three(ctx, r);
      return 1;
    }
  }
  if ((buf->flags & kInternet) && !((r->flags_a & word_a::kZoneLast) && !(r->flags_a & word_a::kLineEnd))) {
    if (!internet_gap_ok(ctx, r)) return 0;
    merge_pair(ctx, r);
    return 1;
  }
  const int32_t e = lookup_joined(ctx, r, r + 1, buf, &weak);
  if (e < 0) return 0;
  if (e == 0 && !(right_gap_small(ctx, r) && window_count(buf) == 0 && left_gap_small(ctx, r + 1))) return 0;
  if ((buf->flags & kWideGap) && e == 0) return 0;
  if (weak && real_space(ctx, r, false)) return 0;
  if (real_space(ctx, r, cells > 3) && !keep) return 0;
  merge_pair(ctx, r);
  return 1;
}

}  // namespace

int32_t wjoin_first_char(DecisionContext* ctx, const PageWordRecord* rec) {
  int32_t first = -1;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (first < 0 && wa_is_char(w)) first = w;
  });
  return first;
}

WordGaps wjoin_word_gaps(DecisionContext* ctx, const PageWordRecord* rec) {
  WordGaps g{};
  int32_t prev_right = -1, first = -1, last = -1;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (!wa_is_char(w)) return;
    int16_t box[4] = {};
    if (!char_box(ctx, w, box)) return;
    if (first < 0) first = w;
    last = w;
    if (prev_right >= 0 && box[0] - prev_right > g.inner) g.inner = box[0] - prev_right;
    prev_right = box[2];
    const int32_t width = box[2] - box[0];
    if (width > g.widest) g.widest = width;
    UCOD text[kCharTextSize] = {};
    res_char_text(engine(ctx), static_cast<int16_t>(w), text);
    const int32_t n = ustr_len(text);
    if (n >= 2 && width / n > g.code_width) g.code_width = width / n;
  });
  if (first < 0) return g;
  if (!(rec->flags_a & word_a::kNoLeft) && has_codes(rec - 1))
    g.left = char_left(ctx, first) - char_right(ctx, last_char(ctx, rec - 1));
  if (!(rec->flags_a & word_a::kNoRight) && has_codes(rec + 1))
    g.right = char_left(ctx, wjoin_first_char(ctx, rec + 1)) - char_right(ctx, last);
  return g;
}

int32_t wjoin_starts_with_toggle(DecisionContext* ctx, const PageWordRecord* rec) {
  int32_t index = 0;
  bool toggle = false;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (index++ == 1) toggle = w == kTagAttrToggle;
  });
  return toggle ? 1 : 0;
}

int32_t wjoin_word_step(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const DecisionState* s = ctx->state;
  buf->flags &= ~kWideGap;
  buf->record_number = static_cast<int32_t>(rec->number);
  buf->flags = (buf->flags & ~kInternet) | ((rec->flags_b & kBit31) ? kInternet : 0);
  if ((rec->flags_b & word_b::kKeptPart) || ends_or_last(rec)) return 0;
  PageWordRecord* next = rec + 1;
  if (!(rec->flags_b & kBit31) && (next->flags_c & word_c::kAtSign)) {
    UCOD text[kCharTextSize] = {};
    const int32_t ch = wjoin_first_char(ctx, next);
    if (ch >= 0 && res_char_text(engine(ctx), static_cast<int16_t>(ch), text) >= 0 && text[0] == '@') {
      rec->flags_b |= kBit31;
      buf->flags |= kInternet;
    }
  }
  if (!has_codes(next)) return 0;
  if ((s->options & kDecOptLexicon) && attach_marks(ctx, rec, buf)) return 1;
  if (s->options & kDecOptNoOwnLexicon) return 0;
  if (slash_pair(ctx, rec, buf)) return 1;
  const int32_t records = build_window(ctx, rec, buf);
  if (records == 0) return 0;
  BoundaryText bt;
  if (decide_boundary(ctx, rec, buf, &bt) == 0) return 0;
  return apply_join(ctx, rec, buf, bt, records);
}
