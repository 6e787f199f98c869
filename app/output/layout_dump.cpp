// The layout dump and the reader's view of a laid-out page (see layout_dump.h). The reader's
// view walks the stream once with a block and line cursor, asks the gap query at each blank
// and the hyphen look-ahead at each element ending in "-", as the formatted text writer does.
#include "app/output/layout_dump.h"

#include <cstdio>

#include "app/output/stream_walk.h"
#include "app/output/text_walk.h"
#include "engine/base/ucod.h"

namespace {

// Turns a laid-out page into text in two independent ways. layout_dump prints the stored fields of
// each block and line directly and changes nothing. layout_reader_text instead hands text_walk a
// sink that collects characters, tabs and breaks, so its result shows the decisions of the walk
// and not just the stored data. Both append to a local string and return it.
void put_utf8(std::string* out, uint32_t c) {
  if (c == 0) return;
  uint8_t b[3];
  out->append(reinterpret_cast<const char*>(b), size_t(ucod_utf8(c, b)));
}

// The arguments are passed as long long, so a format may use only %lld, up to four times; unused
// trailing arguments are ignored. Output beyond 127 characters is cut off by snprintf.
void appendf(std::string* out, const char* fmt, long long a, long long b = 0, long long c = 0, long long d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  *out += buf;
}

std::string flag_text(uint32_t f) {
  std::string s;
  if (f & kLineCapital) s += " capital";
  if (f & kLineSentenceEnd) s += " sentence-end";
  if (f & kLineTabs) s += " tabs";
  if (f & kLineParagraphEnd) s += " paragraph-end";
  if (f & kLineHanging) s += " hanging";
  if (f & kLineFarLeft) s += " far-left";
  if (f & kLineFarLeftBlank) s += " far-left-blank";
  s += (f & kLinePitchMask) == kLineFixed ? " fixed" : " proportional";
  return s;
}

}  // namespace

std::string layout_dump(const LayoutWriter* w, const LayoutBlock* first) {
  (void)w;
  std::string out;
  int32_t k = 0;
  for (const LayoutBlock* b = first; b; b = b->next, ++k) {
    // This is 0 for a block whose lines were not filled, so the loop below never touches a null
    // line array.
    const int32_t lines = layout_lines(b);
    appendf(&out, "block %lld words %lld-%lld lines %lld", k, b->first_word, b->end_word, lines);
    appendf(&out, " type %lld justified %lld widest %lld/%lld", b->zone_type, b->justified, b->widest_width,
            b->widest_count);
    out += b->lines ? "\n" : " not-analysed\n";
    for (int32_t i = 0; i < lines; ++i) {
      const LayoutLine& l = b->lines[i];
      appendf(&out, "  line %lld words %lld-%lld chars %lld", i, l.first_word, l.last_word, l.chars);
      appendf(&out, " width %lld right-gap %lld left-indent %lld mcw %lld", l.width, l.right_gap, l.left_indent,
              l.mean_char_width);
      out += flag_text(l.flags);
      out += "\n";
      if (l.gap_count > 0) {
        out += "    gaps";
        for (int32_t g = 0; g < l.gap_count; ++g) {
          appendf(&out, " %lld:%lld", g, l.gap[g]);
          if (l.after_blank[g]) out += "b";
          // is_tab, tab_kind and tab_x are looked at only when the line carries the tab flag.
          if ((l.flags & kLineTabs) && l.is_tab[g]) {
            out += l.tab_kind[g] ? "[R@" : "[L@";
            appendf(&out, "%lld]", l.tab_x[g]);
          }
        }
        out += "\n";
      }
      for (int32_t r = 0; r < l.leader_count; ++r)
        appendf(&out, "    leader start %lld dots %lld x %lld\n", l.leader_start[r], l.leader_dots[r], l.leader_x[r]);
    }
  }
  return out;
}

std::string layout_reader_text(const LayoutWriter* w, const uint16_t* words, int32_t n, LayoutBlock* first,
                               std::vector<int32_t>* tab_stops) {
  // The reader's view: UTF-8 with "\n" breaks, an empty line between zones.
  class Reader : public TextSink {
   public:
    explicit Reader(std::vector<int32_t>* stops) : stops_(stops) {}
    void code(UCOD c) override { put_utf8(&out, c); }
    void tab(const LayoutLine& l, int32_t gap) override {
      out += "\t";
      // The kind is packed above the low 16 bits: a right stop at 1200 becomes 66736, a left one
      // stays 1200. A negative gap has no entry in the line's arrays, so it must not be used as an
      // index.
      if (stops_) stops_->push_back(gap < 0 ? -1 : l.tab_x[gap] | (l.tab_kind[gap] ? 0x10000 : 0));
    }
    void space() override { out += " "; }
    // The hyphen taken off the word by the look-ahead is put back when the line is really broken
    // there.
    void line_break(bool hyphen) override { out += hyphen ? "-\n" : "\n"; }
    void paragraph_end() override { out += "\n"; }
    void zone_break() override { out += "\n"; }
    std::string out;

   private:
    std::vector<int32_t>* stops_;
  } reader(tab_stops);
  text_walk(w, words, n, first, TextWalkOptions{}, &reader);
  return reader.out;
}
