// Helpers of the raster reader and writer tests: pages, files, whole-file reads and writes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "app/images/raster_reader.h"
#include "app/images/raster_writer.h"
#include "app/images/rle_codecs.h"

namespace rtest {

using Bytes = std::vector<uint8_t>;

// A set bit is black, and the leftmost pixel is the top bit of its byte. The comparison works on
// whole bytes, so two pages with equal pixels but different padding bits count as different; code
// that fills a page has to leave the padding 0.
struct Page {
  int32_t width = 0, rows = 0;
  Bytes bits;  // rows of (width + 7) / 8 bytes, padding bits 0
  int32_t bpr() const { return (width + 7) / 8; }
  uint8_t* row(int32_t r) { return bits.data() + size_t(r) * size_t(bpr()); }
  const uint8_t* row(int32_t r) const { return bits.data() + size_t(r) * size_t(bpr()); }
  bool operator==(const Page& o) const { return width == o.width && rows == o.rows && bits == o.bits; }
};

// The same arguments give the same page each time, because the generator starts from the seed and
// its number sequence is fixed by the C++ standard. Only pixels below width are set, which keeps
// the padding bits 0.
inline Page make_page(int32_t width, int32_t rows, uint32_t seed) {
  Page p{width, rows, {}};
  p.bits.assign(size_t(p.bpr()) * size_t(rows), 0);
  std::mt19937 rng(seed);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < width; ++x) {
      // Mixes 9 by 6 pixel blocks, a fine regular pattern and random specks, so rows hold both
      // long and short runs. Pixel 9 of row 0 fails the block test, since 9 / 9 = 1, but 63 % 61 =
      // 2 is below 3, so it is black.
      const bool black = ((x / 9 + r / 6) % 4 == 0) || ((x * 7 + r * r) % 61 < 3) || rng() % 50 == 0;
      if (black) p.row(r)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return p;
}

inline std::string temp_path(const std::string& name) {
  // Drawn once per process, so a name maps to the same path on each call within a run, while
  // parallel runs are unlikely to collide.
  static const std::string prefix = "img_test_" + std::to_string(std::random_device{}() % 1000000) + "_";
  return prefix + name;
}

// A file that cannot be opened and an empty file both give an empty result.
inline Bytes read_file(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

inline void write_file(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

// The memory must be zeroed, since ras_writer_create leaves its counters and the failed flag as
// allocated. A size of 0 becomes 1 because calloc(0) may return null.
inline void* alloc_fn(uint32_t n) { return std::calloc(n ? n : 1, 1); }
inline void free_fn(void* p) { std::free(p); }

// Writes the page with our writer; the close result, or a creation failure as -100.
inline int32_t write_page(const std::string& path, const Page& p, int32_t format, int32_t compression,
                          int32_t resolution = 300, int32_t buffer_size = 2000) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -100;
  G4Encoder* g4 = nullptr;
  RowEncoder enc{nullptr, nullptr};
  switch (compression) {
    case kRasPackBits: enc = ras_packbits_encoder(); break;
    case kRasPcxRle: enc = ras_pcx_encoder(); break;
    case kRasPaintRle: enc = ras_msp_encoder(); break;
    case kRasG4:
      g4 = ras_g4_encode_open(alloc_fn, free_fn, p.width);
      enc = ras_g4_encoder(g4);
      break;
    // The encoder stays empty here, as the writer refuses one for a compression it does not code
    // itself.
    default: break;
  }
  Bytes buffer(static_cast<size_t>(buffer_size));
  RasterWriter* w = ras_writer_create(format, compression, enc, buffer.data(), buffer_size, p.width, p.rows,
                                      resolution, resolution, f, alloc_fn, free_fn);
  int32_t r = -100;
  if (w) {
    for (int32_t i = 0; i < p.rows; ++i) {
      Bytes row(p.row(i), p.row(i) + p.bpr());
      // The failure is not lost by leaving the loop, as the close reports it.
      if (ras_writer_put_row(w, row.data(), i) < 0) break;
    }
    r = ras_writer_close(w);
  }
  // The encoder state is released only after the writer that calls it has finished.
  ras_g4_encode_close(g4);
  std::fclose(f);
  return r;
}

struct ReadResult {
  int32_t open = 0;       // result of slot 0
  int32_t resolution = 0;
  int32_t bytes_per_row = 0;
  Page page;              // rows as (width + 7) / 8 bytes
  int32_t rows_read = 0;
};

// Reads a whole file through our reader, one row at a time (optionally a page selected first).
inline ReadResult read_page(const std::string& path, int32_t select = -1) {
  ReadResult out;
  ImageSource* src = ras_open_reader(path.c_str(), nullptr, 4097);
  if (!src) {
    out.open = -773;
    return out;
  }
  if (select >= 0) ras_reader_select_page(src, path.c_str(), select);
  out.open = src->ops->open(src, nullptr);
  if (out.open == 0) {
    out.page.width = src->params.width;
    out.page.rows = src->params.rows;
    out.bytes_per_row = src->params.bytes_per_row;
    out.resolution = src->params.resolution;
    const int32_t bpr = out.page.bpr();
    out.page.bits.assign(size_t(bpr) * size_t(out.page.rows), 0);
    // Stored rows can be longer than the page's own, for example when they are padded to an even
    // byte count; only the first bpr bytes are kept.
    Bytes row(size_t(src->params.bytes_per_row) + 8);
    for (int32_t r = 0; r < out.page.rows; ++r) {
      const int32_t n = src->ops->read_rows(src, row.data(), 1, int32_t(row.size()));
      // On a short read the remaining rows stay 0 and rows_read tells how many arrived.
      if (n != 1) break;
      std::copy(row.begin(), row.begin() + bpr, out.page.row(r));
      // Clears padding so pages compare equal: a width of 13 leaves 5 pixels in the last byte, and
      // 0xFF << 3 gives the mask 0xF8.
      if (out.page.width % 8) out.page.row(r)[bpr - 1] &= uint8_t(0xFF << (8 - out.page.width % 8));
      ++out.rows_read;
    }
    src->ops->close(src);
  }
  ras_close_reader(src);
  return out;
}

// Little-endian TIFF builder for hand-made files.
struct TiffBuilder {
  Bytes b;
  void u16(uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); }
  void set32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); }
  struct Entry { uint16_t tag, type; uint32_t count, value; };
  // Header + one directory at offset 8 + data appended after; returns the directory's
  // next-offset position.
  size_t directory(const std::vector<Entry>& entries) {
    // Assigning b discards earlier content, so this comes before any appended data. With two
    // entries the next-offset field is at 8 + 2 + 24 = 34 and data start at 38; set32 on the
    // returned position can chain another directory.
    b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    u16(uint32_t(entries.size()));
    for (const auto& e : entries) {
      u16(e.tag);
      u16(e.type);
      u32(e.count);
      // A single 16-bit value sits in the first two bytes of the four-byte field.
      if (e.type == 3 && e.count == 1) { u16(e.value); u16(0); } else u32(e.value);
    }
    const size_t next = b.size();
    u32(0);
    return next;
  }
};

}  // namespace rtest
