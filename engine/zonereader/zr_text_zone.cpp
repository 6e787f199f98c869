// The text-zone reader: request, components, segments, grey normalisation and the
// per-segment stages.
#include "engine/zonereader/zr_text_zone.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/base/err.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_space.h"

namespace {

// A blob glued after a letter and read with it as "<letter>.", poorly: a period is round,
// and one a third wider than tall is dirt in the word space after the letter ("right.Holder"
// on a speckled page). The letter keeps its reading alone; the blob's first column (the
// candidate ends at `end`), -1 for none.
int32_t drop_glued_speck(PieceCandidate* c, int32_t end) {
  constexpr int32_t kPoor = 128;
  UCOD* t = c->readings.text + c->readings.start[0];
  if (!zr_letter_code(t[0]) || t[1] != '.' || t[2] != 0 || c->readings.score[0] < kPoor) return -1;
  const int32_t u = c->readings.start[0] + 1;
  const int32_t w = c->readings.part_width[u], h = c->readings.part_bottom[u] - c->readings.part_top[u];
  if (h <= 0 || 3 * w <= 4 * h) return -1;
  t[1] = 0;
  return end - w;
}

}  // namespace

void zr_carry_specks(RecordPool* bounds, RecordPool* cands, ZrSpeckCarry* carry) {
  const int16_t first = pool_first(bounds);
  if (first == -1) return;
  SegmentBoundary* f = zr_boundary(bounds, first);
  if (carry->gap >= 0) f->gap = int16_t(std::max<int32_t>(f->gap, carry->gap + f->right_start - carry->start));
  ZrSpeckCarry out;
  for (int16_t b = first; b != -1 && zr_boundary(bounds, b)->chosen_next != -1;) {
    PieceCandidate* c = zr_chosen_candidate(bounds, cands, b);
    const int16_t e = zr_boundary(bounds, b)->chosen_next;
    if (c && zr_is_speck(c)) {
      if (out.gap < 0) out = {std::max<int32_t>(zr_boundary(bounds, b)->gap, 0), zr_boundary(bounds, b)->right_start};
    } else {
      // A glued speck leaves its width to the gap after the letter, here or in the next segment.
      SegmentBoundary* after = zr_boundary(bounds, e);
      const int32_t start = c ? drop_glued_speck(c, after->left_end) : -1;
      out = start >= 0 ? ZrSpeckCarry{0, start} : ZrSpeckCarry{};
      if (start >= 0 && after->chosen_next != -1)
        after->gap = int16_t(std::max<int32_t>(after->gap, after->right_start - start));
    }
    b = e;
  }
  *carry = out;
}

namespace {

struct ModeRow {
  uint8_t options;
  int16_t budget;
  int16_t grey;
  int16_t pitch;  // -1: the run's pitch
  int16_t cls;
};

ModeRow mode_row(int32_t mode) {
  switch (mode) {
    case 1:
    case 17: return {3, 2, 0, -1, 1};
    case 8: return {33, 5, 1, 0, 1};
    case 9: return {45, 4, 1, 0, 0};
    case 10:
    case 11: return {1, 2, 0, 30, 2};
    case 12: return {137, 2, 0, 35, 4};
    case 15: return {65, 4, 0, 38, 3};
    case 16: return {29, 2, 0, -1, 6};
    case 18: return {19, 2, 0, -1, 1};
    default: return {29, 2, 0, -1, 0};
  }
}

}  // namespace

void zr_line_request(const RecognitionParams* params, GlyphClassRequest* request, int32_t* cls) {
  std::memset(request, 0, sizeof(*request));
  const ModeRow row = mode_row(params->recognition_mode);
  request->resolution = params->resolution;
  request->spacing_mode = int16_t(params->spacing_mode);
  request->field_mode = params->field_mode != 0 ? 1 : 0;
  request->options = row.options;
  request->tree_budget = row.budget;
  request->grey_mode = row.grey;
  request->pitch = int16_t(row.pitch < 0 ? params->pitch : row.pitch);
  *cls = row.cls;
}

int32_t zr_read_text_zone(const AllocatorTable* at, ZrGlyphCallback callback, void* context,
                          const RecognitionParams* params, uint8_t* grey, const uint32_t* image, int32_t rows,
                          int32_t words, int32_t left, int32_t width) {
  if (!params) return zr_report(kZrErrTextZone);
  GlyphClassRequest request;
  int32_t cls;
  zr_line_request(params, &request, &cls);
  if (zr_read_line_image(at, callback, context, params->banks, params->classifier_data, params->decision,
                         &request, cls, grey, image, rows, words, left, width) != 0)
    return zr_report(kZrErrTextZone);
  return 0;
}

namespace {

// The base line near columns [x0, x1), from the bottoms of the letters nearest to them
// (components at least two thirds of the typical height `h`, so that quotes and apostrophes
// are left out): the bottom a third of the way from the highest among the nine nearest, so
// that descenders do not pull it down (at a word's end the few letters within reach may be
// mostly descenders: "рту."); -1 when no letter lies within 3h of the columns.
int32_t local_base_line(RecordPool* comps, int32_t x0, int32_t x1, int32_t h) {
  constexpr int32_t kNearest = 9;
  struct Near {
    int32_t distance, bottom;
  } near[64];
  int32_t n = 0;
  bool within_reach = false;
  for (int16_t i = pool_first(comps); i != -1; i = pool_next(comps, i)) {
    const LineComponent* c = zr_component(comps, i);
    if (3 * (c->bottom - c->top) < 2 * h) continue;
    const Near k{std::max({0, x0 - c->end_col, c->first_col - x1}), c->bottom};
    if (k.distance <= 3 * h) within_reach = true;
    if (n < 64) {
      near[n++] = k;
      continue;
    }
    Near* far = std::max_element(near, near + n, [](const Near& a, const Near& b) { return a.distance < b.distance; });
    if (k.distance < far->distance) *far = k;
  }
  if (!within_reach) return -1;
  const auto by_distance = [](const Near& a, const Near& b) { return a.distance < b.distance; };
  if (n > kNearest) std::nth_element(near, near + kNearest - 1, near + n, by_distance);
  n = std::min(n, kNearest);
  std::sort(near, near + n, [](const Near& a, const Near& b) { return a.bottom < b.bottom; });
  return near[n / 3].bottom;
}

// The first code of a candidate's first reading, 0 for none.
UCOD first_code(const PieceCandidate* c) { return c && c->readings.count > 0 ? c->readings.text[c->readings.start[0]] : 0; }

// A stray blob: a small blob (no taller or wider than a third of the letter height `h`,
// neither side over twice the other: a quote or an apostrophe is a stroke) read as a sign
// that no blob of that size prints, off the line's body: wholly below the base line `base`,
// or its foot over a quarter of the letter height above it. Dirt in a word space reads as
// '*', ';', 'i' and the like and splits the space in two gaps too narrow for one
// ("pour*chaque", "fee,7you" on a photocopy). The small marks (periods, commas, quotes,
// dashes, accents, degree and ordinal signs) have rules of their own. `h` is the lower of
// the line's typical height and that of the taller glyph beside the blob (beside a picture
// the line's typical height is not the letters').
bool small_mark_code(UCOD code) {
  static constexpr UCOD kSmallMarks[] = {'.', ',', '\'', '`', '"', '-', '_', '~', '^', 0xA8, 0xAA, 0xB0, 0xB4,
                                         0xB8, 0xBA, 0x2C6, 0x2DB, 0x2DC, 0x2018, 0x2019, 0x201C, 0x201D};
  return std::find(std::begin(kSmallMarks), std::end(kSmallMarks), code) != std::end(kSmallMarks);
}

// A blob no taller or wider than a third of the letter height `h`, neither side over twice the
// other.
bool small_blob(int32_t rows, int32_t width, int32_t h) {
  return rows > 0 && width > 0 && 3 * rows <= h && 3 * width <= h && rows <= 2 * width && width <= 2 * rows;
}

bool stray_blob(UCOD code, int32_t rows, int32_t width, int32_t top, int32_t bottom, int32_t base, int32_t h) {
  if (base < 0 || !small_blob(rows, width, h) || small_mark_code(code)) return false;
  return top >= base || 4 * (base - bottom) > h;
}

// The lower of the typical height `h` and that of the taller of the glyphs beside a glyph
// (`prev`, `next`: null for none).
int32_t beside_height(const PieceCandidate* prev, const PieceCandidate* next, int32_t h) {
  const int32_t beside = std::max(prev ? prev->bottom - prev->top : 0, next ? next->bottom - next->top : 0);
  return beside > 0 ? std::min(h, beside) : h;
}

// Whether `o` reads as a letter without a descender whose foot is level with that of `c`
// (within an eighth of the letter height `h`).
bool foot_level_letter(const PieceCandidate* o, const PieceCandidate* c, int32_t h) {
  const UCOD u = first_code(o);
  const bool descender = u == 'g' || u == 'j' || u == 'p' || u == 'q' || u == 'y' || u == 'Q' || u == 'J';
  return zr_letter_code(u) && !descender && 8 * std::abs(c->bottom - o->bottom) <= h;
}

constexpr UCOD kBullet = 0x2022;

// A list bullet: a round dot about half the letter height `h` tall (a period is a quarter),
// centred between the base line and the x-height, alone before the line's text, a word
// space from it; `next` is the first component of the text after it, of letter height.
// Dirt on a speckled page is mostly smaller; a dot the glyph banks learnt as a bullet is
// tested again wherever it stands.
bool bullet_dot(const PieceCandidate* c, int32_t cols, int32_t base, int32_t h, const LineComponent* next) {
  const int32_t rows = c->bottom - c->top;
  return base >= 0 && 20 * rows >= 9 * h && 3 * rows <= 2 * h && 4 * cols >= 3 * rows && 4 * rows >= 3 * cols &&
         5 * (base - c->bottom) >= h && 4 * (base - c->top) >= 3 * h && base - c->top <= h &&
         3 * (next->bottom - next->top) >= 2 * h;
}

// Letters whose arm or top stands out to the right over the base line: a period set after
// one is kerned under it ("f.", "T.").
bool tucks_under(UCOD u) {
  static constexpr UCOD kOverhang[] = {'f', 'r', 'v', 'w', 'y', 'F', 'P', 'T', 'V', 'W', 'Y', '7'};
  return std::find(std::begin(kOverhang), std::end(kOverhang), u) != std::end(kOverhang);
}

// Drops the first code of the candidate's first reading, with its part; the next part's
// offset is then taken from the candidate's left.
void drop_first_code(GlyphCandidates* r) {
  const int32_t s = r->start[0];
  int32_t n = 0;
  while (r->text[s + n]) ++n;
  const int32_t lead = r->x_offset[s] + r->part_width[s];
  for (int32_t k = 0; k < n; ++k) {
    r->text[s + k] = r->text[s + k + 1];
    r->x_offset[s + k] = r->x_offset[s + k + 1];
    r->part_width[s + k] = r->part_width[s + k + 1];
    r->part_top[s + k] = r->part_top[s + k + 1];
    r->part_bottom[s + k] = r->part_bottom[s + k + 1];
  }
  r->x_offset[s] = int8_t(std::clamp<int32_t>(r->x_offset[s] + lead, -128, 127));
}

// A hyphen read first as a period (a bold narrow face's short bar: "apt.cache"): a blob
// wider than tall by a quarter, standing within the letter height `h` but its foot over a
// quarter of it above the base line `base`, where no period stands, set close between two
// letters or figures (gaps `before` and `after` of a fifth of the letter height or less: dirt
// in a word space stands further off), with a dash among its readings within kDashMargin of
// the period. The dash and the period trade places.
void hyphen_read_as_period(PieceCandidate* c, const PieceCandidate* prev, const PieceCandidate* next, int32_t base,
                           int32_t cols, int32_t before, int32_t after, int32_t h) {
  constexpr int32_t kDashMargin = 32;
  const auto mark = [](const PieceCandidate* o) {
    const UCOD u = first_code(o);
    return zr_letter_code(u) || (u >= '0' && u <= '9');
  };
  const int32_t rows = c->bottom - c->top;
  if (!mark(prev) || !mark(next) || base < 0 || 4 * cols < 5 * rows || 4 * (base - c->bottom) <= h ||
      base - c->top >= h || 5 * before > h || 5 * after > h)
    return;
  GlyphCandidates& g = c->readings;
  for (int32_t i = 1; i < g.count; ++i) {
    UCOD* u = g.text + g.start[i];
    if (u[0] == '-' && u[1] == 0 && g.score[i] <= g.score[0] + kDashMargin) {
      u[0] = '.';
      g.text[g.start[0]] = '-';
      return;
    }
  }
}

// The last glyph read in a segment, for the marks that start the next one.
struct LastGlyph {
  UCOD code = 0;
  int16_t bottom = 0;
};

// A period sits on the base line. A speck of dirt that reads as one but floats above the
// letters around it by more than a quarter of their height, or hangs wholly below their base
// line, is made a speck, and the glyph pass leaves it out; so is one with no letter within
// three letter heights of it, as a period ends the word it follows. (A comma high up is an
// apostrophe or a quote: it stays; a comma whose tail was lost still reaches above the base
// line. A period set close after a letter and level with its foot stays below that line: on
// a skewed line the letters further off stand higher or lower.) A hyphen stands at half the
// x-height: a blob read as a dash, no wider than twice its height, wholly below the base
// line is dirt too ("-ein"); a thin stroke there is an
// underscore, and one between two letters that lies below both of them is read as one
// ("(en_US)"). An apostrophe or grave high up is a short stroke: a dot read as one, under a
// sixth of the letter height, its foot over two fifths of that height above the base line,
// is dirt ("'Pour", and "GNU`General": no quote stands that low), unless it touches the
// glyph before it (the hook of an f broken off); one wholly below the base line is dirt
// wherever it stands ("command'e"). A comma ends a word too: one low between two letters of
// a word ("remplacée,s") is dirt, unless it is a whole comma, its tail well below the base
// line (words set solid after it: "altdev,libreadline2"); high there it is an apostrophe and
// stays. A period is set right after its letter: one between two letters whose gap to the next is under half its gap from the one before,
// that gap over a fifth of the letter height, is dirt in a word space ("the.item"); a period
// centred in its cell by a fixed pitch has both gaps alike and stays. One that starts its
// segment and reaches into the columns of the letter after it or up to them, no paper
// between, is dirt on that letter's foot (".work", ".un"; the dot of ".bashrc" stands apart);
// so is one between two letters that reaches back into the columns of the letter before it
// ("de.letion"), save after a letter whose arm a period is kerned under ("f.", "T."). A period is about a
// quarter of the letter height: a blob read as one but over two fifths of it is dirt. A
// period or comma standing alone as a word right after a word whose letters end in one
// (`after_mark`: "façons. .") is dirt as well ("[. . .]" keeps its periods), and so is a
// period standing alone in a word space nearer the word after it than half its gap from the
// word before ("du . fichier"; `space_before` and `space_after` are the gaps to the
// segments around it, -1 where there is none), or alone before any text of its line
// (`line_empty`: no glyph of the line kept yet; updated here). A quote opens or closes the
// word it touches: one standing alone as the first word of a line, a word space before the
// next, or as its last word, a word space after the one before, is dirt ("' erreur",
// "binário. '"), and so is a comma under a third of the letter height standing so
// (", ficheiro") or any other blob that small, save an asterisk opening a line. Whether
// the segment's letters end in a period or comma it keeps.
// `last_glyph` carries the last glyph read from one segment to the marks that start the
// next; `next_segment` is the next segment's first component, null for none.
bool drop_floating_periods(RecordPool* bounds, RecordPool* cands, RecordPool* comps, int32_t h, bool after_mark,
                           int32_t space_before, int32_t space_after, LastGlyph* last_glyph,
                           const LineComponent* next_segment, bool* line_empty) {
  const LastGlyph before_segment = *last_glyph;
  PieceCandidate *prev = nullptr, *before = nullptr;
  int16_t prev_from = -1, prev_to = -1;
  int32_t glyphs = 0, kept = 0;  // glyphs read, and those not made specks
  for (int16_t b = pool_first(bounds); b != -1 && zr_boundary(bounds, b)->chosen_next != -1;) {
    const int16_t e = zr_boundary(bounds, b)->chosen_next;
    PieceCandidate* c = zr_chosen_candidate(bounds, cands, b);
    if (c && c->readings.count > 0) {
      UCOD* t = c->readings.text + c->readings.start[0];
      const PieceCandidate* next = zr_chosen_candidate(bounds, cands, e);
      const bool between = zr_letter_code(first_code(prev)) && zr_letter_code(first_code(next));
      // A period read glued before a letter at the segment's start, the letter's part reaching
      // back into its columns, is that letter's foot cut off (the slanted f of an oblique
      // face: ".fi") or dirt on it (".any"), as a period alone there would be.
      if (!prev && t[0] == '.' && zr_letter_code(t[1]) && c->readings.x_offset[c->readings.start[0] + 1] < 0)
        drop_first_code(&c->readings);
      // A bullet keeps no other reading: the decision stage, which has no code for it, would
      // take one of them (a 200 dpi bullet came out 't').
      if ((t[0] == '.' || t[0] == kBullet) && !t[1]) {
        const int32_t x0 = zr_boundary(bounds, b)->right_start, x1 = zr_boundary(bounds, e)->left_end;
        const bool bullet = *line_empty && !prev && !next && next_segment &&
                            bullet_dot(c, x1 - x0, local_base_line(comps, x0, x1, h), h, next_segment);
        t[0] = bullet ? kBullet : '.';
        if (bullet) c->readings.count = 1;
      }
      // Dirt floating over the line: a small glyph whose foot stands higher above the base
      // line than the letters are tall is wholly above them, where no printed mark stands (a
      // quote or a raised figure reaches down to the tops of the letters). So is a stray blob,
      // an asterisk wholly below the base line whatever its width (an asterisk is raised:
      // "when*started"), and a blob under a third of the letter height with no letter within
      // reach to give it a base line (a speck far out in the margin).
      if (t[0] && !t[1] && 5 * (c->bottom - c->top) < 2 * h) {
        const int32_t x0 = zr_boundary(bounds, b)->right_start, x1 = zr_boundary(bounds, e)->left_end;
        const int32_t base = local_base_line(comps, x0, x1, h);
        const int32_t rows = c->bottom - c->top;
        if ((base >= 0 && 4 * (base - c->bottom) > 5 * h) || (t[0] == '*' && base >= 0 && c->top >= base) ||
            (base < 0 && 3 * rows <= h && 3 * (x1 - x0) <= h) ||
            stray_blob(t[0], rows, x1 - x0, c->top, c->bottom, base, beside_height(prev, next, h)))
          zr_make_speck(c, x1 - x0, c->top, c->bottom);
      }
      // A square bracket reaches below the base line, as far as the descenders. One read
      // beside a letter without a descender, its foot level with that letter's and its top at
      // the ascenders, is an l whose foot curls out to the right (a humanist sans: "Vie[zah["
      // for "Vielzahl"); beside a descender ("grup[,...]") it is left a bracket.
      if (t[0] == '[' && t[1] == 0 && 3 * (c->bottom - c->top) > 2 * h &&
          (foot_level_letter(prev, c, h) || foot_level_letter(next, c, h)))
        t[0] = 'l';
      if (t[0] == '.' && !t[1]) {
        const int32_t x0 = zr_boundary(bounds, b)->right_start, x1 = zr_boundary(bounds, e)->left_end;
        hyphen_read_as_period(c, prev, next, local_base_line(comps, x0, x1, h), x1 - x0,
                              x0 - zr_boundary(bounds, b)->left_end, zr_boundary(bounds, e)->right_start - x1, h);
      }
      const bool comma = t[0] == ',' && t[1] == 0 && between;
      const bool dash = t[0] == '-' && t[1] == 0;
      const bool quote = (t[0] == '\'' || t[0] == '`') && t[1] == 0;
      if (t[0] == ':' && t[1] == 0 && zr_letter_code(first_code(prev)))
        zr_comma_under_speck(comps, zr_boundary(bounds, b)->right_start, zr_boundary(bounds, e)->left_end, h, prev, c);
      if ((t[0] == '.' && t[1] == 0) || comma || dash || quote) {
        const int32_t x0 = zr_boundary(bounds, b)->right_start, x1 = zr_boundary(bounds, e)->left_end;
        const int32_t base = local_base_line(comps, x0, x1, h);
        const int32_t gap_before = x0 - zr_boundary(bounds, b)->left_end;
        const int32_t gap_after = zr_boundary(bounds, e)->right_start - x1;
        const bool leaning = between && 2 * gap_after < gap_before && 5 * gap_before > h;
        const bool tall = 5 * (c->bottom - c->top) > 2 * h;
        const bool on_next = (!prev && next && zr_letter_code(first_code(next)) && gap_after <= 0) ||
                             (between && gap_before < 0 && t[0] == '.' && !tucks_under(first_code(prev)));
        // A comma's tail reaches below the base line: one a third of the letter height tall,
        // a quarter of it below that line, is printed ("altdev,libreadline2"), not dirt.
        const bool whole_comma = 3 * (c->bottom - c->top) >= h && 4 * (c->bottom - base) >= h;
        // Periods in a row, level and close, are an ellipsis ("[,...]"): they stay where the
        // letters around them put the base line below them (brackets and descenders).
        const auto level_period = [&](const PieceCandidate* o, int32_t gap) {
          return o && first_code(o) == '.' && std::abs(o->top - c->top) <= 1 &&
                 std::abs(o->bottom - c->bottom) <= 1 && gap >= 0 && 3 * gap < h;
        };
        const bool in_row = t[0] == '.' && (level_period(prev, gap_before) || level_period(next, gap_after));
        // Set close after a letter or figure and level with its foot: on a skewed line the
        // letters further off stand higher or lower and put their base line above such a
        // period. Close is a quarter of the height after a letter, a third after a figure
        // (figures are set on one width), or under half the height and nearer it than half the
        // gap to what follows ("1.7. \""). Level with the feet of a letter or figure either
        // side, it stays at any gap ("1.3." where the 1 stands apart as a segment); after a
        // segment's last glyph what follows is the next segment's first component, when of
        // letter height.
        const auto level = [&](int32_t foot) {
          return c->top < foot && c->bottom >= foot - 1 && c->bottom <= foot + 1;
        };
        const auto mark_on = [](UCOD u) { return zr_letter_code(u) || (u >= '0' && u <= '9'); };
        const UCOD p = prev ? first_code(prev) : before_segment.code;
        const int32_t foot = prev ? prev->bottom : before_segment.bottom;
        const int32_t gap = prev ? gap_before : space_before;
        const int32_t gap_next = next ? gap_after : space_after;
        const bool close = (zr_letter_code(p) ? 4 * gap < h : mark_on(p) && 3 * gap < h) ||
                           (mark_on(p) && gap >= 0 && 2 * gap < h && 2 * gap < gap_next);
        const bool next_on = next ? mark_on(first_code(next)) && level(next->bottom)
                                  : next_segment && 3 * (next_segment->bottom - next_segment->top) >= 2 * h &&
                                        level(next_segment->bottom);
        const bool on_foot = (p && close && level(foot)) || (mark_on(p) && level(foot) && next_on);
        if (quote      ? base >= 0 && ((5 * (base - c->bottom) > 2 * h && 6 * (c->bottom - c->top) < h &&
                                       (!prev || gap_before > 1)) || c->top >= base)
            : dash     ? base >= 0 && c->top >= base && x1 - x0 <= 2 * (c->bottom - c->top)
            : comma  ? base >= 0 && 2 * (base - c->top) < h && !whole_comma
                     : base < 0 || (4 * (base - c->bottom) > h && !in_row) || (c->top >= base && !on_foot) || leaning ||
                       tall || on_next)
          zr_make_speck(c, x1 - x0, c->top, c->bottom);
        else if (dash && between && base >= 0 && c->top >= std::max({base, int32_t(prev->bottom), int32_t(next->bottom)}))
          t[0] = '_';
      }
      before = prev;
      prev = c;
      prev_from = b;
      prev_to = e;
      ++glyphs;
      kept += first_code(c) != 0;
    }
    b = e;
  }
  *last_glyph = prev ? LastGlyph{first_code(prev), prev->bottom} : LastGlyph{};
  const bool opens_line = *line_empty;
  *line_empty = opens_line && kept == 0;
  const UCOD last = prev && prev->readings.text[prev->readings.start[0] + 1] == 0 ? first_code(prev) : 0;
  // A comma under a third of the letter height is no whole comma: alone there it is a speck
  // as a quote is (a closing quote read as a comma at a line's end is taller).
  const bool small_comma = last == ',' && 3 * (prev->bottom - prev->top) < h;
  // A small blob read as a figure, letter or sign other than those marks prints nothing
  // standing alone at a line's end ("code *"), nor at its start, save an asterisk there
  // (a list's bullet): "4 unique".
  const int32_t last_cols = prev ? zr_boundary(bounds, prev_to)->left_end - zr_boundary(bounds, prev_from)->right_start : 0;
  const bool blob = last && !small_mark_code(last) && small_blob(prev->bottom - prev->top, last_cols, h);
  const bool lone_quote = kept == 1 && (((last == '\'' || last == '`' || small_comma || (blob && last != '*')) &&
                                         space_before < 0 && space_after >= 0) ||
                                        ((last == '\'' || last == '`' || small_comma || blob) && space_before >= 0 &&
                                         space_after < 0));
  if (last != '.' && last != ',' && !lone_quote) return false;
  const bool leaning = last == '.' && space_before > 0 && space_after >= 0 && 2 * space_after < space_before &&
                       5 * space_before > h;
  // A period ends the word it follows: one standing alone before any text of its line, a
  // word space after it, is dirt (specks before it left out).
  const bool first_word = last == '.' && opens_line && kept == 1 && space_after >= 0;
  if (!lone_quote && (!(after_mark || leaning || first_word) || glyphs != 1))
    return zr_letter_code(first_code(before));
  *line_empty = opens_line;
  // The one glyph read is the mark (an unread piece may stand before it).
  zr_make_speck(prev, zr_boundary(bounds, prev_to)->left_end - zr_boundary(bounds, prev_from)->right_start, prev->top,
                prev->bottom);
  return false;
}

// Reads every segment of the line through the stages; 0 or -1 after its report.
int32_t read_segments(const AllocatorTable* at, ZrGlyphCallback callback, void* context, GlyphBankSet* banks,
                      ClassifierData* data, DecisionContext* decision, GlyphClassRequest* request, uint8_t* grey,
                      const uint32_t* image, int32_t rows, int32_t words, RecordPool* comps, RecordPool* segs) {
  const ZrSegmentStages& st = zr_segment_stages();
  const int32_t height = zr_typical_height(comps);
  bool after_mark = false, line_empty = true;  // line_empty: no glyph of the line kept yet
  LastGlyph last_glyph;
  ZrSpeckCarry carry;
  for (int16_t si = pool_first(segs); si != -1; si = pool_next(segs, si)) {
    WordSegment* seg = zr_segment(segs, si);
    if (seg->comp_count <= 0) continue;
    const int32_t slant = zr_estimate_slant(at, image, rows, words, seg->first_col, seg->end_col);
    if (slant < 0) return zr_report(kZrErrSlant);
    seg->slant = int16_t(slant);
    const WordSegment segment = *seg;
    RecordPool* bounds = st.build_boundary_chain(at, grey, image, rows, words, &segment, comps);
    if (!bounds) return zr_report(kZrErrBoundaryChain);
    RecordPool* cands = nullptr;
    int32_t score = 0;
    if (st.cut_segment(at, banks, data, decision, request, grey, image, rows, words, &segment, bounds, &cands,
                       &score) != 0) {
      pool_destroy(bounds);
      return zr_report(kZrErrCut);
    }
    const int16_t next = pool_next(segs, si);
    const int32_t gap_before = si == pool_first(segs) ? -1 : seg->gap;
    const int32_t gap_after = next == -1 ? -1 : zr_segment(segs, next)->gap;
    const LineComponent* next_first = next == -1 ? nullptr : zr_component(comps, zr_segment(segs, next)->first_comp);
    after_mark = cands && drop_floating_periods(bounds, cands, comps, height, after_mark, gap_before, gap_after,
                                                 &last_glyph, next_first, &line_empty);
    if (!cands) last_glyph = LastGlyph{}, line_empty = false;
    if (cands) zr_carry_specks(bounds, cands, &carry);
    const int32_t pass = st.emit_segment_glyphs(at, callback, context, banks, image, rows, words, bounds, cands);
    if (cands) pool_destroy(cands);
    pool_destroy(bounds);
    if (pass != 0) return zr_report(kZrErrGlyphPass);
  }
  return 0;
}

}  // namespace

int32_t zr_read_line_image(const AllocatorTable* at, ZrGlyphCallback callback, void* context, GlyphBankSet* banks,
                           ClassifierData* data, DecisionContext* decision, GlyphClassRequest* request, int32_t cls,
                           uint8_t* grey, const uint32_t* image, int32_t rows, int32_t words, int32_t left,
                           int32_t width) {
  if (!at || !image || !request || words <= 0 || rows <= 0) return -1;
  if (rows > kZrMaxLineRows) return 0;
  RecordPool* comps = pool_create(at, 8, int16_t(zr_component_record_size(rows)));
  if (!comps) return zr_report(kZrErrListCreate);
  if (zr_find_components(at, cls, image, rows, words, left, width, comps) != 0) {
    pool_destroy(comps);
    return zr_report(kZrErrComponents);
  }
  if (pool_count(comps) == 0) {
    pool_destroy(comps);
    return 0;
  }
  RecordPool* segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
  if (!segs) {
    pool_destroy(comps);
    return zr_report(kZrErrListCreate);
  }
  int32_t result = 0;
  if (zr_split_segments(at, request->pitch, cls, rows, comps, segs) != 0) result = zr_report(kZrErrSegments);
  if (result == 0 && grey) {
    // Column ranges that meet halfway between segments; a range without contrast stays.
    const int32_t row_length = 32 * words;
    int32_t start = 0;
    for (int16_t si = pool_first(segs); si != -1; si = pool_next(segs, si)) {
      const int16_t next = pool_next(segs, si);
      const WordSegment* seg = zr_segment(segs, si);
      const int32_t end = next == -1 ? row_length : (seg->end_col + zr_segment(segs, next)->first_col) / 2;
      int32_t t, ink, paper;
      zr_normalise_grey(grey, rows, row_length, start, end, image, 4 * words, &t, &ink, &paper);
      start = end;
    }
    for (int16_t si = pool_first(segs); si != -1; si = pool_next(segs, si))
      zr_drop_light_components(grey, rows, row_length, zr_segment(segs, si), comps);
  }
  if (result == 0)
    result = read_segments(at, callback, context, banks, data, decision, request, grey, image, rows, words, comps,
                           segs);
  pool_destroy(segs);
  pool_destroy(comps);
  return result;
}

void zr_comma_under_speck(RecordPool* comps, int32_t x0, int32_t x1, int32_t h, const PieceCandidate* prev,
                          PieceCandidate* c) {
  const int32_t base = local_base_line(comps, x0, x1, h);
  if (base < 0 || 5 * (c->bottom - base) <= h || 5 * (prev->top - c->top) <= h) return;
  const LineComponent* low = nullptr;
  for (int16_t i = pool_first(comps); i != -1; i = pool_next(comps, i)) {
    const LineComponent* k = zr_component(comps, i);
    if (k->first_col < x1 && k->end_col > x0 && (!low || k->bottom > low->bottom)) low = k;
  }
  if (!low || low->top <= c->top) return;  // one piece: no speck apart from the comma
  c->readings.text[c->readings.start[0]] = ',';
  c->top = low->top;
}

int32_t zr_typical_height(RecordPool* components) {
  auto mean = [&](auto keep) {
    int32_t sum = 0, n = 0;
    for (int16_t i = pool_first(components); i != -1; i = pool_next(components, i)) {
      const LineComponent* c = zr_component(components, i);
      if (!keep(*c)) continue;
      sum += c->bottom - c->top;
      ++n;
    }
    return n ? sum / n : -1;
  };
  int32_t h = mean([](const LineComponent& c) { return c.end_col - c.first_col > 4 || c.bottom - c.top > 4; });
  if (h < 0) h = 0;
  int32_t m = mean([&](const LineComponent& c) { return c.bottom - c.top > h / 2; });
  if (m >= 0) h = m;
  m = mean([&](const LineComponent& c) { return c.bottom - c.top > h / 2 && c.bottom - c.top < 2 * h; });
  if (m >= 0) h = m;
  return std::max(h, 16);
}

int32_t zr_split_segments(const AllocatorTable* at, int32_t pitch, int32_t cls, int32_t rows,
                          RecordPool* components, RecordPool* segments) {
  int32_t h, t, d;
  if (pitch != 0) {
    if (cls == 3 || cls == 4) {
      const int32_t last = cls == 3 ? 6 : 10;
      for (int32_t g = 4; g <= last; ++g) zr_merge_pitch_cells(components, rows, 2 * pitch / 3, g);
    } else {
      zr_merge_pitch_cells(components, rows, pitch, cls == 0 ? 0 : 3);
    }
    h = pitch;
    t = 3 * pitch / 4;
    d = pitch;
  } else {
    if (cls != 0) zr_merge_broken_pieces(components, rows, 4, 3, 2);
    h = zr_typical_height(components);
    t = zr_space_threshold_components(at, components, h);
    if (t < 0) return -1;
    d = std::min((7 * h + 2) / 4, 45);
  }
  int16_t seg = -1, prev = -1;
  for (int16_t ci = pool_first(components); ci != -1; prev = ci, ci = pool_next(components, ci)) {
    LineComponent* c = zr_component(components, ci);
    const bool starts = prev == -1 || (c->gap > t && zr_component(components, prev)->end_col < c->first_col);
    if (!starts) {
      zr_component(components, prev)->next_in_seg = ci;
      WordSegment* s = zr_segment(segments, seg);
      ++s->comp_count;
      s->end_col = std::max(s->end_col, c->end_col);
      s->top = std::min(s->top, c->top);
      s->bottom = std::max(s->bottom, c->bottom);
      c->segment = seg;
      continue;
    }
    const int16_t n = pool_insert(segments, kPoolAppend);
    if (n < 0) return zr_report(kZrErrRecordInsert);
    c = zr_component(components, ci);
    WordSegment* s = zr_segment(segments, n);
    s->first_col = c->first_col;
    s->end_col = c->end_col;
    s->top = c->top;
    s->bottom = c->bottom;
    s->gap = prev == -1 ? int16_t(0) : c->gap;
    s->line_height = int16_t(h);
    s->width_limit = int16_t(d);
    s->slant = 0;
    s->first_comp = ci;
    s->comp_count = 1;
    c->segment = n;
    c->next_in_seg = -1;
    seg = n;
  }
  return 0;
}

int32_t zr_normalise_grey(uint8_t* grey, int32_t rows, int32_t row_length, int32_t first, int32_t end,
                          const uint32_t* image, int32_t bytes_per_row, int32_t* threshold, int32_t* ink,
                          int32_t* paper) {
  const int32_t words = bytes_per_row / 4;
  first = std::max(first, 0);
  end = std::min({end, row_length, 32 * words});
  if (!grey || !image || first >= end) return -1;
  int32_t ink_hist[256] = {}, paper_hist[256] = {};
  int32_t kmax = 0, wmin = 254;
  int64_t ink_sum = 0, paper_sum = 0;
  int32_t ink_n = 0, paper_n = 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* g = grey + y * row_length;
    const uint32_t* row = image + y * words;
    for (int32_t x = first; x < end; ++x) {
      const int32_t v = g[x];
      if (v == 255) continue;
      if (zr_line_pixel(row, words, x)) {
        kmax = std::max(kmax, v);
        ink_sum += v;
        ++ink_n;
        ++ink_hist[v];
      } else {
        wmin = std::min(wmin, v);
        paper_sum += v;
        ++paper_n;
        ++paper_hist[v];
      }
    }
  }
  const int32_t a = ink_n ? int32_t(ink_sum / ink_n) : 0;
  const int32_t w = paper_n ? int32_t(paper_sum / paper_n) : 254;
  if (w - a < 2) return -1;
  int32_t t;
  if (wmin < kmax) {
    // ink_hist[v]: ink values >= v; paper_hist[v]: paper values <= v.
    for (int32_t v = 254; v >= 0; --v) ink_hist[v] += ink_hist[v + 1];
    for (int32_t v = 1; v < 256; ++v) paper_hist[v] += paper_hist[v - 1];
    t = a + 1;
    int32_t best = ink_hist[a + 1];
    for (int32_t v = a + 2; v <= w - 1; ++v) {
      const int32_t cost = ink_hist[v] + paper_hist[v];
      if (cost < best) {
        best = cost;
        t = v;
      }
    }
  } else {
    t = (kmax + wmin) / 2;
  }
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* g = grey + y * row_length;
    const uint32_t* row = image + y * words;
    for (int32_t x = first; x < end; ++x) {
      int32_t v = g[x];
      const bool black = zr_line_pixel(row, words, x);
      if (v == 255) v = t;
      else if (black && v > t) v = t - 1;
      else if (!black && v < t) v = t + 1;
      if (v <= a) v = 0;
      else if (v >= w) v = 255;
      else if (v <= t) v = (v - a) * 128 / (t - a);
      else v = 128 + (v - t) * 128 / (w - t);
      g[x] = uint8_t(v);
    }
  }
  *threshold = t;
  *ink = a;
  *paper = w;
  return 0;
}

int32_t zr_drop_light_components(const uint8_t* grey, int32_t rows, int32_t row_length, WordSegment* segment,
                                 RecordPool* components) {
  if (!grey || !segment || !components) return 0;
  int16_t kept = -1;
  for (int16_t ci = segment->first_comp; ci != -1;) {
    LineComponent* c = zr_component(components, ci);
    const int16_t next = c->next_in_seg;
    const int16_t* l = zr_comp_left_ink(c);
    const int16_t* r = zr_comp_right_ink(c, rows);
    bool dark = false;
    for (int32_t y = c->top; y < rows && !dark; ++y)
      for (int32_t x = std::max<int32_t>(l[y], 0); x < std::min<int32_t>(r[y], row_length) && !dark; ++x)
        dark = grey[y * row_length + x] < 128;
    if (dark) {
      kept = ci;
      ci = next;
      continue;
    }
    if (kept == -1) segment->first_comp = next;
    else zr_component(components, kept)->next_in_seg = next;
    if (next != -1 && kept != -1) {
      LineComponent* n = zr_component(components, next);
      const int16_t g = int16_t(n->first_col - zr_component(components, kept)->end_col);
      if (g > n->gap) n->gap = g;
    }
    --segment->comp_count;
    pool_remove(components, ci);
    ci = next;
  }
  return 0;
}
