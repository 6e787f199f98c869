// Test helpers for the classifier data: an in-memory channel host for cd_load and small
// files made with the data writer.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/classdata/classdata_writer.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_names.h"

namespace cdtest {

// One in-memory file served on channel 5; counts opens and closes.
struct MemoryHost {
  static std::vector<uint8_t>& data() {
    static std::vector<uint8_t> d;
    return d;
  }
  static size_t& pos() {
    static size_t p = 0;
    return p;
  }
  static int32_t& open_count() {
    static int32_t n = 0;
    return n;
  }
  static int32_t& short_reads() {  // serve at most this many bytes per read (0: no limit)
    static int32_t n = 0;
    return n;
  }
  static void serve(const std::vector<uint8_t>& bytes) {
    data() = bytes;
    pos() = 0;
    open_count() = 0;
    short_reads() = 0;
  }
  static int32_t ZEL_CALL open(int32_t channel, int32_t mode, const char* name) {
    if (channel != kCdChannel || mode != 0 || !name || std::strcmp(name, "test") != 0) return 0;
    pos() = 0;
    ++open_count();
    return 7;
  }
  static int32_t ZEL_CALL close(int32_t h) {
    if (h != 7) return -1;
    --open_count();
    return 0;
  }
  static int32_t ZEL_CALL read(int32_t h, void* buf, int32_t n) {
    if (h != 7 || n < 0) return -1;
    size_t left = data().size() - pos();
    size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    if (short_reads() > 0 && take > static_cast<size_t>(short_reads())) take = static_cast<size_t>(short_reads());
    if (take) std::memcpy(buf, data().data() + pos(), take);
    pos() += take;
    return static_cast<int32_t>(take);
  }
  static ClassifierData* load(const std::vector<uint8_t>& bytes) {
    serve(bytes);
    return cd_load("test", open, close, read);
  }
};

// A glyph from rows drawn as text: '#' ink, anything else background.
inline classdata::Glyph glyph(const std::string& name, const std::vector<std::string>& rows,
                              uint8_t style = 0) {
  classdata::Glyph g;
  g.name = name;
  g.height = static_cast<int32_t>(rows.size());
  g.width = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  g.style = style;
  const int32_t rb = (g.width + 7) / 8;
  g.rows.assign(static_cast<size_t>(rb * g.height), 0);
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width && x < static_cast<int32_t>(rows[y].size()); ++x)
      if (rows[y][x] == '#') g.rows[y * rb + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return g;
}

// A trailer of the given groups whose entries are all `value`.
// The reference of `code` made from a packed glyph of h rows and w columns the way the
// generator makes its references: normalised to a 30 x 24 grid (no name if that fails).
inline classdata::Glyph reference_of(UCOD code, const uint32_t* bits, int32_t h, int32_t w) {
  std::vector<uint32_t> out(30, 0);
  char name[8] = {};
  if (cls_normalise_bits(bits, h, w, out.data(), 30, 24) != 0 || cd_glyph_name_of(code, name) != 0) name[0] = 0;
  std::vector<std::string> rows;
  for (uint32_t word : out) {
    std::string r;
    for (int32_t x = 0; x < 24; ++x) r += (word & (0x80000000u >> x)) ? '#' : '.';
    rows.push_back(r);
  }
  return glyph(name, rows);
}

inline classdata::Trailer trailer(int32_t groups, int32_t flag = 0, int8_t value = 0) {
  classdata::Trailer t;
  t.flag = flag;
  std::array<int8_t, 1280> table;
  table.fill(value);
  t.tables.assign(static_cast<size_t>(6 + 3 * groups), table);
  return t;
}

inline std::vector<uint8_t> bytes_of(const classdata::File& f, classdata::Layout* layout = nullptr) {
  std::vector<uint8_t> out;
  classdata::write_file(f, &out, layout);
  return out;
}

}  // namespace cdtest
