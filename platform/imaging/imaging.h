// The imaging kit: the program's bitmap of 1, 8 or 24 bits with its palette, row order and
// resolutions, and what the page pipeline does with it: file information and loading by
// page (the format is known by the file's content), creation, rows and palette, inversion,
// 1-bit copies, resizing, rotation by quarter turns and by any angle, row-order
// conversion, and a lossless file of its own ("cmp") that keeps every field. Readers: TIFF
// through app/images, BMP, PCX and PBM/PGM/PPM here, PNG and JPEG through stb_image.
// Operations answer 1 (or a count) for success and a negative KitCode for failure.
#pragma once
#include <cstdint>

enum KitCode : int32_t {
  kKitOk = 1,
  kKitNoMemory = -1,     // memory for the pixels could not be had
  kKitBadImage = -2,     // not a valid image: damaged data, a size of 0 or beyond the limits
  kKitTooBig = -3,       // a valid image too large for this process
  kKitReadFailed = -4,   // the file could not be read, or ends early
  kKitWriteFailed = -5,  // the file could not be written
  kKitNoFile = -6,       // no file of that name can be opened
  kKitUnknownFormat = -7,
  kKitBadArgument = -10, // a null, unallocated or mismatched bitmap or argument
  kKitNoPage = -12,      // the file has no page of that number
  kKitUnsupported = -13, // a valid file of a kind the kit does not read
  kKitStopped = -16,     // the progress function asked to stop
};

// Kit formats, as file information and the loaders report them.
enum KitFormat : int32_t {
  kKitFmtNone = 0,
  kKitFmtTiff = 1,
  kKitFmtBmp = 2,
  kKitFmtPcx = 3,
  kKitFmtPnm = 4,
  kKitFmtPng = 5,
  kKitFmtCmp = 6,  // the kit's own lossless file
  kKitFmtJpeg = 10,
};

// Row orders: top row first (the kit's default) or bottom row first (as DIBs hold them).
constexpr int32_t kKitTopDown = 0;
constexpr int32_t kKitBottomUp = 2;
// Byte order of 24-bit pixels: red first, or blue first (as DIBs hold them).
constexpr int32_t kKitRgb = 0;
constexpr int32_t kKitBgr = 1;

constexpr uint32_t kKitAllocated = 1;  // flags bit 0: the pixel data is held

struct KitBitmap {
  uint32_t flags;
  int32_t width, height;
  int32_t bits_per_pixel;    // 1, 8 or 24
  int32_t bytes_per_line;    // a multiple of 4
  int32_t row_order;         // kKitTopDown or kKitBottomUp
  int32_t colour_order;      // kKitRgb or kKitBgr (24 bits)
  int32_t x_res, y_res;      // dots per inch, 0 when unknown
  int32_t colours;           // palette entries (2 for 1 bit, 256 for 8 bits), 0 for 24 bits
  uint8_t palette[256][3];   // r, g, b
  uint8_t* data;             // rows in storage order, bytes_per_line each
  int32_t locks;
};

struct KitFileInfo {
  int32_t format;  // KitFormat
  int32_t pages;
  int32_t width, height;
  int32_t bits_per_pixel;  // as the kit loads it: 1, 8 or 24
  int32_t x_res, y_res;
};

// Progress of long operations: (done, total); answering 0 stops the operation.
typedef int32_t (*KitProgressFn)(void* data, int32_t done, int32_t total);

// ---- files ----
int32_t kit_file_info(const char* path, KitFileInfo* info);
int32_t kit_file_info_mem(const uint8_t* data, uint32_t size, KitFileInfo* info);
// Loads page `page` (1 the first) into a new bitmap: `bits` 0 keeps the file's depth as
// the kit holds it (1, 8 or 24), else 1, 8 or 24 converts; `order` the byte order of
// 24-bit pixels. Rows are top first. 1, or a KitCode (the bitmap is then unallocated).
int32_t kit_load(const char* path, KitBitmap* bm, int32_t bits, int32_t order, int32_t page);
int32_t kit_load_mem(const uint8_t* data, uint32_t size, KitBitmap* bm, int32_t bits, int32_t order, int32_t page);
// The "cmp" file: every field and row, rows compressed by zlib; read back by kit_load.
int32_t kit_save_cmp(const char* path, const KitBitmap* bm);

// ---- packed DIBs: a 40-byte header, the colour table, rows bottom first (blue first) ----
// Bytes of the bitmap's packed DIB, or 0 for a bitmap not allocated.
uint32_t kit_dib_size(const KitBitmap* bm);
// Writes the packed DIB into `out` (room for kit_dib_size bytes): 1 or a KitCode.
int32_t kit_write_dib(const KitBitmap* bm, uint8_t* out, uint32_t room);
// A new bitmap (top row first) from a packed DIB of any depth a BMP file may hold.
int32_t kit_read_dib(const uint8_t* dib, uint32_t size, KitBitmap* bm);

// ---- the bitmap ----
// A new bitmap with zeroed rows; 8 bits get a grey palette (0 black), 1 bit black at 1.
int32_t kit_create(KitBitmap* bm, int32_t width, int32_t height, int32_t bits, int32_t row_order);
void kit_free(KitBitmap* bm);  // an unallocated bitmap is left as it is
int32_t kit_copy(KitBitmap* dst, const KitBitmap* src);
int32_t kit_lock(KitBitmap* bm);
int32_t kit_unlock(KitBitmap* bm);
// Row `row` in storage order; null outside the bitmap.
uint8_t* kit_row(KitBitmap* bm, int32_t row);
// Copies storage row `row` (at most `bytes`) out of or into the bitmap: bytes copied or a KitCode.
int32_t kit_get_row(const KitBitmap* bm, int32_t row, uint8_t* buffer, int32_t bytes);
int32_t kit_put_row(KitBitmap* bm, int32_t row, const uint8_t* buffer, int32_t bytes);
// Palette entries [first, first + count), r g b each: the count, or a KitCode.
int32_t kit_get_palette(const KitBitmap* bm, int32_t first, int32_t count, uint8_t (*rgb)[3]);
int32_t kit_set_palette(KitBitmap* bm, int32_t first, int32_t count, const uint8_t (*rgb)[3]);
// Pixel values (the index for 1 and 8 bits, the three bytes in storage order for 24) of
// display row y (0 the top) for every row order; no bound checks. The value of a colour
// 0xRRGGBB: for 1 and 8 bits the nearest palette entry.
uint32_t kit_get_pixel(const KitBitmap* bm, int32_t x, int32_t y);
void kit_set_pixel(KitBitmap* bm, int32_t x, int32_t y, uint32_t value);
uint32_t kit_colour_value(const KitBitmap* bm, uint32_t rgb);
// Inverts every pixel value (for 1 and 8 bits the indices, the palette unchanged).
int32_t kit_invert(KitBitmap* bm);
// A new 1-bit bitmap of the same page: a 1-bit source copied as it is; grey and colour
// thresholded at half brightness, black at index 1.
int32_t kit_copy_1bit(KitBitmap* dst, const KitBitmap* src);
// Converts to 8 or 24 bits (8 gives grey by brightness); 1 or a KitCode.
int32_t kit_convert_bits(KitBitmap* bm, int32_t bits);
// Resizes to width x height: 1-bit pages by nearest pixel, others by area averaging when
// shrinking and bilinear interpolation when growing.
int32_t kit_resize(KitBitmap* bm, int32_t width, int32_t height);
// Row order conversion in place.
int32_t kit_set_row_order(KitBitmap* bm, int32_t row_order);

// Rotation flags: the page grows to hold every turned pixel; grey and colour are
// interpolated.
constexpr uint32_t kKitRotateResize = 1;
constexpr uint32_t kKitRotateInterpolate = 4;
// Rotates by `angle` hundredths of a degree clockwise. Quarter turns move pixels exactly
// (the size swaps for 90 and 270); other angles map each new pixel back into the page,
// uncovered pixels taking `fill` (0xRRGGBB; for 1 and 8 bits the nearest palette entry).
// The progress function is called with rows done (may be null); answering 0 stops the
// rotation (kKitStopped) and leaves the bitmap unchanged.
int32_t kit_rotate(KitBitmap* bm, int32_t angle, uint32_t flags, uint32_t fill, KitProgressFn progress,
                   void* progress_data);
