/*
 * Turns a coded data file into an in-memory handle and manages the memory behind it. cd_load opens
 * a buffered reader, walks the sections in file order, decodes glyph records into font tables or a
 * field font, reads the trailer last, then unlocks the result. From then on the trailer and the
 * stores are kept as cells, and cd_lock must bring back their addresses before use. The block
 * functions underneath keep each block's cell in front of its data, so a plain pointer is enough
 * to free or detach it. The cell table and the plane operators are process-wide settings shared by
 * every handle.
 */
#include "engine/classifier/classdata.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/extent.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"
#include "engine/bits/mh_decode.h"

// The engine's own cell services and plane operators (classdata_engine.cpp).
const AllocatorTable* cd_engine_cells();
CdPlaneFn cd_engine_plane(int32_t cross);

namespace {

// A null here makes cd_cells fall back to the engine's table. Blocks look the table up afresh on
// each call, so a block has to be freed under the same table that allocated it.
const AllocatorTable* g_cells = nullptr;
CdPlaneFn g_plane_cross = nullptr;
CdPlaneFn g_plane_core = nullptr;

constexpr uint32_t kSectionMagic = 0x76C44C67u;  // stored little-endian
// Of these 22 bytes the reader uses the name at 0 to 3, width at 8, height at 10, style at 14 and
// the coded length at 20. The two-byte fields are big-endian.
constexpr int32_t kGlyphHeader = 22;

void fail(int32_t code) { err_report(kModClassifier, kSevError, code); }
void fail_bits(int32_t code) { err_report(kModGlyphBits, kSevError, code); }

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One glyph record as read: header fields and the decoded bitmap, as rows of bytes
// (field fonts) or as row words (font tables).
struct GlyphRecord {
  // Up to four characters plus the terminator.
  char name[5];
  int32_t width, height, style;
  int32_t row_bytes;
  // Only one view is valid at a time: read_glyph_bytes fills bits, read_glyph_rows fills rows.
  // Just the glyph's own height is written, so later rows hold leftovers.
  union {
    uint8_t bits[kCdMaxBitmapBytes];
    uint32_t rows[kCdMaxGlyphHeight];  // leftmost pixel in bit 31, ink past the width dropped
  };
};

// Reads a glyph record's header and coded bitmap into `code` (*coded bytes). `max_bytes`
// bounds the decoded bitmap and `max_width`, `max_height` the glyph (0: no bound besides
// the bitmap size).
bool read_glyph_code(CdReader* r, CdReadFn read, GlyphRecord* g, int32_t max_width, int32_t max_height,
                     int32_t max_bytes, uint8_t* code, int32_t* coded) {
  // Failures are reported here under the glyph-bits module, and the section loaders then add their
  // own classifier error, so one bad glyph yields two reports.
  uint8_t h[kGlyphHeader];
  if (cd_reader_read(r, h, kGlyphHeader, read) != 0) {
    fail_bits(1);
    return false;
  }
  int32_t n = 0;
  // The name ends at the first space or zero, or after four bytes when neither appears.
  while (n < 4 && h[n] != ' ' && h[n] != 0) {
    g->name[n] = static_cast<char>(h[n]);
    ++n;
  }
  g->name[n] = 0;
  g->width = be16(h + 8);
  g->height = be16(h + 10);
  g->style = h[14];
  *coded = be16(h + 20);
  // Sizes are checked before anything is decoded, because the callers' fixed buffers rely on these
  // bounds.
  if (g->width < 1 || g->height < 1 || (max_width && g->width > max_width) ||
      (max_height && g->height > max_height)) {
    fail_bits(1);
    return false;
  }
  // Rows are padded to whole bytes: a width of 17 gives 24 / 8 = 3 bytes.
  g->row_bytes = (g->width + 7) / 8;
  if (*coded > kCdMaxCodedBytes) {
    fail_bits(2);
    return false;
  }
  // Both fields are 16-bit, so the product is at most 8192 x 65535 and fits in an int32_t.
  if (g->row_bytes * g->height > max_bytes) {
    fail_bits(3);
    return false;
  }
  if (cd_reader_read(r, code, *coded, read) != 0) {
    fail_bits(2);
    return false;
  }
  return true;
}

// A field-font glyph: its bitmap decoded into rows of bytes. Every row but the first was
// stored as its exclusive-or with the row above.
bool read_glyph_bytes(CdReader* r, CdReadFn read, GlyphRecord* g, int32_t max_bytes) {
  uint8_t code[kCdMaxCodedBytes];
  int32_t coded = 0;
  if (!read_glyph_code(r, read, g, 0, 0, max_bytes, code, &coded)) return false;
  const int32_t bytes = g->row_bytes * g->height;
  std::memset(g->bits, 0, static_cast<size_t>(bytes));
  // The bitmap is coded as one long row that includes the padding bits, so a 17 x 10 glyph decodes
  // as 3 x 10 x 8 = 240 pixels.
  const int32_t pixels = bytes * 8;
  if (bm_decode_mh_row(code, 0, coded * 8, g->bits, 0, &pixels) < 0) {
    fail_bits(3);
    return false;
  }
  // Runs from the top down, since each row needs the one above already restored. With stored rows
  // F0 and 30 (hex), the second becomes F0 ^ 30 = C0.
  for (int32_t y = 1; y < g->height; ++y)
    for (int32_t x = 0; x < g->row_bytes; ++x)
      g->bits[y * g->row_bytes + x] ^= g->bits[(y - 1) * g->row_bytes + x];
  return true;
}

// A font-table glyph (at most 32 pixels wide): its bitmap decoded straight into row words.
bool read_glyph_rows(CdReader* r, CdReadFn read, GlyphRecord* g) {
  uint8_t code[kCdMaxCodedBytes];
  int32_t coded = 0;
  if (!read_glyph_code(r, read, g, kCdMaxGlyphWidth, kCdMaxGlyphHeight, kCdMaxBitmapBytes, code, &coded))
    return false;
  // The row length handed over counts the padding bits too; the mask below removes them.
  if (bm_decode_mh_words(code, coded * 8, 8 * g->row_bytes, g->height, g->rows) < 0) {
    fail_bits(3);
    return false;
  }
  // Keeps the leftmost width bits: for width 20, ~0u >> 20 is 0x00000FFF and the mask is
  // 0xFFFFF000. Width 32 is handled apart because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = g->width >= 32 ? ~0u : ~(~0u >> g->width);
  uint32_t above = 0;
  for (int32_t y = 0; y < g->height; ++y) above = g->rows[y] = (g->rows[y] ^ above) & mask;
  return true;
}

// Needs the blocks attached, as it frees through the pointers and not the cells. It also serves a
// half-finished load: table_count grows only after a table's store exists, so each counted table
// has one to free.
void free_contents(ClassifierData* d) {
  if (d->field_font) cd_block_free(d->field_font);
  d->field_font = nullptr;
  if (d->trailer) cd_block_free(d->trailer);
  d->trailer = nullptr;
  d->language_tables = nullptr;
  for (int32_t i = 0; i < d->table_count; ++i) {
    cd_store_free(d->table[i].store);
    d->table[i].store = nullptr;
  }
  d->table_count = 0;
}

// Field-font names: one character, or a backslash and one of eight letters.
int32_t field_code(const char* name) {
  if (name[0] == 0) return -1;
  // The cast through uint8_t keeps characters above 127 positive, so they can't be mistaken for
  // the -1 that marks a bad name.
  if (name[0] != '\\') return name[1] == 0 ? static_cast<uint8_t>(name[0]) : -1;
  static const struct {
    char c;
    int32_t code;
  } kEscapes[] = {{'A', 196}, {'O', 214}, {'U', 220}, {'s', 228},
                  {'u', 246}, {'t', 252}, {'B', 223}, {'I', 1}};
  if (name[2] != 0) return -1;
  for (const auto& e : kEscapes)
    if (e.c == name[1]) return e.code;
  return -1;
}

// The record's magic is little-endian, while the count that callers take from bytes 4 and 5 is
// big-endian.
bool read_section_record(CdReader* r, CdReadFn read, uint8_t* rec) {
  if (cd_reader_read(r, rec, 20, read) != 0) return false;
  const uint32_t magic = static_cast<uint32_t>(rec[0]) | static_cast<uint32_t>(rec[1]) << 8 |
                         static_cast<uint32_t>(rec[2]) << 16 | static_cast<uint32_t>(rec[3]) << 24;
  return magic == kSectionMagic;
}

bool load_field_font(ClassifierData* d, CdReader* r, CdReadFn read) {
  uint8_t rec[20];
  if (!read_section_record(r, read, rec)) {
    fail(34);
    return false;
  }
  const int32_t n = be16(rec + 4);
  // Everything lives in one block, so a single free releases it. After the struct, rounded up to 4
  // bytes, come codes, heights and widths at 2 bytes each, then the bitmaps. For n = 10 they start
  // at 0, 20, 40 and 60 past base, and the bitmaps take 2040 bytes.
  const int32_t head = static_cast<int32_t>((sizeof(FieldFont) + 3) & ~size_t{3});
  const int32_t arrays = n * 6;
  FieldFont* f = static_cast<FieldFont*>(cd_block_alloc(head + arrays + n * kFieldFontStride));
  if (!f) {
    fail(147);
    return false;
  }
  uint8_t* base = reinterpret_cast<uint8_t*>(f) + head;
  f->count = static_cast<uint16_t>(n);
  f->stride = kFieldFontStride;
  f->codes = reinterpret_cast<UCOD*>(base);
  f->heights = reinterpret_cast<uint16_t*>(base + 2 * n);
  f->widths = reinterpret_cast<uint16_t*>(base + 4 * n);
  f->bitmaps = base + 6 * n;
  GlyphRecord g;
  for (int32_t i = 0; i < n; ++i) {
    // Passing the stride as the limit guarantees that the copy below fits its 204-byte slot.
    if (!read_glyph_bytes(r, read, &g, kFieldFontStride)) {
      fail(35);
      cd_block_free(f);
      return false;
    }
    const int32_t code = field_code(g.name);
    if (code < 0) {
      fail(151);
      cd_block_free(f);
      return false;
    }
    f->codes[i] = static_cast<UCOD>(code);
    f->heights[i] = static_cast<uint16_t>(g.height);
    f->widths[i] = static_cast<uint16_t>(g.width);
    // Smaller glyphs leave the rest of their slot zero.
    std::memset(f->bitmaps + i * kFieldFontStride, 0, kFieldFontStride);
    std::memcpy(f->bitmaps + i * kFieldFontStride, g.bits, static_cast<size_t>(g.row_bytes * g.height));
  }
  // A later field-font section replaces an earlier one, and only once it has loaded in full.
  if (d->field_font) cd_block_free(d->field_font);
  d->field_font = f;
  return true;
}

// Reads the section's glyphs first, sorting them into tables by size, and then one class tree for
// each table it created. With pairs set, a class takes two records, the glyph and its ready-made
// plane; otherwise the plane is computed. On failure the tables made so far stay in d for cd_load
// to release.
bool load_font_tables(ClassifierData* d, CdReader* r, CdReadFn read, bool pairs) {
  uint8_t rec[20];
  if (!read_section_record(r, read, rec)) {
    fail(34);
    return false;
  }
  const int32_t records = be16(rec + 4);
  const uint16_t kind = rec[10];
  const uint16_t extra = rec[11];
  // Six records make three classes; an odd count would leave a glyph without its plane.
  if (pairs && records % 2 != 0) {
    fail(151);
    return false;
  }
  const int32_t classes = pairs ? records / 2 : records;
  // The size search starts here, so glyphs never join a table from an earlier section, whose kind
  // may differ.
  const int32_t first_table = d->table_count;
  GlyphRecord g, g2;
  // Room for the glyph rows followed directly by the plane rows, at most 80 + 80 words.
  uint32_t words[2 * kCdMaxGlyphHeight];
  char last_raw[sizeof(g.name)] = {};  // the raw name `name` was parsed from
  // Needed because last_raw starts out empty: without it, an empty first name would compare equal
  // and skip the parse and its checks.
  bool parsed = false;
  UCOD name[kGlyphNameMaxCodes + 1] = {};
  for (int32_t c = 0; c < classes; ++c) {
    if (!read_glyph_rows(r, read, &g)) {
      fail(35);
      return false;
    }
    if (pairs) {
      if (!read_glyph_rows(r, read, &g2)) {
        fail(35);
        return false;
      }
      if (g2.width != g.width || g2.height != g.height) {
        fail(151);
        return false;
      }
    }
    int32_t t = first_table;
    while (t < d->table_count && (d->table[t].height != g.height || d->table[t].width != g.width)) ++t;
    if (t == d->table_count) {
      if (t >= kCdMaxTables) {
        fail(151);
        return false;
      }
      FontTable& ft = d->table[t];
      std::memset(&ft, 0, sizeof(ft));
      ft.kind = kind;
      ft.extra = extra;
      ft.height = static_cast<int16_t>(g.height);
      ft.width = static_cast<int16_t>(g.width);
      ft.variant = 0;
      // Room for every class left in the section, taken back once they are in: the pool
      // grew by doubling before, and its copies were a tenth of a small page's run.
      ft.store = cd_store_create(std::min(32767, classes - c), 2 * g.height);
      if (!ft.store) {
        fail(50);
        return false;
      }
      d->table_count = t + 1;
    }
    // A name is parsed once for a run of classes that share it.
    if (!parsed || std::strcmp(g.name, last_raw) != 0) {
      if (cd_parse_glyph_name(g.name, name) != 0 || name[0] == 0 || ucod_len(name) >= kStoreNameCodes) {
        fail(36);
        return false;
      }
      std::memcpy(last_raw, g.name, sizeof(last_raw));
      parsed = true;
    }
    // Name and style come from the first record of a pair; the second supplies only its rows.
    std::memcpy(words, g.rows, 4 * static_cast<size_t>(g.height));
    uint32_t* plane = words + g.height;
    if (pairs) {
      std::memcpy(plane, g2.rows, 4 * static_cast<size_t>(g.height));
    } else {
      std::memset(plane, 0, 4 * static_cast<size_t>(g.height));
      const bool cross = (kind & kFontKindCross) != 0;
      // An installed operator wins over the engine's. If neither exists, the plane stays zero.
      CdPlaneFn op = cross ? g_plane_cross : g_plane_core;
      if (!op) op = cd_engine_plane(cross ? 1 : 0);
      if (op) op(words, g.height, g.width, plane);
    }
    if (cd_store_add_class(d->table[t].store, words, 2 * g.height, name,
                           static_cast<uint8_t>(g.style)) != 0) {
      fail(18);
      return false;
    }
  }
  // The trees follow the glyphs in the file, in the order the tables were first created, so this
  // loop must keep that order to stay in step with the reader.
  for (int32_t t = first_table; t < d->table_count; ++t) {
    FontTable& ft = d->table[t];
    if (cd_store_fit(ft.store) != 0) {
      fail(147);
      return false;
    }
    int32_t count = 0;
    cd_store_class_count(ft.store, &count);
    // The class count and the grid size in pixels go along with the read, for example 24 x 16 =
    // 384.
    ClassTree* tree = cd_read_class_tree(r, read, count, ft.height * ft.width);
    if (!tree) {
      fail(99);
      return false;
    }
    cd_store_set_tree(ft.store, tree);
  }
  return true;
}

bool load_sections(ClassifierData* d, CdReader* r, CdReadFn read) {
  uint8_t head[12];
  if (cd_reader_read(r, head, 12, read) != 0 || std::memcmp(head, "zelaocr", 7) != 0 ||
      head[11] < '0') {
    fail(151);
    return false;
  }
  // The section count is the last header byte minus '0', so '3' means three sections. With '0' the
  // trailer is still read, and it is required.
  const int32_t sections = head[11] - '0';
  for (int32_t s = 0; s < sections; ++s) {
    if (cd_reader_read(r, head, 12, read) != 0) {
      fail(151);
      return false;
    }
    // Byte 11 of a font-table section header chooses the layout: '1' means paired records.
    if (std::memcmp(head, "zelafbt", 7) == 0) {
      if (!load_font_tables(d, r, read, head[11] == '1')) return false;
    } else if (std::memcmp(head, "zelafbf", 7) == 0) {
      if (!load_field_font(d, r, read)) return false;
    } else {
      fail(151);
      return false;
    }
  }
  if (cd_read_trailer(d, r, read) != 0) {
    fail(41);
    return false;
  }
  return true;
}

}  // namespace

void cd_set_cells(const AllocatorTable* cells) { g_cells = cells; }
const AllocatorTable* cd_cells() { return g_cells ? g_cells : cd_engine_cells(); }

// The cell sits in the word just before the address handed out; the prefix is as wide
// as a pointer so that records holding pointers stay aligned on 64-bit hosts.
namespace {
constexpr int32_t kBlockPrefix = sizeof(void*) > 4 ? 8 : 4;

// On a 64-bit host the caller gets base + 8 and the cell occupies bytes 4 to 7.
void* publish(void* base, MemCell cell) {
  uint8_t* p = static_cast<uint8_t*>(base) + kBlockPrefix;
  std::memcpy(p - 4, &cell, 4);
  return p;
}

MemCell cell_of(const void* p) {
  MemCell cell;
  std::memcpy(&cell, static_cast<const uint8_t*>(p) - 4, 4);
  return cell;
}
}  // namespace

// Returns a locked block with its contents not cleared. A size of 100 asks for 108 bytes on a
// 64-bit host.
void* cd_block_alloc(int32_t size) {
  const AllocatorTable* at = cd_cells();
  // The upper bound keeps size + kBlockPrefix from overflowing.
  if (!at || size < 0 || size > 0x7FFFFFFF - kBlockPrefix) return nullptr;
  MemCell cell = kEmptyCell;
  // Anything but the exact size counts as failure, and a cell that was handed out anyway is given
  // back.
  if (at->alloc(&cell, size + kBlockPrefix) != size + kBlockPrefix) {
    if (cell != kEmptyCell) at->free(&cell);
    return nullptr;
  }
  void* base = at->lock(&cell);
  if (!base) {
    at->free(&cell);
    return nullptr;
  }
  return publish(base, cell);
}

// Reallocated while locked, so a failure leaves the block in place and the caller's
// address good.
void* cd_block_realloc(void* p, int32_t size) {
  const AllocatorTable* at = cd_cells();
  if (!at || !p || size < 0 || size > 0x7FFFFFFF - kBlockPrefix) return nullptr;
  MemCell cell = cell_of(p);
  if (at->realloc(&cell, size + kBlockPrefix) != size + kBlockPrefix) return nullptr;
  // The lock is taken only to learn the current address. The unlock undoes it, leaving the block
  // with the lock it already had.
  void* base = at->lock(&cell);
  at->unlock(&cell);
  return base ? publish(base, cell) : nullptr;
}

int32_t cd_block_free(void* p) {
  const AllocatorTable* at = cd_cells();
  if (!at || !p) return -1;
  MemCell cell = cell_of(p);
  at->unlock(&cell);
  return at->free(&cell);
}

// Trades a locked address for its cell. The cell is read before the unlock, because p must not be
// used afterwards; cd_block_attach gives the new address.
int32_t cd_block_detach(void* p, MemCell* out) {
  const AllocatorTable* at = cd_cells();
  if (!at || !p || !out) {
    if (out) *out = static_cast<MemCell>(-1);
    return -1;
  }
  *out = cell_of(p);
  return at->unlock(out) == 0 ? 0 : -1;
}

void* cd_block_attach(MemCell cell) {
  const AllocatorTable* at = cd_cells();
  if (!at || cell == kEmptyCell || cell == static_cast<MemCell>(-1)) return nullptr;
  void* base = at->lock(&cell);
  return base ? publish(base, cell) : nullptr;
}

void cd_set_plane_operators(CdPlaneFn cross, CdPlaneFn core) {
  g_plane_cross = cross;
  g_plane_core = core;
}

CdReader* cd_reader_open(const char* name, CdOpenFn open) {
  CdReader* r = static_cast<CdReader*>(cd_block_alloc(sizeof(CdReader)));
  if (!r) {
    fail(33);
    return nullptr;
  }
  r->pos = r->count = 0;
  // A handle of 0 means the open failed, and a missing callback is treated the same way.
  r->handle = open ? open(kCdChannel, 0, name) : 0;
  if (r->handle == 0) {
    fail(33);
    cd_block_free(r);
    return nullptr;
  }
  return r;
}

namespace {
// Serves up to n bytes from the buffer; the part not taken stays for the next read.
int32_t take_buffered(CdReader* r, uint8_t* out, int32_t n) {
  const int32_t avail = r->count - r->pos;
  const int32_t k = n < avail ? n : avail;
  std::memcpy(out, r->buffer + r->pos, static_cast<size_t>(k));
  r->pos += k;
  // Resetting an emptied buffer lets the next refill start at offset 0 with nothing pending.
  if (r->pos == r->count) r->pos = r->count = 0;
  return k;
}
}  // namespace

// Succeeds only when all n bytes arrive, with at most one refill. With 8 bytes buffered and 20
// wanted, it takes the 8, asks the host for 32000 and needs at least 12 back. A shorter block is
// fine near the end of the file, but a remainder above 32000 can't be met.
int32_t cd_reader_read(CdReader* r, void* dst, int32_t n, CdReadFn read) {
  if (!r || !dst || n < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  const int32_t k = take_buffered(r, out, n);
  if (k == n) return 0;
  const int32_t need = n - k;
  const int32_t got = read(r->handle, r->buffer, kCdReaderBuffer);
  if (got < need || got > kCdReaderBuffer) return -1;
  r->count = got;
  take_buffered(r, out + k, need);
  return 0;
}

// Drains the buffer and reads the rest straight into dst without reading ahead, so the remainder
// may exceed the buffer size. Both read functions can be mixed on one reader.
int32_t cd_reader_read_direct(CdReader* r, void* dst, int32_t n, CdReadFn read) {
  if (!r || !dst || n < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  const int32_t k = take_buffered(r, out, n);
  if (k == n) return 0;
  return read(r->handle, out + k, n - k) == n - k ? 0 : -1;
}

int32_t cd_reader_close(CdReader* r, CdCloseFn close) {
  if (!r) return -1;
  if (close) close(r->handle);
  return cd_block_free(r);
}

ClassifierData* cd_load(const char* name, CdOpenFn open, CdCloseFn close, CdReadFn read) {
  ClassifierData* d = static_cast<ClassifierData*>(cd_block_alloc(sizeof(ClassifierData)));
  if (!d) {
    fail(147);
    return nullptr;
  }
  // The cleanup relies on this: null pointers and a zero table count tell free_contents what was
  // never loaded.
  std::memset(d, 0, sizeof(*d));
  d->tables = d->table;
  // Loading works on attached blocks, so the handle starts as locked once; the cd_unlock at the
  // end balances it.
  d->lock_count = 1;
  CdReader* r = cd_reader_open(name, open);
  if (!r) {
    cd_block_free(d);
    return nullptr;
  }
  const bool ok = read && load_sections(d, r, read);
  // Closed before the result is examined, so success and failure both release the file and the
  // reader.
  cd_reader_close(r, close);
  if (!ok) {
    free_contents(d);
    cd_block_free(d);
    return nullptr;
  }
  if (cd_unlock(d) != 0) {
    cd_free(d);
    return nullptr;
  }
  return d;
}

// Only the first of nested calls attaches anything. After two locks and one unlock the pointers
// are still valid.
int32_t cd_lock(ClassifierData* d) {
  if (!d) return -1;
  if (d->lock_count++ > 0) return 0;
  d->trailer = static_cast<int8_t*>(cd_block_attach(d->trailer_cell));
  if (!d->trailer) return -1;
  // Derived again on each attach because the trailer may have moved. The offset is 6 x 1280 = 7680
  // bytes.
  d->language_tables = d->trailer + kCdGeneralTables * kCdTrailerTableBytes;
  for (int32_t i = 0; i < d->table_count; ++i) {
    d->table[i].store = cd_store_attach(d->table[i].store_cell);
    if (!d->table[i].store) return -1;
  }
  return 0;
}

int32_t cd_unlock(ClassifierData* d) {
  if (!d || d->lock_count <= 0) return -1;
  // Pointers taken from the trailer or the stores must be dropped once the count reaches 0. The
  // field font isn't detached and keeps its address.
  if (--d->lock_count > 0) return 0;
  if (cd_block_detach(d->trailer, &d->trailer_cell) != 0) return -1;
  d->trailer = nullptr;
  d->language_tables = nullptr;
  for (int32_t i = 0; i < d->table_count; ++i) {
    if (cd_store_detach(d->table[i].store, &d->table[i].store_cell) != 0) return -1;
    d->table[i].store = nullptr;
  }
  return 0;
}

int32_t cd_free(ClassifierData* d) {
  if (!d) return -1;
  // An unlocked handle holds only cells, so it is attached first to give free_contents pointers to
  // free. Outstanding nested locks don't prevent the release.
  if (d->lock_count == 0 && cd_lock(d) != 0) return -1;
  free_contents(d);
  return cd_block_free(d);
}

// Installs the filter, then for each table has the store mark its permitted classes in the tree's
// flags and passes these on to the parent nodes. The first failure ends the loop, but the filter
// release and the unlock still run.
int32_t cd_apply_char_filter(ClassifierData* d, uint8_t* filter) {
  if (!d || !filter || cd_lock(d) != 0) return -1;
  int32_t rc = cs_set_char_filter(filter);
  for (int32_t i = 0; rc == 0 && i < d->table_count; ++i) {
    const FontTable& t = d->table[i];
    // Tables with either flag are left as they are; kind 5 (4 + 1), for example, is skipped, while
    // kind 1 is processed.
    if (t.kind & (kFontKindMarks | kFontKindSet16)) continue;
    ClassTree* tree = cd_store_tree(t.store);
    if (!tree) continue;
    uint8_t* flags = cd_tree_clear_active(tree);
    if (cd_store_mark_allowed(t.store, flags) != 0) rc = -1;
    else cd_tree_activate_parents(tree, flags);
  }
  cs_release_extended_filter();
  if (cd_unlock(d) != 0) rc = -1;
  return rc;
}

// A null handle or a file without a field font gives a null font and still returns 0. The font
// belongs to d and goes away with cd_free.
int32_t cd_field_font(const ClassifierData* d, FieldFont** out) {
  if (!out) return -1;
  *out = d ? d->field_font : nullptr;
  return 0;
}

int32_t cd_field_font_count(const FieldFont* f, int32_t* out) {
  if (!out) return -1;
  *out = f ? f->count : 0;
  return 0;
}

// Each output pointer may be null when that value isn't wanted. The bitmap points into the font's
// own block, at index x 204, so index 3 starts at byte 612; it must not be freed.
int32_t cd_field_font_glyph(const FieldFont* f, int32_t index, UCOD* code, const uint8_t** bitmap,
                            int32_t* height, int32_t* width) {
  if (!f || index < 0 || index >= f->count) return -1;
  if (code) *code = f->codes[index];
  if (bitmap) *bitmap = f->bitmaps + index * f->stride;
  if (height) *height = f->heights[index];
  if (width) *width = f->widths[index];
  return 0;
}
