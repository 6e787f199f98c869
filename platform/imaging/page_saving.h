// Saving page images through the kit: the current page, all pages as one multi-page TIFF in
// page order, or one picture of the current page's graphic zones, as TIFF, PCX or JPEG.
// The pages, the job and the user interface come in through an IsaveHost that the program
// fills (page records, temporary files, the Save dialog, the error box) and tests fill with
// fixtures. reduce_bitmap brings a bitmap to the page's working size and resolution and, in
// an automation job, to the job's resolution and depth; isave_jpeg_quality maps the quality
// setting 1..10 to the kit's 255..2. A save the kit refuses is reported and answers -1, and
// the kit never leaves a partial file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_region.h"

// What the saves read of one page.
struct IsavePage {
  KitBitmap* source = nullptr;  // the page's grey or colour source bitmap (may be unallocated)
  int32_t depth_code = 0;       // the source's bytes-per-pixel code: 0 a bilevel source
  bool enlarged = false;        // the source was enlarged to twice its size when acquired
  int32_t resolution = 300;     // the page's working resolution (dpi)
  bool source_saved = false;    // the "cmp" file holds the source image
  std::string mlt, cmp;         // the page's temporary files
};

// Values of the running automation job.
struct IsaveJob {
  bool batch = false;
  int32_t resolution = 0;   // output resolution, 0 keeps the page's
  int32_t depth_code = 0;   // 1 bilevel, 2 grey, 3 colour, others keep
  int32_t qfactor = 59;     // the job's kit quality
  int32_t output_code = 0;  // the job's output code (delivery bits 0x780 included)
};

struct IsaveHost {
  int32_t page_count = 0;
  int32_t current = -1;  // the current page's index
  std::function<IsavePage(int32_t page)> page;
  // Writes the page's bilevel image to its "mlt" file: 0, or -1.
  std::function<int32_t(int32_t page)> save_bilevel;
  // Loads an image file as the page pipeline does (load option 0 or 1): 1 or a KitCode.
  std::function<int32_t(const std::string& path, KitBitmap* bm, int32_t option)> load_image;
  IsaveJob job;
  int32_t* qfactor = nullptr;  // the settings' quality 1..10
  // The Save dialog: fills the path and kit format, may change the source flag; true when
  // the user confirmed.
  std::function<bool(int32_t mode, bool* source_flag, std::string* path, int32_t* format)> ask_path;
  // A refused save: the box interactively, the job's sticky error in batch mode.
  std::function<void(int32_t kit_result, const std::string& path)> report_error;
  // The vertex lists (x, y) of the current page's graphic zones.
  std::function<std::vector<std::vector<KitPoint>>()> graphic_zones;
  std::function<void()> beep;
  std::function<void(bool on)> wait_cursor;
  // The vertex list (x, y) of zone `index` of the zone table; false when there is none.
  std::function<bool(int32_t index, std::vector<KitPoint>* vertices)> zone_vertices;
  // The pictures' memory: a new zero-filled block, locked (movable global memory in the
  // program), and its release. Without them the pictures live in the process heap.
  std::function<uint8_t*(uint32_t size)> picture_alloc;
  std::function<void()> picture_free;
  // The page-image path the XML export has filled in.
  std::function<std::string()> page_image_path;
  // Brings the page count, the current page and the job values up to date; called when a
  // save or a picture starts.
  std::function<void(IsaveHost* host)> refresh;
};

// The host the routines use; null until the program (or a test) sets one.
void isave_set_host(IsaveHost* host);
// The host after its refresh (null when none is set).
IsaveHost* isave_host();

constexpr int32_t kIsaveModeGraphics = 0;
constexpr int32_t kIsaveModeCurrent = 2;
constexpr int32_t kIsaveModeAll = 3;

int32_t isave_current_page_as(const char* path, int32_t kit_format);
int32_t isave_all_pages_as(const char* path, int32_t kit_format);
int32_t isave_current_page_dialog();
// The XML export's page image: the current page as TIFF (87) at the export's path.
int32_t isave_page_callback();
int32_t isave_all_pages_dialog();
// The common routine: `path` null asks with the Save dialog. 0 saved, -1 no page, the
// dialog cancelled or the save refused.
int32_t isave_save_pages(int32_t mode, const char* path, int32_t kit_format);
// One picture of the current page's graphic zones: 0 saved, -1 cancelled, no graphic zone
// (after a beep) or not saved.
int32_t isave_graphics_dialog();
// The kit format of the Save dialog's type index (1 based): 2 PCX, 3 JPEG, else TIFF.
int32_t isave_kit_format(int32_t type_index);
// The kit quality of the quality setting (or the job's, in batch mode).
int32_t isave_jpeg_quality();
// The source flag and save mode the last entry point set.
bool isave_source_flag();
int32_t isave_save_mode();
// The closed polygon of a zone's vertex list: for each vertex (x_k, y_k) and (x_k+1, y_k),
// then the first vertex again.
std::vector<KitPoint> isave_vertices_polygon(const std::vector<KitPoint>& vertices);
// Brings `bm` to the page's working size and resolution, then to the job's. 1 or a KitCode.
int32_t reduce_bitmap(KitBitmap* bm, int32_t page, int32_t kit_format);
