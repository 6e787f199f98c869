// The RTF writer: one page's result stream as RTF, either a new document or one more section
// appended to the document already in the output.
//
// Method: the page layout is rebuilt (layout_rebuild.h); a paper size is guessed from the page
// size in twips; every zone gets a font size estimated from its line pitch where its letters'
// heights agree with it, else from its widest line (then mapped across zones and snapped to
// common sizes) and becomes a frame at its place on the paper;
// picture zones become hex metafiles of the page bitmap; one walk over the words then writes
// text with attributes, fonts by script, tabs with their stops, dotted leaders, line and
// paragraph ends. A later page seeks back onto the closing brace of the document and writes
// a section break there. Every write is checked: a short write fails the page.
#pragma once
#include <cstdint>

#include "app/output/converter_io.h"

// Option bits of RtfWriter::flags.
constexpr uint32_t kRtfNoMerge = 0x100;      // each line end is a line break
constexpr uint32_t kRtfNoIndents = 0x2;
constexpr uint32_t kRtfNoTabs = 0x4;         // no tab stops, no tabs from gaps
constexpr uint32_t kRtfNoBold = 0x8;
constexpr uint32_t kRtfNoItalic = 0x10;
constexpr uint32_t kRtfNoUnderline = 0x20;
constexpr uint32_t kRtfNoFrames = 0x40;      // a zone change is a paragraph end
constexpr uint32_t kRtfPlain = 0x80;         // fixed size, no attributes, no frames, no tab stops
constexpr uint32_t kRtfLandscape = 0x200;
constexpr uint32_t kRtfExact = 0x400;        // Unicode without fallback bytes; exact frames
constexpr uint32_t kRtfPictures = 0x800;

struct RtfWriter {
  ConverterIo io;
  void* stream;
  int32_t user;
  const uint8_t* code_table;   // UCOD -> byte of the output code page (first 1280 bytes)
  char text[4096];             // formatting buffer
  char* row_hex;               // 2 * bytes_per_row + 8 bytes, with a bitmap
  char hex_table[513];         // two lower-case hex digits of 255 - v for each byte v
  uint8_t substitute;
  int32_t resolution;
  uint32_t flags;
  const uint8_t* bitmap;       // top row of the page bitmap (1 bits black), or null
  int32_t bytes_per_row;
  int32_t width_px;
  uint32_t rows;
  int32_t paper_height, paper_width;  // twips
  uint16_t content_right, content_bottom;
  uint16_t content_right_tw, content_bottom_tw;
  uint16_t langid;
  bool write_failed;           // a write of this page came back short
};

// The writer over the ten slots, or null when memory or open fails (all freed). bitmap may
// be null (no pictures); resolution 0 is taken as 300.
RtfWriter* rtf_open(const ConverterIo& io, const uint8_t* code_table, uint8_t substitute, int32_t resolution,
                    const uint8_t* bitmap, int32_t bytes_per_row, uint32_t rows);
// Options 1-6 and 8-12 (see the flag bits); other ids and a null writer are ignored.
void rtf_set_option(RtfWriter* w, int32_t id, int32_t value);
// Writes the page of a result block (word 0 the count, word 1 ignored, then the words). The
// items written; 0 for a page without zones (nothing written); -1 when the writer, the user
// value or the stream is missing, or when a write fails (reported; sticky error 36).
int32_t rtf_write_page(RtfWriter* w, const uint16_t* block, uint32_t block_words, int32_t user);
void rtf_close(RtfWriter* w);

// Paper of a page of width x height twips: Letter, A4 or A3 (portrait sizes in twips).
struct RtfPaper {
  int32_t width, height;
  bool landscape;
};
RtfPaper rtf_paper(int32_t width_tw, int32_t height_tw);
// The font size of a zone (half points) before the mapping across zones.
struct LayoutBlock;
int32_t rtf_zone_font_size(const RtfWriter* w, const LayoutBlock* b);
// Maps the zones' sizes across the page (at least two zones).
void rtf_map_sizes(LayoutBlock* first);
// Snaps a size to the list of common sizes.
int32_t rtf_snap_size(int32_t size);
