// Words and line spacing of a read zone.
//
// Words: the items of a line are chained left to right; an item starts a new word when
// its gap (less a correction for narrow digits and strokes, no more than the narrow mark's
// bearing shows on its other side) passes the line's threshold,
// three quarters of the pitch on fixed-pitch lines, else the threshold of the line's own
// gap histogram moved to the centre between the line's letter and word gaps, in small
// proportional print no higher than the valley above its letter gaps (after an f
// whose hook stops short of the next glyph, or before a leaning f whose tail stops short of
// the glyph before it, twice the line's letter gap; between the slanted side of a v, w, x or
// y and a capital, figure or sign, twice the letter gap and a fifth of its height; beside a
// colon, semicolon or bracket, a gap within twice the letter gap is no space). Two glyphs whose
// boxes touch, overlap or stand within half the line's letter gap are kerned, never a word
// space apart, however far the ink between their slanted strokes stands (the A and V of a
// heading, 10 pixels apart; the A and T of "ATLANTA", 8 pixels apart a column off). Automatic
// spacing tests each line for a fixed pitch first (a short line also passes on a looser fit
// that matches a pitch kept on another line of its zone; a line with a colon or period set
// against its letter fails); where it finds one, a space also needs a blank cell between the
// characters' centres. On proportional lines a gap whose white runs down through the zone's
// other lines, as a table column's does, parts words whatever the line's own threshold
// (zr_space_channel.h). A line of few words in the face of its zone's longer lines takes no
// threshold above theirs.
// Line spacing: the zone's lines are cut into runs of similar height; in each run the
// distances between line centres are binned in quanta of about 1/32 of the height, the
// period that best explains them is found, and the spacing is a small multiple of it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_pitch.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/zonereader/zr_space.h"
#include "engine/zonereader/zr_space_channel.h"
#include "engine/zonereader/zr_types.h"
#include "engine/zonereader/zr_zones.h"

namespace {

int32_t text_length(const CharRecord* c) {
  int32_t n = 0;
  while (n < kCharTextSize && c->text[n]) ++n;
  return n;
}

// On a line of measured fixed pitch a space is a blank cell: the centres of the characters
// on either side stand more than one and a half pitches apart. Two narrow marks in
// neighbouring cells (the ")." of a typewritten line) leave a wide gap between their boxes
// but no blank cell.
bool cells_apart(const CharRecord* a, const CharRecord* b, int32_t pitch) {
  const int32_t na = std::max(1, text_length(a)), nb = std::max(1, text_length(b));
  const int32_t last2 = 2 * a->x1 - (a->x1 - a->x0) / na;  // centres in half pixels
  const int32_t first2 = 2 * b->x0 + (b->x1 - b->x0) / nb;
  return first2 - last2 > 3 * pitch;
}

// A short line of a monospaced block: its glyphs sit off-centre in their cells by a few
// pixels (an I, a colon and an i of a 22.5-pixel grid stand 20 to 24 apart), and on a line of
// a few characters that misfit fails the line's own test (4 pitches squared). It is fixed
// pitch when its fit is as good as page analysis asks of a wide line (8 pitches squared) and
// its pitch is within a sixteenth of one kept on another line of its zone. A proportional
// line fits no better than 10 pitches squared, unless it is a single word.
bool on_zone_grid(int32_t pitch, int32_t error, const std::vector<int32_t>& kept) {
  if (pitch <= 0 || int64_t(error) >= 8 * int64_t(pitch) * pitch) return false;
  return std::any_of(kept.begin(), kept.end(), [&](int32_t q) { return 16 * std::abs(pitch - q) <= q; });
}

// Calls fn(line) for every line of a zone (the cells' lines, cell by cell, in a table).
template <typename Fn>
int32_t for_zone_lines(const ZoneRecord* z, RecordPool* cells, RecordPool* lines, Fn fn) {
  auto chain = [&](int16_t l) -> int32_t {
    for (int32_t guard = 0; l >= 0 && guard < 32768; ++guard) {
      LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
      if (!line) return -1;
      const int16_t next = line->next_line;
      if (fn(l) != 0) return -1;
      l = next;
    }
    return 0;
  };
  if (z->type != 2) return chain(z->first_child);
  for (int16_t c = z->first_child, guard = 0; c >= 0 && guard < 32767; ++guard) {
    CellRecord* cell = zr_zone_rec<CellRecord>(cells, c);
    if (!cell) return -1;
    const int16_t next = cell->next_cell;
    if (chain(cell->first_line) != 0) return -1;
    c = next;
  }
  return 0;
}

bool narrow(UCOD c) { return c == 1 || c == '1' || c == 'l'; }

// A slash leans: its box ends at its top right, above the small letter that follows, and
// the box gap after it looks wider than the letters stand apart ("and/or" in a book face
// leaves 10 pixels after the slash where its word spaces are 14). The gap after a slash
// is measured less 48/256 of the slash's height, as after a digit before a narrow one.
int32_t slash_gap_correction(const CharRecord* a) {
  const int32_t na = text_length(a);
  return na > 0 && a->text[na - 1] == '/' ? (a->y1 - a->y0) * 48 / 256 : 0;
}
bool digit(UCOD c) { return c >= '0' && c <= '9'; }

// A lone dot, comma, quote or dash: what a speck of dirt reads as.
bool small_mark(const CharRecord* c) {
  static constexpr UCOD kMarks[] = {'.', ',', '\'', '`', '-', '~', '^', 0x2018, 0x2019};
  return text_length(c) == 1 && std::find(std::begin(kMarks), std::end(kMarks), c->text[0]) != std::end(kMarks);
}

bool letter_or_digit(UCOD u) { return digit(u) || zr_letter_code(u); }

// An f's hook reaches out over the letter after it in its word (their boxes overlap), and
// across a word space it narrows the gap: "of the" leaves 8 pixels between the hook and the
// t where the line's word spaces are 13 to 20 and its letters stand 3 apart. After an f
// whose box ends before that of the letter or digit after it begins, a gap over twice the
// line's letter gap is a word space.
bool hook_gap(const CharRecord* a, const CharRecord* b, int32_t gap, int32_t letter_gap) {
  const int32_t na = text_length(a);
  return na > 0 && a->text[na - 1] == 'f' && letter_or_digit(b->text[0]) && b->x0 > a->x1 && letter_gap > 0 &&
         gap > 2 * letter_gap;
}

// A leaning f's tail reaches back under the letter before it in its word (their boxes overlap
// by 3 to 6 pixels in a 10 pt italic), and across a word space it narrows the gap as the hook
// does after an f: "of free" leaves 8 pixels between the tail and the o's f, "du fichier" 6,
// where the line's word spaces are 7 to 14 and its letters stand 3 apart. Before an f that
// reaches an eighth of its height below the letter or digit before it (below the line's base
// line after a letter that descends itself), with no more than a pixel of its box under that
// one's, a gap of twice the line's letter gap is a word space.
bool tail_gap(const CharRecord* a, const CharRecord* b, int32_t gap, int32_t letter_gap, int32_t base) {
  const int32_t na = text_length(a);
  if (na == 0 || b->text[0] != 'f' || !letter_or_digit(a->text[na - 1])) return false;
  const UCOD x = a->text[na - 1];
  const int32_t bottom = x == 'f' || (x < 128 && std::strchr("gjpqy", char(x))) ? base : a->y1;
  return bottom >= 0 && 8 * (b->y1 - bottom) > b->y1 - b->y0 && b->x0 + 1 >= a->x1 && letter_gap > 0 &&
         gap >= 2 * letter_gap;
}

// Slanted sides (v, w, x, y, V, W, X, Y) meet their neighbour at a corner: the ink distance
// is taken there, where the white between the glyphs is narrowest, and a word space beside
// such a side reads as little over twice the letter gap. In a tight sans face "Keryx
// Biopharmaceuticals" leaves 6 pixels after the x and "GW Pharmaceuticals" 7 after the W where
// the line's letter gaps are 3 and its other word spaces 11 to 14, so the line's threshold
// joins them. Inside a word a small letter follows a slanted side, and there the corner may
// stand as far from a stem ("wh", "wl" in a book face): so where a capital, figure or sign
// follows a slanted side whose box stands clear of it, a gap of twice the line's letter gap and
// a fifth of the slanted glyph's height is a word space. Capitals shaped as their small letters
// (C, O, S, V, W, X, Z) do not count: their case is not settled yet, and the w of "zawartości"
// reads W here. Nor do a one or a stroke, whose wide bearings leave their own gap ("libx11").
bool slanted_side_gap(const CharRecord* a, const CharRecord* b, int32_t gap, int32_t letter_gap) {
  auto slanted = [](UCOD u) { return u > 0 && u < 128 && std::strchr("vwxyVWXY", char(u)); };
  const int32_t na = text_length(a);
  const UCOD x = na > 0 ? a->text[na - 1] : 0, y = b->text[0];
  const bool small_letter = (y >= 'a' && y <= 'z') || (y >= 128 && zr_letter_code(y)) ||
                            (y < 128 && std::strchr("COSVWXZ", char(y))) || narrow(y) || y == 'I';
  if (x == 0 || y == 0 || small_letter || small_mark(a) || small_mark(b) || b->x0 <= a->x1 || letter_gap <= 0)
    return false;
  const CharRecord* side = slanted(x) ? a : slanted(y) ? b : nullptr;
  return side && gap >= 2 * letter_gap && 5 * gap >= side->y1 - side->y0;
}

// The gap before b. The ink distance measures how far two glyphs stand apart; beside a small
// mark at another height it also counts the rows between them: a minus at half height before
// a T, whose stem stands well inside its arm, is 3 columns from the arm but 12 pixels from any
// of its ink ("-Tdvi" was read "- Tdvi"). There the columns between the boxes are the gap.
// So before a slash, whose foot stands beside the letter before it and whose ink leans away
// above: "var/state" in a book face leaves 10 pixels of ink after the r's arm but 5 columns
// between the boxes, where the line's word spaces pass 9.
int32_t mark_gap(const CharRecord* a, const CharRecord* b) {
  if (!small_mark(a) && !small_mark(b) && b->text[0] != '/') return b->gap;
  return std::min<int32_t>(b->gap, std::max(0, b->x0 - a->x1));
}

// A comma shape high between two letters, its foot above their middle, is the apostrophe of
// an elision ("s'est", "l'ordre"), which a book face sets with some room on both sides.
bool elision_mark(const CharRecord* a, const CharRecord* b, const CharRecord* c) {
  const int32_t na = text_length(a);
  return b->text[0] == ',' && na > 0 && zr_letter_code(a->text[na - 1]) && zr_letter_code(c->text[0]) &&
         2 * b->y1 < a->y0 + a->y1 && 2 * b->y1 < c->y0 + c->y1;
}

// A dot or comma between two figures (a one read as a stroke among them) is the point of a
// number or section number ("1.1" in a large face stands 17 pixels off each one, whose
// bearings are wide).
bool number_point(const CharRecord* a, const CharRecord* b, const CharRecord* c) {
  const int32_t na = text_length(a);
  auto figure = [](UCOD u) { return digit(u) || narrow(u) || u == 'I'; };
  return (b->text[0] == '.' || b->text[0] == ',') && na > 0 && figure(a->text[na - 1]) && figure(c->text[0]);
}

// A small mark b standing apart beside a letter or digit: both its gaps pass the threshold t.
// Such a mark is often a speck in a word space, and the space must not be lost to it.
bool mark_apart(const CharRecord* a, const CharRecord* b, const CharRecord* c, int32_t t) {
  if (!small_mark(b) || b->gap <= t || c->gap <= t || elision_mark(a, b, c) || number_point(a, b, c)) return false;
  const int32_t na = text_length(a);
  return (na > 0 && letter_or_digit(a->text[na - 1])) || (c->text[0] != 0 && letter_or_digit(c->text[0]));
}

bool open_bracket(UCOD u) { return u == '[' || u == '(' || u == '{'; }
bool close_bracket(UCOD u) { return u == ']' || u == ')' || u == '}'; }

// A colon, semicolon or bracket is set with wide bearings, and beside it the ink stands
// further off than between letters: in "APT::Default" the colons stand 8 pixels apart and
// "Packages)" leaves 8 before the bracket where the line's letter gap is 4 and its word space
// 18. On a line with few word spaces such gaps pass its threshold. Beside such a mark a gap
// of no more than twice the line's letter gap is no word space.
bool wide_bearing_gap(const CharRecord* a, const CharRecord* b, int32_t gap, int32_t letter_gap) {
  auto wide = [](UCOD u) { return u == ':' || u == ';' || open_bracket(u) || close_bracket(u); };
  const int32_t na = text_length(a);
  return na > 0 && b->text[0] != 0 && (wide(a->text[na - 1]) || wide(b->text[0])) && letter_gap > 0 &&
         gap <= 2 * letter_gap;
}

bool ends_in_bar(const CharRecord* c) {
  const int32_t n = text_length(c);
  return n > 0 && c->text[n - 1] == '|';
}

// A book face sets a vertical bar with wide bearings: "deb|udeb|type" in a 9 pt face leaves 8
// to 11 pixels beside each bar where the line's word spaces are 12 and 13, and a spaced bar
// ("bash | lpr") stands 14 and 15 off where the word spaces are 11 to 13. The line's narrowest
// word space between other items (gaps over t): 0 when there is none.
int32_t narrowest_space_off_bars(RecordPool* chars, int16_t first, int32_t t) {
  int32_t narrowest = 0;
  const CharRecord* prev = nullptr;
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    if (prev && c->gap > t && !ends_in_bar(prev) && c->text[0] != '|' && (narrowest == 0 || c->gap < narrowest))
      narrowest = c->gap;
    prev = c;
    i = c->next_char;
  }
  return narrowest;
}

// Beside a bar a gap no wider than that word space is no word space ("Protected: yes|no" in
// an italic face leaves 11 beside the bar and 11 after the colon). A bar reaches below the
// base line where an l read as a bar does not: the bar must end an eighth of its height or
// more below the letter or digit across the gap (a minus says nothing of the base line).
//
// The bar's bearings are even: a gap up to half a letter gap wider than the bar's gap on its
// other side, which is no word space, is none either ("yes |no" left 12 before the bar and 11
// after it, where the line's only other word space is 11). c: the item after b (null at the
// line's end).
bool bar_bound(const CharRecord* a, const CharRecord* b, const CharRecord* c, int32_t gap, int32_t space,
               int32_t letter_gap) {
  if (space <= 0 || b->text[0] == 0) return false;
  const CharRecord* bar = b->text[0] == '|' ? b : ends_in_bar(a) ? a : nullptr;
  if (!bar) return false;
  if (gap > space) {
    const int32_t far = bar == b ? (c ? c->gap : space + 1) : a->gap;
    if (far > space || 2 * (gap - far) > letter_gap) return false;
  }
  const CharRecord* other = bar == b ? a : b;
  const int32_t n = text_length(other);
  const UCOD facing = n == 0 ? 0 : other == a ? a->text[n - 1] : b->text[0];
  return letter_or_digit(facing) && 8 * (bar->y1 - other->y1) >= bar->y1 - bar->y0;
}

// Syntax notation nests brackets ("<language>[_<territory>[.<charset>[,<version>]]]"), and an
// italic face sets its brackets and marks apart by about a word space. Inside an outermost
// bracket pair that holds another pair and no word space between letters or digits, a gap
// with a bracket on one side and no letter or digit on either is no word space ("[ ]" holds
// no pair and "[ [x] two words ]" a space between letters: both keep their spaces). Worn
// closing brackets read as strokes: a line that leaves n brackets open and ends in n strokes
// after a mark closes them there ("[,<version> lll").
// The items of the line from `first` that such a gap binds to the item before them.
std::vector<const CharRecord*> bracket_bound(RecordPool* chars, int16_t first, int32_t t) {
  enum Kind : uint8_t { kWord, kMark, kOpen, kClose };
  std::vector<const CharRecord*> items, bound;
  // Most lines open no bracket: they are passed over before any list is built.
  bool any_open = false;
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767 && !any_open; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    any_open = text_length(c) == 1 && open_bracket(c->text[0]);
    i = c->next_char;
  }
  if (!any_open) return bound;
  std::vector<Kind> kind;
  int32_t open = 0;  // brackets left open at the line's end
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const int32_t n = text_length(c);
    items.push_back(c);
    kind.push_back(n == 1 && open_bracket(c->text[0])    ? kOpen
                   : n == 1 && close_bracket(c->text[0]) ? kClose
                   : n > 0 && !letter_or_digit(c->text[0]) && !letter_or_digit(c->text[n - 1]) ? kMark
                                                                                               : kWord);
    open += kind.back() == kOpen ? 1 : kind.back() == kClose && open > 0 ? -1 : 0;
    i = c->next_char;
  }
  const size_t count = items.size();
  if (open > 0 && count > size_t(open)) {
    const size_t from = count - size_t(open);
    bool strokes = kind[from - 1] == kMark;
    for (size_t k = from; k < count && strokes; ++k)
      strokes = text_length(items[k]) == 1 && (narrow(items[k]->text[0]) || items[k]->text[0] == 'I' ||
                                               items[k]->text[0] == '|');
    if (strokes) std::fill(kind.begin() + std::ptrdiff_t(from), kind.end(), kClose);
  }
  for (size_t i = 0; i < count; ++i) {
    if (kind[i] != kOpen) continue;
    int32_t depth = 0;
    bool nested = false, spaced_words = false;
    size_t j = i;
    for (; j < count; ++j) {
      if (kind[j] == kOpen) nested |= ++depth > 1;
      if (kind[j] == kClose && --depth == 0) break;
      if (j + 1 < count && items[j + 1]->gap > t && kind[j] == kWord && kind[j + 1] == kWord) spaced_words = true;
    }
    if (j == count) break;  // unmatched to the line's end
    if (nested && !spaced_words)
      for (size_t k = i + 1; k <= j; ++k)
        if (kind[k - 1] != kWord && kind[k] != kWord && (kind[k - 1] != kMark || kind[k] != kMark))
          bound.push_back(items[k]);
    i = j;
  }
  return bound;
}

// Splits a line's items into words; starts_word(y, a, b, c) says whether b, after a, opens a
// new word (y: the item before a, c: the item after b; null past the line's ends).
template <typename Starts>
int32_t split_line(RecordPool* lines, int16_t l, RecordPool* words, RecordPool* chars, Starts starts_word) {
  LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
  int16_t item = line->first;
  line->first = -1;
  line->count = 0;
  int16_t word = -1, prev = -1, before = -1;
  for (int32_t guard = 0; item >= 0 && guard < 32768; ++guard) {
    CharRecord* b = zr_zone_rec<CharRecord>(chars, item);
    if (!b) return -1;
    const int16_t next = b->next_char;
    b->next_char = -1;
    auto at = [&](int16_t i) { return i >= 0 ? zr_zone_rec<CharRecord>(chars, i) : nullptr; };
    const bool fresh = prev < 0 || starts_word(at(before), at(prev), b, at(next));
    if (prev >= 0) zr_zone_rec<CharRecord>(chars, prev)->brk = 0;
    if (fresh) {
      const int16_t w = pool_insert(words, kPoolAppend);
      if (w < 0) return zr_zone_report(kZoneErrRecordAdd);
      b = zr_zone_rec<CharRecord>(chars, item);
      WordRecord* wr = zr_zone_rec<WordRecord>(words, w);
      wr->x0 = b->x0;
      wr->x1 = b->x1;
      wr->y0 = b->y0;
      wr->y1 = b->y1;
      wr->line = l;
      wr->first_char = item;
      wr->next_word = -1;
      wr->char_count = 1;
      line = zr_zone_rec<LineRecord>(lines, l);
      if (word < 0)
        line->first = w;
      else
        zr_zone_rec<WordRecord>(words, word)->next_word = w;
      ++line->count;
      word = w;
    } else {
      zr_zone_rec<CharRecord>(chars, prev)->next_char = item;
      WordRecord* wr = zr_zone_rec<WordRecord>(words, word);
      ++wr->char_count;
      wr->x1 = b->x1;
      wr->y0 = std::min(wr->y0, b->y0);
      wr->y1 = std::max(wr->y1, b->y1);
    }
    b->word = word;
    before = prev;
    prev = item;
    item = next;
  }
  if (prev >= 0) zr_zone_rec<CharRecord>(chars, prev)->brk = 0;
  return 0;
}

// A figure one inside a number keeps its whole extra bearing before the mark that closes
// the figure, whatever its other side shows: its flag reaches toward the digit before it,
// so that gap holds less of the bearing than this one. The closing mark is a bracket, comma,
// point or per cent sign, or a capital letter standing last, the line's end or more than
// twice its letter gap after it ("(341)", "11,892", "12/21E" in a column of figures; not
// "$761 MM"); the number shows as a digit before the one, or as a digit after a comma or point.
bool figure_one_closed(const CharRecord* y, const CharRecord* a, const CharRecord* b, const CharRecord* c,
                       int32_t letter_gap) {
  const int32_t na = text_length(a), nb = text_length(b), ny = y ? text_length(y) : 0;
  if (na == 0 || a->text[na - 1] != '1' || nb != 1) return false;
  const UCOD m = b->text[0];
  const bool point = m == ',' || m == '.';
  const bool capital = m >= 'A' && m <= 'Z' && (!c || c->gap > 2 * letter_gap);
  if (!point && !capital && m != ')' && m != ']' && m != '%') return false;
  return (na > 1 && digit(a->text[na - 2])) || (ny > 0 && digit(y->text[ny - 1])) ||
         (point && c && digit(c->text[0]));
}

// The narrow-mark correction of the gap before b, no larger than the narrow mark's bearing
// shows on its other side. A figure one set in a digit's width stands off both neighbours by
// the same extra bearing, but a letter l sits as close to its other neighbour as any letter,
// and the correction would close a word space after it ("-l -T" was joined "-l-" at a 12-pixel
// space on a line whose letter gaps are 3). The bearing shown is what that other gap holds
// above the line's letter gap; a line end shows none and leaves the correction whole. Before
// a narrow mark only half of what its far side shows counts: a figure one's flag reaches
// toward the mark before it, and its bearing after it is the wider ("Oct. 1st" leaves 23
// before the one and 12 after it, where the letter gaps are 5 and the word threshold 19).
// A figure one that closes its figure keeps its whole correction (figure_one_closed).
int32_t narrow_correction(const CharRecord* y, const CharRecord* a, const CharRecord* b, const CharRecord* c,
                          int32_t letter_gap) {
  if (figure_one_closed(y, a, b, c, letter_gap)) return (a->y1 - a->y0) * 48 / 256;
  const int32_t full = zr_narrow_gap_correction(a, b);
  if (full == 0) return 0;
  const int32_t na = text_length(a);
  const bool narrow_a = narrow(a->text[na - 1]), narrow_b = narrow(b->text[0]);
  if ((narrow_a && !y) || (narrow_b && !c)) return full;
  const int32_t shown = (narrow_a ? std::max(0, a->gap - letter_gap) : 0) +
                        (narrow_b ? std::max(0, c->gap - letter_gap) / 2 : 0);
  return std::min(full, shown);
}

// The line's base line: the middle bottom of its items read as one digit or one Latin letter
// that stands on the line (no descender); -1 without one.
int32_t line_base(RecordPool* chars, int16_t first) {
  std::vector<int32_t> bottoms;
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const UCOD u = c->text[0];
    const bool on_line = digit(u) || (u >= 'A' && u <= 'Z' && u != 'J' && u != 'Q') ||
                         (u >= 'a' && u <= 'z' && !std::strchr("gjpqy", char(u)));
    if (u && !c->text[1] && on_line) bottoms.push_back(c->y1);
    i = c->next_char;
  }
  if (bottoms.empty()) return -1;
  std::nth_element(bottoms.begin(), bottoms.begin() + std::ptrdiff_t(bottoms.size() / 2), bottoms.end());
  return bottoms[bottoms.size() / 2];
}

// An item as the narrow-mark correction reads it, s1 and s2 its neighbours (null past the
// line's ends). A one of the geometric sans faces (a bar with a small flag, no foot) reads ']',
// but where a printed bracket reaches well below the base line it stands on it: beside a digit
// or a low mark it is the narrow one. A small mark on the base line beside such a one is the
// point of a number, however it read (a period there reads as an apostrophe).
CharRecord as_figure(const CharRecord* r, const CharRecord* s1, const CharRecord* s2, int32_t base) {
  CharRecord c = *r;
  if (base < 0 || text_length(&c) != 1) return c;
  auto low_mark = [&](const CharRecord* m, int32_t h) {
    return m && small_mark(m) && m->text[0] != '-' && 8 * std::abs(m->y1 - base) <= h && 3 * (m->y1 - m->y0) < h;
  };
  auto one_bar = [&](const CharRecord* b) {
    const int32_t h = b ? b->y1 - b->y0 : 0;
    return b && text_length(b) == 1 && b->text[0] == ']' && h >= 8 && 10 * (b->y1 - base) <= h;
  };
  auto figure_side = [&](const CharRecord* n, int32_t h) {
    const int32_t k = n ? text_length(n) : 0;
    return k > 0 && (digit(n->text[0]) || digit(n->text[k - 1]) || low_mark(n, h));
  };
  const int32_t h = c.y1 - c.y0;
  if (one_bar(&c) && (figure_side(s1, h) || figure_side(s2, h)))
    c.text[0] = '1';
  else if ((one_bar(s1) && low_mark(&c, s1->y1 - s1->y0)) || (one_bar(s2) && low_mark(&c, s2->y1 - s2->y0)))
    c.text[0] = '.';
  return c;
}

// A fixed-pitch face centres a colon or period in its cell: the gap before it is about half
// the cell less the mark's width (12 before the colon of "Types:" on a 23-pixel pitch). A
// proportional face sets it against the letter before (3 before the colon of "Package-Type:",
// a short line page analysis fitted to a 20-pixel pitch). A line with such a mark standing
// off a letter by under half its cell's room is no fixed-pitch line. (A typewriter's comma
// sits left in its cell and says nothing.)
bool hugging_mark(RecordPool* chars, int16_t first, int32_t pitch) {
  const CharRecord* prev = nullptr;
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const int32_t np = prev ? text_length(prev) : 0;
    if (np > 0 && zr_letter_code(prev->text[np - 1]) && text_length(c) == 1 &&
        (c->text[0] == ':' || c->text[0] == '.') && 2 * std::max<int32_t>(0, c->gap) < pitch - (c->x1 - c->x0))
      return true;
    prev = c;
    i = c->next_char;
  }
  return false;
}

// Print small in pixels (a page scanned or saved at low resolution: a letter page 1,200 pixels
// wide): the line's items stand a median 16 pixels high or less, and most of its codes lie in
// items no wider than 8 pixels a code, which the histogram leaves out of its cell count and
// mean width. Blur closes the letter gaps to a pixel or two and the word spaces to 4 to 8,
// near the bins the histogram favours at half the mean width, and its word-length weighting
// judges the few counted cells: "of this report" and "and information" stay joined.
// The median height of such a line's items; 0 for a line of other print.
int32_t small_print_height(RecordPool* chars, int16_t first) {
  std::vector<int32_t> heights;
  int32_t codes = 0, wide = 0;
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const int32_t n = std::max(1, text_length(c));
    heights.push_back(c->y1 - c->y0);
    codes += n;
    if (c->x1 - c->x0 > 8 * n) wide += n;
    i = c->next_char;
  }
  if (heights.empty() || 2 * wide >= codes) return 0;
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int32_t h = heights[heights.size() / 2];
  return h <= 16 ? h : 0;
}

// A typewriter sets each glyph in the middle of a cell of one pitch: centre to centre its
// letters stand a steady pitch apart, and the gap between them varies with their widths (a
// hyphen stands off both neighbours by more than letters do); a proportional face sets its
// glyphs a steady gap apart, and their centres vary with their widths. Page analysis fits no
// pitch under 16 pixels, and at a low resolution typewriter lines come to the gap histogram,
// where the valley above the letter gaps falls among those beside narrow glyphs ("dpkg-query"
// read "dpkg - query"). A zone is of small typewriter print when, over the neighbouring single
// characters of its small-print lines that stand within one and a half times their line's
// median centre distance, the centre distances spread less than 4/5 as much as the gaps.
bool small_typewriter_print(RecordPool* chars, const std::vector<int16_t>& small_lines, RecordPool* lines) {
  int64_t n = 0, gap_sum = 0, gap_squares = 0, off_sum = 0, off_squares = 0;
  std::vector<std::pair<int32_t, int32_t>> pairs;  // doubled gap and centre distance
  for (int16_t l : small_lines) {
    pairs.clear();
    const CharRecord* prev = nullptr;
    for (int16_t i = zr_zone_rec<LineRecord>(lines, l)->first, guard = 0; i >= 0 && guard < 32767; ++guard) {
      const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
      if (!c) break;
      if (prev && text_length(prev) == 1 && text_length(c) == 1)
        pairs.push_back({2 * c->gap, 2 * c->gap + (prev->x1 - prev->x0) + (c->x1 - c->x0)});
      prev = c;
      i = c->next_char;
    }
    if (pairs.empty()) continue;
    std::vector<int32_t> centres;
    for (const auto& p : pairs) centres.push_back(p.second);
    std::nth_element(centres.begin(), centres.begin() + std::ptrdiff_t(centres.size() / 2), centres.end());
    const int32_t median = centres[centres.size() / 2];
    for (const auto& p : pairs) {
      if (2 * p.second >= 3 * median) continue;  // a word space
      ++n;
      gap_sum += p.first;
      gap_squares += int64_t(p.first) * p.first;
      off_sum += p.second - median;
      off_squares += int64_t(p.second - median) * (p.second - median);
    }
  }
  if (n < 8) return false;
  // n times the variances, compared without division.
  const int64_t gap_spread = n * gap_squares - gap_sum * gap_sum, off_spread = n * off_squares - off_sum * off_sum;
  return 25 * off_spread < 16 * gap_spread;
}

}  // namespace

int32_t zr_narrow_gap_correction(const CharRecord* a, const CharRecord* b) {
  const int32_t na = text_length(a);
  if (na == 0 || b->text[0] == 0) return 0;
  const UCOD x = a->text[na - 1], y = b->text[0];
  if (narrow(x) && narrow(y)) return (a->y1 - a->y0) * 96 / 256;
  if (narrow(x) && (y == '-' || y == '.' || y == '0' || (y >= '2' && y <= '9'))) return (a->y1 - a->y0) * 48 / 256;
  if (!narrow(x) && narrow(y) && (digit(x) || x == '$' || x == '-' || x == '.')) return (b->y1 - b->y0) * 48 / 256;
  return 0;
}

int32_t zr_space_threshold_items(const AllocatorTable* at, RecordPool* chars, int16_t first_item) {
  (void)at;
  std::vector<int32_t> cells, gaps;
  int64_t width = 0, counted = 0;
  for (int16_t i = first_item, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const int32_t n = std::max(1, text_length(c)), w = c->x1 - c->x0;
    const bool counts = w > 8 * n;
    cells.push_back(counts ? n : 0);
    gaps.push_back(c->gap);
    if (counts) {
      width += w;
      counted += n;
    }
    i = c->next_char;
  }
  if (cells.empty()) return -1;
  const int32_t s = counted ? int32_t(width / counted) : 0;
  // The histogram prefers words of a few letters, so a line holding one long word would be
  // cut at its letter gaps: a word space is never taken below 3/10 of the mean cell width,
  // and a line none of whose gaps passes 2/5 of it holds no word space at all (a book face's
  // loose letter gaps reach 2/5 of it beside figures and hyphens, its word spaces some 4/5;
  // capitals are wider, and the spaces of a line of capitals stand near half their width).
  const int32_t t = std::max(zr_space_threshold(cells.data(), gaps.data(), int32_t(cells.size()), s, 48), 3 * s / 10);
  const int32_t widest = gaps.size() > 1 ? *std::max_element(gaps.begin() + 1, gaps.end()) : 0;
  return 5 * widest <= 2 * s ? std::max(t, widest) : t;
}

int32_t zr_line_pitch_test(const AllocatorTable* at, RecordPool* chars, int16_t l, RecordPool* lines,
                           int32_t* pitch, int32_t* error) {
  if (error) *error = kPitchNoFit;
  LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
  if (!line || line->count == 0) return -1;
  RecordPool* boxes = pool_create(at, 32, int16_t(sizeof(ComponentBox)));
  if (!boxes) return zr_zone_report(kZoneErrListCreate);
  std::vector<int32_t> widths;
  for (int16_t i = line->first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    const int32_t w = c->x1 - c->x0, h = c->y1 - c->y0;
    i = c->next_char;
    if (w <= 1 && h <= 1) continue;
    const int16_t n = pool_insert(boxes, kPoolAppend);
    if (n < 0) {
      pool_destroy(boxes);
      return zr_zone_report(kZoneErrRecordAdd);
    }
    ComponentBox* b = zr_zone_rec<ComponentBox>(boxes, n);
    b->x0 = c->x0;
    b->x1 = c->x1;
    b->y0 = c->y0;
    b->y1 = c->y1;
    widths.push_back(w);
  }
  int32_t result = 1;
  *pitch = 0;
  if (!widths.empty()) {
    int64_t sum = 0;
    for (int32_t w : widths) sum += w;
    int32_t m = int32_t(sum / int64_t(widths.size()));
    int64_t s2 = 0;
    int32_t k = 0;
    for (int32_t w : widths)
      if (2 * w > m && w < 2 * m) {
        s2 += w;
        ++k;
      }
    if (k) m = int32_t(s2 / k);
    const int32_t lh = line->y1 - line->y0;
    if (3 * lh >= 2 * m || k > 7) {
      int32_t p = 0, err = 0;
      if (zr_zone_services().line_pitch(at, boxes, m, &p, &err) != 0) {
        pool_destroy(boxes);
        return -1;
      }
      *pitch = p;
      if (error) *error = err;
      result = p <= 0 || int64_t(err) >= 4 * int64_t(p) * p ? 1 : 0;
    } else {
      *pitch = lh;
    }
  }
  pool_destroy(boxes);
  return result;
}

int32_t zr_line_pitch_fit(const AllocatorTable*, RecordPool* boxes, int32_t mean_width, int32_t* pitch,
                          int32_t* error) {
  return blk_line_pitch(1, boxes, mean_width, pitch, error);
}

namespace {

// A line's proportional spacing as its own gaps give it: the centred threshold, the letter
// gap, the number of gaps above the threshold and the line's height.
struct LineSpacing {
  int32_t t = 0, letter = 0, spaces = 0, height = 0;
};

// The gaps between a line's items, left to right (none before the first).
std::vector<int32_t> line_gaps(RecordPool* chars, const LineRecord* line) {
  std::vector<int32_t> gaps;
  for (int16_t i = line->first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    if (i != line->first) gaps.push_back(c->gap);
    i = c->next_char;
  }
  return gaps;
}

// The spacing of a line whose centred threshold is t and letter gap `letter`.
LineSpacing spacing_of(const LineRecord* line, const std::vector<int32_t>& gaps, int32_t t, int32_t letter) {
  LineSpacing r;
  r.t = t;
  r.letter = letter;
  r.spaces = int32_t(std::count_if(gaps.begin(), gaps.end(), [&](int32_t g) { return g > t; }));
  r.height = line->typical_height > 0 ? line->typical_height : line->y1 - line->y0;
  return r;
}

LineSpacing line_spacing(const AllocatorTable* at, RecordPool* chars, const LineRecord* line) {
  const std::vector<int32_t> gaps = line_gaps(chars, line);
  const int32_t t = zr_space_threshold_items(at, chars, line->first);
  return spacing_of(line, gaps, zr_space_threshold_centred(gaps.data(), int32_t(gaps.size()), t),
                    zr_space_letter_gap(gaps.data(), int32_t(gaps.size()), t));
}

// A line of two or three words has too few gaps to tell its word spaces from a wide one (the
// indent after a transcript's "Q." or "A."): "Q. Yes, it was." leaves 24 after the Q., 11 and 8
// between its words where its letters stand 3 apart, and the centre between letter and word
// gaps rose to 13. The zone's longer lines of the same face know the face's spacing: a short
// line whose letter gap and height match theirs takes no threshold above theirs (the median of
// the thresholds of the zone's lines with five word spaces or more, three such lines at least).
struct ZoneSpacing {
  int32_t t = -1, letter = 0, height = 0;
};

ZoneSpacing zone_spacing(const std::vector<LineSpacing>& lines) {
  std::vector<int32_t> ts, letters, heights;
  for (const LineSpacing& l : lines)
    if (l.spaces >= 5 && l.t > 0) {
      ts.push_back(l.t);
      letters.push_back(l.letter);
      heights.push_back(l.height);
    }
  ZoneSpacing z;
  if (ts.size() < 3) return z;
  auto median = [](std::vector<int32_t>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  z.t = median(ts);
  z.letter = median(letters);
  z.height = median(heights);
  return z;
}

bool same_face(const LineSpacing& l, const ZoneSpacing& z) {
  return z.t > 0 && l.spaces < 5 && std::abs(l.letter - z.letter) <= 1 && 4 * l.height <= 5 * z.height &&
         5 * l.height >= 4 * z.height && z.t >= 2 * z.letter;
}

}  // namespace

int32_t zr_build_words(const LayoutContext* ctx, int16_t zone, RecordPool* zones, RecordPool* cells,
                       RecordPool* lines, RecordPool* words, RecordPool* chars) {
  const ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  const RecognitionParams* rp = ctx->recognition;
  // The pitches page analysis kept on the zone's lines (wide lines that fit their grid well).
  std::vector<int32_t> kept;
  if (rp->spacing_mode == 2 && for_zone_lines(z, cells, lines, [&](int16_t l) {
        const int32_t p = zr_zone_rec<LineRecord>(lines, l)->pitch;
        if (p > 0) kept.push_back(p);
        return 0;
      }) != 0)
    return -1;
  std::vector<int16_t> small_lines;
  if (rp->spacing_mode != 0 && for_zone_lines(z, cells, lines, [&](int16_t l) {
        if (small_print_height(chars, zr_zone_rec<LineRecord>(lines, l)->first) > 0) small_lines.push_back(l);
        return 0;
      }) != 0)
    return -1;
  const bool typewriter = small_typewriter_print(chars, small_lines, lines);
  std::vector<std::vector<const CharRecord*>> zone_items;
  if (rp->spacing_mode != 0 && for_zone_lines(z, cells, lines, [&](int16_t l) {
        zone_items.emplace_back();
        for (int16_t i = zr_zone_rec<LineRecord>(lines, l)->first, guard = 0; i >= 0 && guard < 32767; ++guard) {
          const CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
          if (!c) break;
          zone_items.back().push_back(c);
          i = c->next_char;
        }
        return 0;
      }) != 0)
    return -1;
  const std::vector<const CharRecord*> channels = zr_space_channels(zone_items);
  std::vector<LineSpacing> spacings;
  if (rp->spacing_mode != 0 && for_zone_lines(z, cells, lines, [&](int16_t l) {
        spacings.push_back(line_spacing(ctx->alloc, chars, zr_zone_rec<LineRecord>(lines, l)));
        return 0;
      }) != 0)
    return -1;
  const ZoneSpacing zone_space = zone_spacing(spacings);
  return for_zone_lines(z, cells, lines, [&](int16_t l) -> int32_t {
    LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
    int32_t pitch = 0;
    bool fixed = false;
    if (rp->spacing_mode == 0) {
      fixed = true;
      pitch = rp->pitch ? rp->pitch : line->pitch;
      if (pitch == 0 && zr_line_pitch_test(ctx->alloc, chars, l, lines, &pitch) < 0) return -1;
    } else if (rp->spacing_mode == 2) {
      if (line->pitch != 0) {
        fixed = true;
        pitch = line->pitch;
      } else {
        int32_t error = kPitchNoFit;
        const int32_t r = zr_line_pitch_test(ctx->alloc, chars, l, lines, &pitch, &error);
        if (r < 0) return -1;
        fixed = r == 0 || on_zone_grid(pitch, error, kept);
      }
    }
    if (fixed && rp->spacing_mode == 2 && hugging_mark(chars, line->first, pitch)) fixed = false;
    line = zr_zone_rec<LineRecord>(lines, l);
    int32_t t;
    if (fixed) {
      line->pitch = int16_t(pitch);
      t = 3 * pitch / 4;
    } else {
      t = zr_space_threshold_items(ctx->alloc, chars, line->first);
      line->pitch = 0;
    }
    line->word_gap = int16_t(t);
    // Words are parted at the centre between the line's letter and word gaps (the histogram's
    // bin lies close above the letter gaps, and a loose gap after a dot or bracket passes
    // it); a small mark standing apart keeps the histogram's threshold on both sides.
    const int32_t apart_t = t;
    const std::vector<int32_t> gaps = line_gaps(chars, line);
    const int32_t letter_gap = zr_space_letter_gap(gaps.data(), int32_t(gaps.size()), t);
    if (!fixed) {
      t = zr_space_threshold_centred(gaps.data(), int32_t(gaps.size()), t);
      if (same_face(spacing_of(line, gaps, t, letter_gap), zone_space)) t = std::min(t, zone_space.t);
    }
    // In small print the letter gaps stand tight and the valley above them parts the words.
    // On a short line the valley may lie among the letter gaps (1 and 3 in "Minorities"):
    // the threshold stays at a quarter of the items' height or more (about half the face's
    // word space).
    if (const int32_t small = fixed || typewriter ? 0 : small_print_height(chars, line->first)) {
      const int32_t valley = zr_space_threshold_valley(gaps.data(), int32_t(gaps.size()));
      if (valley > 0) t = std::min(t, std::max(valley, small / 4));
    }
    // A pitch measured on the line itself places its characters in cells.
    const bool measured = fixed && rp->spacing_mode == 2;
    const std::vector<const CharRecord*> bound =
        fixed ? std::vector<const CharRecord*>() : bracket_bound(chars, line->first, t);
    const int32_t bar_space = fixed ? 0 : narrowest_space_off_bars(chars, line->first, t);
    const int32_t base = fixed ? -1 : line_base(chars, line->first);
    return split_line(lines, l, words, chars,
                      [&](const CharRecord* y, const CharRecord* a, const CharRecord* b, const CharRecord* c) {
                        if (std::find(bound.begin(), bound.end(), b) != bound.end()) return false;
                        if (!fixed && std::find(channels.begin(), channels.end(), b) != channels.end()) return true;
                        const bool apart = (y && mark_apart(y, a, b, apart_t)) || (c && mark_apart(a, b, c, apart_t));
                        const CharRecord fa = as_figure(a, y, b, base), fb = as_figure(b, a, c, base);
                        const int32_t gap = mark_gap(a, b) - narrow_correction(y, &fa, &fb, c, letter_gap) -
                                            slash_gap_correction(a);
                        if (!fixed && (hook_gap(a, b, gap, letter_gap) || tail_gap(a, b, gap, letter_gap, base)))
                          return true;
                        if (!fixed && b->x0 - a->x1 <= std::max(0, letter_gap / 2)) return false;  // kerned
                        if (!fixed && wide_bearing_gap(a, b, gap, letter_gap)) return false;
                        if (!fixed && slanted_side_gap(a, b, gap, letter_gap)) return true;
                        if (bar_bound(a, b, c, gap, bar_space, letter_gap)) return false;
                        return std::max(0, gap) > (apart ? apart_t : t) && (!measured || cells_apart(a, b, pitch));
                      });
  });
}

int32_t zr_build_words_by_breaks(const LayoutContext*, int16_t zone, RecordPool* zones, RecordPool* cells,
                                 RecordPool* lines, RecordPool* words, RecordPool* chars) {
  const ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  return for_zone_lines(z, cells, lines, [&](int16_t l) {
    return split_line(lines, l, words, chars, [](const CharRecord*, const CharRecord* a, const CharRecord*,
                                                 const CharRecord*) { return a->brk != 0; });
  });
}

int32_t zr_run_line_spacing(RecordPool* lines, int16_t first, int16_t end, int32_t mean_height) {
  const int32_t h = std::max(mean_height, 16), q = (h + 31) / 32, b = h / q;
  LineRecord* f = zr_zone_rec<LineRecord>(lines, first);
  if (!f) return -1;
  if (f->next_line == end) {
    f->spacing = int16_t(2 * h);
    return 0;
  }
  int32_t hist[200] = {};
  int32_t total = 0;
  for (int16_t l = first; l != end;) {
    LineRecord* a = zr_zone_rec<LineRecord>(lines, l);
    if (!a) return -1;
    if (a->next_line == end) break;
    LineRecord* c = zr_zone_rec<LineRecord>(lines, a->next_line);
    if (!c) return -1;
    const int32_t bin = (c->centre - a->centre) / (2 * q);
    if (bin >= 0 && bin < 200) {
      const int32_t wgt = std::min(a->count, c->count);
      hist[bin] += wgt;
      total += wgt;
    }
    l = a->next_line;
  }
  int32_t best = -1, winner = b;
  for (int32_t e = b - 6; e <= b + 6; e += 2) {
    if (e <= 0) continue;
    int32_t score = 0;
    for (int32_t k = 0; k < 200; ++k)
      if ((e / 4 + 2 * k) % e < e / 2) score += hist[k];
    if (score > best) {
      best = score;
      winner = e;
    }
  }
  const int32_t g = best > total - total / 8 ? winner : b;
  int32_t a[20] = {};
  for (int32_t k = 0; k < 200; ++k) {
    const int32_t r = (g / 2 + 2 * k) / g;
    if (r < 20) a[r] += hist[k];
  }
  int32_t cum[20];
  for (int32_t r = 0, s = 0; r < 20; ++r) cum[r] = s += a[r];
  int32_t factor;
  if (cum[4] < cum[19] / 4) {
    factor = 2;
  } else {
    const int32_t u = (a[2] / 2 + a[3] / 3 + a[4] / 4) / 4;
    factor = a[2] > 2 * u ? 2 : (a[3] > 3 * u ? 3 : 4);
  }
  for (int16_t l = first; l != end;) {
    LineRecord* line = zr_zone_rec<LineRecord>(lines, l);
    if (!line) return -1;
    line->spacing = int16_t(factor * g * q);
    l = line->next_line;
  }
  return 0;
}

int32_t zr_chain_line_spacing(int16_t first, RecordPool* lines) {
  for (int16_t start = first; start >= 0;) {
    LineRecord* s = zr_zone_rec<LineRecord>(lines, start);
    if (!s) return -1;
    int64_t hsum = int64_t(s->typical_height) * std::max<int32_t>(s->count, 1);
    int64_t wsum = std::max<int32_t>(s->count, 1);
    int32_t h = s->typical_height, centre = s->centre;
    int16_t l = s->next_line;
    while (l >= 0) {
      LineRecord* n = zr_zone_rec<LineRecord>(lines, l);
      if (!n) return -1;
      const int32_t d = n->typical_height;
      if (!(d >= h / 2 && h >= d / 2 && n->centre - centre <= 4 * h)) break;
      hsum += int64_t(d) * std::max<int32_t>(n->count, 1);
      wsum += std::max<int32_t>(n->count, 1);
      h = int32_t(hsum / wsum);
      centre = n->centre;
      l = n->next_line;
    }
    if (zr_run_line_spacing(lines, start, l, h) != 0) return -1;
    start = l;
  }
  return 0;
}

int32_t zr_zone_line_spacing(const ZoneRecord* z, RecordPool* cells, RecordPool* lines) {
  if (z->type != 2) return zr_chain_line_spacing(z->first_child, lines);
  for (int16_t c = z->first_child, guard = 0; c >= 0 && guard < 32767; ++guard) {
    CellRecord* cell = zr_zone_rec<CellRecord>(cells, c);
    if (!cell) return -1;
    if (zr_chain_line_spacing(cell->first_line, lines) != 0) return -1;
    c = cell->next_cell;
  }
  return 0;
}

int32_t zr_line_breaks_to_next(RecordPool* lines, int16_t l) {
  LineRecord* line = lines ? zr_zone_rec<LineRecord>(lines, l) : nullptr;
  if (!line) return -1;
  if (line->next_line < 0) return 1;
  LineRecord* next = zr_zone_rec<LineRecord>(lines, line->next_line);
  if (!next) return -1;
  const int32_t d = std::max(0, next->centre - line->centre);
  const int32_t unit = std::min(line->spacing, next->spacing) * 5 / 4;
  return unit > 0 ? d / unit + 1 : 1;
}

int32_t zr_count_separators(RecordPool* chars, int16_t first, int32_t count, const int32_t* positions) {
  for (int16_t i = first, guard = 0; i >= 0 && guard < 32767; ++guard) {
    CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) break;
    c->brk = 0;
    i = pool_next(chars, i);
  }
  int16_t from = first;
  for (int32_t k = 0; k < count; ++k) {
    for (int16_t i = from, guard = 0; i >= 0 && guard < 32767; ++guard) {
      CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
      if (!c) break;
      if (2 * positions[k] < c->x0 + c->x1) {
        ++c->brk;
        from = i;
        break;
      }
      i = pool_next(chars, i);
    }
  }
  return 0;
}
