// The converter's picture callbacks (see picture_export.h). Tracing walks from the end of
// one horizontal edge along the vertical side to the nearest edge sharing that column:
// downward when an odd number of unused edges lie below (the side still has to reach
// them), else upward. The cut-out goes through the kit's polygon region and masked copy;
// JPEG and PNG pictures through the kit's memory saves; Group 4 pictures through the kit's
// encoder, which gives every row room for its worst case, so a coded picture always holds
// all its rows or fails whole.
#include "platform/imaging/picture_export.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/imaging/imaging_save.h"
#include "platform/imaging/imaging_write.h"
#include "platform/imaging/page_saving.h"

namespace {

// Masked off before the output code is compared: 35 | 0x100 counts as 35.
constexpr int32_t kDeliveryBits = 0x780;

// The current picture: a block from the host (or the heap) and the Group 4 buffer.
std::vector<uint8_t> g_heap_block;
// True while the current block came from the host's picture_alloc, so that picture_free is called
// for such a block and not for one from the heap.
bool g_host_block = false;
// With Group 4 the caller's data pointer leads into this buffer, so it must stay unchanged until
// the next isave_free_picture.
std::vector<uint8_t> g_g4;

// Does not release an earlier block; the entry points call isave_free_picture first. Null means no
// memory, which the callers turn into kKitNoMemory. The block must be zero-filled, because
// bilevel_rows does not write the padding bytes.
uint8_t* new_block(uint32_t size) {
  IsaveHost* host = isave_host();
  if (host && host->picture_alloc) {
    uint8_t* p = host->picture_alloc(size);
    g_host_block = p != nullptr;
    return p;
  }
  try {
    g_heap_block.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return g_heap_block.data();
}

// A cleared type is also the bilevel type: isave_zone_picture sets another one only for JPEG or
// PNG.
void clear_outputs(int32_t* type, const uint8_t** data, uint32_t* size, int32_t* height, int32_t* width) {
  *type = 0;
  *data = nullptr;
  *size = 0;
  *height = 0;
  *width = 0;
}

int32_t output_code() {
  IsaveHost* host = isave_host();
  return host ? host->job.output_code & ~kDeliveryBits : 0;
}

// Without a host, a page callback or a current page the record is empty; its null source then
// fails the allocated check in the callers.
IsavePage current_page() {
  IsaveHost* host = isave_host();
  return host && host->page && host->current >= 0 ? host->page(host->current) : IsavePage{};
}

// Saves `picture` into a new block through the kit: the block's address and size.
int32_t encoded_picture(const KitBitmap* picture, int32_t format, int32_t bits, const uint8_t** data,
                        uint32_t* size) {
  // The kit encodes into a vector first, because the block needs its final size when it is
  // requested.
  std::vector<uint8_t> bytes;
  const int32_t r = kit_encode(picture, format, bits, isave_jpeg_quality(), nullptr, &bytes);
  if (r < 0) return r;
  uint8_t* block = new_block(uint32_t(bytes.size()));
  if (!block) return kKitNoMemory;
  std::memcpy(block, bytes.data(), bytes.size());
  *data = block;
  *size = uint32_t(bytes.size());
  return kKitOk;
}

// The picture's rows bottom-up, 1 black, rows padded to 4 bytes; bits past the width cleared
// when `clear_tail`.
int32_t bilevel_rows(const KitBitmap* picture, bool clear_tail, const uint8_t** data, uint32_t* size) {
  // 13 pixels use 2 bytes in a row of 4, and 40 pixels use 5 in a row of 8.
  const int32_t used = (picture->width + 7) / 8, row_size = (used + 3) / 4 * 4;
  // Computed in 64 bits, since the block size and the reported size are 32-bit values; a larger
  // picture is refused.
  const uint64_t total = uint64_t(row_size) * uint64_t(picture->height);
  if (total > UINT32_MAX) return kKitTooBig;
  uint8_t* block = new_block(uint32_t(total));
  if (!block) return kKitNoMemory;
  // The sum grows with brightness, so the smaller of the two belongs to the darker colour.
  const auto dark = [picture](int i) {
    return picture->palette[i][0] + picture->palette[i][1] + picture->palette[i][2];
  };
  // The output needs 1 for black. If colour 0 is the darker one, the source has it the other way
  // round and the bits are flipped.
  const bool invert = dark(0) < dark(1);
  // Indexed by width modulo 8: width 13 gives 5, and 248 keeps the top five bits. A remainder of 0
  // means a full last byte, hence 255.
  const uint8_t masks[8] = {255, 128, 192, 224, 240, 248, 252, 254};
  for (int32_t y = 0; y < picture->height; ++y) {
    const int32_t storage = picture->row_order == kKitBottomUp ? picture->height - 1 - y : y;
    const uint8_t* in = picture->data + int64_t(storage) * picture->bytes_per_line;
    uint8_t* out = block + uint64_t(picture->height - 1 - y) * uint64_t(row_size);
    for (int32_t i = 0; i < used; ++i) out[i] = uint8_t(invert ? ~in[i] : in[i]);
    // Has to follow the inversion, which can turn clear bits past the width into black ones.
    if (clear_tail) out[used - 1] &= masks[picture->width & 7];
  }
  *data = block;
  *size = uint32_t(total);
  return kKitOk;
}

// Cuts the polygon out of `src` with white outside: the picture bitmap, its box's width
// rounded up to a multiple of 8 when `round8`.
int32_t cut_out(const KitBitmap* src, const std::vector<KitPoint>& points, bool round8, KitBitmap* picture) {
  // The box starts inside out, so the first point sets all four sides. Its sides are inclusive: 10
  // to 49 is 40 pixels wide.
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const KitPoint& p : points) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  KitRegion region;
  // The last point is left out of the count, so callers must pass a closed list whose final point
  // is a repeat: of the first point, or, after tracing, of the corner before it.
  int32_t r = kit_region_set_polygon(&region, src, points.data(), int32_t(points.size()) - 1, kKitRegionReplace);
  int32_t width = x1 - x0 + 1;
  // 1001 becomes 1008. The added columns lie outside the polygon and so come out white.
  if (round8) width = (width + 7) / 8 * 8;
  if (r >= 0) r = kit_copy_rect(picture, src, &region, x0, y0, width, y1 - y0 + 1, 0xFFFFFF);
  return r;
}

bool allocated(const KitBitmap* bm) { return bm && (bm->flags & kKitAllocated); }

}  // namespace

// Ends the life of the data pointer last handed out. The host that supplied the block must still
// be set here. Swapping with an empty vector gives the memory back, which clear() would not.
void isave_free_picture() {
  IsaveHost* host = isave_host();
  if (g_host_block && host && host->picture_free) host->picture_free();
  g_host_block = false;
  std::vector<uint8_t>().swap(g_heap_block);
  std::vector<uint8_t>().swap(g_g4);
}

// Yields 2 * count + 1 points: the start, two for each further edge, and the first edge's left end
// twice. Answers -1 for fewer than two edges or when the walk finds no edge to go on to; polygon
// may then hold part of the outline.
int32_t isave_trace_outline(int32_t count, const OutlineEdge* edges, std::vector<KitPoint>* polygon) {
  polygon->clear();
  if (count < 2 || !edges) return -1;
  struct Edge {
    int32_t lo, hi, row;
    bool used;
  };
  std::vector<Edge> e;
  for (int32_t i = 0; i < count; ++i)
    e.push_back({std::min(edges[i].x_a, edges[i].x_b), std::max(edges[i].x_a, edges[i].x_b), edges[i].row, false});
  // Top to bottom, and right to left within a row. The walk thus starts at the right end of the
  // top row, and the scan below meets edges in row order.
  std::stable_sort(e.begin(), e.end(),
                   [](const Edge& a, const Edge& b) { return a.row != b.row ? a.row < b.row : a.hi > b.hi; });
  polygon->push_back({e[0].hi, e[0].row});
  e[0].used = true;
  for (int32_t step = 1; step < count; ++step) {
    const KitPoint at = polygon->back();
    int32_t below = 0, first_below = -1, last_above = -1;
    for (int32_t i = 0; i < count; ++i) {
      const Edge& c = e[size_t(i)];
      // Candidates are unused edges on another row with an end exactly in the current column; a
      // gap of one pixel breaks the outline.
      if (c.used || c.row == at.y || (c.lo != at.x && c.hi != at.x)) continue;
      if (c.row > at.y) {
        // Because of the sort, the first match below is the nearest one, and the last match above
        // overwrites the others and is the nearest there.
        if (below++ == 0) first_below = i;
      } else {
        last_above = i;
      }
    }
    // At (200, 100) with unused edges in that column at rows 50, 200 and 300, the two below pair
    // up as another side, so the walk goes up to 50. With only 200 below it goes down.
    const int32_t take = below % 2 == 1 ? first_below : last_above;
    if (take < 0) return -1;
    Edge& c = e[size_t(take)];
    polygon->push_back({at.x, c.row});
    // Crosses the edge to its other end, whichever side the walk came in on.
    polygon->push_back({c.lo == at.x ? c.hi : c.lo, c.row});
    c.used = true;
  }
  polygon->push_back({e[0].lo, e[0].row});
  // The corner is repeated on purpose: cut_out leaves the last point out of its count, and without
  // the repeat this corner would be lost.
  polygon->push_back({e[0].lo, e[0].row});
  return 0;
}

int32_t isave_zone_picture(void* /*context*/, int32_t count, const OutlineEdge* edges, int32_t* type,
                           const uint8_t** data, uint32_t* size, int32_t* height, int32_t* width) {
  isave_free_picture();
  clear_outputs(type, data, size, height, width);
  std::vector<KitPoint> points;
  if (isave_trace_outline(count, edges, &points) < 0) return -1;
  const IsavePage page = current_page();
  const int32_t code = output_code();
  KitBitmap temp{};
  const KitBitmap* src = page.source;
  // A source that already has 1 bit is used directly; for these codes the "mlt" file replaces just
  // grey and colour sources.
  if (code >= 40 && code <= 42 && allocated(page.source) && page.source->bits_per_pixel > 1) {
    IsaveHost* host = isave_host();
    const int32_t r = host && host->load_image ? host->load_image(page.mlt, &temp, 1)
                                               : kit_load(page.mlt.c_str(), &temp, 0, kKitRgb, 1);
    if (r < 0) return -1;
    src = &temp;
  }
  if (!allocated(src)) return -1;
  KitBitmap picture{};
  int32_t r = cut_out(src, points, false, &picture);
  // src may point at temp, so it must not be used from here on. temp is still empty when the
  // page's own source was cut.
  kit_free(&temp);
  if (r >= 0) r = reduce_bitmap(&picture, isave_host() ? isave_host()->current : -1, 0);
  if (r < 0) {
    kit_free(&picture);
    return -1;
  }
  *width = picture.width;
  *height = picture.height;
  // For these codes a 1-bit picture becomes PNG; for other codes it is delivered as plain rows.
  const bool html = code >= 34 && code <= 36;
  int32_t format = 0, bits = 0;
  if (html) {
    *type = picture.bits_per_pixel == 1 ? kPicturePng1 : kPictureJpeg;
    format = picture.bits_per_pixel == 1 ? kKitSavePng1 : kKitSaveJpeg;
    if (picture.bits_per_pixel == 8) bits = 8;
  } else if (picture.bits_per_pixel > 1) {
    *type = kPictureJpeg;
    format = kKitSaveJpeg;
  }
  if (*type != kPictureBilevel) {
    const IsaveHost* host = isave_host();
    // A job resolution of 0 keeps the page's. The host is set at this point, since the page's
    // source came through it.
    const int32_t res = host->job.resolution ? host->job.resolution : page.resolution;
    picture.x_res = picture.y_res = res;
    r = encoded_picture(&picture, format, bits, data, size);
  } else {
    r = bilevel_rows(&picture, true, data, size);
  }
  kit_free(&picture);
  if (r < 0) {
    // A block may already have been taken when the step failed, so it is given back and the size
    // and type set above are cleared again.
    isave_free_picture();
    clear_outputs(type, data, size, height, width);
    return -1;
  }
  return 0;
}

// Does not release the previous picture: the caller must have called isave_free_picture. Answers 1
// for a picture, or -1 with the outputs cleared.
int32_t isave_polygon_picture(int32_t count, const KitPoint* points, int32_t* type, const uint8_t** data,
                              uint32_t* size, int32_t* height, int32_t* width, bool group4) {
  clear_outputs(type, data, size, height, width);
  const IsavePage page = current_page();
  if (!allocated(page.source) || count < 2 || !points) return -1;
  KitBitmap picture{};
  int32_t r = cut_out(page.source, std::vector<KitPoint>(points, points + count), true, &picture);
  if (r < 0) return -1;
  *width = picture.width;
  *height = picture.height;
  if (picture.bits_per_pixel > 1) {
    *type = kPictureJpeg;
    picture.x_res = picture.y_res = page.resolution;
    r = encoded_picture(&picture, kKitSaveJpeg, 0, data, size);
  } else {
    // The uncoded rows are made even for Group 4; the block then stays held until the next
    // release, while data and size are pointed at the coded buffer.
    r = bilevel_rows(&picture, false, data, size);
    if (r >= 0 && group4) {
      try {
        r = kit_encode_g4(&picture, false, &g_g4);
      } catch (const std::bad_alloc&) {
        r = kKitNoMemory;  // the coded rows could not all be held: no picture
      }
      if (r >= 0) {
        *data = g_g4.data();
        *size = uint32_t(g_g4.size());
      }
    }
  }
  kit_free(&picture);
  if (r < 0) {
    isave_free_picture();
    clear_outputs(type, data, size, height, width);
    return -1;
  }
  return 1;
}

int32_t isave_zone_picture_pdf(void* /*context*/, int32_t count, const OutlineEdge* edges, int32_t* type,
                               const uint8_t** data, uint32_t* size, int32_t* height, int32_t* width) {
  isave_free_picture();
  // Needed here as well, because a failed trace returns before isave_polygon_picture can clear the
  // outputs.
  clear_outputs(type, data, size, height, width);
  std::vector<KitPoint> points;
  if (isave_trace_outline(count, edges, &points) < 0) return -1;
  return isave_polygon_picture(int32_t(points.size()), points.data(), type, data, size, height, width, true);
}

int32_t isave_page_picture(void* /*context*/, int32_t* type, const uint8_t** data, uint32_t* size, int32_t* height,
                           int32_t* width) {
  isave_free_picture();
  const IsavePage page = current_page();
  // Corners are inclusive, so a page 1001 wide ends at column 1000. An unallocated source gives an
  // empty rectangle, and isave_polygon_picture then refuses it and clears the outputs.
  const int32_t w = allocated(page.source) ? std::max(page.source->width - 1, 0) : 0;
  const int32_t h = allocated(page.source) ? std::max(page.source->height - 1, 0) : 0;
  const KitPoint rect[] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
  return isave_polygon_picture(5, rect, type, data, size, height, width, true);
}

// Unlike the page and PDF pictures, a bilevel zone is delivered here as uncoded rows. Two vertices
// are the least that make a zone: (0, 0) and (20, 20) span a rectangle of 21 x 21, delivered 24
// wide.
int32_t isave_zone_picture_by_index(void* /*context*/, int32_t index, int32_t* type, const uint8_t** data,
                                    uint32_t* size, int32_t* height, int32_t* width) {
  isave_free_picture();
  clear_outputs(type, data, size, height, width);
  IsaveHost* host = isave_host();
  std::vector<KitPoint> v;
  if (!host || !host->zone_vertices || !host->zone_vertices(index, &v) || v.size() < 2) return -1;
  const std::vector<KitPoint> poly = isave_vertices_polygon(v);
  return isave_polygon_picture(int32_t(poly.size()), poly.data(), type, data, size, height, width, false);
}
