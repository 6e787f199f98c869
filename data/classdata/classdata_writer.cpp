/*
 * Serialises a set of glyph sections and a trailer into one big-endian byte stream. For each
 * section write_file emits a 12-byte tag, a record header and the glyph records, then, for
 * sections that are not field fonts, one search tree per distinct grid size; the trailer tables
 * close the stream. Bitmaps are coded as row differences and cell lists as byte offsets, both by
 * helpers that append to or return plain byte vectors. write_file tests only the counts and tree
 * links it needs itself and does not call check_limits, which holds the size, name and table
 * limits, so a caller needs both results.
 */
#include "data/classdata/classdata_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "engine/classifier/glyph_names.h"
#include "engine/base/ucod.h"
#include "engine/bits/t4_codes.h"

namespace classdata {

// The engine numbers tree nodes with signed 16-bit indices: a table's tree of 2n - 1
// nodes holds at most 16384 classes.
constexpr int32_t kMaxTreeNodes = 32767;

namespace {

class BitWriter {
 public:
  // Appends the low `length` bits, highest first. A zero byte is added whenever the last one is
  // full, so unused bits at the end stay 0: 101 followed by 11 gives the byte 10111000, 0xB8.
  void put(uint32_t bits, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) {
      if (used_ % 8 == 0) out_.push_back(0);
      if ((bits >> i) & 1u) out_.back() |= static_cast<uint8_t>(0x80u >> (used_ % 8));
      ++used_;
    }
  }
  // Ends the use of this writer: the bytes are moved out but used_ keeps its count, so a later put
  // could look for a partly filled byte that is gone.
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  int64_t used_ = 0;
};

// Keeps only the low 16 bits, so larger values must be refused beforehand; a link of -1 comes out
// as FF FF.
void be16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v >> 8));
  o.push_back(static_cast<uint8_t>(v));
}
void be32(std::vector<uint8_t>& o, uint32_t v) {
  be16(o, v >> 16);
  be16(o, v & 0xFFFF);
}
void text(std::vector<uint8_t>& o, const char* s, size_t n) { o.insert(o.end(), s, s + n); }
void zeros(std::vector<uint8_t>& o, size_t n) { o.insert(o.end(), n, 0); }

bool get_bit(const uint8_t* bits, int32_t i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1; }

// Grids of a font-table section in order of first occurrence, with their class counts.
std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> section_grids(const Section& s) {
  std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> grids;
  // In a pair section two neighbouring records form one class, and the first of them decides its
  // grid. A single record left at the end is not counted.
  const size_t step = s.pairs ? 2 : 1;
  for (size_t i = 0; i + step - 1 < s.glyphs.size(); i += step) {
    const std::pair<int32_t, int32_t> g{s.glyphs[i].height, s.glyphs[i].width};
    auto it = std::find_if(grids.begin(), grids.end(), [&](const auto& e) { return e.first == g; });
    if (it == grids.end()) grids.push_back({g, 1});
    else ++it->second;
  }
  return grids;
}

void write_glyph(std::vector<uint8_t>& o, const Glyph& g) {
  // The name field is exactly four bytes, padded with spaces and cut if longer. With the fields
  // below, 22 bytes precede the coded bitmap, whose length is the last of them.
  char name[4] = {' ', ' ', ' ', ' '};
  std::memcpy(name, g.name.data(), std::min<size_t>(4, g.name.size()));
  text(o, name, 4);
  zeros(o, 4);
  be16(o, static_cast<uint32_t>(g.width));
  be16(o, static_cast<uint32_t>(g.height));
  zeros(o, 2);
  o.push_back(g.style);
  zeros(o, 5);
  const std::vector<uint8_t> coded = encode_glyph_bitmap(g.rows, g.width, g.height);
  be16(o, static_cast<uint32_t>(coded.size()));
  o.insert(o.end(), coded.begin(), coded.end());
}

// Codes cells as byte offsets from a base that moves only in steps of 254, not from the previous
// cell. 254 means "advance the base", 255 ends the list: cells 3, 5, 300 become 3, 5, 254, 46,
// 255. Sorting is needed because the base can't go back; an empty list is the lone 255.
std::vector<uint8_t> cell_list(std::vector<int32_t> cells) {
  std::sort(cells.begin(), cells.end());
  std::vector<uint8_t> out;
  int32_t base = 0;
  for (int32_t c : cells) {
    while (c - base >= 254) {
      out.push_back(254);
      base += 254;
    }
    out.push_back(static_cast<uint8_t>(c - base));
  }
  out.push_back(255);
  return out;
}

bool write_tree(std::vector<uint8_t>& o, const Tree& t, int32_t grid_cells, std::string* why) {
  const int32_t m = static_cast<int32_t>(t.nodes.size());
  if (m < 1 || m > kMaxTreeNodes) {
    if (why) *why = "tree node count out of range";
    return false;
  }
  std::vector<int32_t> parent(m, -1), next(m, -1);
  // Runs from the last node down because a node's own `next` must be known before its second child
  // inherits it. This relies on every parent having a higher index than its children, with the
  // root last, as balanced_tree builds them.
  for (int32_t p = m - 1; p >= 0; --p) {
    const TreeNode& n = t.nodes[p];
    if (n.first < 0) continue;
    if (n.first >= m || n.second < 0 || n.second >= m) {
      if (why) *why = "tree child out of range";
      return false;
    }
    parent[n.first] = parent[n.second] = p;
    // `next` is where the walk goes once a subtree is finished: from the first child to its
    // sibling, from the second to whatever follows the parent. With leaves 0, 1, 2, node 3 = (0,
    // 1) and root 4 = (3, 2), next[0] = 1 and next[1] = 2, and the walk is 4, 3, 0, 1, 2.
    next[n.first] = n.second;
    next[n.second] = next[p];
  }
  // The lists lie in the order a search walks the nodes (pre-order), so that the reader,
  // which builds its walk in that order, reads them front to back.
  std::vector<int32_t> order;
  std::vector<uint8_t> placed(static_cast<size_t>(m), 0);
  // The `placed` test ends the walk if links lead back to a node already visited, so a malformed
  // tree can't loop forever.
  for (int32_t n = m - 1; n != -1 && static_cast<int32_t>(order.size()) < m && !placed[n];
       n = t.nodes[n].first >= 0 ? t.nodes[n].first : next[n]) {
    order.push_back(n);
    placed[n] = 1;
  }
  // Nodes the walk did not reach still get a list, so that every node record has a valid offset.
  for (int32_t i = 0; i < m; ++i)
    if (!placed[i]) order.push_back(i);
  std::vector<uint8_t> cells;
  std::vector<uint32_t> offsets(m);
  for (int32_t i : order) {
    // Offsets count from the start of the cell data, which follows the 32-byte tree header and the
    // 12-byte node records.
    offsets[i] = static_cast<uint32_t>(cells.size());
    const std::vector<uint8_t> l = cell_list(t.nodes[i].cells);
    cells.insert(cells.end(), l.begin(), l.end());
  }
  be16(o, static_cast<uint32_t>(grid_cells));
  be16(o, 0);
  be16(o, static_cast<uint32_t>(m));
  be16(o, static_cast<uint32_t>(m));
  be32(o, 0);
  be32(o, static_cast<uint32_t>(cells.size()));
  zeros(o, 16);
  for (int32_t i = 0; i < m; ++i) {
    be32(o, offsets[i]);
    be16(o, static_cast<uint16_t>(t.nodes[i].first));
    be16(o, static_cast<uint16_t>(t.nodes[i].second));
    be16(o, static_cast<uint16_t>(parent[i]));
    be16(o, static_cast<uint16_t>(next[i]));
  }
  o.insert(o.end(), cells.begin(), cells.end());
  return true;
}

}  // namespace

std::vector<uint8_t> encode_mh_line(const uint8_t* bits, int32_t pixels) {
  BitWriter w;
  auto put = [&](const T4Code& c) { w.put(c.bits, c.length); };
  int32_t x = 0;
  int32_t colour = 0;
  while (x < pixels) {
    int32_t run = 0;
    while (x + run < pixels && get_bit(bits, x + run) == (colour == 1)) ++run;
    // Runs alternate starting with colour 0, so a line whose first pixel is set opens with a run
    // of length 0: 11100000 is coded as runs 0, 3, 5.
    t4_encode_run(colour, run, put);
    x += run;
    colour ^= 1;
  }
  if (pixels == 0) t4_encode_run(0, 0, put);
  return w.take();
}

std::vector<uint8_t> encode_glyph_bitmap(const std::vector<uint8_t>& rows, int32_t width,
                                         int32_t height) {
  const int32_t row_bytes = (width + 7) / 8;
  const size_t bytes = static_cast<size_t>(row_bytes) * static_cast<size_t>(height < 0 ? 0 : height);
  // Missing row data is taken as zeros and surplus data is dropped, so the coded length depends on
  // width and height, not on the size of `rows`.
  std::vector<uint8_t> x(bytes, 0);
  std::copy_n(rows.begin(), std::min(bytes, rows.size()), x.begin());
  // Each row is replaced by its difference from the row above, so repeated rows turn blank and
  // merge into long runs. Going bottom up keeps the row above unchanged until it has been used.
  for (int32_t y = height - 1; y >= 1; --y)
    for (int32_t i = 0; i < row_bytes; ++i) x[y * row_bytes + i] ^= x[(y - 1) * row_bytes + i];
  // The whole bitmap is coded as a single line, so runs cross row ends and the padding bits of
  // each row count as pixels: a width of 10 takes 16 per row.
  return encode_mh_line(x.data(), static_cast<int32_t>(bytes * 8));
}

// Leaves 0 to n - 1 stand for the classes; each pass joins neighbours and lets an odd last node
// rise unpaired. New nodes are appended, giving 2n - 1 in all with the root last, the order
// write_tree depends on. Fewer than one class gives an empty tree, which write_tree refuses.
Tree balanced_tree(int32_t classes) {
  Tree t;
  if (classes < 1) return t;
  t.nodes.resize(static_cast<size_t>(classes));
  std::vector<int32_t> level(classes);
  for (int32_t i = 0; i < classes; ++i) level[i] = i;
  while (level.size() > 1) {
    std::vector<int32_t> up;
    for (size_t i = 0; i + 1 < level.size(); i += 2) {
      TreeNode n;
      n.first = level[i];
      n.second = level[i + 1];
      up.push_back(static_cast<int32_t>(t.nodes.size()));
      t.nodes.push_back(n);
    }
    if (level.size() % 2) up.push_back(level.back());
    level.swap(up);
  }
  return t;
}

// On failure `out` may hold a partly written stream and `layout` is left untouched; only a true
// result makes either usable.
bool write_file(const File& file, std::vector<uint8_t>* out, Layout* layout, std::string* why) {
  std::vector<uint8_t>& o = *out;
  o.clear();
  Layout lay;
  // The section count is one byte added to '0' (48), so 207 is the most that fits: 48 + 207 = 255.
  if (file.sections.size() > 207) {
    if (why) *why = "too many sections for the header digit";
    return false;
  }
  text(o, "zelaocr____", 11);
  o.push_back(static_cast<uint8_t>('0' + file.sections.size()));
  for (const Section& s : file.sections) {
    lay.section_headers.push_back(o.size());
    const bool field = s.kind == SectionKind::kFieldFont;
    text(o, field ? "zelafbf____" : "zelafbt____", 11);
    o.push_back(s.pairs && !field ? '1' : '0');
    lay.section_records.push_back(o.size());
    if (s.glyphs.size() > 65535) {
      if (why) *why = "too many glyph records";
      return false;
    }
    const uint8_t magic[4] = {0x67, 0x4C, 0xC4, 0x76};
    o.insert(o.end(), magic, magic + 4);
    be16(o, static_cast<uint32_t>(s.glyphs.size()));
    be16(o, field ? 204 : 116);
    be16(o, 2);
    o.push_back(s.kind_flags);
    o.push_back(s.extra);
    zeros(o, 8);
    for (const Glyph& g : s.glyphs) {
      lay.glyph_records.push_back(o.size());
      write_glyph(o, g);
    }
    if (field) continue;
    const auto grids = section_grids(s);
    if (!s.trees.empty() && s.trees.size() != grids.size()) {
      if (why) *why = "one tree per grid is needed";
      return false;
    }
    for (size_t i = 0; i < grids.size(); ++i) {
      // Supplied trees are matched to grids by position, so they must follow the order in which
      // the grid sizes first occur among the glyphs.
      const Tree t = s.trees.empty() ? balanced_tree(grids[i].second) : s.trees[i];
      lay.trees.push_back(o.size());
      if (!write_tree(o, t, grids[i].first.first * grids[i].first.second, why)) return false;
    }
  }
  const size_t tables = file.trailer.tables.size();
  if (tables > 99) {
    if (why) *why = "too many trailer tables";
    return false;
  }
  lay.trailer = o.size();
  text(o, "zelatop__", 9);
  o.push_back(static_cast<uint8_t>('0' + tables / 10));
  o.push_back(static_cast<uint8_t>('0' + tables % 10));
  o.push_back(file.trailer.flag ? '1' : '0');
  for (const auto& t : file.trailer.tables)
    for (int8_t v : t) o.push_back(static_cast<uint8_t>(v));
  if (layout) *layout = lay;
  return true;
}

// Returns the first broken limit as a message, or an empty string when none is found.
std::string check_limits(const File& file) {
  int32_t tables = 0;
  for (const Section& s : file.sections) {
    const bool field = s.kind == SectionKind::kFieldFont;
    for (const Glyph& g : s.glyphs) {
      const int32_t bytes = (g.width + 7) / 8 * g.height;
      if (g.width < 1 || g.height < 1) return "glyph " + g.name + " is empty";
      if (!field && (g.width > 32 || g.height > 80)) return "glyph " + g.name + " is too large";
      if (bytes > (field ? 204 : 1004)) return "bitmap of " + g.name + " is too large";
      // Checked apart from the raw size because run coding can lengthen a busy bitmap: a 32 x 80
      // glyph is only 320 bytes raw.
      if (encode_glyph_bitmap(g.rows, g.width, g.height).size() > 1004)
        return "coded bitmap of " + g.name + " is too long";
      if (g.name.empty() || g.name.size() > 4) return "bad name length: " + g.name;
      if (!field) {
        UCOD codes[kGlyphNameMaxCodes + 1];
        if (cd_parse_glyph_name(g.name.c_str(), codes) != 0 || codes[0] == 0 || ucod_len(codes) > 3)
          return "name does not parse to 1..3 codes: " + g.name;
      }
    }
    if (!field) {
      const auto grids = section_grids(s);
      // Summed over all sections, since the limit of 32 applies to the whole file.
      tables += static_cast<int32_t>(grids.size());
      for (const auto& g : grids)
        if (2 * g.second - 1 > kMaxTreeNodes) return "more than 16384 classes in one table";
      if (s.pairs && s.glyphs.size() % 2) return "odd record count in a pair section";
    }
  }
  if (tables > 32) return "more than 32 font tables";
  const size_t t = file.trailer.tables.size();
  // Accepts 9, 12, 15 and so on; exactly 6 tables is refused.
  if (t <= 6 || (t - 6) % 3 != 0) return "trailer needs 6 + 3n tables";
  return std::string();
}

}  // namespace classdata
