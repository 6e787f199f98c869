// The drivers of the two outside right-to-left recognizers: Arabic (language 58) and Hebrew
// (language 79). Each driver takes the zones of the page's zone table in zone order (order
// number -1 first, each order number in table order), cuts every zone out of the page image
// (orthogonal outlines masked row by row) and hands it to its recognizer; the recognised text
// goes into the page's result: for Arabic a block of zone records with the program's own copy
// of each zone's text (app/output/rtl_results.h), for Hebrew a 16-bit text of code-page bytes.
//
// Arabic zones go to the recognizer as strips of 32 inverted rows (1 = white), bottom strip
// first and in each strip bottom row first, padded with white to the setup record's size;
// Hebrew zones as a packed 1-bit DIB. The recognizers' entries, the progress dialog, the
// library's loading and the guard against a recognizer's exception are reached through
// RtlHost, so that the program binds the libraries by full path and the native tests link
// the stand-ins in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PageBitmap;
struct KitBitmap;
struct ZoneTable;

#if defined(_WIN32)
#define RTL_CALL __cdecl
#else
#define RTL_CALL
#endif

// The Arabic recognizer's records. The init record holds the progress callback's address,
// so its size is that of the 32-bit program only (168 bytes there).
typedef int32_t(RTL_CALL* AocrProgress)(int32_t percent);
struct AocrInitRecord {
  uint32_t size;         // 168
  uint32_t reserved0;    // 0
  uint32_t one0;         // 1
  uint32_t reserved1;    // 0
  uint32_t one1, one2;   // 1, 1
  double threshold;      // 0.5
  char folder[128];      // the program folder, short form
  char tilde[4];         // "~" and three zeros
  AocrProgress progress;
};
struct AocrSetupRecord {
  uint32_t size;    // 16
  uint32_t width;   // pixels: the zone's bytes per row rounded up to 4, times 8
  uint32_t height;  // the zone's rows rounded up to 32
  uint32_t reserved;
};
static_assert(sizeof(AocrSetupRecord) == 16, "setup record");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(AocrInitRecord) == 168, "init record");
static_assert(offsetof(AocrInitRecord, threshold) == 24 && offsetof(AocrInitRecord, folder) == 32 &&
                  offsetof(AocrInitRecord, tilde) == 160 && offsetof(AocrInitRecord, progress) == 164,
              "init record offsets");
#endif
constexpr int32_t kAocrStripRows = 32;

struct AocrEntries {
  int32_t(RTL_CALL* init)(AocrInitRecord* record);
  int32_t(RTL_CALL* setup)(AocrSetupRecord* record);
  int32_t(RTL_CALL* add_strip)(const uint8_t* strip);
  int32_t(RTL_CALL* set_blocks)();
  int32_t(RTL_CALL* recognize)(char** text, int32_t* length, int32_t* spare);
  void* gates_to_txt;
  void* gates_to_rtf;
  void* gates_to_htm;
  void(RTL_CALL* close)();
};

// The Hebrew recognizer's entries.
struct KRect {
  int32_t left, top, right, bottom;
};
typedef int32_t(RTL_CALL* KProgress)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
struct KEntries {
  void(RTL_CALL* give_bitmap)(void* dib, int32_t x_res, int32_t y_res);         // K_GiveBitnmap
  void(RTL_CALL* insert_details)(int32_t zero, int32_t table, int32_t one);      // K_InsertDetailsOcr
  int32_t(RTL_CALL* do_ocr)(KRect rect, int32_t zero);                          // K_DoOcr
  int32_t(RTL_CALL* size_of_text)();                                             // K_GetSizeofText
  int32_t(RTL_CALL* get_text)(char* buffer, int32_t room);                      // K_GetOcrText
  int32_t(RTL_CALL* number_of_rects)();                                          // not called
  int32_t(RTL_CALL* give_all_rects)(void*);                                      // not called
  void(RTL_CALL* free_ocr)(int32_t one);                                         // K_FreeOCR
  void(RTL_CALL* set_kind_of_view)(int32_t kind);                                // K_SetKindOfViewBitmap
  void(RTL_CALL* set_view_func)(KProgress progress);                            // K_SetFuncToViewBitmap
};
// The entry names in the order of the tables above.
extern const char* const kAocrEntryNames[9];
extern const char* const kKEntryNames[10];

struct RtlHost {
  int32_t language;            // the recognition language
  int32_t resolution;          // pipe_page_resolution
  int32_t merge_lines;         // SettingsRecord.merge_lines
  const char* short_folder;    // the program folder in its short form
  PageBitmap* (*page)();       // the current page image, null without one
  // The Arabic library (loaded once and kept): its entries, null when it cannot be used.
  const AocrEntries* (*arabic)();
  // The Hebrew library, loaded for each page: its entries, null when it or an entry is missing.
  const KEntries* (*hebrew_load)();
  void (*hebrew_unload)();
  // The packed DIB handed to K_GiveBitnmap (the program: a global memory handle), null on failure.
  void* (*dib_handle)(const KitBitmap* bm);
  void (*dib_free)(void* dib);
  // Runs call(context); false when the recognizer raised an exception inside it.
  bool (*guarded)(void (*call)(void* context), void* context);
  // The progress dialog of the recognition form, "OCR in progress", 0 .. range.
  void (*progress_open)(int32_t range);
  void (*progress_set)(int32_t value);
  bool (*progress_stopped)();  // pumps the dialog; true once the user pressed Stop
  int32_t (*progress_close)();
  void (*stop_job)();                    // sets g_stop_job
  void (*warning)(const char* text);     // a warning box without caption (gated in batch)
  void (*set_error)(int32_t code);       // the job's sticky error
};

constexpr const char* kHebrewLoadFailed = "Can't load OCR.DLL for Hebrew recognition";
constexpr int32_t kRecErrorTextLimit = 28;  // the Hebrew text outgrew its 16-bit count
constexpr int32_t kZoneProgressStep = 20;

// A zone's bounds: the smallest and largest x and y of its outline (false without one).
bool rec_zone_bounds(const ZoneTable* t, int32_t zone, int32_t* left, int32_t* top, int32_t* right,
                     int32_t* bottom);
// The zone cut out of the page: 8 x b pixels wide from the byte at or left of its smallest x,
// its rows, pixels outside the outline cleared. Null without outline or memory.
PageBitmap* rec_cut_zone_image(const ZoneTable* t, int32_t zone, PageBitmap* page, int32_t resolution,
                               int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The zone indexes in the order the drivers take them (text family only when text_only).
std::vector<int32_t> rec_zone_order(const ZoneTable* t, bool text_only);

// The Arabic page: -1 when the recognizer is not usable, else the progress dialog's close
// result (0 with no zones, which stops the job). result gets the block.
int32_t rec_arabic_run(const RtlHost& h, std::vector<uint8_t>& result);
// 0; -1 the language is not 58; -2 no library or entry; -3 AOCRInit failed.
int32_t rec_arabic_init(const RtlHost& h);
// The Hebrew page: -1 when the library cannot be used, 0 without text zones, else the last
// order number tried + 1. result: word 0 the count, word 1 the capacity, then the bytes.
int32_t rec_hebrew_run(const RtlHost& h, std::vector<uint16_t>& result);

// The line-end rules of a Hebrew zone's text appended to the result (CR dropped; with merge
// a LF after two CRs dropped too; up to a zero byte; one LF after it): false when the 16-bit
// count would pass 65535 (nothing is appended then).
bool rec_hebrew_append(std::vector<uint16_t>& result, const char* text, int32_t length, bool merge_lines);
