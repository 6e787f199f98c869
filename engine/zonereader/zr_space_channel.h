// Word spaces found as channels of white through a zone's lines (see zr_space_channel.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/records/result_records.h"

// The zone's lines, each as its items left to right (CharRecord.gap: the gap to the item
// before). The items that a channel parts from the item before them: a gap of a line, wider
// than twice the zone's letter gap, that every line reaching over it on both sides (three
// lines at least, this one among them) also leaves white, each by a gap of that width, so
// that the white runs through them all as down a table's column.
std::vector<const CharRecord*> zr_space_channels(const std::vector<std::vector<const CharRecord*>>& lines);
