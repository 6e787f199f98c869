// Rebuilds blocks, lines and paragraphs of a page from its result stream (see layout_rebuild.h):
// pass 1 collects the zones with their widest line and pitch sums, pass 2 fills each zone's
// lines and gap arrays and decides pitch, tabs, leaders, paragraph ends and justification.
#include "app/output/layout_rebuild.h"

#include <cstdlib>
#include <cstring>

#include "app/output/stream_walk.h"
#include "app/output/tab_stops.h"

namespace {

// One element's text and box as the readers give them.
struct Elem {
  // Zero-terminated, so at most 15 codes are usable.
  UCOD codes[16];
  int32_t ncodes;
  int32_t x0, y0, x1, y1;
};

// A missing reader callback is no error: the element then has no codes or an all-zero box.
void read_elem(const LayoutWriter* w, int32_t element, Elem* e) {
  std::memset(e, 0, sizeof(*e));
  if (w->io.read_char) w->io.read_char(w->user, element, e->codes);
  // Guarantees that the count below stops inside the array, whatever the reader filled in.
  e->codes[15] = 0;
  while (e->codes[e->ncodes]) ++e->ncodes;
  uint16_t box[4] = {0, 0, 0, 0};
  if (w->io.read_coords) w->io.read_coords(w->user, element, box);
  e->x0 = box[0];
  e->y0 = box[1];
  e->x1 = box[2];
  e->y1 = box[3];
}

// A missing allocator looks the same as a failed allocation. The zero fill matters: counters start
// at 0 and array pointers at null, which free_lines needs to release a half-built block.
void* zalloc(const LayoutWriter* w, uint32_t size) {
  void* p = w->io.alloc ? w->io.alloc(size) : nullptr;
  if (p) std::memset(p, 0, size);
  return p;
}

template <typename T>
bool alloc_array(const LayoutWriter* w, T** out, uint32_t count) {
  *out = static_cast<T*>(zalloc(w, static_cast<uint32_t>(sizeof(T)) * count));
  return *out != nullptr;
}

// Releases a block's line list with every gap array it holds (null ones are skipped).
void free_lines(const LayoutWriter* w, LayoutBlock* b) {
  if (!b->lines || !w->io.free) return;
  // The bound is inclusive because the array holds line_count + 1 records, the extra one being for
  // a last line without a line end.
  for (int32_t i = 0; i <= b->line_count; ++i) {
    LayoutLine& l = b->lines[i];
    void* arrays[7] = {l.gap_plus_width, l.gap, l.is_tab, l.after_blank, l.element, l.tab_kind, l.tab_x};
    for (void* p : arrays)
      if (p) w->io.free(p);
  }
  w->io.free(b->lines);
  // A null line array marks the block as not analysed, and layout_lines then answers 0.
  b->lines = nullptr;
}

uint16_t clamp_u16(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

bool all_dots(const Elem& e) {
  for (int32_t i = 0; i < e.ncodes; ++i)
    if (e.codes[i] != u'.') return false;
  return true;
}

// Pass 1 counters of the open line.
struct Pass1Line {
  // Replaced by a fresh value at each line end and zone start, so nothing carries over from one
  // line to the next.
  int32_t elements = 0, chars = 0, spaces = 0, width = 0;
  int32_t word_gaps = 0, letter_gaps = 0, advance_sum = 0, advance_count = 0;
  uint32_t first = kNoElement, last = kNoElement;
  bool greek = false, cyrillic = false, central = false;
  bool have_prev = false, blank_between = false;
  int32_t prev_x0 = 0, prev_x1 = 0;
};

}  // namespace

// Examples: 7/2 gives a = 16, b = 4 and so 4; -7/2 gives a = -12, b = 4 and so -3. A zero or
// negative denominator gives 0, so callers need no check of their own.
int32_t layout_round_div(int32_t num, int32_t den) {
  if (den <= 0) return 0;
  // Half up, also for negative numerators: floor((2 num + den) / (2 den)).
  const int64_t a = 2 * static_cast<int64_t>(num) + den, b = 2 * static_cast<int64_t>(den);
  // Integer division cuts towards zero, which is one too high for an inexact negative quotient:
  // -5/3 gives a = -7, b = 6, q = -1, corrected to -2.
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return static_cast<int32_t>(q);
}

bool layout_blank_word(uint16_t word) {
  return word == 0x81F9 || word == 0x81FE || word == 0x9300 || (word & 0xFF00) == 0x9500;
}

// Returns the zones as a linked list in stream order, with the counts layout_analyse needs to size
// its arrays. Lines are only measured here, not stored. The caller owns the list and releases it
// with layout_free.
LayoutBlock* layout_collect(LayoutWriter* w, const uint16_t* words, int32_t n) {
  LayoutBlock* head = nullptr;
  LayoutBlock* b = nullptr;
  Pass1Line ln;
  StreamWalker walk(words, n, true);
  StreamItem it;
  while (walk.next(&it)) {
    if (it.kind == StreamKind::ZoneStart) {
      if (b) {
        // The range takes in the start word of the next zone. The last block keeps the end n it
        // was given when created.
        b->end_word = it.pos + 1;
        if (ln.elements > b->max_elements) b->max_elements = clamp_u16(ln.elements);
      }
      LayoutBlock* nb = static_cast<LayoutBlock*>(zalloc(w, sizeof(LayoutBlock)));
      if (!nb) return head;  // no memory: the blocks collected so far are used
      // Starts high so that the first element lowers it; max_x can start from the zero fill.
      nb->min_x = 0x7FFF;
      nb->first_of_widest = nb->last_of_widest = kNoElement;
      nb->first_word = it.pos;
      nb->end_word = n;
      if (b) b->next = nb; else head = nb;
      b = nb;
      ln = Pass1Line();
      continue;
    }
    // Whatever comes before the first zone start belongs to no block and is dropped.
    if (!b) continue;
    switch (it.kind) {
      case StreamKind::ZoneType: b->zone_type = static_cast<int16_t>(it.value); break;
      case StreamKind::ZoneMark: b->zone_flag = 1; break;
      case StreamKind::Outline: {
        const uint16_t* pts = walk.outline();
        for (int32_t i = 0; i < walk.point_count() && i < kOutlinePoints; ++i) {
          b->xs[i] = pts[2 * i];
          b->ys[i] = pts[2 * i + 1];
        }
        break;
      }
      case StreamKind::Element: {
        Elem e;
        read_elem(w, it.value, &e);
        ++ln.elements;
        if (e.x0 < b->min_x) b->min_x = e.x0;
        if (e.x1 > b->max_x) b->max_x = e.x1;
        if (ln.have_prev) {
          // An element starting at the same x as the one before counts as no gap, not as a
          // negative one. Otherwise the gap runs from right edge to left edge: boxes 100-110 and
          // 115-125 give a gap of 5 and an advance of 15.
          const int32_t gap = e.x0 == ln.prev_x0 ? 0 : e.x0 - ln.prev_x1;
          if (ln.blank_between) {
            ln.word_gaps += gap;
          } else {
            ln.letter_gaps += gap;
            ln.advance_sum += std::abs(e.x0 - ln.prev_x0);
            ++ln.advance_count;
          }
        }
        ln.have_prev = true;
        ln.blank_between = false;
        ln.prev_x0 = e.x0;
        ln.prev_x1 = e.x1;
        if (ln.first == kNoElement) ln.first = static_cast<uint32_t>(it.value);
        ln.last = static_cast<uint32_t>(it.value);
        ln.chars += e.ncodes;
        // The script flags are gathered only for RTF output; for other writers they stay false.
        for (int32_t i = 0; i < e.ncodes && w->rtf; ++i) {
          const UCOD c = e.codes[i];
          ln.greek = ln.greek || (c >= 897 && c <= 991);
          ln.cyrillic = ln.cyrillic || (c >= 1025 && c <= 1119);
          ln.central = ln.central || (c >= 256 && c <= 382);
        }
        ln.width += out_element_width(e.codes);
        break;
      }
      case StreamKind::Space:
      case StreamKind::Spaces: {
        const int32_t k = it.kind == StreamKind::Space ? 1 : it.value;
        ln.chars += k;
        ln.spaces += k;
        ln.width += kWidthBlank * k;
        ln.blank_between = true;
        break;
      }
      // Counts as one character of blank width, but not as a blank: the gap around it still goes
      // to the letter gaps.
      case StreamKind::Unrecognised:
        ln.chars += 1;
        ln.width += kWidthBlank;
        break;
      case StreamKind::LineEnd:
        if (ln.elements > b->max_elements) b->max_elements = clamp_u16(ln.elements);
        if (ln.chars > b->max_chars) b->max_chars = clamp_u16(ln.chars);
        b->pitch_total += ln.advance_sum;
        b->pitch_count += ln.advance_count;
        // Widest means most characters, and on a tie the earlier line stays. A line whose word
        // gaps sum to less than zero (overlapping boxes) is accepted only while no line has been
        // chosen, so it can never replace one.
        if ((b->widest_count < 1 || ln.word_gaps >= 0) && ln.chars > b->widest_count) {
          b->widest_count = ln.chars;
          b->spaces_of_widest = ln.spaces;
          b->first_of_widest = ln.first;
          b->last_of_widest = ln.last;
          b->greek = ln.greek;
          b->cyrillic = ln.cyrillic;
          b->central_european = ln.central;
          b->word_gaps_of_widest = ln.word_gaps > 0 ? ln.word_gaps : 0;
        }
        // Kept apart from the choice above, so the greatest width and the greatest character count
        // may come from different lines.
        if (ln.width > b->widest_width) b->widest_width = ln.width;
        // Counts line ends, not lines: text after the last line end is left out here and found
        // again by layout_lines.
        ++b->line_count;
        ln = Pass1Line();
        break;
      default:
        break;
    }
  }
  // The open last line still counts towards max_elements, since its gap arrays must hold all its
  // elements too.
  if (b && ln.elements > b->max_elements) b->max_elements = clamp_u16(ln.elements);
  return head;
}

namespace {

// Pass 2 state of the line being walked.
struct Pass2Line {
  int32_t fixed_chars = 0, prop_chars = 0;
  bool have_prev = false;
  int32_t prev_x0 = 0, prev_x1 = 0;
  bool have_text = false;
  int32_t first_text_x0 = 0;
  UCOD first_code = 0;
  UCOD last_code = 0;
  int32_t last_x1 = 0;
  bool run_open = false;
};

// leader_count is also the slot of the open run. A run of 8 or more elements keeps its slot; a
// shorter one, such as an ellipsis of three single dots, is wiped and the slot used again.
void close_leader_run(LayoutLine* l, Pass2Line* s) {
  if (!s->run_open) return;
  s->run_open = false;
  if (l->leader_dots[l->leader_count] > 7) ++l->leader_count;
  else l->leader_dots[l->leader_count] = 0;
}

// Sets the end-of-line facts of a line whose walk is over.
void end_of_line(LayoutBlock* b, LayoutLine* l, const Pass2Line& s, bool fixed_state) {
  // A line is fixed when fixed characters outnumber the others, or when it has no proportional
  // ones and the fixed state is on at its end. An empty line thus takes the current state, and a
  // 10 to 10 tie is proportional.
  const bool fixed = (fixed_state && s.prop_chars == 0) || s.fixed_chars > s.prop_chars;
  l->flags = (l->flags & ~kLinePitchMask) | (fixed ? kLineFixed : 0);
  // last_word stays 0 on a line without elements; an element always lies after its zone's start
  // word, so its position is above 0.
  if (l->last_word > 0) {
    const UCOD c = s.last_code;
    if (c == u'!' || c == u'"' || c == u'.' || c == u':' || c == u';' || c == u'?') l->flags |= kLineSentenceEnd;
    l->right_gap = clamp_u16(b->max_x - s.last_x1);
  }
  if (l->first_word >= 0 && s.have_text) {
    const UCOD c = s.first_code;
    if ((c >= u'A' && c <= u'Z') || c == u'.' || c == u'*' || c == u'+') l->flags |= kLineCapital;
    l->left_indent = clamp_u16(s.first_text_x0 - b->min_x);
  }
}

bool line_fixed(const LayoutLine& l) { return (l.flags & kLinePitchMask) == kLineFixed; }

// Width of the line's first word: from its first element to the element before its first
// gap after a blank; 0 when negative.
int32_t first_word_width(const LayoutWriter* w, const LayoutLine& l) {
  // Used to ask whether the next line's first word would still have fitted on this line. With
  // after_blank 0, 0, 0, 1 the word covers elements 0 to 2; without any blank the whole line
  // counts as one word.
  if (l.gap_count == 0 || !l.element) return 0;
  int32_t end = l.gap_count - 1;
  for (int32_t j = 1; j < l.gap_count; ++j)
    if (l.after_blank[j]) {
      end = j - 1;
      break;
    }
  Elem first, last;
  read_elem(w, l.element[0], &first);
  read_elem(w, l.element[end], &last);
  const int32_t v = last.x1 - first.x0;
  return v > 0 ? v : 0;
}

// Whether the lines from..to (within the block) that do not end a paragraph yet end at one
// right edge: at least two looked at, every other within t of the first.
bool one_right_edge(const LayoutBlock* b, int32_t lines, int32_t from, int32_t to, int32_t t) {
  int32_t looked = 0, ref = 0;
  bool all = true;
  // Runs while paragraph_ends is still setting flags: lines above the current one are decided
  // already, the current one and those below are not and so are always looked at.
  for (int32_t i = from < 0 ? 0 : from; i <= to && i < lines; ++i) {
    const LayoutLine& l = b->lines[i];
    if (l.flags & kLineParagraphEnd) continue;
    if (looked++ == 0) ref = l.right_gap;
    else if (std::abs(l.right_gap - ref) > t) all = false;
  }
  return looked >= 2 && all;
}

// Roughly one character width, at most 20: 900/60 gives 15, 1500/60 gives 25 and so 20. Callers
// must make sure widest_count is above 0, as it is the divisor.
int32_t edge_tolerance(const LayoutBlock* b) {
  const int32_t t = b->widest_width / b->widest_count;
  return t < 20 ? t : 20;
}

// Whether a line with tab gaps is the first line of a hanging paragraph: its last tab is a
// left stop at the place where the next line, indented and without tabs, starts (a tag and
// its text, a list number and its item).
bool hangs_on(const LayoutBlock* b, const LayoutLine& l, const LayoutLine& next) {
  if (!(l.flags & kLineTabs) || (next.flags & kLineTabs) || next.chars == 0 || next.leader_count > 0) return false;
  int32_t g = l.gap_count - 1;
  while (g > 0 && !l.is_tab[g]) --g;
  // Index 0 is the gap from the zone's edge to the first element, so a tab there does not make a
  // hanging line.
  if (g <= 0 || l.tab_kind[g] != 0) return false;
  const int32_t t = b->widest_count > 0 ? edge_tolerance(b) : 0;
  // tab_x is a page position while left_indent is relative to min_x, hence the sum. With min_x
  // 100, a next indent of 50, a stop at 148 and t 10, the distance is 2 and the line hangs if its
  // own indent is below 40.
  return next.left_indent > l.left_indent + t && std::abs(l.tab_x[g] - (b->min_x + next.left_indent)) <= t;
}

// Whether a line's right end lies within t of the next line's, or of the line before it that
// also continues its paragraph: a text edge shared with a neighbour (beside a picture, a
// narrower column) rather than a paragraph's short last line.
bool edge_with_neighbour(const LayoutBlock* b, int32_t lines, int32_t i, int32_t t) {
  const LayoutLine& l = b->lines[i];
  if (i + 1 < lines && b->lines[i + 1].chars > 0 && std::abs(b->lines[i + 1].right_gap - l.right_gap) <= t) return true;
  if (i > 0) {
    // Only a line above that runs on counts here. The line below is compared without that
    // condition because its flag is not decided yet.
    const LayoutLine& p = b->lines[i - 1];
    if (p.chars > 0 && !(p.flags & kLineParagraphEnd) && std::abs(p.right_gap - l.right_gap) <= t) return true;
  }
  return false;
}

// Whether the block's lines are centred: at least two with text, each as far from the left
// edge as from the right (within t), and not all of full width (a title, an address).
bool centred(const LayoutBlock* b, int32_t lines) {
  if (b->widest_count <= 0) return false;
  const int32_t t = edge_tolerance(b);
  int32_t with_text = 0;
  bool indented = false;
  for (int32_t i = 0; i < lines; ++i) {
    const LayoutLine& l = b->lines[i];
    if (l.chars == 0) continue;
    ++with_text;
    // A single uneven line with text settles it for the whole block; empty lines have no
    // influence.
    if (std::abs(l.left_indent - l.right_gap) > t) return false;
    indented = indented || l.left_indent > t;
  }
  return with_text >= 2 && indented;
}

// Works from top to bottom, and the order matters: the edge tests read the flags set on the lines
// above. Tabs, leaders, indents, gaps and the block's pitch must be in place before the call.
void paragraph_ends(const LayoutWriter* w, LayoutBlock* b, int32_t lines) {
  const bool centred_lines = centred(b, lines);
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    const bool last = i == lines - 1;
    const LayoutLine* next = last ? nullptr : &b->lines[i + 1];
    const bool hanging = next && hangs_on(b, l, *next);
    if (hanging) l.flags |= kLineHanging;
    // A hanging first line must run on into its indented text, so its tabs do not end the
    // paragraph as those of a table row do.
    const bool tabs_end = (l.flags & kLineTabs) && !hanging;
    bool ends = false;
    if (next && next->chars == 0) {
      ends = true;
    } else if (l.chars == 0 || tabs_end || l.leader_count > 0 || line_fixed(l) || centred_lines) {
      // (A fixed-pitch block is a listing or typed text set line by line, a centred one a title
      // or an address: each keeps its lines.)
      ends = true;
    } else if (next && ((next->flags & kLineTabs) || next->leader_count > 0)) {
      ends = true;
    } else if ((l.flags & kLineSentenceEnd) || (next && (next->flags & kLineCapital))) {
      // A sentence end or a capital alone proves nothing. With 80 free and a first word of 60, the
      // word would have fitted, so the break was deliberate; with 40 free it had to wrap and the
      // paragraph goes on.
      if (next) ends = l.right_gap >= first_word_width(w, *next);
    } else if (next) {
      bool edge = false;
      if (b->widest_count > 0) {
        const int32_t t = edge_tolerance(b);
        // Looks for a common right edge in two windows, up to two lines above or up to three
        // below. The first line of a block has only the neighbour test.
        edge = (i > 0 && (one_right_edge(b, lines, i - 2, i + 1, t) || one_right_edge(b, lines, i, i + 3, t))) ||
               edge_with_neighbour(b, lines, i, t);
      }
      if (l.right_gap <= l.left_indent || edge) {
        ends = false;
      } else {
        // The next line's first word would have fitted in the room left: a wide room alone
        // is no paragraph end when that word is wider still (ragged narrow columns).
        const int32_t fw = first_word_width(w, *next);
        // With a word of 100 and a mean character width of 10, a gap of 130 ends the paragraph
        // (above 100 and above 120) but 115 does not (not above 120). With a word of 40, any gap
        // above 80 is enough.
        ends = l.right_gap > 2 * fw || (l.right_gap > 10 * l.mean_char_width && l.right_gap > fw + 2 * l.mean_char_width);
      }
    }
    if (ends) l.flags |= kLineParagraphEnd;
  }
  if (lines > 0) b->lines[lines - 1].flags |= kLineParagraphEnd;
  int32_t count = 0;
  for (int32_t i = 0; i < lines; ++i) count += (b->lines[i].flags & kLineParagraphEnd) ? 1 : 0;
  // When nearly all lines stand alone, a single line that runs on between two that end is taken
  // for one more of them: 9 of 10 passes the limit, 8 of 10 does not. Two such lines in a row stay
  // as they are, since neither has an ending line on both sides.
  if (lines > 4 && count * 100 > 85 * lines) {
    for (int32_t i = 1; i + 1 < lines; ++i)
      if ((b->lines[i - 1].flags & kLineParagraphEnd) && (b->lines[i + 1].flags & kLineParagraphEnd))
        b->lines[i].flags |= kLineParagraphEnd;
  }
}

// Must follow paragraph_ends, because a paragraph's last line may be short and is left out.
void justified_test(LayoutBlock* b, int32_t lines) {
  b->justified = 0;
  if (b->widest_count <= 0) return;
  const int32_t t = edge_tolerance(b);
  int32_t looked = 0, within = 0, ref = 0;
  for (int32_t i = 0; i < lines; ++i) {
    const LayoutLine& l = b->lines[i];
    if (l.flags & kLineParagraphEnd) continue;
    if (looked++ == 0) ref = l.right_gap;
    else if (std::abs(l.right_gap - ref) <= t) ++within;
  }
  // The reference line is counted in looked but not in within. With 5 lines, 3 of the other 4 must
  // match; with 4 lines, all 3 others must.
  b->justified = looked > 1 && within >= 3 * looked / 4 ? 1 : 0;
}

void align_leaders(LayoutBlock* b, int32_t lines) {
  int32_t with = 0;
  for (int32_t i = 0; i < lines; ++i) with += b->lines[i].leader_count > 0 ? 1 : 0;
  if (with < 2 || b->widest_count <= 0) return;
  int32_t L = b->widest_width / b->widest_count;
  if (L > 60) L = 30;
  // The tolerance is a mean character width from 15 to 60, else 30: a width of 20 gives 20, while
  // 10 and 70 both give 30.
  const int32_t tol = L > 14 ? L : 30;
  for (int32_t i = 0; i < lines; ++i) {
    if (b->lines[i].leader_count == 0) continue;
    const uint16_t x = b->lines[i].leader_x[0];
    // Later lines take the position of the earlier one. Moves do not chain: with tolerance 30,
    // positions 500, 520 and 545 become 500, 500 and 545, as the third is compared with 500 both
    // times.
    for (int32_t j = i + 1; j < lines; ++j)
      if (b->lines[j].leader_count > 0 && std::abs(b->lines[j].leader_x[0] - x) <= tol)
        b->lines[j].leader_x[0] = x;
  }
}

void mean_advance(const LayoutWriter* w, LayoutLine* l) {
  int32_t sum = 0, codes = 0, blank_sum = 0, blanks = 0;
  // Entry 0 is the distance from the zone's edge, not an advance between elements. Gaps after
  // blanks are used only when no other element supplied a code.
  for (int32_t j = 1; j < l->gap_count; ++j) {
    if (l->after_blank[j]) {
      blank_sum += l->gap[j];
      ++blanks;
    } else {
      Elem e;
      read_elem(w, l->element[j], &e);
      sum += l->gap_plus_width[j];
      codes += e.ncodes;
    }
  }
  int32_t v = 0;
  if (codes > 0) v = layout_round_div(sum, codes);
  else if (blanks > 0) v = layout_round_div(blank_sum, blanks);
  l->mean_advance = clamp_u16(v);
}

}  // namespace

// The extra record counts only if an element was stored in it, that is, when text follows the last
// line end.
int32_t layout_lines(const LayoutBlock* b) {
  if (!b || !b->lines) return 0;
  return b->line_count + (b->lines[b->line_count].first_word >= 0 ? 1 : 0);
}

// Blocks must come in stream order, because the fixed-pitch state in the writer carries over from
// one block to the next. A block that already has lines is left alone, and after a failed
// allocation no further block is analysed.
void layout_analyse(LayoutWriter* w, const uint16_t* words, LayoutBlock* b) {
  if (w->stopped || b->lines) return;
  // 1. The line array and, per line, the seven gap arrays.
  const uint32_t nrec = static_cast<uint32_t>(b->line_count) + 1;
  if (!alloc_array(w, &b->lines, nrec)) {
    w->stopped = true;
    return;
  }
  const uint32_t entries = static_cast<uint32_t>(b->max_elements) + 1;
  for (uint32_t i = 0; i < nrec; ++i) {
    LayoutLine& l = b->lines[i];
    // Zero is a valid word position, so the zero fill cannot stand for a line without elements.
    l.first_word = -1;
    if (b->max_elements == 0) continue;
    const bool ok = alloc_array(w, &l.gap_plus_width, entries) && alloc_array(w, &l.gap, entries) &&
                    alloc_array(w, &l.is_tab, entries) && alloc_array(w, &l.after_blank, entries) &&
                    alloc_array(w, &l.element, entries) && alloc_array(w, &l.tab_kind, entries) &&
                    alloc_array(w, &l.tab_x, entries);
    if (!ok) {
      // The block is written as an empty zone: what it was given goes back at once.
      w->stopped = true;
      free_lines(w, b);
      return;
    }
  }

  // 2. The line walk.
  int32_t cur = 0;
  Pass2Line s;
  uint16_t prev_word = 0;
  StreamWalker walk(words + b->first_word, b->end_word - b->first_word);
  StreamItem it;
  while (walk.next(&it) && cur <= b->line_count) {
    LayoutLine& l = b->lines[cur];
    const int32_t pos = b->first_word + it.pos;
    // Words that leave this false, such as a pitch switch, do not hide a blank before them from
    // the next element.
    bool counts_as_prev = false;
    switch (it.kind) {
      // The word is a toggle, so skipping or repeating one would invert the pitch of everything
      // after it.
      case StreamKind::FixedPitch: w->fixed_state = !w->fixed_state; break;
      case StreamKind::Space:
        l.spaces += 1;
        counts_as_prev = true;
        break;
      case StreamKind::Spaces:
        l.spaces = static_cast<int16_t>(l.spaces + it.value);
        counts_as_prev = true;
        break;
      case StreamKind::Gap:
      case StreamKind::ZoneStart: counts_as_prev = true; break;
      case StreamKind::Skipped:
        counts_as_prev = (it.word & 0xFF00) == 0x9300 || (it.word & 0xFF00) == 0x9700;
        break;
      case StreamKind::Element: {
        Elem e;
        read_elem(w, it.value, &e);
        if (l.first_word < 0) l.first_word = pos;
        l.last_word = pos;
        l.chars = static_cast<uint16_t>(l.chars + e.ncodes);
        (w->fixed_state ? s.fixed_chars : s.prop_chars) += e.ncodes;
        if (e.ncodes > 0) {
          l.width = static_cast<int16_t>(l.width + out_element_width(e.codes));
          const uint16_t h = clamp_u16(std::abs(e.y1 - e.y0));
          if (h > l.tallest) l.tallest = h;
          if (!s.have_text) {
            s.have_text = true;
            s.first_code = e.codes[0];
            s.first_text_x0 = e.x0;
          }
          s.last_code = e.codes[e.ncodes - 1];
        } else {
          // With no code in the last element, the line cannot count as a sentence end.
          s.last_code = 0;
        }
        s.last_x1 = e.x1;
        // Leader rule.
        if (all_dots(e)) {
          if (l.leader_count < kLeaderRuns) {
            const int32_t r = l.leader_count;
            if (!s.run_open) {
              s.run_open = true;
              l.leader_start[r] = pos;
              l.leader_dots[r] = 0;
            }
            ++l.leader_dots[r];
            // Overwritten with each element of the run, so it ends up naming the last one, whose
            // right edge becomes the leader position.
            l.leader_element[r] = static_cast<uint16_t>(it.value);
          }
        } else {
          close_leader_run(&l, &s);
        }
        // Gap entry.
        if (l.gap_count < b->max_elements) {
          // Pass 1 counted the elements of the longest line, so this index stays inside the
          // arrays.
          const int32_t g = l.gap_count;
          const bool blank = layout_blank_word(prev_word);
          l.after_blank[g] = blank ? 1 : 0;
          l.element[g] = static_cast<uint16_t>(it.value);
          if (!s.have_prev) {
            // The first element has no predecessor, so its gap is measured from the first outline
            // point of the zone.
            const int32_t gap = e.x0 - b->xs[0];
            l.gap[g] = static_cast<int16_t>(gap);
            l.gap_plus_width[g] = static_cast<int16_t>(gap);
            if (gap > 100) {
              if (blank) {
                l.flags |= kLineFarLeftBlank;
              } else {
                l.flags |= kLineFarLeft;
                l.after_blank[g] = 1;
              }
            }
          } else {
            const int32_t gap = e.x0 == s.prev_x0 ? 0 : e.x0 - s.prev_x1;
            l.gap[g] = static_cast<int16_t>(gap);
            // After a blank the entry holds the bare gap; otherwise it adds the element's width,
            // which makes it an advance that mean_advance can sum.
            l.gap_plus_width[g] = static_cast<int16_t>(gap + (blank ? 0 : out_element_width(e.codes)));
          }
          ++l.gap_count;
        }
        s.have_prev = true;
        s.prev_x0 = e.x0;
        s.prev_x1 = e.x1;
        counts_as_prev = true;
        break;
      }
      case StreamKind::LineEnd:
        close_leader_run(&l, &s);
        // Must come before the reset below, which clears the counts and edges it reads.
        end_of_line(b, &l, s, w->fixed_state);
        s = Pass2Line();
        ++cur;
        counts_as_prev = true;
        break;
      default:
        break;
    }
    if (counts_as_prev) prev_word = it.word;
  }
  // A last line without a line end is closed as if it had one.
  if (cur <= b->line_count && b->lines[cur].first_word >= 0) {
    close_leader_run(&b->lines[cur], &s);
    end_of_line(b, &b->lines[cur], s, w->fixed_state);
  }
  const int32_t lines = layout_lines(b);
  for (int32_t i = 0; i < lines; ++i) mean_advance(w, &b->lines[i]);

  // 8. Pitch class of the block.
  for (int32_t i = 0; i < lines; ++i) {
    const LayoutLine& l = b->lines[i];
    if (line_fixed(l)) b->fixed_chars = clamp_u16(b->fixed_chars + l.chars);
    else b->proportional_chars = clamp_u16(b->proportional_chars + l.chars);
  }
  // The majority of characters decides for the whole block and overrides each line's own result; a
  // tie, or a block without characters, is fixed. From here on line_fixed answers for the block.
  const bool fixed = b->fixed_chars >= b->proportional_chars;
  for (int32_t i = 0; i < lines; ++i)
    b->lines[i].flags = (b->lines[i].flags & ~kLinePitchMask) | (fixed ? kLineFixed : 0);
  // With both switched off, tabs, leader positions, paragraph ends and justification are not
  // worked out and keep their zero values.
  if (w->no_indents && w->no_tab_stops) return;

  // 9. Mean character widths, then tab gaps and stops.
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    l.mean_char_width = clamp_u16(l.chars > 0 ? layout_round_div(l.width, l.chars) : l.width);
  }
  if (!w->no_tab_stops) tab_find_stops(w, b, lines);

  // 10. Leader positions.
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    for (int32_t r = 0; r < l.leader_count; ++r) {
      Elem e;
      read_elem(w, l.leader_element[r], &e);
      l.leader_x[r] = clamp_u16(e.x1);
    }
  }
  // The order is needed: paragraph_ends reads the tab stops found above, justified_test reads the
  // paragraph flags, and align_leaders compares the positions just filled in.
  paragraph_ends(w, b, lines);
  justified_test(b, lines);
  align_leaders(b, lines);
}

// Corrects short fixed blocks by the rest of the page. If a fixed block of one or two lines has
// characters of both pitches, a longer proportional block exists and no longer fixed block is
// mixed, then all fixed blocks of one or two lines become proportional. It needs the pitch of
// every block, so it runs after the whole analysis.
void layout_page_pitch(LayoutBlock* first) {
  int32_t small_fixed = 0, large_fixed = 0, large_prop = 0;
  for (LayoutBlock* b = first; b; b = b->next) {
    const int32_t lines = layout_lines(b);
    if (lines == 0) continue;
    const bool fixed_first = line_fixed(b->lines[0]);
    if (fixed_first && b->fixed_chars > 0 && b->proportional_chars > 0) {
      if (lines < 3) ++small_fixed;
      else ++large_fixed;
    }
    if (!fixed_first && lines > 2) ++large_prop;
  }
  if (small_fixed == 0 || large_prop == 0 || large_fixed > 0) return;
  for (LayoutBlock* b = first; b; b = b->next) {
    const int32_t lines = layout_lines(b);
    if (lines == 0 || lines > 2 || !line_fixed(b->lines[0])) continue;
    for (int32_t i = 0; i < lines; ++i) b->lines[i].flags &= ~kLinePitchMask;
  }
}

LayoutBlock* layout_page(LayoutWriter* w, const uint16_t* words, int32_t n) {
  // Both states belong to one page; left over from the page before, they would invert the pitch or
  // suppress the analysis.
  w->fixed_state = false;
  w->stopped = false;
  LayoutBlock* first = layout_collect(w, words, n);
  for (LayoutBlock* b = first; b; b = b->next) layout_analyse(w, words, b);
  layout_page_pitch(first);
  return first;
}

// Accepts a list that was only partly analysed, as blocks without lines are skipped by free_lines.
// Without a free callback nothing is released.
void layout_free(const LayoutWriter* w, LayoutBlock* first) {
  if (!w->io.free) return;
  while (first) {
    // Read before the block is released, since the link is stored in the block itself.
    LayoutBlock* next = first->next;
    free_lines(w, first);
    w->io.free(first);
    first = next;
  }
}

// The caller's buffer must hold 16 codes. *hyphen is only ever set to true here, so the caller has
// to clear it beforehand. When it is set, the trailing "-" has been removed and the returned count
// is one lower.
int32_t layout_element_codes(const LayoutWriter* w, const uint16_t* words, int32_t n, int32_t pos, int32_t element,
                             bool last_line, UCOD* codes, bool* hyphen) {
  std::memset(codes, 0, 16 * sizeof(UCOD));
  if (w->io.read_char) w->io.read_char(w->user, element, codes);
  codes[15] = 0;
  int32_t nc = 0;
  while (codes[nc]) ++nc;
  if (nc > 0 && codes[nc - 1] == u'-' && !last_line && stream_hyphen_at_line_end(words, n, pos)) {
    codes[--nc] = 0;
    *hyphen = true;
  }
  return nc;
}

// line->written is the index of the gap about to be written; this function only reads it, so the
// writer must advance it with each element for the answers to stay in step. An index past the
// stored gaps gives false.
bool layout_gap_is_tab(const LayoutWriter* w, const LayoutLine* line, uint16_t word_before) {
  if (w->plain_text || !line || layout_blank_word(word_before)) return false;
  if (!(line->flags & kLineTabs) || !line->is_tab || line->written >= line->gap_count) return false;
  return line->is_tab[line->written] != 0;
}
