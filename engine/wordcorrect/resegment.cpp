// Proposals of the re-segmentation. The word's gaps between cells are measured and
// histogrammed (one count per cell at its gap, the further codes of a cell at gap 0); when
// the histogram leans towards large gaps, an isolated large gap, a median far below the
// largest gap or an empty bin just below it give thresholds, and every gap at or above the
// threshold becomes a boundary. With a lexicon, a word the lexicon does not know is split
// where a lexicon word ends and the rest is a lexicon word (or splits in turn), checked
// against the word's gaps (none at a letter gap, whose ink stands within the line's
// word-gap threshold and under half the word spaces; outside English and French, none under
// a quarter of the word spaces beside the word: compounds are set solid) and, in English and
// French, against a few known run-together pairs (ofthe, Itwas, queje). Last, letter pairs
// that print as ligatures (ft, ty, fT) are tried as boundaries, except where the pair stands
// at a letter gap (the tj of "hajtja"). No boundary follows an opening mark, a
// hyphen or a slash, and none separates two digits or precedes closing punctuation. One word
// with all its parts gets at most kResegmentTries tries.
#include "engine/wordcorrect/resegment.h"

#include <cstdlib>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/word_context.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/wordcorrect/word_recheck.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr uint16_t kCodeLexicon = 137;
constexpr int32_t kBins = 1024;
constexpr int32_t kGapCap = 500;
constexpr UCOD kApostrophe = 39, kStrokeCode = 1;
constexpr int32_t kLookupMask = 0xD000;
constexpr int32_t kLimitMask = static_cast<int32_t>(0xFFFFC000u);
constexpr int32_t kFieldWordCells = 13;
// Lookups one lexicon split may make: the suffix search branches at every cell where a
// lexicon word ends, so a long run of one-letter words would otherwise take exponential
// time.
constexpr int32_t kSuffixLookups = 256;

UCOD last_code(const UCOD* t) {
  UCOD c = 0;
  for (; *t; ++t) c = *t;
  return c;
}

bool digit(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }
bool upper(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcUpper) != 0; }
bool letter(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLetter) != 0; }

bool english(const DecisionContext* ctx) {
  const int32_t l = ctx->state->language_index;
  return l == 1 || l == 6;
}

void clear_boundaries(WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) buf->cells[p].mark_word &= ~mark_word::kSlashClass;
}

int32_t count_boundaries(const WordBuffer* buf) {
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length; ++p)
    if (buf->cells[p].mark_word & kPartEnd) ++n;
  return n;
}

// Leaves the position at the cell after the first boundary.
void position_after_first(WordBuffer* buf) {
  buf->position = static_cast<int16_t>(buf->length);
  for (int32_t p = 0; p < buf->length; ++p)
    if (buf->cells[p].mark_word & kPartEnd) {
      buf->position = static_cast<int16_t>(p + 1);
      return;
    }
}

void measure_gaps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const WordGaps g = wjoin_word_gaps(ctx, rec);
  buf->left_gap = g.left > 0 ? g.left : 0;
  buf->right_gap = g.right > 0 ? g.right : 0;
  for (int32_t p = 0; p + 1 < buf->length; ++p) buf->cells[p].gap = buf->cells[p + 1].box[0] - buf->cells[p].box[2];
  if (buf->length > 0) buf->cells[buf->length - 1].gap = buf->right_gap;
}

// ---- the gap histogram ----

struct Histogram {
  uint16_t h[kBins];
  int32_t largest;
};

void gap_histogram(WordBuffer* buf, Histogram* hist) {
  for (uint16_t& b : hist->h) b = 0;
  hist->largest = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const int32_t extra = ustr_len(c.text) > 1 ? ustr_len(c.text) - 1 : 0;
    hist->h[0] = static_cast<uint16_t>(hist->h[0] + extra);
    if (p + 1 == buf->length) break;
    c.gap = c.gap < 0 ? 0 : (c.gap > kGapCap ? kGapCap : c.gap);
    ++hist->h[c.gap];
    if (c.gap > hist->largest) hist->largest = c.gap;
  }
}

// 0 when the histogram leans towards large gaps.
int32_t skew_test(const Histogram& hist) {
  const int32_t n = hist.largest + 1;
  int32_t start = 0;
  while (start < n && hist.h[start] == 0) ++start;
  if (n - start < 3) start = 0;
  const WrsMoments m = wrs_moments(hist.h + start, n - start);
  if (m.left == 0 && m.right == 0) return 1;
  if (m.right > m.left || (m.right == m.left && m.left_sq < m.right_sq)) return 0;
  return 1;
}

int32_t smaller_nonzero(int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

bool isolated_peak(const Histogram& hist, const WordBuffer* buf) {
  const int32_t g = hist.largest;
  bool found = false;
  for (int32_t i = 0; i + 2 < g && !found; ++i) found = hist.h[i] && !hist.h[i + 1] && !hist.h[i + 2];
  if (!found) return false;
  const int32_t d = smaller_nonzero(buf->left_gap, buf->right_gap);
  return d == 0 || g >= d / 2;
}

int32_t median_test(const Histogram& hist) {
  const int32_t g = hist.largest;
  int32_t total = 0;
  for (int32_t i = 0; i <= g; ++i) total += hist.h[i];
  int32_t i = 0, running = 0;
  for (; i <= g; ++i) {
    running += hist.h[i];
    if (2 * running > total) break;
  }
  if (i + 2 < g - 1 && g + 1 > 4) return g + 1;
  if (i + 2 < g - 2 && g > 4) return g;
  return 0;
}

int32_t tail_test(const Histogram& hist) {
  const int32_t g = hist.largest;
  if (g + 1 <= 4) return 0;
  if (hist.h[g - 1] == 0) return g + 1;
  if (hist.h[g - 2] == 0) return g;
  return 0;
}

// ---- the lexicon split ----

// A capital whose small form differs from it only in size (O, C, S, W ...): before the case
// step its reading's case is a guess, no sign of a capitalised word.
bool size_twin_capital(DecisionContext* ctx, UCOD c) {
  const UCOD twin = dec_twin(ctx, c);
  return twin != 0 && (dec_char_class(ctx, twin) & kCcLower) != 0;
}

// 1 when the caps of the first cells' readings allow a lexicon split (a capitalised word
// does not, except the English Itwas, Itjust and Ify).
bool caps_gate(DecisionContext* ctx, const WordBuffer* buf) {
  const int32_t n = buf->length < 4 ? buf->length : 4;
  for (int32_t p = 0; p < n; ++p)
    if (!buf->cells[p].text[0]) return false;
  if (n == 0 || !upper(ctx, buf->cells[0].text[0]) || size_twin_capital(ctx, buf->cells[0].text[0])) return true;
  for (int32_t p = 1; p < n; ++p)
    if (upper(ctx, buf->cells[p].text[0])) return true;
  if (!english(ctx) || buf->length < 3) return false;
  const UCOD a = buf->cells[0].text[0], b = buf->cells[1].text[0], c = buf->cells[2].text[0];
  if (a != 'I' && a != kStrokeCode) return false;
  return (b == 't' && (c == 'w' || c == 'j')) || (b == 'f' && c == 'y');
}

bool lone(const WordCell& c, UCOD code) { return c.text[0] == code && !c.text[1]; }

// Walks back from cell top to start: at a lexicon word end whose rest (after a lone ',' and
// then a lone '.') is a lexicon word or splits in turn, marks a boundary. 1 found, 0 not,
// negative a lookup error.
int32_t suffix_split(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t start, int32_t top,
                     int32_t* budget) {
  for (int32_t c = top; c >= start; --c) {
    WordCell& cell = buf->cells[c];
    if (!(cell.case_values_word & case_values::kWordEndAfter)) continue;
    cell.case_values_word &= ~case_values::kWordEndAfter;
    int32_t next = c + 1;
    if (next < buf->length - 1 && lone(buf->cells[next], ',')) ++next;
    if (next < buf->length - 1 && lone(buf->cells[next], '.')) ++next;
    if (--*budget < 0) return 0;
    const int32_t length = buf->length;
    int32_t r = lex_lookup_current(ctx, rec, buf, next, kLookupMask, 0, 0);
    buf->length = length;
    if (r < 0) return r;
    if (r == 0) r = suffix_split(ctx, rec, buf, next, buf->length - 2, budget);
    if (r < 0) return r;
    if (r > 0) {
      buf->cells[next - 1].mark_word |= kPartEnd;
      return 1;
    }
  }
  return 0;
}

// The text of cells [0, cells) with a mark after every boundary, leading non-letters
// skipped: r the codes, ends[k] true when a boundary follows code k (0-based).
struct MarkedText {
  UCOD r[kWordTextSize];
  bool ends[kWordTextSize];
  int32_t n;
  UCOD at(int32_t i) const { return i >= 0 && i < n ? r[i] : 0; }
  bool after(int32_t k) const { return k >= 1 && k <= n && ends[k - 1]; }
};

void marked_text(DecisionContext* ctx, const WordBuffer* buf, int32_t cells, MarkedText* t) {
  t->n = 0;
  bool leading = true;
  for (int32_t p = 0; p < cells; ++p) {
    const WordCell& c = buf->cells[p];
    for (const UCOD* s = c.text; *s && t->n < kWordTextMax; ++s) {
      if (leading && !letter(ctx, *s)) continue;
      leading = false;
      t->r[t->n] = *s;
      t->ends[t->n++] = false;
    }
    if ((c.mark_word & kPartEnd) && t->n > 0) t->ends[t->n - 1] = true;
  }
}

bool stroke_or_i(UCOD c) { return c == 'I' || c == kStrokeCode; }

// English run-together pairs: 1 accept, 0 refuse.
int32_t english_split(DecisionContext* ctx, WordBuffer* buf) {
  MarkedText t;
  const int32_t cells = buf->length - 1 < 5 ? buf->length - 1 : 5;
  marked_text(ctx, buf, cells, &t);
  if (t.n < 3) return 0;
  const UCOD r0 = t.at(0), r1 = t.at(1), r2 = t.at(2), r3 = t.at(3);
  if (dec_fold(ctx, r0) == 'o' && r1 == 'f' && t.after(2))
    return !(r2 == 0 || r2 == 'f' || (r2 == 't' && (r3 == 'e' || r3 == 't')));
  if (stroke_or_i(r0) && r1 == 't' && t.after(2)) return r2 == 0 || r2 == 'j' || r2 == 'w';
  if ((stroke_or_i(r0) || r0 == 'i') && r1 == 'f' && t.after(2)) {
    if (r2 == 0 || r2 == 'w' || r2 == 'y') return 1;
    if (r2 == kStrokeCode || r2 == 'I' || r2 == 'l') return r3 == 0 || r3 == kApostrophe;
    if (r2 != 'i') return 0;
    // if it, if its: the whole word decides (the text above leaves out the last cell).
    MarkedText w;
    marked_text(ctx, buf, buf->length, &w);
    return w.at(3) == 't' && (w.n == 4 || (w.n == 5 && w.at(4) == 's'));
  }
  if (stroke_or_i(r0) && r1 == 'j' && t.after(1)) return 1;
  if (dec_fold(ctx, r0) == 'o' && r1 == 'f' && r2 == 't' && r3 == 'h' && t.after(3)) {
    // "of th...": the boundary after the t goes.
    int32_t codes = 0;
    for (int32_t p = 0; p < buf->length; ++p) {
      codes += ustr_len(buf->cells[p].text);
      if (codes >= 3 && (buf->cells[p].mark_word & kPartEnd)) {
        buf->cells[p].mark_word &= ~kPartEnd;
        break;
      }
    }
    return 0;
  }
  if (r0 == 'm' && r1 == 'y' && t.after(2)) return r2 == 0 || r2 == 'w' || r2 == 'y';
  return 0;
}

// French: a boundary before a 'j' after e, s, d or n (queje, dansje).
int32_t french_split(DecisionContext* ctx, const WordBuffer* buf) {
  MarkedText t;
  marked_text(ctx, buf, buf->length - 1, &t);
  if (t.n < 3) return 0;
  for (int32_t k = 1; k < t.n; ++k)
    if (t.after(k) && ucod_in(t.at(k - 1), {'e', 's', 'd', 'n'}) && t.at(k) == 'j') return 1;
  return 0;
}

// The gap value of cell p's character: its ink distance from the glyph before it (line:
// its line's word-gap threshold); 0 when the record cannot be read.
int32_t gap_value(DecisionContext* ctx, const WordBuffer* buf, int32_t p, bool line) {
  int16_t v = 0;
  const int16_t ch = static_cast<int16_t>(buf->cells[p].char_record);
  EngineInstance* ins = wa_engine(ctx);
  if ((line ? res_char_line_attr(ins, ch, &v) : res_char_attr(ins, ch, &v)) < 0) return 0;
  return v;
}

// The gap values of the characters support a boundary after cell c.
bool gap_value_split(DecisionContext* ctx, const WordBuffer* buf, int32_t c) {
  auto value = [&](int32_t p, bool line) { return gap_value(ctx, buf, p, line); };
  if (c + 1 >= buf->length) return false;
  const int32_t g = value(c + 1, false), n = value(c + 1, true);
  if (g + 1 < n) return false;
  if (n < g) return true;
  if (buf->cells[c].gap <= 1) return false;
  const bool before = c > 1 && !(buf->cells[c - 1].mark_word & kPartEnd);
  const bool after = c + 2 < buf->length - 3 && !(buf->cells[c + 2].mark_word & kPartEnd);
  return before && after && value(c, false) < g && value(c + 2, false) < g;
}

// The gap after cell c is a letter gap: the ink distance before the next glyph is no more
// than its line's word-gap threshold (the line's own gaps put it among the letter gaps) and
// under half the narrower word space beside the word. The box gap alone misleads where a
// glyph tucks under its neighbour: the descender of a j reaches back under a t ("hajtja"
// leaves the boxes overlapping) while the ink stands as far off as any other letters'.
bool letter_gap_after(DecisionContext* ctx, const WordBuffer* buf, int32_t c) {
  const int32_t word_space = smaller_nonzero(buf->left_gap, buf->right_gap);
  if (c + 1 >= buf->length || word_space <= 0) return false;
  const int32_t ink = gap_value(ctx, buf, c + 1, false);
  return ink > 0 && ink <= gap_value(ctx, buf, c + 1, true) && 2 * ink < word_space;
}

// The number of parts of the marked lexicon split when the word's gaps and language allow
// it, else 0.
int32_t lexicon_split_ok(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  int32_t sum = 0, codes = 0;
  const int32_t cells = buf->length - 1;
  for (int32_t p = 0; p < cells; ++p) {
    sum += std::abs(buf->cells[p].gap);
    codes += ustr_len(buf->cells[p].text);
  }
  if (codes < 2) return 0;
  const int32_t m = (sum + codes / 2) / codes;
  int32_t var = 0;
  for (int32_t p = 0; p < cells; ++p) {
    const int32_t d = m - std::abs(buf->cells[p].gap);
    var += d * d;
  }
  int32_t v = cells > 0 ? (var + cells / 2) / cells : 0;
  if (m < 2 && v == 0) v = 1;
  buf->cells[buf->length - 1].mark_word &= ~mark_word::kSlashClass;
  const int32_t lang = ctx->state->language_index;
  // A missed space stands apart by more than the line's letter gaps: the j of an italic
  // "inject" reaches back under the n, as in "hajtja" under the t. Only an f's hook narrows the
  // ink of a space below them (an italic "if you" leaves 6 where the line's threshold is 8):
  // after an f the English and French pairs judge alone.
  const bool pairs = english(ctx) || lang == 3;
  for (int32_t c = 0; c < cells; ++c)
    if ((buf->cells[c].mark_word & kPartEnd) && !(pairs && last_code(buf->cells[c].text) == 'f') &&
        letter_gap_after(ctx, buf, c))
      return 0;
  if (pairs) {
    lex_load_readings(ctx, buf);
    const int32_t ok = lang == 3 ? french_split(ctx, buf) : english_split(ctx, buf);
    return ok ? count_boundaries(buf) + 1 : 0;
  }
  int32_t seen = 0;
  const int32_t word_space = smaller_nonzero(buf->left_gap, buf->right_gap);
  for (int32_t c = 0; c < cells; ++c) {
    if (!(buf->cells[c].mark_word & kPartEnd)) continue;
    ++seen;
    buf->position = static_cast<int16_t>(c);
    if (wrs_boundary_forbidden(ctx, buf)) return 0;
    const int32_t e = std::abs(buf->cells[c].gap);
    // A compound is set solid: a gap under a quarter of the narrower word space beside the
    // word is no missed space ("Vorwärtsabhängigkeiten" in a justified line).
    if (word_space > 0 && 4 * e < word_space) return 0;
    if (m + v < e) continue;
    if (rec->flags_a & word_a::kConfidence) {
      if ((e == 0 && m != 0) || buf->length < 9) return 0;
    } else if (buf->length > 15) {
      if (!((buf->length >= 25 && seen >= 4 && e == m + v) || gap_value_split(ctx, buf, c))) return 0;
    } else if (!(gap_value_split(ctx, buf, c) && (m <= v || e == m + v))) {
      return 0;
    }
  }
  return count_boundaries(buf) + 1;
}

// ---- the tries ----

int32_t try_splits(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  Histogram hist;
  gap_histogram(buf, &hist);
  const int32_t g = hist.largest;
  const bool lexicon = wrs_has_lexicon(ctx);
  // After a try that was not kept the word is prepared again; false when that failed.
  int32_t failed = 0;
  auto again = [&] {
    if (lexicon && !wrs_prepare_word(ctx, rec, buf)) failed = 1;
    // the word unpacked again has lost its measured gaps
    if (lexicon && !failed) measure_gaps(ctx, rec, buf);
  };
  if (skew_test(hist) == 0) {
    int32_t thresholds[3] = {0, 0, 0};
    if (isolated_peak(hist, buf)) thresholds[0] = g;
    if (const int32_t m = median_test(hist)) thresholds[1] = g < m - 1 ? g : m - 1;
    if (const int32_t t = tail_test(hist)) thresholds[2] = g < t ? g : t;
    for (int32_t t : thresholds) {
      if (t == 0) continue;
      const int32_t r = wrs_try_split(ctx, rec, buf, g, t, nullptr, 1);
      if (r != 0) return r;
      again();
      if (failed) return 0;
    }
  }
  if (lexicon) {
    lex_load_readings(ctx, buf);
    const int32_t r = wrs_try_split(ctx, rec, buf, g, 0, nullptr, 2);
    if (r != 0) return r;
    again();
    if (failed) return 0;
    lex_load_readings(ctx, buf);
    wchk_clear_recheck(buf);
    case_rerun_word_plain(ctx, rec, buf);
  }
  return wrs_try_split(ctx, rec, buf, g, 0, nullptr, 0);
}

}  // namespace

int32_t wrs_prepare_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (wa_word_unpack(ctx, rec, buf) < 0) return 0;
  wa_word_refresh_geometry(ctx, buf);
  lex_load_readings(ctx, buf);
  if (lex_fill_position_choices(ctx, buf, 0) == 0) return 0;
  lex_limit_alternatives(ctx, buf, 0, kLimitMask);
  return 1;
}

WrsMoments wrs_moments(const uint16_t* h, int32_t n) {
  WrsMoments m{};
  if (n <= 0) return m;
  int64_t s = 0, left = 0, right = 0, left_sq = 0, right_sq = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const int64_t a = h[i - 1], b = h[n - i];
    s += a;
    left += int64_t{i} * i * a;
    right += int64_t{i} * i * b;
    left_sq += i * a * a;
    right_sq += i * b * b;
  }
  const int64_t d = int64_t{n} * n * s, e = n * s * s;
  auto scaled = [](int64_t sum, int64_t div) {
    return static_cast<int32_t>(div ? (128 * sum + div / 2) / div : sum);
  };
  m.left = scaled(left, d);
  m.right = scaled(right, d);
  m.left_sq = scaled(left_sq, e);
  m.right_sq = scaled(right_sq, e);
  if (m.left > m.right)
    m.ratio = 255;
  else
    m.ratio = m.right ? (255 * m.left + m.right / 2) / m.right : 0;
  return m;
}

void wseg_clear_cell_marks(WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    c.case_values_word &= ~case_values::kWordEndAfter;
    c.kind_bits &= ~kind_bit::kCompoundMark;
    c.split_mask_first = 0;
  }
  buf->position = static_cast<int16_t>(buf->length);
}

namespace {

// A cell read as a figure: a digit, or a stroke (l, I, |) that the number around it makes a 1.
bool figure_like(DecisionContext* ctx, const WordCell& cell) {
  const UCOD x = cell.text[0];
  return x && !cell.text[1] && (digit(ctx, x) || ucod_in(x, {'l', 'I', '|', kStrokeCode}));
}

}  // namespace

int32_t wrs_boundary_forbidden(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t c = buf->position;
  UCOD x = last_code(buf->cells[c].text);
  if (x == kApostrophe) {
    if (!wrs_has_lexicon(ctx)) return 1;
    if (c >= 2) wfix_apostrophe_vs_comma(ctx, buf);
    x = last_code(buf->cells[c].text);
    if (x == kApostrophe) return 1;
  }
  if (ucod_in(x, {'(', '-', '/', '[', '{'})) return 1;
  if (c + 1 >= buf->length) return 0;
  const UCOD y = buf->cells[c + 1].text[0];
  if (digit(ctx, x) && digit(ctx, y)) return 1;
  // Tabular figures leave wide gaps beside a 1, whose stroke may still read as a letter
  // ("l 999" for 1999): two figures with a true digit beside or between them are one number.
  if (figure_like(ctx, buf->cells[c]) && figure_like(ctx, buf->cells[c + 1])) {
    const bool before = c > 0 && digit(ctx, last_code(buf->cells[c - 1].text));
    const bool after = c + 2 < buf->length && digit(ctx, buf->cells[c + 2].text[0]);
    if (digit(ctx, x) || digit(ctx, y) || before || after) return 1;
  }
  // A closing mark before an opening one: notation such as "<territory>[.<charset>", no words.
  if (ucod_in(x, {')', '>', ']', '}'}) && ucod_in(y, {'(', '<', '[', '{'})) return 1;
  return ucod_in(y, {')', ',', '-', '.', '/', ':', ';', ']', '}'}) ? 1 : 0;
}

int32_t wrs_split_by_threshold(DecisionContext* ctx, WordBuffer* buf, int32_t threshold) {
  clear_boundaries(buf);
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    buf->position = static_cast<int16_t>(p);
    if (buf->cells[p].gap >= threshold && !wrs_boundary_forbidden(ctx, buf)) buf->cells[p].mark_word |= kPartEnd;
  }
  position_after_first(buf);
  return count_boundaries(buf) + 1;
}

int32_t wrs_split_by_pairs(DecisionContext* ctx, WordBuffer* buf) {
  clear_boundaries(buf);
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    const UCOD x = last_code(buf->cells[p].text), y = buf->cells[p + 1].text[0];
    const bool wanted = (x == 'f' && upper(ctx, y)) || (x == 'w' && y == 'Y') ||
                        (ucod_in(x, {'f', 't', 'y'}) && ucod_in(y, {'j', 't', 'y'}) && x != y);
    if (!wanted || letter_gap_after(ctx, buf, p)) continue;
    buf->position = static_cast<int16_t>(p);
    if (wrs_boundary_forbidden(ctx, buf)) continue;
    if (p > 0 && (buf->cells[p - 1].mark_word & mark_word::kSlashClass) == kPartEnd) {
      clear_boundaries(buf);
      return 0;
    }
    buf->cells[p].mark_word |= kPartEnd;
  }
  position_after_first(buf);
  return count_boundaries(buf) + 1;
}

int32_t wrs_split_by_lexicon(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  clear_boundaries(buf);
  if (!caps_gate(ctx, buf)) return 0;
  wseg_clear_cell_marks(buf);
  const int32_t length = buf->length;
  const int32_t found = lex_lookup_current(ctx, rec, buf, 0, kLookupMask, 0, 0);
  buf->length = length;
  if (found != 0) return found < 0 ? found : 0;
  int32_t budget = kSuffixLookups;
  // A refused split gives way to one at an earlier word end (oft|he refused, of|the kept).
  for (int32_t top = buf->length - 2;;) {
    const int32_t r = suffix_split(ctx, rec, buf, 0, top, &budget);
    if (r <= 0) return r;
    int32_t first = 0;
    while (first < buf->length && !(buf->cells[first].mark_word & kPartEnd)) ++first;
    buf->record_number = static_cast<int32_t>(rec->number);
    const int32_t parts = lexicon_split_ok(ctx, rec, buf);
    if (parts > 0) return parts;
    clear_boundaries(buf);
    top = first - 1;
  }
}

int32_t wrs_try_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  if (s->current_lexicon >= 0 && s->current_lexicon < s->lexicon_count &&
      s->lexicons.slots[s->current_lexicon].lexicon_type == kCodeLexicon)
    return 0;
  if (++s->resegment_tries > kResegmentTries) return 0;
  if (buf->length <= 1) return 0;
  if (s->field_mode && buf->length <= kFieldWordCells && last_code(buf->cells[buf->length - 1].text) == '-')
    return 0;
  if ((rec->flags_b & word_b::kInternet) || (rec->flags_a & word_a::kFormTextMask)) return 0;
  if (wrs_has_lexicon(ctx)) {
    if (!wrs_prepare_word(ctx, rec, buf)) return 0;
    // A word the lexicon knows is no run of words (often is not of ten).
    const int32_t length = buf->length;
    lex_reset_candidates(ctx);
    const int32_t known = lex_lookup_current(ctx, rec, buf, 0, kLookupMask, 0, 0);
    buf->length = length;
    if (known != 0) return known < 0 ? known : 0;
    if (!wrs_prepare_word(ctx, rec, buf)) return 0;
  }
  wchk_clear_recheck(buf);
  measure_gaps(ctx, rec, buf);
  return try_splits(ctx, rec, buf);
}
