// The field reader's entry: passes over the field, re-reads of blank cells, character
// records with their glyph-bank classes, and the field's line.
#include "engine/fieldreader/fld_read.h"

#include <algorithm>
#include <cstring>

#include "engine/fieldreader/fld_match.h"
#include "engine/fieldreader/fld_pieces.h"
#include "engine/fieldreader/fld_prepare.h"
#include "engine/base/err.h"
#include "engine/records/result_records.h"
#include "engine/bits/bitimage.h"
#include "engine/zonereader/bank_entries.h"

namespace {

int32_t fail(int32_t code) {
  err_report(kModField, kSevError, code);
  return -1;
}

bool blank(const FieldItem& it) { return it.code == kFldBlank; }

// Boxes are 16-bit and the work blocks' sizes 32-bit: larger fields are refused.
bool field_fits(int32_t rows, int32_t cols) {
  return rows > 0 && cols > 0 && rows <= 32767 && cols <= 32767 && int64_t{rows} * cols < (int64_t{1} << 29);
}

int32_t recognised(const FieldLine& l) {
  int32_t n = 0;
  for (int32_t i = 0; i < l.count; ++i) n += l.items[i].score < 255 ? 1 : 0;
  return n;
}

// The window of an item's columns widened by 2 and the rows y0..y1 widened by 6, clipped.
void widened(const FieldItem& it, int32_t y0, int32_t y1, const FieldImages& img, int32_t* box) {
  box[0] = std::max(it.x0 - 2, 0);
  box[1] = std::min(it.x1 + 2, img.cols);
  box[2] = std::max(y0 - 6, 0);
  box[3] = std::min(y1 + 6, img.rows);
}

// Blocks of one pass, freed together.
struct PassBlocks {
  const AllocatorTable* at;
  uint8_t* grey = nullptr;
  uint8_t* mask = nullptr;
  uint8_t* dilated = nullptr;
  uint8_t* eroded = nullptr;
  explicit PassBlocks(const AllocatorTable* a) : at(a) {}
  ~PassBlocks() {
    for (uint8_t* p : {grey, mask, dilated, eroded})
      if (p) eng_block_free(at, p);
  }
};

}  // namespace

void fld_line_free(const AllocatorTable* at, FieldLine* line) {
  if (line->bits) eng_block_free(at, line->bits);
  if (line->items) eng_block_free(at, line->items);
  line->bits = nullptr;
  line->items = nullptr;
  line->count = 0;
}

void fld_copy_bit_window(const uint8_t* bits, int32_t bpr, int32_t rows, int32_t a, int32_t b, uint8_t* out,
                         int32_t out_bpr) {
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* src = bits + static_cast<size_t>(r) * bpr;
    uint8_t* dst = out + static_cast<size_t>(r) * out_bpr;
    std::memset(dst, 0, static_cast<size_t>(out_bpr));
    for (int32_t x = a; x < b; ++x)
      if (src[x / 8] & (128 >> (x % 8))) dst[(x - a) / 8] = static_cast<uint8_t>(dst[(x - a) / 8] | (128 >> ((x - a) % 8)));
  }
}

uint32_t* fld_cut_glyph(const AllocatorTable* at, const uint8_t* bits, int32_t bpr, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1, int32_t* rows, int32_t* cols) {
  const int32_t w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);
  const int32_t words = (w + 31) / 32 > 0 ? (w + 31) / 32 : 1;
  // The banks keep a stable mask of the glyph behind its image: twice the room.
  uint32_t* glyph = static_cast<uint32_t*>(eng_block_alloc(at, 8 * words * (h + 4)));
  if (glyph == nullptr) {
    fail(1);
    return nullptr;
  }
  std::memset(glyph, 0, static_cast<size_t>(8 * words * (h + 4)));
  uint8_t* body = reinterpret_cast<uint8_t*>(glyph + 2 * words);
  fld_copy_bit_window(bits + static_cast<size_t>(y0) * bpr, bpr, h, x0, x1, body, 4 * words);
  // Leftmost pixel in the most significant bit of each word.
  for (int32_t i = 0; i < words * h; ++i) {
    const uint8_t* b = body + 4 * i;
    glyph[2 * words + i] = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                           static_cast<uint32_t>(b[2]) << 8 | b[3];
  }
  *rows = h + 4;
  *cols = w;
  return glyph;
}

int32_t fld_emit_chars(const AllocatorTable* at, const RecognitionParams* params, const uint8_t* bits, int32_t bpr,
                       int32_t count, const FieldItem* items, int32_t x_scale, RecordPool* chars) {
  int32_t last_x1 = 0;
  for (int32_t i = 0; i < count; ++i) {
    const FieldItem& it = items[i];
    if (it.score >= 255) continue;
    const int16_t k = pool_insert(chars, kPoolAppend);
    if (k < 0) return fail(3);
    CharRecord* c = static_cast<CharRecord*>(pool_item(chars, k));
    std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(PoolLinks), 0, sizeof(CharRecord) - sizeof(PoolLinks));
    c->x0 = static_cast<int16_t>(it.x0 * x_scale);
    c->x1 = static_cast<int16_t>(it.x1 * x_scale);
    c->y0 = it.y0;
    c->y1 = it.y1;
    c->gap = static_cast<int16_t>(c->x0 - last_x1);
    last_x1 = c->x1;
    c->element = -1;
    c->value = static_cast<int16_t>(0xAAAA);
    c->word = -1;
    c->split_head = -1;
    c->next_char = -1;
    c->text[0] = it.code;
    c->score = static_cast<uint8_t>(it.score);
    const int32_t alts = std::min<int32_t>(it.count, 5);
    UCOD codes[5];
    uint8_t scores[5];
    for (int32_t a = 0; a < alts; ++a) {
      codes[a] = it.alt_code[a];
      scores[a] = static_cast<uint8_t>(it.alt_score[a]);
    }
    int32_t rows = 0, cols = 0;
    uint32_t* glyph = fld_cut_glyph(at, bits, bpr, it.x0, it.x1, it.y0, it.y1, &rows, &cols);
    if (glyph == nullptr) return fail(18);
    int16_t cls = -1;
    int32_t r = bank_find_glyph_plain(params->banks, glyph, rows, cols, 0, &cls);
    if (r == 0 && cls < 0) r = bank_add_glyph_codes(params->banks, glyph, rows, cols, 0, alts, codes, scores, &cls);
    eng_block_free(at, glyph);
    if (r != 0) return fail(19);
    static_cast<CharRecord*>(pool_item(chars, k))->element = cls;
  }
  return 0;
}

int32_t fld_reread_window(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font,
                          uint8_t* allowed, int32_t tolerance, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const FieldPassImages& pass, FieldItem* item) {
  RecordPool* pool = nullptr;
  if (fld_match_font(at, font, allowed, tolerance, x0, x1, y0, y1, pass.dilated, pass.eroded, pass.img.bpr, &pool) <
      0)
    return fail(65);
  const int32_t r = fld_fill_window_item(at, params, pass.img, pool, item);
  pool_destroy(pool);
  return r != 0 ? fail(68) : 0;
}

int32_t fld_reread_gaps(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font, int32_t type,
                        int32_t tolerance, const FieldPassImages& pass, FieldItem* items, int32_t count) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) found += blank(items[i]) ? 0 : 1;
  const int32_t enough = type == 4 ? 17 : type == 5 ? 18 : -1;
  if (found == enough) return 0;
  int32_t i = 0;
  while (i < count && blank(items[i])) ++i;
  if (i == count) return 0;
  uint8_t allowed[kUcodRange];
  fld_allowed_table(fld_type_info(type)->gaps, allowed);
  int32_t y0 = items[i].y0, y1 = items[i].y1;
  for (; i < count; ++i) {
    FieldItem& it = items[i];
    if (!blank(it)) {
      y0 = it.y0, y1 = it.y1;
      continue;
    }
    int32_t box[4];
    widened(it, y0, y1, pass.img, box);
    if (fld_reread_window(at, params, font, allowed, tolerance, box[0], box[1], box[2], box[3], pass, &it) != 0)
      return -1;
    if (blank(it)) continue;
    ++found;
    if ((type == 4 || type == 5) && it.code == kFldStroke) {
      it.code = '1';
      it.alt_code[0] = '1';
    }
    if (found == enough) break;
  }
  return 0;
}

int32_t fld_reread_group_char(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font,
                              int32_t tolerance, const FieldPassImages& pass, FieldItem* items, int32_t count) {
  int32_t i = 0, in_groups = 0;
  while (i < count && blank(items[i])) ++i;
  for (int32_t g = 0; g < 2; ++g) {
    if (i >= count) return 0;
    while (i < count && !blank(items[i])) ++i, ++in_groups;
    while (i < count && blank(items[i])) ++i;
    if (i >= count) return 0;
  }
  if (in_groups != 10) return 0;
  int32_t total = in_groups;
  for (int32_t j = i; j < count; ++j) total += blank(items[j]) ? 0 : 1;
  if (total != 16 && total != 17) return 0;
  const int32_t k = i + 5;
  if (k >= count) return 0;
  FieldItem& it = items[k];
  if (total == 16 && !blank(it)) return 0;
  if (it.y1 < it.y0) {
    it.y0 = items[k - 1].y0;
    it.y1 = items[k - 1].y1;
  }
  if (it.y1 < it.y0) return 0;
  uint8_t allowed[kUcodRange];
  fld_allowed_table(fld_type_info(5)->chars, allowed);
  int32_t box[4];
  widened(it, it.y0, it.y1, pass.img, box);
  return fld_reread_window(at, params, font, allowed, tolerance, box[0], box[1], box[2], box[3], pass, &it);
}

int32_t fld_read_pass(const AllocatorTable* at, int32_t type, int32_t tolerance, const RecognitionParams* params,
                      const FieldFont* font, uint8_t* allowed, const uint8_t* grey, int32_t rows, int32_t cols,
                      FieldLine* out) {
  *out = FieldLine{};
  if (!field_fits(rows, cols)) return fail(1);
  const int32_t bpr = bm_stride_for(cols);
  const int32_t img_bytes = rows * bpr;
  PassBlocks b(at);
  b.grey = static_cast<uint8_t*>(eng_block_alloc(at, rows * cols));
  uint8_t* bits = static_cast<uint8_t*>(eng_block_alloc(at, img_bytes));
  b.mask = static_cast<uint8_t*>(eng_block_alloc(at, img_bytes));
  b.dilated = static_cast<uint8_t*>(eng_block_alloc(at, img_bytes));
  b.eroded = static_cast<uint8_t*>(eng_block_alloc(at, img_bytes));
  if (!b.grey || !bits || !b.mask || !b.dilated || !b.eroded) {
    if (bits) eng_block_free(at, bits);
    return fail(1);
  }
  out->bits = bits;
  out->bpr = bpr;
  out->cols = cols;
  auto failed = [&](int32_t code) {
    fld_line_free(at, out);
    return fail(code);
  };
  std::memset(b.mask, 0xFF, static_cast<size_t>(img_bytes));
  if (fld_prepare_image(at, type, grey, rows, cols, b.grey, bits, b.mask) != 0) return failed(35);
  int32_t first = -1, last = -1;
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* row = bits + static_cast<size_t>(r) * bpr;
    if (std::any_of(row, row + bpr, [](uint8_t v) { return v != 0; })) {
      if (first < 0) first = r;
      last = r;
    }
  }
  if (first < 0) return 0;
  int32_t top = std::max(first - 4, 0), bottom = std::min(last + 1 + 4, rows);
  if (type == 9) top = std::max(top, 24), bottom = std::min(bottom, rows - 24);
  fld_or3x3(bits, rows, bpr, b.dilated);
  fld_and3x3(b.mask, rows, bpr, b.eroded);
  const FieldPassImages pass{{b.grey, bits, b.mask, rows, cols, bpr}, b.dilated, b.eroded};

  RecordPool* pool = nullptr;
  int32_t r = fld_match_font(at, font, allowed, tolerance, 0, cols, top, bottom, b.dilated, b.eroded, bpr, &pool);
  if (r == 1) {
    pool_destroy(pool);
    pool = nullptr;
    r = fld_match_font(at, font, allowed, tolerance, 0, cols, top, bottom, bits, b.mask, bpr, &pool);
  }
  if (r < 0) return failed(65);
  if (type == 5) allowed[uint8_t('Q')] = 1;
  if (type >= 2 && fld_read_pieces(at, type, params, allowed, pass.img, pool) != 0) {
    if (type == 5) allowed[uint8_t('Q')] = 0;
    pool_destroy(pool);
    return failed(68);
  }
  if (type == 5) allowed[uint8_t('Q')] = 0;
  r = fld_build_cells(at, params, pass.img, pool, &out->items, &out->count, &out->pitch);
  pool_destroy(pool);
  if (r != 0) return failed(68);
  if (out->count > 0) {
    if ((type == 4 && fld_reread_group_char(at, params, font, tolerance, pass, out->items, out->count) != 0) ||
        fld_reread_gaps(at, params, font, type, tolerance, pass, out->items, out->count) != 0)
      return failed(65);
    int32_t lead = 0;
    while (lead < out->count && blank(out->items[lead])) ++lead;
    fld_apply_rules(type, out->items + lead, out->count - lead, &out->check);
  }
  return 0;
}

int32_t fld_read_line(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font, int32_t type,
                      int32_t tolerance, const uint8_t* grey, int32_t rows, int32_t cols, FieldLine* out) {
  *out = FieldLine{};
  const FieldTypeInfo* info = fld_type_info(type);
  if (info == nullptr || rows <= 0 || cols <= 0) return -1;
  if (!field_fits(rows, cols)) {
    fail(1);
    return fail(34);
  }
  uint8_t allowed[kUcodRange];
  fld_allowed_table(info->chars, allowed);
  if (info->half_width_first && cols >= 2) {
    const int32_t half = cols / 2;
    uint8_t* small = static_cast<uint8_t*>(eng_block_alloc(at, rows * half));
    if (small == nullptr) return fail(1);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < half; ++x) {
        const uint8_t* p = grey + static_cast<size_t>(y) * cols + 2 * x;
        small[static_cast<size_t>(y) * half + x] = static_cast<uint8_t>((p[0] + p[1]) / 2);
      }
    const int32_t r = fld_read_pass(at, type, tolerance, params, font, allowed, small, rows, half, out);
    eng_block_free(at, small);
    if (r != 0) return fail(34);
    out->x_scale = 2;
    if (recognised(*out) > 5) return 0;
    FieldLine full;
    if (fld_read_pass(at, type, tolerance, params, font, allowed, grey, rows, cols, &full) != 0) {
      fld_line_free(at, out);
      return fail(34);
    }
    if (recognised(full) > recognised(*out)) {
      fld_line_free(at, out);
      *out = full;
    } else {
      fld_line_free(at, &full);
    }
    return 0;
  }
  if (fld_read_pass(at, type, tolerance, params, font, allowed, grey, rows, cols, out) != 0) return fail(34);
  return 0;
}

int32_t fld_read_field(LayoutContext* ctx, const uint8_t* grey, int32_t rows, int32_t cols, int32_t stride,
                       ZoneRecord* zone, RecordPool* lines, RecordPool* chars) {
  const RecognitionParams* params = ctx->recognition;
  const AllocatorTable* at = ctx->alloc;
  const int32_t type = params->field_mode - 1;
  if (type < kFldTypeFirst || type > kFldTypeLast) return -1;
  FieldFont* font = nullptr;
  if (cd_field_font(params->classifier_data, &font) != 0 || font == nullptr) return -1;
  if (grey == nullptr || !field_fits(rows, cols) || (stride != 0 && stride < cols)) return fail(33);
  // Padded rows are packed first: the steps read rows of exactly one byte per column.
  uint8_t* packed = nullptr;
  if (stride > cols) {
    packed = static_cast<uint8_t*>(eng_block_alloc(at, rows * cols));
    if (packed == nullptr) {
      fail(1);
      return fail(33);
    }
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(packed + static_cast<size_t>(y) * cols, grey + static_cast<size_t>(y) * stride, static_cast<size_t>(cols));
  }
  FieldLine line;
  const int32_t r = fld_read_line(at, params, font, type, 0, packed ? packed : grey, rows, cols, &line);
  if (packed) eng_block_free(at, packed);
  if (r != 0) return fail(33);
  if (line.count == 0) {
    fld_line_free(at, &line);
    return 0;
  }
  const int32_t e = fld_emit_chars(at, params, line.bits, line.bpr, line.count, line.items, line.x_scale, chars);
  const int32_t check = line.check, pitch = line.pitch * line.x_scale;
  fld_line_free(at, &line);
  if (e != 0) return fail(17);
  const int16_t l = pool_insert(lines, kPoolAppend);
  if (l < 0) return fail(3);
  LineRecord* rec = static_cast<LineRecord*>(pool_item(lines, l));
  std::memset(reinterpret_cast<uint8_t*>(rec) + sizeof(PoolLinks), 0, sizeof(LineRecord) - sizeof(PoolLinks));
  rec->kind = static_cast<uint8_t>(check);
  rec->pitch = static_cast<int16_t>(pitch);
  rec->prev_line = -1;
  rec->next_line = -1;
  rec->first = pool_first(chars);
  zone->first_child = l;
  zone->child_count = 1;
  for (int16_t c = pool_first(chars); c >= 0; c = pool_next(chars, c)) {
    CharRecord* ch = static_cast<CharRecord*>(pool_item(chars, c));
    ch->word = l;
    ch->next_char = pool_next(chars, c);
    ++rec->count;
  }
  return 0;
}

int32_t fld_read_field_zone(LayoutContext* ctx, const uint8_t* grey, int32_t rows, int32_t cols, int32_t stride,
                            int16_t zone, RecordPool* zones, RecordPool*, RecordPool* lines, RecordPool* chars) {
  ZoneRecord* z = zl_zone(zones, zone);
  if (z == nullptr) return fail(33);
  return fld_read_field(ctx, grey, rows, cols, stride, z, lines, chars);
}
