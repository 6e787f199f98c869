// The plain-text walk of a laid-out page (see text_walk.h).
#include "app/output/text_walk.h"

#include "app/output/stream_walk.h"
#include "engine/base/cvt_table.h"

// Turns a word stream into sink calls by moving two cursors together: the walker yields items
// while b and cur name the block and line they belong to. A zone start moves to the next block and
// a line end to the next line, so the words must be the ones the blocks were laid out from. Two
// flags carry state between items: sep means a blank is already settled, and hyphen that an
// element on this line was cut at its hyphen.
int32_t text_walk(const LayoutWriter* w, const uint16_t* words, int32_t n, LayoutBlock* first,
                  const TextWalkOptions& options, TextSink* sink) {
  for (LayoutBlock* b = first; b; b = b->next)
    for (int32_t i = 0; b->lines && i <= b->line_count; ++i) b->lines[i].written = 0;
  LayoutBlock* b = nullptr;
  int32_t items = 0, zones = 0, cur = 0;
  bool sep = false, hyphen = false;
  uint16_t before = 0;
  StreamWalker walk(words, n, true);
  StreamItem it;
  while (walk.next(&it) && !sink->failed()) {
    const uint16_t word_before = before;
    before = it.word;
    if (it.kind == StreamKind::ZoneStart) {
      if (zones++ > 0) sink->zone_break();
      b = b ? b->next : first;
      ++items;
      cur = 0;
      sep = hyphen = false;
      continue;
    }
    if (!b || !b->lines || cur > b->line_count) continue;
    LayoutLine& l = b->lines[cur];
    const bool last_line = cur >= layout_lines(b) - 1;
    switch (it.kind) {
      case StreamKind::Element: {
        UCOD codes[16];
        bool cut = false;
        const int32_t nc = layout_element_codes(w, words, n, it.pos, it.value, last_line, codes, &cut);
        hyphen = hyphen || cut;
        // No codes while cut is set does not mean an empty element, so no substitute is written
        // then.
        if (nc == 0 && !cut) sink->code(options.substitute);
        for (int32_t i = 0; i < nc; ++i) sink->code(codes[i] == kUcodSubstitute ? options.substitute : codes[i]);
        ++l.written;
        ++items;
        sep = false;
        break;
      }
      case StreamKind::Space:
      case StreamKind::Gap:
      case StreamKind::Spaces: {
        // Space, Space, Spaces(3) therefore come out as a single blank, since the first one sets
        // sep.
        if (sep) break;
        if (options.tabs && layout_gap_is_tab(w, &l, word_before)) {
          sink->tab(l, l.written);
        } else if (!hyphen) {
          const int32_t k = it.kind == StreamKind::Spaces ? it.value : 1;
          for (int32_t i = 0; i < k; ++i) sink->space();
          if (it.kind != StreamKind::Gap) items += k;
        }
        sep = true;
        break;
      }
      case StreamKind::Unrecognised:
        sink->code(options.substitute);
        ++items;
        sep = false;
        break;
      case StreamKind::LineEnd:
        if (!(l.flags & kLineTabs) && b->zone_flag && options.tabs) sink->tab(l, -1);
        if (l.flags & kLineParagraphEnd) {
          sink->paragraph_end();
          ++items;
          sep = false;
        } else {
          if (!hyphen && !sep) sink->space();
          if (!options.merge_lines) {
            sink->line_break(hyphen);
            sep = false;
          } else {
            // A merged line end counts as the blank, so one opening the next line adds nothing;
            // after a cut the word can go on directly.
            sep = !hyphen;
          }
        }
        hyphen = false;
        ++cur;
        break;
      default:
        break;
    }
  }
  return items;
}
