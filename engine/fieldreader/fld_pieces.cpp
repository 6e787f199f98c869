// Field pieces: smearing, labelling, splitting on column-profile gaps, reading pieces.
#include "engine/fieldreader/fld_pieces.h"

#include <algorithm>
#include <cstring>

#include "engine/fieldreader/fld_match.h"
#include "engine/fieldreader/fld_prepare.h"
#include "engine/base/err.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/label.h"
#include "engine/bits/layout_settings.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"

namespace {

int32_t fail(int32_t code) {
  err_report(kModField, kSevError, code);
  return -1;
}

bool among(UCOD c, const char* set) {
  for (; *set != 0; ++set)
    if (c == static_cast<uint8_t>(*set)) return true;
  return false;
}

// The smeared image in which each character is one blob.
int32_t smear(const AllocatorTable* at, int32_t type, const FieldImages& img, uint8_t* out, uint8_t* scratch) {
  const int32_t rows = img.rows, cols = img.cols, bpr = img.bpr;
  const size_t n = static_cast<size_t>(rows) * bpr;
  if (type == 4 || type == 5 || type == 9) {
    std::memcpy(out, img.bits, n);
    std::memcpy(scratch, img.bits, n);
    if (bm_rlsa_cols(at, 36, out, bpr, 0, cols, 0, rows) != 0 || bm_rlsa_rows(at, 3, out, bpr, 0, cols, 0, rows) != 0 ||
        bm_rlsa_rows(at, 128, scratch, bpr, 0, cols, 0, rows) != 0)
      return -1;
    bm_and(out, scratch, rows, bpr);
    return 0;
  }
  fld_or3x3(img.bits, rows, bpr, scratch);
  fld_or3x3(scratch, rows, bpr, out);
  return 0;
}

}  // namespace

void fld_merge_runs(int32_t gap, int32_t widest, int32_t n, const int32_t* runs, uint8_t* cut, int16_t* x0s,
                    int16_t* x1s, int32_t* count) {
  *count = 0;
  const int32_t k = n / 2;
  if (k == 0) return;
  // cut[i]: the gap after run i cuts.
  for (int32_t i = 0; i + 1 < k; ++i) cut[i] = runs[2 * i + 2] - runs[2 * i + 1] > gap ? 1 : 0;
  for (int32_t t = gap - 1; t >= 0; --t) {
    bool wide = false;
    for (int32_t s = 0; s < k;) {
      int32_t e = s;
      while (e + 1 < k && !cut[e]) ++e;
      if (runs[2 * e + 1] - runs[2 * s] > widest) {
        wide = true;
        for (int32_t i = s; i < e; ++i)
          if (runs[2 * i + 2] - runs[2 * i + 1] > t) cut[i] = 1;
      }
      s = e + 1;
    }
    if (!wide) break;
  }
  for (int32_t s = 0; s < k;) {
    int32_t e = s;
    while (e + 1 < k && !cut[e]) ++e;
    x0s[*count] = static_cast<int16_t>(runs[2 * s]);
    x1s[*count] = static_cast<int16_t>(runs[2 * e + 1]);
    ++*count;
    s = e + 1;
  }
}

int32_t fld_split_component(const AllocatorTable* at, int32_t gap, int32_t widest, const uint8_t* bits, int32_t bpr,
                            int32_t x0, int32_t x1, int32_t y0, int32_t y1, FieldPiece* pieces, int32_t* count) {
  *count = 0;
  const int32_t w = x1 - x0;
  if (w <= 0 || y1 <= y0) return 0;
  // One block: the profile row, the run list, the cut flags and the piece columns.
  const int32_t entries = w + 2;
  const int32_t bytes = bpr + 4 * entries + entries + 4 * entries;
  uint8_t* block = static_cast<uint8_t*>(eng_block_alloc(at, bytes));
  if (block == nullptr) return fail(1);
  int32_t* runs = reinterpret_cast<int32_t*>(block);
  int16_t* x0s = reinterpret_cast<int16_t*>(runs + entries);
  int16_t* x1s = x0s + entries;
  uint8_t* row = reinterpret_cast<uint8_t*>(x1s + entries);
  uint8_t* cut = row + bpr;
  std::memset(row, 0, static_cast<size_t>(bpr));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t b = x0 / 8; b <= (x1 - 1) / 8; ++b) row[b] = static_cast<uint8_t>(row[b] | bits[static_cast<size_t>(y) * bpr + b]);
  int32_t n = bm_row_runs(0, row, x0, w, runs);
  n &= ~1;
  int32_t k = 0;
  fld_merge_runs(gap, widest, n, runs, cut, x0s, x1s, &k);
  auto ink = [&](int32_t y, int32_t a, int32_t b) {
    const uint8_t* r = bits + static_cast<size_t>(y) * bpr;
    for (int32_t x = a; x < b; ++x)
      if (r[x / 8] & (128 >> (x % 8))) return true;
    return false;
  };
  for (int32_t i = 0; i < k; ++i) {
    FieldPiece& p = pieces[i];
    p.x0 = x0s[i];
    p.x1 = x1s[i];
    p.y0 = static_cast<int16_t>(y1);
    p.y1 = static_cast<int16_t>(y0);
    for (int32_t y = y0; y < y1; ++y)
      if (ink(y, p.x0, p.x1)) {
        p.y0 = static_cast<int16_t>(y);
        break;
      }
    for (int32_t y = y1 - 1; y >= y0; --y)
      if (ink(y, p.x0, p.x1)) {
        p.y1 = static_cast<int16_t>(y + 1);
        break;
      }
  }
  *count = k;
  eng_block_free(at, block);
  return 0;
}

int32_t fld_read_pieces(const AllocatorTable* at, int32_t type, const RecognitionParams* params, uint8_t* allowed,
                        const FieldImages& img, RecordPool* pool) {
  const size_t n = static_cast<size_t>(img.rows) * img.bpr;
  uint8_t* smeared = static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(2 * n + 1)));
  if (smeared == nullptr) return fail(1);
  if (smear(at, type, img, smeared, smeared + n) != 0) {
    eng_block_free(at, smeared);
    return fail(1);
  }
  LayoutParams lp{};
  lp.reduction = 4;
  lp.size_limit = 128;
  lp.min_pixels = 0;
  LayoutContext ctx{at, params, &lp, 0, 0};
  RecordPool* comps = lay_components_in_rect(&ctx, 0, 0, smeared, img.bpr, 0, img.cols, 0, img.rows, nullptr);
  eng_block_free(at, smeared);
  if (comps == nullptr) return -1;
  int32_t result = 0;
  FieldPiece* pieces = static_cast<FieldPiece*>(
      eng_block_alloc(at, static_cast<int32_t>(sizeof(FieldPiece)) * (img.cols / 2 + 2)));
  if (pieces == nullptr) {
    pool_destroy(comps);
    return fail(1);
  }
  for (int16_t c = pool_first(comps); c >= 0 && result == 0; c = pool_next(comps, c)) {
    const ComponentBox box = *static_cast<const ComponentBox*>(pool_item(comps, c));
    if (box.y1 - box.y0 <= 23 || box.x1 - box.x0 <= 14) continue;
    int32_t k = 0;
    if (fld_split_component(at, 4, 30, img.bits, img.bpr, box.x0, box.x1, box.y0, box.y1, pieces, &k) != 0) {
      result = -1;
      break;
    }
    for (int32_t i = 0; i < k && result == 0; ++i) {
      const FieldPiece p = pieces[i];
      const int32_t h = p.y1 - p.y0, w = p.x1 - p.x0;
      if (h <= 23 || h > 36 || w <= 14 || w > 30) continue;
      FieldWindowAnswer a;
      if (fld_read_window(at, params, allowed, img, p.x0, p.x1, p.y0, p.y1, 3, &a) != 0) {
        result = fail(69);
        break;
      }
      for (int32_t j = 0; j < a.count; ++j) {
        UCOD code = a.codes[j];
        if (h <= 26 && !among(code, "cosuvwxz")) continue;
        if (h > 26 && among(code, "cosuvwxz")) code = static_cast<UCOD>("C0SUVWXZ"[std::strchr("cosuvwxz", code) - "cosuvwxz"]);
        if (code == 'p') code = 'P';
        if (code == 'y') code = 'Y';
        int32_t top = p.y0;
        if (among(code, "acegmnopqrsuvwxyz") && h < 30) top = std::max(std::max(p.y0 - 6, p.y1 - 30), 0);
        const int16_t q = pool_insert(pool, kPoolAppend);
        if (q < 0) {
          result = fail(3);
          break;
        }
        FieldMatch* m = static_cast<FieldMatch*>(pool_item(pool, q));
        const PoolLinks links{m->prev, m->next};
        std::memset(m, 0, sizeof(*m));
        m->prev = links.prev, m->next = links.next;
        m->x0 = p.x0, m->x1 = p.x1, m->y1 = p.y1;
        m->y0 = static_cast<int16_t>(top);
        m->code = code;
        m->score = a.scores[j];
      }
    }
  }
  eng_block_free(at, pieces);
  pool_destroy(comps);
  return result;
}
