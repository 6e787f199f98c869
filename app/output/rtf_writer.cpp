// The RTF writer (see rtf_writer.h): the page driver, paper and header, font sizes per zone
// and across zones, frames, hex metafile pictures and the body pass over the stream words.
#include "app/output/rtf_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/output/layout_rebuild.h"
#include "app/output/output_host.h"
#include "app/output/stream_walk.h"

namespace {

constexpr int32_t kLetterShort = 12240, kLetterLong = 15840;
constexpr int32_t kA4Short = 11909, kA4Long = 16834;
constexpr int32_t kA3Short = 16834, kA3Long = 23818;
constexpr int32_t kPlainSize = 24;

void put(RtfWriter* w, const char* bytes, int32_t n) {
  if (w->write_failed || n <= 0) return;
  if (w->io.write(w->stream, bytes, n) != n) w->write_failed = true;
}
void puts_(RtfWriter* w, const char* s) { put(w, s, static_cast<int32_t>(std::strlen(s))); }
void putf(RtfWriter* w, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(w->text, sizeof(w->text), fmt, ap);
  va_end(ap);
  if (n > 0) put(w, w->text, n < static_cast<int>(sizeof(w->text)) ? n : static_cast<int>(sizeof(w->text)) - 1);
}

int32_t twips(const RtfWriter* w, int32_t px) {
  return static_cast<int32_t>(static_cast<int64_t>(px) * 1440 / w->resolution);
}
int32_t scaled(const RtfWriter* w, int32_t size) {
  return static_cast<int32_t>((static_cast<int64_t>(size) * 300 + w->resolution - 1) / w->resolution);
}

bool line_fixed(const LayoutLine& l) { return (l.flags & kLinePitchMask) == kLineFixed; }

void read_box(const RtfWriter* w, uint32_t element, uint16_t* box) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (element != kNoElement && w->io.read_coords) w->io.read_coords(w->user, static_cast<int32_t>(element), box);
}

void paper_group(RtfWriter* w) {
  putf(w, "\\paperw%d\\paperh%d ", w->paper_width, w->paper_height);
  if (w->flags & kRtfLandscape) puts_(w, "\\lndscpsxn ");
  puts_(w, "\\margl720\\margt720");
}

void header(RtfWriter* w) {
  puts_(w, "{\\rtf1\\ansi ");
  if (w->langid) putf(w, "\\deff4\\deflang%d{\\fonttbl", w->langid);
  else puts_(w, "\\deff4{\\fonttbl");
  static const char* const kFonts[] = {
      "{\\f4\\froman\\fcharset0\\fprq2 Times New Roman;}",
      "{\\f23\\froman\\fcharset204\\fprq2 Times New Roman Cyr;}",
      "{\\f21\\froman\\fcharset161\\fprq2 Times New Roman Greek;}",
      "{\\f22\\froman\\fcharset238\\fprq2 Times New Roman CE;}",
      "{\\f14\\fmodern\\fcharset0\\fprq2 Courier New;}",
      "{\\f13\\fmodern\\fcharset204\\fprq2 Courier New Cyr;}",
      "{\\f11\\fmodern\\fcharset161\\fprq2 Courier New Greek;}",
      "{\\f12\\fmodern\\fcharset238\\fprq2 Courier New CE;}",
  };
  for (const char* f : kFonts) puts_(w, f);
  puts_(w, "}");
  paper_group(w);
  puts_(w, " \\pard\\plain \\nowidctlpar\\widctlpar\\adjustright\\fs20");
  puts_(w, "\\linex0\\pard\\plain ");
}

// ---- Font sizes ----

// The letter or digit an element reads as (a-z, A-Z, 0-9), 0 for anything else.
UCOD single_letter(const RtfWriter* w, uint32_t element) {
  UCOD codes[16] = {};
  w->io.read_char(w->user, element, codes);
  const UCOD c = codes[1] == 0 ? codes[0] : 0;
  const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
  return lower || upper || digit ? c : 0;
}

// The line pitch of a zone in pixels (0 when no two neighbouring text lines show one), with
// the number of steps it was measured on and the median height of its ascender letters
// (b d h k l). The step between neighbouring text lines is the median distance between the
// bottoms of their letters that stand on the base line, each against the nearest such letter of
// the line above, so that a skewed page measures the same step as a straight one; the pitch is
// the median of the steps up to a tenth above their lower quartile (a space between paragraphs
// that is no empty line of the layout makes a longer step, and zones of short paragraphs have
// many).
struct LinePitch {
  int32_t pitch = 0, steps = 0, ascender = 0;
};
LinePitch line_pitch(const RtfWriter* w, const LayoutBlock* b) {
  constexpr int32_t kMaxSamples = 256;
  LinePitch out;
  if (!b->lines || !w->io.read_char || !w->io.read_coords) return out;
  int32_t pitches[kMaxSamples], ascenders[kMaxSamples], steps[kMaxSamples];
  // The letters on the base line of the line before and of this one: centre x and bottom y.
  int32_t prev_x[kMaxSamples], prev_y[kMaxSamples], cur_x[kMaxSamples], cur_y[kMaxSamples];
  int32_t n_pitch = 0, n_asc = 0, n_prev = 0;
  for (int32_t i = 0; i < b->line_count; ++i) {
    const LayoutLine& l = b->lines[i];
    int32_t n_cur = 0;
    for (int32_t j = 0; j < l.gap_count; ++j) {
      const UCOD c = single_letter(w, l.element[j]);
      if (c == 0) continue;
      uint16_t box[4];
      read_box(w, l.element[j], box);
      if (box[3] <= box[1]) continue;
      const bool descends = c == 'g' || c == 'j' || c == 'p' || c == 'q' || c == 'y' || c == 'J' || c == 'Q';
      if (!descends && n_cur < kMaxSamples) {
        cur_x[n_cur] = (box[0] + box[2]) / 2;
        cur_y[n_cur++] = box[3];
      }
      if ((c == 'b' || c == 'd' || c == 'h' || c == 'k' || c == 'l') && n_asc < kMaxSamples)
        ascenders[n_asc++] = box[3] - box[1];
    }
    int32_t n_steps = 0;
    for (int32_t k = 0, near = 0; k < n_cur && n_prev > 0; ++k) {
      while (near + 1 < n_prev && std::abs(prev_x[near + 1] - cur_x[k]) <= std::abs(prev_x[near] - cur_x[k])) ++near;
      steps[n_steps++] = cur_y[k] - prev_y[near];
    }
    if (n_steps >= 3 && n_pitch < kMaxSamples) {
      std::nth_element(steps, steps + n_steps / 2, steps + n_steps);
      if (steps[n_steps / 2] > 0) pitches[n_pitch++] = steps[n_steps / 2];
    }
    // A line of fewer than three such letters (an empty line, a line of signs) parts the lines.
    n_prev = n_cur >= 3 ? n_cur : 0;
    for (int32_t k = 0; k < n_prev; ++k) {
      prev_x[k] = cur_x[k];
      prev_y[k] = cur_y[k];
    }
  }
  if (n_pitch == 0) return out;
  std::sort(pitches, pitches + n_pitch);
  const int32_t low = pitches[n_pitch / 4];
  int32_t same = 0;
  while (same < n_pitch && pitches[same] * 10 <= low * 11) ++same;
  out.pitch = pitches[same / 2];
  out.steps = n_pitch;
  if (n_asc > 0) {
    std::nth_element(ascenders, ascenders + n_asc / 2, ascenders + n_asc);
    out.ascender = ascenders[n_asc / 2];
  }
  return out;
}

// The size a zone's line pitch gives, in half points at 300 dpi; 0 when it gives none. Text is
// set on a pitch of about 1.2 times its size whatever the face, while the letters of one size
// are 10 % and more wider or taller in one face than in another, so a pitch that the letters
// agree with measures a paragraph's size better than their widths. It is taken from two steps
// or more and only when the ascender letters are 0.64 to 0.80 of the size it gives, as in
// ordinary faces: double-spaced lines, lines set solid and zones of too few letters keep the
// size of the widths.
int32_t pitch_size(const LinePitch& p) {
  if (p.steps < 2 || p.ascender <= 0) return 0;
  // Size in points = pitch / 1.2 at 72 / 300 points a pixel; ascender / size in 0.64..0.80.
  if (p.ascender * 120 < 64 * p.pitch || p.ascender * 120 > 80 * p.pitch) return 0;
  return (p.pitch * 2 * 72 * 10 + 300 * 12 / 2) / (300 * 12);
}

int32_t size_of_block(const RtfWriter* w, const LayoutBlock* b) {
  const int32_t zone_w = b->xs[1] - b->xs[0];
  const int32_t zone_h = b->ys[1] - b->ys[0];
  if (b->widest_count <= 0) return ((twips(w, zone_w) / 10) * 11 + 2) / 5;
  const int32_t lines = layout_lines(b);
  const bool fixed = b->lines && lines > 0 && line_fixed(b->lines[0]);
  uint16_t first[4], last[4];
  read_box(w, b->first_of_widest, first);
  read_box(w, b->last_of_widest, last);
  const bool has_span = b->first_of_widest != kNoElement;
  const int32_t ww = b->widest_width > 0 ? b->widest_width : 1;
  int32_t size;
  if (fixed && b->pitch_count > 0) {
    size = b->pitch_total / b->pitch_count * 8 / 10;
  } else {
    const int32_t span = has_span ? last[2] - first[0] : zone_w;
    const int32_t e = b->widest_width - 12 * b->spaces_of_widest;
    if (has_span && b->word_gaps_of_widest > 0 && e > 0 && span - b->word_gaps_of_widest > 0)
      size = ((span - b->word_gaps_of_widest) * 24 + e / 2) / e;
    else
      size = (span * (fixed ? 12 : 24) + ww / 2) / ww;
  }
  if (size <= 0) size = 24;
  if (size > 30) size &= ~1;
  size = scaled(w, size);

  // Height estimate for leader lines (tables of contents), else the line-spacing bound.
  bool by_height = false;
  if (b->lines && lines > 0) {
    int32_t with_leaders = 0, tall_sum = 0, tall_lines = 0;
    for (int32_t i = 0; i < lines; ++i) {
      if (b->lines[i].leader_count > 0) ++with_leaders;
      if (b->lines[i].tallest > 0) {
        tall_sum += b->lines[i].tallest;
        ++tall_lines;
      }
    }
    if (with_leaders >= 1 && with_leaders * 4 >= lines && tall_lines > 0) {
      const int32_t h = tall_sum / tall_lines * 192 / w->resolution;
      if (h >= 10 && h <= 150) {
        size = scaled(w, h - 2);
        by_height = true;
      }
    }
  }
  // A paragraph's line pitch, where its letters agree with it, gives the size the face's widths
  // cannot; it needs no line-spacing bound.
  bool by_pitch = false;
  const LinePitch pitch = by_height ? LinePitch() : line_pitch(w, b);
  if (!by_height && !fixed) {
    const int32_t from_pitch = pitch_size(pitch);
    if (from_pitch > 0) {
      size = scaled(w, from_pitch);
      by_pitch = true;
    }
  }
  // The bound counts the lines that hold text: the empty lines of the spaces between
  // paragraphs are no text lines, and counting them gave every spaced zone a smaller size.
  // Where the lines' step is measured it takes the place of the zone's height per line: a zone
  // holds one line's height less than its lines' steps, a quarter of the step short per line in
  // a zone of two lines (a two-line title lost a quarter of its size).
  int32_t text_lines = 0;
  for (int32_t i = 0; b->lines && i < lines; ++i) text_lines += b->lines[i].chars > 0 ? 1 : 0;
  if (!by_height && !by_pitch && zone_h > 0 && ((!fixed && text_lines > 1) || (fixed && text_lines > 0))) {
    int32_t bound = scaled(w, zone_h * 24 / (text_lines * 57));
    if (pitch.pitch > 0 && !fixed && pitch.pitch * text_lines > zone_h) bound = scaled(w, pitch.pitch * 24 / 57);
    if (bound < size) size = bound;
  }

  // Fit the widest line into the zone.
  if (has_span && first[0] < last[2]) {
    int32_t per_space = size / 2;
    if (fixed) per_space = b->pitch_count > 0 ? (b->pitch_total + b->pitch_count / 2) / b->pitch_count : size;
    const int32_t allowance = per_space * b->spaces_of_widest;
    const int32_t span = last[2] - first[0];
    if (span + allowance - b->word_gaps_of_widest > zone_w + 1 && zone_w > allowance)
      size = scaled(w, ((zone_w - allowance) * 24 + ww / 2) / ww);
  }
  return rtf_snap_size(size);
}

// Lines that stand clearly taller than the rest of their zone (a title sharing a zone with
// body text) get a size of their own. The height of a line's tall letters (ascenders b d h k l,
// capitals but J and Q, digits) is their median; a line of three or more whose height is 1.25
// times the zone's (the median of all its tall letters, so the lines that hold most text) or
// more is written at the size those letters give, the ascender being 0.72 of the size as the
// pitch rule takes it, where that is above the zone's size. Other lines keep 0.
bool tall_letter(UCOD c) {
  return c == 'b' || c == 'd' || c == 'h' || c == 'k' || c == 'l' || (c >= 'A' && c <= 'Z' && c != 'J' && c != 'Q') ||
         (c >= '0' && c <= '9');
}
int32_t median(int32_t* v, int32_t n) {
  std::nth_element(v, v + n / 2, v + n);
  return v[n / 2];
}
void tall_line_sizes(const RtfWriter* w, LayoutBlock* b) {
  constexpr int32_t kMaxZone = 1024, kMaxLine = 256;
  const int32_t lines = layout_lines(b);
  if (lines < 2 || b->zone_type == 1 || !w->io.read_char || !w->io.read_coords) return;
  int32_t zone[kMaxZone], line[kMaxLine];
  int32_t n_zone = 0;
  // One read of the letters: each line's height waits in its font_size until the zone's is known.
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    int32_t n = 0;
    for (int32_t j = 0; j < l.gap_count && n < kMaxLine; ++j) {
      if (!tall_letter(single_letter(w, l.element[j]))) continue;
      uint16_t box[4];
      read_box(w, l.element[j], box);
      if (box[3] <= box[1]) continue;
      line[n++] = box[3] - box[1];
      if (n_zone < kMaxZone) zone[n_zone++] = box[3] - box[1];
    }
    l.font_size = static_cast<int16_t>(n >= 3 ? median(line, n) : 0);
  }
  const int32_t body = n_zone >= 3 ? median(zone, n_zone) : 0;
  for (int32_t i = 0; i < lines; ++i) {
    LayoutLine& l = b->lines[i];
    const int32_t h = l.font_size;
    l.font_size = 0;
    if (h <= 0 || body <= 0 || h * 100 < body * 125) continue;
    const int32_t size = rtf_snap_size((h * 200 + w->resolution / 2) / w->resolution);
    if (size > b->font_size) l.font_size = static_cast<int16_t>(size);
  }
}

// ---- Frames and zone properties ----

// The picture of a picture zone: the zone box clamped to the bitmap, whole 32-pixel words
// across; width 0 when there is no bitmap or the zone lies wholly outside it.
struct PictureBox {
  int32_t x0, width, ya, yb;
};
PictureBox picture_box(const RtfWriter* w, const LayoutBlock* b) {
  const int32_t xa = b->xs[0], ya = b->ys[0];
  const int32_t xb = b->xs[1] < w->width_px ? b->xs[1] : w->width_px;
  const int32_t yb = b->ys[1] < static_cast<int32_t>(w->rows) ? b->ys[1] : static_cast<int32_t>(w->rows);
  if (!w->bitmap || xa >= xb || ya >= yb) return {0, 0, 0, 0};
  const int32_t x0 = xa / 32 * 32;
  const int32_t width = (xb + 15) / 32 * 32 - x0;
  return {x0, width > 0 ? width : 0, ya, yb};
}

struct Body {
  LayoutWriter lw;
  const uint16_t* words;
  int32_t n;
  LayoutBlock* block = nullptr;
  int32_t cur = 0;
  int32_t font = 4;
  bool bold = false, bold2 = false, italic = false, underline = false;
  bool sep = false, hyphen = false;
  bool skip_zone = false;
  int32_t leader_left = 0;  // dot elements of an accepted leader run still to pass over
  int32_t items = 0;
  LayoutBlock* first = nullptr;
  int32_t right_indent = 0;  // twips of the last right indent written
  int32_t hanging = 0;       // twips of the last hanging indent written
};

bool plain(const RtfWriter* w) { return (w->flags & kRtfPlain) != 0; }
int32_t zone_size(const RtfWriter* w, const LayoutBlock* b) { return plain(w) ? kPlainSize : b->font_size; }
// The size of the current line: its own where it has one, else its zone's.
int32_t line_size(const RtfWriter* w, const Body* s) {
  const LayoutBlock* b = s->block;
  if (!plain(w) && b->lines && s->cur <= b->line_count && b->lines[s->cur].font_size > 0)
    return b->lines[s->cur].font_size;
  return zone_size(w, b);
}

void frame(RtfWriter* w, const LayoutBlock* b) {
  const int32_t x = twips(w, b->xs[0]), y = twips(w, b->ys[0]);
  // A picture's frame is as wide as its picture (a frame without a width clips it away).
  const int32_t width = twips(w, b->zone_type == 1 ? picture_box(w, b).width : b->xs[1] - b->xs[0]);
  if (w->flags & kRtfExact) {
    putf(w, "\\pard\\pvmrg\\phmrg\\posx%d\\posy%d ", x, y);
    if (width) putf(w, "\\absw%d \\dxfrtext72 ", width);
    else puts_(w, "\\adjustright ");
    return;
  }
  const int32_t posx = w->paper_width >= w->content_right_tw + 1440 ? x : x - 720;
  const int32_t posy = w->paper_height < w->content_bottom_tw + 720 ? y - 720 : y;
  putf(w, "\\pard\\pvmrg\\phmrg\\posx%d\\posy%d ", posx, posy);
  if (width) putf(w, "\\absw%d ", width);
  else puts_(w, "\\adjustright ");
}

int32_t script_font(const LayoutBlock* b) {
  const bool ce = b->central_european, gr = b->greek, cy = b->cyrillic;
  if (ce && !gr && !cy) return 22;
  if (gr && !ce && !cy) return 21;
  if (cy && !ce && !gr) return 23;
  return 4;
}
int32_t fixed_twin(int32_t font) {
  switch (font) {
    case 22: return 12;
    case 21: return 11;
    case 23: return 13;
    default: return 14;
  }
}

// The room a picture takes from the paragraph that starts at line `from`: when a line of the
// paragraph lies beside a picture zone (their heights overlap) and ends left of it, the pixels from the picture's left edge to the zone's right edge, so that
// the merged paragraph keeps out of the picture's frame; 0 otherwise.
int32_t picture_room(const RtfWriter* w, const Body* s, int32_t from) {
  const LayoutBlock* b = s->block;
  const int32_t lines = layout_lines(b);
  int32_t room = 0;
  for (int32_t i = from; b->lines && i < lines; ++i) {
    const LayoutLine& l = b->lines[i];
    if (i > from && (b->lines[i - 1].flags & kLineParagraphEnd)) break;
    if (l.gap_count == 0) continue;
    uint16_t first[4], last[4];
    read_box(w, l.element[0], first);
    read_box(w, l.element[l.gap_count - 1], last);
    for (const LayoutBlock* p = s->first; p; p = p->next) {
      if (p->zone_type != 1 || p == b) continue;
      const bool beside = first[1] < p->ys[1] && first[3] > p->ys[0] && last[2] <= p->xs[0] && p->xs[0] < b->xs[1];
      if (beside && b->xs[1] - p->xs[0] > room) room = b->xs[1] - p->xs[0];
    }
  }
  return room;
}

// The indents of the paragraph that starts at the current line: a hanging paragraph (a tag
// and its text) keeps its lines at the tag's stop; one beside a picture keeps out of it.
void indents(RtfWriter* w, Body* s) {
  const LayoutBlock* b = s->block;
  int32_t hang = 0;
  if (!plain(w) && !(w->flags & kRtfNoTabs) && b->lines && s->cur < layout_lines(b)) {
    const LayoutLine& l = b->lines[s->cur];
    for (int32_t g = l.gap_count - 1; (l.flags & kLineHanging) && g > 0 && !hang; --g)
      if (l.is_tab[g]) hang = twips(w, l.tab_x[g] - b->xs[0] > 0 ? l.tab_x[g] - b->xs[0] : 0);
  }
  if (hang > 0 || s->hanging > 0) putf(w, "\\li%d\\fi-%d ", hang, hang);
  s->hanging = hang;
  if (!plain(w) && (w->flags & kRtfPictures)) {
    const int32_t room = twips(w, picture_room(w, s, s->cur));
    if (room > 0 || s->right_indent > 0) putf(w, "\\ri%d ", room);
    s->right_indent = room;
  }
}

void zone_properties(RtfWriter* w, Body* s) {
  const LayoutBlock* b = s->block;
  putf(w, "\\fs%d ", zone_size(w, b));
  int32_t font = script_font(b);
  if (!plain(w) && b->lines && s->cur <= b->line_count && line_fixed(b->lines[s->cur])) font = fixed_twin(font);
  putf(w, "\\f%d ", font);
  s->font = font;
  if (!(w->flags & (kRtfPlain | kRtfNoFrames))) {
    frame(w, b);
    s->hanging = s->right_indent = 0;  // the frame's \pard cleared them
  }
  if (b->zone_type != 1) indents(w, s);
  if (b->justified && !plain(w) && !(w->flags & kRtfNoMerge)) puts_(w, "\\qj ");
}

void tab_stops(RtfWriter* w, const LayoutBlock* b, LayoutLine* l) {
  if (!(l->flags & kLineTabs) && l->leader_count == 0) return;
  const int32_t x0 = b->xs[0];
  if (l->flags & kLineTabs) {
    for (int32_t g = 0; g < l->gap_count; ++g) {
      if (!l->is_tab[g]) continue;
      int32_t p = l->tab_x[g] - x0;
      if (p < 0) p = 0;
      if (l->leaders_written < l->leader_count && l->leader_x[l->leaders_written] - x0 <= p) {
        putf(w, "\\tldot\\tx%d ", twips(w, p));
        ++l->leaders_written;
      }
      putf(w, "%s\\tx%d ", l->tab_kind[g] == 1 ? "\\tqr" : "", twips(w, p));
    }
  }
  for (; l->leaders_written < l->leader_count; ++l->leaders_written) {
    int32_t p = l->leader_x[l->leaders_written] - x0;
    putf(w, "\\tldot\\tx%d ", twips(w, p < 0 ? 0 : p));
  }
  if ((l->flags & kLineTabs) && (l->flags & kLineFarLeft) && l->gap_count > 0 && l->is_tab[0]) puts_(w, "\\tab ");
}

// ---- Pictures ----

void put_le(uint8_t* p, int32_t* k, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[(*k)++] = static_cast<uint8_t>(v >> (8 * i));
}

void put_hex(RtfWriter* w, const uint8_t* bytes, int32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  char out[2 * 160];
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    out[k++] = kDigits[bytes[i] >> 4];
    out[k++] = kDigits[bytes[i] & 15];
  }
  put(w, out, k);
}

void picture(RtfWriter* w, const LayoutBlock* b) {
  const PictureBox box = picture_box(w, b);
  if (box.width <= 0) return;
  const int32_t x0 = box.x0, width = box.width, ya = box.ya, yb = box.yb, height = yb - ya;
  const uint32_t image = static_cast<uint32_t>(width / 8) * static_cast<uint32_t>(height);
  putf(w, "{\\pict\\picscalex%d\\picscaley%d\\piccropl0\\piccropr0\\piccropt0\\piccropb0\n", 100, 100);
  putf(w, "\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\\wmetafile8\\bliptag-%d\\blipupi309 ", width * 254 / 10,
       height * 254 / 10, twips(w, width), twips(w, height), 1234);
  uint8_t h[160];
  int32_t k = 0;
  const uint32_t stretch = 38 + image / 2;
  // Header: type, header size, version, size in words, objects, largest record, parameters.
  put_le(h, &k, 1, 2), put_le(h, &k, 9, 2), put_le(h, &k, 0x0300, 2), put_le(h, &k, 72 + image / 2, 4);
  put_le(h, &k, 0, 2), put_le(h, &k, stretch, 4), put_le(h, &k, 0, 2);
  // SetMapMode, SetWindowOrg, SetWindowExt, SetStretchBltMode.
  put_le(h, &k, 4, 4), put_le(h, &k, 0x0103, 2), put_le(h, &k, 8, 2);
  put_le(h, &k, 5, 4), put_le(h, &k, 0x020B, 2), put_le(h, &k, 0, 2), put_le(h, &k, 0, 2);
  put_le(h, &k, 5, 4), put_le(h, &k, 0x020C, 2), put_le(h, &k, height, 2), put_le(h, &k, width, 2);
  put_le(h, &k, 4, 4), put_le(h, &k, 0x0107, 2), put_le(h, &k, 4, 2);
  // StretchDIB with its bitmap info: raster operation, colour use, source and destination.
  put_le(h, &k, stretch, 4), put_le(h, &k, 0x0F43, 2), put_le(h, &k, 0x00CC0020, 4), put_le(h, &k, 0, 2);
  for (int i = 0; i < 2; ++i) {
    put_le(h, &k, height, 2), put_le(h, &k, width, 2), put_le(h, &k, 0, 2), put_le(h, &k, 0, 2);
  }
  put_le(h, &k, 40, 4), put_le(h, &k, width, 4), put_le(h, &k, height, 4), put_le(h, &k, 1, 2), put_le(h, &k, 1, 2);
  put_le(h, &k, 0, 4), put_le(h, &k, image, 4), put_le(h, &k, 3780, 4), put_le(h, &k, 3780, 4);
  put_le(h, &k, 2, 4), put_le(h, &k, 2, 4), put_le(h, &k, 0, 4), put_le(h, &k, 0x00FFFFFF, 4);
  put_hex(w, h, k);
  puts_(w, "\n");
  // Rows bottom-up, each byte inverted (1 bits black become colour 0); bytes past the bitmap's
  // row are white.
  const int32_t row_bytes = width / 8, first = x0 / 8;
  for (int32_t y = yb - 1; y >= ya && !w->write_failed; --y) {
    const uint8_t* row = w->bitmap + static_cast<size_t>(y) * static_cast<size_t>(w->bytes_per_row);
    int32_t m = 0;
    for (int32_t i = 0; i < row_bytes; ++i) {
      const int32_t at = first + i;
      const uint8_t v = at < w->bytes_per_row ? row[at] : 0;
      w->row_hex[m++] = w->hex_table[2 * v];
      w->row_hex[m++] = w->hex_table[2 * v + 1];
    }
    w->row_hex[m++] = '\n';
    put(w, w->row_hex, m);
  }
  k = 0;
  put_le(h, &k, 4, 4), put_le(h, &k, 0x0107, 2), put_le(h, &k, 1, 2);
  put_le(h, &k, 3, 4), put_le(h, &k, 0, 2);
  put_hex(w, h, k);
  // The picture ends its own paragraph, so that it stays in its frame.
  puts_(w, "}\\par ");
}

// ---- Body pass ----

void put_code(RtfWriter* w, Body* s, UCOD c, bool hyphenated) {
  if (c < 1280 && !plain(w)) {
    int32_t font = 0;
    if (c >= 1025 && c <= 1119) font = 23;
    else if (c >= 897 && c <= 991) font = 21;
    else if (c >= 256 && c <= 382) font = 22;
    if (font && font != s->font) {
      putf(w, "\\f%d ", font);
      s->font = font;
    }
  }
  const bool exact = (w->flags & kRtfExact) != 0 || hyphenated;
  auto unicode = [&](int32_t code, uint8_t fallback) {
    // Without a fallback byte the count of bytes to skip is 0 for this character only.
    if (exact) putf(w, "{\\uc0\\u%d }", code);
    else putf(w, "\\u%d\\'%2x", code, fallback);
  };
  if (c == 8364) return unicode(8364, w->substitute);
  if (c >= 1280 || c == 31) return put(w, reinterpret_cast<const char*>(&w->substitute), 1);
  uint8_t byte = w->code_table ? w->code_table[c] : static_cast<uint8_t>(c < 128 ? c : 0);
  if (byte == 0) byte = c < 128 ? static_cast<uint8_t>(c) : w->substitute;
  if (byte == '{' || byte == '}' || byte == '\\') {
    const char esc[2] = {'\\', static_cast<char>(byte)};
    return put(w, esc, 2);
  }
  if (byte < 128) {
    if (c >= 128) return unicode(c, byte);
    return put(w, reinterpret_cast<const char*>(&byte), 1);
  }
  unicode(c, byte);
}

void attributes_off(RtfWriter* w, Body* s) {
  if (s->underline) puts_(w, "\\ul0 ");
  if (s->italic) puts_(w, "\\i0 ");
  if (s->bold || s->bold2) putf(w, "\\fs%d \\b0 ", line_size(w, s));
}

void attributes_on(RtfWriter* w, Body* s) {
  if (s->italic) puts_(w, "\\i ");
  if (s->bold || s->bold2) putf(w, "\\b \\fs%d ", line_size(w, s));
  if (s->underline) puts_(w, "\\ul ");
}

void body(RtfWriter* w, Body* s, LayoutBlock* first) {
  s->first = first;
  int32_t zones = 0;
  uint16_t before = 0;
  StreamWalker walk(s->words, s->n, true);
  StreamItem it;
  while (walk.next(&it) && !w->write_failed) {
    const uint16_t word_before = before;
    before = it.word;
    if (it.kind == StreamKind::ZoneStart) {
      if (s->block) attributes_off(w, s);
      if (zones++ > 0) {
        if (w->flags & (kRtfNoFrames | kRtfPlain)) puts_(w, "\\par ");
        s->block = s->block ? s->block->next : nullptr;
      } else {
        s->block = first;
      }
      ++s->items;
      s->cur = 0;
      s->sep = s->hyphen = false;
      s->leader_left = 0;
      s->skip_zone = false;
      LayoutBlock* b = s->block;
      if (!b) continue;
      if (b->zone_type == 1 && (w->flags & kRtfPictures)) {
        s->skip_zone = true;
        continue;
      }
      if (b->lines && layout_lines(b) > 0) {
        zone_properties(w, s);
        if (!(w->flags & kRtfNoTabs)) tab_stops(w, b, &b->lines[0]);
        attributes_on(w, s);
        if (line_size(w, s) != zone_size(w, b)) putf(w, "\\fs%d ", line_size(w, s));
      }
      continue;
    }
    LayoutBlock* b = s->block;
    if (!b || s->skip_zone || !b->lines || s->cur > b->line_count) continue;
    LayoutLine& l = b->lines[s->cur];
    const bool last_line = s->cur >= layout_lines(b) - 1;
    const bool attrs = !plain(w);
    switch (it.kind) {
      case StreamKind::Element: {
        ++l.written;
        ++s->items;
        if (s->leader_left > 0) {
          --s->leader_left;
          break;
        }
        UCOD codes[16];
        bool hyphenated = false;
        const int32_t nc = layout_element_codes(&s->lw, s->words, s->n, it.pos, it.value, last_line, codes, &hyphenated);
        if (hyphenated) {
          s->hyphen = true;
        } else {
          bool leader = false;
          for (int32_t r = 0; r < l.leader_count; ++r) {
            if (l.leader_start[r] == it.pos && l.leader_element[r] != 0xFFFF) {
              puts_(w, "\\tab ");
              s->leader_left = l.leader_dots[r] - 1;
              l.leader_element[r] = 0xFFFF;
              leader = true;
              break;
            }
          }
          if (leader) {
            s->sep = true;
            break;
          }
        }
        if (nc == 0 && !hyphenated) put(w, reinterpret_cast<const char*>(&w->substitute), 1);
        for (int32_t i = 0; i < nc; ++i) put_code(w, s, codes[i], hyphenated);
        s->sep = false;
        break;
      }
      case StreamKind::Space:
      case StreamKind::Gap:
      case StreamKind::Spaces: {
        if (s->sep || s->leader_left > 0) break;
        const bool tab = !(w->flags & kRtfNoTabs) && layout_gap_is_tab(&s->lw, &l, word_before);
        if (tab) {
          puts_(w, "\\tab ");
        } else if (!s->hyphen) {
          const int32_t k = it.kind == StreamKind::Spaces ? it.value : 1;
          for (int32_t i = 0; i < k; ++i) puts_(w, " ");
          if (it.kind != StreamKind::Gap) s->items += k;
        }
        s->sep = true;
        break;
      }
      case StreamKind::Unrecognised:
        put(w, reinterpret_cast<const char*>(&w->substitute), 1);
        ++s->items;
        s->sep = false;
        break;
      case StreamKind::Underline:
        if (!attrs || (w->flags & kRtfNoUnderline)) break;
        s->underline = !s->underline;
        puts_(w, s->underline ? "\\ul " : "\\ul0 ");
        break;
      case StreamKind::Italic:
        if (!attrs || (w->flags & kRtfNoItalic)) break;
        s->italic = !s->italic;
        puts_(w, s->italic ? "\\i " : "\\i0 ");
        break;
      case StreamKind::Bold:
      case StreamKind::Bold2: {
        // The two kinds toggle apart (each closes its own), and bold stays on while either is.
        if (!attrs || (w->flags & kRtfNoBold)) break;
        bool& on = it.kind == StreamKind::Bold ? s->bold : s->bold2;
        on = !on;
        const int32_t size = line_size(w, s);
        if (!on) putf(w, "\\fs%d %s", size, s->bold || s->bold2 ? "" : "\\b0 ");
        else if (it.kind == StreamKind::Bold) putf(w, "\\fs%d \\b ", size);  // bold as large as its text
        else putf(w, "\\fs%d \\b ", size <= 8 ? size + 2 : size);
        break;
      }
      case StreamKind::LineEnd: {
        int32_t size_written = line_size(w, s);
        if (!(l.flags & kLineTabs) && b->zone_flag && !(w->flags & kRtfNoTabs)) puts_(w, "\\tab ");
        if (l.flags & kLineParagraphEnd) {
          if (s->hyphen) puts_(w, "\\-");
          puts_(w, "\\par ");
          ++s->cur;
          if (!last_line && s->cur < layout_lines(b)) {
            zone_properties(w, s);
            size_written = zone_size(w, b);
          }
          --s->cur;
          ++s->items;
          puts_(w, "\n");
          s->sep = false;
        } else {
          if (!s->hyphen && !s->sep) puts_(w, " ");
          if (w->flags & kRtfNoMerge) {
            if (s->hyphen) puts_(w, "-");
            puts_(w, "\\line ");
          } else if (s->hyphen) {
            puts_(w, "\\-");
          }
          s->sep = !s->hyphen;
        }
        s->hyphen = false;
        s->leader_left = 0;
        ++s->cur;
        if (line_size(w, s) != size_written) putf(w, "\\fs%d ", line_size(w, s));
        if (s->cur < layout_lines(b) && !plain(w) && !(w->flags & kRtfNoTabs)) tab_stops(w, b, &b->lines[s->cur]);
        break;
      }
      default:
        break;
    }
  }
  if (w->flags & (kRtfNoFrames | kRtfPlain)) puts_(w, "\\par ");
  if (s->block) attributes_off(w, s);
}

}  // namespace

RtfPaper rtf_paper(int32_t width_tw, int32_t height_tw) {
  const bool landscape = width_tw >= height_tw;
  const int32_t s = landscape ? height_tw : width_tw, l = landscape ? width_tw : height_tw;
  int32_t ps = kLetterShort, pl = kLetterLong;
  if (s >= 11740 && s <= 12740 && l >= 15340 && l <= 16344) {
  } else if (s >= 11409 && s <= 12409 && l >= 16334 && l <= 17334) {
    ps = kA4Short, pl = kA4Long;
  } else if (s > 12740 || l > 16340) {
    if (s <= 12409 && l <= 17334) ps = kA4Short, pl = kA4Long;
    else ps = kA3Short, pl = kA3Long;
  }
  return landscape ? RtfPaper{pl, ps, true} : RtfPaper{ps, pl, false};
}

int32_t rtf_snap_size(int32_t size) {
  if (size < 4) return 4;
  if (size < 28) return size;
  static const int32_t kSizes[] = {16, 18, 20, 22, 24, 28, 32, 36, 40, 44, 48, 52, 56, 72, 96, 144};
  if (size > 144) return 144;
  // The largest common size not above it: a size on the list stays.
  int32_t best = 16;
  for (int32_t v : kSizes)
    if (v <= size) best = v;
  return best;
}

int32_t rtf_zone_font_size(const RtfWriter* w, const LayoutBlock* b) { return size_of_block(w, b); }

void rtf_map_sizes(LayoutBlock* first) {
  int32_t zones[256] = {}, lines[256] = {}, map[256] = {};
  int32_t count = 0;
  for (LayoutBlock* b = first; b; b = b->next, ++count) {
    if (b->font_size < 0 || b->font_size > 255) continue;
    ++zones[b->font_size];
    lines[b->font_size] += layout_lines(b);
  }
  if (count < 2) return;
  int32_t a = -1, i = -1;
  for (int32_t v = 0; v < 256; ++v) {
    if (zones[v]) {
      map[v] = v;
      if (a < 0) a = v;
      i = v;
    }
  }
  if (a < 0 || a == i) return;
  const int32_t smallest = a;
  auto next_used = [&](int32_t v) {
    for (++v; v < 256 && !zones[v]; ++v) {
    }
    return v;
  };
  auto apply = [&]() {
    for (LayoutBlock* b = first; b; b = b->next)
      if (b->font_size >= 0 && b->font_size < 256) b->font_size = static_cast<int16_t>(map[b->font_size]);
  };
  int32_t p = -1;
  if (lines[a] <= zones[a]) {
    p = a;
    a = next_used(a);
    if (a == i) return apply();
  }
  if (lines[a] <= zones[a]) {
    if (p >= 0 && a - p < 4) map[a] = map[p];
    a = next_used(a);
    if (a == i) return apply();
  }
  if (a + 1 < 256 && lines[a] * 4 < lines[a + 1]) {
    map[a] = a + 1;
    ++a;
    if (a == i) return apply();
  }
  // A group of close sizes takes the size of most of its lines (the lowest of equals): the
  // body text keeps its own size, and the groups stay in order. Larger sizes of zones of one
  // or two lines (headings, titles) keep theirs, so that they stay above the text.
  auto set_group = [&](int32_t from, int32_t to) {
    int32_t best = from;
    for (int32_t v = from; v <= to; ++v)
      if (zones[v] && lines[v] > lines[best]) best = v;
    for (int32_t v = from; v <= to; ++v)
      if (map[v] > 9 && !(v > best && lines[v] <= 2 * zones[v])) map[v] = best;
  };
  if (i - a > 4) {
    int32_t v = a;
    while (v <= i) {
      int32_t end = v;
      while (end + 1 <= i && zones[end + 1]) ++end;
      const bool last_run = end == i;
      if (end - v + 1 > 3 || last_run) {
        for (int32_t g = v; g <= end; g += 4) set_group(g, g + 3 < end ? g + 3 : end);
      } else {
        set_group(v, end);
      }
      v = next_used(end);
    }
  } else {
    set_group(a, i);
  }
  for (int32_t j = smallest + 1; j <= i - 2; ++j) {
    if (map[j] && map[j + 1] && map[j] < map[j + 1] && lines[j] < lines[j + 1] && lines[j] >= lines[j + 1] / 3 &&
        lines[j - 1] < lines[j]) {
      map[j] = map[j + 1];
      ++j;
    }
  }
  apply();
}

RtfWriter* rtf_open(const ConverterIo& io, const uint8_t* code_table, uint8_t substitute, int32_t resolution,
                    const uint8_t* bitmap, int32_t bytes_per_row, uint32_t rows) {
  if (!io.alloc || !io.free) return nullptr;
  RtfWriter* w = static_cast<RtfWriter*>(io.alloc(sizeof(RtfWriter)));
  if (!w) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof(RtfWriter));
  w->io = io;
  if (bitmap && bytes_per_row > 0) {
    w->row_hex = static_cast<char*>(io.alloc(static_cast<uint32_t>(2 * bytes_per_row + 8)));
    if (!w->row_hex) {
      io.free(w);
      return nullptr;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  for (int32_t v = 0; v < 256; ++v) {
    w->hex_table[2 * v] = kDigits[(255 - v) >> 4];
    w->hex_table[2 * v + 1] = kDigits[(255 - v) & 15];
  }
  w->code_table = code_table;
  w->substitute = substitute;
  w->resolution = resolution > 0 ? resolution : 300;
  w->bitmap = bitmap && bytes_per_row > 0 ? bitmap : nullptr;
  w->bytes_per_row = bytes_per_row > 0 ? bytes_per_row : 0;
  w->width_px = w->bytes_per_row * 8;
  w->rows = rows;
  w->langid = 1033;
  w->flags = kRtfPictures;
  w->stream = io.open ? io.open(0, 0) : nullptr;
  if (!w->stream) {
    if (w->row_hex) io.free(w->row_hex);
    io.free(w);
    return nullptr;
  }
  return w;
}

void rtf_set_option(RtfWriter* w, int32_t id, int32_t value) {
  if (!w) return;
  auto set = [&](uint32_t bit, bool on) { w->flags = on ? (w->flags | bit) : (w->flags & ~bit); };
  switch (id) {
    case 1: set(kRtfNoMerge, value == 0), set(0x1, false); break;
    case 2:
    case 3: set(kRtfNoIndents | kRtfNoTabs, value == 0); break;
    case 4: set(kRtfNoBold, value == 0); break;
    case 5: set(kRtfNoItalic, value == 0); break;
    case 6: set(kRtfNoUnderline, value == 0); break;
    case 8: set(kRtfNoFrames, value == 0); break;
    case 9: set(kRtfPlain, value == 0); break;
    case 10: set(kRtfExact, (value & 1) != 0); break;
    case 11: w->langid = static_cast<uint16_t>(value); break;
    case 12: set(kRtfPictures, (value & 1) != 0); break;
    default: break;
  }
}

int32_t rtf_write_page(RtfWriter* w, const uint16_t* block, uint32_t block_words, int32_t user) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  if (!w || user == 0 || !stream_words(block, block_words, &words, &n)) return -1;
  w->user = user;
  w->write_failed = false;
  Body s;
  s.lw.io = w->io;
  s.lw.user = user;
  s.lw.rtf = true;
  s.lw.no_indents = (w->flags & kRtfNoIndents) != 0;
  s.lw.no_tab_stops = (w->flags & kRtfNoTabs) != 0;
  s.lw.plain_text = plain(w);
  s.words = words;
  s.n = n;
  LayoutBlock* first = layout_collect(&s.lw, words, n);
  if (!first) return 0;

  // Paper from the page size; the content extents; pass 2 of every block.
  const RtfPaper paper = rtf_paper(twips(w, w->width_px), twips(w, static_cast<int32_t>(w->rows)));
  w->paper_width = paper.width;
  w->paper_height = paper.height;
  if (paper.landscape) w->flags |= kRtfLandscape;
  else w->flags &= ~kRtfLandscape;
  w->content_right = w->content_bottom = 0;
  for (LayoutBlock* b = first; b; b = b->next) {
    if (b->xs[1] > w->content_right) w->content_right = b->xs[1];
    if (b->ys[1] > w->content_bottom) w->content_bottom = b->ys[1];
  }
  w->content_right_tw = static_cast<uint16_t>(twips(w, w->content_right));
  w->content_bottom_tw = static_cast<uint16_t>(twips(w, w->content_bottom));
  for (LayoutBlock* b = first; b; b = b->next) layout_analyse(&s.lw, words, b);
  layout_page_pitch(first);

  // Output position: a new document, or a section over the closing brace of the one there.
  w->io.seek(w->stream, 0, 2);
  if (w->io.tell(w->stream) >= 1) {
    w->io.seek(w->stream, -1, 2);
    puts_(w, (w->flags & (kRtfNoFrames | kRtfPlain)) ? "\\page" : "\\page\\sect");
    paper_group(w);
    puts_(w, "\\pard\\fs20 { \\par}\\pard");
  } else {
    header(w);
  }

  for (LayoutBlock* b = first; b; b = b->next) b->font_size = static_cast<int16_t>(size_of_block(w, b));
  rtf_map_sizes(first);
  for (LayoutBlock* b = first; b; b = b->next) tall_line_sizes(w, b);

  body(w, &s, first);
  // Pictures come after the text: a word processor draws later frames over earlier ones, and
  // a text zone that reaches over a picture would hide it.
  if (w->flags & kRtfPictures) {
    for (LayoutBlock* b = first; b; b = b->next) {
      if (b->zone_type != 1) continue;
      b->font_size = 20;
      s.block = b;
      s.cur = 0;
      zone_properties(w, &s);
      if (w->bitmap) picture(w, b);
    }
  }
  puts_(w, "{\\pard\\par}}");
  layout_free(&s.lw, first);
  if (w->write_failed) return exp_fail_page(kOutErrOpen);
  return s.items;
}

void rtf_close(RtfWriter* w) {
  if (!w) return;
  if (w->io.close && w->stream) w->io.close(w->stream);
  if (w->row_hex) w->io.free(w->row_hex);
  w->io.free(w);
}
