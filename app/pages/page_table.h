// The document's page table: one record per page, the current page, and the three temporary
// files each page owns ("cmp" the source bitmap, "mlt" the bilevel image, "lyt" the
// hand-edited zones). The files are named by the page's index alone (folder, prefix, the index
// + 1 as four hexadecimal digits, ".TMP"), so deleting and reordering pages renames files;
// this module keeps records and files in step. The table grows in steps of 5 records.
#pragma once
#include <cstdint>
#include <string>

#include "platform/imaging/imaging.h"

constexpr int32_t kPageNameSize = 260;  // the source path, terminator included
constexpr int32_t kPageTableStep = 5;

enum PageFileKind : int32_t { kPageCmp = 0, kPageMlt = 1, kPageLyt = 2 };

struct PageRecord {
  uint8_t recognized;
  uint32_t zone_state;  // 0 none, 1 made by page analysis, 2 edited by hand (kept in "lyt")
  char name[kPageNameSize];
  int32_t text_zone_count;
  KitBitmap source;  // the source bitmap; in memory while its flags hold kKitAllocated
  void* display_palette;
  uint32_t source_saved;  // the source is in the "cmp" file
  uint32_t source_depth;  // 0 bilevel, 1 grey, 3 colour
  uint8_t deskewed;
  uint32_t smoothing;
  int32_t brightness_level;
  uint32_t despeckle;
  uint32_t rotation;  // degrees automatic orientation turned the page
  int32_t engine_zones;  // the engine holds this page's analysis
  int32_t resolution;
  uint8_t enlarged;
  uint32_t reduction;  // 0, or the divisor 2 to 5
};

struct PageTable {
  PageRecord* pages = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t current = -1;
  std::string folder;  // where the pages' files live, ending in a separator
};

extern PageTable g_pt;

// The path of page `index`'s file of `kind`; index -1 gives the scratch name of reorders.
std::string pt_file_name(const PageTable& t, PageFileKind kind, int32_t index);
bool pt_file_exists(const std::string& path);

// Empties the table (records freed, nothing of the files touched): capacity 5, no page.
// False when memory for 5 records cannot be had.
bool pt_reset(PageTable* t);
void pt_release(PageTable* t);
// Appends a zeroed record (growing by 5 when full) and makes it current; its index, or -1.
int32_t pt_append(PageTable* t);
// Removes the last record again (an acquisition that failed); the current page becomes the one
// before it.
void pt_drop_last(PageTable* t);
// Deletes page `index`'s files, renames the later pages' files one index down and moves their
// records: false for an index outside the table. The source bitmap of the deleted record is freed.
bool pt_delete(PageTable* t, int32_t index);
// Swaps pages a and b: their files through the scratch name, and their records.
bool pt_swap(PageTable* t, int32_t a, int32_t b);
// Copies a source path into the record: false (nothing copied) when it does not fit the name field.
bool pt_set_name(PageRecord* p, const char* path);
