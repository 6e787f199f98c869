// The Arabic and Hebrew recognizer drivers (see rec_rtl.h). A zone is cut from the page row by
// row: the outline's horizontal edges, sorted by row, move the ends of the kept span as the
// rows pass them, and every pixel outside the span is cleared. The zones are then handed on
// as inverted strips (Arabic) or an inverted packed DIB (Hebrew).
#include "app/runs/rec_rtl.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "app/images/page_bitmap.h"
#include "app/output/rtl_results.h"
#include "app/zones/zone_table.h"
#include "platform/imaging/imaging.h"

// Runs two outside recognizers over the zones of the global zone table and collects their text in
// one result per page. rec_arabic_run and rec_hebrew_run are the entry points: each asks
// rec_zone_order for the sequence, cuts each text zone with margin_copy, passes the pixels on in
// its recognizer's form and stores the answer before the next zone starts. The page, dialog,
// libraries and exception guard are reached through the RtlHost given by the caller. The
// recognizers' callbacks have no context argument, so the host and the progress base sit in g_host
// and g_base, which are valid only during a run.
const char* const kAocrEntryNames[9] = {"AOCRInit",       "AOCRSetup",      "AOCRAddStrip",
                                        "AOCRSetBlocks",  "AOCRRecognize",  "AOCRGatesToTxt",
                                        "AOCRGatesToRtf", "AOCRGatesToHtm", "AOCRClose"};
const char* const kKEntryNames[10] = {"K_GiveBitnmap",      "K_InsertDetailsOcr", "K_DoOcr",
                                      "K_GetSizeofText",    "K_GetOcrText",       "K_GetNumberOfRects",
                                      "K_GiveAllRects",     "K_FreeOCR",          "K_SetKindOfViewBitmap",
                                      "K_SetFuncToViewBitmap"};

namespace {

constexpr int32_t kTextFamily = 1, kTableKind = 8;
constexpr int32_t kArabicMargin = 288, kHebrewMargin = 20;  // white border around a zone, pixels

// The page being recognised and its progress base, for the recognizers' callbacks.
const RtlHost* g_host = nullptr;
// Progress value at which the current zone starts; both run loops raise it by kZoneProgressStep
// after each zone.
int32_t g_base = 0;

// Scales the recognizer's percentage into the current zone's share of the bar: in the third zone
// g_base is 40, so 50 percent shows 40 + 50 * 20 / 100 = 50. The answer is 1 once Stop was
// pressed.
int32_t RTL_CALL arabic_progress(int32_t percent) {
  if (!g_host) return 0;
  g_host->progress_set(g_base + percent * kZoneProgressStep / 100);
  return g_host->progress_stopped() ? 1 : 0;
}
// Ignores its arguments and reports only Stop, so the bar moves between Hebrew zones but not
// within one.
int32_t RTL_CALL hebrew_progress(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return g_host && g_host->progress_stopped() ? 1 : 0;
}

bool text_zone(const ZoneTable* t, int32_t i) { return ztype_read(ze_read(t, i).type).family == kTextFamily; }

// The zone's corners as x, y pairs. The entry's count sizes the buffer and ze_outline's answer
// trims it; an odd last value is dropped so that callers can read c[k + 1] for each even k.
std::vector<int16_t> outline(const ZoneTable* t, int32_t zone) {
  const ZoneEntry e = ze_read(t, zone);
  std::vector<int16_t> c(static_cast<size_t>(e.count > 0 ? e.count : 0));
  if (!c.empty()) c.resize(static_cast<size_t>(ze_outline(t, zone, c.data())));
  if (c.size() % 2) c.pop_back();
  return c;
}

struct Edge {
  int32_t y, a, b;  // a <= b
};

// Moves an end of the span that meets one end of the edge to the edge's other end.
void follow(int32_t& end, const Edge& e) {
  // The else matters: an end just moved from a to b would otherwise match b and be moved straight
  // back.
  if (end == e.a) end = e.b;
  else if (end == e.b) end = e.a;
}

// Clears the pixels of a row outside first .. last (pixel indexes, inclusive).
void mask_row(uint8_t* row, int32_t bytes, int32_t first, int32_t last) {
  // The leftmost pixel is the highest bit of its byte: x = 10 is bit 0x20 of row[1].
  for (int32_t x = 0; x < bytes * 8; ++x)
    if (x < first || x > last) row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
}

// For v of zero or more; round_up(33, 32) is 64 and round_up(64, 32) stays 64.
int32_t round_up(int32_t v, int32_t m) { return (v + m - 1) / m * m; }

// A zone's cut with its margins; null on failure. Fills the bounds.
PageBitmap* margin_copy(const RtlHost& h, const ZoneTable* t, int32_t zone, int32_t margin, int32_t* l, int32_t* tp,
                        int32_t* r, int32_t* b) {
  // The bounds filled in are those of the zone itself, without the margin. The intermediate cut is
  // released here; the returned copy belongs to the caller, who must destroy it.
  PageBitmap* page = h.page ? h.page() : nullptr;
  if (!page) return nullptr;
  PageBitmap* cut = rec_cut_zone_image(t, zone, page, h.resolution, l, tp, r, b);
  if (!cut) return nullptr;
  PageBitmap* copy = pbm_copy_with_margins(cut, margin, margin);
  pbm_destroy(cut);
  return copy;
}

// ---- Arabic ----

int32_t arabic_text_zone(const RtlHost& h, const AocrEntries& e, int32_t zone, std::vector<uint8_t>& result,
                         int32_t slot) {
  // A negative answer does not end the page: rec_arabic_run ignores it, and the slot stays as
  // arb_make left it.
  if (!g_zone_table) return -1;
  if (!h.page || !h.page()) return -2;
  ArabicZone z;
  PageBitmap* copy = margin_copy(h, g_zone_table, zone, kArabicMargin, &z.left, &z.top, &z.right, &z.bottom);
  if (!copy) return -3;
  // Rows are widened to whole 32-bit units and the height to whole strips. An image of 607 rows is
  // announced as 608, which makes 19 strips.
  const int32_t row_bytes = round_up(pbm_bytes_per_row(copy), 4);
  const int32_t rows = pbm_rows(copy);
  AocrSetupRecord setup{16, static_cast<uint32_t>(row_bytes * 8), static_cast<uint32_t>(round_up(rows, kAocrStripRows)),
                        0};
  int32_t answer = 0;
  if (e.setup(&setup) != 0) {
    answer = -1;
  } else {
    // Strips of 32 rows, bottom row first, each row's bytes inverted; white past the image.
    std::vector<uint8_t> strip(static_cast<size_t>(row_bytes) * kAocrStripRows);
    const int32_t copy_bytes = pbm_bytes_per_row(copy);
    for (int32_t s = 0; s < static_cast<int32_t>(setup.height) / kAocrStripRows; ++s) {
      std::fill(strip.begin(), strip.end(), 0xFF);
      for (int32_t k = 0; k < kAocrStripRows; ++k) {
        // Counts up from the image's last row. With 607 rows the last strip ends by asking for row
        // -1; a row that is not there keeps the 0xFF fill, so the padding lies above the image's
        // top.
        const uint8_t* src = pbm_row(copy, rows - 1 - (s * kAocrStripRows + k));
        if (!src) continue;
        uint8_t* dst = strip.data() + static_cast<size_t>(k) * static_cast<size_t>(row_bytes);
        // Only the copy's own bytes are written; the bytes added to round the row up stay white.
        for (int32_t x = 0; x < copy_bytes; ++x) dst[x] = static_cast<uint8_t>(~src[x]);
      }
      if (e.add_strip(strip.data()) != 0) break;
    }
    char* text = nullptr;
    int32_t length = 0, spare = 0;
    if (e.recognize(&text, &length, &spare) != 0) {
      answer = -3;
    } else if (h.progress_stopped()) {
      // Stop pressed during recognition discards this zone's text.
      answer = -4;
    } else {
      // The recognizer's text is its own until AOCRClose: the block keeps a copy.
      z.zone = zone;
      z.kind = kArabicKindText;
      arb_write(result, slot, z);
      arb_add_text(result, slot, reinterpret_cast<const uint8_t*>(text), text ? length : 0);
    }
  }
  pbm_destroy(copy);
  return answer;
}

int32_t arabic_other_zone(int32_t zone, std::vector<uint8_t>& result, int32_t slot) {
  // Zones outside the text family still take a slot, with number and bounds but no text, so that
  // slots and ordered zones stay in step.
  if (!g_zone_table) return -1;
  ArabicZone z;
  z.zone = zone;
  z.kind = kArabicKindOther;
  rec_zone_bounds(g_zone_table, zone, &z.left, &z.top, &z.right, &z.bottom);
  arb_write(result, slot, z);
  return 0;
}

// ---- Hebrew ----

struct HebrewCall {
  const KEntries* e;
  KRect rect;
  int32_t length;
};
// The guard takes a plain function and one pointer, so arguments and result travel in a
// HebrewCall.
void call_do_ocr(void* p) {
  auto* c = static_cast<HebrewCall*>(p);
  c->e->do_ocr(c->rect, 0);
}
void call_size_of_text(void* p) {
  auto* c = static_cast<HebrewCall*>(p);
  c->length = c->e->size_of_text();
}

// The zone as a packed DIB: a 1-bit kit bitmap of the margin copy, rows inverted (1 white).
void* hebrew_dib(const RtlHost& h, PageBitmap* copy) {
  KitBitmap kit{};
  if (kit_create(&kit, pbm_width(copy), pbm_rows(copy), 1, kKitTopDown) != 1) return nullptr;
  kit.x_res = kit.y_res = h.resolution;
  // The recognizer reads 1 as white: bit 0 is the black entry of the colour table.
  std::memset(kit.palette[0], 0, 3);
  std::memset(kit.palette[1], 255, 3);
  // The two bitmaps may pad their rows differently; the smaller size keeps the copy inside both.
  const int32_t n = std::min(pbm_bytes_per_row(copy), kit.bytes_per_line);
  for (int32_t y = 0; y < pbm_rows(copy); ++y) {
    const uint8_t* src = pbm_row(copy, y);
    uint8_t* dst = kit.data + static_cast<size_t>(y) * static_cast<size_t>(kit.bytes_per_line);
    for (int32_t x = 0; x < n; ++x) dst[x] = static_cast<uint8_t>(~src[x]);
  }
  // The kit bitmap is released whether or not the DIB was made. The DIB is the caller's, to be
  // given back through dib_free.
  void* dib = h.dib_handle(&kit);
  kit_free(&kit);
  return dib;
}

int32_t hebrew_zone(const RtlHost& h, const KEntries& e, int32_t zone, std::vector<uint16_t>& result) {
  // Of the negative answers only -4 (Stop) and -5 (text limit) end the page in rec_hebrew_run;
  // after the others it goes on to the next zone.
  if (!g_zone_table) return -1;
  if (!h.page || !h.page()) return -2;
  int32_t l, t, r, b;
  PageBitmap* copy = margin_copy(h, g_zone_table, zone, kHebrewMargin, &l, &t, &r, &b);
  if (!copy) return -3;
  // Read now, because the copy is destroyed before the recognition rectangle is built from them.
  const int32_t width = pbm_width(copy), rows = pbm_rows(copy);
  void* dib = hebrew_dib(h, copy);
  pbm_destroy(copy);
  if (!dib) return -3;
  const ZoneType type = ztype_read(ze_read(g_zone_table, zone).type);
  e.give_bitmap(dib, h.resolution, h.resolution);
  e.insert_details(0, type.kind == kTableKind ? 1 : 0, 1);
  e.set_view_func(hebrew_progress);
  e.set_kind_of_view(2);
  // An exception inside the recognizer leaves the zone empty; the page goes on.
  HebrewCall call{&e, {0, 0, width - 1, rows - 1}, 0};
  // The size is not asked for when recognition itself raised.
  if (!h.guarded(call_do_ocr, &call) || !h.guarded(call_size_of_text, &call)) call.length = 0;
  if (h.progress_stopped()) {
    h.dib_free(dib);
    e.free_ocr(1);
    return -4;
  }
  std::vector<char> text;
  int32_t length = call.length > 0 ? call.length : 0;
  if (length > 0) {
    // The buffer is zero-filled and one byte longer than the room announced: for a length of 5 it
    // has 7 bytes and 6 are offered. While the recognizer keeps to that room the last byte stays
    // zero and strlen finds an end.
    text.assign(static_cast<size_t>(length) + 2, 0);
    e.get_text(text.data(), length + 1);
    e.free_ocr(1);
    length = static_cast<int32_t>(std::strlen(text.data()));
  }
  h.dib_free(dib);
  // Called for an empty zone too, which then adds just its closing line feed.
  return rec_hebrew_append(result, text.data(), length, h.merge_lines != 0) ? 0 : -5;
}

}  // namespace

bool rec_zone_bounds(const ZoneTable* t, int32_t zone, int32_t* left, int32_t* top, int32_t* right,
                     int32_t* bottom) {
  if (!t || zone < 0 || zone >= zt_count(t)) return false;
  const std::vector<int16_t> c = outline(t, zone);
  // Two points are the least that bound a zone: a rectangle is stored as two opposite corners. On
  // failure the outputs are left untouched.
  if (c.size() < 4) return false;
  int32_t x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (size_t k = 0; k < c.size(); k += 2) {
    x0 = std::min<int32_t>(x0, c[k]), x1 = std::max<int32_t>(x1, c[k]);
    y0 = std::min<int32_t>(y0, c[k + 1]), y1 = std::max<int32_t>(y1, c[k + 1]);
  }
  if (left) *left = x0;
  if (top) *top = y0;
  if (right) *right = x1;
  if (bottom) *bottom = y1;
  return true;
}

PageBitmap* rec_cut_zone_image(const ZoneTable* t, int32_t zone, PageBitmap* page, int32_t resolution,
                               int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int32_t x0, y0, x1, y1;
  // Negative bounds are refused because x0 and y0 serve as offsets into the page's rows.
  if (!page || !rec_zone_bounds(t, zone, &x0, &y0, &x1, &y1) || x0 < 0 || y0 < 0) return nullptr;
  if (left) *left = x0;
  if (top) *top = y0;
  if (right) *right = x1;
  if (bottom) *bottom = y1;
  const std::vector<int16_t> c = outline(t, zone);
  // Whole bytes are copied, so the cut starts on a byte boundary. For x from 13 to 64, xs is 8 and
  // b is (72 - 8) / 8 = 8 bytes, pixels 8 to 71.
  const int32_t xs = x0 / 8 * 8;
  // The bytes reach past the largest x, so that a right edge on a multiple of 8 keeps its column.
  const int32_t b = (round_up(x1 + 1, 8) - xs) / 8;
  std::vector<Edge> edges;
  const size_t n = c.size() / 2;
  // Each stored point gives one horizontal edge, at its own y, from its x to the next point's x;
  // the last point closes to the first. The points (10,100), (110,150), (60,200) give edges 10 to
  // 110 at row 100, 60 to 110 at row 150 and 10 to 60 at row 200. The x values are kept relative
  // to xs.
  for (size_t k = 0; k < n; ++k) {
    const int32_t xa = c[2 * k] - xs, xb = c[2 * ((k + 1) % n)] - xs;
    edges.push_back({c[2 * k + 1], std::min(xa, xb), std::max(xa, xb)});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.y < q.y; });
  PageBitmap* out = pbm_create(resolution, 8 * b, y1 - y0 + 1, b);
  if (!out) return nullptr;
  // The topmost edge opens the span, so it is not followed again in the loop.
  int32_t l = edges[0].a, r = edges[0].b;
  size_t next = 1;
  std::vector<uint8_t> row(static_cast<size_t>(b));
  for (int32_t y = y0; y <= y1; ++y) {
    // Starts white, so whatever the page does not cover, below its last row or right of its last
    // byte, stays white.
    std::fill(row.begin(), row.end(), 0);
    if (const uint8_t* src = pbm_row(page, y)) {
      const int32_t have = pbm_bytes_per_row(page) - xs / 8;
      if (have > 0) std::memcpy(row.data(), src + xs / 8, static_cast<size_t>(std::min(have, b)));
    }
    // With the outline above, xs is 8 and the span starts as 2 to 102. At row 150 the edge 52 to
    // 102 moves the right end to 52. At row 200 the closing edge 2 to 52 exchanges both ends, and
    // the swap restores 2 to 52, so the bottom row is kept instead of being cleared.
    for (; next < edges.size() && edges[next].y <= y; ++next) {
      if (edges[next].y < y) continue;
      follow(l, edges[next]);
      follow(r, edges[next]);
      if (l > r) std::swap(l, r);
    }
    // One column left of the outline is kept as well, unless the span already starts at the cut's
    // first pixel.
    mask_row(row.data(), b, l > 0 ? l - 1 : 0, r);
    pbm_put_row(out, y - y0, row.data());
  }
  return out;
}

std::vector<int32_t> rec_zone_order(const ZoneTable* t, bool text_only) {
  std::vector<int32_t> order;
  if (!t) return order;
  const int32_t n = zt_count(t);
  // Starting both at -1 puts order -1 in the range even when no zone has it. Each order number is
  // then looked up across the table, so equal numbers keep table order: orders 2, -1, 1 give the
  // indexes 1, 2, 0.
  int32_t lo = -1, hi = -1;
  for (int32_t i = 0; i < n; ++i) lo = std::min<int32_t>(lo, ze_read(t, i).order), hi = std::max<int32_t>(hi, ze_read(t, i).order);
  for (int32_t o = lo; o <= hi; ++o)
    for (int32_t i = 0; i < n; ++i)
      if (ze_read(t, i).order == o && (!text_only || text_zone(t, i))) order.push_back(i);
  return order;
}

int32_t rec_arabic_init(const RtlHost& h) {
  if (h.language != 58) return -1;
  const AocrEntries* e = h.arabic ? h.arabic() : nullptr;
  if (!e) return -2;
  AocrInitRecord r{};
  r.size = 168;
  r.one0 = r.one1 = r.one2 = 1;
  r.threshold = 0.5;
  // The record was zeroed and one byte is held back, so a folder name that is too long is cut but
  // still ends in a zero.
  if (h.short_folder) std::strncpy(r.folder, h.short_folder, sizeof r.folder - 1);
  r.tilde[0] = '~';
  r.progress = arabic_progress;
  return e->init(&r) == 0 ? 0 : -3;
}

int32_t rec_arabic_run(const RtlHost& h, std::vector<uint8_t>& result) {
  // Set before the init call, which hands arabic_progress to the recognizer. Every return below
  // clears it again, since h belongs to the caller.
  g_host = &h;
  if (rec_arabic_init(h) != 0) return g_host = nullptr, -1;
  const AocrEntries& e = *h.arabic();
  const std::vector<int32_t> zones = rec_zone_order(g_zone_table, false);
  const int32_t n = static_cast<int32_t>(zones.size());
  if (n == 0) {
    h.stop_job();
    e.close();
    return g_host = nullptr, 0;
  }
  h.progress_open(kZoneProgressStep * n);
  g_base = 0;
  // Replaces any earlier content with a block of n slots; after a Stop the slots not reached stay
  // as made here.
  result = arb_make(n);
  for (int32_t slot = 0; slot < n; ++slot) {
    h.progress_set(g_base);
    const int32_t zone = zones[static_cast<size_t>(slot)];
    if (text_zone(g_zone_table, zone)) arabic_text_zone(h, e, zone, result, slot);
    else arabic_other_zone(zone, result, slot);
    g_base += kZoneProgressStep;
    if (h.progress_stopped()) {
      h.stop_job();
      break;
    }
  }
  // Must follow the last zone, as recognized text lives in the recognizer only until this call.
  // Each path after a successful init reaches a close.
  e.close();
  if (result.size() % 2) result.push_back(0);  // whole 16-bit words for the export
  g_host = nullptr;
  return h.progress_close();
}

bool rec_hebrew_append(std::vector<uint16_t>& result, const char* text, int32_t length, bool merge_lines) {
  // A fresh result gets its two header words, count and capacity, both zero.
  if (result.size() < 2) result.assign(2, 0);
  std::vector<uint16_t> add;
  int crs = 0;
  for (int32_t k = 0; text && k < length && text[k]; ++k) {
    const uint8_t c = static_cast<uint8_t>(text[k]);
    if (c == 13) {
      ++crs;
      continue;
    }
    // crs counts the carriage returns directly before this character. When merging, E0 CR CR LF E1
    // becomes E0 E1, while E0 CR LF E1 keeps its line feed.
    if (!(c == 10 && merge_lines && crs >= 2)) add.push_back(c);
    crs = 0;
  }
  add.push_back(10);
  const uint32_t count = result[0];
  // Tested before any text is stored, so a refusal keeps the earlier text: after 40000 letters the
  // count is 40001, and 40000 more would make 80002.
  if (count + add.size() > 0xFFFF) return false;
  // The capacity grows by the text and 50 words whenever the text would reach it.
  uint32_t capacity = result[1];
  // Three words added to an empty result give a capacity of 53; three more need 3 + 3 + 50 = 56,
  // so it grows to 106. The cap keeps it within its 16-bit word.
  if (count + add.size() + 50 >= capacity) capacity = std::min<uint32_t>(capacity + static_cast<uint32_t>(add.size()) + 50, 0xFFFF);
  result.resize(2 + std::max<size_t>(capacity, count + add.size()), 0);
  std::copy(add.begin(), add.end(), result.begin() + 2 + count);
  result[0] = static_cast<uint16_t>(count + add.size());
  result[1] = static_cast<uint16_t>(capacity);
  return true;
}

int32_t rec_hebrew_run(const RtlHost& h, std::vector<uint16_t>& result) {
  // Another language ends in the same warning as a library that did not load.
  const KEntries* e = h.language == 79 && h.hebrew_load ? h.hebrew_load() : nullptr;
  if (!e) {
    h.warning(kHebrewLoadFailed);
    return -1;
  }
  g_host = &h;
  const std::vector<int32_t> zones = rec_zone_order(g_zone_table, true);
  const int32_t n = static_cast<int32_t>(zones.size());
  if (n == 0) {
    h.stop_job();
    h.hebrew_unload();
    return g_host = nullptr, 0;
  }
  h.progress_open(kZoneProgressStep * n);
  g_base = 0;
  result.assign(2, 0);
  int32_t last = -1;
  for (const int32_t zone : zones) {
    h.progress_set(g_base);
    // Noted before the zone is read, so a zone that fails or is stopped counts as tried: stopping
    // at order 3 returns 4.
    last = ze_read(g_zone_table, zone).order;
    const int32_t r = hebrew_zone(h, *e, zone, result);
    g_base += kZoneProgressStep;
    if (r == -5) {
      // The text is at its limit: what was read stays, the rest of the page is not read.
      h.set_error(kRecErrorTextLimit);
      h.stop_job();
      break;
    }
    if (r == -4 || h.progress_stopped()) {
      h.stop_job();
      break;
    }
  }
  // The recognizer is released before its library is unloaded, because e points to the library's
  // entries.
  e->free_ocr(1);
  h.hebrew_unload();
  h.progress_close();
  g_host = nullptr;
  return last + 1;
}
