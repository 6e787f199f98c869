/*
 * Writes a one-bit page bitmap to disk through the raster writer, with the row encoder picked by
 * the save code. isave_save_bilevel takes bitmap, resolution and any missing path or code from the
 * host callbacks, then hands them to isave_write_bilevel, which checks its arguments again and
 * does the writing. Both read g_host, whose null members are tolerated, so a given bitmap can be
 * written with no host set.
 */
#include "app/images/bilevel_save.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "app/images/image_host.h"
#include "app/images/raster_writer.h"
#include "app/images/rle_codecs.h"
#include "platform/files/file_replace.h"

namespace {
BilevelSaveHost g_host{};
}  // namespace

// The struct is copied, so the caller's may be a local, but what its members point to must stay
// valid while the host is set.
void isave_set_host(const BilevelSaveHost* host) { g_host = host ? *host : BilevelSaveHost{}; }

int32_t isave_is_offered(int32_t code) {
  return code == kSaveTiffPackBits || code == kSaveTiffNone || code == kSavePcx || code == kSaveTiffG4;
}

int32_t isave_write_bilevel(PageBitmap* bm, const char* path, int32_t code, int32_t resolution) {
  if (!pbm_is_valid(bm)) return -2;
  if (!path || !*path || std::strlen(path) > kSaveMaxPath || !isave_is_offered(code)) return -1;
  // PCX, 517 or 0x205, splits into format 0x200 and compression 5.
  const int32_t format = code & 0xFF00, compression = code & 0xFF;
  const int32_t width = pbm_width(bm), rows = pbm_rows(bm);
  // Written beside the target and put in its place whole: a failure leaves an earlier file.
  FileReplacement out(path);
  FILE* f = out.file();
  if (!f) {
    if (g_host.report_open_failure) g_host.report_open_failure(path);
    return -1;
  }
  const ImageHost& mem = img_host();
  G4Encoder* g4 = nullptr;
  RowEncoder enc{nullptr, nullptr};
  bool ok = true;
  switch (compression) {
    case 1: enc = ras_packbits_encoder(); break;
    case 5: enc = ras_pcx_encoder(); break;
    case 11:
      // Null for a width above kG4MaxWidth or a failed allocation; ok then keeps a writer from
      // being made around a null state.
      g4 = ras_g4_encode_open(mem.alloc, mem.free, width);
      enc = ras_g4_encoder(g4);
      ok = g4 != nullptr;
      break;
    default: break;
  }
  // The work buffer holds any coded row, so no row is ever lost for lack of room.
  std::vector<uint8_t> buffer(static_cast<size_t>(ras_writer_buffer_for(width)));
  std::vector<uint8_t> row(static_cast<size_t>(pbm_bytes_per_row(bm)) + 4);
  RasterWriter* w = ok ? ras_writer_create(format, compression, enc, buffer.data(), int32_t(buffer.size()), width,
                                           rows, resolution, resolution, f, mem.alloc, mem.free)
                       : nullptr;
  ok = w != nullptr;
  for (int32_t r = 0; ok && r < rows; ++r) {
    ok = pbm_get_row(bm, r, row.data()) == 0 && ras_writer_put_row(w, row.data(), r) >= 0;
  }
  if (w && ras_writer_close(w) != 0) ok = false;
  // Released after the writer, whose encoder holds g4 as its state; null for the other codes.
  ras_g4_encode_close(g4);
  if (!ok) out.fail();
  return out.commit() ? 0 : -1;  // no half-written file is left behind as if saved
}

int32_t isave_save_bilevel(const char* path, int32_t code) {
  PageBitmap* bm = g_host.current_bitmap ? g_host.current_bitmap() : nullptr;
  if (!pbm_is_valid(bm)) return -2;
  char chosen[kSaveMaxPath + 1] = {};
  if (!path) {
    int32_t dialog_code = 0;
    if (!g_host.save_dialog || g_host.save_dialog(chosen, &dialog_code) != 0) return -4;
    if (g_host.image_save_format) *g_host.image_save_format = dialog_code;
    code = dialog_code;
    path = chosen;
  }
  // A 0 from the dialog was stored in the setting just above, so it reads back as 0 and the next
  // line makes it the default.
  if (code == 0) code = g_host.image_save_format ? *g_host.image_save_format : kSaveDefault;
  if (!isave_is_offered(code)) code = kSaveDefault;  // a stale or foreign settings value
  const int32_t resolution = g_host.page_resolution ? g_host.page_resolution() : img_host().page_resolution();
  return isave_write_bilevel(bm, path, code, resolution);
}
