// A readable account of a laid-out page, for tests and the layout measure: per block and line
// the flags, the gaps with their tab kind and stop, and the leader runs; and the page as a
// reader of a written file sees it, walked the way the text writer walks it with lines merged
// (one paragraph per line, a TAB at each tab gap, a word broken by a line-end hyphen joined,
// an empty line between zones).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/output/layout_rebuild.h"

// One line per block ("block <k> ...") and per line ("  line <i> ..."), with its gaps and
// leader runs.
std::string layout_dump(const LayoutWriter* w, const LayoutBlock* first);
// The page as read from the written file, in UTF-8 with "\n" line ends. Resets and advances
// the lines' written counts as a writer does. With tab_stops, the stop of each TAB written, in
// order: tab_x, plus 0x10000 for a right stop; -1 for a TAB without a stop (a line end in a
// marked zone).
std::string layout_reader_text(const LayoutWriter* w, const uint16_t* words, int32_t n, LayoutBlock* first,
                               std::vector<int32_t>* tab_stops = nullptr);
