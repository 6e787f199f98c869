// Word spaces found as channels of white through a zone's lines. A table's column holds short
// lines ("O (08/13/2015)", "E (07/15/2015)") whose own gap histogram cannot tell the one word
// space from the loose gaps of tabular figures (a space of 8 pixels among figure gaps of up to
// 7), while the column sets every space at one place: the white between the letter and the
// bracket runs straight down through all its lines. Method: the zone's letter gap is the
// median of its lines' positive gaps; for each gap of a line wider than twice that, the white
// it leaves is narrowed by the gap of every other line whose items reach over it on both sides,
// and it is a channel when every such line leaves white there, three lines at least, and the
// white left stays twice the letter gap wide or more. Figures of a column stand aligned too, and
// where every line holds a 1 at one place the white beside it runs down the column: a gap
// between figures (or their points and commas), or beside a stroke or a mark (set with
// bearings wide for their ink: "1.8.1." over "1.8.2."), is never a channel. Prose lines seldom
// reach over one place of white three times running.
#include "engine/zonereader/zr_space_channel.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMinLines = 3;  // lines a channel runs through, at least

struct White {
  int32_t from, to;  // columns from..to-1
};

// The item's code on the side of a gap: its last when `last`, else its first (0 for none).
UCOD side_code(const CharRecord* c, bool last) {
  int32_t n = 0;
  while (n < kCharTextSize && c->text[n]) ++n;
  return n == 0 ? 0 : c->text[last ? n - 1 : 0];
}
bool figure(UCOD u) { return (u >= '0' && u <= '9') || u == '.' || u == ','; }
// Strokes and marks are set with bearings wide for their ink, and a column of them ("1.",
// "l.") leaves white beside them all the way down.
bool narrow_mark(UCOD u) { return u && u < 128 && std::strchr("lI1|ij.,:;'\"!", static_cast<char>(u)); }

}  // namespace

std::vector<const CharRecord*> zr_space_channels(const std::vector<std::vector<const CharRecord*>>& lines) {
  std::vector<const CharRecord*> parted;
  if (static_cast<int32_t>(lines.size()) < kMinLines) return parted;
  std::vector<int32_t> gaps;
  for (const auto& line : lines)
    for (size_t k = 1; k < line.size(); ++k)
      if (line[k]->gap > 0) gaps.push_back(line[k]->gap);
  if (gaps.empty()) return parted;
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  const int32_t wide = 2 * gaps[gaps.size() / 2];
  for (size_t li = 0; li < lines.size(); ++li) {
    const auto& line = lines[li];
    for (size_t k = 1; k < line.size(); ++k) {
      const UCOD before = side_code(line[k - 1], true), after = side_code(line[k], false);
      if ((figure(before) && figure(after)) || narrow_mark(before) || narrow_mark(after)) continue;
      White w{line[k - 1]->x1, line[k]->x0};
      if (w.to - w.from < wide || line[k]->gap < wide) continue;
      int32_t through = 1;
      bool open = true;
      for (size_t mi = 0; mi < lines.size() && open; ++mi) {
        const auto& other = lines[mi];
        if (mi == li || other.empty() || other.front()->x0 >= w.from || other.back()->x1 <= w.to) continue;
        // The other line's gap that overlaps the white most.
        White best{0, 0};
        for (size_t j = 1; j < other.size(); ++j) {
          const White o{std::max(w.from, static_cast<int32_t>(other[j - 1]->x1)),
                        std::min(w.to, static_cast<int32_t>(other[j]->x0))};
          if (o.to - o.from > best.to - best.from) best = o;
        }
        if (best.to - best.from < wide) open = false;
        else w = best, ++through;
      }
      if (open && through >= kMinLines) parted.push_back(line[k]);
    }
  }
  return parted;
}
