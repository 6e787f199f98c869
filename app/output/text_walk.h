// The walk of a laid-out page as plain text, shared by the Unicode text writer and the reader's
// view of the layout dump: zones as blocks separated by a break, paragraphs as lines, tab
// gaps as TABs, runs of blanks as one blank (or the spaces of a 0x95nn word), unrecognised
// characters and empty elements as the substitution character, and a word broken by a hyphen
// at a line end joined when lines are merged.
//
// Method: one StreamWalker pass with a block and line cursor over the blocks of layout_page;
// the gap query (layout_gap_is_tab) at each blank and the hyphen look-ahead at each element
// ending in "-". What the text becomes is the sink's business: it gets characters, TABs,
// spaces and the three kinds of break.
#pragma once
#include <cstdint>

#include "app/output/layout_rebuild.h"

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void code(UCOD c) = 0;
  // A TAB at the gap of a line, or at its end (gap -1) in a marked zone.
  virtual void tab(const LayoutLine& line, int32_t gap) = 0;
  virtual void space() = 0;
  // A line end inside a paragraph with lines not merged (hyphen: the word was broken).
  virtual void line_break(bool hyphen) = 0;
  virtual void paragraph_end() = 0;
  virtual void zone_break() = 0;
  // Whether the sink stops the walk (a write failed).
  virtual bool failed() const { return false; }
};

struct TextWalkOptions {
  bool merge_lines = true;
  bool tabs = true;          // tabs from gaps and at line ends of marked zones
  UCOD substitute = '?';
};

// Walks the words over the blocks; the written counts of the lines restart. The items
// written: elements, separators (0x81FE, each space of 0x95nn), unrecognised characters,
// paragraph ends and zone starts.
int32_t text_walk(const LayoutWriter* w, const uint16_t* words, int32_t n, LayoutBlock* first,
                  const TextWalkOptions& options, TextSink* sink);
