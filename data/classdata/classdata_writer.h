// Writer of the classifier data format: file header, font-table and field-font sections
// with their glyph records (rows XOR-ed with the row above, coded as one T.4 modified
// Huffman line), class trees with cell lists, and the trailer of language tables.
// Numbers are big-endian except the section-record magic (little-endian).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace classdata {

struct Glyph {
  std::string name;           // up to 4 ASCII characters
  int32_t width = 0;          // pixels
  int32_t height = 0;         // rows
  uint8_t style = 0;          // style bits 0..3
  std::vector<uint8_t> rows;  // height x ceil(width / 8) bytes, bit 7 leftmost, 1 ink
};

struct TreeNode {
  int32_t first = -1, second = -1;  // children, -1 for a leaf
  std::vector<int32_t> cells;       // cost-map cells charged at this node (any order)
};

// A class tree: nodes 0..K-1 are the leaves of classes 0..K-1, parents come after their
// children and the last node is the root. Parent and next links are derived.
struct Tree {
  std::vector<TreeNode> nodes;
};

enum class SectionKind { kFontTables, kFieldFont };

struct Section {
  SectionKind kind = SectionKind::kFontTables;
  bool pairs = false;     // two glyph records a class
  uint8_t kind_flags = 0; // 0 main, 4 marks, 8 wide, 16, 32; bit 0 derived plane by cross
  uint8_t extra = 0;
  std::vector<Glyph> glyphs;
  // One tree per distinct grid (height, width) in the order of first occurrence; left
  // empty, balanced trees with empty cell lists are written.
  std::vector<Tree> trees;
};

struct Trailer {
  int32_t flag = 0;  // 1 for the cheque fonts
  std::vector<std::array<int8_t, 1280>> tables;  // 6 general tables, then 3 per group
};

struct File {
  std::vector<Section> sections;
  Trailer trailer;
};

// Where the writer put things, for tests that alter single fields.
struct Layout {
  std::vector<size_t> section_headers;
  std::vector<size_t> section_records;
  std::vector<size_t> glyph_records;  // every glyph record of the file, in order
  std::vector<size_t> trees;          // every class tree header, in order
  size_t trailer = 0;
};

// The bitmap of a glyph coded for storage: rows XOR-ed, then one MH line.
std::vector<uint8_t> encode_glyph_bitmap(const std::vector<uint8_t>& rows, int32_t width,
                                         int32_t height);
// One line of T.4 modified Huffman code for `pixels` bits (bit 7 of a byte leftmost).
std::vector<uint8_t> encode_mh_line(const uint8_t* bits, int32_t pixels);

// A tree over `classes` leaves made by joining neighbours pairwise, level by level.
Tree balanced_tree(int32_t classes);

// Serialises a file; false (with a reason) when a section's trees do not match its grids
// or a count does not fit its field. Limits of the reader (glyph size, coded length,
// table and name counts) are not enforced, so that tests can write files it must refuse.
bool write_file(const File& file, std::vector<uint8_t>* out, Layout* layout = nullptr,
                std::string* why = nullptr);

// Checks a file against the reader's limits: glyphs of font-table sections 1..32 wide and
// 1..80 high, coded and decoded bitmaps at most 1004 bytes (field font 204), names
// that parse, at most 32 font tables, a trailer of 6 + 3n tables. Empty when sound.
std::string check_limits(const File& file);

}  // namespace classdata
