// Saving the current page's bilevel image with the program's own raster writer: TIFF
// with PackBits, uncompressed TIFF, PCX, or TIFF with Group 4 (the page's "mlt" file).
#pragma once
#include <cstdint>

#include "app/images/page_bitmap.h"

// The save codes offered (format in the high byte, compression in the low byte).
constexpr int32_t kSaveTiffPackBits = 257;
constexpr int32_t kSaveTiffNone = 256;
constexpr int32_t kSavePcx = 517;
constexpr int32_t kSaveTiffG4 = 267;
constexpr int32_t kSaveDefault = kSaveTiffPackBits;
constexpr int32_t kSaveMaxPath = 131;

// What saving takes from the application shell; null members mean: none.
struct BilevelSaveHost {
  PageBitmap* (*current_bitmap)();
  int32_t* image_save_format;  // SettingsRecord.image_save_format
  int32_t (*page_resolution)();
  // The Save dialog: fills path (kSaveMaxPath + 1 bytes) and *code; 0, or -4 when cancelled.
  int32_t (*save_dialog)(char* path, int32_t* code);
  // Tells the user that the file cannot be created (a box, or nothing in batch mode).
  void (*report_open_failure)(const char* path);
};
void isave_set_host(const BilevelSaveHost* host);

// 1 for one of the four offered codes.
int32_t isave_is_offered(int32_t code);

// Saves the current page bitmap under path (null: ask through the Save dialog) with the
// code (0: the settings' code). 0 on success; -2 no valid page bitmap; -4 dialog cancelled;
// -1 when the file cannot be created or written (a partly written file is removed).
int32_t isave_save_bilevel(const char* path, int32_t code);

// The same for a given bitmap and resolution, without the dialog.
int32_t isave_write_bilevel(PageBitmap* bm, const char* path, int32_t code, int32_t resolution);
